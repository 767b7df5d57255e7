// Moving objects and cancelling an undo bracket, as the module's removal of
// objects uses them: children move up before their parent is deleted, and a
// removal that cannot finish takes back everything it did.
#include "runtime/runtime.h"
#include "scene_support.h"

namespace standin::test {
namespace {

// One change inside a step: a move (record, then move) or a deletion.
struct Change {
  const char* object;
  bool move;          // false: delete the object
  const char* parent; // move: null for the top level
  const char* after;  // move: null for the first place
};

struct EditCase {
  const char* label;
  std::vector<Change> changes;    // one undo step, in this order
  std::vector<std::string> after; // `show scene` object lines after the step
};
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.label;
}

class EditTest : public SceneTest, public ::testing::WithParamInterface<EditCase> {
protected:
  void Apply(const std::vector<Change>& changes) {
    for (const Change& c : changes) {
      OxNode* object = Find(c.object);
      ASSERT_NE(object, nullptr) << c.object;
      if (!c.move) {
        Delete(object);
        continue;
      }
      Move(object, c.parent != nullptr ? Find(c.parent) : nullptr,
           c.after != nullptr ? Find(c.after) : nullptr);
    }
  }
  // The object lines of `show scene` (tags, materials and videoposts left out).
  static std::vector<std::string> ObjectLines() {
    std::vector<std::string> objects;
    for (const std::string& line : SceneLines()) {
      if (line.rfind("material ", 0) == 0 || line.rfind("videopost ", 0) == 0)
        break;
      if (line.find('#') == std::string::npos)
        objects.push_back(line);
    }
    return objects;
  }
};

// Undo gives back the scene byte for byte, redo the scene after the step.
TEST_P(EditTest, UndoRestoresRedoRepeats) {
  LoadFixture();
  const std::string before = SaveSceneString();
  OxDocument* doc = docs->active();
  ASSERT_TRUE(undo->begin(doc));
  Apply(GetParam().changes);
  ASSERT_TRUE(undo->end(doc));
  const std::string after = SaveSceneString();
  EXPECT_EQ(ObjectLines(), GetParam().after) << "the hierarchy after the step";

  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before) << "undo";
  ASSERT_TRUE(Redo());
  EXPECT_EQ(SaveSceneString(), after) << "redo";
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before) << "undo after redo";
  EXPECT_EQ(BreachCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EditTest,
    ::testing::Values(
        // Rig's children take its place at the top level, in their order.
        EditCase{
            "ChildrenMoveUpThenParentGoes",
            {{"Arm", true, nullptr, "Rig"}, {"Leg", true, nullptr, "Arm"}, {"Rig", false, nullptr, nullptr}},
            {"Arm [5159]", "  Hand [5159] (selected)", "Leg [5159]", "Lamp [5102]", "Floor [5159]"}},
        // The object's removal inside a removed parent: its child moves up
        // twice, once per removed ancestor.
        EditCase{"MovedUpTwice",
                 {{"Hand", true, "Rig", "Arm"},
                  {"Arm", false, nullptr, nullptr},
                  {"Hand", true, nullptr, "Rig"},
                  {"Leg", true, nullptr, "Hand"},
                  {"Rig", false, nullptr, nullptr}},
                 {"Hand [5159] (selected)", "Leg [5159]", "Lamp [5102]", "Floor [5159]"}},
        EditCase{"FirstUnderAParent",
                 {{"Floor", true, "Rig", nullptr}},
                 {"Rig [5140] (selected)", "  Floor [5159]", "  Arm [5159]", "    Hand [5159] (selected)",
                  "  Leg [5159]", "Lamp [5102]"}},
        EditCase{"FirstAtTheTopLevel",
                 {{"Hand", true, nullptr, nullptr}},
                 {"Hand [5159] (selected)", "Rig [5140] (selected)", "  Arm [5159]", "  Leg [5159]",
                  "Lamp [5102]", "Floor [5159]"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EditTest, ParentOfAnObject) {
  LoadFixture();
  EXPECT_EQ(edit->objectParent(Find("Hand")), Find("Arm"));
  EXPECT_EQ(edit->objectParent(Find("Rig")), nullptr) << "top level";
  EXPECT_EQ(edit->objectParent(Find("Wobble")), nullptr) << "a tag";
  EXPECT_EQ(BreachCount(), 1u) << "a tag is no object";
}

// A cancelled bracket takes back its moves and deletions, leaves no undo and
// no redo step of its own, and keeps the history before it.
TEST_F(EditTest, CancelTakesBackTheOpenBracket) {
  LoadFixture();
  OxDocument* doc = docs->active();
  const std::string s0 = SaveSceneString();
  DeleteStep({"Lamp"});
  const std::string s1 = SaveSceneString();

  ASSERT_TRUE(undo->begin(doc));
  Apply({{"Arm", true, nullptr, "Rig"}, {"Leg", true, nullptr, "Arm"}, {"Rig", false, nullptr, nullptr}});
  Delete(Find("Floor"));
  ASSERT_TRUE(edit->cancelUndo(doc));
  EXPECT_EQ(SaveSceneString(), s1);
  EXPECT_EQ(UnbalancedUndoBrackets(), 0);

  // An empty bracket cancelled does not take back the step before it.
  ASSERT_TRUE(undo->begin(doc));
  ASSERT_TRUE(edit->cancelUndo(doc));
  EXPECT_EQ(SaveSceneString(), s1);

  EXPECT_FALSE(Redo()) << "a cancelled bracket is no redo step";
  ASSERT_TRUE(Undo()) << "the step before the bracket";
  EXPECT_EQ(SaveSceneString(), s0);
  EXPECT_FALSE(Undo());
  ASSERT_TRUE(Redo());
  EXPECT_EQ(SaveSceneString(), s1);
  EXPECT_EQ(BreachCount(), 0u);
}

// Handles of the moved objects stay valid; those of deleted and restored
// objects do not, but links to them revive.
TEST_F(EditTest, CancelRevivesLinks) {
  LoadFixture();
  OxDocument* doc = docs->active();
  OxNode* rig = Find("Rig");
  OxNode* arm = Find("Arm");
  OxLink* link = links->create(rig);
  ASSERT_TRUE(undo->begin(doc));
  Move(arm, nullptr, rig);
  Delete(rig);
  EXPECT_EQ(links->target(link, doc, 0), nullptr);
  ASSERT_TRUE(edit->cancelUndo(doc));
  EXPECT_EQ(links->target(link, doc, 0), Find("Rig"));
  EXPECT_EQ(edit->objectParent(arm), Find("Rig")) << "the moved object's handle lives on";
  links->release(link);
  EXPECT_EQ(BreachCount(), 0u);
}

} // namespace
} // namespace standin::test

namespace standin::test {
namespace {

// A refusal the host may answer with: armed for the first call of its kind,
// the call answers false, nothing changes, and what the bracket recorded
// before stays exact (cancel and undo give back the scene of before).
struct RefusalCase {
  const char* label;
  Refusal call;
  // Makes the refused call inside an open bracket; answers what it answered.
  bool (*act)(SceneTest& t, OxDocument* doc);
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.label;
}

class RefusalTest : public SceneTest, public ::testing::WithParamInterface<RefusalCase> {
public:
  const OxUndoArea* Undo() { return undo; }
  const OxNodeArea* Nodes() { return nodes; }
  const OxEditArea* Edit() { return edit; }
  OxNode* FindNode(const std::string& name) { return Find(name); }

protected:
  void TearDown() override {
    ResetRuntime(); // disarms what a case left armed
    SceneTest::TearDown();
  }
};

TEST_P(RefusalTest, AnswersFalseAndChangesNothing) {
  LoadFixture();
  OxDocument* doc = docs->active();
  const std::string before = SaveSceneString();
  const size_t live = LiveNodeCount();
  OxNode* floor = Find("Floor");
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "bracket cancelled" : "bracket ended and undone");
    const size_t counted = RefusableCallCount(GetParam().call);
    RefuseCallAfter(GetParam().call, 1);
    ASSERT_TRUE(undo->begin(doc));
    EXPECT_FALSE(GetParam().act(*this, doc)) << "the refused call answers false";
    EXPECT_EQ(RefusableCallCount(GetParam().call), counted + 1);
    EXPECT_EQ(SaveSceneString(), before) << "a refused call changes nothing";
    EXPECT_EQ(LiveNodeCount(), live);
    EXPECT_EQ(Find("Floor"), floor) << "no node was replaced";
    if (cancel) {
      ASSERT_TRUE(edit->cancelUndo(doc));
    } else {
      ASSERT_TRUE(undo->end(doc));
      if (UndoStepCount() > 0) {
        ASSERT_TRUE(standin::Undo());
      }
    }
    EXPECT_EQ(SaveSceneString(), before) << "what was recorded around the refusal is taken back exactly";
    EXPECT_EQ(Find("Floor"), floor) << "the node that stayed keeps its handle";
  }
  EXPECT_EQ(BreachCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusalTest,
                         ::testing::Values(
                             // A deletion's undo entry: the module must then leave the node alone.
                             RefusalCase{"UndoEntryOfADeletion", Refusal::Undo,
                                         [](SceneTest& base, OxDocument* doc) {
                                           auto& t = static_cast<RefusalTest&>(base);
                                           return t.Undo()->record(doc, OX_UNDO_DELETE, t.FindNode("Floor"),
                                                                   nullptr) != 0;
                                         }},
                             RefusalCase{"UndoEntryOfAMove", Refusal::Undo,
                                         [](SceneTest& base, OxDocument* doc) {
                                           auto& t = static_cast<RefusalTest&>(base);
                                           return t.Undo()->record(doc, OX_UNDO_MOVE, t.FindNode("Arm"),
                                                                   nullptr) != 0;
                                         }},
                             // Recorded, then not detached: the entry names a node that never went.
                             RefusalCase{"DetachAfterItsUndoEntry", Refusal::Detach,
                                         [](SceneTest& base, OxDocument* doc) {
                                           auto& t = static_cast<RefusalTest&>(base);
                                           OxNode* floor = t.FindNode("Floor");
                                           EXPECT_TRUE(t.Undo()->record(doc, OX_UNDO_DELETE, floor, nullptr));
                                           return t.Nodes()->detach(floor) != 0;
                                         }},
                             // Recorded, then not moved: the entry names a move that never happened.
                             RefusalCase{"MoveAfterItsUndoEntry", Refusal::Move,
                                         [](SceneTest& base, OxDocument* doc) {
                                           auto& t = static_cast<RefusalTest&>(base);
                                           OxNode* hand = t.FindNode("Hand");
                                           EXPECT_TRUE(t.Undo()->record(doc, OX_UNDO_MOVE, hand, nullptr));
                                           return t.Edit()->moveObject(hand, nullptr, nullptr) != 0;
                                         }}),
                         [](const auto& info) { return std::string(info.param.label); });

// `fail detach N` counts the calls the host would carry out: the N-th of
// those is refused, once; a call that breaks the contract does not count.
TEST_F(EditTest, TheNthCarriedOutCallIsRefusedOnce) {
  LoadFixture();
  OxDocument* doc = docs->active();
  RefuseCallAfter(Refusal::Detach, 2);
  ASSERT_TRUE(undo->begin(doc));
  OxNode* plugin = registry->lookup(1012345, 6);
  EXPECT_FALSE(nodes->detach(plugin)) << "a breach, not a refusal";
  EXPECT_EQ(BreachCount(), 1u);
  const char* names[] = {"Lamp", "Floor", "Leg"};
  const bool answers[] = {true, false, true};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    OxNode* node = Find(names[i]);
    ASSERT_TRUE(undo->record(doc, OX_UNDO_DELETE, node, nullptr));
    EXPECT_EQ(nodes->detach(node) != 0, answers[i]);
    if (answers[i])
      nodes->destroy(node);
  }
  ASSERT_TRUE(undo->end(doc));
  EXPECT_NE(Find("Floor"), nullptr) << "the refused node stays";
  EXPECT_EQ(Find("Lamp"), nullptr);
  EXPECT_EQ(Find("Leg"), nullptr);
  ResetRuntime();
}

// A step that ends after a refusal (an older host cannot cancel it): the
// recorded deletion whose detach was refused never happened, so undo gives
// back only what went, and redo takes only that again (found by fuzzing:
// redo deleted the node the host had refused to detach).
TEST_F(EditTest, AnEntryWhoseChangeNeverHappenedIsNoPartOfTheStep) {
  LoadFixture();
  OxDocument* doc = docs->active();
  const std::string before = SaveSceneString();
  RefuseCallAfter(Refusal::Detach, 2);
  RefuseCallAfter(Refusal::Move, 1);
  ASSERT_TRUE(undo->begin(doc));
  Delete(Find("Lamp"));
  OxNode* floor = Find("Floor");
  ASSERT_TRUE(undo->record(doc, OX_UNDO_DELETE, floor, nullptr));
  EXPECT_FALSE(nodes->detach(floor));
  OxNode* hand = Find("Hand");
  ASSERT_TRUE(undo->record(doc, OX_UNDO_MOVE, hand, nullptr));
  EXPECT_FALSE(edit->moveObject(hand, nullptr, nullptr));
  ASSERT_TRUE(undo->end(doc));
  const std::string after = SaveSceneString();
  EXPECT_NE(after.find("Floor"), std::string::npos);
  EXPECT_EQ(after.find("Lamp"), std::string::npos);

  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(SaveSceneString(), after) << "redo makes only the deletion that was made";
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before);
  EXPECT_EQ(BreachCount(), 0u);
  ResetRuntime();
}

