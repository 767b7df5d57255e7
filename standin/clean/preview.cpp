/*
 * Builds a dry run's Preview from a scene's result and the first lines its listing kept.
 * Headlines, node lines and re-scan lines of all runs share one list, and moves share another.
 * Each list keeps kPreviewLines lines and counts the rest, including lines the listing never kept.
 */
#include "clean/preview.h"

#include "cli/support.h"

namespace standin::clean {

Preview PreviewOf(const SceneResult& scene, const NodeListing& listing) {
  Preview preview;
  preview.made = true;
  preview.removed = scene.removedCount;
  preview.movedUp = scene.movedUpCount;
  // The cap applies across all runs, not to each run.
  const auto gone = [&preview](std::string line) {
    if (preview.gone.size() < kPreviewLines)
      preview.gone.push_back(std::move(line));
    else
      ++preview.goneCut;
  };
  for (size_t i = 0; i < scene.runs.size(); ++i) {
    const RunResult& run = scene.runs[i];
    const std::string id = std::to_string(run.id);
    gone("would remove " + std::to_string(run.removed) + " of " + cli::CountOf(run.found, run.kind) +
         " of plug-in " + id);
    // It uses at(), so the listing must hold a run for each of the scene's runs.
    const NodeListing::FirstLines& lines = listing.FirstLinesOf(i);
    for (const std::string& line : lines.nodes)
      gone(line);
    // Lines the listing did not keep are added straight to the cut count: 100 nodes with 40 kept
    // adds 60.
    preview.goneCut += lines.nodeCount - lines.nodes.size();
    if (run.left > 0)
      gone("re-scan: " + cli::CountOf(run.left, run.kind) + " of plug-in " + id + " left");
    for (const std::string& line : lines.moves) {
      if (preview.moves.size() < kPreviewLines)
        preview.moves.push_back(line);
      else
        ++preview.movesCut;
    }
    preview.movesCut += lines.moveCount - lines.moves.size();
  }
  return preview;
}

} // namespace standin::clean
