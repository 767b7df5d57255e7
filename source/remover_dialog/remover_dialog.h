// The plug-in's one dialog: the user's options, the rows of the results list
// and the scans that fill them. The options are read from the elements once
// per "Process" into a value; a scan run answers what it identified. A scan
// run (scene_scan/) reaches the dialog's state through its phases
// (ScanPhases) and the operations on a match below; RefreshColumns is
// defined in results_view/.
#pragma once

#include "host/bases.h"
#include "host/host.h"
#include "host/ox_dialog.h"
#include "results_view/results_tree_model.h"
#include "scene_scan/walk_support.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ox {

class ScanRun;        // scene_scan/scan_run.h
struct PluginKindRow; // scene_scan/plugin_kinds.h
struct ScanPhases;    // scene_scan/scan_run.cpp

// Element and menu ids (ox_dialog.h).
enum DialogId : int32_t {
  kIdProcess = OX_ID_PROCESS,
  kIdCancel = OX_ID_CANCEL,
  kIdPluginId = OX_ID_PLUGIN_ID,
  kIdAbout = OX_ID_MENU_ABOUT,
  kIdHelp = OX_ID_MENU_HELP,
  kIdPluginType = OX_ID_PLUGIN_TYPE,
  kIdScope = OX_ID_SCOPE,
  kIdAction = OX_ID_ACTION,
  kIdWarn = OX_ID_WARN,
  kIdKeepLayerShaders = OX_ID_KEEP_LAYER_SHADERS,
  kIdResults = OX_ID_RESULTS,
  kIdStatic = OX_ID_LABEL,
};

inline constexpr int32_t kCommandPluginId = OX_COMMAND_ORPHANEX;

// "Action to Take". A value the drop-down does not offer (from a host that
// does not check) is kept as it is: such a run acts on no instance.
enum class Action : int32_t { kIdentify = OX_DO_IDENTIFY, kList = OX_DO_LIST, kRemove = OX_DO_REMOVE };
constexpr Action ActionFromValue(int32_t value) noexcept {
  return static_cast<Action>(value);
}

// "Scope of Process": what a run walks. Any value other than 0 and 2 walks
// as 1 (the selection with its descendants; for shaders, any value other
// than 0 walks the selected materials).
enum class Scope : int32_t {
  kAll = OX_SCOPE_ALL,
  kSelectedAndChildren = OX_SCOPE_SELECTED_AND_CHILDREN,
  kSelectedOnly = OX_SCOPE_SELECTED_ONLY,
};
constexpr Scope ScopeFromValue(int32_t value) noexcept {
  return value == OX_SCOPE_ALL             ? Scope::kAll
         : value == OX_SCOPE_SELECTED_ONLY ? Scope::kSelectedOnly
                                           : Scope::kSelectedAndChildren;
}

// What the elements showed at the last "Process"; the defaults are those of
// a dialog never used.
struct DialogOptions {
  OxPluginKind pluginType = OX_KIND_TAG;
  Scope scope = Scope::kAll;
  Action action = Action::kList;
  bool warnBeforeDeleting = true;
  bool keepLayerShaders = false;
};

// What an identification found: the kind of node and the plug-in's default
// name.
struct Identification {
  OxPluginKind foundKind = OX_KIND_TAG;
  Text foundName;
};

// How one scan run ended.
struct ScanOutcome {
  std::optional<Identification> identified; // identification runs that met an instance
  bool stoppedEarly = false;                // the run could not finish; the user has been told
};

class RemoverDialog final : public DialogBase {
public:
  RemoverDialog();
  ~RemoverDialog() override;

  // Dialog operations.
  bool CreateLayout() override;
  bool InitValues() override;
  bool CoreMessage(int32_t id, void* data) override;
  bool Command(int32_t id, void* data) override;
  bool AskClose() override;
  void Notify(void* data) override;
  void Destroyed() override;
  int32_t Message(int32_t id, int32_t a, void* data) override;

  // Results view. Both do nothing while there is no window.
  bool RefreshColumns();
  void RefreshResults(); // TreeViewSetRoot, TreeViewRefresh, ElementRedraw

  // What the walks do to a match (scene_scan/scan_run.cpp).
  bool AppendResult(OxNode* node, OxNode* secondNode, OxPluginKind kind, int32_t channel, bool inLayerShader);
  // An object's remaining children first move up into its place.
  bool DeleteWithUndo(OxDocument* doc, OxNode* node, OxPluginKind kind);

  // Reads field 1005 and turns it into the identifier (see PluginIdFromNumber).
  int32_t ReadPluginId();
  bool HasResults() const noexcept { return !results.Empty(); }

private:
  friend struct ScanPhases;
  // One scan run of `kind`: question, walk inside one undo bracket, report,
  // refresh of the list (scene_scan/scan_run.cpp).
  ScanOutcome RunScan(OxDocument* doc, Action action, const PluginKindRow& kind);
  DialogOptions ReadOptions();
  void IdentifyPlugin(OxDocument* doc);
  void ChangeType();
  void ChangeAction();

  DialogOptions options_;
  ResultsTreeModel resultsModel;
  int32_t resultCount = 0;
  std::array<Text, 29> pluginTypeNames;
  OxElement* resultsTree = nullptr; // set by the layout, null again once the window is gone
  ResultArray results;
  WalkStorage walkStorage_;
  ScanRun* run_ = nullptr;
};

// Truncates toward zero; saturates beyond the 32-bit range; NaN gives 0.
int32_t PluginIdFromNumber(double value) noexcept;

} // namespace ox
