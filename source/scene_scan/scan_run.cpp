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

Text StoppedEarlyMessage(int32_t action, StopReason reason) {
  const char* cause =
      reason == StopReason::kRefused ? "the host refused to move an object." : "the host ran out of memory.";
  const char* outcome = action == kRemove ? " Nothing was removed."
                        : action == kList ? " The list is incomplete."
                                          : " The plug-in could not be identified.";
  return TextFromLiteral("Orphanex stopped early: ") + TextFromLiteral(cause) + TextFromLiteral(outcome);
}

// The object's remaining children take its place, in their order, before it
// goes: they are the user's, not the plug-in's. Each move is recorded first,
// so the run's one undo step puts them back. False when the host refused one.
bool MoveChildrenUp(OxDocument* doc, OxNode* object) {
  OxNode* parent = ObjectParent(object);
  OxNode* after = object;
  while (OxNode* child = NodeFirstChild(object)) {
    if (!UndoRecord(doc, OX_UNDO_MOVE, child, nullptr) || !ObjectMove(child, parent, after))
      return false;
    after = child;
  }
  return true;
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
    if (run.Failed() && action == kRemove) {
      UndoCancel(doc);
      results.Clear(); // rows of kept shaders of a removal that did not happen
    } else {
      UndoEnd(doc);
    }
  }

  if (run.Failed()) {
    MessageBox(StoppedEarlyMessage(action, run.Reason()), OX_MB_OK);
  } else if (action != kIdentify) {
    if (results.Empty()) {
      // A list that cannot even say so must not end empty without a word.
      if (!results.Emplace(TextFromLiteral(kind.notFound) + TextFromInteger(pluginId) +
                               TextFromLiteral(" not found."),
                           Text(), Link(), 0, static_cast<int16_t>(kind.notFoundChannel), false))
        MessageBox(StoppedEarlyMessage(action, StopReason::kOutOfMemory), OX_MB_OK);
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
  if (kind == kObject && !MoveChildrenUp(doc, node)) {
    if (run_ != nullptr)
      run_->Fail(StopReason::kRefused);
    return true;
  }
  // The undo entry must see the node still in place.
  UndoRecord(doc, OX_UNDO_DELETE, node, nullptr);
  NodeDetach(node);
  NodeDestroy(node);
  return true;
}

} // namespace ox
