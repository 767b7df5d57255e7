// The options several sub-commands share (Step in cli/options/command_line.h),
// each written once here with its help: the scenes to read, --module,
// --no-edit-area, -q and -j.
#pragma once

#include "cli/options/command_line.h"

#include <string>

namespace standin::cli {

// Adds to `app` the options of `step` for the row `command`, bound to `line`
// (Step::Own: the row's own, through its setup).
void AddStep(Step step, const Command& command, CLI::App& app, CommandLine& line);

// True when a row that reads scenes was given some, or takes none; false
// after one line on stderr asking for them.
bool ScenesNamed(const Command& command, const CommandLine& line);

// The module beside this executable (`moduleFile` there).
std::string DefaultModule(const char* moduleFile);

// The scenes a row with Step::Scenes was given, into its own options.
template <class Options> void TakeScenes(const CommandLine& line, Options& options) {
  options.scenes = line.scenes;
  options.filesFrom = line.filesFrom;
  options.nulSeparated = line.nulSeparated;
}

// A batch (clean, report) takes the scenes and everything it records or
// hands its workers from the one command line.
template <class Options> void TakeBatch(const CommandLine& line, Options& options) {
  TakeScenes(line, options);
  options.arguments = line.arguments;
  options.version = line.version;
  options.module = line.module;
  options.quiet = line.quiet;
  options.jobs = line.jobs;
}

} // namespace standin::cli
