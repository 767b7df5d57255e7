#include "core/escape.h"

#include <cstdint>
#include <cstdio>

namespace standin {
namespace {

// The code point starting at text[at] and its length in bytes; length 0 when
// the bytes there are not valid UTF-8 (overlong forms and surrogates too).
struct Decoded {
  uint32_t code = 0;
  size_t length = 0;
};

Decoded Decode(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return {lead, 1};
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {};
  }
  if (at + length > text.size())
    return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return {};
  return {code, length};
}

bool Hidden(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

} // namespace

bool IsPlainText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    const Decoded d = Decode(text, i);
    if (d.length == 0 || d.code < 0x20 || d.code == 0x7F || Hidden(d.code))
      return false;
    i += d.length;
  }
  return true;
}

std::string EscapeControls(std::string_view text) {
  if (IsPlainText(text))
    return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  char escaped[12];
  for (size_t i = 0; i < text.size();) {
    const Decoded d = Decode(text, i);
    if (d.length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escaped;
      ++i;
      continue;
    }
    if (d.code == '\n') {
      out += "\\n";
    } else if (d.code == '\r') {
      out += "\\r";
    } else if (d.code == '\t') {
      out += "\\t";
    } else if (d.code < 0x20 || d.code == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", d.code);
      out += escaped;
    } else if (Hidden(d.code)) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", d.code);
      out += escaped;
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::string Shorten(std::string_view text, size_t limit) {
  if (text.size() <= limit)
    return std::string(text);
  const auto continuation = [&](size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  // Most of the room to the head, which names where the problem is.
  size_t head = limit * 2 / 3;
  while (head > 0 && continuation(head))
    --head;
  size_t tail = text.size() - (limit - limit * 2 / 3);
  while (tail < text.size() && continuation(tail))
    ++tail;
  return std::string(text.substr(0, head)) + " ... (" + std::to_string(tail - head) + " bytes cut) ... " +
         std::string(text.substr(tail));
}

} // namespace standin
