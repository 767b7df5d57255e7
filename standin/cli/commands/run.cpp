// `standin run`: a script against a scene.
#include "cli/commands.h"
#include "cli/commands/table.h"
#include "cli/support.h"
#include "runtime/host.h"
#include "script/script.h"
#include "script/script_commands.h"

#include <iostream>
#include <iterator>

namespace standin::cli {

// The script language's commands, as run's help lists them.
HelpParts RunHelp() {
  // Fills the {SCRIPT_COMMANDS} placeholder of run's help with the script commands' synopsis,
  // given a two-space prefix.
  return {{"{SCRIPT_COMMANDS}", ScriptSynopsis("  ")}};
}

void SetUpRun(CLI::App& command, CommandLine& line) {
  // Both positionals are required, so CLI11 rejects the command line before StartRun when either
  // is absent.
  command.add_option("scene", line.run.scene, "Scene file (JSON)")->type_name("SCENE.json")->required();
  command.add_option("script", line.run.script, "Script file, or - for standard input")
      ->type_name("SCRIPT")
      ->required();
}

int StartRun(CommandLine& line) {
  // The shared --module and --no-edit-area values live outside line.run, so they are copied in
  // before Run, which sees only RunOptions.
  line.run.module = line.module;
  line.run.editArea = line.editArea;
  return Run(line.run);
}

int Run(const RunOptions& o) {
  std::string text, error;
  if (o.script == "-") {
    // Reads standard input to its end in one go.
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!ReadFileBytes(o.script, text, error)) {
    std::cerr << "standin run: cannot read script " << OneLine(o.script) << ": " << error << '\n';
    return kBadArguments;
  }
  Host host;
  if (!LoadScene(o.scene, error)) {
    std::cerr << "standin run: cannot read scene " << OneLine(o.scene) << ": " << ErrorText(error) << '\n';
    return kBadArguments;
  }
  // The scene is loaded before the module; any failure up to here returns kBadArguments without
  // running the script.
  if (!host.LoadModule(o.module, HostWithEditArea(o.editArea))) {
    std::cerr << "standin run: " << OneLine(host.Error()) << '\n';
    return kBadArguments;
  }
  // Script errors name the script <stdin> when it came from standard input, else its path.
  const int status = RunScript(text, o.script == "-" ? "<stdin>" : o.script, std::cerr);
  host.Unload();
  // The host is unloaded before the status goes through WithBreaches.
  return WithBreaches(status);
}

} // namespace standin::cli
