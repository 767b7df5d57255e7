// `standin run`: a script against a scene.
#include "cli/commands.h"

#include "cli/support.h"
#include "runtime/host.h"
#include "script/script.h"

#include <iostream>
#include <iterator>

namespace standin::cli {

// Takes the script from standard input for "-", otherwise from its file; an unreadable script,
// scene or module ends with kBadArguments before any line runs.
int Run(const std::string& scene, const std::string& script, const std::string& module, bool editArea) {
  std::string text, error;
  if (script == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!ReadFileBytes(script, text, error)) {
    std::cerr << "standin run: cannot read script " << OneLine(script) << ": " << error << '\n';
    return kBadArguments;
  }
  Host host;
  if (!LoadScene(scene, error)) {
    std::cerr << "standin run: cannot read scene " << OneLine(scene) << ": " << ErrorText(error) << '\n';
    return kBadArguments;
  }
  if (!host.LoadModule(module, HostWithEditArea(editArea))) {
    std::cerr << "standin run: " << ErrorText(host.Error()) << '\n';
    return kBadArguments;
  }
  // Errors name the script "<stdin>" when it came from standard input.
  const int status = RunScript(text, script == "-" ? "<stdin>" : script, std::cerr);
  // The module is unloaded before the script's status is passed through WithBreaches.
  host.Unload();
  return WithBreaches(status);
}

} // namespace standin::cli
