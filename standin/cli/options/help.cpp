/*
 * Builds the help texts compiled in from the help and format lists, filling their placeholders.
 * HelpText expands a named text in a fixed order, and format descriptions are indented and
 * embedded through FormatDescription.
 */
#include "cli/options/help.h"

#include "platform/platform.h"

#include <csignal>
#include <span>

namespace standin::cli {

namespace {

constexpr std::pair<std::string_view, std::string_view> kFormats[] = {
#include "cli/formats.inc"
};

constexpr std::pair<std::string_view, std::string_view> kHelp[] = {
#include "cli/help.inc"
};

std::string_view Find(std::span<const std::pair<std::string_view, std::string_view>> texts,
                      std::string_view name) {
  for (const auto& [textName, text] : texts)
    if (textName == name)
      return text;
  // An unknown name gives an empty view, so its help or format text comes out empty.
  return {};
}

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

void NameStops(std::string& text) {
  ReplaceAll(text, "{SIGINT}", platform::StopName(SIGINT));
  ReplaceAll(text, "{SIGTERM}", platform::StopName(SIGTERM));
}

} // namespace

std::string FormatDescription(std::string_view name, std::string_view indent) {
  const std::string_view text = Find(kFormats, name);
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    out += std::string(line.empty() ? "" : indent) + std::string(line) + '\n';
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  NameStops(out);
  return out;
}

std::string HelpText(std::string_view name, std::string_view command, const HelpParts& own) {
  std::string text(Find(kHelp, name));
  if (text.ends_with('\n'))
    text.pop_back();
  // The command's own parts are filled first, so text they insert may itself hold {ESCAPING},
  // {PROGRESS} or {FORMAT:...}, which the later steps expand.
  for (const auto& [key, with] : own)
    ReplaceAll(text, key, with);
  ReplaceAll(text, "{ESCAPING}", std::string(Find(kHelp, "escaping")));
  std::string progress(Find(kHelp, "progress"));
  ReplaceAll(progress, "{COMMAND}", std::string(command));
  ReplaceAll(text, "{PROGRESS}", progress);
  for (size_t at = text.find("{FORMAT:"); at != std::string::npos; at = text.find("{FORMAT:", at)) {
    const size_t end = text.find('}', at);
    if (end == std::string::npos)
      break;
    // The name starts 8 characters in, past "{FORMAT:": "{FORMAT:census}" yields "census", and its
    // description is indented by two spaces.
    const std::string format = FormatDescription(text.substr(at + 8, end - at - 8), "  ");
    text.replace(at, end + 1 - at, format);
    // The search goes on after the inserted description; an unclosed placeholder ends the loop.
    at += format.size();
  }
  // Stop names are filled last, covering text from every earlier step.
  NameStops(text);
  return text;
}

} // namespace standin::cli
