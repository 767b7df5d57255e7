#include "cli/terminal/text.h"

#include "core/escape.h"
#include "platform/platform.h"

#include <cstdint>
#include <sstream>

namespace standin::cli::terminal {

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string Displayable(std::string_view text, bool wide) {
  std::string escaped = EscapeControls(text);
  if (wide)
    return escaped;
  std::string out;
  out.reserve(escaped.size());
  for (const char c : escaped) {
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else if (!IsContinuation(c))
      out += '?';
  }
  return out;
}

namespace {

// The code point at text[at] (valid UTF-8: displayable text is) and the
// cells it takes; `at` moves past it.
int CellsAt(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80)
    return 1;
  uint32_t code = lead >= 0xF0 ? lead & 0x07 : lead >= 0xE0 ? lead & 0x0F : lead & 0x1F;
  while (at < text.size() && IsContinuation(text[at]))
    code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  // What the terminal's library asks too; a character the locale does not
  // know (or a locale without UTF-8) takes one cell, as it did before.
  const int cells = platform::TerminalCells(code);
  return cells < 0 ? 1 : cells;
}

} // namespace

int Width(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size();)
    n += CellsAt(text, i);
  return n;
}

std::string Clip(std::string_view text, int columns) {
  int n = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t next = i;
    const int cells = CellsAt(text, next);
    if (n + cells > columns)
      break;
    n += cells;
    i = next;
  }
  return std::string(text.substr(0, i));
}

std::string Pad(std::string text, int columns) {
  const int width = Width(text);
  if (width < columns)
    text.append(static_cast<size_t>(columns - width), ' ');
  return text;
}

std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    std::string line;
    std::istringstream words(paragraph);
    std::string word;
    while (words >> word) {
      if (!line.empty() && Width(line) + 1 + Width(word) > width) {
        lines.push_back(line);
        line.clear();
      }
      while (Width(word) > width) {
        const std::string head = Clip(word, width);
        if (head.empty()) // a character wider than the line: it stands alone
          break;
        lines.push_back(head);
        word = word.substr(head.size());
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == 'n') {
        out += '\n';
      } else { // another escape, `\\` too: its second character cannot start one
        out += text[i];
        out += text[i + 1];
      }
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

size_t PreviousPoint(std::string_view text, size_t at) {
  while (at > 0 && IsContinuation(text[--at])) {
  }
  return at;
}

size_t NextPoint(std::string_view text, size_t at) {
  if (at < text.size())
    ++at;
  while (at < text.size() && IsContinuation(text[at]))
    ++at;
  return at;
}

} // namespace standin::cli::terminal
