// The scan run's phases (RemoverDialog::RunScan), what a run does to a match
// (AppendResult, DeleteWithUndo, deleting after the walk) and marking the
// selected start objects.
#include "scene_scan/scan_run.h"

#include "scene_scan/hierarchy_walk.h"

#include <utility>

namespace ox {

namespace {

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
Text StoppedEarlyMessage(Action action, StopReason reason, bool partRemoved) {
  const char* cause = "the host ran out of memory.";
  switch (reason) {
  case StopReason::kMoveRefused: cause = "the host refused to move an object."; break;
  case StopReason::kUndoRefused: cause = "the host refused to record an undo step."; break;
  case StopReason::kDetachRefused: cause = "the host refused to detach a node."; break;
  case StopReason::kCannotMove: cause = "the host cannot move objects."; break;
  case StopReason::kNone:
  case StopReason::kOutOfMemory: break;
  }
  const char* outcome = action == Action::kList       ? " The list is incomplete."
                        : action == Action::kIdentify ? " The plug-in could not be identified."
                        : partRemoved                 ? " Some instances were removed; Undo brings them back."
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

void ScanRun::Remove(OxNode* node, OxPluginKind kind) {
  if (!defers_) {
    dialog_.DeleteWithUndo(doc_, node, kind);
    return;
  }
  // Whether an object's children all go too is known only once the walk is
  // done: a selected child may be met after its parent (ChildrenFirst).
  if (kind == OX_KIND_OBJECT && !notedObjects_.Insert(node)) {
    Fail(StopReason::kOutOfMemory);
    return;
  }
  notedKind_ = kind;
  Link link = LinkNew(node);
  if (!link || !noted_.Append(std::move(link)))
    Fail(StopReason::kOutOfMemory);
}

bool ScanRun::ChildrenFirst(HostArray<OxNode*>& order) {
  // Per object being placed: its child to look at next.
  struct Frame {
    OxNode* object;
    OxNode* next;
  };
  WalkStack<Frame> path;
  NodeSet placed;
  for (const Link& link : noted_) {
    OxNode* top = LinkTarget(link.get(), doc_, 0);
    if (top == nullptr || placed.Contains(top))
      continue;
    if (!path.Append({top, NodeFirstChild(top)})) {
      Fail(StopReason::kOutOfMemory);
      return false;
    }
    while (!path.Empty()) {
      OxNode* child = path.Last().next;
      if (child == nullptr) {
        // Every child is placed: the object follows them.
        OxNode* object = path.Last().object;
        path.RemoveLast();
        if (!placed.Insert(object) || !order.Append(object)) {
          Fail(StopReason::kOutOfMemory);
          return false;
        }
        continue;
      }
      path.Last().next = NodeNext(child);
      if (placed.Contains(child))
        continue; // placed with its subtree already
      // A child that stays would have to move up, which this host cannot do.
      if (!notedObjects_.Contains(child)) {
        Fail(StopReason::kCannotMove);
        return false;
      }
      if (!path.Append({child, NodeFirstChild(child)})) {
        Fail(StopReason::kOutOfMemory);
        return false;
      }
    }
  }
  return true;
}

void ScanRun::RemoveNoted() {
  if (notedKind_ == OX_KIND_OBJECT) {
    // Nothing has changed until the order is whole; each object then goes
    // with no child left, and only its own deletion ends it.
    HostArray<OxNode*> order;
    if (!ChildrenFirst(order))
      return;
    for (OxNode* object : order) {
      dialog_.DeleteWithUndo(doc_, object, OX_KIND_OBJECT);
      if (Failed())
        return;
    }
    return;
  }
  for (const Link& link : noted_) {
    // Each was alive when noted, and only its own deletion ends it.
    if (OxNode* node = LinkTarget(link.get(), doc_, 0))
      dialog_.DeleteWithUndo(doc_, node, notedKind_);
    if (Failed())
      return;
  }
}

void ScanRun::Identify(OxPluginKind kind, OxNode* node) {
  const PluginKindRow* row = FindPluginKind(kind);
  OxNode* record = PluginLookup(pluginId_, row != nullptr ? row->registryType : OX_PLUGINTYPE_ANY);
  identified_ = Identification{kind, NodeName(record != nullptr ? record : node)};
}

// ---- the phases of a run ---------------------------------------------------------

// What each phase of a run hands the next. A phase takes what the phase
// before it answered, so no phase can move before one it relies on.
struct ListCleared {};   // the list holds no row of an earlier run
struct RunPrepared {};   // room for the report row made, the selection taken; nothing has changed
struct BracketClosed {}; // the run's undo bracket is closed: its changes stand or were taken back

struct ScanPhases {
  // A removal asks first when the dialog says so. A declined question
  // changes nothing, not even the list.
  static bool Confirmed(const RemoverDialog& dialog, Action action) {
    return action != Action::kRemove || !dialog.options_.warnBeforeDeleting ||
           MessageBox(TextFromLiteral("Are you sure you want to delete the plugin instances?"),
                      OX_MB_YESNO) == OX_MB_ANSWER_YES;
  }

  static ListCleared ClearList(RemoverDialog& dialog) {
    dialog.results.Clear();
    dialog.resultCount = 0;
    return {};
  }

  // Relies on the cleared list: the room made is for this run's report row,
  // so that a removal that completes can always say so. Both come before
  // anything changes: a removal may take a later selected node out of the
  // document. Without a document there is nothing to select, bracket or
  // walk; the run then ends like one over an empty scene.
  static RunPrepared Prepare(RemoverDialog& dialog, ScanRun& run, const PluginKindRow& kind, ListCleared) {
    if (run.Removes() && !dialog.results.MakeRoom())
      run.Fail(StopReason::kOutOfMemory);
    OxDocument* doc = run.Document();
    if (kind.selection != ScanSelection::kNone && doc != nullptr && run.WalkScope() != Scope::kAll &&
        !TakeSelection(doc, kind.selection, run.Starts()))
      run.Fail(StopReason::kOutOfMemory);
    return {};
  }

  // Relies on the prepared run: nothing has changed before the bracket
  // opens, so cancelling it gives back the scene exactly as it was.
  static BracketClosed WalkInBracket(RemoverDialog& dialog, ScanRun& run, const PluginKindRow& kind,
                                     RunPrepared) {
    OxDocument* doc = run.Document();
    if (doc == nullptr)
      return {};
    if (!UndoBegin(doc)) {
      // No bracket, so no undo entry could be recorded: a removal changes
      // nothing; a list or identification changes nothing anyway.
      if (run.Removes()) {
        run.Fail(StopReason::kUndoRefused);
        dialog.results.Clear();
        return {};
      }
      if (!run.Halted())
        kind.walk(run);
      return {};
    }
    if (!run.Halted())
      kind.walk(run);
    if (!run.Failed() && run.Defers())
      run.RemoveNoted();
    CancelOrEnd(dialog, run);
    return {};
  }

  // A removal that failed is taken back, with the rows of shaders it kept;
  // without the edit area nothing can be taken back, so what went stays one
  // undo step and the message says so. Any other run stands, and only now
  // is the user told that a removal kept shaders.
  static void CancelOrEnd(RemoverDialog& dialog, ScanRun& run) {
    OxDocument* doc = run.Document();
    if (run.Failed() && run.Removes()) {
      if (HostCanEdit())
        UndoCancel(doc);
      else
        UndoEnd(doc);
      dialog.results.Clear();
      return;
    }
    for (int32_t i = 0; i < run.KeptNotes(); ++i)
      MessageBox(
          TextFromLiteral("Please note that not all shaders were deleted.\nIt is possible that these are "
                          "within a Layer shader.\nIf so, these will be listed in the shader list."),
          OX_MB_OK);
    UndoEnd(doc);
  }

  // Relies on the closed bracket: a run that failed has been taken back
  // before it says so, instead of the not-found row or the identification.
  // A list that cannot even store its not-found row must not end empty
  // without a word.
  static void Report(RemoverDialog& dialog, ScanRun& run, const PluginKindRow& kind, BracketClosed) {
    const Action action = run.Doing();
    if (run.Failed()) {
      MessageBox(StoppedEarlyMessage(action, run.Reason(), run.LeftPartRemoved()), OX_MB_OK);
    } else if (action != Action::kIdentify) {
      if (dialog.results.Empty() &&
          !dialog.results.Emplace(TextFromLiteral(kind.notFound) + TextFromInteger(run.PluginId()) +
                                      TextFromLiteral(" not found."),
                                  Text(), Link(), 0, kind.notFoundChannel, false))
        MessageBox(StoppedEarlyMessage(action, StopReason::kOutOfMemory, false), OX_MB_OK);
    } else if (run.Identified()) {
      MessageBox(TextFromLiteral("Plugin ") + TextFromInteger(run.PluginId()) +
                     TextFromLiteral(kind.identifiedAs) + run.Identified()->foundName + TextFromLiteral("."),
                 OX_MB_OK);
    }
  }
};

ScanOutcome RemoverDialog::RunScan(OxDocument* doc, Action action, const PluginKindRow& kind) {
  if (!ScanPhases::Confirmed(*this, action))
    return {};
  const ListCleared cleared = ScanPhases::ClearList(*this);
  // Identification searches the whole document, whatever scope the
  // disabled drop-down still holds.
  const Scope scope = action == Action::kIdentify ? Scope::kAll : options_.scope;
  ScanRun run(*this, doc, ReadPluginId(), action, scope, options_.keepLayerShaders, walkStorage_);
  const ActiveRun active(run_, run);
  const RunPrepared prepared = ScanPhases::Prepare(*this, run, kind, cleared);
  const BracketClosed closed = ScanPhases::WalkInBracket(*this, run, kind, prepared);
  ScanPhases::Report(*this, run, kind, closed);

  RefreshResults();
  ScanOutcome outcome;
  outcome.stoppedEarly = run.Failed();
  if (!run.Failed())
    outcome.identified = std::move(run.Identified());
  return outcome;
}

bool MarkStarts(ScanRun& run, ScanStarts& starts) {
  for (const Link& link : run.Starts())
    if (OxNode* start = LinkTarget(link.get(), run.Document(), 0); start != nullptr && !starts.Add(start)) {
      run.Fail(StopReason::kOutOfMemory);
      return false;
    }
  return true;
}

// ---- what a run does to a match ---------------------------------------------------

bool RemoverDialog::AppendResult(OxNode* node, OxNode* secondNode, OxPluginKind kind, int32_t channel,
                                 bool inLayerShader) {
  const PluginKindRow* row = FindPluginKind(kind);
  if (row == nullptr)
    return false;
  Text name = NodeName(node);
  Text tagName = kind == OX_KIND_TAG && secondNode != nullptr ? NodeName(secondNode) : Text();
  // The row links the node that choosing it selects.
  const bool selects = row->selection != ScanSelection::kNone;
  Link link = selects ? LinkNew(node) : Link();
  const bool shader = kind == OX_KIND_SHADER;
  // A row that finds no room, or whose link the host would not make, is
  // dropped and the count goes on; the run then tells the user that its
  // list is incomplete.
  if (((selects && !link) ||
       !results.Emplace(std::move(name), std::move(tagName), std::move(link), resultCount,
                        static_cast<int16_t>(shader ? channel : 0), shader && inLayerShader)) &&
      run_ != nullptr)
    run_->Fail(StopReason::kOutOfMemory);
  ++resultCount;
  return true;
}

bool RemoverDialog::DeleteWithUndo(OxDocument* doc, OxNode* node, OxPluginKind kind) {
  if (FindPluginKind(kind) == nullptr || node == nullptr)
    return true;
  // A refusal leaves the node where it is: a node whose deletion undo could
  // not take back is not deleted, a node still attached is not destroyed.
  StopReason refused = kind == OX_KIND_OBJECT ? MoveChildrenUp(doc, node) : StopReason::kNone;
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