// Moving an object up under one of its ancestors costs the host a few steps
// at any depth: the check that the parent is not in the object's subtree
// walks up from both at once (it used to walk from the parent to the top:
// removing a deep chain's objects cost the square of its depth).
TEST_F(EditTest, MovingUpCostsTheSameAtAnyDepth) {
  std::vector<size_t> steps;
  for (const size_t depth : {10u, 1000u, 4000u}) {
    ResetScene();
    const int index = NewDocument();
    OxDocument* doc = DocumentAt(index);
    ASSERT_TRUE(ActivateDocument(index));
    OxNode* parent = nullptr;
    OxNode* grandparent = nullptr;
    for (size_t i = 0; i < depth; ++i) {
      grandparent = parent;
      parent = AddObject(doc, parent, "O" + std::to_string(i), 5159);
    }
    OxNode* leaf = AddObject(doc, parent, "Leaf", 5159);
    const size_t before = NodeStepCount();
    ASSERT_TRUE(undo->begin(doc));
    Move(leaf, grandparent, parent);
    ASSERT_TRUE(undo->end(doc));
    steps.push_back(NodeStepCount() - before);
    EXPECT_EQ(edit->objectParent(leaf), grandparent);
  }
  EXPECT_EQ(steps[1], steps[0]) << "depth 1000 against depth 10";
  EXPECT_EQ(steps[2], steps[0]) << "depth 4000 against depth 10";
  EXPECT_EQ(BreachCount(), 0u);
}

} // namespace
} // namespace standin::test
