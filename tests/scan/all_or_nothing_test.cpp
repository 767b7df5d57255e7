// All or nothing when the host fails a run: each session below runs once as
// it should, then again with the N-th host allocation of its "Process"
// failing, for every N up to the run's last allocation; likewise with the
// N-th undo entry, detach or move that the host refuses; and with the N-th
// allocation the host makes for itself inside a call that changes the scene
// (std::bad_alloc, answered as that call refused). Whatever fails,
// the run neither crashes nor breaks the contract nor leaks, and the scene is
// either as before or as after the complete run; a run that could not finish
// says so and shows no not-found row. A refused call always stops a removal:
// the node it was for is never deleted regardless.
//
// Each session runs on two hosts: one with the edit area, and an older one
// without it, which can neither move objects nor cancel an undo bracket.
// There a removal that would move objects stops before it changes anything,
// memory that fails still changes nothing, and a refusal after deletions
// leaves them as one undo step, and says so.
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
// shaders deep, a shader that a layer links and a channel holds (in M0 the
// channel comes first, in Mat2 the layer), videoposts; two objects and two
// materials selected.
constexpr const char* kScene = R"({
  "plugins": [],
  "objects": [
    {"name": "Gen", "type": 1077777, "selected": true, "tags": [{"name": "T1", "type": 1077777}], "children": [
      {"name": "Cube", "type": 5159, "tags": [{"name": "T2", "type": 1077777}],
       "children": [{"name": "Lid", "type": 1077777}]},
      {"name": "Light", "type": 5102}]},
    {"name": "Top", "type": 5140, "selected": true, "tags": [{"name": "T3", "type": 1077777}]}],
  "materials": [
    {"name": "M0", "type": 5703,
     "channels": {"2": {"name": "S5", "type": 1077777, "uid": "s5"},
                  "6": {"name": "L5", "type": 1011123, "layers": [{"kind": 2, "ref": "s5"}]}}},
    {"name": "Mat", "type": 5703, "selected": true,
     "channels": {"0": {"name": "S0", "type": 1077777},
                  "5": {"name": "L", "type": 1011123, "layers": [
                    {"kind": 2, "shader": {"name": "LL", "type": 1011123, "layers": [
                      {"kind": 2, "shader": {"name": "S1", "type": 1077777}}]}},
                    {"kind": 2, "shader": {"name": "S2", "type": 1077777}}]}},
     "reflectance": [{"name": "R", "type": 1077777}, {"name": "RL", "type": 1011123, "layers": [
                      {"kind": 2, "shader": {"name": "S3", "type": 1077777}}]}]},
    {"name": "Mat2", "type": 5703, "selected": true,
     "channels": {"0": {"name": "L2", "type": 1011123, "layers": [{"kind": 2, "ref": "s4"}]},
                  "1": {"name": "S4", "type": 1077777, "uid": "s4"}}}],
  "renderSettings": {"videoposts": [{"name": "V1", "type": 1077777}, {"name": "V2", "type": 1077777}]}
})";

struct Session {
  const char* name;
  Options options;
  bool canStop = true;       // false: the run allocates nothing but its not-found row
  bool movesObjects = false; // the complete run moves objects up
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
    // A note per selected material once a shader was kept, and none before a
    // removal that is taken back.
    {"ShaderRemoveSelectedKeepingLayerShaders",
     {.type = kShader, .action = kRemove, .id = kId, .scope = 2, .keep = true}},
    {"ObjectList", {.type = kObject, .action = kList, .id = kId}},
    {"ObjectRemoveKeepingChildren", {.type = kObject, .action = kRemove, .id = kId}, true, true},
    {"ObjectRemoveSelected", {.type = kObject, .action = kRemove, .id = kId, .scope = 1}, true, true},
    // Top alone: nothing to move up, so an older host removes it too.
    {"ObjectRemoveChildless", {.type = kObject, .action = kRemove, .id = 5140, .scope = 2}},
    {"VideopostList", {.type = kVideoPost, .action = kList, .id = kId}},
    {"VideopostRemove", {.type = kVideoPost, .action = kRemove, .id = kId}, false},
    {"Identify", {.type = kTag, .action = kIdentify, .id = kId}},
};

