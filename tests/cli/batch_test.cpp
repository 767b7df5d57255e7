// `standin clean` over a batch as a farm runs it: a run record that survives
// every ending (a kill, Ctrl-C, a worker killed after its save, a full disk,
// out of memory), backups that cannot be lost, files that keep their owners,
// one problem file that never stops the others, exit statuses to branch on,
// whole projects (folders, --files-from, links), and `standin restore`.
#include "cli_support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A scene of `objects` cubes (a type its registry knows), each carrying one
// tag of plug-in 1057311 (which it does not).
std::string TagScene(size_t objects) {
  std::string text = "{\"plugins\": [{\"id\": 5159, \"type\": 5, \"name\": \"Cube\"}], \"objects\": [";
  for (size_t i = 0; i < objects; ++i)
    text += std::string(i == 0 ? "" : ",") + "{\"name\":\"C" + std::to_string(i) +
            "\",\"type\":5159,\"tags\":[{\"name\":\"Drift\",\"type\":1057311}]}";
  return text + "]}";
}

// What census says of plug-in 1057311 in a scene: its count, "" for none.
std::string TagCount(const CliDir& dir, const std::string& scene) {
  const CliResult census = RunStandin({"census", "--format", "json", scene}, dir);
  const Json doc = Json::parse(census.out, nullptr, false);
  if (doc.is_discarded())
    return "unreadable";
  for (const Json& type : doc["files"][0]["types"])
    if (type["id"] == 1057311)
      return std::to_string(type["count"].get<size_t>());
  return "";
}

// The records of a journal, one JSON line each, as restore reads them: a
// last line without its newline was cut.
std::vector<Json> Records(const std::string& journal) {
  std::vector<Json> records;
  const std::string text = ReadFile(journal);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    records.push_back(Json::parse(text.substr(at, end - at), nullptr, false));
  return records;
}

size_t Count(const std::vector<Json>& records, const std::string& event) {
  size_t n = 0;
  for (const Json& r : records)
    n += !r.is_discarded() && r.value("event", "") == event ? 1 : 0;
  return n;
}

// Waits (at most 60 s) until the journal records `n` replaced scenes.
bool WaitForReplaced(const std::string& journal, size_t n) {
  for (int i = 0; i < 12000; ++i) {
    if (fs::exists(journal) && Count(Records(journal), "replaced") >= n)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class Batch : public ::testing::Test {
protected:
  // `n` scenes of `objects` tagged cubes: shot00.json, shot01.json, ...
  std::vector<std::string> Shots(size_t n, size_t objects, const std::string& folder = "") {
    std::vector<std::string> shots;
    const std::string text = TagScene(objects);
    for (size_t i = 0; i < n; ++i)
      shots.push_back(
          dir.Write(folder + "shot" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".json", text));
    return shots;
  }
  CliDir dir;
};

// SIGKILL of the whole batch: the journal beside the report names every scene
// rewritten, with its backup, and restore puts them back from it.
TEST_F(Batch, AKilledBatchLeavesAJournalThatNamesEveryRewrittenScene) {
  const std::vector<std::string> shots = Shots(12, 20000);
  const std::string original = ReadFile(shots[0]);
  std::vector<std::string> args = {"clean", "--missing", "--in-place",         "-j",
                                   "1",     "--report",  dir / "r/report.json"};
  args.insert(args.end(), shots.begin(), shots.end());
  StandinProcess batch(args, dir);
  ASSERT_TRUE(WaitForReplaced(dir / "r/report.json.journal", 2)) << "the batch records as it goes";
  batch.SignalGroup(SIGKILL);
  EXPECT_EQ(batch.Wait().status, -1);
  ASSERT_FALSE(fs::exists(dir / "r/report.json")) << "killed before its end";
  const std::vector<Json> records = Records(dir / "r/report.json.journal");
  EXPECT_EQ(records[0]["format"], "standin-clean-journal/1");
  EXPECT_EQ(records[0]["arguments"][0], "clean") << "the journal says what ran";
  // Every scene that is not as it was is named with its backup and checksums.
  std::set<std::string> named;
  for (const Json& r : records)
    if (!r.is_discarded() && r.value("event", "") == "replacing") {
      named.insert(r["file"].get<std::string>());
      EXPECT_EQ(ReadFile(r["backup"]), original) << "the backup is the scene as it was";
    }
  for (const std::string& shot : shots) {
    if (ReadFile(shot) != original) {
      EXPECT_EQ(named.count(shot), 1u) << shot << " was rewritten and must be in the journal";
    }
  }
  EXPECT_GE(named.size(), 2u);

  // A later run refuses to write over that record; restore reads it.
  const CliResult again =
      RunStandin({"clean", shots[0], "--missing", "-n", "--report", dir / "r/report.json"}, dir);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("journal of an earlier run that did not finish"), std::string::npos) << again.err;
  const CliResult restore = RunStandin({"restore", dir / "r/report.json"}, dir);
  EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
  EXPECT_NE(restore.err.find("reading its journal"), std::string::npos) << restore.err;
  for (const std::string& shot : shots)
    EXPECT_EQ(ReadFile(shot), original) << shot << " is back as it was";
}

// Ctrl-C (SIGINT) and SIGTERM: the scenes in hand finish or stop unchanged,
// the report is written whole and says so, the status is 130 / 143.
TEST_F(Batch, StopRequestsEndCleanlyWithAWholeReport) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    CliDir run;
    std::vector<std::string> shots;
    const std::string text = TagScene(20000);
    for (int i = 0; i < 12; ++i)
      shots.push_back(run.Write("s" + std::to_string(10 + i) + ".json", text));
    std::vector<std::string> args = {"clean", "--missing", "--in-place",       "-j",
                                     "2",     "--report",  run / "report.json"};
    args.insert(args.end(), shots.begin(), shots.end());
    StandinProcess batch(args, run);
    ASSERT_TRUE(WaitForReplaced(run / "report.json.journal", 1));
    batch.SignalGroup(signal);
    const CliResult result = batch.Wait();
    EXPECT_EQ(result.status, 128 + signal) << result.err;
    EXPECT_FALSE(fs::exists(run / "report.json.journal")) << "the report replaces the journal";
    const Json report = Json::parse(ReadFile(run / "report.json"));
    EXPECT_EQ(report["interrupted"], signal == SIGINT ? "SIGINT" : "SIGTERM");
    EXPECT_EQ(report["summary"]["exitStatus"], 128 + signal);
    EXPECT_GT(report["notReached"].size(), 0u) << "a stop starts nothing new";
    EXPECT_EQ(report["files"].size() + report["notReached"].size(), shots.size())
        << "every scene accounted for";
    for (const Json& file : report["files"]) {
      const std::string path = file["file"];
      // The group's signal reaches the workers too: they end their scene
      // cleanly rather than die of the second one.
      EXPECT_TRUE(file["result"] == "changed" || file.value("interrupted", false)) << file.dump();
      if (file.contains("written"))
        EXPECT_EQ(TagCount(run, path), "") << path << " is cleaned, as its entry says";
      else
        EXPECT_EQ(TagCount(run, path), "20000") << path << " is as it was: " << file.dump();
    }
    for (const Json& path : report["notReached"])
      EXPECT_EQ(TagCount(run, path), "20000");
    EXPECT_NE(result.out.find("stopped by " + std::string(signal == SIGINT ? "SIGINT" : "SIGTERM")),
              std::string::npos)
        << result.out;
  }
}

