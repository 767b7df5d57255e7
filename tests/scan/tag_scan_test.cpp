// The tag scan: walk order and rows per scope, each object once per run,
// removal with one undo step, identification names.
#include "scan/scan_fixture.h"
#include "scene/world.h"

#include <set>

namespace scantest {
namespace {

// The plug-in ID the scan looks for. Every tag in the scene carries it except Phong, whose other
// type must never be listed or removed.
constexpr int32_t kWobble = 1012345;

// A{B{B1} C} D, with matching tags in A (two, around another tag), B, B1, C
// and D.
constexpr const char* kTagScene = R"({
  "plugins": [],
  "objects": [
    {"name": "A", "type": 5100, "tags": [{"name": "T1", "type": 1012345}, {"name": "Phong", "type": 5612},
                                         {"name": "T2", "type": 1012345}],
     "children": [
       {"name": "B", "type": 5100, "tags": [{"name": "T3", "type": 1012345}],
        "children": [{"name": "B1", "type": 5100, "tags": [{"name": "T4", "type": 1012345}]}]},
       {"name": "C", "type": 5100, "tags": [{"name": "T5", "type": 1012345}]}]},
    {"name": "D", "type": 5100, "tags": [{"name": "T6", "type": 1012345}]}
  ]
})";

// One scope case. Paths name objects from the top level, as "A/B". Each row is "object | tag". The
// cases show scope 0 ignoring the selection, 1 taking selected objects with their descendants, and
// 2 taking the selected objects alone.
struct ScopeCase {
  const char* name;
  int32_t scope;
  std::vector<const char*> selected; // object paths
  std::vector<std::string> rows;
};

// Gives gtest the case's name to print in failure output instead of the struct's bytes.
void PrintTo(const ScopeCase& c, std::ostream* os) {
  *os << c.name;
}

class TagScopeTest : public ScanTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(TagScopeTest, ListsEachMatchingTagOnceInPreOrder) {
  Load(kTagScene);
  // The selection is cleared first so it holds only the case's paths, whatever the loaded scene
  // had selected.
  standin::DeselectAll();
  for (const char* path : GetParam().selected)
    ASSERT_TRUE(standin::SetSelected(Object(path), true)) << path;
  Process({.type = kTag, .action = kList, .id = kWobble, .scope = GetParam().scope});
  // Pre-order walk: A's two tags in tag order, then B, B1, C and D. For example, ChildrenOfB
  // yields B then B1 and leaves out A, C and D.
  EXPECT_EQ(Rows(), GetParam().rows);
  // Listing asks nothing, unlike removal with warn set.
  EXPECT_TRUE(Messages().empty());
}

const std::vector<std::string> kAllRows = {"A | T1", "A | T2", "B | T3", "B1 | T4", "C | T5", "D | T6"};
// Everything but D's row, because D is not under A.
const std::vector<std::string> kUnderA = {"A | T1", "A | T2", "B | T3", "B1 | T4", "C | T5"};

