// Text as the terminal ui draws it: UTF-8 in cells, each code point taking
// the cells the terminal gives it (wcwidth under the ui's locale: two for
// CJK and most emoji, none for a combining mark), guarded so that no text
// drives the terminal. Pure functions: the unit tests take them one by one.
//
// The ui escapes raw texts (names, file names, reasons) where they enter
// what it shows (core/escape.h), as every printer does; what it draws is
// display text, which Displayable only guards.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace standin::cli::terminal {

// A UTF-8 continuation byte (10xxxxxx).
bool IsContinuation(char c);

// What the screen may show of display text `text`: anything that would drive
// the terminal escaped (EscapeControls: an escaped text stays as it is); with
// a narrow curses library (`wide` false), which shows UTF-8 bytes as M-x
// sequences, every code point beyond ASCII as '?'.
std::string Displayable(std::string_view text, bool wide);

// Cells `text` (displayable) takes on the terminal.
int Width(std::string_view text);
// As much of `text` as fits in `columns` cells, cut at a code point boundary
// (a wide character that would cross the edge is left out).
std::string Clip(std::string_view text, int columns);
// `text` filled with spaces to `columns` cells.
std::string Pad(std::string text, int columns);
// Paragraphs (split at '\n') filled into lines of at most `width` cells;
// a word longer than a line is cut.
std::vector<std::string> Wrap(const std::string& text, int width);
// A message box's escaped text with its line breaks (`\n`) made line breaks
// again; every other escape, `\\` too, stays as it is.
std::string Unescape(std::string_view text);

// The text cursor is a byte offset at a code point's start: the one before
// `at` (0 stays 0) and the one after it (the end stays the end).
size_t PreviousPoint(std::string_view text, size_t at);
size_t NextPoint(std::string_view text, size_t at);

} // namespace standin::cli::terminal
