// The plug-in's one dialog: the user's options, the rows of the results list
// and the scans that fill them. The options are read from the elements once
// per "Process" into a value; a scan run answers what it identified. The
// scans and RefreshColumns are the dialog's operations (defined in
// scene_scan/ and results_view/); they reach its state only as members.
#pragma once

#include "host/bases.h"
#include "host/host.h"
#include "results_view/results_tree_model.h"
#include "scene_scan/walk_support.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ox {

class ScanRun;   // scene_scan/scan_run.h
struct ScanKind; // scene_scan/scan_run.h

// Element and menu ids.
enum DialogId : int32_t {
  kIdProcess = 1002,
  kIdCancel = 1003,
  kIdPluginId = 1005,
  kIdAbout = 5001,
  kIdHelp = 5002,
  kIdPluginType = 5006,
  kIdScope = 5007,
  kIdAction = 5008,
  kIdWarn = 5009,
  kIdKeepLayerShaders = 5010,
  kIdResults = 10000,
  kIdStatic = 10004,
};

enum Action : int32_t { kIdentify = 0, kList = 1, kRemove = 2 };

inline constexpr int32_t kCommandPluginId = 1066888;

// What the elements showed at the last "Process"; the defaults are those of
// a dialog never used.
struct DialogOptions {
  int32_t pluginType = kTag;
  int32_t scopeMode = 0; // 0 everything, 1 the selection with its children, 2 the selection only
  int32_t actionMode = kList;
  bool warnBeforeDeleting = true;
  bool keepLayerShaders = false;
};

// What an identification found: the kind of node (PluginKind) and the
// plug-in's default name.
struct Identification {
  int32_t foundKind = kTag;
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

  // Scene scan engine: each driver is one scan run of its kind (question,
  // walk inside one undo bracket, report, refresh of the list).
  ScanOutcome ProcessTags(OxDocument* doc, int32_t action);
  ScanOutcome ProcessObjects(OxDocument* doc, int32_t action);
  ScanOutcome ProcessShaders(OxDocument* doc, int32_t action);
  ScanOutcome ProcessVideoPosts(OxDocument* doc, int32_t action);
  bool AppendResult(OxNode* node, OxNode* secondNode, int32_t kind, int32_t channel, bool inLayerShader);
  // An object's remaining children first move up into its place.
  bool DeleteWithUndo(OxDocument* doc, OxNode* node, int32_t kind);
  // `starts`: the run's selected start objects (scopes 1 and 2), so that no
  // object is handled twice in one run; null in scope 0.
  void ScanTags(OxDocument* doc, OxNode* startObject, int32_t pluginId, int32_t walkMode, int32_t action,
                ScanStarts* starts = nullptr);
  void ScanObjects(OxDocument* doc, OxNode* startObject, int32_t pluginId, int32_t walkMode, int32_t action,
                   ScanStarts* starts = nullptr);
  void ScanMaterials(OxDocument* doc, OxNode* firstMaterial, int32_t pluginId, int32_t singleMaterial,
                     int32_t action);
  // The caller has examined `layerShader` itself (ScanRun::FirstVisit).
  void ScanLayerShader(OxDocument* doc, OxNode* layerShader, int32_t pluginId, OxNode* material,
                       int32_t channel, int32_t action);
  void ScanVideoPosts(OxDocument* doc, int32_t pluginId, int32_t action);

  // Reads field 1005 and turns it into the identifier (see PluginIdFromNumber).
  int32_t ReadPluginId();
  // The run in progress; only inside a driver.
  ScanRun& Run() noexcept { return *run_; }
  bool HasResults() const noexcept { return !results.Empty(); }

private:
  ScanOutcome RunScan(OxDocument* doc, int32_t action, const ScanKind& kind);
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
