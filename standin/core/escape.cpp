/*
 * Makes arbitrary bytes printable and unambiguous under four rules that share one loop, and reads
 * the name rule back. Escape walks the text one decoded UTF-8 code point at a time, writing each
 * invalid byte as \xNN and choosing each valid character's form by the rule. UnescapeName reverses
 * those forms, using AppendUtf8 to re-encode what they name. IsPlainText lets EscapeControls and
 * EscapeJsonText return plain text unchanged, the CSV functions wrap the text and path rules, and
 * Shorten cuts escaped text without splitting a code point or an escape.
 */
#include "core/escape.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace standin {
namespace {

// The code point starting at text[at] and its length in bytes; length 0 when
// the bytes there are not valid UTF-8 (overlong forms and surrogates too).
struct Decoded {
  uint32_t code = 0;
  size_t length = 0;
};

// The lead byte gives the length, then each continuation byte adds six bits: E2 80 AE gives 0x2,
// then 0x80, then 0x202E. Leads C0 and C1 are refused because they can only make overlong forms;
// longer overlongs, surrogates and codes past 0x10FFFF are refused after decoding. The caller
// keeps at inside the text.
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

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Characters a reader cannot see, or that reorder what they see: the C1
// controls, the bidirectional overrides, isolates and marks, the line and
// paragraph separators, the zero-width space and the byte order mark.
bool Hidden(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F || code == 0x061C ||
         code == 0x2028 || code == 0x2029 || code == 0x200B || code == 0xFEFF;
}

bool Control(uint32_t code) {
  return code < 0x20 || code == 0x7F;
}

// The characters of our own structure that a name shows escaped.
bool Structural(char c) {
  return c == '\\' || c == '/' || c == '#' || c == '>' || c == '|' || c == '"';
}

// Line leaves backslashes alone, Text doubles them, Path doubles them unless the platform
// separates names with them, and Name also escapes the structural characters and a leading space.
enum class Rule { Line, Text, Path, Name };

std::string Escape(std::string_view text, Rule rule) {
  std::string out;
  out.reserve(text.size() + 16);
  char escaped[12];
  // Controls and hidden characters are tested before the rule-specific cases, so no rule lets them
  // through. An invalid byte advances one byte, so the next byte may still start a character: C3
  // 41 prints as \xc3A.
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
    } else if (Control(d.code)) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", d.code);
      out += escaped;
    } else if (Hidden(d.code)) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", d.code);
      out += escaped;
    } else if (rule == Rule::Name && i == 0 && d.code == ' ') {
      out += "\\x20";
    } else if (((rule == Rule::Text || (rule == Rule::Path && !platform::IsPathSeparator('\\'))) &&
                d.code == '\\') ||
               (rule == Rule::Name && d.code < 0x80 && Structural(static_cast<char>(d.code)))) {
      out += '\\';
      out += static_cast<char>(d.code);
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The `digits` hex digits at text[at], or -1.
long Hex(std::string_view text, size_t at, size_t digits) {
  if (at + digits > text.size())
    return -1;
  long value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = HexValue(text[at + i]);
    if (digit < 0)
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

} // namespace

std::string EscapeText(std::string_view text) {
  return Escape(text, Rule::Text);
}

std::string EscapePath(std::string_view path) {
  return Escape(path, Rule::Path);
}

std::string EscapeName(std::string_view name) {
  return Escape(name, Rule::Name);
}

std::string QuoteName(std::string_view name) {
  return '"' + EscapeName(name) + '"';
}

bool UnescapeName(std::string_view printed, std::string& name, std::string& error) {
  name.clear();
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] != '\\') {
      name += printed[i];
      continue;
    }
    const char e = i + 1 < printed.size() ? printed[i + 1] : '\0';
    long code = -1;
    size_t length = 2; // of the escape
    if (Structural(e))
      code = static_cast<unsigned char>(e);
    else if (e == 'n')
      code = '\n';
    else if (e == 'r')
      code = '\r';
    else if (e == 't')
      code = '\t';
    else if (e == 'x' && (code = Hex(printed, i + 2, 2)) >= 0)
      length = 4;
    else if (e == 'u' && (code = Hex(printed, i + 2, 4)) >= 0)
      length = 6;
    // code is still -1 when e matched nothing, when the backslash ends the text, or when Hex found
    // too few digits or a non-hex one.
    if (code < 0 || (e == 'u' && code >= 0xD800 && code <= 0xDFFF)) {
      // Said without backslashes: the error is printed escaped.
      if (e == 'x' || e == 'u')
        error = std::string("a backslash and ") + e + " start an escape of " + (e == 'x' ? "two" : "four") +
                " hex digits" + (e == 'u' ? " (not a surrogate)" : "");
      else
        error = "a backslash " +
                (e == '\0' ? std::string("at the end") : "before '" + std::string(1, e) + "'") +
                " starts no escape (a name's own backslash is written twice)";
      return false;
    }
    // \x yields the byte itself, so an invalid byte printed as \xc3 reads back as that one byte,
    // not as the code point U+00C3.
    if (e == 'x')
      name += static_cast<char>(code); // a byte, as EscapeText writes bytes
    else
      AppendUtf8(name, static_cast<uint32_t>(code));
    i += length - 1;
  }
  return true;
}

