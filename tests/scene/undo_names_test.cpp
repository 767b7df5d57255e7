// What an undo step took out of the document and which objects it moved up
// instead, named from the step's own record (UndoStepNodes): places of
// deleted nodes, nodes that went along, parents deleted later in the same
// step, recorded nodes that did not go, and moves that kept their object.
#include "scene_support.h"

namespace standin::test {
namespace {

// One line per node: "kind depth where" as the command line would name it.
std::vector<std::string> Named(size_t step) {
  std::vector<std::string> lines;
  for (const StepNode& node : UndoStepNodes(step)) {
    std::string where;
    for (const std::string& name : node.objectPath)
      where += (where.empty() ? "" : "/") + name;
    if (std::string(node.kind) == "tag")
      where += " #" + node.name;
    if (std::string(node.kind) == "shader") {
      where = node.material;
      for (const ShaderHop& hop : node.shaderPath)
        where += std::string(hop.where == ShaderHop::Where::Channel       ? " / channel "
                             : hop.where == ShaderHop::Where::Reflectance ? " / reflectance "
                                                                          : " / layer ") +
                 std::to_string(hop.index) + ": " + hop.shader;
    }
    if (std::string(node.kind) == "videopost")
      where = node.name;
    if (node.change == StepChange::MovedUp) {
      std::string to;
      for (const std::string& name : node.toPath)
        to += (to.empty() ? "" : "/") + name;
      EXPECT_EQ(ObjectPathOf(node.node), to) << "the handle is the moved object's, and it is there";
      where += " -> " + to;
    }
    lines.push_back(std::string(node.kind) + " " + std::to_string(node.within) + " " + where);
  }
  return lines;
}

class UndoNames : public SceneTest {};

TEST_F(UndoNames, EachDeletionIsNamedWhereItWas) {
  struct Case {
    const char* rule;
    std::vector<std::string> deleted; // in this order, one step
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"a tag by its object's path", {"Wobble.2"}, {"tag 0 Rig/Arm/Hand #Wobble.2"}},
      {"an object takes its tags and children along, one level deeper each",
       {"Arm"},
       {"object 0 Rig/Arm", "tag 1 Rig/Arm #Wobble.1", "object 1 Rig/Arm/Hand",
        "tag 2 Rig/Arm/Hand #Wobble.2", "tag 2 Rig/Arm/Hand #Wobble.3"}},
      {"a parent deleted later in the step still names the path",
       {"Wobble.2", "Hand", "Arm"},
       {"tag 0 Rig/Arm/Hand #Wobble.2", "object 0 Rig/Arm/Hand", "tag 1 Rig/Arm/Hand #Wobble.3",
        "object 0 Rig/Arm", "tag 1 Rig/Arm #Wobble.1"}},
      {"shaders by material, channel or reflectance entry, and layers",
       {"Grime", "Grime.2"},
       {"shader 0 Rust / channel 0: Mix / layer 0: Grime",
        "shader 0 Rust / reflectance 0: Coat / layer 1: Inner / layer 0: Grime.2"}},
      {"a layer shader takes the shaders inside it along",
       {"Coat"},
       {"shader 0 Rust / reflectance 0: Coat", "shader 1 Rust / reflectance 0: Coat / layer 0: Grime.1",
        "shader 1 Rust / reflectance 0: Coat / layer 1: Inner",
        "shader 2 Rust / reflectance 0: Coat / layer 1: Inner / layer 0: Grime.2"}},
      {"videoposts by name", {"Bloom", "Glow.1"}, {"videopost 0 Bloom", "videopost 0 Glow.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ResetScene();
    LoadFixture();
    EXPECT_EQ(UndoStepCount(), 0u);
    DeleteStep(c.deleted);
    ASSERT_EQ(UndoStepCount(), 1u);
    EXPECT_EQ(Named(0), c.named);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Named(0), std::vector<std::string>()) << "an undone step names nothing";
  }
}

// A record without the deletion it announces is not reported as one.
TEST_F(UndoNames, ARecordedNodeThatStaysIsNotNamed) {
  LoadFixture();
  OxDocument* doc = docs->active();
  ASSERT_TRUE(undo->begin(doc));
  EXPECT_TRUE(undo->record(doc, OX_UNDO_DELETE, Find("Leg"), nullptr)); // recorded, kept
  Delete(Find("Lamp"));
  // Arm's record holds Hand, but Hand is taken out before Arm goes: it
  // still exists, so it did not go.
  OxNode* hand = Find("Hand");
  EXPECT_TRUE(undo->record(doc, OX_UNDO_DELETE, Find("Arm"), nullptr));
  EXPECT_TRUE(nodes->detach(hand));
  OxNode* arm = Find("Arm");
  EXPECT_TRUE(nodes->detach(arm));
  nodes->destroy(arm);
  ASSERT_TRUE(undo->end(doc));
  EXPECT_EQ(Named(0), (std::vector<std::string>{"object 0 Lamp", "tag 1 Lamp #Wobble.4", "object 0 Rig/Arm",
                                                "tag 1 Rig/Arm #Wobble.1"}))
      << "Leg and Hand were recorded but not deleted";
  nodes->destroy(hand);
}

// Objects moved up in place of a parent that went: each named once, from
// where it stood when the step began to where it is, beside the deletions
// (named where they stood then too); undo names nothing, redo the same again.
TEST_F(UndoNames, ObjectsMovedUpAreNamedFromWhereTheyBeganToWhereTheyAre) {
  struct Edit {
    char op; // 'm' record and move, 'r' record a move only, 'd' delete
    const char* object;
    const char* parent = nullptr; // 'm': null for the top level
    const char* after = nullptr;  // 'm': null for the first place
  };
  struct Case {
    const char* rule;
    std::vector<Edit> step;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"children move up into their parent's place, then it goes",
       {{'m', "Arm", nullptr, "Rig"}, {'m', "Leg", nullptr, "Arm"}, {'d', "Rig"}},
       {"object 0 Rig/Arm -> Arm", "object 0 Rig/Leg -> Leg", "object 0 Rig", "tag 1 Rig #Wobble",
        "tag 1 Rig #Phong"}},
      {"a grandchild under two removed objects moves twice and is named once, where it first moved",
       {{'m', "Hand", "Rig", "Arm"},
        {'d', "Arm"},
        {'m', "Hand", nullptr, "Rig"},
        {'m', "Leg", nullptr, "Hand"},
        {'d', "Rig"}},
       {"object 0 Rig/Arm/Hand -> Hand", "object 0 Rig/Arm", "tag 1 Rig/Arm #Wobble.1",
        "object 0 Rig/Leg -> Leg", "object 0 Rig", "tag 1 Rig #Wobble", "tag 1 Rig #Phong"}},
      {"a child that moved and then went is named as gone, where it began",
       {{'m', "Hand", "Rig", "Arm"}, {'d', "Hand"}},
       {"object 0 Rig/Arm/Hand", "tag 1 Rig/Arm/Hand #Wobble.2", "tag 1 Rig/Arm/Hand #Wobble.3"}},
      {"a moved child that went along inside a parent deleted later is gone too, named where it began",
       {{'m', "Hand", "Rig", "Arm"}, {'d', "Rig"}},
       {"object 0 Rig", "tag 1 Rig #Wobble", "tag 1 Rig #Phong", "object 1 Rig/Arm",
        "tag 2 Rig/Arm #Wobble.1", "object 1 Rig/Arm/Hand", "tag 2 Rig/Arm/Hand #Wobble.2",
        "tag 2 Rig/Arm/Hand #Wobble.3", "object 1 Rig/Leg"}},
      {"a node deleted below an object that moved before is named where it began",
       {{'m', "Arm", nullptr, "Rig"}, {'d', "Hand"}},
       {"object 0 Rig/Arm -> Arm", "object 0 Rig/Arm/Hand", "tag 1 Rig/Arm/Hand #Wobble.2",
        "tag 1 Rig/Arm/Hand #Wobble.3"}},
      {"a move recorded but never made keeps nothing and is not named",
       {{'r', "Leg"}, {'d', "Lamp"}},
       {"object 0 Lamp", "tag 1 Lamp #Wobble.4"}},
      {"a move under the same parent is no move up", {{'m', "Leg", "Rig", nullptr}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ResetScene();
    LoadFixture();
    const std::string before = SaveSceneString();
    OxDocument* doc = docs->active();
    ASSERT_TRUE(undo->begin(doc));
    for (const Edit& e : c.step) {
      OxNode* object = Find(e.object);
      ASSERT_NE(object, nullptr) << e.object;
      if (e.op == 'd')
        Delete(object);
      else if (e.op == 'r')
        EXPECT_TRUE(undo->record(doc, OX_UNDO_MOVE, object, nullptr));
      else
        Move(object, e.parent != nullptr ? Find(e.parent) : nullptr,
             e.after != nullptr ? Find(e.after) : nullptr);
    }
    ASSERT_TRUE(undo->end(doc));
    ASSERT_EQ(UndoStepCount(), 1u);
    EXPECT_EQ(Named(0), c.named);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SaveSceneString(), before) << "undo brings back the saved bytes";
    EXPECT_EQ(Named(0), std::vector<std::string>()) << "an undone step names nothing";
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Named(0), c.named) << "redo does it again";
    EXPECT_EQ(BreachCount(), 0u);
  }
}

} // namespace
} // namespace standin::test
