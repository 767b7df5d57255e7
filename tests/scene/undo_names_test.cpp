// What an undo step took out of the document, named from the step's own
// record (UndoStepNodes): places of deleted nodes, nodes that went along,
// parents deleted later in the same step, and recorded nodes that did not go.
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

} // namespace
} // namespace standin::test
