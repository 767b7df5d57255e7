// `standin`'s command line from one table of sub-commands
// (cli/commands/table.cpp): the table sets up CLI11 (each row's own options,
// the options several share, its help), names the sub-commands when a word
// is none of them, and runs the one that was parsed.
//
// Every sub-command's options are parsed into one CommandLine value; the
// options several share are added by one step each (cli/options/shared.h),
// in the order a row lists them, which is the order its --help shows them.
#pragma once

#include "cli/commands.h"
#include "cli/options/help.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin::cli {

// The options more than one sub-command takes, one step each.
enum class Step : uint8_t {
  Scenes,   // SCENE.json|DIR..., --files-from FILE, -0: the scenes to read; one must be named
  Own,      // the row's own options (Command::setup)
  Module,   // --module PATH
  EditArea, // --no-edit-area: be an older host
  Quiet,    // -q: with the row's words for what it keeps (Command::quiet)
  Jobs,     // -j N: files at a time
};

// What was parsed: the shared options, and each sub-command's own (only the
// one that was parsed is filled).
struct CommandLine {
  std::vector<std::string> arguments; // as given after `standin`, for a report or page to record
  std::string version;                // the tool's
  std::vector<std::string> scenes;    // Step::Scenes: files and folders
  std::string filesFrom;              // --files-from: a list of them ("-": standard input)
  bool nulSeparated = false;          // -0: that list is NUL-separated
  std::string module;                 // Step::Module
  bool editArea = true;               // Step::EditArea
  bool quiet = false;                 // Step::Quiet
  unsigned jobs = 0;                  // Step::Jobs; 0: the sub-command's default

  RunOptions run;
  UiOptions ui;
  CensusOptions census;
  CleanOptions clean;
  std::string cleanKind; // clean --type as given
  ReportOptions report;
  RestoreOptions restore;
};

// One sub-command: a row of the table.
struct Command {
  std::string_view name;    // standin NAME
  std::string_view summary; // its line in `standin --help`
  std::string_view help;    // cli/help/HELP.txt: printed after its options (cli/options/help.h)
  // The help's own placeholders, where it has some.
  HelpParts (*helpParts)() = nullptr;
  std::span<const Step> steps;
  std::string_view scenes = {}; // Step::Scenes: the scenes' type name in the help
  std::string_view quiet = {};  // Step::Quiet: what -q leaves on the streams
  // Adds the sub-command's own options, bound to `line`.
  void (*setup)(CLI::App& command, CommandLine& line) = nullptr;
  // Runs it once the command line is parsed; answers the exit status.
  int (*run)(CommandLine& line) = nullptr;
};

// What main() knows of the build.
struct Build {
  const char* version;    // "1.2.0"
  const char* moduleFile; // the module's file name, looked for beside the executable
};

// Parses `argv` (the system's, converted to UTF-8 here) against `commands`
// and runs the one named; answers the exit status. Bad arguments are one
// line on stderr, `standin[ NAME]: what (see standin[ NAME] --help)`, and 2.
int RunCommandLine(std::span<const Command> commands, const Build& build, int argc, char** argv);

} // namespace standin::cli