// What the host can fail: the script's word, the cause the message names
// (null: any, as the call that runs out of memory says), and how many such
// calls a run made.
struct Fault {
  const char* word; // `fail WORD N`
  const char* cause;
  size_t (*count)();
};
const Fault kFaults[] = {
    {"allocation", "the host ran out of memory.", [] { return standin::AllocationCount(); }},
    {"undo", "the host refused to record an undo step.",
     [] { return standin::RefusableCallCount(standin::Refusal::Undo); }},
    {"detach", "the host refused to detach a node.",
     [] { return standin::RefusableCallCount(standin::Refusal::Detach); }},
    {"move", "the host refused to move an object.",
     [] { return standin::RefusableCallCount(standin::Refusal::Move); }},
    {"memory", nullptr, [] { return standin::HostMemoryCount(); }},
};
constexpr size_t kFaultCount = std::size(kFaults);

struct HostKind {
  const char* name;
  bool editArea;
};
const HostKind kHosts[] = {{"host with the edit area", true}, {"older host without the edit area", false}};

const std::string kStopped = "message(48): Orphanex stopped early: ";
const std::string kCannotMove = kStopped + "the host cannot move objects. Nothing was removed.";

// What a Process left behind.
struct Outcome {
  std::string saved;
  std::string undone; // the scene after one undo, when there was a step to undo
  std::vector<std::string> rows;
  std::vector<std::string> messages;
  size_t calls[kFaultCount] = {}; // per fault: the calls the Process made
};

class AllOrNothingTest : public ScanTest, public ::testing::WithParamInterface<Session> {
protected:
  // A fresh host (with or without the edit area), module and scene; with
  // `fault`, the script command `fail WORD n` arms the host just before
  // "Process".
  Outcome RunSession(const HostKind& host, const Fault* fault = nullptr, size_t n = 0) {
    Outcome out;
    Stop();
    standin::LoadOptions options;
    options.editArea = host.editArea;
    Start(ORPHANEX_MODULE_PATH, options);
    Load(kScene);
    Prepare(GetParam().options);
    if (fault != nullptr) {
      std::optional<standin::ScriptCommand> command;
      std::string error;
      EXPECT_TRUE(standin::ParseScriptLine(std::string("fail ") + fault->word + " " + std::to_string(n),
                                           command, error))
          << error;
      EXPECT_TRUE(standin::RunScriptCommand(*command, error)) << error;
    }
    size_t before[kFaultCount];
    for (size_t i = 0; i < kFaultCount; ++i)
      before[i] = kFaults[i].count();
    Process(GetParam().options);
    for (size_t i = 0; i < kFaultCount; ++i)
      out.calls[i] = kFaults[i].count() - before[i];
    standin::FailAllocationAfter(0);
    standin::FailHostMemoryAfter(0);
    for (standin::Refusal call : {standin::Refusal::Undo, standin::Refusal::Detach, standin::Refusal::Move})
      standin::RefuseCallAfter(call, 0);
    out.saved = Saved();
    out.rows = Rows();
    out.messages = Messages();
    if (standin::Undo())
      out.undone = Saved();
    Close(); // gives the rows back before the leak check at unload
    host_->Unload();
    EXPECT_EQ(standin::LiveBlocks(), 0u) << "blocks left in the host allocator";
    return out;
  }
};

