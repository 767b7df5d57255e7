// What both faces of `standin ui` share: saving, and the typed commands' help.
#include "cli/terminal/front_ends.h"

#include "cli/support.h"
#include "scene/world.h"

namespace standin::cli::terminal {

std::string SaveScene(const std::string& path) {
  if (ActiveDocument() == nullptr)
    return "there is no document";
  std::string error;
  return WriteFileAtomically(path, SaveSceneString(), error) ? std::string() : error;
}

const char* CommandHelp() {
  return "Commands (the script language of 'standin run'):\n"
         "  set ID VALUE        set control ID: a drop-down's entry id, a check box 0/1,\n"
         "                      a number\n"
         "  press ID            press button ID (Process, Cancel)\n"
         "  menu ID             choose menu entry ID\n"
         "  choose N            choose row N of the list (0 is the first): selects its\n"
         "                      object or material\n"
         "  undo / redo         the host's undo and redo, one step\n"
         "  open / close        open the dialog again / close it\n"
         "  select object PATH  select an object (names joined by /, written as shown:\n"
         "                      a / inside a name as \\/, a backslash as \\\\)\n"
         "  select material NAME, deselect all\n"
         "  document new        a new empty document; document activate N\n"
         "  show dialog|list|scene|selection\n"
         "  save FILE           save the scene (never half-written)\n"
         "  fail allocation N   the N-th host allocation from now fails (0 disarms)\n"
         "  fail undo|detach|move N\n"
         "                      the host refuses the N-th undo entry, detach or move\n"
         "                      from now (0 disarms)\n"
         "  fail memory N       the host runs out of its own memory at the N-th\n"
         "                      allocation from now inside a call that changes the\n"
         "                      scene: it refuses that call (0 disarms)\n"
         "  ids                 every control with its id, value and entries\n"
         "  help                this text\n"
         "  quit                end (also: exit, q, the end of input)\n";
}

} // namespace standin::cli::terminal
