// Undo and redo of deletions made through the module's protocol.
#include "runtime/runtime.h"
#include "scene_support.h"

namespace standin::test {
namespace {

struct DeletionCase {
  const char* label;
  std::vector<std::string> names; // deleted in this order, one undo step
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DeletionCase& c, std::ostream* os) {
  *os << c.label;
}

// Also serves as a plain TEST_F fixture for the tests below that take no parameter.
class UndoRoundTrip : public SceneTest, public ::testing::WithParamInterface<DeletionCase> {};

// Deleting and undoing gives back the scene byte for byte (places, order,
// links, selection); redo gives back the scene after the deletion.
TEST_P(UndoRoundTrip, UndoRestoresRedoRepeats) {
  LoadFixture();
  const std::string before = SaveSceneString();
  // SceneLines is compared as well as the saved bytes, so undo must bring back both.
  const std::vector<std::string> linesBefore = SceneLines();
  DeleteStep(GetParam().names);
  const std::string after = SaveSceneString();
  EXPECT_NE(after, before);
  for (const std::string& name : GetParam().names)
    EXPECT_EQ(Find(name), nullptr) << name;

  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before);
  EXPECT_EQ(SceneLines(), linesBefore);
  // The one step has been undone, so nothing is left to undo.
  EXPECT_FALSE(Undo());

  ASSERT_TRUE(Redo());
  EXPECT_EQ(SaveSceneString(), after);
  // Only one step exists, so after one redo there is nothing more to redo.
  EXPECT_FALSE(Redo());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before);
  EXPECT_EQ(BreachCount(), 0u);
}

// Test names come from the labels, so each label must be unique and made of letters, digits or
// underscores; "Everything" deletes eleven names in one step.
INSTANTIATE_TEST_SUITE_P(
    Deletions, UndoRoundTrip,
    ::testing::Values(DeletionCase{"NestedObject", {"Arm"}},
                      DeletionCase{"DeepestFirstThenAncestors", {"Hand", "Arm", "Rig"}},
                      DeletionCase{"TagThenItsObject", {"Wobble.2", "Hand"}},
                      DeletionCase{"TagsOfOneObject", {"Wobble.2", "Wobble.3", "Wobble"}},
                      DeletionCase{"SiblingsFirstMiddleLast", {"Rig", "Floor", "Lamp"}},
                      DeletionCase{"ChannelShaders", {"Bump", "Mix"}},
                      DeletionCase{"LayerOwnedShaders", {"Grime", "Grime.2"}},
                      DeletionCase{"LinkedShaderAndItsLinker", {"Chip", "Cycle"}},
                      DeletionCase{"ReflectanceLayerShaderWithNested", {"Grime.1", "Coat"}},
                      DeletionCase{"AdjacentVideoposts", {"Glow", "Bloom"}},
                      DeletionCase{"Materials", {"Paint", "Rust"}},
                      DeletionCase{"Everything",
                                   {"Wobble.2", "Hand", "Leg", "Floor", "Grime", "Chip", "Coat", "Mix",
                                    "Glow.1", "Glow", "Paint"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The host running out of its own memory at any allocation of a deletion
// step: the call it happens in is refused and changes nothing, so cancelling
// the bracket gives back the scene exactly; a step that completes is undone
// exactly. Detaching, destroying, ending and cancelling allocate nothing.
TEST_P(UndoRoundTrip, MemoryRunningOutRefusesACallAndUndoStaysExact) {
  LoadFixture();
  const std::string before = SaveSceneString();
  size_t refusals = 0;
  // Raises n by one each pass and stops at the first pass in which no call is refused; the passes
  // before it are counted as refusals.
  for (size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    // Each pass reloads, so it starts from the same scene that `before` saved.
    ResetScene();
    LoadFixture();
    OxDocument* doc = docs->active();
    FailHostMemoryAfter(n);
    const bool begun = undo->begin(doc);
    // A refused begin opens no bracket, so no records follow and nothing is ended or cancelled.
    bool refused = !begun;
    for (size_t i = 0; i < GetParam().names.size() && !refused; ++i) {
      OxNode* node = Find(GetParam().names[i]);
      ASSERT_NE(node, nullptr);
      refused = !undo->record(doc, OX_UNDO_DELETE, node, nullptr);
      if (refused)
        break;
      // Sampled after the record, so only detach and destroy are measured.
      const size_t counted = HostMemoryCount();
      ASSERT_TRUE(nodes->detach(node));
      nodes->destroy(node);
      EXPECT_EQ(HostMemoryCount(), counted) << "detaching and destroying allocate nothing";
    }
    const size_t counted = HostMemoryCount();
    if (begun) {
      // A refused step is cancelled rather than ended, which must restore the scene without
      // leaving a step.
      ASSERT_TRUE(refused ? edit->cancelUndo(doc) : undo->end(doc));
    }
    EXPECT_EQ(HostMemoryCount(), counted) << "ending or cancelling allocates nothing";
    FailHostMemoryAfter(0);
    if (refused) {
      ++refusals;
      EXPECT_EQ(SaveSceneString(), before);
      EXPECT_FALSE(Undo()) << "no step is left";
      continue;
    }
    // Past the step's last allocation: it completed.
    EXPECT_NE(SaveSceneString(), before);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SaveSceneString(), before);
    break;
  }
  // A step that allocates at least once is refused on some pass before the one that completes.
  EXPECT_GT(refusals, 0u) << "the step allocates, so some allocation failed";
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(UndoRoundTrip, UndoStepsComeBackLastFirst) {
  LoadFixture();
  const std::string s0 = SaveSceneString();
  DeleteStep({"Hand"});
  const std::string s1 = SaveSceneString();
  // The second step deletes two names at once, and one undo must take back both.
  DeleteStep({"Arm", "Grime"});
  const std::string s2 = SaveSceneString();
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), s1);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), s0);
  ASSERT_TRUE(Redo());
  ASSERT_TRUE(Redo());
  EXPECT_EQ(SaveSceneString(), s2);
  // A new step drops what could have been redone.
  ASSERT_TRUE(Undo());
  DeleteStep({"Floor"});
  EXPECT_FALSE(Redo());
}

