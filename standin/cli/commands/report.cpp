// `standin report`: its options; the work is Report() (cli/commands.h).
#include "cli/commands.h"
#include "cli/commands/table.h"
#include "cli/options/shared.h"

namespace standin::cli {

// Help text is built with {LINES_SHOWN} replaced by kReportLinesShown as decimal digits.
HelpParts ReportHelp() {
  return {{"{LINES_SHOWN}", std::to_string(kReportLinesShown)}};
}

void SetUpReport(CLI::App& command, CommandLine& line) {
  // Because the option is required, CLI11 stops before StartReport when no page is named.
  command.add_option("-o,--output", line.report.output, "The page to write (its folder made when missing)")
      ->type_name("PAGE.html")
      ->required();
}

int StartReport(CommandLine& line) {
  ReportOptions& o = line.report;
  // The order matches StartClean's: TakeBatch first, then the command's work with the same
  // options.
  TakeBatch(line, o);
  return Report(o);
}

} // namespace standin::cli
