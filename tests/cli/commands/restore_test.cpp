// `standin restore` against a record edited by hand: it puts back only what a
// batch of ours made, and refuses everything else by name and reason while
// the rest goes on.
#include "cli/cli_support.h"
#include "core/checksum.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A scene of two cubes, each with a tag of plug-in 1057311 (its registry does
// not know it: `clean --missing` removes them).
const std::string kScene = R"({"plugins": [{"id": 5159, "type": 5, "name": "Cube"}], "objects": [
    {"name": "A", "type": 5159, "tags": [{"name": "Drift", "type": 1057311}]},
    {"name": "B", "type": 5159, "tags": [{"name": "Drift", "type": 1057311}]}]})";

RunSettings InDir() {
  RunSettings settings;
  settings.inDir = true;
  return settings;
}

class Restore : public ::testing::Test {
protected:
  // proj/s1.json and proj/s2.json cleaned in place by a batch run in the
  // scratch folder, its report r.json; what the batch wrote.
  void SetUp() override {
    run.Write("proj/s1.json", kScene);
    run.Write("proj/s2.json", kScene);
    const CliResult clean =
        RunStandin({"clean", "proj", "--missing", "--in-place", "--report", "r.json"}, run, "", InDir());
    ASSERT_EQ(clean.status, 0) << clean.err;
    report = Json::parse(ReadFile(run / "r.json"));
    cleaned = ReadFile(run / "proj/s1.json");
    ASSERT_NE(cleaned, kScene);
  }
  // The entry a batch would have written for a scene replaced by `after`
  // whose backup holds `before`.
  static Json Forged(const std::string& file, const std::string& backup, const std::string& before,
                     const std::string& after) {
    return Json{{"file", file},
                {"result", "changed"},
                {"written", file},
                {"backup", backup},
                {"checksumBefore", ChecksumOf(before)},
                {"checksumAfter", ChecksumOf(after)}};
  }
  CliDir run;
  Json report;
  std::string cleaned;
};

