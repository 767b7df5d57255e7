// `standin ui` in a build without curses (Windows): no full screen; the ui
// always reads one script command a line.
#include "cli/terminal/front_ends.h"

namespace standin::cli::terminal {

int RunScreenMode(Host&, const UiOptions&) {
  return -1;
}

std::string ScreenModeHelp() {
  return "This build has no full screen (it needs curses, which the Windows build does not have): it\n"
         "always reads one script command a line, as --line does elsewhere.\n";
}

} // namespace standin::cli::terminal
