// The tag scan: tags of the plug-in on the objects of the document, an
// object's tags before its subtree.
#include "scene_scan/hierarchy_walk.h"
#include "scene_scan/scan_run.h"

namespace ox {

namespace {

// Acts on the object's tags of the plug-in in the host's order. An
// identification does not end the walk: the last instance met names the
// plug-in.
struct TagVisitor {
  ScanRun& run;

  void Enter(OxNode* object) {
    // Host storage, readable while its tags are destroyed, until the next call.
    const std::span<OxNode* const> tags = ObjectTagsOfType(object, run.PluginId());
    for (OxNode* tag : tags) {
      if (tag == nullptr)
        continue;
      if (ActOnMatch(run, {.node = tag, .kind = OX_KIND_TAG, .rowNode = object}))
        return; // the object's other tags are left alone
      if (run.Halted())
        return;
    }
  }
  static bool Leave(OxNode*) { return false; }
};

} // namespace

void WalkTags(ScanRun& run) {
  TagVisitor visitor{run};
  WalkHierarchy(run, visitor);
}

} // namespace ox
