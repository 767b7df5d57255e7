// The benchmarks' host-side references (bench/references.h) make the
// boundary calls the module makes: every call of a timed region is logged by
// function on both sides (boundary_calls.h), on small scenes of the
// benchmarks' shapes and on mixed ones, and
// - every function has the same count on both sides, except the calls the
//   module makes as a dialog (kDialogCalls), which a reference leaves out;
//   those must not grow with the scene;
// - the walk's calls come in the same order on both sides.
// The former collect-then-delete reference makes the same calls in another
// order, and the order check must see it.
//
// To add a case: a row of kCases (a scene builder, the dialog's options and
// the two sides' runs). The test prints each case's table of counts.
#include "references.h"
#include "test/boundary_calls.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace bench {
namespace {

// Calls the module makes as a dialog, a few a run whatever the scene holds:
// its document, its options, the warning and its text, pausing the host's
// activity, storage for its rows and walks, and showing the list. A
// reference leaves them out (the module's timed figure includes them).
const std::set<std::string> kDialogCalls = {
    "document.active",  "dialog.getInt",   "dialog.getNumber",      "dialog.setValue",
    "dialog.enable",    "gui.messageBox",  "gui.pauseHostActivity", "text.fromLiteral",
    "text.fromInteger", "text.join",       "text.release",          "text.utf8",
    "text.length",      "memory.allocate", "memory.release",        "treeView.setRoot",
    "treeView.refresh", "element.redraw"};

struct Calls {
  std::vector<size_t> counts;
  std::vector<uint16_t> sequence;
};

// The calls of the timed regions inside `run`.
Calls Recorded(const std::function<void()>& run) {
  calls::Log& log = calls::TheLog();
  std::fill(log.counts.begin(), log.counts.end(), 0);
  log.sequence.clear();
  RegionObserver() = [](bool begun) { calls::TheLog().recording = begun; };
  run();
  RegionObserver() = nullptr;
  log.recording = false;
  return {log.counts, log.sequence};
}

size_t CountOf(const Calls& calls, size_t id) {
  return id < calls.counts.size() ? calls.counts[id] : 0;
}

bool IsDialogCall(uint16_t id) {
  return kDialogCalls.count(calls::TheLog().names[id]) != 0;
}

// The walk's calls in order: the module's without its dialog calls.
std::vector<uint16_t> WalkSequence(const Calls& calls) {
  std::vector<uint16_t> walk;
  for (uint16_t id : calls.sequence)
    if (!IsDialogCall(id))
      walk.push_back(id);
  return walk;
}

// The first place where two sequences part, as a readable line.
std::string FirstDifference(const std::vector<uint16_t>& module, const std::vector<uint16_t>& reference) {
  const auto& names = calls::TheLog().names;
  const size_t n = std::min(module.size(), reference.size());
  for (size_t i = 0; i < n; ++i)
    if (module[i] != reference[i])
      return "call " + std::to_string(i) + ": module " + names[module[i]] + ", reference " +
             names[reference[i]];
  if (module.size() != reference.size())
    return "one side ends at call " + std::to_string(n) + " (module " + std::to_string(module.size()) +
           " calls, reference " + std::to_string(reference.size()) + ")";
  return "";
}

void PrintTable(const std::string& title, const Calls& module, const Calls& reference) {
  const auto& names = calls::TheLog().names;
  std::cout << title << "\n  function                      module  reference\n";
  for (size_t id = 0; id < names.size(); ++id) {
    const size_t m = CountOf(module, id), r = CountOf(reference, id);
    if (m == 0 && r == 0)
      continue;
    std::printf("  %-28s %7zu %10zu%s\n", names[id].c_str(), m, r,
                IsDialogCall(uint16_t(id)) ? "  (the dialog's own)"
                : m != r                   ? "  DIFFERS"
                                           : "");
  }
  std::cout.flush();
}

// ---- scenes -------------------------------------------------------------------

// Objects with none, one or two tags of the plug-in and tags of another
// plug-in, nested three deep: 6 tags of the plug-in.
void BuildMixedTags(size_t) {
  OxDocument* doc = FreshDocument();
  auto object = [&](OxNode* parent, const char* name, std::initializer_list<int32_t> tags) {
    OxNode* node = standin::AddObject(doc, parent, name, kObjectType);
    for (int32_t type : tags)
      if (node == nullptr || standin::AddTag(node, "T", type) == nullptr)
        Fail("cannot build the mixed tag scene");
    return node;
  };
  constexpr int32_t kOther = 5612;
  OxNode* a = object(nullptr, "A", {kPluginId, kOther, kPluginId});
  OxNode* b = object(a, "B", {});
  object(b, "C", {kPluginId});
  object(nullptr, "D", {kOther});
  OxNode* e = object(nullptr, "E", {});
  object(e, "F", {kPluginId});
  object(e, "G", {kPluginId, kPluginId});
}

// Shaders of the plug-in in a channel, in the reflectance (held, and inside
// a layer shader held there, beside an empty link, a value and a layer of
// another kind) and two layer shaders deep; shaders of another plug-in; a
// material without shaders: 4 shaders of the plug-in, none shared.
void BuildMixedShaders(size_t) {
  OxDocument* doc = FreshDocument();
  OxNode* m0 = standin::AddMaterial(doc, "M0", kMaterialType);
  bool ok = standin::SetChannelShader(m0, 0, "G", kPluginId) != nullptr &&
            standin::AddReflectanceShader(m0, "RG", kPluginId) != nullptr;
  OxNode* layer = standin::AddReflectanceShader(m0, "RL", OX_TYPE_LAYER_SHADER);
  ok = ok && layer != nullptr && standin::AddLayerEmpty(layer) && standin::AddLayerValue(layer, 5) &&
       standin::AddLayerOther(layer, 1) && standin::AddLayerShader(layer, "RLG", kPluginId) != nullptr &&
       standin::AddReflectanceShader(m0, "RN", kNoiseType) != nullptr;
  OxNode* m1 = standin::AddMaterial(doc, "M1", kMaterialType);
  OxNode* outer = standin::SetChannelShader(m1, 6, "L", OX_TYPE_LAYER_SHADER);
  OxNode* inner = outer != nullptr ? standin::AddLayerShader(outer, "Lin", OX_TYPE_LAYER_SHADER) : nullptr;
  ok = ok && inner != nullptr && standin::AddLayerShader(inner, "LG", kPluginId) != nullptr &&
       standin::SetChannelShader(m1, 2, "N", kNoiseType) != nullptr &&
       standin::AddMaterial(doc, "M2", kMaterialType) != nullptr;
  if (!ok)
    Fail("cannot build the mixed shader scene");
}

// ---- cases ----------------------------------------------------------------------

struct Case {
  const char* name;
  std::function<void(size_t)> build;   // the scene at a size
  std::function<size_t(size_t)> items; // rows listed or nodes removed at that size
  Options options;
  std::function<void(size_t)> module;
  std::function<void(size_t)> reference;
};

void ModuleListRun(size_t rows) {
  ModuleList(rows, "module list");
}
void ModuleRemoveRun(size_t removed) {
  ModuleRemoveUndo(removed, "module removal");
}

const Options kTagList{.type = kTag, .action = kList};
const Options kTagRemove{.type = kTag, .action = kRemove, .warn = true};
const Options kShaderList{.type = kShader, .action = kList};
const Options kShaderRemove{.type = kShader, .action = kRemove, .warn = true};

size_t Same(size_t n) {
  return n;
}
size_t Six(size_t) {
  return 6;
}
size_t Four(size_t) {
  return 4;
}

const Case kCases[] = {
    // The benchmarks' own shapes, small.
    {"TagList/flat", [](size_t n) { BuildTagScene(n, kFlat); }, Same, kTagList, ModuleListRun,
     [](size_t n) { TagListReference(n); }},
    {"TagList/chain", [](size_t n) { BuildTagScene(n, kChain); }, Same, kTagList, ModuleListRun,
     [](size_t n) { TagListReference(n); }},
    {"TagRemoveUndo/flat", [](size_t n) { BuildTagScene(n, kFlat); }, Same, kTagRemove, ModuleRemoveRun,
     [](size_t n) { ReferenceRemoveUndo(TagRemovalWalk(), n, "tag removal reference"); }},
    {"TagRemoveUndo/chain", [](size_t n) { BuildTagScene(n, kChain); }, Same, kTagRemove, ModuleRemoveRun,
     [](size_t n) { ReferenceRemoveUndo(TagRemovalWalk(), n, "tag removal reference"); }},
    {"ShaderList", BuildShaderScene, Same, kShaderList, ModuleListRun,
     [](size_t n) { ShaderListReference(n); }},
    {"ShaderRemoveUndo", BuildShaderScene, Same, kShaderRemove, ModuleRemoveRun,
     [](size_t n) { ReferenceRemoveUndo(ShaderRemovalWalk(), n, "shader removal reference"); }},
    // Mixed scenes: every branch of the walks.
    {"TagList/mixed", BuildMixedTags, Six, kTagList, ModuleListRun, [](size_t) { TagListReference(6); }},
    {"TagRemoveUndo/mixed", BuildMixedTags, Six, kTagRemove, ModuleRemoveRun,
     [](size_t) { ReferenceRemoveUndo(TagRemovalWalk(), 6, "tag removal reference"); }},
    {"ShaderList/mixed", BuildMixedShaders, Four, kShaderList, ModuleListRun,
     [](size_t) { ShaderListReference(4); }},
    {"ShaderRemoveUndo/mixed", BuildMixedShaders, Four, kShaderRemove, ModuleRemoveRun,
     [](size_t) { ReferenceRemoveUndo(ShaderRemovalWalk(), 4, "shader removal reference"); }},
};

// Both sides on the case's scene at size n, after one untimed run of each as
// MeasurePaired makes (the module's storage has grown, each side has found
// the host's layer shader library once).
std::pair<Calls, Calls> RunBoth(const Case& c, size_t n) {
  c.build(n);
  Prepare(c.options);
  c.module(c.items(n));
  c.reference(n);
  const Calls module = Recorded([&] { c.module(c.items(n)); });
  const Calls reference = Recorded([&] { c.reference(n); });
  return {module, reference};
}

class Environment : public testing::Environment {
public:
  void SetUp() override {
    HostLoadOptions().adjustTables = calls::Install;
    TheHost();
  }
  void TearDown() override { EndHost(); }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

TEST(ReferenceCalls, SameCallsAsTheModuleFunctionByFunction) {
  constexpr size_t kSize = 24;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto [module, reference] = RunBoth(c, kSize);
    PrintTable(std::string(c.name) + " at " + std::to_string(kSize), module, reference);
    const auto [moduleTwice, referenceTwice] = RunBoth(c, 2 * kSize);
    const auto& names = calls::TheLog().names;
    size_t walkCalls = 0;
    for (size_t id = 0; id < names.size(); ++id) {
      const size_t m = CountOf(module, id), r = CountOf(reference, id);
      if (IsDialogCall(uint16_t(id))) {
        EXPECT_EQ(r, 0u) << names[id] << ": a reference makes no call of the dialog's own";
        EXPECT_EQ(CountOf(moduleTwice, id), m)
            << names[id] << ": the module's dialog calls must not grow with the scene (" << kSize << " and "
            << 2 * kSize << " items)";
        continue;
      }
      EXPECT_EQ(m, r) << names[id] << ": the reference must make this call as often as the module";
      walkCalls += r;
    }
    EXPECT_GT(walkCalls, c.items(kSize)) << "the walk made calls at all";
    const std::vector<uint16_t> moduleWalk = WalkSequence(module);
    EXPECT_EQ(moduleWalk, reference.sequence) << "the walk's calls in another order; first difference: "
                                              << FirstDifference(moduleWalk, reference.sequence);
  }
}

// The former reference deletes after the walk: the same calls, in another
// order. The order check must tell them apart, or it proves nothing.
TEST(ReferenceCalls, CollectingFirstIsTheSameCallsInAnotherOrder) {
  constexpr size_t kSize = 8;
  struct Variant {
    const char* name;
    void (*build)(size_t);
    Options options;
    std::function<void(size_t)> collectFirst;
  };
  const Variant variants[] = {
      {"TagRemoveUndo/flat", [](size_t n) { BuildTagScene(n, kFlat); }, kTagRemove,
       [](size_t n) { ReferenceCollectThenRemoveUndo(TagRemovalWalk(), n, "collect first"); }},
      {"ShaderRemoveUndo", BuildShaderScene, kShaderRemove,
       [](size_t n) { ReferenceCollectThenRemoveUndo(ShaderRemovalWalk(), n, "collect first"); }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    v.build(kSize);
    Prepare(v.options);
    ModuleRemoveRun(kSize);
    v.collectFirst(kSize);
    const Calls module = Recorded([&] { ModuleRemoveRun(kSize); });
    const Calls collected = Recorded([&] { v.collectFirst(kSize); });
    for (size_t id = 0; id < calls::TheLog().names.size(); ++id) {
      if (IsDialogCall(uint16_t(id)))
        continue;
      EXPECT_EQ(CountOf(module, id), CountOf(collected, id)) << calls::TheLog().names[id];
    }
    EXPECT_NE(WalkSequence(module), collected.sequence) << "the order check cannot see a reordering";
  }
}

} // namespace
} // namespace bench
