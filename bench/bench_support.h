// What every benchmark program shares: the one stand-in host of the process
// with the module loaded, the dialog driven as a person drives it, a stop
// watch for manual timing (the thread's CPU time by default, wall time with
// BENCH_CLOCK=wall), the checks that a measured run did what it should (no
// breach, the expected rows and nodes), and the samples of each figure
// written for the scripts (BENCH_SAMPLES=FILE).
#pragma once

#include "core/breach.h"
#include "core/output.h"
#include "host/ox_abi.h"
#include "host/ox_dialog.h"
#include "runtime/host.h"
#include "runtime/runtime.h"
#include "scene/model.h"
#include "scene/world.h"
#include "ui/gui.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The dialog's ids, kinds and actions (ox_dialog.h), by the benchmarks' names.
constexpr int32_t kCommandId = OX_COMMAND_ORPHANEX;
constexpr int32_t kIdProcess = OX_ID_PROCESS;
constexpr int32_t kIdPluginId = OX_ID_PLUGIN_ID;
constexpr int32_t kIdType = OX_ID_PLUGIN_TYPE;
constexpr int32_t kIdScope = OX_ID_SCOPE;
constexpr int32_t kIdAction = OX_ID_ACTION;
constexpr int32_t kIdWarn = OX_ID_WARN;
constexpr int32_t kIdKeep = OX_ID_KEEP_LAYER_SHADERS;

enum Kind : int32_t {
  kTag = OX_KIND_TAG,
  kShader = OX_KIND_SHADER,
  kObject = OX_KIND_OBJECT,
  kVideoPost = OX_KIND_VIDEOPOST
};
enum Action : int32_t { kIdentify = OX_DO_IDENTIFY, kList = OX_DO_LIST, kRemove = OX_DO_REMOVE };

// The plug-in whose instances the scenes carry, and a type nobody looks for.
constexpr int32_t kPluginId = 1033333;
constexpr int32_t kObjectType = 5100;
constexpr int32_t kMaterialType = 5703;
constexpr int32_t kNoiseType = 1011116;

// Stops the program: a benchmark that measured a broken run is worthless.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

// The host of this process, loaded on first use and kept to the end. The
// host prints message boxes and answers; they are counted, not shown.
inline size_t& PrintedLines() {
  static size_t lines = 0;
  return lines;
}

// Owned here rather than by a function-local static: the host must go
// before the subsystems' own statics, so main() ends it (BENCH_MAIN).
inline std::unique_ptr<standin::Host>& HostSlot() {
  static std::unique_ptr<standin::Host> host;
  return host;
}

// How the host loads the module; set before the first TheHost() (the
// harness's own test counts the boundary calls through `adjustTables`).
inline standin::LoadOptions& HostLoadOptions() {
  static standin::LoadOptions options;
  return options;
}

inline standin::Host& TheHost() {
  std::unique_ptr<standin::Host>& host = HostSlot();
  if (!host) {
    host = std::make_unique<standin::Host>();
    standin::SetPrintSink([](std::string_view) { ++PrintedLines(); });
    if (!host->LoadModule(ORPHANEX_MODULE_PATH, HostLoadOptions()))
      Fail("cannot load " + std::string(ORPHANEX_MODULE_PATH) + ": " + host->Error());
    if (!standin::ExecuteCommand(kCommandId).value_or(false))
      Fail("command " + std::to_string(kCommandId) + " did not open the dialog");
    standin::ResetBreaches();
  }
  return *host;
}

// One of the host's area tables, as the module gets it.
template <class Area> const Area& AreaOf(int index) {
  return *static_cast<const Area*>(TheHost().Tables().areas[index]);
}

inline void EndHost() {
  std::unique_ptr<standin::Host>& host = HostSlot();
  if (!host)
    return;
  host->Unload();
  host.reset();
  standin::SetPrintSink({});
}

inline void CheckNoBreach(const char* where) {
  if (standin::BreachCount() != 0)
    Fail(std::string(where) + ": the module broke the host's contract (" +
         std::to_string(standin::BreachCount()) + " breach(es))");
}

// A fresh, empty active document; the previous ones are closed.
inline OxDocument* FreshDocument() {
  TheHost();
  standin::CloseAllDocuments();
  standin::NewDocument();
  return standin::ActiveDocument();
}

// ---- the dialog ---------------------------------------------------------------

inline double ElementValue(int32_t id) {
  for (const standin::ElementInfo& element : standin::OpenDialogElements())
    if (element.id == id && element.kind != OX_ELEM_STATIC)
      return element.value;
  Fail("the dialog has no element " + std::to_string(id));
}

