// `standin clean` and the files around it: what is written and what is not
// (exit statuses, nothing at all when nothing was found), backups that a
// later run never replaces, outputs checked before any work, symbolic links
// written through, a killed run's temporary file, a file-size limit, the
// machine-readable report.
#include "cli_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;

// Fixture whose members are built in declaration order, so `dir` exists before `studio` and
// `empty` are written into it; each test starts with those two scenes in a fresh scratch folder.
class CleanFiles : public ::testing::Test {
protected:
  // The census rows (csv) of one scene that are of a missing plug-in.
  std::string Unknown(const std::string& scene) {
    // Lists the scene through `census` as csv and keeps each row containing ",false,"; the tests
    // use this to check which plug-in ids a scene still holds unknown instances of.
    const CliResult census = RunStandin({"census", "--format", "csv", scene}, dir);
    // Each kept row runs from just after the preceding '\n' up to and including its '\r', so
    // concatenated rows stay separated and an id can be searched across them.
    std::string rows;
    for (size_t at = census.out.find(",false,"); at != std::string::npos;
         at = census.out.find(",false,", at + 1))
      rows += census.out.substr(census.out.rfind('\n', at) + 1,
                                census.out.find('\r', at) - census.out.rfind('\n', at));
    // Empty when the census has no such row, so `find(id) == npos` means the id is gone from the
    // scene.
    return rows;
  }

  // Declared before the scene paths below because their initializers write into it.
  CliDir dir;
  // A copy of the example scene, so runs that write in place never touch the example itself.
  std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
  // A scene with no objects, used as the input that never needs cleaning.
  std::string empty = dir.Write("empty.json", "{\"objects\": []}\n");
};

// What each run answers and which files exist after it.
TEST_F(CleanFiles, ExitStatusesAndFilesWritten) {
  // One table row per behaviour: the arguments after "clean", the expected exit status, the files
  // added, and text expected in stderr and stdout.
  struct Case {
    const char* rule;
    // After "clean": STUDIO and EMPTY stand for the scenes, OUT for out.json,
    // @NAME for NAME in the scratch folder.
    std::vector<std::string> args;
    // Statuses seen here: 0 done, 1 nothing matched the given ids, 2 refused before any work.
    int status;
    std::set<std::string> added; // files beside the inputs afterwards
    // An empty string matches any stderr, because `find("")` returns 0.
    std::string err;             // part of stderr ("" for none)
    // Defaults to "", which matches any stdout, so rows that only check stderr can omit it.
    std::string out = "";        // part of stdout
  };
  const Case cases[] = {
      {"a mistyped id writes nothing, says so and points at census",
       {"STUDIO", "--id", "424242", "-o", "OUT"},
       1,
       {},
       "no scene holds an instance of plug-in 424242; nothing written. 'standin census SCENE...'"},
      {"an id before the scene takes one value: the scene stays a scene",
       {"--id", "1057311", "STUDIO", "-o", "OUT"},
       0,
       {"out.json"},
       "",
       "removed 5 of 5 tags of plug-in 1057311"},
      {"an id of another kind than --type says which kind it is",
       {"STUDIO", "--id", "1057311", "--type", "shader", "-o", "OUT"},
       1,
       {},
       "(1057311 is a tag: drop --type or name that kind.)"},
      {"several ids: nothing when none is there",
       {"STUDIO", "EMPTY", "--id", "1", "--id", "2", "--out-dir", "@dir"},
       1,
       {},
       "no scene holds an instance of plug-in 1 or 2; nothing written"},
      {"--missing on scenes without missing plug-ins writes nothing and is done (a clean project)",
       {"EMPTY", "--missing", "--in-place"},
       0,
       {},
       "",
       "nothing to remove: no scene holds a tag, shader, object or videopost of a plug-in that its registry "
       "does not know"},
      {"--missing -n names and writes nothing",
       {"STUDIO", "--missing", "-n"},
       0,
       {},
       "",
       "  dry run: nothing written\n"},
      {"--missing cleans every kind in one run",
       {"STUDIO", "--missing", "-o", "OUT"},
       0,
       {"out.json"},
       "",
       "  in all: removed 14 nodes: 1 tag of 5612, 5 tags of 1057311, 4 shaders of 1060007, 2 objects of "
       "1049012, "
       "2 videoposts of 1036221\n  in all: moved up 1 object: 1 object of 5159\n"},
      {"an unchanged scene is copied to --out-dir once another changed",
       {"STUDIO", "EMPTY", "--missing", "--out-dir", "@cleaned"},
       0,
       {"cleaned/studio.json", "cleaned/empty.json"},
       "",
       "summary: 2 files: 1 changed, 1 unchanged, 0 failed; removed 14 nodes; moved up 1 object; 2 files "
       "written\n"},
      {"an unchanged scene is not rewritten in place",
       {"STUDIO", "EMPTY", "--missing", "--in-place"},
       0,
       {"studio.json.bak"},
       "",
       "empty.json: nothing to remove"},
      {"-o into a missing folder is refused before any work",
       {"STUDIO", "--missing", "-o", "@nowhere/out.json"},
       2,
       {},
       "/nowhere does not exist; nothing done"},
      {"a report that cannot be written is refused before any work",
       {"STUDIO", "--missing", "-n", "--report", "@studio.json/r.json"},
       2,
       {},
       "studio.json/r.json: the folder"},
  };
  // SCOPED_TRACE tags every failure with the row's rule so the failing case can be identified.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case gets its own scratch folder, so files one case writes or leaves cannot affect
    // another.
    CliDir run;
    const std::string scene = run.Write("studio.json", ReadFile(Example("studio.json")));
    const std::string none = run.Write("empty.json", "{\"objects\": []}\n");
    std::vector<std::string> args = {"clean"};
    // Placeholders become paths in this folder, e.g. "@cleaned" becomes run/"cleaned" and "OUT"
    // becomes run/"out.json"; other arguments pass through unchanged.
    for (const std::string& arg : c.args)
      args.push_back(arg == "STUDIO"  ? scene
                     : arg == "EMPTY" ? none
                     : arg == "OUT"   ? run / "out.json"
                     : arg[0] == '@'  ? run / arg.substr(1)
                                      : arg);
    // Snapshot taken before the run, so that the file set afterwards must equal it plus `added`.
    const std::set<std::string> before = run.Files();
    const CliResult result = RunStandin(args, run);
    EXPECT_EQ(result.status, c.status) << result.err;
    std::set<std::string> expected = before;
    expected.insert(c.added.begin(), c.added.end());
    // Exact set equality: any extra file (a stray temporary or backup) or any missing one fails
    // the case.
    EXPECT_EQ(run.Files(), expected);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  }
}

