// What one scan run knows while it walks, and acting on a match: the pieces
// every kind's walk uses. The run's phases are RemoverDialog::RunScan's
// (scan_run.cpp); what sets a kind apart is its row (plugin_kinds.h).
#pragma once

#include "host/host_array.h"
#include "remover_dialog/remover_dialog.h"
#include "scene_scan/plugin_kinds.h"
#include "scene_scan/walk_support.h"

#include <cstdint>
#include <optional>

namespace ox {

// Weak links to the selected nodes, taken before anything is walked: a
// removal may take a later start node out of the document.
using StartLinks = HostArray<Link>;

// Why a run stopped before its end.
enum class StopReason {
  kNone,
  kOutOfMemory,   // storage the host would not give
  kMoveRefused,   // the host refused to move an object up
  kUndoRefused,   // the host refused to record an undo entry
  kDetachRefused, // the host refused to detach a node
  kCannotMove,    // a host without the edit area, and children to move up
};

// One scan run while it walks. A run that loses something (storage the host
// would not give, a change it refused) is incomplete: a list goes on to show
// what it can, a removal or an identification halts at once.
//
// A removal changes the scene as it walks and, when it stops early, takes
// everything back through the host (UndoCancel). A host without the edit
// area cannot take back: there a removal first finds every instance (a
// failed allocation then has changed nothing), and deletes them after its
// walk; a refusal of the host while it deletes cannot be taken back, and the
// deletions made until then stay one undo step.
class ScanRun {
public:
  // `storage`: the dialog's, kept from run to run; its sets of shaders start
  // empty.
  ScanRun(RemoverDialog& dialog, OxDocument* doc, int32_t pluginId, Action action, Scope scope,
          bool keepLayerShaders, WalkStorage& storage) noexcept
      : dialog_(dialog), doc_(doc), pluginId_(pluginId), action_(action), scope_(scope),
        keepLayerShaders_(keepLayerShaders), defers_(action == Action::kRemove && !HostCanEdit()),
        storage_(storage) {
    storage_.examined.Clear();
    storage_.direct.Clear();
  }
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  RemoverDialog& Dialog() const noexcept { return dialog_; }
  OxDocument* Document() const noexcept { return doc_; }
  int32_t PluginId() const noexcept { return pluginId_; }
  Action Doing() const noexcept { return action_; }
  bool Removes() const noexcept { return action_ == Action::kRemove; }
  // The scope walked: the dialog's, except that identification searches the
  // whole document.
  Scope WalkScope() const noexcept { return scope_; }
  bool KeepLayerShaders() const noexcept { return keepLayerShaders_; }
  WalkStorage& Storage() noexcept { return storage_; }
  // Weak links to the selected objects or materials that scopes other than
  // OX_SCOPE_ALL start from, taken before anything is walked.
  StartLinks& Starts() noexcept { return starts_; }

  void Fail(StopReason reason) noexcept {
    if (stop_ == StopReason::kNone)
      stop_ = reason;
  }
  bool Failed() const noexcept { return stop_ != StopReason::kNone; }
  StopReason Reason() const noexcept { return stop_; }
  // Walks check this between nodes. A list goes on past a failure, unless
  // it stops there (StopListAtFailure).
  bool Halted() const noexcept { return Failed() && (action_ != Action::kList || listStops_); }
  // A shader list stops at its first failure: a shader it forgot or could
  // not walk into may be reached again through a later link, and would then
  // be listed where it does not sit first. It may miss rows, never misplace
  // one.
  void StopListAtFailure() noexcept { listStops_ = true; }

  // True the first time the run meets `shader`: examine it. False when the
  // run has examined it already, or cannot remember it (the run then fails):
  // a shader shared by many links is walked once, so any run is linear.
  bool FirstVisit(OxNode* shader) noexcept;

  // A removal that keeps the shaders inside layer shaders: `shader` of the
  // plug-in sits directly in a channel or reflectance entry of a material
  // the run walks (ShaderScan's first pass fills the set), so it goes
  // wherever else a layer links it.
  bool SitsDirectly(OxNode* shader) const noexcept { return storage_.direct.Contains(shader); }

  // True when the run deletes after its walk (a host without the edit area).
  bool Defers() const noexcept { return defers_; }
  // Deletes `node` now, or notes it for after the walk.
  void Remove(OxNode* node, OxPluginKind kind);
  // After the walk of a run that defers: deletes what it noted, in order;
  // objects after every object below them, and only when no child of theirs
  // stays (it would have to move up).
  void RemoveNoted();
  // A node the run deleted (record, detach, destroy all done).
  void CountRemoved() noexcept { ++removed_; }
  // True when the run stopped after deletions it could not take back.
  bool LeftPartRemoved() const noexcept { return Failed() && defers_ && removed_ > 0; }

  // A removal that kept shaders notes that the user is to be told so; the
  // note is shown once the run has completed, never before a removal that is
  // taken back.
  void NoteKeptShaders() noexcept { ++keptNotes_; }
  int32_t KeptNotes() const noexcept { return keptNotes_; }

  // Records `node` as the identified instance of `kind`; the default name is
  // the registry's when it knows the plug-in, else the node's own.
  void Identify(OxPluginKind kind, OxNode* node);
  std::optional<Identification>& Identified() noexcept { return identified_; }

private:
  RemoverDialog& dialog_;
  OxDocument* doc_;
  int32_t pluginId_;
  Action action_;
  Scope scope_;
  bool keepLayerShaders_;
  bool defers_;
  StopReason stop_ = StopReason::kNone;
  bool listStops_ = false;
  WalkStorage& storage_;
  std::optional<Identification> identified_;
  StartLinks starts_;
  // Before a deferred object removal changes anything: every noted object,
  // each after the noted objects below it, in `order`. False (the run
  // fails) when a child of one is not noted, or memory runs out.
  bool ChildrenFirst(HostArray<OxNode*>& order);

  // A run that defers: the nodes to delete after the walk, and the objects
  // among them (their children must all be going too).
  HostArray<Link> noted_;
  OxPluginKind notedKind_ = OX_KIND_TAG;
  NodeSet notedObjects_;
  size_t removed_ = 0;
  int32_t keptNotes_ = 0;
};

// A node of the plug-in that a walk met, with what its row says.
struct Match {
  OxNode* node;      // the instance
  OxPluginKind kind; // its kind
  OxNode* rowNode;   // the row's node: the tag's object, the shader's material, else the node
  int32_t channel = 0;
  bool inLayerShader = false;
};

// Removes, lists or identifies a match as the run's action says (a shader in
// a layer shader is listed instead when the run keeps those). True when it
// identified the plug-in. Inline: a list run makes it once per row.
inline bool ActOnMatch(ScanRun& run, const Match& match) {
  switch (run.Doing()) {
  case Action::kRemove:
    if (match.inLayerShader && run.KeepLayerShaders())
      run.Dialog().AppendResult(match.rowNode, nullptr, match.kind, match.channel, true);
    else
      run.Remove(match.node, match.kind);
    return false;
  case Action::kList:
    run.Dialog().AppendResult(match.rowNode, match.kind == OX_KIND_TAG ? match.node : nullptr, match.kind,
                              match.channel, match.inLayerShader);
    return false;
  case Action::kIdentify: run.Identify(match.kind, match.node); return true;
  }
  return false; // an action the dialog does not offer
}

} // namespace ox