// Printable ASCII, backslash included, passes the fast path; anything else must be valid UTF-8 and
// neither a control nor hidden. Because backslashes pass, an already escaped line counts as plain.
bool IsPlainText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    const Decoded d = Decode(text, i);
    if (d.length == 0 || Control(d.code) || Hidden(d.code))
      return false;
    i += d.length;
  }
  return true;
}

std::string EscapeControls(std::string_view line) {
  if (IsPlainText(line))
    return std::string(line);
  return Escape(line, Rule::Line);
}

std::string EscapeJsonText(std::string_view json) {
  if (IsPlainText(json))
    return std::string(json);
  std::string out;
  out.reserve(json.size() + 16);
  char escaped[8];
  for (size_t i = 0; i < json.size();) {
    const Decoded d = Decode(json, i);
    if (d.length == 0) { // not ours to mend: the writer replaces invalid UTF-8
      out += json[i++];
      continue;
    }
    if (d.code == 0x7F || Hidden(d.code)) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", d.code);
      out += escaped;
    } else {
      out.append(json.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

namespace {

// Example: =1,"a" escapes unchanged and gains a leading ' because it starts like a formula. It
// then holds a comma and quotes, so it becomes "'=1,""a""" with each quote doubled.
std::string AsCsvCell(std::string cell) {
  // As OWASP advises against CSV injection; tab and CR are escaped by now,
  // so they cannot start a cell, but the rule stays whole.
  if (!cell.empty() && std::string_view("=+-@\t\r'").find(cell[0]) != std::string_view::npos)
    cell.insert(0, 1, '\'');
  if (cell.find_first_of(",\"") == std::string::npos)
    return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

} // namespace

std::string CsvCell(std::string_view text) {
  return AsCsvCell(EscapeText(text));
}

std::string CsvPathCell(std::string_view path) {
  return AsCsvCell(EscapePath(path));
}

// With the default 240, the head gets 160 bytes and the tail the last 80. Both cut points then
// move off continuation bytes and out of escapes, so the count states the bytes actually dropped.
std::string Shorten(std::string_view text, size_t limit) {
  if (text.size() <= limit)
    return std::string(text);
  const auto continuation = [&](size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  // Whether text[at] is escaped by the backslash before it.
  const auto escapedAt = [&](size_t at) {
    size_t run = 0;
    while (at > run && text[at - 1 - run] == '\\')
      ++run;
    return run % 2 == 1;
  };
  // Most of the room to the head, which names where the problem is.
  size_t head = limit * 2 / 3;
  while (head > 0 && continuation(head))
    --head;
  // An escape (`\\`, `\x1b`, `\u202e`) goes whole to the side it starts on.
  const auto escapeAround = [&](size_t at) -> std::pair<size_t, size_t> {
    for (size_t back = 1; back <= 5 && back <= at; ++back) {
      const size_t start = at - back;
      if (text[start] != '\\' || escapedAt(start) || start + 1 >= text.size())
        continue;
      const char kind = text[start + 1];
      const size_t length = kind == 'x' ? 4 : kind == 'u' ? 6 : 2;
      if (start + length > at)
        return {start, start + length};
    }
    return {at, at};
  };
  // The head ends before a straddling escape and the tail starts after one, so such an escape
  // falls whole into the cut.
  head = escapeAround(head).first;
  size_t tail = text.size() - (limit - limit * 2 / 3);
  tail = std::min(text.size(), escapeAround(tail).second);
  while (tail < text.size() && continuation(tail))
    ++tail;
  return std::string(text.substr(0, head)) + " ... (" + std::to_string(tail - head) + " bytes cut) ... " +
         std::string(text.substr(tail));
}

} // namespace standin
