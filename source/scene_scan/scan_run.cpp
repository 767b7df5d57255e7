// The scan run shared by the four drivers, acting on a match, AppendResult
// and DeleteWithUndo.
#include "scene_scan/scan_run.h"

#include <utility>

namespace ox {

namespace {

// Plug-in registry type codes, by PluginKind.
constexpr int32_t kRegistryTypes[] = {OX_PLUGINTYPE_TAG, OX_PLUGINTYPE_SHADER, OX_PLUGINTYPE_OBJECT,
                                      OX_PLUGINTYPE_VIDEOPOST};

// Points the dialog at the run for as long as the run lasts.
class ActiveRun {
public:
  ActiveRun(ScanRun*& slot, ScanRun& run) noexcept : slot_(slot) { slot_ = &run; }
  ~ActiveRun() { slot_ = nullptr; }
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;

private:
  ScanRun*& slot_;
};

// Weak links to the selected objects or materials; false when one could not
// be kept.
bool TakeSelection(OxDocument* doc, ScanSelection selection, StartLinks& starts) {
  NodeArray array = NodeArrayNew();
  if (!array)
    return false;
  if (selection == ScanSelection::kObjects)
    DocumentSelectedObjects(doc, array.get(), 0);
  else
    DocumentSelectedMaterials(doc, array.get());
  const int32_t count = NodeArrayCount(array.get());
  for (int32_t i = 0; i < count; ++i) {
    OxNode* node = NodeArrayAt(array.get(), i);
    if (node == nullptr)
      continue;
    Link link = LinkNew(node);
    if (!link || !starts.Append(std::move(link)))
      return false;
  }
  return true;
}

// What the user is told when a run stopped: why, then what became of it.
Text StoppedEarlyMessage(int32_t action, StopReason reason, bool partRemoved) {
  const char* cause = "the host ran out of memory.";
  switch (reason) {
  case StopReason::kMoveRefused: cause = "the host refused to move an object."; break;
  case StopReason::kUndoRefused: cause = "the host refused to record an undo step."; break;
  case StopReason::kDetachRefused: cause = "the host refused to detach a node."; break;
  case StopReason::kCannotMove: cause = "the host cannot move objects."; break;
  case StopReason::kNone:
  case StopReason::kOutOfMemory: break;
  }
  const char* outcome = action == kList       ? " The list is incomplete."
                        : action == kIdentify ? " The plug-in could not be identified."
                        : partRemoved         ? " Some instances were removed; Undo brings them back."
                                              : " Nothing was removed.";
  return TextFromLiteral("Orphanex stopped early: ") + TextFromLiteral(cause) + TextFromLiteral(outcome);
}

// The object's remaining children take its place, in their order, before it
// goes: they are the user's, not the plug-in's. Each move is recorded first,
// so the run's one undo step puts them back. Answers why it could not.
StopReason MoveChildrenUp(OxDocument* doc, OxNode* object) {
  OxNode* child = NodeFirstChild(object);
  if (child == nullptr)
    return StopReason::kNone;
  if (!HostCanEdit())
    return StopReason::kCannotMove;
  OxNode* parent = ObjectParent(object);
  OxNode* after = object;
  for (; child != nullptr; child = NodeFirstChild(object)) {
    if (!UndoRecord(doc, OX_UNDO_MOVE, child, nullptr))
      return StopReason::kUndoRefused;
    if (!ObjectMove(child, parent, after))
      return StopReason::kMoveRefused;
    after = child;
  }
  return StopReason::kNone;
}

} // namespace

bool ScanRun::FirstVisit(OxNode* shader) noexcept {
  switch (storage_.examined.Add(shader)) {
  case NodeSet::Added::kNew: return true;
  case NodeSet::Added::kMember: return false;
  case NodeSet::Added::kNoRoom: break;
  }
  Fail(StopReason::kOutOfMemory);
  return false;
}

void ScanRun::Remove(RemoverDialog& dialog, OxNode* node, int32_t kind) {
  if (!defers_) {
    dialog.DeleteWithUndo(doc_, node, kind);
    return;
  }
  // Objects come after their subtrees: every child of this one that is not
  // noted already would have to move up, which this host cannot do.
  if (kind == kObject) {
    for (OxNode* child = NodeFirstChild(node); child != nullptr; child = NodeNext(child))
      if (!notedObjects_.Contains(child)) {
        Fail(StopReason::kCannotMove);
        return;
      }
    if (!notedObjects_.Insert(node)) {
      Fail(StopReason::kOutOfMemory);
      return;
    }
  }
  notedKind_ = kind;
  Link link = LinkNew(node);
  if (!link || !noted_.Append(std::move(link)))
    Fail(StopReason::kOutOfMemory);
}

void ScanRun::RemoveNoted(RemoverDialog& dialog) {
  for (const Link& link : noted_) {
    // Each was alive when noted, and only its own deletion ends it.
    if (OxNode* node = LinkTarget(link.get(), doc_, 0))
      dialog.DeleteWithUndo(doc_, node, notedKind_);
    if (Failed())
      return;
  }
}

void ScanRun::Identify(int32_t kind, OxNode* node) {
  OxNode* record = PluginLookup(pluginId_, kRegistryTypes[kind]);
  identified_ = Identification{kind, NodeName(record != nullptr ? record : node)};
}

// Question, clearing, identifier, selection, undo bracket, walk, report and
// refresh of the list, in this order. A declined question changes nothing. A
// run that fails takes back what it changed, keeps what it listed, and says
// so instead of the not-found row or the identification.
ScanOutcome RemoverDialog::RunScan(OxDocument* doc, int32_t action, const ScanKind& kind) {
  if (action == kRemove && options_.warnBeforeDeleting &&
      MessageBox(TextFromLiteral("Are you sure you want to delete the plugin instances?"), OX_MB_YESNO) !=
          OX_MB_ANSWER_YES)
    return {};

  results.Clear();
  resultCount = 0;
  const int32_t pluginId = ReadPluginId();
  // Identification searches the whole document, whatever scope the
  // disabled drop-down still holds.
  const int32_t scope = action == kIdentify ? 0 : options_.scopeMode;
  ScanRun run(doc, pluginId, action, scope, options_.keepLayerShaders, walkStorage_);
  const ActiveRun active(run_, run);
  // Room for the not-found row before a removal changes anything, so that a
  // removal that completes can always say so.
  if (action == kRemove && !results.MakeRoom())
    run.Fail(StopReason::kOutOfMemory);

  // Without a document there is nothing to select, bracket or walk; the run
  // then ends like one over an empty scene.
  StartLinks starts;
  if (kind.selection != ScanSelection::kNone && doc != nullptr && scope != 0 &&
      !TakeSelection(doc, kind.selection, starts))
    run.Fail(StopReason::kOutOfMemory);

  if (doc != nullptr) {
    UndoBegin(doc);
    if (!run.Halted())
      kind.walk(*this, starts);
    if (!run.Failed() && run.Defers())
      run.RemoveNoted(*this);
    if (run.Failed() && action == kRemove) {
      // Without the edit area nothing can be taken back: what went stays
      // one undo step, and the message says so.
      if (HostCanEdit())
        UndoCancel(doc);
      else
        UndoEnd(doc);
      results.Clear(); // rows of kept shaders of a removal that did not happen
    } else {
      // Only now is the removal sure to stand.
      for (int32_t i = 0; i < run.KeptNotes(); ++i)
        MessageBox(
            TextFromLiteral("Please note that not all shaders were deleted.\nIt is possible that these "
                            "are within a Layer shader.\nIf so, these will be listed in the shader list."),
            OX_MB_OK);
      UndoEnd(doc);
    }
  }

  if (run.Failed()) {
    MessageBox(StoppedEarlyMessage(action, run.Reason(), run.LeftPartRemoved()), OX_MB_OK);
  } else if (action != kIdentify) {
    if (results.Empty()) {
      // A list that cannot even say so must not end empty without a word.
      if (!results.Emplace(TextFromLiteral(kind.notFound) + TextFromInteger(pluginId) +
                               TextFromLiteral(" not found."),
                           Text(), Link(), 0, static_cast<int16_t>(kind.notFoundChannel), false))
        MessageBox(StoppedEarlyMessage(action, StopReason::kOutOfMemory, false), OX_MB_OK);
    }
  } else if (run.Identified()) {
    MessageBox(TextFromLiteral("Plugin ") + TextFromInteger(pluginId) + TextFromLiteral(kind.identifiedAs) +
                   run.Identified()->foundName + TextFromLiteral("."),
               OX_MB_OK);
  }

  RefreshResults();
  ScanOutcome outcome;
  outcome.stoppedEarly = run.Failed();
  if (!run.Failed())
    outcome.identified = std::move(run.Identified());
  return outcome;
}

void ScanStartObjects(RemoverDialog& dialog, const StartLinks& starts, StartObjectScan scan) {
  ScanRun& run = dialog.Run();
  OxDocument* doc = run.Document();
  ScanStarts handled;
  for (const Link& link : starts)
    if (OxNode* start = LinkTarget(link.get(), doc, 0); start != nullptr && !handled.Add(start)) {
      run.Fail(StopReason::kOutOfMemory);
      return;
    }
  for (const Link& link : starts) {
    // Resolved only now: an earlier start object's removal may have taken
    // this one out of the document.
    OxNode* start = LinkTarget(link.get(), doc, 0);
    if (start == nullptr || !handled.Claim(start))
      continue;
    (dialog.*scan)(doc, start, run.PluginId(), run.Scope(), run.Action(), &handled);
    if (handled.Lost())
      run.Fail(StopReason::kOutOfMemory);
    if (run.Halted())
      return;
  }
}

bool RemoverDialog::AppendResult(OxNode* node, OxNode* secondNode, int32_t kind, int32_t channel,
                                 bool inLayerShader) {
  if (kind < kTag || kind > kVideoPost)
    return false;
  Text name = NodeName(node);
  Text tagName = kind == kTag && secondNode != nullptr ? NodeName(secondNode) : Text();
  Link link = kind != kVideoPost ? LinkNew(node) : Link();
  const bool shader = kind == kShader;
  // A row that finds no room is dropped and the count goes on; the run
  // then tells the user that its list is incomplete.
  if (!results.Emplace(std::move(name), std::move(tagName), std::move(link), resultCount,
                       static_cast<int16_t>(shader ? channel : 0), shader && inLayerShader) &&
      run_ != nullptr)
    run_->Fail(StopReason::kOutOfMemory);
  ++resultCount;
  return true;
}

bool RemoverDialog::DeleteWithUndo(OxDocument* doc, OxNode* node, int32_t kind) {
  if (kind < kTag || kind > kVideoPost || node == nullptr)
    return true;
  // A refusal leaves the node where it is: a node whose deletion undo could
  // not take back is not deleted, a node still attached is not destroyed.
  StopReason refused = kind == kObject ? MoveChildrenUp(doc, node) : StopReason::kNone;
  // The undo entry must see the node still in place.
  if (refused == StopReason::kNone && !UndoRecord(doc, OX_UNDO_DELETE, node, nullptr))
    refused = StopReason::kUndoRefused;
  if (refused == StopReason::kNone && !NodeDetach(node))
    refused = StopReason::kDetachRefused;
  if (refused != StopReason::kNone) {
    if (run_ != nullptr)
      run_->Fail(refused);
    return true;
  }
  NodeDestroy(node);
  if (run_ != nullptr)
    run_->CountRemoved();
  return true;
}

} // namespace ox