// Every way a hand-edited entry could make restore overwrite what no batch of
// ours wrote, each with matching checksums: refused by name and reason, the
// file left as it was; the batch's own scenes are put back all the same.
TEST_F(Restore, PutsBackOnlyWhatTheBatchMade) {
  const std::string settings = "volume=11\n", attacker = "{\"objects\": []}";
  run.Write("victim/settings.txt", settings);
  run.Write("victim/settings.txt.bak", attacker);
  run.Write("proj/notes.txt", settings);
  run.Write("proj/notes.txt.bak", attacker);
  run.Write("victim/copy.json", cleaned); // a scene of the batch's, copied out with its backup
  run.Write("victim/copy.json.bak", kScene);
  run.Write("proj/s3.json", cleaned);
  run.Write("proj/other.json.bak", kScene);
  fs::create_directories(run / "proj/folder.json");
  run.Write("proj/folder.json.bak", kScene);
  ASSERT_EQ(mkfifo((run / "proj/pipe.json").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((run / "proj/pipe.json.bak").c_str(), 0600), 0);
  run.Write("proj/s4.json", cleaned);
  ASSERT_EQ(mkfifo((run / "proj/s4.json.bak").c_str(), 0600), 0);
  fs::create_directory_symlink("../victim", run / "proj/link");
  fs::create_symlink("../victim/copy.json", run / "proj/ln.json");
  run.Write("proj/ln.json.bak", kScene);
  run.Write("proj/s5.json", cleaned);
  fs::create_symlink("../victim/copy.json.bak", run / "proj/s5.json.bak");

  struct Case {
    Json entry;
    std::string name, reason;
  };
  const std::vector<Case> cases = {
      {Forged("victim/settings.txt", "victim/settings.txt.bak", attacker, settings), "victim/settings.txt",
       "it lies outside the folders the batch was given"},
      {Forged(run / "victim/settings.txt", run / "victim/settings.txt.bak", attacker, settings),
       run / "victim/settings.txt", "it lies outside the folders the batch was given"},
      {Forged("proj/../victim/copy.json", "proj/../victim/copy.json.bak", kScene, cleaned),
       "proj/../victim/copy.json", "it lies outside the folders the batch was given"},
      {Forged("proj/link/copy.json", "proj/link/copy.json.bak", kScene, cleaned), "proj/link/copy.json",
       "it lies outside the folders the batch was given"},
      {Forged("/dev/zero", "/dev/zero.bak", kScene, cleaned), "/dev/zero",
       "it lies outside the folders the batch was given"},
      {Forged("proj/notes.txt", "proj/notes.txt.bak", attacker, settings), "proj/notes.txt",
       "it is not a scene"},
      {Forged("proj/s3.json", "proj/other.json.bak", kScene, cleaned), "proj/s3.json",
       "its backup proj/other.json.bak is not a backup of it (a backup is NAME.bak or NAME.bak.N beside it)"},
      {Forged("proj/s3.json", "/dev/zero", kScene, cleaned), "proj/s3.json",
       "its backup /dev/zero is not a backup of it"},
      {Forged("proj/ln.json", "proj/ln.json.bak", kScene, cleaned), "proj/ln.json",
       "it lies outside the folders the batch was given"},
      {Forged("proj/s5.json", "proj/s5.json.bak", kScene, cleaned), "proj/s5.json",
       "its backup proj/s5.json.bak: it is a symbolic link (restore never writes or reads through one)"},
      {Forged("proj/folder.json", "proj/folder.json.bak", kScene, cleaned), "proj/folder.json",
       "it is a folder"},
      {Forged("proj/pipe.json", "proj/pipe.json.bak", kScene, cleaned), "proj/pipe.json",
       "it is not a regular file"},
      {Forged("proj/s4.json", "proj/s4.json.bak", kScene, cleaned), "proj/s4.json",
       "its backup proj/s4.json.bak: it is not a regular file"},
      // Entries that cannot be read: refused alone, in our words.
      {Json{{"file", 5}, {"backup", "x.bak"}}, "entry 16 of the report's files",
       "its \"file\" is a number, not a file name"},
      {Json(7), "entry 17 of the report's files", "it is a number, not an object"},
      {Json{{"file", "proj/s2.json"}, {"backup", Json::array({"x"})}}, "proj/s2.json",
       "its \"backup\" is a list, not a file name"},
      {Json{{"file", "proj/s2.json"}, {"backup", "proj/s2.json.bak"}, {"checksumAfter", true}},
       "proj/s2.json", "its \"checksumAfter\" is true or false, not a checksum"},
      // Without a backup too: what cannot be read is never taken for a scene
      // left unchanged or written elsewhere.
      {Json{{"file", 5}}, "entry 20 of the report's files", "its \"file\" is a number, not a file name"},
      {Json{{"file", "proj/s2.json"}, {"result", "changed"}, {"written", 7}}, "proj/s2.json",
       "its \"written\" is a number, not a file name"},
      {Json{{"result", "unchanged"}}, "entry 22 of the report's files", "it names no file"},
  };
  Json& files = report["files"];
  ASSERT_EQ(files.size(), 2u); // the batch's own: entries 1 and 2
  for (const Case& c : cases)
    files.push_back(c.entry);
  // What a batch records of scenes it did not rewrite in place: nothing to
  // put back, and no refusal.
  files.push_back(Json{{"file", "proj/s6.json"}, {"result", "unchanged"}});
  files.push_back(Json{{"file", "proj/s7.json"}, {"result", "failed"}, {"backup", nullptr}});
  files.push_back(Json{{"file", "proj/s8.json"}, {"result", "changed"}, {"written", "out/s8.json"}});
  run.Write("r.json", report.dump());
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(run.path()))
    if (entry.is_regular_file() && !entry.is_symlink())
      before[entry.path().string()] = ReadFile(entry.path().string());

  for (const std::string dryRun : {"--dry-run", ""}) {
    SCOPED_TRACE(dryRun);
    std::vector<std::string> args = {"restore", run / "r.json"};
    if (!dryRun.empty())
      args.push_back(dryRun);
    const CliResult restore = RunStandin(args, run); // from another folder
    EXPECT_EQ(restore.status, 3) << restore.out << restore.err;
    for (const Case& c : cases)
      EXPECT_NE(restore.err.find("standin restore: " + c.name + ": not restored: " + c.reason),
                std::string::npos)
          << c.entry.dump() << "\n"
          << restore.err;
    EXPECT_EQ(restore.err.find("json.exception"), std::string::npos) << "our own words: " << restore.err;
    EXPECT_NE(restore.out.find(std::string("restore: 2 scenes ") +
                               (dryRun.empty() ? "restored" : "would be restored") + ", " +
                               std::to_string(cases.size()) + " refused"),
              std::string::npos)
        << restore.out;
    EXPECT_NE(restore.out.find(", 0 as they were; 1 scene written elsewhere (-o, --out-dir) left alone"),
              std::string::npos)
        << "a scene written elsewhere is counted, one left unchanged or failed is not: " << restore.out;
  }
  EXPECT_EQ(ReadFile(run / "proj/s1.json"), kScene);
  EXPECT_EQ(ReadFile(run / "proj/s2.json"), kScene);
  for (const auto& [path, content] : before) {
    if (path.find("/proj/s1.json") == std::string::npos && path.find("/proj/s2.json") == std::string::npos &&
        path.find("/r.json") == std::string::npos && path.find("/.") == std::string::npos) {
      EXPECT_EQ(ReadFile(path), content) << path << " is left as it was";
    }
  }
}