// Three empty brackets follow a real step; a single Undo must still bring back Floor, and a second
// finds nothing.
TEST_F(UndoRoundTrip, EmptyStepsAreDropped) {
  LoadFixture();
  DeleteStep({"Floor"});
  OxDocument* doc = docs->active();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(undo->begin(doc));
    ASSERT_TRUE(undo->end(doc));
  }
  ASSERT_TRUE(Undo()); // brings Floor back: the empty steps left no trace
  EXPECT_NE(Find("Floor"), nullptr);
  EXPECT_FALSE(Undo());
}

// Restored nodes get new handles; the old ones stay dead, while weak links
// (the module's and the layers') follow the node back.
TEST_F(UndoRoundTrip, RestoredNodesHaveNewHandlesAndLinksRevive) {
  LoadFixture();
  OxDocument* doc = docs->active();
  OxNode* hand = Find("Hand");
  OxNode* chip = Find("Chip");
  // The links are made before the deletion, so they must follow their nodes through delete, undo
  // and redo.
  OxLink* handLink = links->create(hand);
  OxLink* chipLink = links->create(chip);
  DeleteStep({"Chip", "Hand"});
  // A link to a deleted node resolves to null, and reading it adds no breach.
  EXPECT_EQ(links->target(handLink, doc, 0), nullptr);
  EXPECT_EQ(links->target(chipLink, doc, 0), nullptr);
  EXPECT_EQ(BreachCount(), 0u);

  ASSERT_TRUE(Undo());
  OxNode* newHand = Find("Hand");
  ASSERT_NE(newHand, nullptr);
  EXPECT_NE(newHand, hand);
  // The restored Hand is a new node, and the old handle stays dead after undo.
  EXPECT_FALSE(IsLiveNode(hand));
  EXPECT_EQ(links->target(handLink, doc, 0), newHand);
  EXPECT_EQ(links->target(chipLink, doc, 0), Find("Chip"));
  EXPECT_EQ(ObjectPathOf(newHand), "Rig/Arm/Hand");

  ASSERT_TRUE(Redo());
  EXPECT_EQ(links->target(handLink, doc, 0), nullptr);
  EXPECT_FALSE(IsLiveNode(newHand));
  EXPECT_EQ(BreachCount(), 0u);
  // Using the dead handle is a breach: it answers 0, and the breach count goes from 0 to 1.
  EXPECT_EQ(nodes->typeId(hand), 0);
  EXPECT_EQ(BreachCount(), 1u);
  // The links belong to the test and are released here.
  links->release(handLink);
  links->release(chipLink);
}

