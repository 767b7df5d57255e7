// The tag scan through the boundary against its host-side reference (see
// MeasurePaired): a million objects with one tag of the plug-in each, flat
// and as a chain a million levels deep. The list run is "Process" with
// "Generate List"; the removal is "Process" with "Remove Plugin", the warning
// answered Yes, then one undo in the host.
#include "bench_support.h"

#include <vector>

namespace bench {
namespace {

constexpr size_t kObjects = 1000000;

enum Shape : int { kFlat, kChain };

// The scene of the last benchmark is kept while the next one uses the same
// shape (removal plus undo leaves it as it was).
void EnsureScene(Shape shape) {
  static int built = -1;
  if (built == shape)
    return;
  OxDocument* doc = FreshDocument();
  OxNode* parent = nullptr;
  for (size_t i = 0; i < kObjects; ++i) {
    OxNode* object =
        standin::AddObject(doc, shape == kChain ? parent : nullptr, "O" + std::to_string(i), kObjectType);
    if (object == nullptr || standin::AddTag(object, "T" + std::to_string(i), kPluginId) == nullptr)
      Fail("cannot build the tag scene");
    parent = object;
  }
  built = shape;
}

// The boundary calls of a tag walk, made by the host side itself: first
// object, then per object the tags of the type, first child and next sibling
// (pre-order, with a stack of runs as the module keeps).
template <class Visit> void WalkTags(Visit&& visit) {
  static const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  static const auto& objects = AreaOf<OxObjectArea>(OX_AREA_OBJECT);
  static const auto& documents = AreaOf<OxDocumentArea>(OX_AREA_DOCUMENT);
  static std::vector<OxNode*> runs;
  runs.assign(1, documents.firstObject(standin::ActiveDocument()));
  while (!runs.empty()) {
    OxNode* object = runs.back();
    if (object == nullptr) {
      runs.pop_back();
      if (!runs.empty())
        runs.back() = nodes.next(runs.back());
      continue;
    }
    int32_t count = 0;
    OxNode* const* tags = objects.tagsOfType(object, kPluginId, &count);
    for (int32_t i = 0; i < count; ++i)
      visit(object, tags[i]);
    if (OxNode* child = nodes.firstChild(object))
      runs.push_back(child);
    else
      runs.back() = nodes.next(object);
  }
}

// A row of the list as the boundary makes it: two names and a link.
struct HostRow {
  OxText* objectName;
  OxText* tagName;
  OxLink* object;
};

// The reference of a list run: the walk and each row's host objects; the
// rows are released afterwards, untimed (as the module's list is emptied).
double ReferenceList() {
  static std::vector<HostRow> rows;
  const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  const auto& links = AreaOf<OxLinkArea>(OX_AREA_LINK);
  const auto& texts = AreaOf<OxTextArea>(OX_AREA_TEXT);
  rows.clear();
  Region watch;
  WalkTags([&](OxNode* object, OxNode* tag) {
    rows.push_back({nodes.name(object), nodes.name(tag), links.create(object)});
  });
  const double seconds = watch.Seconds();
  if (rows.size() != kObjects)
    Fail("the reference walk found " + std::to_string(rows.size()) + " tags");
  for (const HostRow& row : rows) {
    texts.release(row.objectName);
    texts.release(row.tagName);
    links.release(row.object);
  }
  CheckNoBreach("tag list reference");
  return seconds;
}

double ReferenceRemove() {
  return ReferenceRemoveUndo(
      [](std::vector<OxNode*>& found) { WalkTags([&](OxNode*, OxNode* tag) { found.push_back(tag); }); },
      kObjects, "tag removal reference");
}

// The floor: the host's own walk that only counts objects, tags and matches
// on its model (no boundary).
void TagBareCount(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  for (auto _ : state) {
    StopWatch watch;
    const standin::BareWalkCounts counts = standin::BareWalk(standin::ActiveDocument(), kPluginId);
    state.SetIterationTime(watch.Seconds());
    if (counts.tagsOfType != kObjects)
      Fail("the counting walk found " + std::to_string(counts.tagsOfType) + " tags");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

void TagList(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  Prepare({.type = kTag, .action = kList});
  MeasurePaired(
      state, [] { return ModuleList(kObjects, "tag list"); }, &ReferenceList, kObjects);
}

void TagRemoveUndo(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  Prepare({.type = kTag, .action = kRemove, .warn = true});
  MeasurePaired(
      state, [] { return ModuleRemoveUndo(kObjects, "tag removal"); }, &ReferenceRemove, kObjects);
}

} // namespace

BENCHMARK_CAPTURE(TagBareCount, flat, kFlat)->Apply(Timed)->Iterations(3);
BENCHMARK_CAPTURE(TagList, flat, kFlat)->Apply(Timed)->Iterations(15);
BENCHMARK_CAPTURE(TagRemoveUndo, flat, kFlat)->Apply(Timed)->Iterations(6);
BENCHMARK_CAPTURE(TagBareCount, chain, kChain)->Apply(Timed)->Iterations(3);
BENCHMARK_CAPTURE(TagList, chain, kChain)->Apply(Timed)->Iterations(15);
BENCHMARK_CAPTURE(TagRemoveUndo, chain, kChain)->Apply(Timed)->Iterations(6);

} // namespace bench

BENCH_MAIN();
