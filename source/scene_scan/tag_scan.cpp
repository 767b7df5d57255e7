// The tag scan: tags of the plug-in on the objects of the document.
#include "scene_scan/scan_run.h"
#include "scene_scan/walk_support.h"

namespace ox {

namespace {

// Acts on the object's tags of the plug-in in the host's order. True when
// one identified the plug-in: the object's other tags are then left alone.
bool ActOnTags(RemoverDialog& dialog, OxNode* object, int32_t pluginId) {
  // Host storage, readable while its tags are destroyed, until the next call.
  const std::span<OxNode* const> tags = ObjectTagsOfType(object, pluginId);
  for (OxNode* tag : tags) {
    if (tag == nullptr)
      continue;
    if (ActOnMatch(dialog, {.node = tag, .kind = kTag, .rowNode = object}))
      return true;
    if (dialog.Run().Halted())
      return false;
  }
  return false;
}

// One sibling run from `first` with the subtree of each, depth first,
// pre-order: an object's tags, then its subtree, then its next sibling.
// Each frame stands for one sibling run, i.e. one ScanTags call in walk mode
// 0, and ends with that call's change notification. The stack replaces the
// call stack, which a deep hierarchy would overflow.
void WalkTagRun(RemoverDialog& dialog, OxNode* first, int32_t pluginId, ScanStarts* starts) {
  ScanRun& run = dialog.Run();
  WalkStack<OxNode*>& runs = run.Storage().tagRuns; // per run: the object whose turn it is
  runs.Clear();
  if (!runs.Append(first)) {
    run.Fail(StopReason::kOutOfMemory);
    SceneChanged(0);
    return;
  }
  while (!runs.Empty() && !run.Halted()) {
    OxNode* object = runs.Last();
    if (object == nullptr) {
      SceneChanged(0);
      runs.RemoveLast();
      if (!runs.Empty())
        runs.Last() = NodeNext(runs.Last()); // the parent's subtree is done
      continue;
    }
    if (starts != nullptr && !starts->Claim(object)) {
      runs.Last() = NodeNext(object); // handled with its subtree already
      continue;
    }
    ActOnTags(dialog, object, pluginId);
    if (OxNode* child = NodeFirstChild(object)) {
      if (!runs.Append(child)) {
        // Out of memory: stop here rather than skip parts silently in the
        // middle of the order.
        run.Fail(StopReason::kOutOfMemory);
        break;
      }
      continue;
    }
    runs.Last() = NodeNext(object);
  }
  if (!runs.Empty())
    SceneChanged(0);
}

constexpr ScanKind kTagScan{kTag,
                            "Tag plugin ",
                            " is a Tag plugin with the default name ",
                            ScanSelection::kObjects,
                            0,
                            &WalkHierarchy<&RemoverDialog::ScanTags>};

} // namespace

ScanOutcome RemoverDialog::ProcessTags(OxDocument* doc, int32_t action) {
  return RunScan(doc, action, kTagScan);
}

void RemoverDialog::ScanTags(OxDocument*, OxNode* startObject, int32_t pluginId, int32_t walkMode, int32_t,
                             ScanStarts* starts) {
  if (pluginId == 0)
    return;
  if (startObject == nullptr) {
    SceneChanged(0);
    return;
  }
  if (walkMode == 0) {
    WalkTagRun(*this, startObject, pluginId, starts);
    return;
  }
  // Walk mode 2: the object alone. Otherwise its descendants follow, also
  // after an identification.
  ActOnTags(*this, startObject, pluginId);
  if (walkMode != 2 && !Run().Halted()) {
    if (OxNode* child = NodeFirstChild(startObject))
      WalkTagRun(*this, child, pluginId, starts);
  }
  SceneChanged(0);
}

} // namespace ox
