// Everything the host prints: one item a line, to stdout (or a capture), and
// remembered since the last MarkBlock() so that a script's `expect` can read
// the last printed block.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace standin {

// Prints one line. Its caller escapes each raw text it puts into the line
// (core/escape.h: EscapeText, EscapeName); what is still not safe for a
// terminal (a raw text that slipped through) is escaped here too, and an
// escaped line is printed as it is (EscapeControls).
void Print(std::string_view line);
void MarkBlock();               // a new block starts (next script command)
const std::string& LastBlock(); // lines printed since MarkBlock, '\n'-terminated
// Replaces the sink (default: stdout); an empty function restores stdout.
void SetPrintSink(std::function<void(std::string_view)> sink);

} // namespace standin
