// The object scan: post-order walk, all descendants in scope 1, each object
// once per run, start objects already removed are skipped, removal with one
// undo step, identification ending only the current sibling run.
#include "scan/scan_fixture.h"
#include "scene/world.h"

namespace scantest {
namespace {

constexpr int32_t kGizmo = 1020304;

// Parent{Child{Grand} Plain{Deep}} Next, S{F{FF} G{GG}}; every object but
// Plain, F and S is a Gizmo.
constexpr const char* kObjectScene = R"({
  "plugins": [],
  "objects": [
    {"name": "Parent", "type": 1020304, "children": [
      {"name": "Child", "type": 1020304, "children": [{"name": "Grand", "type": 1020304}]},
      {"name": "Plain", "type": 5100, "children": [{"name": "Deep", "type": 1020304}]}]},
    {"name": "Next", "type": 1020304},
    {"name": "S", "type": 5100, "children": [
      {"name": "F", "type": 5100, "children": [{"name": "FF", "type": 1020304}]},
      {"name": "G", "type": 1020304, "children": [{"name": "GG", "type": 1020304}]}]}
  ]
})";

struct ScopeCase {
  const char* name;
  int32_t scope;
  std::vector<const char*> selected;
  std::vector<std::string> rows;
};

void PrintTo(const ScopeCase& c, std::ostream* os) {
  *os << c.name;
}