// Two in-place runs on the same scene: the second finds studio.json.bak already present and must
// keep its own backup as .bak.2.
TEST_F(CleanFiles, InPlaceTwiceKeepsEveryOriginal) {
  const std::string original = ReadFile(studio);
  const CliResult first = RunStandin({"clean", studio, "--id", "1036221", "--in-place"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  // The scene as the first run left it, which is what the second run's backup must hold.
  const std::string afterFirst = ReadFile(studio);
  const CliResult second = RunStandin({"clean", studio, "--id", "1057311", "--in-place"}, dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("(the scene as it was before this run is kept as " + studio + ".bak.2)"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(ReadFile(studio + ".bak"), original) << "the first run's backup is never replaced";
  EXPECT_EQ(ReadFile(studio + ".bak.2"), afterFirst) << "the second run keeps its own";
  // The exact list also proves that neither run left a temporary file behind.
  EXPECT_EQ(dir.Files(),
            (std::set<std::string>{"studio.json", "studio.json.bak", "studio.json.bak.2", "empty.json"}))
      << "no temporary file left";
  // The second run's id no longer appears among the scene's unknown plug-ins.
  EXPECT_EQ(Unknown(studio).find("1057311"), std::string::npos);
}

// Outputs and in-place inputs that are links are written through to their targets, and a link with
// no target is refused.
TEST_F(CleanFiles, SymbolicLinksAreWrittenThrough) {
  const std::string real = dir.Write("real/out.json", "old\n");
  fs::create_symlink(real, dir / "link.json");
  fs::create_symlink(studio, dir / "scene-link.json");
  // Points at a file that does not exist, to check that a dangling link is not followed into
  // creating missing.json.
  fs::create_symlink(dir / "missing.json", dir / "dangling.json");

  // The output goes through link.json, so the cleaned scene must land in real/out.json while the
  // link itself remains a link.
  const CliResult out = RunStandin({"clean", studio, "--id", "1036221", "-o", dir / "link.json"}, dir);
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.json")) << "the link stays a link";
  EXPECT_NE(ReadFile(real).find("\"objects\""), std::string::npos) << "the file it leads to has the scene";

  const CliResult inPlace =
      RunStandin({"clean", dir / "scene-link.json", "--id", "1036221", "--in-place"}, dir);
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_TRUE(fs::is_symlink(dir / "scene-link.json"));
  // The backup is named after the link's target (studio.json.bak), not after scene-link.json.
  EXPECT_EQ(ReadFile(studio + ".bak"), ReadFile(Example("studio.json")))
      << "the backup is beside the real file";
  EXPECT_EQ(Unknown(studio).find("1036221"), std::string::npos) << "the real scene was cleaned";

  const CliResult dangling =
      RunStandin({"clean", studio, "--id", "1057311", "-o", dir / "dangling.json"}, dir);
  EXPECT_EQ(dangling.status, 2);
  EXPECT_NE(dangling.err.find("is a symbolic link that leads to no file"), std::string::npos) << dangling.err;
  EXPECT_FALSE(fs::exists(dir / "missing.json"));
}

// A temporary file named after out.json with a process id that no process has is treated as left
// by a killed run and removed when writing out.json.
TEST_F(CleanFiles, AKilledRunsTemporaryFileIsRemoved) {
  // Left by a process that is gone (no process has this id).
  const std::string left = dir.Write(".out.json.standin-999999999.tmp", "half a scene");
  const CliResult result = RunStandin({"clean", studio, "--id", "1057311", "-o", dir / "out.json"}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(left));
  // Only out.json is added; neither the old temporary nor a new one remains.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"studio.json", "empty.json", "out.json"}));
}

// The run is given a file-size limit of 1000, which the cleaned scene exceeds, so the write must
// fail.
TEST_F(CleanFiles, AFileSizeLimitEndsWithAClearError) {
  RunSettings limited;
  limited.fileSizeLimit = 1000; // the cleaned studio scene is larger
  const CliResult result =
      RunStandin({"clean", studio, "--id", "1057311", "-o", dir / "out.json"}, dir, "", limited);
  // Expected to exit with status 2 and a message, rather than being ended by the signal a size
  // limit raises.
  EXPECT_EQ(result.status, 2) << "not killed by SIGXFSZ";
  EXPECT_NE(result.err.find("cannot write " + dir / "out.json" + ": File too large"), std::string::npos)
      << result.err;
  // Neither out.json nor its temporary file remains after the failed write.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"studio.json", "empty.json"})) << "no partial output";
}

// A dry run over three scenes, one of them unreadable, written as a JSON report.
TEST_F(CleanFiles, TheReportSaysWhatTheRunSaid) {
  // "{" cannot be parsed, so this scene fails while the other two still run, giving status 3.
  const std::string bad = dir.Write("bad.json", "{");
  const CliResult result =
      RunStandin({"clean", studio, empty, bad, "--missing", "-n", "--report", dir / "report.json"}, dir);
  EXPECT_EQ(result.status, 3) << "partly done: " << result.err;
  const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "report.json"));
  EXPECT_EQ(report["format"], "standin-clean/1");
  EXPECT_EQ(report["dryRun"], true);
  // Entries follow the order of the scene arguments: studio, empty, bad.
  ASSERT_EQ(report["files"].size(), 3u) << "one entry per scene";
  EXPECT_EQ(report["files"][0]["result"], "changed");
  EXPECT_EQ(report["files"][1]["result"], "unchanged");
  EXPECT_EQ(report["files"][2]["result"], "failed");
  const nlohmann::json& runs = report["files"][0]["runs"];
  ASSERT_EQ(runs.size(), 4u) << "a run per missing plug-in";
  // Each node records its path; here the tag sits on Rim under Vase under Set.
  EXPECT_EQ(runs[0]["nodes"][3], nlohmann::json::parse(R"({"change":"deleted","kind":"tag","id":1057311,
      "name":"Drift Dynamics","within":0,"object":["Set","Vase","Rim"]})"));
  EXPECT_EQ(runs[1]["nodes"][3], nlohmann::json::parse(R"({"change":"deleted","kind":"shader","id":1060007,
      "name":"Grime","within":0,"material":"Concrete","place":[{"channel":0,"shader":"Mix"},
      {"layer":1,"shader":"Inner Mix"},{"layer":0,"shader":"Grime"}]})"));
  // `within` 1 marks a node that was removed along with its object rather than on its own.
  EXPECT_EQ(runs[2]["nodes"][2]["within"], 1) << "the Phong tag went with its object";
  // The move records both the old path under the two removed objects and the new one at the top.
  EXPECT_EQ(runs[2]["moves"], nlohmann::json::parse(R"([{"change":"movedUp","kind":"object","id":5159,
      "name":"Gravel","path":["Scatter Cloud","Scatter Cloud.1","Gravel"],"to":["Gravel"]}])"))
      << "the object kept under both removed ones, from where it was to where it goes";
  EXPECT_EQ(runs[2]["movedUp"], 1);
  EXPECT_EQ(report["files"][0]["movedUp"],
            nlohmann::json::parse(R"([{"kind":"object","id":5159,"count":1}])"));
  EXPECT_EQ(runs[0]["moves"], nlohmann::json::array()) << "a tag run moves nothing";
  // `written` is 0 because of -n, and `exitStatus` repeats the process status of 3.
  EXPECT_EQ(report["summary"], nlohmann::json::parse(R"({"changed":1,"unchanged":1,"failed":1,"removed":14,
      "movedUp":1,"written":0,"stopped":0,"skipped":0,"notReached":0,"exitStatus":3})"));
}

} // namespace
} // namespace standin::test