inline void SetElement(int32_t id, double value) {
  const standin::UiOutcome outcome = standin::SetElement(id, value);
  if (!outcome.ok)
    Fail("set " + std::to_string(id) + " " + std::to_string(value) + ": " + outcome.reason);
}

inline void SetIfChanged(int32_t id, double value) {
  if (ElementValue(id) != value)
    SetElement(id, value);
}

struct Options {
  int32_t type = kTag;
  int32_t action = kList;
  double id = kPluginId;
  int32_t scope = 0;
  bool warn = false;
  bool keep = false;
};

// Sets the dialog's options as a person would (type and scope while the
// action lets them change), without pressing anything.
inline void Prepare(const Options& run) {
  TheHost();
  if (!standin::HasOpenDialog() && !standin::ExecuteCommand(kCommandId).value_or(false))
    Fail("the dialog does not open");
  if ((ElementValue(kIdType) != run.type || ElementValue(kIdScope) != run.scope) &&
      ElementValue(kIdAction) == static_cast<double>(kIdentify))
    SetElement(kIdAction, kList);
  SetIfChanged(kIdType, run.type);
  SetIfChanged(kIdScope, run.scope);
  SetIfChanged(kIdAction, run.action);
  SetIfChanged(kIdPluginId, run.id);
  if (run.action == kRemove) {
    SetIfChanged(kIdWarn, run.warn ? 1 : 0);
    SetIfChanged(kIdKeep, run.keep ? 1 : 0);
  }
  CheckNoBreach("setting the dialog");
}

// Presses "Process"; with `answerYes` the warning question gets Yes.
inline void PressProcess(bool answerYes) {
  standin::ClearAnswers();
  if (answerYes)
    standin::QueueAnswer(true);
  const standin::UiOutcome pressed = standin::Press(kIdProcess);
  if (!pressed.ok)
    Fail("press Process: " + pressed.reason);
  if (answerYes && standin::QueuedAnswers() != 0)
    Fail("the warning question was not asked");
}

// Empties the list the way the dialog does when the scope is chosen (again),
// so that a measured run does not pay for destroying the last run's rows.
inline void EmptyResults() {
  SetElement(kIdScope, ElementValue(kIdScope));
}

// The open dialog's results list element.
inline standin::ui::Element& ResultsElement() {
  standin::ui::Dialog* dialog = standin::ui::OpenDialog();
  standin::ui::Element* element = dialog != nullptr ? standin::ui::FindTree(*dialog->window) : nullptr;
  if (element == nullptr || element->tree == nullptr)
    Fail("the open dialog has no results list");
  return *element;
}

// The rows the list shows, enumerated as the host's tree view does.
inline size_t ListedRows() {
  return standin::ui::WalkRows(ResultsElement(), SIZE_MAX).rows.size();
}

// ---- timing ---------------------------------------------------------------------

