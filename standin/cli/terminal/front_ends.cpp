// What both faces of `standin ui` share: saving, and the typed commands' help.
#include "cli/terminal/front_ends.h"

#include "cli/support.h"
#include "scene/world.h"
#include "script/script_commands.h"

namespace standin::cli::terminal {

std::string SaveScene(const std::string& path) {
  if (ActiveDocument() == nullptr)
    return "there is no document";
  std::string error;
  // The scene is serialized to a string first and handed whole to WriteFileAtomically; its error
  // text becomes the answer.
  return WriteFileAtomically(path, SaveSceneString(), error) ? std::string() : error;
}

const char* CommandHelp() {
  static constexpr std::pair<std::string_view, std::string_view> kOwn[] = {
      {"ids", "every control with its id, value and entries"},
      {"help", "this text"},
      {"quit", "end (also: exit, q, the end of input)"}};
  // Built once, on the first call, into a function-local static, so the pointer returned stays
  // valid for the rest of the program.
  static const std::string text =
      "Commands (the script language of 'standin run'):\n" + ScriptCommandHelp(kOwn);
  return text.c_str();
}

} // namespace standin::cli::terminal
