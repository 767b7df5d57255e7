// standin: the stand-in host's command line.
//
//   standin run SCENE.json SCRIPT       run a script (SCRIPT '-' reads stdin)
//   standin ui SCENE.json               the dialog, interactive in the terminal
//   standin census SCENE.json...        plug-in types per scene, known or missing
//   standin clean SCENE.json... (--id N... | --missing) [--type KIND]
//                 (-o OUT | --out-dir DIR | --in-place | --dry-run)
//   standin report PATH... -o PAGE.html one HTML page over a project
//   standin restore REPORT.json         put an --in-place batch back
//
// The sub-commands that load the module take --module PATH (default: the
// module built beside this executable, Orphanex.so or Orphanex.xdl64). Exit
// status: see cli/commands.h and each sub-command's help.
#include "cli/commands.h"
#include "cli/formats.h"
#include "cli/jobs.h"
#include "cli/support.h"
#include "cli/terminal/front_ends.h"
#include "platform/platform.h"
#include "script/script.h"
#include "script/script_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

// The module built beside this executable.
std::string DefaultModule() {
  const std::string self = standin::platform::ExecutablePath();
  if (self.empty())
    return STANDIN_MODULE_FILE;
  return standin::platform::JoinFileName(standin::platform::FolderOfPath(self), STANDIN_MODULE_FILE);
}

// -j's help: what it does on this system.
std::string JobsHelp() {
  using standin::cli::DefaultJobs;
  if (!standin::cli::JobsRunInProcesses())
    return "Accepted as on Linux, where it runs N files at a time, each in its own process; this Windows "
           "build does one file at a time in its one process, whatever N is (the output is the same)";
  return "Files at a time, each in its own process (default: one per core, here " +
         std::to_string(DefaultJobs()) +
         "; clean: while the scenes fit in the memory available); the output is the same as with -j 1";
}

// The stop requests' names here: "SIGINT / SIGTERM" (Windows: Ctrl-C / Ctrl-Break).
std::string Stops(const char* between) {
  namespace platform = standin::platform;
  return platform::StopName(SIGINT) + between + platform::StopName(SIGTERM);
}

