// The one walk of the object hierarchy that the tag and object scans share.
// It owns the bookkeeping of a walk: the explicit stack (a hierarchy may be a
// million levels deep, far beyond the call stack), skipping objects handled
// already, the change notification that ends each run of siblings, and
// stopping when the run halts. What a scan does with an object it says in
// two events of its visitor:
//
//   void Enter(OxNode* object);  // before the object's subtree
//   bool Leave(OxNode* object);  // after it; true ends the object's run of
//                                // siblings (the walk goes on by leaving its
//                                // parent)
//
// Leave may delete the object: the walk has read its next sibling already,
// and children that moved up into its place have been walked before it.
// Inline: the scans instantiate it with their visitors, so the walk of a
// million objects makes no call it does not need.
#pragma once

#include "scene_scan/scan_run.h"
#include "scene_scan/walk_support.h"

namespace ox {

// The objects from `first` on, each with its subtree, depth first. Objects
// `starts` has handled already (null: none) are skipped with their subtrees.
// Every run of siblings ends with one change notification; a walk that stops
// early (the run halted, or the stack could not grow: the run fails) sends
// one more for the runs still open.
template <class Visitor>
void WalkSiblings(ScanRun& run, OxNode* first, ScanStarts* starts, Visitor& visitor) {
  WalkStack<OxNode*>& runs = run.Storage().siblingRuns; // per run of siblings: the object whose turn it is
  runs.Clear();
  if (!runs.Append(first)) {
    run.Fail(StopReason::kOutOfMemory);
    SceneChanged(0);
    return;
  }
  // Whether the top run's object has had its subtree walked. Every run below
  // the top is inside its object's subtree, so one flag is enough.
  bool subtreeDone = false;
  while (!runs.Empty() && !run.Halted()) {
    OxNode* object = runs.Last();
    if (object == nullptr) {
      SceneChanged(0);
      runs.RemoveLast(); // the parent's subtree is done
      subtreeDone = true;
      continue;
    }
    if (!subtreeDone) {
      if (starts != nullptr && !starts->Claim(object)) {
        runs.Last() = NodeNext(object); // handled with its subtree already
        continue;
      }
      visitor.Enter(object);
      if (OxNode* child = NodeFirstChild(object)) {
        if (!runs.Append(child)) {
          // Out of memory: stop here rather than skip parts silently in the
          // middle of the order.
          run.Fail(StopReason::kOutOfMemory);
          break;
        }
        continue;
      }
    }
    OxNode* next = NodeNext(object); // before Leave may delete the object
    subtreeDone = visitor.Leave(object);
    if (subtreeDone) {
      SceneChanged(0);
      runs.RemoveLast();
      continue;
    }
    runs.Last() = next;
  }
  if (!runs.Empty())
    SceneChanged(0);
}

// Scopes other than OX_SCOPE_ALL: a selected start object (claimed by the
// caller), with every descendant unless the scope is the selection only,
// then one change notification.
template <class Visitor> void WalkStart(ScanRun& run, OxNode* start, ScanStarts& starts, Visitor& visitor) {
  if (run.PluginId() == 0)
    return;
  visitor.Enter(start);
  if (run.WalkScope() != Scope::kSelectedOnly && !run.Halted())
    if (OxNode* child = NodeFirstChild(start))
      WalkSiblings(run, child, &starts, visitor);
  if (!run.Halted())
    visitor.Leave(start);
  SceneChanged(0);
}

// Marks every selected start object that is still in the document as one to
// handle once. False when that failed (the run then fails).
bool MarkStarts(ScanRun& run, ScanStarts& starts);

// The run's scope of the hierarchy: in OX_SCOPE_ALL the document's top level
// on, else each selected start object that is still in the document and not
// yet handled, in selection order.
template <class Visitor> void WalkHierarchy(ScanRun& run, Visitor& visitor) {
  OxDocument* doc = run.Document();
  if (run.WalkScope() == Scope::kAll) {
    OxNode* first = DocumentFirstObject(doc);
    if (run.PluginId() == 0)
      return;
    if (first == nullptr)
      SceneChanged(0);
    else
      WalkSiblings(run, first, nullptr, visitor);
    return;
  }
  ScanStarts handled;
  if (!MarkStarts(run, handled))
    return;
  for (const Link& link : run.Starts()) {
    // Resolved only now: an earlier start object's removal may have taken
    // this one out of the document.
    OxNode* start = LinkTarget(link.get(), doc, 0);
    if (start == nullptr || !handled.Claim(start))
      continue;
    WalkStart(run, start, handled, visitor);
    if (handled.Lost())
      run.Fail(StopReason::kOutOfMemory);
    if (run.Halted())
      return;
  }
}

} // namespace ox
