/*
 * Looks up a compiled-in format description by name and re-indents it line by line, then fills in
 * the system's names for the two stop signals.
 */
#include "cli/formats.h"

#include "platform/platform.h"

#include <csignal>
#include <utility>

namespace standin::cli {

namespace {

constexpr std::pair<std::string_view, std::string_view> kFormats[] = {
#include "cli/formats.inc"
};

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that contains `what` is not
  // replaced again.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

} // namespace

std::string FormatDescription(std::string_view name, std::string_view indent) {
  for (const auto& [format, text] : kFormats) {
    if (format != name)
      continue;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
      // Blank lines get no indent: with indent "  ", "a\n\nb" becomes "  a\n\n  b\n", and a last
      // line without a newline still gets one.
      out += std::string(line.empty() ? "" : indent) + std::string(line) + '\n';
      start = end == std::string_view::npos ? text.size() : end + 1;
    }
    ReplaceAll(out, "{SIGINT}", platform::StopName(SIGINT));
    ReplaceAll(out, "{SIGTERM}", platform::StopName(SIGTERM));
    return out;
  }
  return {};
}

} // namespace standin::cli
