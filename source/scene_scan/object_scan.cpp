// The object scan: objects of the plug-in in the document's hierarchy. Every
// node comes after its subtree, so a deletion never cuts off a part that is
// still to be walked.
#include "scene_scan/scan_run.h"
#include "scene_scan/walk_support.h"

namespace ox {

namespace {

// True when the object identified the plug-in. A removed object's remaining
// children move up into its place (DeleteWithUndo).
bool ActOnObject(RemoverDialog& dialog, OxNode* object) {
  return ActOnMatch(dialog, {.node = object, .kind = kObject, .rowNode = object});
}

// One sibling run from `first` with the subtree of each, post-order. Each
// frame stands for one sibling run, i.e. one ScanObjects call in walk mode 0,
// and ends with that call's change notification. An identification ends the
// run it happens in; the runs further up go on.
void WalkObjectRun(RemoverDialog& dialog, OxNode* first, int32_t pluginId, ScanStarts* starts) {
  ScanRun& run = dialog.Run();
  WalkStack<ObjectRunFrame>& runs = run.Storage().objectRuns;
  runs.Clear();
  if (!runs.Append({first, false})) {
    run.Fail(StopReason::kOutOfMemory);
    SceneChanged(0);
    return;
  }
  while (!runs.Empty() && !run.Halted()) {
    ObjectRunFrame& frame = runs.Last();
    OxNode* object = frame.object;
    if (object == nullptr) {
      SceneChanged(0);
      runs.RemoveLast(); // the parent's subtree is done
      continue;
    }
    if (!frame.subtreeDone) {
      if (starts != nullptr && !starts->Claim(object)) {
        frame.object = NodeNext(object); // handled with its subtree already
        continue;
      }
      frame.subtreeDone = true;
      if (OxNode* child = NodeFirstChild(object)) {
        if (!runs.Append({child, false})) {
          // Out of memory: stop before any node whose subtree is unwalked.
          run.Fail(StopReason::kOutOfMemory);
          break;
        }
        continue;
      }
    }
    // Fetched before the object may go; children that move up into its
    // place have been walked already and come before this.
    OxNode* next = NodeNext(object);
    if (NodeTypeId(object) == pluginId && ActOnObject(dialog, object)) {
      SceneChanged(0);
      runs.RemoveLast();
      continue;
    }
    frame.object = next;
    frame.subtreeDone = false;
  }
  if (!runs.Empty())
    SceneChanged(0);
}

constexpr ScanKind kObjectScan{kObject,
                               "Object plugin ",
                               " is an Object plugin with the default name ",
                               ScanSelection::kObjects,
                               0,
                               &WalkHierarchy<&RemoverDialog::ScanObjects>};

} // namespace

ScanOutcome RemoverDialog::ProcessObjects(OxDocument* doc, int32_t action) {
  return RunScan(doc, action, kObjectScan);
}

void RemoverDialog::ScanObjects(OxDocument*, OxNode* startObject, int32_t pluginId, int32_t walkMode, int32_t,
                                ScanStarts* starts) {
  if (pluginId == 0)
    return;
  if (startObject == nullptr) {
    SceneChanged(0);
    return;
  }
  if (walkMode == 0) {
    WalkObjectRun(*this, startObject, pluginId, starts);
    return;
  }
  // Walk mode 1 (and any other but 2): every descendant, subtrees first,
  // then the object itself.
  if (walkMode != 2) {
    if (OxNode* child = NodeFirstChild(startObject))
      WalkObjectRun(*this, child, pluginId, starts);
  }
  if (!Run().Halted() && NodeTypeId(startObject) == pluginId)
    ActOnObject(*this, startObject);
  SceneChanged(0);
}

} // namespace ox
