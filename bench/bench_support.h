// What every benchmark program shares: the one stand-in host of the process
// with the module loaded, the dialog driven as a person drives it, a stop
// watch for manual timing, and the checks that a measured run did what it
// should (no breach, the expected rows and nodes).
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

inline standin::Host& TheHost() {
  std::unique_ptr<standin::Host>& host = HostSlot();
  if (!host) {
    host = std::make_unique<standin::Host>();
    standin::SetPrintSink([](std::string_view) { ++PrintedLines(); });
    if (!host->LoadModule(ORPHANEX_MODULE_PATH))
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

class StopWatch {
public:
  StopWatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

private:
  std::chrono::steady_clock::time_point start_;
};

// The scene handles the boundary resolved in the last timed region (each
// validated scene call resolves one or more): how many calls a run makes.
inline size_t& RegionChecks() {
  static size_t checks = 0;
  return checks;
}

// A timed region that also counts the scene's handle checks inside it.
class Region {
public:
  double Seconds() const {
    const double seconds = watch_.Seconds();
    RegionChecks() = standin::HandleCheckCount() - checks_;
    return seconds;
  }

private:
  size_t checks_ = standin::HandleCheckCount();
  StopWatch watch_;
};

// ---- paired measurement ---------------------------------------------------------
//
// Every module run is paired, in the same iteration, with its host-side
// reference: the same work done by the stand-in without the module (for a
// list, the boundary calls the run must make; for a removal with undo, the
// stand-in removing the same nodes with their undo records and undoing
// them). The two alternate which goes first, so that neither always finds
// the caches as the other left them. Reported: the median module and
// reference times and the median, lowest and highest of the per-iteration
// ratios. The module's time is the benchmark's (manual) time.

constexpr double kRatioTarget = 1.25;

inline double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `module` and `reference` each do one run and answer its seconds.
template <class Module, class Reference>
void MeasurePaired(benchmark::State& state, Module&& module, Reference&& reference, size_t items) {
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
  state.counters["target"] = kRatioTarget;
  state.counters["module_checks"] = moduleChecks / static_cast<double>(items);
  state.counters["ref_checks"] = referenceChecks / static_cast<double>(items);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items));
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

// The host-side removal: `collect` gathers the nodes the run removes (through
// the boundary, as the walk must); they are recorded, detached and destroyed
// in one undo bracket, then one host undo brings them back. Timed whole.
template <class Collect> double ReferenceRemoveUndo(Collect&& collect, size_t removed, const char* noun) {
  static std::vector<OxNode*> found;
  const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  const auto& undo = AreaOf<OxUndoArea>(OX_AREA_UNDO);
  OxDocument* doc = standin::ActiveDocument();
  const size_t live = standin::LiveNodeCount();
  Region watch;
  undo.begin(doc);
  found.clear();
  collect(found);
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
    benchmark::RunSpecifiedBenchmarks();                                                                     \
    benchmark::Shutdown();                                                                                   \
    bench::EndHost();                                                                                        \
    return 0;                                                                                                \
  }                                                                                                          \
  int main(int, char**)