// One line: CLI11's messages can span several.
std::string Joined(std::string text) {
  for (char& c : text)
    if (c == '\n')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

std::string ExitStatusHelp() {
  return "Exit status: 0 done; 1 a script line failed, work was left undone or there was nothing to do,\n"
         "or the module broke the host's rules (a breach); 2 bad arguments, an unreadable scene, an\n"
         "unwritable output or an unusable module; 3 (census, clean, report, restore) partly done: the "
         "files\n"
         "named failed, the others were done; 130 / 143 stopped by " +
         Stops(" / ") + ". Each sub-command's help\nsays what they mean for it.";
}

// Progress over several scenes (census, clean, report; cli/progress.h),
// with the sub-command's own label.
std::string ProgressHelp(const std::string& label) {
  return "Progress over several scenes goes to stderr: on a terminal one line updated in place (scenes done\n"
         "of all, bytes read of all, the time so far, an estimate of the time left); in a pipe or a log a\n"
         "line a scene as it is done ('" +
         label + ": [3/40] NAME'); -q shows neither.\n";
}

// How every sub-command prints names and texts (core/escape.h; the README's
// "Names in output").
constexpr const char* kEscaping =
    "Names and texts from scenes and scripts are printed escaped, so that none can forge a line, drive\n"
    "the terminal or pass for the output's own structure: \\\\ for a backslash; \\n, \\r, \\t; \\xNN for\n"
    "other control characters and bytes that are not UTF-8; \\uNNNN for C1 controls and characters\n"
    "that are invisible or change the reading direction (U+061C, U+200B, U+200E, U+200F, U+2028,\n"
    "U+2029, U+202A-U+202E, U+2066-U+2069, U+FEFF). Inside a name a backslash also comes before\n"
    "/ # > | and \", and a leading space is \\x20: an unescaped /, #, ->, | or quote is always the\n"
    "output's own (a path, a tag, a move, a list cell, quotes).\n";

// Options more than one sub-command takes.
struct Common {
  std::string module = DefaultModule();
  bool quiet = false;
  unsigned jobs = 0;

  void AddModule(CLI::App* command) {
    command->add_option("--module", module, "The plug-in module to load (default: the one beside standin)")
        ->type_name("PATH")
        ->capture_default_str();
  }
  void AddQuiet(CLI::App* command, const char* what) { command->add_flag("-q,--quiet", quiet, what); }
  // The older host's path of the module, reachable without a special build.
  void AddEditArea(CLI::App* command, bool& editArea) {
    command->add_flag_function(
        "--no-edit-area", [&editArea](int64_t) { editArea = false; },
        "Be an older host, without the edit area: it can neither move objects nor cancel an undo step "
        "(an object removal that would move children up stops; a removal deletes after its walk)");
  }
  void AddJobs(CLI::App* command) {
    command->add_option("-j,--jobs", jobs, JobsHelp())
        ->type_name("N")
        ->check(CLI::PositiveNumber.description(""));
  }
};

// A sub-command: declared with its options and help, and what runs it once
// the command line is parsed.
struct SubCommand {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

using namespace standin::cli;
namespace platform = standin::platform;

SubCommand AddRun(CLI::App& app, Common& common) {
  struct Options {
    std::string scene, script;
    bool editArea = true;
  };
  auto o = std::make_shared<Options>();
  CLI::App* run = app.add_subcommand("run", "Run a script of dialog commands against a scene");
  run->add_option("scene", o->scene, "Scene file (JSON)")->type_name("SCENE.json")->required();
  run->add_option("script", o->script, "Script file, or - for standard input")
      ->type_name("SCRIPT")
      ->required();
  common.AddModule(run);
  common.AddEditArea(run, o->editArea);
  common.AddQuiet(run,
                  "Standard error: errors only (it carries nothing else here; for scripts that pass it)");
  run->footer(
      "One command a line; # starts a comment:\n" + standin::ScriptSynopsis("  ") +
      "What the host prints goes to stdout, one item a line. The first line that fails stops the run\n"
      "with 'FILE:LINE: reason' on stderr; a script that does not parse runs nothing.\n" +
      std::string(kEscaping) +
      "select object and select material take names written the same way (Set\\/A is the object\n"
      "named \"Set/A\"); expect compares with what was printed.\n"
      "\n"
      "Examples:\n"
      "  standin run examples/studio.json examples/walkthrough.script\n"
      "  printf 'open\\nset 1005 1057311\\npress 1002\\nshow list\\n' | standin run examples/studio.json -\n"
      "\n"
      "Exit status: 0 the script ran to its end; 1 a line failed, or the module broke the host's rules\n"
      "(a breach); 2 bad arguments, an unreadable scene or script, or an unusable module.");
  ;
  return {run, [o, &common] { return Run(o->scene, o->script, common.module, o->editArea); }};
}

SubCommand AddUi(CLI::App& app, Common& common) {
  auto o = std::make_shared<UiOptions>();
  CLI::App* ui = app.add_subcommand("ui", "Use the plug-in's dialog interactively in the terminal");
  ui->add_option("scene", o->scene, "Scene file (JSON)")->type_name("SCENE.json")->required();
  ui->add_flag("--line", o->lineMode, "Plain line mode even in a terminal");
  common.AddModule(ui);
  common.AddEditArea(ui, o->editArea);
  common.AddQuiet(ui, "Standard error: errors only");
  ui->footer(
      terminal::ScreenModeHelp() +
      "The Plugin Type \"Post Effect\" is what the command line calls videopost. When standard input\n"
      "is not a terminal, or with --line, it reads one script command a line ('help' lists them, 'ids'\n"
      "shows the controls). Colour only in a terminal and never with NO_COLOR set.\n" +
      kEscaping +
      "\n"
      "Examples:\n"
      "  standin ui examples/studio.json\n"
      "  printf 'set 1005 1057311\\npress 1002\\nquit\\n' | standin ui examples/studio.json\n"
      "\n"
      "Exit status: 0 the session ended; 1 the module broke the host's rules (a breach) during it;\n"
      "2 bad arguments, an unreadable scene or an unusable module.");
  ;
  return {ui, [o, &common] {
            o->module = common.module;
            return Ui(*o);
          }};
}

SubCommand AddCensus(CLI::App& app, Common& common) {
  auto o = std::make_shared<CensusOptions>();
  const std::map<std::string, CensusFormat> formats = {
      {"text", CensusFormat::Text}, {"json", CensusFormat::Json}, {"csv", CensusFormat::Csv}};
  CLI::App* census =
      app.add_subcommand("census", "List the plug-in types in scenes, the missing plug-ins first");
  census->add_option("scenes", o->scenes, "Scene files (JSON) and folders of them")
      ->type_name("SCENE.json|DIR");
  census
      ->add_option("--files-from", o->filesFrom,
                   "Also the scenes and folders listed in FILE, one a line (- reads standard input)")
      ->type_name("FILE");
  census->add_flag("-0,--null", o->nulSeparated,
                   "The --files-from list is NUL-separated (find -print0), not a name a line");
  census->add_option("--format", o->format, "Output: text (default), json or csv")
      ->type_name("text|json|csv")
      ->transform(CLI::CheckedTransformer(formats).description(""));
  common.AddQuiet(census, "Standard error: errors only (no progress)");
  common.AddJobs(census);
  census->footer(
      "For each scene: every type id of a tag, shader, object, videopost (the dialog's \"Post Effect\") or\n"
      "material in it, its kind, how many there are, and whether the scene's plug-in registry knows it\n"
      "(a material's type under type code 2). UNKNOWN ids - plug-ins that are not installed - come first:\n"
      "those are the ids to clean ('standin clean --missing' takes them all but materials: Orphanex cannot\n"
      "remove materials, and says so); the name column shows the name their nodes carry most often\n"
      "(nodes: \"Wobble\"; in a total, the name the most scenes carry, then the one on the most nodes),\n"
      "since no registry names them. Type id 0 is no plug-in's (0 means none): its\n"
      "nodes are listed as 'none', never as missing, and no removal can take them. Shaders held in a\n"
      "reflectance channel's own slot (Orphanex reads that channel through the material's reflectance\n"
      "layers), and what only they lead to, are beyond Orphanex's reach: counted apart, and 'standin\n"
      "clean' leaves them. With several scenes\n"
      "a total per id follows. A scene that cannot be read is named on stderr and the others go on. Scenes "
      "are read as they stream (memory does not\n"
      "grow with the file) and the module is not loaded. A folder is read recursively for *.json files\n"
      "(names starting with '.' and reports of earlier runs are passed over; symbolic links to folders\n"
      "are not followed); two names of one file (links) are one scene, counted once; one name reached\n"
      "twice (dir and dir/) is read once, without a note.\n" +
      ProgressHelp("census") + kEscaping +
      "\n"
      "Formats (json and csv are stable):\n" +
      FormatDescription("census", "  ") +
      "\n"
      "Examples:\n"
      "  standin census examples/studio.json\n"
      "  standin census --format csv -j 4 scenes/*.json > census.csv\n"
      "  find project -name '*.json' -print0 | standin census --files-from - -0\n"
      "\n"
      "Exit status: 0 every scene was read; 3 some could not be (named on stderr; the others are listed\n"
      "all the same); 2 none could be, or bad arguments.");
  ;
  return {
      census, [o, &common] {
        if (o->scenes.empty() && o->filesFrom.empty()) {
          std::cerr << "standin census: name the scenes: files, folders or --files-from FILE (see standin "
                       "census --help)\n";
          return kBadArguments;
        }
        o->quiet = common.quiet;
        o->jobs = common.jobs;
        return Census(*o);
      }};
}

SubCommand AddClean(CLI::App& app, Common& common, std::vector<std::string> arguments) {
  struct Options : CleanOptions {
    std::string kind; // --type as given
  };
  auto o = std::make_shared<Options>();
  CLI::App* cleaner = app.add_subcommand("clean", "Remove every instance of plug-ins from scenes");
  cleaner->add_option("scenes", o->scenes, "Scene files (JSON) and folders of them")
      ->type_name("SCENE.json|DIR");
  cleaner
      ->add_option("--files-from", o->filesFrom,
                   "Also the scenes and folders listed in FILE, one a line (- reads standard input)")
      ->type_name("FILE");
  cleaner->add_flag("-0,--null", o->nulSeparated,
                    "The --files-from list is NUL-separated (find -print0), not a name a line");
  CLI::Option* ids =
      cleaner->add_option("--id", o->ids, "A plug-in's identifier (repeat for more; see 'standin census')")
          ->type_name("N")
          // One value an occurrence: `--id 5 scene.json` must not read the scene as an id.
          ->allow_extra_args(false)
          ->check(CLI::Validator(
              [](std::string& value) {
                int32_t id = 0;
                if (!standin::ParseScriptInt(value, id))
                  return "takes a plug-in's identifier (a whole number from -2147483648 to 2147483647), "
                         "not '" +
                         ErrorText(value) + "'";
                // The dialog reads 0 as no identifier: no run could remove anything.
                return id == 0 ? std::string("takes a plug-in's identifier; 0 is no plug-in's")
                               : std::string();
              },
              ""));
  cleaner
      ->add_flag("--missing", o->missing,
                 "Every plug-in id of each scene that the scene's registry does not know, of every kind "
                 "Orphanex removes (materials, type id 0 and shaders beyond Orphanex's reach are named "
                 "and left)")
      ->excludes(ids);
  cleaner
      ->add_option(
          "--type", o->kind,
          "Only this kind (tag, shader, object or videopost = the dialog's \"Post Effect\"; any case); "
          "default: every kind in which the ids occur")
      ->type_name("KIND")
      ->check(CLI::Validator(
          [](std::string& value) {
            return ParsePluginKind(value)
                       ? std::string()
                       : "takes tag, shader, object or videopost, not '" + ErrorText(value) + "'";
          },
          ""));
  cleaner
      ->add_option("--scope", o->scope,
                   "0 the whole scene (default), 1 the selected objects and their children, 2 the selected "
                   "objects (or materials) only; needs --type")
      ->type_name("0|1|2")
      ->check(CLI::IsMember({0, 1, 2}).description(""));
  cleaner->add_flag("--keep-layer-shaders", o->keepLayerShaders,
                    "Shaders: keep those inside layer shaders (the dialog's check box)");
  CLI::Option* output =
      cleaner->add_option("-o,--output", o->output, "Write the cleaned scene to OUT (one scene)")
          ->type_name("OUT.json");
  cleaner->add_option("--out-dir", o->outDir, "Write each cleaned scene under its own name into DIR")
      ->type_name("DIR")
      ->excludes(output);
  cleaner->add_flag(
      "--in-place", o->inPlace,
      "Replace each scene; the scene as it was is kept as SCENE.json.bak (a later run keeps that "
      "and uses SCENE.json.bak.2, .bak.3, ...)");
  cleaner->add_flag(
      "--rewrite-protected", o->rewriteProtected,
      standin::platform::FilesHaveOwners()
          ? "--in-place: also rewrite scenes that are read-only, or that belong to another user "
            "when this one may not keep them theirs"
          : "--in-place: also rewrite scenes that are read-only");
  cleaner->add_flag(
      "--include-backups", o->includeBackups,
      "Clean a backup named as an input (SCENE.json.bak) as a scene; by default it is passed over");
  cleaner->add_flag("--strict", o->strict,
                    "Refuse the whole batch (nothing done, status 2) when a scene has a problem found before "
                    "any work; by default the others go on");
  cleaner->add_flag("-n,--dry-run", o->dryRun,
                    "Name every node that would go and every object that would move up; write no scene");
  cleaner->add_flag(
      "--pretty", o->pretty,
      "Write indented JSON, as 'save' does (default: compact, never larger than a compact input)");
  cleaner
      ->add_option("--report", o->report,
                   "Also write what was done as JSON (format standin-clean/1), its folder made when missing")
      ->type_name("FILE.json");
  cleaner->add_flag("-v,--verbose", o->verbose, "Show all the host prints, not only the module's messages");
  common.AddQuiet(cleaner, "Standard error: errors only; standard output: one line a scene and the summary");
  common.AddJobs(cleaner);
  common.AddModule(cleaner);
  cleaner->footer(
      "Per scene: one removal run through the plug-in's own dialog (Remove Plugin, the warning off) for\n"
      "each plug-in asked for, then every node that went, named from the run's own undo step: objects\n"
      "by path (Set/Vase/Rim), tags as OBJECT-PATH #NAME (an object's path once: its next tags follow\n"
      "below it as '      #NAME'), shaders as MATERIAL / channel N: SHADER / layer N: SHADER, videoposts\n"
      "by name; nodes that went along inside one ('+') with their type ('+ tag #NAME [TYPE]' for a tag\n"
      "of the object on the line above).\n"
      "Objects kept below a removed object move up into its place with what they hold, each named from\n"
      "where it was to where it ends (Set/Scatter/Rock -> Set/Rock (moves up)) and counted apart; paths\n"
      "are those the scene had when the run began. Counts per kind and id follow, then a re-scan that\n"
      "says whether any instance is left (and why: --keep-layer-shaders, --scope). A scene is first\n"
      "counted as it streams; one that holds nothing to remove is never loaded whole. Unknown material\n"
      "types and type id 0 are named and left: no removal can take them.\n" +
      std::string(kEscaping) +
      "\n"
      "Inputs: scene files, folders (read recursively for *.json; names starting with '.' and reports\n"
      "of earlier runs are passed over; symbolic links to folders are not followed) and --files-from\n"
      "lists. Two names of one file (links) are one scene, cleaned and counted once; another hard link\n"
      "of an --in-place scene keeps the scene as it was (a new file is renamed over the scene's name)\n"
      "until 'standin restore' puts that very file back. A backup of ours\n"
      "named as an input (SCENE.json.bak, .bak.N beside SCENE.json) is passed over with a note.\n"
      "\n"
      "Files: outputs are written to a temporary file that is renamed, so none is ever half-written; a\n"
      "symbolic link is written through to its file. Nothing is ever written onto an input or onto a\n"
      "backup. --in-place keeps the scene as it was in a backup that no later run replaces (a hard link\n"
      "where the file system has them, else a copy with the original's times), locks the scene while it\n"
      "works (a second run on it at the same time fails on that scene; a lock another program holds\n"
      "is said as such: the scene is in use), checks just before the rename\n"
      "that the scene is still the one it read, and " +
      std::string(standin::platform::FilesHaveOwners()
                      ? "keeps the scene's mode and, where this user may,\n"
                        "its owner and group. A scene this user could not write (read-only, or another "
                        "user's) is not\n"
                      : "keeps the scene's read-only attribute (not its owner\n"
                        "or access rules: the new file gets its folder's and belongs to this user). A "
                        "read-only scene is not\n") +
      "rewritten without --rewrite-protected. --out-dir keeps the folders below the inputs (the deepest\n"
      "folder holding them all), so no two scenes collide. Scenes that hold nothing to remove are not\n"
      "rewritten in place; --out-dir gets a copy of them. When no scene holds any instance of what was\n"
      "asked for, nothing is written at all. Cleaned scenes are compact JSON, never larger than the\n"
      "compact form of their input; --pretty indents them the way 'save' in scripts and the ui does.\n"
      "\n" +
      ProgressHelp("clean") +
      "A batch: every scene is looked at before any work, and every problem (cannot be read, output not\n"
      "writable, read-only) is named; the others go on (--strict refuses them all). " +
      std::string(standin::cli::JobsRunInProcesses()
                      ? "Each scene is cleaned\n"
                        "in a process of its own; -j defaults to one per core as long as the scenes in hand "
                        "fit in the\n"
                        "memory available (a scene needs about 9 times its file), and -j N forces N. Out of "
                        "memory (said so) or a\n"
                        "crash fails that scene only, a lone scene's too. With --report, REPORT.journal "
                        "beside it records each "
                        "file before it\n"
                      : "This Windows build\n"
                        "cleans the scenes one at a time in its one process (it starts no worker processes; "
                        "-j is\n"
                        "accepted and changes nothing): out of memory fails that scene only, but a crash "
                        "ends the\n"
                        "batch. With --report, REPORT.journal beside it records each file before it\n") +
      "is replaced (and is removed once the report is written): after any ending, even a kill, the\n"
      "journal or the report names every scene rewritten, with its backup. A report that cannot be\n"
      "written whole (a full disk, ulimit -f) is not written at all: the journal stays, the reason is\n"
      "said and the status is 3. " +
      "Ctrl-C or " + standin::platform::StopName(SIGTERM) +
      " lets the\n"
      "scenes in hand finish or stop unchanged, writes the report and ends with 130 or 143.\n"
      "'standin restore REPORT.json' puts every scene of an --in-place batch back.\n"
      "\n"
      "--report FILE.json (stable):\n" +
      FormatDescription("clean-report", "  ") +
      "\n"
      "Examples:\n"
      "  standin clean examples/studio.json --missing -n\n"
      "  standin clean examples/studio.json --id 1057311 -o studio-clean.json\n"
      "  standin clean examples/studio.json --id 1060007 --type shader --keep-layer-shaders -n\n"
      "  standin clean scenes/*.json --missing --out-dir cleaned/ --report cleaned/report.json\n"
      "  standin clean shot010.json --id 1049012 --type object --scope 2 --in-place\n"
      "  standin clean project/ --missing --in-place -q --report reports/clean.json\n"
      "  find project -name '*.json' -print0 | standin clean --files-from - -0 --missing -n\n"
      "  standin restore reports/clean.json\n"
      "\n"
      "Exit status: 0 all that was asked was done (a --missing run over scenes with nothing missing\n"
      "included); 1 an id asked for with --id is in no scene, instances were left that the removal\n"
      "should have taken, or the module broke the host's rules (a breach, or an undo step that does\n"
      "not match what the scene lost); 2 nothing was done (bad arguments, refused before any work, no\n"
      "scene could be cleaned, an unusable module); 3 partly done: the scenes named failed, the others\n"
      "were done, or the report could not be written whole; 130 / 143 stopped by " +
      Stops(" / ") +
      " (the report says what was done). Where\n"
      "several hold, the first of 130/143, 2 (unusable module), 1, 2, 3.");
  ;
  return {cleaner, [o, &common, arguments] {
            if (o->scenes.empty() && o->filesFrom.empty()) {
              std::cerr << "standin clean: name the scenes: files, folders or --files-from FILE (see standin "
                           "clean --help)\n";
              return kBadArguments;
            }
            o->arguments = arguments;
            o->version = STANDIN_VERSION;
            o->module = common.module;
            o->quiet = common.quiet;
            o->jobs = common.jobs;
            if (!o->kind.empty())
              o->type = ParsePluginKind(o->kind);
            return Clean(*o);
          }};
}

SubCommand AddReport(CLI::App& app, Common& common, std::vector<std::string> arguments) {
  auto o = std::make_shared<ReportOptions>();
  CLI::App* reporter =
      app.add_subcommand("report", "Make one HTML page over a project: its missing plug-ins, scene by scene");
  reporter->add_option("scenes", o->scenes, "Scene files (JSON) and folders of them")->type_name("PATH");
  reporter
      ->add_option("--files-from", o->filesFrom,
                   "Also the scenes and folders listed in FILE, one a line (- reads standard input)")
      ->type_name("FILE");
  reporter->add_flag("-0,--null", o->nulSeparated,
                     "The --files-from list is NUL-separated (find -print0), not a name a line");
  reporter->add_option("-o,--output", o->output, "The page to write (its folder made when missing)")
      ->type_name("PAGE.html")
      ->required();
  common.AddQuiet(reporter, "Standard error: errors only (no progress, no notes)");
  common.AddJobs(reporter);
  common.AddModule(reporter);
  reporter->footer(
      "Reads every scene once, as it streams (as 'standin census' does), and runs what 'standin clean\n"
      "--missing -n' would do only for the scenes that hold a missing plug-in it removes. Writes one\n"
      "self-contained HTML file (inline style, SVG and a little script; it loads nothing from the network\n"
      "or from other files, and every table and figure is there with scripts off). The page shows, in\n"
      "this order:\n"
      "  - what was read (the paths, the scenes and their size), when, by which version, and the scenes\n"
      "    that could not be read, with the reason;\n"
      "  - four figures: scenes with missing plug-ins of all scenes read, missing plug-in ids, nodes\n"
      "    'clean --missing' would remove, the artists' objects that would move up;\n"
      "  - the missing plug-ins, one row an id: kind(s), the name their nodes carry most often (of each\n"
      "    scene's, the one most scenes carry), scenes affected, nodes; most scenes first, with a bar\n"
      "    chart of the most common;\n"
      "  - a matrix of scenes by missing plug-ins, grouped by folder (folders fold), each cell the node\n"
      "    count, shaded by it; clean scenes are counted per folder, not listed;\n"
      "  - per scene (folded): the objects that would move up and what would go, as 'clean -n' names\n"
      "    them, the first " +
      std::to_string(kReportLinesShown) +
      " lines of each list, then how many more and the command that lists them all.\n"
      "Columns sort when their heading is clicked; a filter box keeps the scenes whose path holds the\n"
      "text, or that carry a plug-in whose id holds it or whose nodes carry a name holding it; the\n"
      "plug-ins table (and its counts) and the folders' counts then cover those scenes alone. Names are "
      "shown escaped as everywhere else (control,\n"
      "invisible and direction-changing characters as \\xNN / \\uNNNN) and as HTML text: no name can\n"
      "become markup or script, and the page's Content-Security-Policy runs only its own script.\n"
      "Inputs: scene files, folders (read recursively for *.json; names starting with '.' and reports of\n"
      "earlier runs are passed over) and --files-from lists; backups are read as what they are. Nothing\n"
      "but the page is written; it is written whole or not at all.\n"
      "Progress: on a terminal one line updated in place (scenes done of all, bytes read, time so far,\n"
      "an estimate of the time left), for the reading and then for the dry runs; otherwise a line a\n"
      "scene ('report: [3/40] NAME', then 'dry runs: [1/12] NAME'); -q shows neither.\n"
      "\n"
      "Examples:\n"
      "  standin report examples/ -o project.html\n"
      "  standin report project/ -o reports/project.html -j 4\n"
      "  find project -name 'sh010.json' -print0 | standin report --files-from - -0 -o sh010.html\n"
      "\n"
      "Exit status: 0 the page was written and every scene read and dry-run; 1 a dry run found a fault:\n"
      "the module broke the host's rules, or instances would be left (named); 2 nothing written (bad\n"
      "arguments, no scene could be read, the page cannot be written); 3 the page was written, but some\n"
      "scenes could not be read or dry-run (named on the page and on stderr); 130 / 143 stopped by\n"
      "SIGINT / SIGTERM (nothing written).");
  ;
  return {
      reporter, [o, &common, arguments] {
        if (o->scenes.empty() && o->filesFrom.empty()) {
          std::cerr << "standin report: name the scenes: files, folders or --files-from FILE (see standin "
                       "report --help)\n";
          return kBadArguments;
        }
        o->arguments = arguments;
        o->version = STANDIN_VERSION;
        o->module = common.module;
        o->quiet = common.quiet;
        o->jobs = common.jobs;
        return Report(*o);
      }};
}

SubCommand AddRestore(CLI::App& app, Common& common) {
  auto o = std::make_shared<RestoreOptions>();
  CLI::App* restore =
      app.add_subcommand("restore", "Put back the scenes a clean --in-place batch rewrote, from its backups");
  restore->add_option("report", o->report, "The batch's --report file (or its journal)")
      ->type_name("REPORT.json")
      ->required();
  restore->add_flag("-n,--dry-run", o->dryRun, "Say what would be put back; change nothing");
  common.AddQuiet(restore, "Standard output: the scenes put back or refused and the summary only");
  restore->footer(
      "For each scene the report names with a backup: the scene is put back from its backup (written\n"
      "atomically, with the original's times; the backup is kept) only when it lies within the folders\n"
      "the batch was given, where it really is (no '..', absolute path or symbolic link leads out), it\n"
      "and its backup are regular files, the backup reached without a link (never a folder, a device or\n"
      "a pipe), the backup is its own (NAME.bak or NAME.bak.N beside it), and it is a scene still what\n"
      "the batch wrote and the backup still what the batch read, both by the SHA-256 the report\n"
      "records. Anything else, and an entry that cannot be read (a backup named or not), is refused by\n"
      "name and reason, and the others go on. A scene that is already as it was is left alone; one\n"
      "named twice (a.json, ./a.json) is put back once. A batch that did not finish left REPORT.journal\n"
      "instead of the report: naming REPORT.json (or the journal) reads it, and what each scene holds\n"
      "decides whether it was replaced. Scenes written elsewhere (-o, --out-dir) had their inputs\n"
      "unchanged: nothing to put back (the summary counts them); nor for scenes left unchanged or\n"
      "failed. The recorded paths are read against the folder the batch ran in (the report records\n"
      "it), so restore does the same from any folder. A scene that had other hard links comes back as\n"
      "the very file the batch replaced (its backup is a hard link to it), so that its names are one\n"
      "file again.\n"
      "\n"
      "Examples:\n"
      "  standin clean project/ --missing --in-place --report reports/clean.json\n"
      "  standin restore reports/clean.json --dry-run\n"
      "  standin restore reports/clean.json\n"
      "\n"
      "Exit status: 0 every scene was put back or was already as it was; 2 the report cannot be read,\n"
      "or no scene could be put back; 3 partly done: the scenes named were refused, the others put back.");
  ;
  return {restore, [o, &common] {
            o->quiet = common.quiet;
            return Restore(*o);
          }};
}

// The arguments as UTF-8 whatever the system handed over, kept alive for
// argv's pointers.
struct Utf8Arguments {
  Utf8Arguments(int argc, char** argv) : strings(platform::Arguments(argc, argv)) {
    for (std::string& argument : strings)
      pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

} // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported as such,
  // instead of killing the process in the middle of its work.
  platform::KeepRunningPastFileSizeLimit();
  platform::PassStandardStreamsUnchanged();
  Utf8Arguments arguments(argc, argv);
  argc = arguments.argc();
  argv = arguments.argv();
  if (argc > 1)
    if (const std::string unknown =
            UnknownSubCommand(argv[1], {"run", "ui", "census", "clean", "report", "restore"});
        !unknown.empty()) {
      std::cerr << "standin: " << unknown << '\n';
      return kBadArguments;
    }
  CLI::App app{"standin: the stand-in host for the Orphanex plug-in module. It loads the module and lets\n"
               "you use the plug-in's dialog from a script, interactively, or in bulk over scene files."};
  app.require_subcommand(1);
  // `/x` is a path everywhere (on Windows one on the current drive), never an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "standin " STANDIN_VERSION " (Orphanex stand-in host)",
                       "Print the version and end");
  app.footer(std::string(
                 "Start with:  standin census examples/studio.json   then   standin ui examples/studio.json\n"
                 "'standin SUB-COMMAND --help' shows each sub-command's options and examples.\n\n") +
             ExitStatusHelp());
  Common common;
  const SubCommand commands[] = {AddRun(app, common),
                                 AddUi(app, common),
                                 AddCensus(app, common),
                                 AddClean(app, common, std::vector<std::string>(argv + 1, argv + argc)),
                                 AddReport(app, common, std::vector<std::string>(argv + 1, argv + argc)),
                                 AddRestore(app, common)};
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
        return app.exit(e);
      std::string name;
      for (const SubCommand& command : commands)
        if (command.app->parsed())
          name = " " + command.app->get_name();
      std::cerr << "standin" << name << ": " << ErrorText(Joined(e.what())) << " (see standin" << name
                << " --help)\n";
      return kBadArguments;
    }
    for (const SubCommand& command : commands)
      if (command.app->parsed())
        return command.run();
    return kBadArguments; // require_subcommand(1) leaves none unparsed
  } catch (const std::exception& e) {
    std::cerr << "standin: " << ErrorText(Joined(e.what())) << '\n';
    return kBadArguments;
  }
}