TEST_P(AllOrNothingTest, EveryFailureLeavesTheSceneWholeAndSaysSo) {
  const Session& session = GetParam();
  const Options& options = session.options;
  const char* ending = options.action == kRemove ? " Nothing was removed."
                       : options.action == kList ? " The list is incomplete."
                                                 : " The plug-in could not be identified.";
  for (const HostKind& host : kHosts) {
    SCOPED_TRACE(host.name);
    const Outcome complete = RunSession(host);
    Stop();
    Start(ORPHANEX_MODULE_PATH);
    Load(kScene);
    const std::string before = Saved();
    ASSERT_TRUE(complete.messages.empty() || options.action != kList) << "the complete list says nothing";
    ASSERT_GT(complete.calls[0], 0u);
    if (options.action == kRemove) {
      if (!host.editArea && session.movesObjects) {
        // Said before anything changed.
        EXPECT_EQ(complete.messages, std::vector<std::string>{kCannotMove});
        EXPECT_EQ(complete.saved, before);
        EXPECT_TRUE(complete.rows.empty());
        EXPECT_EQ(complete.calls[1], 0u) << "no undo entry was even recorded";
      } else {
        EXPECT_NE(complete.saved, before) << "the complete removal removed";
        EXPECT_EQ(complete.undone, before) << "one undo gives back the scene of before";
        // So that the sweep below refuses each kind of call somewhere.
        EXPECT_GT(complete.calls[1], 0u) << "undo entries recorded";
        EXPECT_GT(complete.calls[2], 0u) << "nodes detached";
        EXPECT_EQ(complete.calls[3] > 0, host.editArea && session.movesObjects) << "objects moved";
      }
    }

    for (size_t f = 0; f < kFaultCount; ++f) {
      const Fault& fault = kFaults[f];
      // The one message of a run that stopped with `outcome`.
      const auto says = [&fault](const std::vector<std::string>& messages, const std::string& outcome) {
        if (messages.size() != 1)
          return false;
        const std::string& message = messages[0];
        if (fault.cause != nullptr)
          return message == kStopped + fault.cause + outcome;
        return message.rfind(kStopped, 0) == 0 && message.size() > kStopped.size() + outcome.size() &&
               message.compare(message.size() - outcome.size(), outcome.size(), outcome) == 0;
      };
      const std::string partOutcome = " Some instances were removed; Undo brings them back.";
      size_t stopped = 0;
      for (size_t n = 1; n <= complete.calls[f] + 1; ++n) {
        SCOPED_TRACE(std::string(fault.word) + " " + std::to_string(n) + " of " +
                     std::to_string(complete.calls[f]));
        const Outcome run = RunSession(host, &fault, n);
        const bool stoppedEarly = says(run.messages, ending);
        // Only an older host, which cannot take deletions back, leaves part of a
        // removal (as one undo step).
        const bool partRemoved = says(run.messages, partOutcome);
        stopped += stoppedEarly || partRemoved ? 1 : 0;
        EXPECT_TRUE(stoppedEarly || partRemoved || run.messages == complete.messages)
            << "messages: " << run.messages.size()
            << (run.messages.empty() ? "" : ", first: " + run.messages[0]);
        if (fault.cause != nullptr && f > 0 && n <= complete.calls[f]) {
          EXPECT_TRUE(stoppedEarly || partRemoved) << "a refused call must stop the run";
        }
        if (options.action == kRemove) {
          if (partRemoved) {
            EXPECT_FALSE(host.editArea) << "a host that can cancel takes everything back";
            EXPECT_NE(run.saved, before);
            EXPECT_EQ(run.undone, before) << "what went is one undo step";
          } else {
            // Untouched and told, or the complete removal (a failure after the
            // walk can only cost the not-found row), which one undo takes back.
            EXPECT_EQ(run.saved, stoppedEarly ? before : complete.saved);
            if (!stoppedEarly && complete.saved != before) {
              EXPECT_EQ(run.undone, before) << "one undo gives back the scene of before";
            }
          }
          if (stoppedEarly || partRemoved) {
            EXPECT_TRUE(run.rows.empty()) << "no row of a removal that did not happen";
          }
        } else {
          EXPECT_EQ(run.saved, before) << "a list or identification changes nothing";
          if (stoppedEarly) {
            for (const std::string& row : run.rows)
              EXPECT_EQ(row.find("not found."), std::string::npos)
                  << "an incomplete list shows no not-found row";
            // It may miss rows, never misplace one: what it shows is the
            // complete list with rows left out.
            size_t kept = 0;
            for (const std::string& row : complete.rows)
              kept += kept < run.rows.size() && run.rows[kept] == row ? 1 : 0;
            EXPECT_EQ(kept, run.rows.size()) << "a row the complete list does not have where it is shown";
          } else {
            EXPECT_EQ(run.rows, complete.rows);
          }
        }
      }
      if (f == 0 && session.canStop && !(!host.editArea && session.movesObjects)) {
        EXPECT_GT(stopped, 0u) << "no allocation failure stopped the run";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, AllOrNothingTest, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace scantest
