// `standin clean`: its options; the work is Clean() (cli/commands.h).
#include "cli/commands.h"
#include "cli/commands/table.h"
#include "cli/jobs.h"
#include "cli/options/shared.h"
#include "cli/support.h"
#include "platform/platform.h"
#include "script/script.h"

namespace standin::cli {

// What sets this system apart: who owns a rewritten scene, and whether
// scenes are cleaned in processes of their own.
HelpParts CleanHelp() {
  // Each text is picked at run time by what this platform and build support, and each stops
  // mid-sentence (such as "is not"), so the help text after its placeholder must carry the
  // sentence on.
  return {
      {"{OWNERS}", platform::FilesHaveOwners()
                       ? "keeps the scene's mode and, where this user may,\n"
                         "its owner and group. A scene this user could not write (read-only, or another "
                         "user's) is not\n"
                       : "keeps the scene's read-only attribute (not its owner\n"
                         "or access rules: the new file gets its folder's and belongs to this user). A "
                         "read-only scene is not\n"},
      {"{WORKERS}", JobsRunInProcesses()
                        ? "Each scene is cleaned\n"
                          "in a process of its own; -j defaults to one per core as long as the scenes in "
                          "hand fit in the\n"
                          "memory available (a scene needs about 9 times its file), and -j N forces N. Out "
                          "of memory (said so) or a\n"
                          "crash fails that scene only, a lone scene's too. With --report, REPORT.journal "
                          "beside it records each file before it\n"
                        : "This Windows build\n"
                          "cleans the scenes one at a time in its one process (it starts no worker "
                          "processes; -j is\n"
                          "accepted and changes nothing): out of memory fails that scene only, but a crash "
                          "ends the\n"
                          "batch. With --report, REPORT.journal beside it records each file before it\n"}};
}

// Every option writes straight into line.clean, except --type, which goes to line.cleanKind; CLI11
// fills these while parsing, and StartClean reads them only after that.
void SetUpClean(CLI::App& command, CommandLine& line) {
  CleanOptions& o = line.clean;
  // The option is kept so that --missing can exclude it below.
  CLI::Option* ids =
      command.add_option("--id", o.ids, "A plug-in's identifier (repeat for more; see 'standin census')")
          ->type_name("N")
          // One value an occurrence: `--id 5 scene.json` must not read the scene as an id.
          ->allow_extra_args(false)
          ->check(CLI::Validator(
              [](std::string& value) {
                // CLI11 takes an empty returned string as accepted and any other text as the error
                // to show. For example, "--id 7" passes, "--id x7" gets the range message, and
                // "--id 0" gets the no-plug-in message.
                int32_t id = 0;
                // ParseScriptInt is false for text that is not a whole number or that lies outside
                // the 32-bit range named in the message.
                if (!ParseScriptInt(value, id))
                  return "takes a plug-in's identifier (a whole number from -2147483648 to 2147483647), "
                         "not '" +
                         ErrorText(value) + "'";
                // The dialog reads 0 as no identifier: no run could remove anything.
                return id == 0 ? std::string("takes a plug-in's identifier; 0 is no plug-in's")
                               : std::string();
              },
              ""));
  // Because --missing excludes --id, CLI11 refuses a command line that gives both, so a run picks
  // ids either from the registry or by hand.
  command
      .add_flag("--missing", o.missing,
                "Every plug-in id of each scene that the scene's registry does not know, of every kind "
                "Orphanex removes (materials, type id 0 and shaders beyond Orphanex's reach are named "
                "and left)")
      ->excludes(ids);
  // The kind is kept as text here and turned into o.type only in StartClean. The validator below
  // has already made sure that this conversion works.
  command
      .add_option(
          "--type", line.cleanKind,
          "Only this kind (tag, shader, object or videopost = the dialog's \"Post Effect\"; any case); "
          "default: every kind in which the ids occur")
      ->type_name("KIND")
      ->check(CLI::Validator(
          [](std::string& value) {
            // The parsed kind is only tested and then dropped; its value is taken again in
            // StartClean.
            return ParsePluginKind(value)
                       ? std::string()
                       : "takes tag, shader, object or videopost, not '" + ErrorText(value) + "'";
          },
          ""));
  // The empty description leaves "0|1|2" as the only hint in help. IsMember turns away any other
  // number, such as 3, when parsing.
  command
      .add_option("--scope", o.scope,
                  "0 the whole scene (default), 1 the selected objects and their children, 2 the selected "
                  "objects (or materials) only; needs --type")
      ->type_name("0|1|2")
      ->check(CLI::IsMember({0, 1, 2}).description(""));
  command.add_flag("--keep-layer-shaders", o.keepLayerShaders,
                   "Shaders: keep those inside layer shaders (the dialog's check box)");
  // This option is kept so that --out-dir can exclude it: one run writes either one named output
  // or a folder of outputs.
  CLI::Option* output =
      command.add_option("-o,--output", o.output, "Write the cleaned scene to OUT (one scene)")
          ->type_name("OUT.json");
  command.add_option("--out-dir", o.outDir, "Write each cleaned scene under its own name into DIR")
      ->type_name("DIR")
      ->excludes(output);
  command.add_flag(
      "--in-place", o.inPlace,
      "Replace each scene; the scene as it was is kept as SCENE.json.bak (a later run keeps that "
      "and uses SCENE.json.bak.2, .bak.3, ...)");
  // The help text follows the same platform test as CleanHelp's {OWNERS}, so both describe the
  // same kind of protection.
  command.add_flag("--rewrite-protected", o.rewriteProtected,
                   platform::FilesHaveOwners()
                       ? "--in-place: also rewrite scenes that are read-only, or that belong to another user "
                         "when this one may not keep them theirs"
                       : "--in-place: also rewrite scenes that are read-only");
  command.add_flag(
      "--include-backups", o.includeBackups,
      "Clean a backup named as an input (SCENE.json.bak) as a scene; by default it is passed over");
  command.add_flag("--strict", o.strict,
                   "Refuse the whole batch (nothing done, status 2) when a scene has a problem found before "
                   "any work; by default the others go on");
  command.add_flag("-n,--dry-run", o.dryRun,
                   "Name every node that would go and every object that would move up; write no scene");
  command.add_flag(
      "--pretty", o.pretty,
      "Write indented JSON, as 'save' does (default: compact, never larger than a compact input)");
  command
      .add_option("--report", o.report,
                  "Also write what was done as JSON (format standin-clean/1), its folder made when missing")
      ->type_name("FILE.json");
  command.add_flag("-v,--verbose", o.verbose, "Show all the host prints, not only the module's messages");
}

// This runs after parsing, when every option above holds its final value.
int StartClean(CommandLine& line) {
  CleanOptions& o = line.clean;
  TakeBatch(line, o);
  // With no --type, o.type is left as it is, which the help calls every kind in which the ids
  // occur.
  if (!line.cleanKind.empty())
    o.type = ParsePluginKind(line.cleanKind);
  // Clean's result is returned unchanged as the command's exit status.
  return Clean(o);
}

} // namespace standin::cli
