// Work over many files in worker processes (cli/jobs.h): results in order
// whatever order the workers end in, a memory bound on what runs at once,
// and a worker that dies reported as such. And the names a batch passes over
// as backups of ours (core/atomic_file.h).
#include "cli/jobs.h"
#include "core/atomic_file.h"
#include "support/files.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;
using namespace standin::cli;

// Each item marks itself running in `folder` while it works and answers how
// many were running then, itself included.
std::string Crowd(const fs::path& folder, size_t i) {
  const fs::path mark = folder / std::to_string(i);
  { std::ofstream(mark.string()) << i; }
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  size_t running = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
    ++running;
  fs::remove(mark);
  return std::to_string(running);
}

TEST(Jobs, AMemoryBoundRunsOnlyWhatFitsAndKeepsTheOrder) {
  struct Case {
    const char* rule;
    uint64_t memory; // the bound; each item needs 6
    size_t mostAtOnce;
  };
  const Case cases[] = {
      {"two items of 6 do not fit in 10: one at a time", 10, 1},
      {"one item bigger than the bound still runs, alone", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    test_support::TempDir dir("standin-jobs-");
    JobPlan plan;
    plan.jobs = 4;
    plan.memory = c.memory;
    plan.cost = [](size_t) { return uint64_t{6}; };
    std::vector<size_t> order;
    size_t most = 0;
    const size_t started = ForEachInOrder(
        6, plan, [&](size_t i) { return Crowd(dir.path(), i); },
        [&](size_t i, const JobResult& result) {
          EXPECT_TRUE(result.ok) << result.failure;
          order.push_back(i);
          most = std::max(most, static_cast<size_t>(std::stoul(result.data)));
          return true;
        });
    EXPECT_EQ(started, 6u);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5})) << "handed on in order";
    EXPECT_LE(most, c.mostAtOnce) << "never more at once than the memory allows";
  }
}

TEST(Jobs, AWorkerThatDiesIsReportedAndTheOthersGoOn) {
  JobPlan plan;
  plan.jobs = 2;
  plan.isolate = true;
  std::vector<std::string> seen;
  ForEachInOrder(
      3, plan,
      [](size_t i) {
        if (i == 1)
          std::raise(SIGKILL);
        return std::to_string(i);
      },
      [&](size_t i, const JobResult& result) {
        seen.push_back(result.ok ? result.data : "died: " + result.failure);
        EXPECT_EQ(result.signalled, i == 1);
        return true;
      });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "0");
  EXPECT_NE(seen[1].find("died: its process ended by signal 9"), std::string::npos) << seen[1];
  EXPECT_EQ(seen[2], "2");
}

TEST(Backups, OnlyOurNamesBesideTheirSceneAreBackups) {
  test_support::TempDir dir("standin-backups-");
  const std::string scene = dir.Write("shot.json", "{}");
  dir.Write("other.bak", "x");
  struct Case {
    const char* name;
    bool backup;
  };
  const Case cases[] = {
      {"shot.json.bak", true},     // the first backup, there or not
      {"shot.json.bak.2", true},   // a later one
      {"shot.json.bak.17", true},  //
      {"other.bak", false},        // no "other" beside it
      {"shot.json.bakx", false},   // not our name
      {"shot.json.bak.2x", false}, //
      {".bak", false},             // no scene name at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BackupOf(dir.path().string() + "/" + c.name), c.backup ? scene : std::string());
  }
}

// Restore takes back only a name KeepBackup gives: exactly, with no other
// spelling of its number.
TEST(Backups, OnlyTheNamesKeepBackupGivesAreAScenesBackup) {
  const struct {
    const char* name;
    bool backup;
  } cases[] = {
      {"s.json.bak", true},     {"s.json.bak.2", true},      {"s.json.bak.9999", true},
      {"s.json.bak.1", false},  {"s.json.bak.0", false},     {"s.json.bak.02", false},
      {"s.json.bak.+3", false}, {"s.json.bak.10000", false}, {"s.json.bak.", false},
      {"s.json.bak2", false},   {"s.json.bak.2x", false},    {"t.json.bak", false},
      {"s.json", false},        {"s.json.bakery", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsBackupNameOf("s.json", c.name), c.backup) << c.name;
}

} // namespace
} // namespace standin::test
