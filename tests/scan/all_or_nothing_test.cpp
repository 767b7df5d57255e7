// All or nothing when the host refuses memory: each session below runs once
// as it should, then again with the N-th host allocation of its "Process"
// failing, for every N up to the run's last allocation. Whatever fails, the
// run neither crashes nor breaks the contract nor leaks, and the scene is
// either as before or as after the complete run; a run that could not finish
// says so and shows no not-found row.
//
// A new session: a row in kSessions (a scene, the options of its Process).
#include "runtime/runtime.h"
#include "scan/scan_fixture.h"
#include "scene/world.h"
#include "script/script.h"

#include <optional>

namespace scantest {
namespace {

constexpr int32_t kId = 1077777;

// Instances of every kind: tags at two depths, an object above the user's
// own objects, shaders in a channel, in reflectance entries and two layer
// shaders deep, videoposts; two objects and a material selected.
constexpr const char* kScene = R"({
  "plugins": [],
  "objects": [
    {"name": "Gen", "type": 1077777, "selected": true, "tags": [{"name": "T1", "type": 1077777}], "children": [
      {"name": "Cube", "type": 5159, "tags": [{"name": "T2", "type": 1077777}],
       "children": [{"name": "Lid", "type": 1077777}]},
      {"name": "Light", "type": 5102}]},
    {"name": "Top", "type": 5140, "selected": true, "tags": [{"name": "T3", "type": 1077777}]}],
  "materials": [
    {"name": "Mat", "type": 5703, "selected": true,
     "channels": {"0": {"name": "S0", "type": 1077777},
                  "5": {"name": "L", "type": 1011123, "layers": [
                    {"kind": 2, "shader": {"name": "LL", "type": 1011123, "layers": [
                      {"kind": 2, "shader": {"name": "S1", "type": 1077777}}]}},
                    {"kind": 2, "shader": {"name": "S2", "type": 1077777}}]}},
     "reflectance": [{"name": "R", "type": 1077777}, {"name": "RL", "type": 1011123, "layers": [
                      {"kind": 2, "shader": {"name": "S3", "type": 1077777}}]}]},
    {"name": "Mat2", "type": 5703, "channels": {"1": {"name": "S4", "type": 1077777}}}],
  "renderSettings": {"videoposts": [{"name": "V1", "type": 1077777}, {"name": "V2", "type": 1077777}]}
})";

struct Session {
  const char* name;
  Options options;
  bool canStop = true; // false: the run allocates nothing but its not-found row
};

void PrintTo(const Session& s, std::ostream* os) {
  *os << s.name;
}

const Session kSessions[] = {
    {"TagList", {.type = kTag, .action = kList, .id = kId}},
    {"TagListSelected", {.type = kTag, .action = kList, .id = kId, .scope = 1}},
    {"TagRemove", {.type = kTag, .action = kRemove, .id = kId}},
    {"TagRemoveSelected", {.type = kTag, .action = kRemove, .id = kId, .scope = 2}},
    {"ShaderList", {.type = kShader, .action = kList, .id = kId}},
    {"ShaderRemove", {.type = kShader, .action = kRemove, .id = kId}},
    {"ShaderRemoveSelected", {.type = kShader, .action = kRemove, .id = kId, .scope = 2}},
    {"ShaderRemoveKeepingLayerShaders", {.type = kShader, .action = kRemove, .id = kId, .keep = true}},
    {"ObjectList", {.type = kObject, .action = kList, .id = kId}},
    {"ObjectRemoveKeepingChildren", {.type = kObject, .action = kRemove, .id = kId}},
    {"ObjectRemoveSelected", {.type = kObject, .action = kRemove, .id = kId, .scope = 1}},
    {"VideopostList", {.type = kVideoPost, .action = kList, .id = kId}},
    {"VideopostRemove", {.type = kVideoPost, .action = kRemove, .id = kId}, false},
    {"Identify", {.type = kTag, .action = kIdentify, .id = kId}},
};

// What a Process left behind.
struct Outcome {
  std::string saved;
  std::vector<std::string> rows;
  std::vector<std::string> messages;
  size_t allocations = 0;
};

class AllOrNothingTest : public ScanTest, public ::testing::WithParamInterface<Session> {
protected:
  // A fresh host, module and scene; `failAt` arms the allocator through the
  // script command just before "Process" (0: nothing fails).
  Outcome RunSession(size_t failAt) {
    Outcome out;
    Stop();
    Start(ORPHANEX_MODULE_PATH);
    Load(kScene);
    Prepare(GetParam().options);
    std::optional<standin::ScriptCommand> command;
    std::string error;
    EXPECT_TRUE(standin::ParseScriptLine("fail allocation " + std::to_string(failAt), command, error))
        << error;
    EXPECT_TRUE(standin::RunScriptCommand(*command, error)) << error;
    const size_t allocations = standin::AllocationCount();
    Process(GetParam().options);
    out.allocations = standin::AllocationCount() - allocations;
    standin::FailAllocationAfter(0);
    out.saved = Saved();
    out.rows = Rows();
    out.messages = Messages();
    Close(); // gives the rows back before the leak check at unload
    host_->Unload();
    EXPECT_EQ(standin::LiveBlocks(), 0u) << "blocks left in the host allocator";
    return out;
  }
};

TEST_P(AllOrNothingTest, EveryFailedAllocationLeavesTheSceneWholeAndSaysSo) {
  const Options& options = GetParam().options;
  const Outcome complete = RunSession(0);
  Stop();
  Start(ORPHANEX_MODULE_PATH);
  Load(kScene);
  const std::string before = Saved();
  ASSERT_TRUE(complete.messages.empty() || options.action != kList) << "the complete list says nothing";
  ASSERT_GT(complete.allocations, 0u);

  const std::string prefix = "message(48): Orphanex stopped early: the host ran out of memory.";
  const char* ending = options.action == kRemove ? " Nothing was removed."
                       : options.action == kList ? " The list is incomplete."
                                                 : " The plug-in could not be identified.";
  size_t stopped = 0;
  for (size_t n = 1; n <= complete.allocations + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(complete.allocations));
    const Outcome run = RunSession(n);
    const bool stoppedEarly = run.messages == std::vector<std::string>{prefix + ending};
    stopped += stoppedEarly ? 1 : 0;
    EXPECT_TRUE(stoppedEarly || run.messages == complete.messages) << "messages: " << run.messages.size();
    if (options.action == kRemove) {
      // Untouched and told, or the complete removal (a failure after the
      // walk can only cost the not-found row).
      EXPECT_EQ(run.saved, stoppedEarly ? before : complete.saved);
      if (stoppedEarly) {
        EXPECT_TRUE(run.rows.empty()) << "no row of a removal that did not happen";
      }
    } else {
      EXPECT_EQ(run.saved, before) << "a list or identification changes nothing";
      if (stoppedEarly) {
        for (const std::string& row : run.rows)
          EXPECT_EQ(row.find("not found."), std::string::npos) << "an incomplete list shows no not-found row";
      } else {
        EXPECT_EQ(run.rows, complete.rows);
      }
    }
  }
  if (GetParam().canStop) {
    EXPECT_GT(stopped, 0u) << "no allocation failure stopped the run";
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, AllOrNothingTest, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace scantest
