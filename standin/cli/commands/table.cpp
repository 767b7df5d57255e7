/*
 * Holds the table of sub-commands that Commands hands out. Each row gives the command's name, its
 * help text and placeholder source, the shared option steps in their help order, its words for -q,
 * and the functions that add its own options and run it. The order of the rows is the order of the
 * span and of `standin --help`.
 */
#include "cli/commands/table.h"

namespace standin::cli {
namespace {

// The shared options each kind of sub-command takes, in the order its help
// lists them.
constexpr Step kSession[] = {Step::Own, Step::Module, Step::EditArea, Step::Quiet}; // the module's host
// census lists no Module step, so it takes no --module option.
constexpr Step kCensus[] = {Step::Scenes, Step::Own, Step::Quiet, Step::Jobs};      // reads scenes only
// Shared by clean and report; unlike census it adds --module, after -j.
constexpr Step kBatch[] = {Step::Scenes, Step::Own, Step::Quiet, Step::Jobs, Step::Module};
constexpr Step kRestore[] = {Step::Own, Step::Quiet};

// Rows name their fields, and the ones left out take the defaults in Command: census and restore
// have no helpParts, and run, ui and restore have no scenes type name.
constexpr Command kCommands[] = {
    {.name = "run",
     .summary = "Run a script of dialog commands against a scene",
     .help = "run",
     .helpParts = RunHelp,
     .steps = kSession,
     .quiet = "Standard error: errors only (it carries nothing else here; for scripts that pass it)",
     .setup = SetUpRun,
     .run = StartRun},
    {.name = "ui",
     .summary = "Use the plug-in's dialog interactively in the terminal",
     .help = "ui",
     .helpParts = UiHelp,
     .steps = kSession,
     .quiet = "Standard error: errors only",
     .setup = SetUpUi,
     .run = StartUi},
    {.name = "census",
     .summary = "List the plug-in types in scenes, the missing plug-ins first",
     .help = "census",
     .steps = kCensus,
     .scenes = "SCENE.json|DIR",
     .quiet = "Standard error: errors only (no progress)",
     .setup = SetUpCensus,
     .run = StartCensus},
    {.name = "clean",
     .summary = "Remove every instance of plug-ins from scenes",
     .help = "clean",
     .helpParts = CleanHelp,
     .steps = kBatch,
     .scenes = "SCENE.json|DIR",
     .quiet = "Standard error: errors only; standard output: one line a scene and the summary",
     .setup = SetUpClean,
     .run = StartClean},
    {.name = "report",
     .summary = "Make one HTML page over a project: its missing plug-ins, scene by scene",
     .help = "report",
     .helpParts = ReportHelp,
     .steps = kBatch,
     .scenes = "PATH",
     .quiet = "Standard error: errors only (no progress, no notes)",
     .setup = SetUpReport,
     .run = StartReport},
    {.name = "restore",
     .summary = "Put back the scenes a clean --in-place batch rewrote, from its backups",
     .help = "restore",
     .steps = kRestore,
     .quiet = "Standard output: the scenes put back or refused and the summary only",
     .setup = SetUpRestore,
     .run = StartRestore},
};

} // namespace

std::span<const Command> Commands() {
  return kCommands;
}

} // namespace standin::cli
