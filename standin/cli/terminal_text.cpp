/*
 * Measures, cuts, pads and wraps UTF-8 text at one cell per code point, and escapes it for the
 * screen. Width, Clip and the cursor moves rest on IsContinuation: every byte that is not a
 * continuation starts a code point, so counting and cutting never split one. Pad and Wrap measure
 * through Width and Clip.
 */
#include "cli/terminal_text.h"

#include "core/escape.h"

#include <sstream>

namespace standin::cli::ui {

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
    // A narrow library gets '?' for each lead byte, and the continuation bytes are dropped, so the
    // two bytes of "é" become one '?'.
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else if (!IsContinuation(c))
      out += '?';
  }
  return out;
}

int Width(std::string_view text) {
  int n = 0;
  for (const char c : text)
    n += IsContinuation(c) ? 0 : 1;
  return n;
}

std::string Clip(std::string_view text, int columns) {
  int n = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    // n counts code point starts, and the start that would be number columns+1 ends the cut before
    // it. For "héllo" with 2, 'h' and é's lead pass, é's continuation is skipped, and 'l' meets n
    // == 2, giving "hé".
    if (!IsContinuation(text[i]) && n++ == columns)
      break;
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
        lines.push_back(Clip(word, width));
        word = word.substr(Clip(word, width).size());
      }
      line += (line.empty() ? "" : " ") + word;
    }
    // An empty paragraph still yields one empty line, so blank lines in the text stay blank lines.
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

} // namespace standin::cli::ui
