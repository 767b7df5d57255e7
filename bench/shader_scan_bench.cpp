// The material and shader scan through the boundary against its host-side
// reference (see MeasurePaired and bench/references.h): 100,000 materials,
// each with a shader of another plug-in in channel 1 and one shader of the
// plug-in, either directly in channel 0 or (every third material) two layer
// shaders deep in channel 6. The removal is also paired with the former
// reference that collects first (`ShaderRemoveUndo/collect-first`, no
// target).
#include "references.h"

namespace bench {
namespace {

constexpr size_t kMaterials = 100000;

void EnsureScene() {
  static bool built = false;
  if (built)
    return;
  BuildShaderScene(kMaterials);
  built = true;
}

void ShaderList(benchmark::State& state) {
  EnsureScene();
  Prepare({.type = kShader, .action = kList});
  MeasurePaired(
      state, "ShaderList", [] { return ModuleList(kMaterials, "shader list"); },
      [] { return ShaderListReference(kMaterials); }, kMaterials);
}

void ShaderRemoveUndo(benchmark::State& state) {
  EnsureScene();
  Prepare({.type = kShader, .action = kRemove, .warn = true});
  MeasurePaired(
      state, "ShaderRemoveUndo", [] { return ModuleRemoveUndo(kMaterials, "shader removal"); },
      [] { return ReferenceRemoveUndo(ShaderRemovalWalk(), kMaterials, "shader removal reference"); },
      kMaterials);
}

void ShaderRemoveUndoCollectFirst(benchmark::State& state) {
  EnsureScene();
  Prepare({.type = kShader, .action = kRemove, .warn = true});
  MeasurePaired(
      state, "ShaderRemoveUndo/collect-first", [] { return ModuleRemoveUndo(kMaterials, "shader removal"); },
      [] {
        return ReferenceCollectThenRemoveUndo(ShaderRemovalWalk(), kMaterials, "shader removal reference");
      },
      kMaterials, kNoTarget);
}

} // namespace

BENCHMARK(ShaderList)->Apply(Timed)->Iterations(60);
BENCHMARK(ShaderRemoveUndo)->Apply(Timed)->Iterations(40);
BENCHMARK(ShaderRemoveUndoCollectFirst)->Name("ShaderRemoveUndo/collect-first")->Apply(Timed)->Iterations(40);

} // namespace bench

BENCH_MAIN();