// Every benchmark times its own region (scene building and checks stay out).
inline void Timed(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The clock of every timed region. The thread's CPU time by default: the
// figures are ratios of two runs in one thread, and time the thread spent
// descheduled while other processes ran then counts on neither side (they
// still share the caches, and the machine's own speed still moves both).
// BENCH_CLOCK=wall for wall time.
enum class Clock { kCpu, kWall };

inline Clock BenchClock() {
  static const Clock clock = [] {
    const char* name = std::getenv("BENCH_CLOCK");
    if (name == nullptr || std::strcmp(name, "cpu") == 0)
      return Clock::kCpu;
    if (std::strcmp(name, "wall") == 0)
      return Clock::kWall;
    Fail(std::string("BENCH_CLOCK must be cpu or wall, not ") + name);
  }();
  return clock;
}

inline const char* ClockName() {
  return BenchClock() == Clock::kCpu ? "cpu" : "wall";
}

inline double SecondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double ClockSeconds() {
  return SecondsOf(BenchClock() == Clock::kCpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC);
}

class StopWatch {
public:
  double Seconds() const { return ClockSeconds() - start_; }

private:
  double start_ = ClockSeconds();
};

// Both clocks at once, for the programs whose phases the scripts report in
// wall time and CPU time side by side (the process's CPU time: a phase may
// use more than one thread).
class PhaseWatch {
public:
  double Wall() const { return SecondsOf(CLOCK_MONOTONIC) - wall_; }
  double Cpu() const { return SecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpu_; }

private:
  double wall_ = SecondsOf(CLOCK_MONOTONIC);
  double cpu_ = SecondsOf(CLOCK_PROCESS_CPUTIME_ID);
};

// Appends one line to the file BENCH_SAMPLES names (nothing when unset):
// {"name": NAME, "clock": "cpu", "SERIES": [values...], ...}. A benchmark
// that Google Benchmark runs more than once writes a line per run; the last
// one is the run it reports.
inline void WriteSamples(const std::string& name,
                         const std::vector<std::pair<const char*, const std::vector<double>*>>& series) {
  const char* path = std::getenv("BENCH_SAMPLES");
  if (path == nullptr || *path == '\0')
    return;
  std::FILE* out = std::fopen(path, "a");
  if (out == nullptr)
    Fail(std::string("cannot append to ") + path);
  std::fprintf(out, "{\"name\": \"%s\", \"clock\": \"%s\"", name.c_str(), ClockName());
  for (const auto& [key, values] : series) {
    std::fprintf(out, ", \"%s\": [", key);
    for (size_t i = 0; i < values->size(); ++i)
      std::fprintf(out, "%s%.9g", i == 0 ? "" : ", ", (*values)[i]);
    std::fprintf(out, "]");
  }
  std::fprintf(out, "}\n");
  std::fclose(out);
}

// The scene handles the boundary resolved in the last timed region (each
// validated scene call resolves one or more): how many calls a run makes.
inline size_t& RegionChecks() {
  static size_t checks = 0;
  return checks;
}

// Told when a timed region begins (true) and ends (false): the harness's
// own test logs the boundary calls in between. Unset in the benchmarks.
inline void (*&RegionObserver())(bool) {
  static void (*observer)(bool) = nullptr;
  return observer;
}

// A timed region that also counts the scene's handle checks inside it.
class Region {
public:
  double Seconds() const {
    const double seconds = watch_.Seconds();
    RegionChecks() = standin::HandleCheckCount() - checks_;
    if (RegionObserver() != nullptr)
      RegionObserver()(false);
    return seconds;
  }

private:
  static bool Begin() {
    if (RegionObserver() != nullptr)
      RegionObserver()(true);
    return true;
  }

  [[maybe_unused]] bool begun_ = Begin();
  size_t checks_ = standin::HandleCheckCount();
  StopWatch watch_;
};

// ---- paired measurement ---------------------------------------------------------
//
// Every module run is paired, in the same iteration, with its host-side
// reference: the same work done by the stand-in without the module (for a
// list, the boundary calls the run must make; for a removal with undo, the
// stand-in removing the same nodes as the module does, each at once as the
// walk meets it, with the same boundary calls in the same order, and
// undoing them; bench/references.h, checked call by call by
// bench/test/reference_calls_test.cpp). The two alternate which goes first,
// so that neither always finds the caches as the other left them. Reported:
// the median module and reference times and the median, lowest and highest
// of the per-iteration ratios. The module's time is the benchmark's (manual)
// time.

constexpr double kRatioTarget = 1.25;
// A figure shown beside the others without a target of its own.
constexpr double kNoTarget = 0;

inline double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `module` and `reference` each do one run and answer its seconds. `name`
// names the samples (the benchmark's name as reported).
template <class Module, class Reference>
void MeasurePaired(benchmark::State& state, const std::string& name, Module&& module, Reference&& reference,
                   size_t items, double target = kRatioTarget) {
  // One untimed pair first: both sides' storage grows to size once (and the
  // module's first run frees what an earlier benchmark left in its list).
  module();
  reference();
  double moduleChecks = 0, referenceChecks = 0; // of each side's last timed region
  std::vector<double> modules, references, ratios;
  bool moduleFirst = false;
  for (auto _ : state) {
    double m = 0, r = 0;
    if (moduleFirst) {
      m = module();
      moduleChecks = static_cast<double>(RegionChecks());
      r = reference();
      referenceChecks = static_cast<double>(RegionChecks());
    } else {
      r = reference();
      referenceChecks = static_cast<double>(RegionChecks());
      m = module();
      moduleChecks = static_cast<double>(RegionChecks());
    }
    moduleFirst = !moduleFirst;
    state.SetIterationTime(m);
    modules.push_back(m);
    references.push_back(r);
    ratios.push_back(r > 0 ? m / r : 0);
  }
  state.counters["module_ms"] = Median(modules) * 1e3;
  state.counters["ref_ms"] = Median(references) * 1e3;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["target"] = target;
  state.counters["module_checks"] = moduleChecks / static_cast<double>(items);
  state.counters["ref_checks"] = referenceChecks / static_cast<double>(items);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items));
  WriteSamples(name, {{"module", &modules}, {"reference", &references}, {"ratio", &ratios}});
}

