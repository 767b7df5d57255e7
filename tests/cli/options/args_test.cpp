// The command line's refusals: bad arguments and scenes that cannot be read
// end with status 2, one line on stderr that names the problem (the file, and
// inside a scene the key's path), nothing on stdout and nothing written.
// And the help of every sub-command.
#include "cli/cli_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace standin::test {
namespace {

// One refusal to check: the arguments given to standin and a piece of text that must appear
// somewhere in its single stderr line, so a case names only the part of the message that matters.
struct Refusal {
  std::vector<std::string> args;
  std::string error; // part of the one stderr line
};

// Runs standin with the case's arguments in the scratch folder and holds it to every rule of a
// refusal: status 2, empty stdout, the expected text on stderr, exactly one stderr line, and the
// folder's files unchanged.
void ExpectRefused(const CliDir& dir, const Refusal& c) {
  // The arguments joined with spaces serve only as the trace label, so a failure shows which
  // command line was refused wrongly.
  std::string line;
  for (const std::string& arg : c.args)
    line += arg + " ";
  SCOPED_TRACE(line);
  // Taken before the run so that any file standin creates despite refusing, such as an output, a
  // backup or a report, shows up in the comparison below.
  const std::set<std::string> before = dir.Files();
  const CliResult result = RunStandin(c.args, dir);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  // Containing the text is not enough: a message that also spills a usage block or a second line
  // fails here.
  EXPECT_EQ(Lines(result.err), 1u) << result.err;
  EXPECT_EQ(dir.Files(), before) << "nothing written";
}

// All cases share one folder, so each case's files-unchanged check also guards the state the later
// cases start from.
TEST(CliArgs, BadArgumentsAreRefusedBeforeAnythingRuns) {
  CliDir dir;
  const std::string scene = dir.Write("scene.json", "{\"objects\": []}\n");
  // A second scene with the same file name in another folder, used where two inputs are given with
  // a single -o.
  const std::string other = dir.Write("other/scene.json", "{\"objects\": []}\n");
  const std::string script = dir.Write("ok.script", "show scene\n");
  // Only a path: out.json is never created, since every case that names it must be refused.
  const std::string out = dir / "out.json";
  // An empty folder, so the folder forms of clean and census have no *.json file to find.
  std::filesystem::create_directories(dir / "nothing"); // a folder without scenes
  // Several cases give only an option's name, such as "-j" or "--format", because it is enough to
  // show the message points at the offending option.
  const Refusal cases[] = {
      {{}, "standin: "},
      {{"frobnicate"}, "standin: unknown sub-command 'frobnicate'"},
      // A slip is named with what was probably meant.
      {{"clena", scene}, "did you mean 'clean'?"},
      {{"census", scene, "--module", dir / "x.so"}, "--module"}, // census never loads the module
      {{"census", scene, "-j", "0"}, "-j"},
      {{"run"}, "standin run: "},
      {{"run", scene}, "standin run: "},
      {{"run", scene, script, "extra"}, "standin run: "},
      {{"run", scene, script, "--module"}, "standin run: "},
      {{"run", scene, dir / "missing.script"}, "cannot read script " + dir / "missing.script"},
      {{"run", scene, dir.path()}, "cannot read script " + dir.path() + ": is a directory"},
      {{"run", scene, script, "--module", dir / "missing.so"}, "missing.so"},
      {{"ui"}, "standin ui: "},
      {{"ui", scene, "--module", dir / "missing.so"}, "missing.so"},
      {{"census"}, "standin census: "},
      {{"census", scene, "--format", "xml"}, "--format"},
      {{"clean", scene, "--type", "tag", "-o", out}, "--id N (repeatable) or --missing"},
      {{"clean", scene, "--id", "5", "--missing", "-o", out}, "--missing"},
      {{"clean", scene, "--id", "x", "--type", "tag", "-o", out}, "--id: takes a plug-in's identifier"},
      {{"clean", scene, "--id", "99999999999", "-o", out}, "not '99999999999'"},
      // The dialog reads 0 as no identifier: no run could remove anything.
      {{"clean", scene, "--id", "0", "-o", out}, "--id: takes a plug-in's identifier; 0 is no plug-in's"},
      // Kinds by name only, in any case; not the dialog's entry numbers.
      {{"clean", scene, "--id", "5", "--type", "tags", "-o", out},
       "--type: takes tag, shader, object or videopost"},
      {{"clean", scene, "--id", "5", "--type", "0", "-o", out}, "not '0'"},
      {{"clean", scene, "--id", "5", "--scope", "1", "-o", out}, "--scope 1 needs --type"},
      {{"clean", scene, "--id", "5", "-j", "0", "-o", out}, "-j"},
      {{"clean", scene, "--id", "5", "-n", "--report", scene}, "--report"},
      {{"clean", scene, "--id", "5", "--type", "tag"}, "say where the cleaned scene goes"},
      {{"clean", scene, "--id", "5", "--type", "tag", "--scope", "3", "-o", out}, "--scope"},
      {{"clean", scene, "--id", "5", "--type", "shader", "--scope", "1", "-o", out},
       "--scope 1 is not offered"},
      {{"clean", scene, "--id", "5", "--type", "videopost", "--scope", "2", "-o", out},
       "--scope 2 is not offered"},
      {{"clean", scene, "--id", "5", "--type", "tag", "--keep-layer-shaders", "-o", out},
       "--type shader only"},
      {{"clean", scene, other, "--id", "5", "--type", "tag", "-o", out}, "use --out-dir DIR"},
      {{"clean", scene, "--id", "5", "--type", "tag", "-o", out, "--out-dir", dir.path()}, "--out-dir"},
      {{"clean", scene, "--id", "5", "--type", "tag", "-o", out, "--in-place"}, "does not go with -o"},
      {{"clean", scene, "--id", "5", "--type", "tag", "--out-dir", scene}, "is not a folder"},
      // The input is never the output without --in-place, however it is named.
      {{"clean", scene, "--id", "5", "--type", "tag", "-o", scene}, "would write over the scene"},
      {{"clean", scene, "--id", "5", "--type", "tag", "-o", dir.path() + "/./other/../scene.json"},
       "would write over the scene"},
      {{"clean", scene, "--id", "5", "--type", "tag", "--out-dir", dir.path()}, "would write over the scene"},
      // Nothing is ever written onto a backup of ours (one beside its scene).
      {{"clean", scene, "--id", "5", "--type", "tag", "-o", dir / "scene.json.bak"}, "onto a backup"},
      {{"clean", scene, "--id", "5", "--type", "tag", "-o", dir / "scene.json.bak.3"}, "onto a backup"},
      {{"clean", scene, "--id", "5", "-n", "--report", dir / "scene.json.bak"}, "onto a backup"},
      {{"clean", "--id", "5", "-n"}, "name the scenes"},
      {{"clean", dir / "nothing", "--id", "5", "-n"}, "no *.json file"},
      {{"census", dir / "nothing"}, "no scene to read"},
      {{"restore", dir / "missing.json"}, "cannot read"},
      {{"restore", scene}, "not a report of 'standin clean'"},
  };
  // Each case is checked on its own, so one wrong refusal does not hide the rest.
  for (const Refusal& c : cases)
    ExpectRefused(dir, c);
}

// Every sub-command that reads a scene refuses a bad one the same way.
TEST(CliArgs, UnreadableScenesAreNamedWithTheProblem) {
  // The scene files are written into the same folder one by one and stay there for the folder
  // census at the end.
  CliDir dir;
  const std::string script = dir.Write("ok.script", "show scene\n");
  struct BadScene {
    std::string name;
    // Because empty content means a missing file, empty.json holds a single newline rather than
    // nothing.
    std::string content; // empty: the file does not exist
    std::string error;   // after "cannot read scene FILE: "
  };
  const BadScene scenes[] = {
      {"missing.json", "", "No such file or directory"},
      {"text.json", "hello\n", "(top level): invalid JSON"},
      {"empty.json", "\n", "(top level): invalid JSON"},
      {"truncated.json", "{\"objects\": [ {\"name\": \"A\", \"type\": 5", "objects[0]: invalid JSON"},
      {"trailing.json", "{\"objects\": []} x", "(top level): invalid JSON"},
      {"unknown.json", "{\"objects\": [ {\"name\": \"A\", \"type\": 5, \"colour\": 1} ]}",
       "objects[0].colour: unknown key"},
      {"type.json", "{\"objects\": [ {\"name\": \"A\", \"type\": \"cube\"} ]}", "objects[0].type"},
      {"ref.json",
       "{\"materials\": [ {\"name\": \"M\", \"type\": 5703, \"reflectance\": [ {\"ref\": \"Q\"} ]} ]}",
       "materials[0].reflectance[0].ref: no node has uid \"Q\""},
  };
  for (const BadScene& bad : scenes) {
    // With empty content the path is built without writing anything, so for missing.json standin
    // reads a file that does not exist.
    const std::string path = bad.content.empty() ? dir / bad.name : dir.Write(bad.name, bad.content);
    // For text.json this gives "cannot read scene DIR/text.json: (top level): invalid JSON", with
    // the key's path inside the scene coming before the problem.
    const std::string error = "cannot read scene " + path + ": " + bad.error;
    // Five readers of a scene each face the same bad file; the two clean forms cover a separate
    // output file and --in-place, where a refusal must also leave the scene and any backup
    // unwritten.
    const std::vector<std::vector<std::string>> commands = {
        {"run", path, script},
        {"ui", path},
        {"census", path},
        {"clean", path, "--id", "5", "--type", "tag", "-o", dir / "out.json"},
        {"clean", path, "--id", "5", "--type", "tag", "--in-place"},
    };
    // ExpectRefused's snapshot shows that no out.json and no backup appeared.
    for (const auto& args : commands)
      ExpectRefused(dir, {args, error});
  }
  // A folder is read for its *.json files (the scenes above, each named).
  const CliResult folder = RunStandin({"census", "-q", dir.path()}, dir);
  // Status 2 rather than the partial status, because not one scene was read.
  EXPECT_EQ(folder.status, 2) << "no scene of the folder could be read";
  // Only ref.json is checked by name, with the key path's start, to show each file is named in the
  // folder's errors.
  EXPECT_NE(folder.err.find("cannot read scene " + dir / "ref.json" + ": materials[0]"), std::string::npos)
      << folder.err;
}

// Each pair is an argument and the texts its output must contain.
TEST(CliArgs, EverySubCommandExplainsItself) {
  CliDir dir;
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"--help", {"run", "ui", "census", "clean", "restore", "Exit status", "--version"}},
      {"--version", {"standin 1.0.0"}},
      {"run",
       {"--module", "Examples:", "standin run examples/studio.json", "FILE:LINE",
        "Exit status: 0 the script ran to its end"}},
      {"ui",
       {"--line", "Examples:", "Tab / Shift-Tab", "q  (Ctrl-C)", "\"Post Effect\"", "NO_COLOR",
        "Exit status: 0 the session ended"}},
      {"census",
       {"--format", "Examples:", "standin-census/1", "record,file,kind,id,count,known,files,name",
        "-j,--jobs", "-q,--quiet", "\"Post Effect\"", "('census: [3/40] NAME')",
        "Exit status: 0 every scene was read; 3 some could not be"}},
      {"clean",
       {"--id",
        "--missing",
        "--type",
        "--scope",
        "--keep-layer-shaders",
        "-o",
        "--out-dir",
        "--in-place",
        "--dry-run",
        "--report",
        "standin-clean/1",
        "-j,--jobs",
        "Examples:",
        "SCENE.json.bak.2",
        "\"Post Effect\"",
        "0 all that was asked was done",
        "3 partly done",
        "130 / 143",
        "(moves up)",
        "\"moves\": [{\"change\": \"movedUp\"",
        "--files-from",
        "--rewrite-protected",
        "--include-backups",
        "checksumBefore",
        "REPORT.journal",
        "standin restore",
        "('clean: [3/40] NAME')"}},
      {"restore", {"REPORT.json", "--dry-run", "SHA-256", "Examples:", "Exit status: 0 every scene"}},
  };
  for (const auto& [command, texts] : cases) {
    SCOPED_TRACE(command);
    // An argument starting with "--" is a top-level option given alone; any other is a sub-command
    // and gets "--help" after it.
    const CliResult result =
        RunStandin(command.rfind("--", 0) == 0 ? std::vector<std::string>{command}
                                               : std::vector<std::string>{command, "--help"},
                   dir);
    // Help is not a refusal: it ends with status 0 and nothing on stderr.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string& text : texts)
      EXPECT_NE(result.out.find(text), std::string::npos) << text << " in\n" << result.out;
  }
  // Words that were once wrong there.
  const std::pair<std::string, std::string> absent[] = {
      {"census", "2 a scene could not be read"},
      {"clean", "census: ["},
  };
  // Each of these phrases is looked for in the sub-command's --help stdout and must not be found.
  for (const auto& [command, text] : absent)
    EXPECT_EQ(RunStandin({command, "--help"}, dir).out.find(text), std::string::npos)
        << command << ": " << text;
}

} // namespace
} // namespace standin::test