// The layer that linked a deleted shader resolves to nothing, and to the
// restored shader after undo, as the module's layer walk sees it.
TEST_F(UndoRoundTrip, LayerLinkDiesAndRevives) {
  LoadFixture();
  OxDocument* doc = docs->active();
  OxNode* mix = Find("Mix");
  // Resolves the link parameter of Mix's second layer through a fresh value, which is released
  // each call; Mix itself is never deleted, so `mix` stays live for the document lookup.
  auto secondLayerTarget = [&]() -> OxNode* {
    OxLayer* layer = layers->next(layers->first(Find("Mix")));
    OxValue* value = values->create();
    EXPECT_TRUE(layers->parameter(layer, OX_LAYER_PARAM_LINK, value));
    EXPECT_EQ(values->kind(value), OX_VALUE_KIND_LINK);
    OxNode* target = links->target(values->link(value, OX_VALUE_KIND_LINK), nodes->document(mix), 0);
    values->release(value);
    return target;
  };
  EXPECT_EQ(Name(secondLayerTarget()), "Chip");
  DeleteStep({"Chip"});
  EXPECT_EQ(secondLayerTarget(), nullptr);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(secondLayerTarget(), Find("Chip"));
  // Undo leaves the same document active.
  EXPECT_EQ(docs->active(), doc);
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(UndoRoundTrip, UndoBringsBackSelectionAndActiveObject) {
  LoadFixture();
  const std::vector<std::string> before = SelectionLines();
  DeleteStep({"Hand", "Rust"});
  EXPECT_NE(SelectionLines(), before);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SelectionLines(), before);
}

// `act` receives the fixture, the active document and a second document holding one object.
struct MisuseCase {
  const char* label;
  standin::BreachId id; // the rule it breaks
  void (*act)(SceneTest& t, OxDocument* doc, OxDocument* other);
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MisuseCase& c, std::ostream* os) {
  *os << c.label;
}

// The MISUSE lambdas are captureless and receive a SceneTest&, so the protected areas are reached
// through these public accessors; because the accessor is named Undo, the cases write
// standin::Undo() for the scene-level undo.
class UndoMisuse : public SceneTest, public ::testing::WithParamInterface<MisuseCase> {
public:
  const OxUndoArea* Undo() { return undo; }
  const OxNodeArea* Nodes() { return nodes; }
  const OxRegistryArea* Registry() { return registry; }
  const OxEditArea* Edit() { return edit; }
  OxNode* FindNode(const std::string& name) { return Find(name); }
};

