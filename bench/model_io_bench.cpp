// Loading and saving the host's model: one scene file loaded, then saved
// indented (as `save` writes) and compact (as `clean` writes). One round a
// process, so that each load starts from a fresh heap: bench/model_io.py
// runs it round after round and prints the table.
//
//   model_io_bench SCENE.json OUT.json
//
// Prints one line per phase: `PHASE wall_s cpu_s peak_mb model_mb bytes`,
// PHASE one of load, save-indented, save-compact. The peak is the kernel's
// high-water mark, reset before the phase; model_mb is the resident size
// after loading less before (0 for a save); bytes is the file read or
// written.
#include "bench_support.h"

#include <filesystem>
#include <fstream>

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

void Report(const char* phase, const bench::PhaseWatch& watch, double model, uintmax_t bytes) {
  const double wall = watch.Wall(), cpu = watch.Cpu();
  std::printf("%s %.4f %.4f %.1f %.1f %ju\n", phase, wall, cpu, StatusMb("VmHWM:"), model, bytes);
  std::fflush(stdout);
}

void Save(const char* phase, const char* out, bool pretty) {
  std::filesystem::remove(out);
  ResetPeak();
  const bench::PhaseWatch watch;
  std::string error;
  if (!standin::SaveSceneFile(out, error, nullptr, {.pretty = pretty}))
    bench::Fail(std::string(out) + ": " + error);
  Report(phase, watch, 0, std::filesystem::file_size(out));
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: model_io_bench SCENE.json OUT.json\n");
    return 2;
  }
  const uintmax_t size = std::filesystem::file_size(argv[1]);
  bench::TheHost();
  standin::CloseAllDocuments();
  const double before = StatusMb("VmRSS:");
  ResetPeak();
  const bench::PhaseWatch watch;
  std::string error;
  if (!standin::LoadSceneFile(argv[1], error))
    bench::Fail(std::string(argv[1]) + ": " + error);
  Report("load", watch, StatusMb("VmRSS:") - before, size);
  Save("save-indented", argv[2], true);
  Save("save-compact", argv[2], false);
  std::filesystem::remove(argv[2]);
  bench::CheckNoBreach("model io");
  bench::EndHost();
  return 0;
}
