// The object scan: objects of the plug-in in the document's hierarchy. Every
// object is acted on after its subtree, so a deletion never cuts off a part
// that is still to be walked.
#include "scene_scan/hierarchy_walk.h"
#include "scene_scan/scan_run.h"

namespace ox {

namespace {

// A removed object's remaining children move up into its place
// (DeleteWithUndo). An identification ends the run of siblings it happens
// in; the runs further up go on.
struct ObjectVisitor {
  ScanRun& run;

  static void Enter(OxNode*) {}
  bool Leave(OxNode* object) {
    return NodeTypeId(object) == run.PluginId() &&
           ActOnMatch(run, {.node = object, .kind = OX_KIND_OBJECT, .rowNode = object});
  }
};

} // namespace

void WalkObjects(ScanRun& run) {
  ObjectVisitor visitor{run};
  WalkHierarchy(run, visitor);
}

} // namespace ox