class ObjectScopeTest : public ScanTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(ObjectScopeTest, ListsEachMatchingObjectOnceAfterItsSubtree) {
  Load(kObjectScene);
  standin::DeselectAll();
  for (const char* path : GetParam().selected)
    ASSERT_TRUE(standin::SetSelected(Object(path), true)) << path;
  Process({.type = kObject, .action = kList, .id = kGizmo, .scope = GetParam().scope});
  EXPECT_EQ(Rows(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ObjectScopeTest,
    ::testing::Values(
        ScopeCase{"AllObjects", 0, {}, {"Grand", "Child", "Deep", "Parent", "Next", "FF", "GG", "G"}},
        // Every descendant, not only the chain of first children.
        ScopeCase{"ChildrenOfS", 1, {"S"}, {"FF", "GG", "G"}},
        ScopeCase{"ChildrenOfParent", 1, {"Parent"}, {"Grand", "Child", "Deep", "Parent"}},
        ScopeCase{"ParentAndDescendant", 1, {"Parent", "Parent/Child"}, {"Grand", "Child", "Deep", "Parent"}},
        ScopeCase{"TwoRoots", 1, {"Next", "S/G"}, {"Next", "GG", "G"}},
        ScopeCase{"OnlySelected", 2, {"Parent/Child", "S"}, {"Child"}},
        ScopeCase{"OnlySelectedParentAndChild", 2, {"Parent", "Parent/Child"}, {"Parent", "Child"}},
        ScopeCase{"EmptySelection", 1, {}, {"Object plugin 1020304 not found."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Removal in every scope, also where a selected object goes with an earlier
// selected object's removal.
struct RemoveCase {
  const char* name;
  int32_t scope;
  std::vector<const char*> selected;
  std::vector<const char*> gone;
  std::vector<const char*> kept;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << c.name;
}

class ObjectRemoveTest : public ScanTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(ObjectRemoveTest, RemovesAndOneUndoRestoresTheScene) {
  Load(kObjectScene);
  standin::DeselectAll();
  for (const char* path : GetParam().selected)
    ASSERT_TRUE(standin::SetSelected(Object(path), true)) << path;
  const std::string before = Saved();
  Process({.type = kObject, .action = kRemove, .id = kGizmo, .scope = GetParam().scope});
  EXPECT_EQ(Rows(), std::vector<std::string>{"Object plugin 1020304 not found."});
  const std::string scene = Scene();
  for (const char* name : GetParam().gone)
    EXPECT_EQ(scene.find(std::string(name) + " ["), std::string::npos) << name << " in\n" << scene;
  for (const char* name : GetParam().kept)
    EXPECT_NE(scene.find(std::string(name) + " ["), std::string::npos) << name << " missing from\n" << scene;
  ASSERT_TRUE(standin::Undo());
  EXPECT_EQ(Saved(), before);
  EXPECT_FALSE(standin::Undo());
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ObjectRemoveTest,
    ::testing::Values(
        RemoveCase{
            "AllObjects", 0, {}, {"Parent", "Child", "Grand", "Deep", "Next", "FF", "G", "GG"}, {"S", "F"}},
        RemoveCase{"ChildrenOfS", 1, {"S"}, {"FF", "G", "GG"}, {"Parent", "Next", "S", "F"}},
        RemoveCase{"ParentThenItsChild",
                   1,
                   {"Parent", "Parent/Child"},
                   {"Parent", "Child", "Grand", "Deep"},
                   {"Next", "S", "FF"}},
        // The selected child moves up out of its removed parent and is
        // removed in turn; the children neither selected move up and stay.
        RemoveCase{"OnlyParentAndChild",
                   2,
                   {"Parent", "Parent/Child"},
                   {"Parent", "Child"},
                   {"Grand", "Plain", "Deep", "Next", "S", "G"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ObjectIdentificationEndsOnlyTheCurrentSiblingRun) {
  Load(kObjectScene);
  // Grand ends its run, Child ends Plain's run, Parent ends the top-level
  // run: Next and the objects under S are never reached.
  Process({.type = kObject, .action = kIdentify, .id = kGizmo});
  EXPECT_EQ(Messages(), std::vector<std::string>{"message(48): Plugin 1020304 is an Object plugin with the "
                                                 "default name Parent."});

  standin::RegisterPlugin(kGizmo, 5, "Gizmo");
  Process({.type = kObject, .action = kIdentify, .id = kGizmo});
  EXPECT_EQ(Messages(), std::vector<std::string>{"message(48): Plugin 1020304 is an Object plugin with the "
                                                 "default name Gizmo."});
}

// The scope drop-down is disabled while identifying: whatever it still
// holds, the whole document is searched, as in scope 0.
TEST_F(ScanTest, ObjectIdentificationIgnoresTheHiddenScope) {
  Load(kObjectScene);
  standin::DeselectAll();
  ASSERT_TRUE(standin::SetSelected(Object("S"), true));
  for (int32_t scope : {1, 2}) {
    SCOPED_TRACE("scope " + std::to_string(scope));
    Process({.type = kObject, .action = kIdentify, .id = kGizmo, .scope = scope});
    EXPECT_EQ(Messages(), std::vector<std::string>{"message(48): Plugin 1020304 is an Object plugin with the "
                                                   "default name Parent."});
  }
}

} // namespace
} // namespace scantest

namespace scantest {
namespace {

// Gen and Inner, Dup and Dup2 are instances; the others are the user's own
// objects, with a tag and a selection that must travel with them.
constexpr const char* kKeptChildrenScene = R"({
  "plugins": [],
  "objects": [
    {"name": "Gen", "type": 1020304, "children": [
      {"name": "Cube", "type": 5159, "selected": true, "tags": [{"name": "Phong", "type": 5612}],
       "children": [{"name": "Lid", "type": 5159}]},
      {"name": "Inner", "type": 1020304, "children": [{"name": "Sphere", "type": 5160}]},
      {"name": "Light", "type": 5102}]},
    {"name": "Top", "type": 5140},
    {"name": "Dup", "type": 1020304, "children": [
      {"name": "Dup2", "type": 1020304, "children": [{"name": "Cone", "type": 5162}]}]}
  ]
})";

struct KeptChildrenCase {
  const char* name;
  int32_t scope;
  std::vector<const char*> selected; // besides Cube
  std::vector<std::string> objects;  // the object lines of `show scene` after the removal
};

void PrintTo(const KeptChildrenCase& c, std::ostream* os) {
  *os << c.name;
}

class KeptChildrenTest : public ScanTest, public ::testing::WithParamInterface<KeptChildrenCase> {
protected:
  static std::vector<std::string> ObjectLines() {
    std::vector<std::string> lines;
    for (const std::string& line : standin::SceneLines()) {
      if (line.rfind("material ", 0) == 0 || line.rfind("videopost ", 0) == 0 || line == "no render settings")
        break;
      lines.push_back(line);
    }
    return lines;
  }
};

// A removed object's remaining children move up into its place, in their
// order, with their tags, children and selection; one undo brings back the
// exact hierarchy and redo repeats the moves and deletions.
TEST_P(KeptChildrenTest, ChildrenMoveUpAndOneUndoPutsThemBack) {
  Load(kKeptChildrenScene);
  for (const char* path : GetParam().selected)
    ASSERT_TRUE(standin::SetSelected(Object(path), true)) << path;
  const std::string before = Saved();
  Process({.type = kObject, .action = kRemove, .id = kGizmo, .scope = GetParam().scope});
  EXPECT_EQ(Rows(), std::vector<std::string>{"Object plugin 1020304 not found."});
  EXPECT_EQ(ObjectLines(), GetParam().objects);
  const std::string after = Saved();

  ASSERT_TRUE(standin::Undo());
  EXPECT_EQ(Saved(), before) << "undo";
  EXPECT_FALSE(standin::Undo()) << "one step";
  ASSERT_TRUE(standin::Redo());
  EXPECT_EQ(Saved(), after) << "redo";
  ASSERT_TRUE(standin::Undo());
  EXPECT_EQ(Saved(), before) << "undo after redo";
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, KeptChildrenTest,
    ::testing::Values(
        // Sphere moves up out of Inner, then with Gen's other children out
        // of Gen; Cone moves up twice.
        KeptChildrenCase{"AllObjects",
                         0,
                         {},
                         {"Cube [5159] (selected)", "  #Phong [5612]", "  Lid [5159]", "Sphere [5160]",
                          "Light [5102]", "Top [5140]", "Cone [5162]"}},
        KeptChildrenCase{"SelectionWithChildren",
                         1,
                         {"Gen"},
                         {"Cube [5159] (selected)", "  #Phong [5612]", "  Lid [5159]", "Sphere [5160]",
                          "Light [5102]", "Top [5140]", "Dup [1020304]", "  Dup2 [1020304]",
                          "    Cone [5162]"}},
        // Inner was not selected: it moves up and stays, with its child.
        KeptChildrenCase{"SelectionOnly",
                         2,
                         {"Gen", "Dup/Dup2"},
                         {"Cube [5159] (selected)", "  #Phong [5612]", "  Lid [5159]", "Inner [1020304]",
                          "  Sphere [5160]", "Light [5102]", "Top [5140]", "Dup [1020304]", "  Cone [5162]"}},
        // Dup2 moves up out of Dup, then is removed as a start of its own.
        KeptChildrenCase{"SelectedChildOfARemovedParent",
                         2,
                         {"Dup", "Dup/Dup2"},
                         {"Gen [1020304]", "  Cube [5159] (selected)", "    #Phong [5612]", "    Lid [5159]",
                          "  Inner [1020304]", "    Sphere [5160]", "  Light [5102]", "Top [5140]",
                          "Cone [5162]"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace scantest

namespace scantest {
namespace {

// An older host without the edit area cannot move objects: an object
// removal that would have to move a removed object's children says so
// before it changes anything; one that moves nothing goes ahead, as one
// undo step. A short edit area counts as none.
struct OlderHostCase {
  const char* name;
  int32_t scope;
  std::vector<const char*> selected;
  bool refused;
  std::vector<std::string> objects; // the object lines of `show scene` after the removal
};

void PrintTo(const OlderHostCase& c, std::ostream* os) {
  *os << c.name;
}

// Lone, Dup and Dup2 are instances without children of the user's; Gen
// holds the user's Cube.
constexpr const char* kOlderHostScene = R"({
  "plugins": [],
  "objects": [
    {"name": "Lone", "type": 1020304},
    {"name": "Dup", "type": 1020304, "children": [{"name": "Dup2", "type": 1020304}]},
    {"name": "Gen", "type": 1020304, "children": [{"name": "Cube", "type": 5159}]},
    {"name": "Top", "type": 5140}
  ]
})";

class OlderHostTest : public ScanTest, public ::testing::WithParamInterface<OlderHostCase> {};

TEST_P(OlderHostTest, RemovesOnlyWhatNeedsNoMove) {
  for (const bool shortEditArea : {false, true}) {
    SCOPED_TRACE(shortEditArea ? "a short edit area" : "no edit area");
    StartOlderHost(shortEditArea);
    Load(kOlderHostScene);
    standin::DeselectAll();
    for (const char* path : GetParam().selected)
      ASSERT_TRUE(standin::SetSelected(Object(path), true)) << path;
    const std::string before = Saved();
    Process({.type = kObject, .action = kRemove, .id = kGizmo, .scope = GetParam().scope});
    std::vector<std::string> objects;
    for (const std::string& line : standin::SceneLines())
      if (line.rfind("videopost ", 0) != 0 && line != "no render settings")
        objects.push_back(line);
    EXPECT_EQ(objects, GetParam().objects);
    if (GetParam().refused) {
      EXPECT_EQ(Messages(),
                std::vector<std::string>{"message(48): Orphanex stopped early: the host cannot move "
                                         "objects. Nothing was removed."});
      EXPECT_TRUE(Rows().empty()) << "no row of a removal that did not happen";
      EXPECT_EQ(Saved(), before);
      EXPECT_FALSE(standin::Undo()) << "no undo step";
      continue;
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Rows(), std::vector<std::string>{"Object plugin 1020304 not found."});
    ASSERT_TRUE(standin::Undo());
    EXPECT_EQ(Saved(), before) << "one undo";
    EXPECT_FALSE(standin::Undo()) << "one step";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Removals, OlderHostTest,
    ::testing::Values(
        // Gen would leave Cube behind: nothing goes, not even Lone, met first.
        OlderHostCase{"AChildWouldMoveUp",
                      0,
                      {},
                      true,
                      {"Lone [1020304]", "Dup [1020304]", "  Dup2 [1020304]", "Gen [1020304]",
                       "  Cube [5159]", "Top [5140]"}},
        // Dup2 goes before Dup, which then has no child left.
        OlderHostCase{"InstancesInsideInstances",
                      1,
                      {"Dup"},
                      false,
                      {"Lone [1020304]", "Gen [1020304]", "  Cube [5159]", "Top [5140]"}},
        OlderHostCase{"ChildlessSelected",
                      2,
                      {"Lone", "Dup/Dup2"},
                      false,
                      {"Dup [1020304]", "Gen [1020304]", "  Cube [5159]", "Top [5140]"}},
        // Dup comes first in the selection, and Dup2 goes as well: nothing
        // has to move, so both go (Dup2 first).
        OlderHostCase{"SelectedParentBeforeItsChild",
                      2,
                      {"Dup", "Dup/Dup2"},
                      false,
                      {"Lone [1020304]", "Gen [1020304]", "  Cube [5159]", "Top [5140]"}},
        // Dup alone in the selection only: Dup2 stays, and would move up.
        OlderHostCase{"SelectedParentWithoutItsChild",
                      2,
                      {"Dup"},
                      true,
                      {"Lone [1020304]", "Dup [1020304] (selected)", "  Dup2 [1020304]", "Gen [1020304]",
                       "  Cube [5159]", "Top [5140]"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace scantest

namespace scantest {
namespace {

// A selected instance whose child is an instance too: the child is reached
// through the parent (scope 1) or as a start of its own when selected (scope
// 2), so it goes as well, and nothing has to move, whether or not the host
// can move objects. Only in scope 2 with the child not selected does it stay
// and move up: a host without the edit area then says so and removes nothing.
struct NestedCase {
  int32_t scope;
  bool editArea;
  bool childSelected;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
  *os << "scope " << c.scope << (c.editArea ? ", edit area" : ", no edit area")
      << (c.childSelected ? ", child selected" : ", child not selected");
}

class NestedSelectedTest : public ScanTest, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedSelectedTest, OnlyAChildThatStaysHasToMove) {
  const NestedCase& c = GetParam();
  if (c.editArea) {
    Stop();
    Start(ORPHANEX_MODULE_PATH);
  } else {
    StartOlderHost();
  }
  Load(std::string(R"({"objects": [{"name": "S", "type": 7777, "selected": true, "children": [
                         {"name": "C", "type": 7777, "selected": )") +
       (c.childSelected ? "true" : "false") + R"(}]}, {"name": "Top", "type": 5140}]})");
  const std::string before = Saved();
  const bool childStays = c.scope == OX_SCOPE_SELECTED_ONLY && !c.childSelected;
  const bool refused = childStays && !c.editArea;
  Process({.type = kObject, .action = kRemove, .id = 7777, .scope = c.scope});
  std::vector<std::string> objects;
  for (const std::string& line : standin::SceneLines())
    if (line.rfind("videopost ", 0) != 0 && line != "no render settings")
      objects.push_back(line);
  if (refused) {
    EXPECT_EQ(Messages(), std::vector<std::string>{"message(48): Orphanex stopped early: the host cannot "
                                                   "move objects. Nothing was removed."});
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Saved(), before);
    EXPECT_FALSE(standin::Undo()) << "no undo step";
    return;
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Rows(), std::vector<std::string>{"Object plugin 7777 not found."});
  const std::vector<std::string> after = childStays ? std::vector<std::string>{"C [7777]", "Top [5140]"}
                                                    : std::vector<std::string>{"Top [5140]"};
  EXPECT_EQ(objects, after);
  ASSERT_TRUE(standin::Undo());
  EXPECT_EQ(Saved(), before) << "one undo";
  EXPECT_FALSE(standin::Undo()) << "one step";
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, NestedSelectedTest, ::testing::ValuesIn([] {
      std::vector<NestedCase> cases;
      for (const int32_t scope : {OX_SCOPE_SELECTED_AND_CHILDREN, OX_SCOPE_SELECTED_ONLY})
        for (const bool editArea : {true, false})
          for (const bool childSelected : {true, false})
            cases.push_back({scope, editArea, childSelected});
      return cases;
    }()));

} // namespace
} // namespace scantest
