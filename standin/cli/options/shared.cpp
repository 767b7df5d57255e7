/*
 * Registers on a CLI::App the options that several sub-commands share, each bound to a field of
 * the one CommandLine that the parse fills. AddStep is called once per step of a row, and
 * ScenesNamed runs after the parse to ask for scenes a row needs but was not given. DefaultModule
 * gives the module path beside the running executable.
 */
#include "cli/options/shared.h"

#include "cli/jobs.h"
#include "platform/platform.h"

#include <iostream>

namespace standin::cli {
namespace {

// -j's help: what it does on this system.
std::string JobsHelp() {
  // The text follows the build: where jobs do not run in processes, -j is still accepted so the
  // same command lines work, and its help says N changes nothing here.
  if (!JobsRunInProcesses())
    return "Accepted as on Linux, where it runs N files at a time, each in its own process; this Windows "
           "build does one file at a time in its one process, whatever N is (the output is the same)";
  return "Files at a time, each in its own process (default: one per core, here " +
         std::to_string(DefaultJobs()) +
         "; clean: while the scenes fit in the memory available); the output is the same as with -j 1";
}

void AddScenes(const Command& command, CLI::App& app, CommandLine& line) {
  // The positional's shown type name comes from the row, so each sub-command names its own kind of
  // input.
  app.add_option("scenes", line.scenes, "Scene files (JSON) and folders of them")
      ->type_name(std::string(command.scenes));
  app.add_option("--files-from", line.filesFrom,
                 "Also the scenes and folders listed in FILE, one a line (- reads standard input)")
      ->type_name("FILE");
  app.add_flag("-0,--null", line.nulSeparated,
               "The --files-from list is NUL-separated (find -print0), not a name a line");
}

} // namespace

void AddStep(Step step, const Command& command, CLI::App& app, CommandLine& line) {
  switch (step) {
  case Step::Scenes: AddScenes(command, app, line); return;
  case Step::Own: command.setup(app, line); return;
  case Step::Module:
    app.add_option("--module", line.module, "The plug-in module to load (default: the one beside standin)")
        ->type_name("PATH")
        ->capture_default_str();
    return;
  case Step::EditArea:
    // The older host's path of the module, reachable without a special build.
    app.add_flag_function(
        "--no-edit-area", [&line](int64_t) { line.editArea = false; },
        "Be an older host, without the edit area: it can neither move objects nor cancel an undo step "
        "(an object removal that would move children up stops; a removal deletes after its walk)");
    return;
  case Step::Quiet: app.add_flag("-q,--quiet", line.quiet, std::string(command.quiet)); return;
  case Step::Jobs:
    app.add_option("-j,--jobs", line.jobs, JobsHelp())
        ->type_name("N")
        ->check(CLI::PositiveNumber.description(""));
    return;
  }
}

bool ScenesNamed(const Command& command, const CommandLine& line) {
  // Only a row whose steps include Step::Scenes needs scenes; for any other row, or when
  // positionals or --files-from were given, nothing is printed.
  const bool readsScenes =
      std::find(command.steps.begin(), command.steps.end(), Step::Scenes) != command.steps.end();
  if (!readsScenes || !line.scenes.empty() || !line.filesFrom.empty())
    return true;
  std::cerr << "standin " << command.name
            << ": name the scenes: files, folders or --files-from FILE (see standin " << command.name
            << " --help)\n";
  return false;
}

std::string DefaultModule(const char* moduleFile) {
  const std::string self = platform::ExecutablePath();
  // When the executable's path is unknown, the bare file name is returned unchanged.
  if (self.empty())
    return moduleFile;
  return platform::JoinFileName(platform::FolderOfPath(self), moduleFile);
}

} // namespace standin::cli