// A worker that dies right after its save (a crash, the out-of-memory killer)
// is recorded from what the disk holds: the scene is "changed", with its
// backup, never "failed".
TEST_F(Batch, AWorkerKilledAfterItsSaveIsRecordedFromTheDisk) {
  const std::vector<std::string> shots = Shots(2, 10);
  RunSettings fault;
  fault.env = {"STANDIN_TEST_FAULT=kill-after-save"};
  const CliResult result =
      RunStandin({"clean", shots[0], shots[1], "--missing", "--in-place", "--report", dir / "report.json"},
                 dir, "", fault);
  EXPECT_EQ(result.status, 0) << result.err;
  const Json report = Json::parse(ReadFile(dir / "report.json"));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Json& file = report["files"][i];
    EXPECT_EQ(file["result"], "changed");
    EXPECT_EQ(file["written"], shots[i]);
    EXPECT_EQ(file["backup"], shots[i] + ".bak");
    EXPECT_NE(file["note"].get<std::string>().find("after it saved the scene"), std::string::npos);
    EXPECT_EQ(TagCount(dir, shots[i]), "");
  }
  EXPECT_NE(result.out.find(shots[0] + ": saved " + shots[0] +
                            " (the scene as it was before this run is kept as " + shots[0] + ".bak)"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(report["summary"]["changed"], 2);
}

// A full disk (a file-size limit): the scene is left as it was, no backup is
// left behind, and no line says "removed" of what was not saved. Script
// `save` goes through the same writer.
TEST_F(Batch, AFullDiskNeverClaimsARemoval) {
  const std::string shot = Shots(1, 200)[0];
  const std::string original = ReadFile(shot);
  RunSettings limited;
  limited.fileSizeLimit = 4096; // the scene is larger, so its cleaned form too
  const CliResult result = RunStandin({"clean", shot, "--missing", "--in-place"}, dir, "", limited);
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_EQ(ReadFile(shot), original);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"shot00.json"})) << "no backup, no temporary file";
  EXPECT_NE(result.out.find(shot + ": would have removed 200 of 200 tags"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  not saved: cannot write " + shot + ": File too large"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find(": removed"), std::string::npos) << result.out;

  const std::string saved = dir.Write("saved.json", original);
  const CliResult script = RunStandin({"run", shot, "-"}, dir, "save " + saved + "\n", limited);
  EXPECT_EQ(script.status, 1);
  EXPECT_NE(script.err.find("cannot save " + saved + ": File too large"), std::string::npos) << script.err;
  EXPECT_EQ(ReadFile(saved), original) << "the file saved over is left whole";
}

// A file-size limit reached by the record itself: by the report (every scene
// rewritten), or by the journal too (the scenes after it refused, since what
// a run is about to write is recorded first). Never a report that is not
// whole, never status 0; the journal stays for restore, every scene's outcome
// and every reason reaches the output, and the reason is the system's.
TEST_F(Batch, ARecordCutByAFileSizeLimitLeavesTheJournalAndSaysSo) {
  struct Case {
    size_t scenes, tags;
    bool journalCut;
  };
  for (const Case c : {Case{2, 50, false}, Case{30, 1, true}}) {
    SCOPED_TRACE(c.scenes);
    CliDir run;
    std::vector<std::string> args = {"clean"}, shots;
    for (size_t i = 0; i < c.scenes; ++i) {
      shots.push_back(run.Write("s" + std::to_string(100 + i) + ".json", TagScene(c.tags)));
      args.push_back(shots.back());
    }
    const std::string report = run / "r.json";
    for (const std::string arg : {"--missing", "--in-place", "-q", "--report"})
      args.push_back(arg);
    args.push_back(report);
    RunSettings limited;
    limited.fileSizeLimit = 8192; // above each scene, below the report (and the longer journal)
    const CliResult result = RunStandin(args, run, "", limited);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_FALSE(fs::exists(report)) << "no report rather than a cut one";
    EXPECT_NE(result.err.find("cannot write the report " + report + ": File too large"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("No space left"), std::string::npos) << result.err;

    // The journal names exactly the scenes that were replaced (those with a backup).
    std::set<std::string> replacing, backedUp;
    for (const Json& record : Records(report + ".journal"))
      if (!record.is_discarded() && record.value("event", "") == "replacing")
        replacing.insert(record["file"].get<std::string>());
    for (const std::string& shot : shots)
      if (fs::exists(shot + ".bak"))
        backedUp.insert(shot);
    EXPECT_EQ(replacing, backedUp);
    EXPECT_EQ(backedUp.size() < shots.size(), c.journalCut);
    for (const std::string& name : run.Files())
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    // Every scene's outcome on stdout, every failure's reason on stderr.
    for (const std::string& shot : shots) {
      const bool replaced = backedUp.count(shot) != 0;
      EXPECT_NE(result.out.find(shot + (replaced ? ": removed " : ": failed: cannot record")),
                std::string::npos)
          << result.out;
      if (!replaced) {
        EXPECT_NE(result.err.find(shot + ": cannot record what this run is about to write (File too large"),
                  std::string::npos)
            << result.err;
      }
    }
    EXPECT_NE(result.err.find(c.journalCut ? "but not every outcome" : "keeps the record"), std::string::npos)
        << result.err;

    const CliResult restore = RunStandin({"restore", report, "--dry-run"}, run);
    EXPECT_EQ(restore.status, 0) << restore.err;
    for (const std::string& shot : backedUp)
      EXPECT_NE(restore.out.find(shot + ": would be restored"), std::string::npos) << restore.out;
  }
}

// A small file system of its own (tmpfs), mounted while it lives; empty when
// this runner may not mount one.
class SmallDisk {
public:
  SmallDisk(const std::string& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_)
      umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

private:
  std::string at_;
  bool mounted_ = false;
};

// The report's folder (and so the work folder) on a disk that fills up while
// the scenes, elsewhere, are rewritten: a scene whose record cannot be made
// is refused with the system's reason, one whose listing cannot be kept is
// said in a line of its own; the report stays whole (the nodes it could not
// keep said to be missing, and then the status is not 0).
TEST_F(Batch, AFullDiskUnderTheReportLosesNoOutcomeAndNoReason) {
  struct Case {
    std::vector<size_t> tags; // a scene each
    const char* size;
    size_t refused;  // the scene refused, or npos
    size_t unlisted; // the scene whose nodes the report lacks
  };
  const size_t none = std::string::npos;
  for (const Case& c : {Case{{3, 3, 3000, 3}, "128k", 2, 2}, Case{{3, 2000, 3, 2000}, "600k", none, 3}}) {
    SCOPED_TRACE(c.size);
    CliDir run;
    SmallDisk disk(run / "full", c.size);
    if (!disk.Mounted())
      GTEST_SKIP() << "this runner may not mount a file system (not root)";
    std::vector<std::string> args = {"clean"}, shots;
    for (size_t i = 0; i < c.tags.size(); ++i) {
      shots.push_back(run.Write("s" + std::to_string(i) + ".json", TagScene(c.tags[i])));
      args.push_back(shots.back());
    }
    const std::string report = run / "full/r.json";
    for (const std::string arg : {"--missing", "--in-place", "-j", "1", "--report"})
      args.push_back(arg);
    args.push_back(report);
    const CliResult result = RunStandin(args, run);
    EXPECT_EQ(result.status, 3) << result.err;
    const Json doc = Json::parse(ReadFile(report), nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << "the report is whole";
    EXPECT_EQ(doc["summary"]["exitStatus"], 3);
    EXPECT_FALSE(fs::exists(report + ".journal"));
    for (size_t i = 0; i < shots.size(); ++i) {
      SCOPED_TRACE(shots[i]);
      const Json& file = doc["files"][i];
      if (i == c.refused) {
        EXPECT_EQ(file["result"], "failed");
        const std::string why = shots[i] + ": cannot record what this run is about to write (No space left";
        EXPECT_NE(result.err.find("standin clean: " + why), std::string::npos) << result.err;
        EXPECT_NE(result.out.find(shots[i] + ": failed: cannot record"), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(shots[i] + ".bak"));
      } else {
        EXPECT_EQ(file["result"], "changed");
        EXPECT_NE(result.out.find(shots[i] + ": removed " + std::to_string(c.tags[i])), std::string::npos)
            << result.out;
        EXPECT_EQ(TagCount(run, shots[i]), "");
      }
      EXPECT_EQ(file.contains("runs"), i != c.unlisted);
    }
    EXPECT_NE(result.err.find(shots[c.unlisted] + ": its "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("could not be kept in the work folder " + run / "full/.standin-clean-"),
              std::string::npos)
        << result.err;
    EXPECT_NE(doc["files"][c.unlisted]["note"].get<std::string>().find(
                  "its nodes could not be kept (No space left on device)"),
              std::string::npos);
  }
}

// Out of memory in one scene fails that scene, named as out of memory
// (never a signal), and the others go on; nothing is half-written and the
// next run is not blocked. Whether the stand-in's own work or a host call
// from the module runs out first depends on the limit: both read the same.
TEST_F(Batch, OutOfMemoryFailsThatSceneOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
  const std::string small = dir.Write("a-small.json", TagScene(10));
  // About 75 MB, a model of ~430 MB: its load runs out.
  const std::string huge = dir.Write("b-huge.json", TagScene(1000000));
  // About 21 MB: it loads in 170 MB, and the removal (inside calls from
  // the module: the host refuses them) runs out.
  const std::string large = dir.Write("b-large.json", TagScene(300000));
  struct Case {
    const char* name;
    const std::string& scene;
    std::vector<std::string> mode;
    long limit;
  };
  const Case cases[] = {
      {"copies", huge, {"--out-dir", dir / "out"}, 400L << 20},
      {"in place with a report", huge, {"--in-place", "--report", dir / "r.json"}, 400L << 20},
      {"in place, the removal runs out", large, {"--in-place", "--report", dir / "r.json"}, 170L << 20},
      {"dry run, the removal runs out", large, {"-n"}, 170L << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("a-small.json", TagScene(10));
    fs::remove(dir / "r.json");
    const std::string before = ReadFile(c.scene);
    std::vector<std::string> args = {"clean", small, c.scene, "--missing", "-j", "1"};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    RunSettings limited;
    limited.memoryLimit = c.limit;
    const CliResult result = RunStandin(args, dir, "", limited);
    EXPECT_EQ(result.status, 3) << result.out << result.err;
    EXPECT_NE(result.err.find(c.scene + ": out of memory while cleaning it; the scene is as it was"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("signal"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("left after the removal"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("1 failed (" + c.scene + ")"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(c.scene), before) << "the scene is as it was";
    EXPECT_FALSE(fs::exists(c.scene + ".bak"));
    if (c.mode[0] == "--in-place") {
      const Json doc = Json::parse(ReadFile(dir / "r.json"), nullptr, false);
      ASSERT_FALSE(doc.is_discarded()) << "the report is whole";
      EXPECT_EQ(doc["summary"]["exitStatus"], 3);
      EXPECT_FALSE(fs::exists(dir / "r.json.journal")) << "nothing left to block the next run";
      const CliResult again =
          RunStandin({"clean", small, "--missing", "--in-place", "--report", dir / "r.json"}, dir);
      EXPECT_EQ(again.status, 0) << again.err;
      fs::remove(dir / "a-small.json.bak");
    }
  }
  EXPECT_TRUE(fs::exists(dir / "out/a-small.json"));
}

// In place: a read-only scene, or one another run holds, is not rewritten;
// the others are. The mode and owner of a rewritten scene are kept.
TEST_F(Batch, InPlaceKeepsOwnersAndLeavesProtectedScenes) {
  const std::vector<std::string> shots = Shots(3, 5);
  chmod(shots[0].c_str(), 0444);
  chmod(shots[1].c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(shots[1].c_str(), 4321, 4321), 0);
  }
  // Another program (not a run of ours) holds the third scene's lock.
  const int held = open(shots[2].c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const CliResult result =
      RunStandin({"clean", shots[0], shots[1], shots[2], "--missing", "--in-place"}, dir);
  close(held);
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_NE(result.err.find(shots[0] + ": not rewritten in place: it is read-only (mode 0444)"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(shots[2] + ": another program holds a lock on it (it is in use); not cleaned"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("another run"), std::string::npos) << "only a lock of ours is said to be a run's";
  EXPECT_EQ(TagCount(dir, shots[0]), "5");
  EXPECT_EQ(TagCount(dir, shots[2]), "5");
  EXPECT_EQ(TagCount(dir, shots[1]), "");
  struct stat after {};
  ASSERT_EQ(stat(shots[1].c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u) << "the mode is kept";
  if (root) {
    EXPECT_EQ(after.st_uid, 4321u) << "the owner is kept";
  }

  // Run again: the read-only scene still holds the plug-in, so nothing may be
  // said of it but that it was not read.
  const CliResult again = RunStandin({"clean", shots[0], shots[1], "--missing", "--in-place"}, dir);
  EXPECT_EQ(again.status, 3) << again.err;
  EXPECT_NE(again.out.find("nothing to remove: no scene that was read holds"), std::string::npos)
      << again.out;

  // Asked for explicitly, the read-only scene is rewritten and stays read-only.
  const CliResult forced =
      RunStandin({"clean", shots[0], "--missing", "--in-place", "--rewrite-protected"}, dir);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(TagCount(dir, shots[0]), "");
  ASSERT_EQ(stat(shots[0].c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
}

// Two runs on one scene at once, each removing another plug-in: either both
// removals are in the scene, or the run that did not get the scene says so.
// Nothing is lost silently.
TEST_F(Batch, TwoRunsOnOneSceneLoseNothing) {
  std::string text = "{\"objects\": [";
  for (int i = 0; i < 30000; ++i)
    text += std::string(i == 0 ? "" : ",") + "{\"name\":\"C\",\"type\":5159,\"tags\":[{\"name\":\"A\","
                                             "\"type\":7001},{\"name\":\"B\",\"type\":7002}]}";
  const std::string scene = dir.Write("shared.json", text + "]}");
  CliDir otherDir;
  StandinProcess first({"clean", scene, "--id", "7001", "--in-place"}, dir);
  const CliResult second = RunStandin({"clean", scene, "--id", "7002", "--in-place"}, otherDir);
  const CliResult firstResult = first.Wait();
  const CliResult census = RunStandin({"census", "--format", "csv", scene}, dir);
  for (const auto& [result, id] : {std::pair{firstResult, "7001"}, std::pair{second, "7002"}}) {
    SCOPED_TRACE(id);
    const bool inScene = census.out.find("," + std::string(id) + ",") != std::string::npos;
    if (result.status == 0)
      EXPECT_FALSE(inScene) << "a run that says it saved has its removal in the scene";
    else
      EXPECT_TRUE(result.err.find("another run is cleaning this scene now") != std::string::npos ||
                  result.err.find("changed on disk since this run read it") != std::string::npos)
          << result.err;
  }
}

// Backups and reports are never inputs by mistake, never outputs.
TEST_F(Batch, BackupsAreNeitherScenesNorOutputs) {
  const std::string shot = Shots(1, 3)[0];
  ASSERT_EQ(RunStandin({"clean", shot, "--missing", "--in-place"}, dir).status, 0);
  const std::string backup = shot + ".bak";
  const std::string kept = ReadFile(backup);
  const CliResult asInput = RunStandin({"clean", shot, backup, "--missing", "--in-place"}, dir);
  EXPECT_EQ(asInput.status, 0) << asInput.err;
  EXPECT_NE(asInput.err.find(backup + " is passed over: its name makes it a backup of " + shot +
                             ", kept as it is (clean --in-place of " + shot +
                             " keeps the scene as it was as " + shot + ".bak.2)"),
            std::string::npos)
      << asInput.err;
  EXPECT_EQ(ReadFile(backup), kept);

  // A file of that name that Orphanex never made is said to be no more than
  // what it is, and kept; the new backup goes beside it.
  const std::string other = Shots(2, 3)[1];
  const std::string own = dir.Write("shot01.json.bak", "the user's own notes");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"clean", dir.path(), "--missing", "-n"},
        std::vector<std::string>{"clean", other, "--missing", "-o", own},
        std::vector<std::string>{"clean", other, "--missing", "--in-place"}}) {
    const CliResult run = RunStandin(args, dir);
    EXPECT_EQ(run.err.find("earlier clean"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(own), "the user's own notes");
    if (args[3] == "-o") {
      EXPECT_NE(run.err.find("-o " + own + " is named as a backup of " + other +
                             " (the file there is kept as it is)"),
                std::string::npos)
          << run.err;
    }
    if (args[3] == "--in-place") {
      EXPECT_NE(run.out.find("(the scene as it was before this run is kept as " + other + ".bak.2)"),
                std::string::npos)
          << run.out;
    }
  }
  const CliResult asked = RunStandin({"clean", backup, "--missing", "--include-backups", "-n"}, dir);
  EXPECT_NE(asked.out.find(backup + ": would remove 3 of 3 tags"), std::string::npos) << asked.out;
  const CliResult asOutput =
      RunStandin({"clean", backup, "--missing", "--include-backups", "-o", backup}, dir);
  EXPECT_EQ(asOutput.status, 2);
  EXPECT_EQ(ReadFile(backup), kept) << "the only original survives";
}

// Two names of one file (a symbolic and a hard link) are one scene: cleaned
// once and counted once, in clean and census alike.
TEST_F(Batch, LinksToOneSceneAreOneScene) {
  const std::string shot = Shots(1, 4)[0];
  fs::create_symlink(shot, dir / "master-link.json");
  fs::create_hard_link(shot, dir / "hard.json");
  const CliResult census =
      RunStandin({"census", "--format", "json", shot, dir / "master-link.json", dir / "hard.json"}, dir);
  EXPECT_EQ(census.status, 0) << census.err;
  const Json doc = Json::parse(census.out);
  EXPECT_EQ(doc["files"].size(), 1u);
  EXPECT_EQ(doc["totals"][0]["count"], 4) << "counted once";
  EXPECT_NE(census.err.find("is the same file as " + shot + "; counted once"), std::string::npos)
      << census.err;
  const CliResult clean = RunStandin(
      {"clean", shot, dir / "master-link.json", "--missing", "--in-place", "--report", dir / "report.json"},
      dir);
  EXPECT_EQ(clean.status, 0) << clean.err;
  const Json report = Json::parse(ReadFile(dir / "report.json"));
  ASSERT_EQ(report["files"].size(), 1u);
  EXPECT_EQ(report["files"][0]["alsoNamed"], Json::array({dir / "master-link.json"}));
  EXPECT_EQ(report["summary"]["removed"], 4);
  EXPECT_NE(clean.out.find("other 1 hard link"), std::string::npos)
      << "the hard link keeps the old scene: said";
}

// One name reached twice (a folder named with and without its slash, a file
// spelt with ./) is one scene, taken once without a note: only other names
// of the same file are told.
TEST_F(Batch, OneNameReachedTwiceIsTakenOnceSilently) {
  const std::string shot = Shots(1, 4, "twice/")[0];
  const std::vector<std::vector<std::string>> inputs = {
      {dir / "twice", dir / "twice/"},
      {shot, dir / "twice/./shot00.json"},
      {dir / "twice", shot},
  };
  for (const std::vector<std::string>& named : inputs) {
    SCOPED_TRACE(named[0] + " " + named[1]);
    std::vector<std::string> args = {"census", "--format", "json", named[0], named[1]};
    const CliResult census = RunStandin(args, dir);
    EXPECT_EQ(census.status, 0) << census.err;
    EXPECT_EQ(Json::parse(census.out)["files"].size(), 1u);
    EXPECT_EQ(census.err, "");
    args = {"clean", named[0], named[1], "--missing", "-n", "--report", dir / "r.json"};
    const CliResult clean = RunStandin(args, dir);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err.find("same file"), std::string::npos) << clean.err;
    EXPECT_EQ(Json::parse(ReadFile(dir / "r.json"))["files"][0].count("alsoNamed"), 0u);
  }
}

// Whole projects: folders read recursively (backups, temporary files and
// reports passed over), --files-from (-0), and --out-dir keeping the folders
// so that seq010/sh010.json and seq020/sh010.json never collide.
TEST_F(Batch, WholeProjectsKeepTheirFolders) {
  const std::string a = dir.Write("project/seq010/sh010.json", TagScene(2));
  const std::string b = dir.Write("project/seq020/sh010.json", TagScene(3));
  dir.Write("project/seq020/sh010.json.bak", TagScene(9));
  dir.Write("project/seq020/.sh010.json.standin-99.tmp", "half");
  dir.Write("project/notes.txt", "not a scene");
  dir.Write("project/old-report.json", "{\"format\": \"standin-clean/1\", \"files\": []}");
  const CliResult folder = RunStandin(
      {"clean", dir / "project", "--missing", "--out-dir", dir / "cleaned", "--report", dir / "rep/r.json"},
      dir);
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_TRUE(fs::exists(dir / "cleaned/seq010/sh010.json"));
  EXPECT_TRUE(fs::exists(dir / "cleaned/seq020/sh010.json"));
  EXPECT_NE(folder.out.find("summary: 2 files: 2 changed, 0 unchanged, 0 failed; removed 5 nodes"),
            std::string::npos)
      << folder.out;
  EXPECT_NE(folder.err.find("old-report.json is passed over: a report"), std::string::npos) << folder.err;
  const Json report = Json::parse(ReadFile(dir / "rep/r.json"));
  EXPECT_EQ(report["files"][0]["file"], a);
  EXPECT_EQ(report["files"][0]["checksumBefore"].get<std::string>().size(), 64u) << "SHA-256 in hex";
  EXPECT_EQ(report["version"], "1.0.0");

  const std::string list = dir.Write("list", a + std::string(1, '\0') + b + std::string(1, '\0'));
  const CliResult fromList = RunStandin({"census", "--files-from", list, "-0", "-q"}, dir);
  EXPECT_EQ(fromList.status, 0) << fromList.err;
  EXPECT_NE(fromList.out.find("all 2 files"), std::string::npos) << "totals over everything read:\n"
                                                                 << fromList.out;
  const CliResult fromStdin =
      RunStandin({"clean", "--files-from", "-", "--missing", "-n", "-q"}, dir, a + "\n" + b + "\n");
  EXPECT_NE(fromStdin.out.find("would remove 5 nodes"), std::string::npos) << fromStdin.out;
}

// One problem file never stops the others; the exit status tells a farm
// what happened, and the report and the summary agree.
TEST_F(Batch, ExitStatusesAFarmCanBranchOn) {
  struct Case {
    const char* rule;
    std::vector<std::string> args; // after "clean"; @NAME is NAME in the scratch folder
    int status;
  };
  const Case cases[] = {
      {"0: all done", {"@a.json", "--missing", "--out-dir", "@out"}, 0},
      {"0: a --missing re-run over a clean project", {"@clean.json", "--missing", "--in-place"}, 0},
      {"1: an id asked for is in no scene", {"@a.json", "--id", "1057311", "--id", "424242", "-n"}, 1},
      {"2: nothing done, refused before any work", {"@a.json", "--missing", "--out-dir", "@a.json"}, 2},
      {"2: no scene could be cleaned", {"@bad.json", "@missing.json", "--missing", "-n"}, 2},
      {"3: partly done, the others go on",
       {"@a.json", "@bad.json", "@locked/x.json", "--missing", "--out-dir", "@out"},
       3},
      {"2: --strict refuses them all",
       {"@a.json", "@missing.json", "--missing", "--out-dir", "@out", "--strict"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    CliDir run;
    run.Write("a.json", TagScene(2));
    run.Write("clean.json", "{\"objects\": []}");
    run.Write("bad.json", "{");
    run.Write("locked/x.json", TagScene(1));
    std::vector<std::string> args = {"clean"};
    for (const std::string& arg : c.args)
      args.push_back(arg[0] == '@' ? run / arg.substr(1) : arg);
    args.insert(args.end(), {"--report", run / "reports/r.json"});
    if (c.rule[0] == '3')
      chmod((run / "locked").c_str(), 0555), fs::create_directories(run / "out/locked"),
          chmod((run / "out/locked").c_str(), 0555);
    const CliResult result = RunStandin(args, run);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    if (fs::exists(run / "reports/r.json")) {
      EXPECT_EQ(Json::parse(ReadFile(run / "reports/r.json"))["summary"]["exitStatus"], c.status)
          << "the report says what the status says";
    }
  }
}

// restore after a batch: every scene back, byte for byte, except one changed
// since, which is refused by name; then the status says partly done.
TEST_F(Batch, RestorePutsABatchBackSceneByScene) {
  const std::vector<std::string> shots = Shots(3, 6);
  const std::string original = ReadFile(shots[0]);
  const CliResult clean = RunStandin(
      {"clean", shots[0], shots[1], shots[2], "--missing", "--in-place", "--report", dir / "r.json"}, dir);
  ASSERT_EQ(clean.status, 0) << clean.err;
  dir.Write("shot02.json", "{\"objects\": []}"); // someone worked on it since
  const CliResult dry = RunStandin({"restore", dir / "r.json", "--dry-run"}, dir);
  EXPECT_NE(dry.out.find(shots[0] + ": would be restored"), std::string::npos) << dry.out;
  EXPECT_EQ(TagCount(dir, shots[0]), "") << "a dry run changes nothing";
  const CliResult restore = RunStandin({"restore", dir / "r.json"}, dir);
  EXPECT_EQ(restore.status, 3) << restore.out << restore.err;
  EXPECT_EQ(ReadFile(shots[0]), original);
  EXPECT_EQ(ReadFile(shots[1]), original);
  EXPECT_EQ(ReadFile(shots[2]), "{\"objects\": []}") << "refused: not what the batch wrote";
  EXPECT_NE(restore.err.find(shots[2] + ": not restored: it changed since the batch wrote it"),
            std::string::npos)
      << restore.err;
  EXPECT_NE(restore.out.find("restore: 2 scenes restored, 1 refused"), std::string::npos) << restore.out;
  const CliResult again = RunStandin({"restore", dir / "r.json"}, dir);
  EXPECT_NE(again.out.find(shots[0] + ": already the scene as it was"), std::string::npos) << again.out;
}

RunSettings InDir(bool inDir) {
  RunSettings settings;
  settings.inDir = inDir;
  return settings;
}

// The record says where the batch ran, so restore reads it the same from any
// folder; a record of a version that did not say is read against the current
// folder, as before.
TEST_F(Batch, RestoreWorksFromAnyFolder) {
  struct Case {
    const char* what;
    bool recorded; // the report keeps its "ranIn"
    bool inDir;    // restore runs in the batch's folder
    int status;
  };
  for (const Case& c :
       std::initializer_list<Case>{{"from the batch's folder", true, true, 0},
                                   {"from another folder", true, false, 0},
                                   {"an older report, from the batch's folder", false, true, 0},
                                   {"an older report, from another folder", false, false, 2}}) {
    SCOPED_TRACE(c.what);
    CliDir run;
    const std::string original = TagScene(3);
    run.Write("a/s1.json", original);
    run.Write("s2.json", original);
    const CliResult clean =
        RunStandin({"clean", "a/s1.json", "./s2.json", "--missing", "--in-place", "--report", "r.json"}, run,
                   "", InDir(true));
    ASSERT_EQ(clean.status, 0) << clean.err;
    Json report = Json::parse(ReadFile(run / "r.json"));
    EXPECT_EQ(report["ranIn"], fs::canonical(run.path()).string());
    EXPECT_EQ(report["folders"], Json::array({fs::canonical(run.path()).string()}))
        << "the folders that hold the inputs, none inside another";
    EXPECT_EQ(report["files"][0]["file"], "a/s1.json") << "paths stay as typed";
    if (!c.recorded) {
      report.erase("ranIn");
      report.erase("folders");
      run.Write("r.json", report.dump());
    }
    const CliResult restore = RunStandin({"restore", run / "r.json"}, run, "", InDir(c.inDir));
    EXPECT_EQ(restore.status, c.status) << restore.out << restore.err;
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(run / "a/s1.json"), original);
      EXPECT_EQ(ReadFile(run / "s2.json"), original);
      EXPECT_NE(restore.out.find("a/s1.json: restored from a/s1.json.bak"), std::string::npos)
          << "named as recorded: " << restore.out;
    }
  }
}

// An object that moves up in one run and is removed in a later one of the
// same scene is not counted as moved up; the temporary file of a killed run
// is removed even when its process id now belongs to a live process, and
// never while its writer holds it.
TEST_F(Batch, MovedThenRemovedAndTemporaryFilesOfKilledRuns) {
  const std::string scene = dir.Write("nest.json", R"({"plugins": [{"id": 5159, "type": 5, "name": "Cube"}],
      "objects": [
      {"name": "A", "type": 900001, "children": [
        {"name": "X", "type": 900002, "children": [ {"name": "C", "type": 5159} ]} ]} ]})");
  const CliResult result =
      RunStandin({"clean", scene, "--missing", "-o", dir / "out.json", "--report", dir / "r.json"}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("  in all: moved up 1 object: 1 object of 5159\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(Json::parse(ReadFile(dir / "r.json"))["summary"]["movedUp"], 1);

  const std::string live = dir.Write(".out.json.standin-1.tmp", "left by a killed run"); // pid 1 lives
  const std::string heldTemp = dir.Write(".out.json.standin-2.tmp", "being written");
  const int held = open(heldTemp.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(RunStandin({"clean", scene, "--missing", "-o", dir / "out.json"}, dir).status, 0);
  close(held);
  EXPECT_FALSE(fs::exists(live)) << "nobody holds it: a killed run's";
  EXPECT_TRUE(fs::exists(heldTemp)) << "its writer holds it";
}

// The entries of a folder, by name (links not followed).
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Waits (at most 60 s) until a batch's work folder in `tmp` is there with its
// `.owner`; answers its path.
std::string WaitForWorkFolder(const std::string& tmp) {
  for (int i = 0; i < 12000; ++i) {
    for (const auto& entry : fs::directory_iterator(tmp))
      if (entry.path().filename().string().rfind(".standin-clean-", 0) == 0 &&
          fs::exists(entry.path() / ".owner") && fs::exists(entry.path() / "0.out"))
        return entry.path().string();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// A batch's work folder in the temporary folder: the next batch removes those
// whose run is gone (nobody holds their `.owner`) and nothing else named so.
// A case lays out one entry below tmp/ (its name as `make` gets it is
// relative to the scratch folder) and says whether it stays.
TEST_F(Batch, WorkFoldersOfKilledRunsAreReclaimedAndNothingElse) {
  const std::string outside = dir.Write("outside/keep.txt", "not the run's");
  // A work folder as a run leaves it: `.owner`, listings, a folder, a link.
  const auto workFolder = [&](const std::string& name) {
    dir.Write(name + "/.owner", "");
    dir.Write(name + "/0.out", std::string(75, 'x'));
    dir.Write(name + "/sub/1.runs", "[]");
    fs::create_directory_symlink(dir / "outside", dir / (name + "/outside"));
  };
  int held = -1;
  struct Case {
    const char* name; // below tmp/
    const char* rule;
    std::function<void(const std::string&)> make;
    bool stays;
    bool needsRoot = false;
  };
  const std::vector<Case> cases = {
      {".standin-clean-dead01", "a killed run's: nobody holds its lock; a link inside is not followed",
       workFolder, false},
      {".standin-clean-live01", "a live run's: its lock is held",
       [&](const std::string& name) {
         workFolder(name);
         held = open((dir / (name + "/.owner")).c_str(), O_RDONLY);
         ASSERT_EQ(flock(held, LOCK_EX), 0);
       },
       true},
      {".standin-clean-link01", "a symbolic link named like ours, to a folder like ours",
       [&](const std::string& name) {
         workFolder("target");
         fs::create_directory_symlink(dir / "target", dir / name);
       },
       true},
      {".standin-clean-file01", "a file named like ours",
       [&](const std::string& name) { dir.Write(name, "a file"); }, true},
      {".standin-clean-old001", "no `.owner`: one being made now, or an earlier version's",
       [&](const std::string& name) { dir.Write(name + "/0.out", "x"); }, true},
      {".standin-clean-olink1", "its `.owner` is a symbolic link",
       [&](const std::string& name) {
         dir.Write(name + "/0.out", "x");
         fs::create_symlink(outside, dir / (name + "/.owner"));
       },
       true},
      {".standin-clean-long001", "not a name a run gives: one character more", workFolder, true},
      {".standin-report-dead01", "another command's", workFolder, true},
      {".standin-clean-user01", "another user's",
       [&](const std::string& name) {
         workFolder(name);
         ASSERT_EQ(lchown((dir / name).c_str(), 4321, 4321), 0);
       },
       true, true},
  };
  fs::create_directories(dir / "tmp");
  std::set<std::string> kept;
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0)
      continue; // only a superuser can make another user's folder
    c.make(std::string("tmp/") + c.name);
    if (c.stays)
      kept.insert(c.name);
  }
  const std::string shot = Shots(1, 3)[0];
  const CliResult result =
      RunStandin({"clean", shot, "--missing", "-n"}, dir, "", {.env = {"TMPDIR=" + dir / "tmp"}});
  close(held);
  EXPECT_EQ(result.status, 0) << result.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const bool there =
        fs::symlink_status(dir / (std::string("tmp/") + c.name)).type() != fs::file_type::not_found;
    EXPECT_EQ(there, kept.count(c.name) != 0) << c.name << (there ? " was kept" : " was removed");
  }
  EXPECT_EQ(Entries(dir / "tmp"), kept) << "the run's own folder goes too";
  EXPECT_EQ(ReadFile(outside), "not the run's") << "a link inside is removed, not followed";
  EXPECT_EQ(Entries(dir / "target"), (std::set<std::string>{".owner", "0.out", "outside", "sub"}))
      << "a link named like ours is not followed";
  EXPECT_EQ(Entries(dir / "tmp/.standin-clean-live01").size(), 4u) << "a live run's folder is left whole";
}

// A batch that is killed (SIGKILL) leaves its work folder; a batch running
// beside it leaves it alone, and the next batch after the kill removes it.
TEST_F(Batch, AKilledBatchsWorkFolderGoesWithTheNextRunOnly) {
  const std::string tmp = dir / "tmp";
  fs::create_directories(tmp);
  std::vector<std::string> args = {"clean", "--missing", "-n", "-j", "1"};
  const std::vector<std::string> shots = Shots(40, 20000);
  args.insert(args.end(), shots.begin(), shots.end());
  const RunSettings inTmp{.env = {"TMPDIR=" + tmp}};
  StandinProcess first(args, dir, inTmp);
  const std::string work = WaitForWorkFolder(tmp);
  ASSERT_FALSE(work.empty()) << "the batch works in the temporary folder";

  const std::string small = dir.Write("small.json", TagScene(3));
  const CliResult beside = RunStandin({"clean", small, "--missing", "-n"}, dir, "", inTmp);
  EXPECT_EQ(beside.status, 0) << "two runs at once both work: " << beside.err;
  EXPECT_TRUE(fs::exists(work)) << "a running batch's folder stays";

  first.SignalGroup(SIGKILL);
  EXPECT_EQ(first.Wait().status, -1);
  ASSERT_TRUE(fs::exists(work)) << "a killed batch cannot remove its folder";
  const CliResult next = RunStandin({"clean", small, "--missing", "-n"}, dir, "", inTmp);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(fs::exists(work)) << "the next batch removes it";
  EXPECT_TRUE(Entries(tmp).empty());
}

} // namespace
} // namespace standin::test
