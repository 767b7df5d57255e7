/*
 * Drives one module through its life. The constructor claims the single host slot and empties
 * every subsystem. LoadModule opens the library, checks its three exported symbols and runs the
 * start steps. Unload destroys the registered commands, runs the end steps and closes the library.
 * Every entry call, whether from a step or a direct CallEntry, is appended to answers_, where
 * AnswerOf finds the latest answer per action. The area tables in tables_ are rebuilt on each load
 * from that load's options.
 */
#include "runtime/host.h"

#include "core/breach.h"
#include "core/escape.h"
#include "core/output.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "scene/world.h"
#include "ui/gui.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>

namespace standin {
namespace {

Host* g_current = nullptr;

} // namespace

Host::Host() {
  // The subsystems keep their state in process-wide statics, so two live hosts would reset each
  // other.
  if (g_current != nullptr)
    throw std::logic_error("only one stand-in host may exist at a time");
  g_current = this;
  ResetUi();
  ResetScene();
  ResetRuntime();
  ResetBreaches();
  MarkBlock();
  // Fills default tables at once, so Tables() answers filled tables even before the first load.
  BuildTables(LoadOptions{});
}

Host* Host::Current() {
  return g_current;
}

Host::~Host() {
  // Unload comes first, so the commands' destroy calls and the end steps run before the subsystems
  // are emptied.
  Unload();
  // Nothing of the host outlives it: the next one, or the process's end,
  // finds every subsystem empty.
  ResetUi();
  ResetScene();
  ResetRuntime();
  g_current = nullptr;
}

void Host::BuildTables(const LoadOptions& options) {
  // Starts from a value-initialised table, so any area that no subsystem fills stays null.
  tables_ = OxHostTables{};
  tables_.apiVersion = options.apiVersion;
  FillRuntimeAreas(tables_);
  FillSceneAreas(tables_);
  FillUiAreas(tables_);
  // The edit slot is cleared after the subsystems filled it. adjustTables runs last, so a test
  // sees and may change the final tables.
  if (!options.editArea)
    tables_.areas[OX_AREA_EDIT] = nullptr;
  if (options.adjustTables)
    options.adjustTables(tables_);
}

bool Host::LoadModule(const std::string& path, const LoadOptions& options) {
  if (library_ != nullptr) {
    error_ = "a module is already loaded";
    return false;
  }
  error_.clear();
  answers_.clear();
  accepted_ = false;
  std::error_code ec;
  // Keeps the absolute, normalised path when the filesystem can make one, and the path as given on
  // error.
  modulePath_ = platform::Utf8Path(std::filesystem::absolute(platform::FsPath(path), ec).lexically_normal());
  if (ec)
    modulePath_ = path;

  std::string loadError;
  void* library = platform::OpenLibrary(modulePath_, loadError);
  if (library == nullptr) {
    error_ = "cannot load module: " + loadError;
    return false;
  }
  // Every failure after the library opened closes it again before library_ is set, so Loaded()
  // stays false.
  auto fail = [&](std::string why) {
    error_ = path + ": " + std::move(why);
    platform::CloseLibrary(library);
    return false;
  };
  void* entry = platform::LibrarySymbol(library, OX_ENTRY_SYMBOL);
  void* info = platform::LibrarySymbol(library, OX_MODULE_INFO_SYMBOL);
  void* yield = platform::LibrarySymbol(library, OX_YIELD_SYMBOL);
  if (entry == nullptr)
    return fail("no entry point '" OX_ENTRY_SYMBOL "'");
  if (info == nullptr)
    return fail("no module info '" OX_MODULE_INFO_SYMBOL "'");
  if (yield == nullptr)
    return fail("no yield delegate '" OX_YIELD_SYMBOL "'");

  const auto* moduleInfo = static_cast<const OxModuleInfo*>(info);
  // The module's info may be shorter than the host's struct. It must at least reach the end of
  // apiVersion before that field is read.
  if (moduleInfo->size < offsetof(OxModuleInfo, apiVersion) + sizeof(moduleInfo->apiVersion))
    return fail("module info of " + std::to_string(moduleInfo->size) + " bytes is too short");
  if (moduleInfo->moduleId == nullptr || moduleInfo->moduleId[0] == '\0')
    return fail("module info without a module id");
  const auto* delegate = static_cast<const OxCpuYieldDelegate*>(yield);
  if (delegate->size < sizeof(OxCpuYieldDelegate) || delegate->yield == nullptr)
    return fail("unusable yield delegate");

  // The library is kept only once all three symbols passed their checks.
  library_ = library;
  entry_ = reinterpret_cast<OxEntryPoint>(entry);
  yield_ = delegate;
  moduleId_ = moduleInfo->moduleId;
  moduleApiVersion_ = moduleInfo->apiVersion;
  endSteps_ = options.endSteps;
  Print("module: " + EscapeText(moduleId_) + " (API " + std::to_string(moduleApiVersion_) + ")");
  if (!options.editArea)
    Print("host: without the edit area (it can neither move objects nor cancel an undo step)");

  BuildTables(options);
  // On a refusal at init, accepted_ falls back to false while the library stays open. A later
  // Unload then only closes it, skipping the commands and end steps.
  accepted_ = true;
  for (const EntryStep& step : options.startSteps) {
    const int32_t answer = RunStep(step, options);
    // Only init can end the load. A refusal answered to any other action is recorded and otherwise
    // ignored.
    if (step.action == OX_ACTION_INIT && answer == OX_ENTRY_REFUSED) {
      // The module is not used: no further actions, not even the end.
      accepted_ = false;
      error_ =
          path + ": the module refused the host (API version " + std::to_string(options.apiVersion) + ")";
      return false;
    }
  }
  return true;
}

int32_t Host::RunStep(const EntryStep& step, const LoadOptions& options) {
  switch (step.action) {
  case OX_ACTION_INIT:
    // Init hands over the host tables and the absolute module path, or a null path when the
    // options ask for one.
    return CallEntry(step.action, &tables_,
                     options.nullModulePath ? nullptr : const_cast<char*>(modulePath_.c_str()));
  // The message code travels in the pointer argument: the default {OX_ACTION_MESSAGE, 1} step
  // calls entry(action, (void*)1, null, null).
  case OX_ACTION_MESSAGE: return CallEntry(step.action, reinterpret_cast<void*>(step.code), nullptr);
  default: return CallEntry(step.action);
  }
}

int32_t Host::CallEntry(int32_t action, void* p1, void* p2, void* p3) {
  if (entry_ == nullptr)
    return INT32_MIN;
  const int32_t answer = entry_(action, p1, p2, p3);
  // A code is recorded only for message calls. Every other action records 0, whatever p1 was, such
  // as init's table pointer.
  answers_.push_back({{action, action == OX_ACTION_MESSAGE ? reinterpret_cast<intptr_t>(p1) : 0}, answer});
  return answer;
}

int32_t Host::AnswerOf(int32_t action, int32_t fallback) const {
  // Searched from the newest entry, so a repeated action reports its latest answer.
  for (auto it = answers_.rbegin(); it != answers_.rend(); ++it)
    if (it->step.action == action)
      return it->answer;
  return fallback;
}

void Host::Unload() {
  if (library_ == nullptr)
    return;
  // Commands are destroyed before the end steps. Leaked blocks are counted only after the end
  // steps, which may still release them.
  if (accepted_) {
    DestroyCommands();
    for (const EntryStep& step : endSteps_)
      CallEntry(step.action, reinterpret_cast<void*>(step.code));
    if (const size_t left = LiveBlocks(); left > 0)
      Breach(BreachId::Leak, "unload", std::to_string(left) + " block(s) of the host allocator not released");
  }
  CloseLibrary();
}

void Host::CloseLibrary() {
  // Every pointer taken from the library is cleared along with it, so none outlives the close.
  platform::CloseLibrary(library_);
  library_ = nullptr;
  entry_ = nullptr;
  yield_ = nullptr;
  accepted_ = false;
}

} // namespace standin
