// Text as the terminal ui draws it: UTF-8 in cells, one cell per code point
// (what both curses libraries do with the names a scene carries), escaped so
// that no name drives the terminal. Pure functions: the unit tests take them
// one by one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace standin::cli::ui {

// A UTF-8 continuation byte (10xxxxxx).
bool IsContinuation(char c);

// What the screen may show of `text`: control characters escaped (\n, \x1b,
// ...); with a narrow curses library (`wide` false), which shows UTF-8 bytes
// as M-x sequences, every code point beyond ASCII as '?'.
std::string Displayable(std::string_view text, bool wide);

// Cells `text` takes: its code points.
int Width(std::string_view text);
// At most `columns` cells of `text`, cut at a code point boundary.
std::string Clip(std::string_view text, int columns);
// `text` filled with spaces to `columns` cells.
std::string Pad(std::string text, int columns);
// Paragraphs (split at '\n') filled into lines of at most `width` cells;
// a word longer than a line is cut.
std::vector<std::string> Wrap(const std::string& text, int width);
// "A\nB" as printed by a message box line, back to a line break.
std::string Unescape(std::string_view text);

// The text cursor is a byte offset at a code point's start: the one before
// `at` (0 stays 0) and the one after it (the end stays the end).
size_t PreviousPoint(std::string_view text, size_t at);
size_t NextPoint(std::string_view text, size_t at);

} // namespace standin::cli::ui
