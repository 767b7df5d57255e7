// The tag scan through the boundary against its host-side reference (see
// MeasurePaired and bench/references.h): a million objects with one tag of
// the plug-in each, flat and as a chain a million levels deep. The list run
// is "Process" with "Generate List"; the removal is "Process" with "Remove
// Plugin", the warning answered Yes, then one undo in the host. The removal
// is also paired with the former reference, which collects every tag first
// and deletes them in a second pass (`.../collect-first`, no target: it shows
// how much that order flattered the module).
#include "references.h"

namespace bench {
namespace {

constexpr size_t kObjects = 1000000;

const char* ShapeName(Shape shape) {
  return shape == kChain ? "chain" : "flat";
}

// The scene of the last benchmark is kept while the next one uses the same
// shape (removal plus undo leaves it as it was).
void EnsureScene(Shape shape) {
  static int built = -1;
  if (built == shape)
    return;
  BuildTagScene(kObjects, shape);
  built = shape;
}

// The floor: the host's own walk that only counts objects, tags and matches
// on its model (no boundary).
void TagBareCount(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  std::vector<double> seconds;
  for (auto _ : state) {
    StopWatch watch;
    const standin::BareWalkCounts counts = standin::BareWalk(standin::ActiveDocument(), kPluginId);
    seconds.push_back(watch.Seconds());
    state.SetIterationTime(seconds.back());
    if (counts.tagsOfType != kObjects)
      Fail("the counting walk found " + std::to_string(counts.tagsOfType) + " tags");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
  WriteSamples(std::string("TagBareCount/") + ShapeName(shape), {{"seconds", &seconds}});
}

void TagList(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  Prepare({.type = kTag, .action = kList});
  MeasurePaired(
      state, std::string("TagList/") + ShapeName(shape), [] { return ModuleList(kObjects, "tag list"); },
      [] { return TagListReference(kObjects); }, kObjects);
}

void TagRemoveUndo(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  Prepare({.type = kTag, .action = kRemove, .warn = true});
  MeasurePaired(
      state, std::string("TagRemoveUndo/") + ShapeName(shape),
      [] { return ModuleRemoveUndo(kObjects, "tag removal"); },
      [] { return ReferenceRemoveUndo(TagRemovalWalk(), kObjects, "tag removal reference"); }, kObjects);
}

void TagRemoveUndoCollectFirst(benchmark::State& state, Shape shape) {
  EnsureScene(shape);
  Prepare({.type = kTag, .action = kRemove, .warn = true});
  MeasurePaired(
      state, std::string("TagRemoveUndo/") + ShapeName(shape) + "/collect-first",
      [] { return ModuleRemoveUndo(kObjects, "tag removal"); },
      [] { return ReferenceCollectThenRemoveUndo(TagRemovalWalk(), kObjects, "tag removal reference"); },
      kObjects, kNoTarget);
}

} // namespace

BENCHMARK_CAPTURE(TagBareCount, flat, kFlat)->Apply(Timed)->Iterations(3);
BENCHMARK_CAPTURE(TagList, flat, kFlat)->Apply(Timed)->Iterations(15);
BENCHMARK_CAPTURE(TagRemoveUndo, flat, kFlat)->Apply(Timed)->Iterations(6);
BENCHMARK_CAPTURE(TagRemoveUndoCollectFirst, flat, kFlat)
    ->Name("TagRemoveUndo/flat/collect-first")
    ->Apply(Timed)
    ->Iterations(6);
BENCHMARK_CAPTURE(TagBareCount, chain, kChain)->Apply(Timed)->Iterations(3);
BENCHMARK_CAPTURE(TagList, chain, kChain)->Apply(Timed)->Iterations(15);
BENCHMARK_CAPTURE(TagRemoveUndo, chain, kChain)->Apply(Timed)->Iterations(6);
BENCHMARK_CAPTURE(TagRemoveUndoCollectFirst, chain, kChain)
    ->Name("TagRemoveUndo/chain/collect-first")
    ->Apply(Timed)
    ->Iterations(6);

} // namespace bench

BENCH_MAIN();