// One list run of the prepared options after emptying the list (untimed);
// the list must end with `rows` rows.
inline double ModuleList(size_t rows, const char* noun) {
  EmptyResults();
  Region watch;
  PressProcess(false);
  const double seconds = watch.Seconds();
  CheckNoBreach(noun);
  if (ListedRows() != rows)
    Fail(std::string(noun) + ": the list shows " + std::to_string(ListedRows()) + " rows, not " +
         std::to_string(rows));
  return seconds;
}

// One removal run of the prepared options (warning answered Yes) and one
// host undo: `removed` nodes must go and all come back.
inline double ModuleRemoveUndo(size_t removed, const char* noun) {
  const size_t nodes = standin::LiveNodeCount();
  Region watch;
  PressProcess(true);
  if (standin::LiveNodeCount() != nodes - removed)
    Fail(std::string(noun) + ": the removal left " + std::to_string(standin::LiveNodeCount()) + " nodes of " +
         std::to_string(nodes));
  const bool undone = standin::Undo();
  const double seconds = watch.Seconds();
  if (!undone || standin::LiveNodeCount() != nodes)
    Fail(std::string(noun) + ": one undo did not bring the nodes back");
  CheckNoBreach(noun);
  return seconds;
}

// The host-side removal as the module makes it: one undo bracket, inside it
// `walk(remove)` goes through the scene by the boundary and hands `remove`
// each node of the plug-in as it meets it, which records, detaches and
// destroys it at once; then one host undo brings them all back. Timed whole.
template <class Walk> double ReferenceRemoveUndo(Walk&& walk, size_t removed, const char* noun) {
  const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  const auto& undo = AreaOf<OxUndoArea>(OX_AREA_UNDO);
  OxDocument* doc = standin::ActiveDocument();
  const size_t live = standin::LiveNodeCount();
  size_t gone = 0;
  Region watch;
  undo.begin(doc);
  walk([&](OxNode* node) {
    undo.record(doc, OX_UNDO_DELETE, node, nullptr);
    nodes.detach(node);
    nodes.destroy(node);
    ++gone;
  });
  undo.end(doc);
  const bool undone = standin::Undo();
  const double seconds = watch.Seconds();
  if (gone != removed || !undone || standin::LiveNodeCount() != live)
    Fail(std::string(noun) + ": the reference removed " + std::to_string(gone) + " nodes");
  CheckNoBreach(noun);
  return seconds;
}

// The former reference, kept as a second figure: the walk first collects
// every node of the plug-in, and a second pass deletes them (the same calls
// as ReferenceRemoveUndo, in another order: every look-up first, then every
// deletion, which keeps each pass's working set small).
template <class Walk> double ReferenceCollectThenRemoveUndo(Walk&& walk, size_t removed, const char* noun) {
  static std::vector<OxNode*> found;
  const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  const auto& undo = AreaOf<OxUndoArea>(OX_AREA_UNDO);
  OxDocument* doc = standin::ActiveDocument();
  const size_t live = standin::LiveNodeCount();
  Region watch;
  undo.begin(doc);
  found.clear();
  walk([](OxNode* node) { found.push_back(node); });
  for (OxNode* node : found) {
    undo.record(doc, OX_UNDO_DELETE, node, nullptr);
    nodes.detach(node);
    nodes.destroy(node);
  }
  undo.end(doc);
  const bool undone = standin::Undo();
  const double seconds = watch.Seconds();
  if (found.size() != removed || !undone || standin::LiveNodeCount() != live)
    Fail(std::string(noun) + ": the reference removed " + std::to_string(found.size()) + " nodes");
  CheckNoBreach(noun);
  return seconds;
}

} // namespace bench

// BENCHMARK_MAIN, and the host ended before static destruction begins.
#define BENCH_MAIN()                                                                                         \
  int main(int argc, char** argv) {                                                                          \
    benchmark::Initialize(&argc, argv);                                                                      \
    if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                  \
      return 1;                                                                                              \
    benchmark::AddCustomContext("clock", bench::ClockName());                                                \
    benchmark::RunSpecifiedBenchmarks();                                                                     \
    benchmark::Shutdown();                                                                                   \
    bench::EndHost();                                                                                        \
    return 0;                                                                                                \
  }                                                                                                          \
  int main(int, char**)
