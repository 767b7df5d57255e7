// standin: the stand-in host's command line.
//
//   standin run SCENE.json SCRIPT       run a script (SCRIPT '-' reads stdin)
//   standin ui SCENE.json               the dialog, interactive in the terminal
//   standin census SCENE.json...        plug-in types per scene, known or missing
//   standin clean SCENE.json... (--id N... | --missing) [--type KIND]
//                 (-o OUT | --out-dir DIR | --in-place | --dry-run)
//   standin report PATH... -o PAGE.html one HTML page over a project
//   standin restore REPORT.json         put an --in-place batch back
//
// The sub-commands are one table (cli/commands/table.cpp), each with its
// entry in cli/commands/ and its help in cli/help/; the options they share
// and the parsing are cli/options/. Exit status: see cli/commands.h and each
// sub-command's help.
#include "cli/commands/table.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported as such,
  // instead of killing the process in the middle of its work.
  standin::platform::KeepRunningPastFileSizeLimit();
  standin::platform::PassStandardStreamsUnchanged();
  return standin::cli::RunCommandLine(
      standin::cli::Commands(), {.version = STANDIN_VERSION, .moduleFile = STANDIN_MODULE_FILE}, argc, argv);
}
