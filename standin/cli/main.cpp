// standin: the stand-in host's command line.
//
//   standin run SCENE.json SCRIPT       run a script (SCRIPT '-' reads stdin)
//   standin ui SCENE.json               the dialog, interactive in the terminal
//   standin census SCENE.json...        plug-in types per scene, known or missing
//   standin clean SCENE.json... (--id N... | --missing) [--type KIND]
//                 (-o OUT | --out-dir DIR | --in-place | --dry-run)
//
// The sub-commands that load the module take --module PATH (default:
// Orphanex.so beside this executable). Exit status: see cli/commands.h and
// each sub-command's help.
#include "cli/commands.h"
#include "cli/jobs.h"
#include "cli/support.h"
#include "cli/ui_keys.h"
#include "script/script.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>

namespace {

// The module built beside this executable.
std::string DefaultModule() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return "Orphanex.so";
  return (self.parent_path() / "Orphanex.so").string();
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

constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 a script line failed, work was left undone or there was nothing to do,\n"
    "or the module broke the host's rules (a breach); 2 bad arguments, an unreadable scene, an\n"
    "unwritable output or an unusable module. Each sub-command's help says what they mean for it.";

} // namespace

int main(int argc, char** argv) {
  using namespace standin::cli;
  // A file-size limit makes a write fail with EFBIG, reported as such,
  // instead of killing the process in the middle of its work.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc > 1)
    if (const std::string unknown = UnknownSubCommand(argv[1], {"run", "ui", "census", "clean"});
        !unknown.empty()) {
      std::cerr << "standin: " << unknown << '\n';
      return kBadArguments;
    }
  CLI::App app{"standin: the stand-in host for the Orphanex plug-in module. It loads the module and lets\n"
               "you use the plug-in's dialog from a script, interactively, or in bulk over scene files."};
  app.require_subcommand(1);
  app.set_version_flag("--version", "standin " STANDIN_VERSION " (Orphanex stand-in host)",
                       "Print the version and end");
  app.footer(std::string(
                 "Start with:  standin census examples/studio.json   then   standin ui examples/studio.json\n"
                 "'standin SUB-COMMAND --help' shows each sub-command's options and examples.\n\n") +
             kExitStatus);
  std::string module = DefaultModule();
  auto addModule = [&](CLI::App* command) {
    command->add_option("--module", module, "The plug-in module to load (default: the one beside standin)")
        ->type_name("PATH")
        ->capture_default_str();
  };
  bool quiet = false;
  auto addQuiet = [&](CLI::App* command, const char* what) { command->add_flag("-q,--quiet", quiet, what); };
  unsigned jobs = 0;
  auto addJobs = [&](CLI::App* command) {
    command
        ->add_option("-j,--jobs", jobs,
                     "Files at a time, each in its own process (default: one per core, here " +
                         std::to_string(DefaultJobs()) + "); the output is the same as with -j 1")
        ->type_name("N")
        ->check(CLI::PositiveNumber.description(""));
  };

  // ---- run ----------------------------------------------------------------------
  std::string scene, script;
  CLI::App* run = app.add_subcommand("run", "Run a script of dialog commands against a scene");
  run->add_option("scene", scene, "Scene file (JSON)")->type_name("SCENE.json")->required();
  run->add_option("script", script, "Script file, or - for standard input")->type_name("SCRIPT")->required();
  addModule(run);
  addQuiet(run, "Standard error: errors only (it carries nothing else here; for scripts that pass it)");
  run->footer(
      "One command a line; # starts a comment:\n"
      "  open | close | set ID VALUE | press ID | menu ID | answer yes|no | choose N | undo | redo\n"
      "  select object PATH | select material NAME | deselect all | document new | document activate N\n"
      "  show dialog|list|scene|selection | save FILE | fail allocation|undo|detach|move N | expect TEXT\n"
      "What the host prints goes to stdout, one item a line: control characters in names are escaped\n"
      "(\\n, \\x1b, ...), so no scene can forge a line. The first line that fails stops the run with\n"
      "'FILE:LINE: reason' on stderr; a script that does not parse runs nothing.\n"
      "\n"
      "Examples:\n"
      "  standin run examples/studio.json examples/walkthrough.script\n"
      "  printf 'open\\nset 1005 1057311\\npress 1002\\nshow list\\n' | standin run examples/studio.json -\n"
      "\n"
      "Exit status: 0 the script ran to its end; 1 a line failed, or the module broke the host's rules\n"
      "(a breach); 2 bad arguments, an unreadable scene or script, or an unusable module.");

  // ---- ui -------------------------------------------------------------------------
  UiOptions uiOptions;
  CLI::App* ui = app.add_subcommand("ui", "Use the plug-in's dialog interactively in the terminal");
  ui->add_option("scene", uiOptions.scene, "Scene file (JSON)")->type_name("SCENE.json")->required();
  ui->add_flag("--line", uiOptions.lineMode, "Plain line mode even in a terminal");
  addModule(ui);
  addQuiet(ui, "Standard error: errors only");
  std::string keys;
  for (const std::string& line : ui::KeyHelpLines())
    keys += line + "\n";
  ui->footer("In a terminal the dialog is drawn full screen, the focused control marked with '>'. Keys:\n" +
             keys +
             "Message boxes wait for Enter (questions: y or n). The status line names the script line that\n"
             "does what the focused control does. The Plugin Type \"Post Effect\" is what the command line\n"
             "calls videopost. When standard input is not a terminal, or with --line, it reads one script\n"
             "command a line ('help' lists them, 'ids' shows the controls). Names are shown with control\n"
             "characters escaped (\\n, \\x1b, ...); colour only in a terminal and never with NO_COLOR set.\n"
             "\n"
             "Examples:\n"
             "  standin ui examples/studio.json\n"
             "  printf 'set 1005 1057311\\npress 1002\\nquit\\n' | standin ui examples/studio.json\n"
             "\n"
             "Exit status: 0 the session ended; 1 the module broke the host's rules (a breach) during it;\n"
             "2 bad arguments, an unreadable scene or an unusable module.");

  // ---- census ---------------------------------------------------------------------
  CensusOptions censusOptions;
  const std::map<std::string, CensusFormat> formats = {
      {"text", CensusFormat::Text}, {"json", CensusFormat::Json}, {"csv", CensusFormat::Csv}};
  CLI::App* census =
      app.add_subcommand("census", "List the plug-in types in scenes, the missing plug-ins first");
  census->add_option("scenes", censusOptions.scenes, "Scene files (JSON)")
      ->type_name("SCENE.json")
      ->required();
  census->add_option("--format", censusOptions.format, "Output: text (default), json or csv")
      ->type_name("text|json|csv")
      ->transform(CLI::CheckedTransformer(formats).description(""));
  addQuiet(census, "Standard error: errors only (no progress lines)");
  addJobs(census);
  census->footer(
      "For each scene: every type id of a tag, shader, object or videopost (the dialog's \"Post Effect\")\n"
      "in it, its kind, how many there are, and whether the scene's plug-in registry knows it. UNKNOWN\n"
      "ids - plug-ins that are not installed - come first: those are the ids to clean ('standin clean\n"
      "--missing' takes them all); the name column shows the name their nodes carry most often\n"
      "(nodes: \"Wobble\"), since no registry names them. With several scenes a total per id follows,\n"
      "and a progress line per scene goes to stderr. A scene that cannot be read is named on stderr and\n"
      "the others go on. Scenes are read as they stream (memory does not grow with the file) and the\n"
      "module is not loaded. Names are printed with control characters escaped (\\n, \\x1b, ...).\n"
      "\n"
      "Formats (json and csv are stable):\n"
      "  json  {\"format\": \"standin-census/1\",\n"
      "         \"files\": [{\"file\", \"loaded\": true, \"types\": [{\"kind\", \"id\", \"count\", "
      "\"known\", "
      "\"name\", \"nodeName\"}]}\n"
      "                  | {\"file\", \"loaded\": false, \"error\"}],\n"
      "         \"totals\": [{\"kind\", \"id\", \"count\", \"files\", \"known\", \"unknownIn\", \"name\",\n"
      "                     \"nodeName\"}]}\n"
      "  csv   header record,file,kind,id,count,known,files,name,nodeName; record 'type' per scene and\n"
      "        type, 'total' per type over the scenes read (file empty); known true|false; CRLF line ends.\n"
      "  Order: unknown first, then tag, shader, object, videopost, then by id. 'name' is the registry's\n"
      "  name (null/empty when no registry knows it). 'nodeName' (added to standin-census/1; the other\n"
      "  fields keep their meaning) is the name the type's nodes carry most often, counted over the first\n"
      "  256 distinct names of the type (a total: from the scene with the most of them). A total is known\n"
      "  when every scene's registry knows it; unknownIn counts the scenes whose registry does not.\n"
      "\n"
      "Examples:\n"
      "  standin census examples/studio.json\n"
      "  standin census --format csv -j 4 scenes/*.json > census.csv\n"
      "\n"
      "Exit status: 0 every scene was read; 2 a scene could not be read (the others are listed all the\n"
      "same), or bad arguments.");

  // ---- clean ----------------------------------------------------------------------
  CleanOptions clean;
  CLI::App* cleaner = app.add_subcommand("clean", "Remove every instance of plug-ins from scenes");
  cleaner->add_option("scenes", clean.scenes, "Scene files (JSON)")->type_name("SCENE.json")->required();
  CLI::Option* ids =
      cleaner->add_option("--id", clean.ids, "A plug-in's identifier (repeat for more; see 'standin census')")
          ->type_name("N")
          // One value an occurrence: `--id 5 scene.json` must not read the scene as an id.
          ->allow_extra_args(false)
          ->check(CLI::Validator(
              [](std::string& value) {
                int32_t id = 0;
                return standin::ParseScriptInt(value, id) ? std::string()
                                                          : "takes a plug-in's identifier (a whole number "
                                                            "from -2147483648 to 2147483647), not '" +
                                                                ErrorText(value) + "'";
              },
              ""));
  cleaner
      ->add_flag("--missing", clean.missing,
                 "Every plug-in id of each scene that the scene's registry does not know, of every kind")
      ->excludes(ids);
  std::string type;
  cleaner
      ->add_option(
          "--type", type,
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
      ->add_option("--scope", clean.scope,
                   "0 the whole scene (default), 1 the selected objects and their children, 2 the selected "
                   "objects (or materials) only; needs --type")
      ->type_name("0|1|2")
      ->check(CLI::IsMember({0, 1, 2}).description(""));
  cleaner->add_flag("--keep-layer-shaders", clean.keepLayerShaders,
                    "Shaders: keep those inside layer shaders (the dialog's check box)");
  CLI::Option* output =
      cleaner->add_option("-o,--output", clean.output, "Write the cleaned scene to OUT (one scene)")
          ->type_name("OUT.json");
  cleaner->add_option("--out-dir", clean.outDir, "Write each cleaned scene under its own name into DIR")
      ->type_name("DIR")
      ->excludes(output);
  cleaner->add_flag("--in-place", clean.inPlace,
                    "Replace each scene; the original is kept as SCENE.json.bak (a later run keeps that and "
                    "uses SCENE.json.bak.2, .bak.3, ...)");
  cleaner->add_flag("-n,--dry-run", clean.dryRun,
                    "Name every node that would go and every object that would move up; write no scene");
  cleaner->add_flag(
      "--pretty", clean.pretty,
      "Write indented JSON, as 'save' does (default: compact, never larger than a compact input)");
  cleaner->add_option("--report", clean.report, "Also write what was done as JSON (format standin-clean/1)")
      ->type_name("FILE.json");
  cleaner->add_flag("-v,--verbose", clean.verbose,
                    "Show all the host prints, not only the module's messages");
  addQuiet(cleaner, "Standard error: errors only (no progress, no module messages)");
  addJobs(cleaner);
  addModule(cleaner);
  cleaner->footer(
      "Per scene: one removal run through the plug-in's own dialog (Remove Plugin, the warning off) for\n"
      "each plug-in asked for, then every node that went, named from the run's own undo step: objects\n"
      "by path (Set/Vase/Rim), tags as OBJECT-PATH #NAME, shaders as MATERIAL / channel N: SHADER /\n"
      "layer N: SHADER, videoposts by name; nodes that went along inside one ('+') with their type.\n"
      "Objects kept below a removed object move up into its place with what they hold, each named from\n"
      "where it was to where it ends (Set/Scatter/Rock -> Set/Rock (moves up)) and counted apart; paths\n"
      "are those the scene had when the run began. Counts per kind and id follow, then a re-scan that\n"
      "says whether any instance is left (and why: --keep-layer-shaders, --scope). Outputs are checked\n"
      "writable before any work and written to a temporary file that is renamed, so none is ever\n"
      "half-written; a symbolic link is written through to its file. An input is never overwritten\n"
      "without --in-place, and --in-place never replaces an earlier backup. A scene that cannot be read\n"
      "is named on stderr and the others go on; with several scenes a summary counts the changed,\n"
      "unchanged and failed files. Scenes that hold nothing to remove are not rewritten in place;\n"
      "--out-dir gets a copy of them. When no scene holds any instance of what was asked for, nothing\n"
      "is written at all. Cleaned scenes are compact JSON (no indentation), never larger than the\n"
      "compact form of their input; --pretty indents them the way 'save' in scripts and the ui does.\n"
      "Scenes are read and written as they stream, never held whole as text.\n"
      "\n"
      "--report FILE.json (stable):\n"
      "  {\"format\": \"standin-clean/1\", \"dryRun\",\n"
      "   \"files\": [{\"file\", \"result\": \"changed\"|\"unchanged\"|\"failed\", \"error\", \"written\", "
      "\"backup\",\n"
      "              \"runs\": [{\"kind\", \"id\", \"found\", \"removed\", \"movedUp\", \"left\",\n"
      "                        \"nodes\": [{\"change\": \"deleted\", \"kind\", \"id\", \"name\", "
      "\"within\",\n"
      "                                   \"path\" | \"object\" | \"material\", \"place\"}],\n"
      "                        \"moves\": [{\"change\": \"movedUp\", \"kind\", \"id\", \"name\", \"path\", "
      "\"to\"}]}],\n"
      "              \"removed\": [{\"kind\", \"id\", \"count\"}], \"movedUp\": [{\"kind\", \"id\", "
      "\"count\"}]}],\n"
      "   \"summary\": {\"changed\", \"unchanged\", \"failed\", \"removed\", \"movedUp\", \"written\",\n"
      "               \"exitStatus\"}}\n"
      "\n"
      "Examples:\n"
      "  standin clean examples/studio.json --missing -n\n"
      "  standin clean examples/studio.json --id 1057311 -o studio-clean.json\n"
      "  standin clean examples/studio.json --id 1060007 --type shader --keep-layer-shaders -n\n"
      "  standin clean scenes/*.json --missing --out-dir cleaned/ --report cleaned/report.json\n"
      "  standin clean shot010.json --id 1049012 --type object --scope 2 --in-place\n"
      "\n"
      "Exit status: 0 every scene was cleaned (or had nothing to remove while another had); 1 no scene\n"
      "holds anything asked for (nothing is written), or a removal was refused, broke the host's rules,\n"
      "left instances it should have removed, or its undo step does not match what the scene lost or\n"
      "which objects changed parent; 2 bad arguments, an unreadable scene, an unwritable output or an\n"
      "unusable module.");

  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
        return app.exit(e);
      std::string name;
      for (const CLI::App* sub : {run, ui, census, cleaner})
        if (sub->parsed())
          name = " " + sub->get_name();
      std::cerr << "standin" << name << ": " << ErrorText(Joined(e.what())) << " (see standin" << name
                << " --help)\n";
      return kBadArguments;
    }
    if (run->parsed())
      return Run(scene, script, module);
    if (census->parsed()) {
      censusOptions.quiet = quiet;
      censusOptions.jobs = jobs;
      return Census(censusOptions);
    }
    if (cleaner->parsed()) {
      clean.module = module;
      clean.quiet = quiet;
      clean.jobs = jobs;
      if (!type.empty())
        clean.type = ParsePluginKind(type);
      return Clean(clean);
    }
    uiOptions.module = module;
    return Ui(uiOptions);
  } catch (const std::exception& e) {
    std::cerr << "standin: " << ErrorText(Joined(e.what())) << '\n';
    return kBadArguments;
  }
}