// One scene named twice, however it is spelled or by another hard link, is
// put back once: the dry run counts what the run does.
TEST_F(Restore, OneSceneNamedTwiceIsPutBackOnce) {
  fs::create_directories(run / "proj/sub");
  fs::create_hard_link(run / "proj/s2.json", run / "proj/s2-link.json");
  struct Case {
    std::string file, backup, earlier;
  };
  const std::vector<Case> cases = {
      {"./proj/s1.json", "./proj/s1.json.bak", "proj/s1.json"},
      {"proj/sub/../s1.json", "proj/s1.json.bak", "proj/s1.json"},
      {run / "proj/s1.json", run / "proj/s1.json.bak", "proj/s1.json"},
      {"proj/s2-link.json", "proj/s2-link.json.bak", "proj/s2.json"},
  };
  for (const Case& c : cases) {
    Json entry = report["files"][0];
    entry["file"] = entry["written"] = c.file;
    entry["backup"] = c.backup;
    report["files"].push_back(entry);
  }
  run.Write("r.json", report.dump());
  for (const std::string dryRun : {"--dry-run", ""}) {
    SCOPED_TRACE(dryRun);
    std::vector<std::string> args = {"restore", "r.json"};
    if (!dryRun.empty())
      args.push_back(dryRun);
    const CliResult restore = RunStandin(args, run, "", InDir());
    EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
    for (const Case& c : cases)
      EXPECT_NE(
          restore.out.find(c.file + ": the same file as " + c.earlier + ", named before; put back once"),
          std::string::npos)
          << restore.out;
    EXPECT_NE(restore.out.find(std::string("restore: 2 scenes ") +
                               (dryRun.empty() ? "restored" : "would be restored") +
                               ", 0 refused, 0 as they were; 4 entries name scenes named before"),
              std::string::npos)
        << restore.out;
  }
  EXPECT_EQ(ReadFile(run / "proj/s1.json"), kScene);
  EXPECT_EQ(ReadFile(run / "proj/s2.json"), kScene);
}

// A clean in place renames a new file over the scene (never half-written), so
// another hard link keeps the scene as it was; restore puts back the very
// file the batch replaced (its backup is a hard link to it), and the names
// are one file again. A scene without one gets a copy: its backup stays a
// file apart.
TEST_F(Restore, HardLinksAreOneFileAgain) {
  run.Write("proj/h.json", kScene);
  fs::create_hard_link(run / "proj/h.json", run / "proj/h.link");
  const CliResult clean =
      RunStandin({"clean", "proj/h.json", "--missing", "--in-place", "--report", "h.json"}, run, "", InDir());
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_FALSE(fs::equivalent(run / "proj/h.json", run / "proj/h.link"))
      << "the link keeps the scene as it was";
  struct Case {
    std::string report, scene, link; // link: another name that must lead to the scene again
    uintmax_t links;
  };
  for (const Case& c :
       {Case{"h.json", "proj/h.json", "proj/h.link", 3}, Case{"r.json", "proj/s1.json", "", 1}}) {
    SCOPED_TRACE(c.scene);
    const CliResult restore = RunStandin({"restore", c.report}, run, "", InDir());
    EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_EQ(ReadFile(run / c.scene), kScene);
    EXPECT_EQ(fs::hard_link_count(run / c.scene), c.links);
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::equivalent(run / c.scene, run / c.link));
      EXPECT_NE(restore.out.find("proj/h.json: restored from proj/h.json.bak (the very file the batch "
                                 "replaced: its 2 other names, "
                                 "the backup among them, are hard links to it again)"),
                std::string::npos)
          << restore.out;
    } else {
      EXPECT_FALSE(fs::equivalent(run / c.scene, run / (c.scene + ".bak")));
    }
  }
}

