/*
 * Sends each printed line to the sink or to stdout, and also appends it to a shared block that
 * MarkBlock empties and LastBlock exposes.
 */
#include "core/output.h"

#include "core/escape.h"

#include <cstdio>

namespace standin {
namespace {

std::string& Block() {
  static std::string block;
  return block;
}

std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

} // namespace

void Print(std::string_view text) {
  // Whatever a scene's names hold, each print stays one line.
  std::string escaped;
  // Plain text is printed as given, with no copy; otherwise the escaped copy is used, both in the
  // block and in the output.
  if (!IsPlainText(text))
    escaped = EscapeControls(text);
  const std::string_view line = escaped.empty() ? text : std::string_view(escaped);
  Block().append(line).push_back('\n');
  if (Sink()) {
    Sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void MarkBlock() {
  Block().clear();
}

const std::string& LastBlock() {
  return Block();
}

void SetPrintSink(std::function<void(std::string_view)> sink) {
  Sink() = std::move(sink);
}

} // namespace standin
