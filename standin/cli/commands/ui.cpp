// `standin ui`: full screen in a terminal, plain lines otherwise
// (cli/terminal/).
#include "cli/commands.h"
#include "cli/commands/table.h"
#include "cli/support.h"
#include "cli/terminal/front_ends.h"
#include "platform/platform.h"
#include "runtime/host.h"

#include <iostream>

namespace standin::cli {

// The full screen's keys, or that this build has none.
HelpParts UiHelp() {
  return {{"{SCREEN_KEYS}", terminal::ScreenModeHelp()}};
}

void SetUpUi(CLI::App& command, CommandLine& line) {
  command.add_option("scene", line.ui.scene, "Scene file (JSON)")->type_name("SCENE.json")->required();
  command.add_flag("--line", line.ui.lineMode, "Plain line mode even in a terminal");
}

int StartUi(CommandLine& line) {
  // Copies the shared module and edit-area options into the UiOptions that Ui gets.
  line.ui.module = line.module;
  line.ui.editArea = line.editArea;
  return Ui(line.ui);
}

int Ui(const UiOptions& o) {
  Host host;
  std::string error;
  // The scene is read before either front end starts.
  if (!LoadScene(o.scene, error)) {
    std::cerr << "standin ui: cannot read scene " << OneLine(o.scene) << ": " << ErrorText(error) << '\n';
    return kBadArguments;
  }
  // -1 marks that the full screen did not run. It is tried only without --line and when both
  // standard input and output are terminals, and a negative status from it also falls back to line
  // mode.
  int status = -1;
  if (!o.lineMode && platform::IsTerminal(0) && platform::IsTerminal(1))
    status = terminal::RunScreenMode(host, o);
  if (status < 0)
    status = terminal::RunLineMode(host, o);
  return WithBreaches(status);
}

} // namespace standin::cli
