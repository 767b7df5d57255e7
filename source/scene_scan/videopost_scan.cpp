// The videopost scan: the render settings' videoposts of the plug-in.
#include "scene_scan/scan_run.h"

namespace ox {

void WalkVideoPosts(ScanRun& run) {
  if (run.PluginId() == 0)
    return;
  if (OxNode* renderSettings = DocumentRenderSettings(run.Document())) {
    for (OxNode* videopost = RenderSettingsFirstVideopost(renderSettings);
         videopost != nullptr && !run.Halted();) {
      OxNode* next = NodeNext(videopost); // before it may be deleted
      if (NodeTypeId(videopost) == run.PluginId() &&
          ActOnMatch(run, {.node = videopost, .kind = OX_KIND_VIDEOPOST, .rowNode = videopost}))
        break; // the first instance names the plug-in
      videopost = next;
    }
  }
  SceneChanged(0);
}

} // namespace ox
