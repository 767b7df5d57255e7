// Hostile sizes: one scene file loaded, listed, removed, undone and saved
// through the module's dialog in the stand-in host, each phase with its time
// and the process's peak memory during it (the kernel's high-water mark,
// reset before each phase), and the model's own size (resident memory after
// loading less before). bench/hostile_sizes.py makes the scenes and runs it.
//
//   hostile_bench SCENE.json KIND ID OUT.json     (KIND: tag | shader | object)
//
// Prints one line per phase: `phase wall_s cpu_s peak_mb rss_mb`, then
// `model_mb N` and `nodes N`.
#include "bench_support.h"

#include <fstream>
#include <map>

namespace {

// Resident and peak memory of this process in MB (/proc/self/status).
double StatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0)
      return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return 0;
}

// Resets the peak to the current resident size (Linux 4.0 and later).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

template <class Phase> void Run(const char* name, Phase&& phase) {
  ResetPeak();
  const bench::PhaseWatch watch;
  phase();
  const double wall = watch.Wall(), cpu = watch.Cpu();
  std::printf("%s %.3f %.3f %.1f %.1f\n", name, wall, cpu, StatusMb("VmHWM:"), StatusMb("VmRSS:"));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: hostile_bench SCENE.json tag|shader|object ID OUT.json\n");
    return 2;
  }
  const std::map<std::string, int32_t> kinds = {
      {"tag", bench::kTag}, {"shader", bench::kShader}, {"object", bench::kObject}};
  const auto kind = kinds.find(argv[2]);
  if (kind == kinds.end())
    bench::Fail(std::string("unknown kind ") + argv[2]);
  const double id = std::stod(argv[3]);

  bench::TheHost();
  const double before = StatusMb("VmRSS:");
  Run("load", [&] {
    std::string error;
    if (!standin::LoadSceneFile(argv[1], error))
      bench::Fail(std::string(argv[1]) + ": " + error);
  });
  std::printf("model_mb %.1f\nnodes %zu\n", StatusMb("VmRSS:") - before, standin::LiveNodeCount());
  const size_t nodes = standin::LiveNodeCount();

  bench::Prepare({.type = kind->second, .action = bench::kList, .id = id});
  Run("list", [] { bench::PressProcess(false); });
  const size_t rows = bench::ListedRows();
  bench::EmptyResults();
  bench::Prepare({.type = kind->second, .action = bench::kRemove, .id = id, .warn = true});
  Run("remove", [] { bench::PressProcess(true); });
  const size_t removed = nodes - standin::LiveNodeCount();
  Run("undo", [] {
    if (!standin::Undo())
      bench::Fail("nothing to undo");
  });
  if (standin::LiveNodeCount() != nodes)
    bench::Fail("undo left " + std::to_string(standin::LiveNodeCount()) + " nodes of " +
                std::to_string(nodes));
  Run("save", [&] {
    std::string error;
    if (!standin::SaveSceneFile(argv[4], error, nullptr, {.pretty = false}))
      bench::Fail(error);
  });
  bench::CheckNoBreach("hostile run");
  std::printf("rows %zu\nremoved %zu\n", rows, removed);
  bench::EndHost();
  return 0;
}