// Every misuse is one breach, answers false/nothing and leaves the scene as
// it was.
TEST_P(UndoMisuse, IsABreachAndChangesNothing) {
  // The second document is made before the fixture loads, so the loaded scene's document is the
  // active one.
  const int other = NewDocument();
  AddObject(DocumentAt(other), nullptr, "Stranger", 5100);
  LoadFixture();
  OxDocument* doc = docs->active();
  const std::string before = SaveSceneString();
  const size_t live = LiveNodeCount();
  GetParam().act(*this, doc, DocumentAt(other));
  EXPECT_EQ(BreachCount(), 1u);
  EXPECT_EQ(LastBreach(), GetParam().id) << "breach " << RowOf(GetParam().id).name << " expected";
  // The breach must be reported by exactly one printed line, and that line must start with
  // "breach: ".
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].rfind("breach: ", 0), 0u) << printed[0];
  // Runs after the breach checks, so a bracket a case left open is closed before the scene is
  // compared.
  CheckUndoBrackets();
  // Cases that really delete a node undo that step themselves, so bytes and live node count must
  // match the start.
  EXPECT_EQ(SaveSceneString(), before);
  EXPECT_EQ(LiveNodeCount(), live);
}

// The lambda captures nothing, so it converts to the plain function pointer in MisuseCase; the
// cast holds because the parameterised fixture is UndoMisuse, and __VA_ARGS__ lets a braced block
// containing commas pass.
#define MISUSE(label, id, ...)                                                                               \
  MisuseCase {                                                                                               \
    label, standin::BreachId::id, [](SceneTest& base, OxDocument* doc, OxDocument* other) {                  \
      auto& t = static_cast<UndoMisuse&>(base);                                                              \
      (void)doc;                                                                                             \
      (void)other;                                                                                           \
      __VA_ARGS__;                                                                                           \
    }                                                                                                        \
  }

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoMisuse,
    ::testing::Values(
        MISUSE("RecordOutsideBracket", UndoBracket,
               EXPECT_FALSE(t.Undo()->record(doc, OX_UNDO_DELETE, t.FindNode("Hand"), nullptr))),
        MISUSE("EndWithoutBegin", UndoBracket, EXPECT_FALSE(t.Undo()->end(doc))),
        MISUSE("BeginTwice", UndoBracket,
               {
                 // Only the second begin is the breach; the end closes the first bracket, so none
                 // stays open.
                 EXPECT_TRUE(t.Undo()->begin(doc));
                 EXPECT_FALSE(t.Undo()->begin(doc));
                 EXPECT_TRUE(t.Undo()->end(doc));
               }),
        MISUSE("UnknownKind", BadValue,
               {
                 t.Undo()->begin(doc);
                 EXPECT_FALSE(t.Undo()->record(doc, 44, t.FindNode("Hand"), nullptr));
                 t.Undo()->end(doc);
               }),
        MISUSE("RecordDetachedNode", Attachment,
               {
                 OxNode* hand = t.FindNode("Hand");
                 t.Undo()->begin(doc);
                 EXPECT_TRUE(t.Undo()->record(doc, OX_UNDO_DELETE, hand, nullptr));
                 EXPECT_TRUE(t.Nodes()->detach(hand));
                 EXPECT_FALSE(t.Undo()->record(doc, OX_UNDO_DELETE, hand, nullptr));
                 t.Nodes()->destroy(hand);
                 t.Undo()->end(doc);
                 standin::Undo();
               }),
        MISUSE("RecordInForeignDocument", WrongDocument,
               {
                 t.Undo()->begin(other);
                 EXPECT_FALSE(t.Undo()->record(other, OX_UNDO_DELETE, t.FindNode("Hand"), nullptr));
                 t.Undo()->end(other);
               }),
        MISUSE("DestroyAttachedNode", Attachment, t.Nodes()->destroy(t.FindNode("Hand"))),
        MISUSE("DestroyTwice", StaleHandle,
               {
                 // Floor is deleted by the protocol and destroyed a second time for the
                 // stale-handle breach; standin::Undo then brings it back so the scene compares
                 // equal.
                 OxNode* floor = t.FindNode("Floor");
                 t.Undo()->begin(doc);
                 t.Undo()->record(doc, OX_UNDO_DELETE, floor, nullptr);
                 t.Nodes()->detach(floor);
                 t.Nodes()->destroy(floor);
                 t.Nodes()->destroy(floor);
                 t.Undo()->end(doc);
                 standin::Undo();
               }),
        MISUSE("DetachPluginRecord", RegistryRecord,
               EXPECT_FALSE(t.Nodes()->detach(t.Registry()->lookup(1012345, 6)))),
        MISUSE("DestroyPluginRecord", RegistryRecord, t.Nodes()->destroy(t.Registry()->lookup(1012345, 6))),
        MISUSE("MoveTag", WrongKind,
               EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Wobble"), nullptr, nullptr))),
        MISUSE("MoveIntoOwnSubtree", BadMove,
               EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Rig"), t.FindNode("Hand"), nullptr))),
        MISUSE("MoveUnderItself", BadMove,
               EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Rig"), t.FindNode("Rig"), nullptr))),
        MISUSE("MoveAfterAnotherParentsChild", BadValue,
               EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Floor"), t.FindNode("Rig"),
                                                 t.FindNode("Hand")))),
        MISUSE("MoveAfterItself", BadMove,
               EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Floor"), nullptr, t.FindNode("Floor")))),
        MISUSE("MoveUnderAnotherDocumentsObject", WrongDocument,
               {
                 // Find searches only the active document, so the foreign object is taken from the
                 // scene model directly.
                 OxNode* stranger = scene::Documents().Get(other)->objects.first->handle;
                 EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Floor"), stranger, nullptr));
               }),
        MISUSE("MoveStaleObject", StaleHandle,
               {
                 OxNode* floor = t.FindNode("Floor");
                 t.Undo()->begin(doc);
                 t.Undo()->record(doc, OX_UNDO_DELETE, floor, nullptr);
                 t.Nodes()->detach(floor);
                 t.Nodes()->destroy(floor);
                 t.Undo()->end(doc);
                 EXPECT_FALSE(t.Edit()->moveObject(floor, nullptr, nullptr));
                 standin::Undo();
               }),
        MISUSE("MoveUnrecordedInsideBracket", UndoBracket,
               {
                 t.Undo()->begin(doc);
                 EXPECT_FALSE(t.Edit()->moveObject(t.FindNode("Floor"), nullptr, nullptr));
                 t.Undo()->end(doc);
               }),
        MISUSE("RecordMoveOfATag", WrongKind,
               {
                 t.Undo()->begin(doc);
                 EXPECT_FALSE(t.Undo()->record(doc, OX_UNDO_MOVE, t.FindNode("Wobble"), nullptr));
                 t.Undo()->end(doc);
               }),
        MISUSE("CancelWithoutBracket", UndoBracket, EXPECT_FALSE(t.Edit()->cancelUndo(doc))),
        MISUSE("BracketLeftOpen", UndoBracket,
               {
                 // The begin itself is valid; the breach comes from CheckUndoBrackets, which
                 // reports the open bracket and closes it, taking the unbalanced count from 1 to
                 // 0.
                 t.Undo()->begin(doc);
                 EXPECT_EQ(UnbalancedUndoBrackets(), 1);
                 EXPECT_FALSE(CheckUndoBrackets());
                 EXPECT_EQ(UnbalancedUndoBrackets(), 0);
               })),
    [](const auto& info) { return std::string(info.param.label); });

#undef MISUSE

// A bracket left open is reported, and what it recorded stays undoable.
TEST_F(UndoRoundTrip, OpenBracketIsClosedAndKept) {
  LoadFixture();
  const std::string before = SaveSceneString();
  OxDocument* doc = docs->active();
  ASSERT_TRUE(undo->begin(doc));
  Delete(Find("Lamp"));
  // Closing the bracket is the test's one breach, and the Lamp deletion it held is kept as an
  // undoable step.
  EXPECT_FALSE(CheckUndoBrackets());
  EXPECT_EQ(BreachCount(), 1u);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before);
}

} // namespace
} // namespace standin::test