// A scene named through a symbolic link was written through it, its backup
// beside the file it leads to: restore puts that file back, the link stays.
TEST_F(Restore, ASceneWrittenThroughALinkComesBack) {
  run.Write("shots/real.json", kScene);
  fs::create_symlink("real.json", run / "shots/link.json");
  const CliResult clean = RunStandin(
      {"clean", "shots/link.json", "--missing", "--in-place", "--report", "l.json"}, run, "", InDir());
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_NE(ReadFile(run / "shots/real.json"), kScene);
  const CliResult restore = RunStandin({"restore", run / "l.json"}, run);
  EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
  EXPECT_EQ(ReadFile(run / "shots/real.json"), kScene);
  EXPECT_TRUE(fs::is_symlink(run / "shots/link.json"));
}

// A scene another program holds locked is refused as in use, not as a run
// of ours; the other scene is put back.
TEST_F(Restore, ASceneLockedByAnotherProgramIsSaidToBeInUse) {
  const int held = open((run / "proj/s1.json").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const CliResult restore = RunStandin({"restore", "r.json"}, run, "", InDir());
  close(held);
  EXPECT_EQ(restore.status, 3) << restore.out << restore.err;
  EXPECT_NE(restore.err.find("proj/s1.json: not restored: another program holds a lock on it (it is in use)"),
            std::string::npos)
      << restore.err;
  EXPECT_EQ(restore.err.find("a run is cleaning it"), std::string::npos) << restore.err;
  EXPECT_EQ(ReadFile(run / "proj/s1.json"), cleaned);
  EXPECT_EQ(ReadFile(run / "proj/s2.json"), kScene);
}

// A journal's lines are refused one by one too: a line that is no record of
// ours (a list, an event that is no text, a field of the wrong type) is named
// with its number; a line cut by a kill is passed over; the rest goes on.
TEST_F(Restore, AJournalLineThatCannotBeReadIsRefusedAlone) {
  Json header{
      {"format", "standin-clean-journal/1"}, {"ranIn", report["ranIn"]}, {"folders", report["folders"]}};
  Json replacing = report["files"][0];
  replacing["event"] = "replacing";
  const std::string journal = header.dump() + "\n[1,2]\n{\"event\": 3}\n" +
                              Json{{"event", "replacing"}, {"file", 5}, {"backup", "a.bak"}}.dump() + "\n" +
                              Json{{"event", "replacing"}, {"file", "proj/s2.json"}, {"written", 7}}.dump() +
                              "\n" + replacing.dump() + "\n{\"event\": \"replac";
  run.Write("k.json.journal", journal);
  const CliResult restore = RunStandin({"restore", run / "k.json"}, run);
  EXPECT_EQ(restore.status, 3) << restore.out << restore.err;
  for (const std::string refusal : {"line 2 of the journal: not restored: it is a list, not a record",
                                    "line 3 of the journal: not restored: it says no \"event\"",
                                    "line 4 of the journal: not restored: its \"file\" is a number",
                                    "proj/s2.json: not restored: its \"written\" is a number"})
    EXPECT_NE(restore.err.find(refusal), std::string::npos) << restore.err;
  EXPECT_NE(restore.out.find("restore: 1 scene restored, 4 refused"), std::string::npos) << restore.out;
  EXPECT_EQ(restore.out.find("written elsewhere"), std::string::npos)
      << "a line that cannot be read is no output";
  EXPECT_EQ(ReadFile(run / "proj/s1.json"), kScene);
}

// A write cut by a file-size limit can end exactly before the newline: the
// record reads as whole, but the batch saw the write fail and never replaced
// that scene, so its line is not trusted.
TEST_F(Restore, AJournalRecordWithoutItsNewlineWasCut) {
  Json header{
      {"format", "standin-clean-journal/1"}, {"ranIn", report["ranIn"]}, {"folders", report["folders"]}};
  Json first = report["files"][0], second = report["files"][1];
  first["event"] = second["event"] = "replacing";
  run.Write("k.json.journal", header.dump() + "\n" + first.dump() + "\n" + second.dump());
  const CliResult restore = RunStandin({"restore", run / "k.json"}, run);
  EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
  EXPECT_NE(restore.out.find("restore: 1 scene restored"), std::string::npos) << restore.out;
  EXPECT_EQ(ReadFile(run / first["file"].get<std::string>()), kScene);
  EXPECT_EQ(ReadFile(run / second["file"].get<std::string>()), cleaned) << "its record was cut";
}

} // namespace
} // namespace standin::test