// The two empty-selection cases list nothing and give the single "not found" row that a scan with
// no match gives.
INSTANTIATE_TEST_SUITE_P(
    Scopes, TagScopeTest,
    ::testing::Values(ScopeCase{"AllObjects", 0, {}, kAllRows},
                      ScopeCase{"AllObjectsIgnoresSelection", 0, {"A/B"}, kAllRows},
                      ScopeCase{"ChildrenOfA", 1, {"A"}, kUnderA},
                      ScopeCase{"ChildrenOfB", 1, {"A/B"}, {"B | T3", "B1 | T4"}},
                      ScopeCase{"ChildrenOfTwoSiblings", 1, {"A/B", "A/C"}, {"B | T3", "B1 | T4", "C | T5"}},
                      // A start object below another start object is not handled twice.
                      ScopeCase{"ParentAndDescendant", 1, {"A", "A/B/B1"}, kUnderA},
                      ScopeCase{"ParentChildGrandchild", 1, {"A", "A/B", "A/B/B1"}, kUnderA},
                      ScopeCase{"OnlyA", 2, {"A"}, {"A | T1", "A | T2"}},
                      ScopeCase{"OnlyBAndD", 2, {"A/B", "D"}, {"B | T3", "D | T6"}},
                      ScopeCase{"ChildrenWithEmptySelection", 1, {}, {"Tag plugin 1012345 not found. | "}},
                      ScopeCase{"OnlyWithEmptySelection", 2, {}, {"Tag plugin 1012345 not found. | "}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scope is left at its default, and with warn set the confirmation question is the only
// message.
TEST_F(ScanTest, TagRemovalDeletesEveryMatchAndOneUndoRestoresTheScene) {
  Load(kTagScene);
  // The saved form is kept so that undo can be checked byte for byte.
  const std::string before = Saved();
  Process({.type = kTag, .action = kRemove, .id = kWobble, .warn = true}, {true});
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"message(36): Are you sure you want to delete the plugin instances?"});
  // Once every match is gone, the rows hold only the "not found" line.
  EXPECT_EQ(Rows(), std::vector<std::string>{"Tag plugin 1012345 not found. | "});
  const std::string after = Scene();
  // The ID appears nowhere in the scene afterwards, while the Phong tag of type 5612 stays, so
  // removal picks tags by ID alone.
  EXPECT_EQ(after.find("1012345"), std::string::npos) << after;
  EXPECT_NE(after.find("#Phong [5612]"), std::string::npos) << after;

  ASSERT_TRUE(standin::Undo());
  EXPECT_EQ(Saved(), before);
  // A second undo must fail: after Load the removal is the only step on the stack.
  EXPECT_FALSE(standin::Undo()) << "the removal must be one undo step";
}

// A and its descendant B are both selected with scope 1. B's subtree lies under A, so its tags
// must be reached only through A.
TEST_F(ScanTest, TagRemovalWithParentAndDescendantSelectedRemovesEachOnce) {
  Load(kTagScene);
  standin::DeselectAll();
  ASSERT_TRUE(standin::SetSelected(Object("A"), true));
  ASSERT_TRUE(standin::SetSelected(Object("A/B"), true));
  const std::string before = Saved();
  Process({.type = kTag, .action = kRemove, .id = kWobble, .scope = 1});
  EXPECT_EQ(Rows(), std::vector<std::string>{"Tag plugin 1012345 not found. | "});
  const std::string after = Scene();
  // Each pattern ends in the space that comes before "[type]" in scene lines, as in "#T6
  // [1012345]".
  for (const char* tag : {"#T1 ", "#T2 ", "#T3 ", "#T4 ", "#T5 "})
    EXPECT_EQ(after.find(tag), std::string::npos) << tag << " in\n" << after;
  EXPECT_NE(after.find("#T6 [1012345]"), std::string::npos) << "D lies outside the selection";
  ASSERT_TRUE(standin::Undo());
  EXPECT_EQ(Saved(), before);
}

// registered decides whether the registry knows the ID; expectedName is the name the message must
// end with.
struct IdentifyCase {
  const char* name;
  bool registered;
  int32_t scope;
  std::vector<const char*> selected;
  const char* expectedName;
};

void PrintTo(const IdentifyCase& c, std::ostream* os) {
  *os << c.name;
}

class TagIdentifyTest : public ScanTest, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(TagIdentifyTest, NamesThePlugin) {
  Load(kTagScene);
  if (GetParam().registered)
    standin::RegisterPlugin(kWobble, 6, "Wobble Tag");
  standin::DeselectAll();
  for (const char* path : GetParam().selected)
    ASSERT_TRUE(standin::SetSelected(Object(path), true));
  // Only the case's scope and selection vary. The name comes from the registry when registered,
  // otherwise from T6 in every case.
  Process({.type = kTag, .action = kIdentify, .id = kWobble, .scope = GetParam().scope});
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("message(48): Plugin 1012345 is a Tag plugin "
                                                             "with the default name ") +
                                                 GetParam().expectedName + "."});
}

// In the hidden-scope cases the selection (A, or A/B) holds no T6, so answering "T6" shows D was
// searched too.
INSTANTIATE_TEST_SUITE_P(Names, TagIdentifyTest,
                         ::testing::Values(
                             // Every matching object identifies again; the first matching tag of
                             // the last one in walk order names the plug-in.
                             IdentifyCase{"LastObjectsFirstTag", false, 0, {}, "T6"},
                             IdentifyCase{"Registry", true, 0, {}, "Wobble Tag"},
                             // The scope drop-down is disabled while identifying: whatever
                             // it still holds, the whole document is searched.
                             IdentifyCase{"HiddenScopeOnlySelected", false, 2, {"A"}, "T6"},
                             IdentifyCase{"HiddenScopeSelectedWithChildren", false, 1, {"A/B"}, "T6"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace scantest
