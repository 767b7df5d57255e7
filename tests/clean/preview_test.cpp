// The page's preview of a scene's runs: the first lines of each list, as
// `clean -n` prints them, and how many more there are.
#include "clean/preview.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace standin::test {
namespace {

using namespace standin::clean;

// One run holds 1000 tags and 1000 objects that moved up, so both lists outgrow kPreviewLines and
// the counts of the rest can be checked.
TEST(Preview, KeepsTheFirstLinesOfEachListAndCountsTheRest) {
  test_support::TempDir dir("standin-preview-");
  NodeListing listing(dir / "0", false, false, true);
  SceneResult scene;
  RunResult run;
  run.kind = "tag";
  run.id = 7;
  run.found = run.removed = run.movedUp = 1000;
  run.left = 2;
  for (size_t i = 0; i < 1000; ++i) {
    StepNode tag;
    tag.kind = "tag";
    tag.type = 7;
    tag.name = "T" + std::to_string(i);
    tag.objectPath = {"Set", "A/B"};
    listing.Add(tag);
    StepNode object;
    object.change = StepChange::MovedUp;
    object.kind = "object";
    object.type = 5159;
    object.name = "R";
    object.objectPath = {"X", "R" + std::to_string(i)};
    object.toPath = {"R" + std::to_string(i)};
    listing.Add(object);
  }
  listing.EndRun();
  scene.runs.push_back(run);
  // One more than the run's 1000, so `preview.removed` is shown to come from the scene's count
  // rather than from the run.
  scene.removedCount = 1001;
  scene.movedUpCount = 1000;

  const Preview preview = PreviewOf(scene, listing);
  EXPECT_TRUE(preview.made);
  EXPECT_EQ(preview.removed, 1001u) << "every node that would go, all kinds";
  EXPECT_EQ(preview.movedUp, 1000u);
  ASSERT_EQ(preview.gone.size(), kPreviewLines);
  EXPECT_EQ(preview.gone[0], "would remove 1000 of 1000 tags of plug-in 7");
  // The slash inside the name "A/B" is escaped, so it cannot be read as a separator in the path.
  EXPECT_EQ(preview.gone[1], "  Set/A\\/B #T0") << "named as clean -n names it";
  EXPECT_EQ(preview.goneCut, 1000 + 2 - kPreviewLines)
      << "the headline, 1000 nodes and the re-scan, less those shown";
  ASSERT_EQ(preview.moves.size(), kPreviewLines);
  // A moved-up object is shown as its old path, then "->", then its new path.
  EXPECT_EQ(preview.moves[0], "  X/R0 -> R0 (moves up)");
  EXPECT_EQ(preview.movesCut, 1000 - kPreviewLines);
}

} // namespace
} // namespace standin::test
