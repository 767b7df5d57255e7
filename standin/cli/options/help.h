// The command line's long texts, each written once in a file compiled in:
// every sub-command's help (cli/help/NAME.txt, printed after its options;
// standin.txt after the list of sub-commands) and the stable output
// formats' descriptions (census json and csv, clean's report and journal:
// cli/formats/NAME.txt, which the README quotes and a test holds it to).
//
// A text's placeholders, filled as it is read:
//   {ESCAPING}        how names and texts are printed (help/escaping.txt)
//   {PROGRESS}        the progress lines, labelled with the sub-command (help/progress.txt)
//   {FORMAT:NAME}     format NAME's description, indented
//   {SIGINT} {SIGTERM} the stop requests as this system names them
// and a sub-command's own, which it passes in.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin::cli {

// The description of format `name` ("census", "clean-report"), each line
// after `indent`, with {SIGINT} and {SIGTERM} as this system names the stop
// requests. Empty for an unknown name.
std::string FormatDescription(std::string_view name, std::string_view indent = "");

// A sub-command's own placeholders: {KEY} and its text.
using HelpParts = std::vector<std::pair<std::string_view, std::string>>;

// The help `name` (cli/help/NAME.txt) for sub-command `command` ("" for
// the top level), its placeholders filled, without the file's last line
// break. Empty for an unknown name.
std::string HelpText(std::string_view name, std::string_view command, const HelpParts& own = {});

} // namespace standin::cli
