// The scene's areas as the module sees them: handles checked, host-owned
// sequences stable, links weak, selection and registry answers.
#include "scene_support.h"

#include <functional>

namespace standin::test {
namespace {

using AreasTest = SceneTest;

// Every operation handed a stale, null or wrong-kind handle reports one
// breach and answers null/0 instead of touching anything.
TEST_F(AreasTest, BadHandlesAreBreachesNotCrashes) {
  LoadFixture();
  OxDocument* doc = docs->active();
  OxNode* floor = Find("Floor");
  // Floor is deleted in a step of its own; the pointer kept in `floor` serves as a stale handle
  // for the calls below.
  DeleteStep({"Floor"}); // `floor` is now stale
  OxNode* stale = floor;
  // Rust is a material (the document's first material), so passing it where an object is wanted
  // breaks the kind rule.
  OxNode* notObject = Find("Rust");
  // The host must tell the handle's kind by itself; a document posing as a node is a WrongHandle
  // breach.
  OxNode* wrongKind = reinterpret_cast<OxNode*>(doc); // a document handle passed as a node
  // Both are live, empty and released at the end. Reading index 0 of the empty array is the
  // BadValue case.
  OxNodeArray* array = arrays->create();
  OxValue* value = values->create();
  // Compared at the end to show that no bad call changed the scene.
  const std::string before = SaveSceneString();

  // Starts at -1 so the stale tagsOfType call is seen writing 0 into it.
  int32_t count = -1;
  // The operation, the rule it breaks, and the call (true when it answered
  // null/0 as it should).
  struct BadCall {
    // The name each breach line must start with, after "breach: ".
    const char* op;
    BreachId id;
    std::function<bool()> call;
  };
  // Calls that answer nothing (destroy, selectObject, selectMaterial) use the comma operator to
  // yield true, so only their breach is checked. layerShaders passes when nothing was appended.
  const std::vector<BadCall> calls = {
      {"NodeFirstChild", BreachId::StaleHandle, [&] { return nodes->firstChild(stale) == nullptr; }},
      {"NodeNext", BreachId::StaleHandle, [&] { return nodes->next(stale) == nullptr; }},
      {"NodeTypeId", BreachId::StaleHandle, [&] { return nodes->typeId(stale) == 0; }},
      {"NodeName", BreachId::StaleHandle, [&] { return nodes->name(stale) == nullptr; }},
      {"NodeOwner", BreachId::StaleHandle, [&] { return nodes->owner(stale) == nullptr; }},
      {"NodeDocument", BreachId::StaleHandle, [&] { return nodes->document(stale) == nullptr; }},
      {"NodeDetach", BreachId::StaleHandle, [&] { return nodes->detach(stale) == 0; }},
      {"NodeDestroy", BreachId::StaleHandle, [&] { return nodes->destroy(stale), true; }},
      {"NodeSendMessage", BreachId::StaleHandle, [&] { return nodes->sendMessage(stale, 5, nullptr) == 0; }},
      {"NodeTypeId", BreachId::NullArgument, [&] { return nodes->typeId(nullptr) == 0; }},
      {"NodeTypeId", BreachId::WrongHandle, [&] { return nodes->typeId(wrongKind) == 0; }},
      {"ObjectTagsOfType", BreachId::StaleHandle,
       [&] { return objects->tagsOfType(stale, 1012345, &count) == nullptr && count == 0; }},
      {"ObjectTagsOfType", BreachId::WrongKind,
       [&] { return objects->tagsOfType(notObject, 1012345, &count) == nullptr; }},
      {"MaterialChannel", BreachId::WrongKind,
       [&] { return materials->channel(Find("Hand"), 0) == nullptr; }},
      {"ChannelShader", BreachId::WrongHandle,
       [&] { return materials->channelShader(reinterpret_cast<OxChannel*>(array)) == nullptr; }},
      {"MaterialLayerShaders", BreachId::StaleHandle,
       [&] { return materials->layerShaders(stale, array), arrays->count(array) == 0; }},
      {"RenderSettingsFirstVideopost", BreachId::WrongKind,
       [&] { return render->firstVideopost(notObject) == nullptr; }},
      {"DocumentFirstObject", BreachId::WrongHandle,
       [&] { return docs->firstObject(reinterpret_cast<OxDocument*>(stale)) == nullptr; }},
      {"DocumentSelectObject", BreachId::StaleHandle,
       [&] { return docs->selectObject(doc, stale, 0), true; }},
      {"DocumentSelectMaterial", BreachId::WrongKind,
       [&] { return docs->selectMaterial(doc, Find("Hand"), 0), true; }},
      {"LinkNew", BreachId::StaleHandle, [&] { return links->create(stale) == nullptr; }},
      {"LayerFirst", BreachId::StaleHandle, [&] { return layers->first(stale) == nullptr; }},
      {"LayerParameter", BreachId::NullArgument,
       [&] { return layers->parameter(nullptr, OX_LAYER_PARAM_LINK, value) == 0; }},
      {"NodeArrayAt", BreachId::BadValue, [&] { return arrays->at(array, 0) == nullptr; }},
      {"ValueKind", BreachId::WrongHandle,
       [&] { return values->kind(reinterpret_cast<OxValue*>(array)) == 0; }},
  };
  // Each call must add exactly one breach, of the expected id, and print exactly one line. printed
  // is cleared so the count covers that call alone.
  for (const auto& [op, id, call] : calls) {
    SCOPED_TRACE(op);
    const size_t breaches = BreachCount();
    printed.clear();
    EXPECT_TRUE(call()) << op;
    EXPECT_EQ(BreachCount(), breaches + 1) << op;
    EXPECT_EQ(LastBreach(), id) << "breach " << RowOf(id).name << " expected";
    ASSERT_EQ(printed.size(), 1u) << op;
    // rfind from position 0 compared with 0 is a starts-with test.
    EXPECT_EQ(printed[0].rfind(std::string("breach: ") + op + ": ", 0), 0u) << printed[0];
  }
  EXPECT_EQ(SaveSceneString(), before);
  values->release(value);
  arrays->release(array);
}

// The sequence stays readable and unchanged while the caller destroys the
// tags in it; the next call replaces it.
TEST_F(AreasTest, TagsOfTypeStayReadableWhileDeleting) {
  LoadFixture();
  OxDocument* doc = docs->active();
  OxNode* rig = Find("Rig");
  OxNode* hand = Find("Hand");
  int32_t count = 0;
  // The sequence is host-owned, and its length comes back through count. Hand has two Wobble tags.
  OxNode* const* tags = objects->tagsOfType(hand, 1012345, &count);
  ASSERT_EQ(count, 2);
  // The copy lets the sequence be checked while its tags are destroyed.
  const std::vector<OxNode*> copy(tags, tags + count);
  EXPECT_EQ(Name(copy[0]), "Wobble.2");
  EXPECT_EQ(Name(copy[1]), "Wobble.3");
  ASSERT_TRUE(undo->begin(doc));
  for (int32_t i = 0; i < count; ++i) {
    // Each entry is read after the earlier ones were deleted; it still equals the copy, so
    // deletion does not rewrite the sequence.
    EXPECT_EQ(tags[i], copy[i]);
    Delete(tags[i]);
  }
  ASSERT_TRUE(undo->end(doc));
  // Even after the bracket ends, the old sequence holds the same pointers, now to dead nodes.
  EXPECT_EQ(std::vector<OxNode*>(tags, tags + count), copy);
  EXPECT_FALSE(IsLiveNode(copy[0]));
  // A new call replaces the sequence. With no matching tag left it answers null and sets count to
  // 0.
  EXPECT_EQ(objects->tagsOfType(hand, 1012345, &count), nullptr);
  EXPECT_EQ(count, 0);
  // Only tags of the type, in tag order.
  tags = objects->tagsOfType(rig, 5612, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(Name(tags[0]), "Phong");
  // Reading the old sequence and deleting through it broke no rule.
  EXPECT_EQ(BreachCount(), 0u);
}

// Reflectance entries (owned, referenced), each layer shader followed by the
// shaders nested in it; appended to what the array held.
TEST_F(AreasTest, LayerShadersAppendEntriesAndNestedShaders) {
  LoadFixture();
  OxNode* rust = Find("Rust");
  OxNodeArray* array = arrays->create();
  // Paint has no reflectance, so the array stays at 0 entries.
  materials->layerShaders(Find("Paint"), array); // no reflectance: nothing
  EXPECT_EQ(arrays->count(array), 0);
  // This puts the selected material Rust in first, to show that layerShaders appends after it.
  docs->selectedMaterials(docs->active(), array);
  materials->layerShaders(rust, array);
  EXPECT_EQ(ArrayNames(array),
            (std::vector<std::string>{"Rust", "Coat", "Grime.1", "Inner", "Grime.2", "Chip", "Cycle"}));
  // Coat belongs to Rust, and Grime.1 is nested in Coat.
  EXPECT_EQ(nodes->owner(arrays->at(array, 1)), rust);
  EXPECT_EQ(nodes->owner(arrays->at(array, 2)), arrays->at(array, 1));
  // Cycle is a referenced entry: its owner is Paint, not Rust.
  EXPECT_EQ(nodes->owner(arrays->at(array, 6)), Find("Paint"));
  // Deleting the layer shader kills the nested entries after it: stale, not null.
  DeleteStep({"Coat"});
  // The slot keeps the dead pointer. Holding it costs no breach; only using it, as typeId does
  // next, adds one and answers 0.
  EXPECT_NE(arrays->at(array, 3), nullptr);
  EXPECT_FALSE(IsLiveNode(arrays->at(array, 3)));
  EXPECT_EQ(BreachCount(), 0u);
  EXPECT_EQ(nodes->typeId(arrays->at(array, 3)), 0);
  EXPECT_EQ(BreachCount(), 1u);
  arrays->clear(array);
  materials->layerShaders(rust, array);
  // Filled again from an empty array, only the entries outside Coat are left, and Rust is absent
  // because the array was cleared.
  EXPECT_EQ(ArrayNames(array), (std::vector<std::string>{"Chip", "Cycle"}));
  arrays->release(array);
}

TEST_F(AreasTest, MaterialChannelsAndLayers) {
  LoadFixture();
  OxNode* rust = Find("Rust");
  std::vector<int> present;
  // Indexes from -1 to 15 probe past both ends. Absent or out-of-range channels answer null
  // without a breach.
  for (int i = -1; i <= 15; ++i)
    if (materials->channel(rust, i) != nullptr)
      present.push_back(i);
  EXPECT_EQ(present, (std::vector<int>{0, 2, 3, 6}));
  // Channels 2 and 3 exist but hold no shader.
  EXPECT_EQ(materials->channelShader(materials->channel(rust, 2)), nullptr);
  EXPECT_EQ(materials->channelShader(materials->channel(rust, 3)), nullptr);
  OxNode* mix = materials->channelShader(materials->channel(rust, 0));
  EXPECT_EQ(Name(mix), "Mix");
  EXPECT_EQ(nodes->owner(mix), rust);

  // target stays "-" when nothing was read or the value holds no link, and "" when a link resolves
  // to nothing.
  struct Seen {
    int32_t kind;
    bool read;
    int32_t valueKind;
    std::string target;
  };
  std::vector<Seen> seen;
  OxValue* value = values->create();
  // Layers are walked with first and next until null. The one value is reused for every layer.
  for (OxLayer* layer = layers->first(mix); layer != nullptr; layer = layers->next(layer)) {
    Seen s{layers->kind(layer), layers->parameter(layer, OX_LAYER_PARAM_LINK, value) != 0, 0, "-"};
    if (s.read) {
      s.valueKind = values->kind(value);
      OxLink* link = values->link(value, OX_VALUE_KIND_LINK);
      if (link != nullptr) {
        // The link is resolved in Mix's own document.
        OxNode* target = links->target(link, nodes->document(mix), 0);
        s.target = target != nullptr ? Name(target) : "";
      }
    }
    seen.push_back(s);
  }
  values->release(value);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].target, "Grime");
  EXPECT_EQ(seen[1].target, "Chip");
  EXPECT_EQ(seen[2].target, "");                    // empty link
  EXPECT_NE(seen[3].valueKind, OX_VALUE_KIND_LINK); // a value, not a link
  EXPECT_EQ(seen[3].target, "-");
  // The fifth layer is of kind 1 and has no link parameter to read.
  EXPECT_EQ(seen[4].kind, 1);
  EXPECT_FALSE(seen[4].read);
  // Bump is not a layer shader, so first answers null without a breach.
  EXPECT_EQ(layers->first(Find("Bump")), nullptr); // not a layer shader
  EXPECT_EQ(BreachCount(), 0u);
}

// A value's link is borrowed: reading the next layer into the value retires it.
TEST_F(AreasTest, ValueLinkIsBorrowed) {
  LoadFixture();
  OxLayer* layer = layers->first(Find("Mix"));
  OxValue* value = values->create();
  ASSERT_TRUE(layers->parameter(layer, OX_LAYER_PARAM_LINK, value));
  // The link is borrowed from the value, so the caller does not release it.
  OxLink* first = values->link(value, OX_VALUE_KIND_LINK);
  // Reading the next layer into the same value retires the first link.
  ASSERT_TRUE(layers->parameter(layers->next(layer), OX_LAYER_PARAM_LINK, value));
  // Resolving the retired link answers null and counts as one breach.
  EXPECT_EQ(links->target(first, docs->active(), 0), nullptr);
  EXPECT_EQ(BreachCount(), 1u);
  values->release(value);
  // Releasing the value leaves no module object live, the borrowed links included.
  EXPECT_EQ(scene::LiveModuleObjects(), 0u);
}

TEST_F(AreasTest, LinksResolveOnlyInTheirDocumentAndWhileAlive) {
  LoadFixture();
  OxDocument* first = docs->active();
  OxNode* lamp = Find("Lamp");
  OxLink* link = links->create(lamp);
  EXPECT_EQ(links->target(link, first, 0), lamp);
  NewDocument();
  // The link resolves only in its own document; in another one, or with a null document, it
  // answers null.
  EXPECT_EQ(links->target(link, docs->active(), 0), nullptr);
  EXPECT_EQ(links->target(link, nullptr, 0), nullptr);
  // Null arguments to create and target answer null without a breach, as the zero count below
  // shows.
  EXPECT_EQ(links->create(nullptr), nullptr);
  EXPECT_EQ(links->target(nullptr, first, 0), nullptr);
  // Goes back to the first document, which holds Lamp.
  ActivateDocument(0);
  DeleteStep({"Lamp"});
  // Once the target is deleted the weak link answers null, and that is no breach.
  EXPECT_EQ(links->target(link, first, 0), nullptr);
  EXPECT_EQ(BreachCount(), 0u);
  links->release(link);
  // Only using the released link handle itself is a breach.
  EXPECT_EQ(links->target(link, first, 0), nullptr); // released: a stale link handle
  EXPECT_EQ(BreachCount(), 1u);
}

TEST_F(AreasTest, SelectionInDocumentOrder) {
  LoadFixture();
  OxDocument* doc = docs->active();
  OxNodeArray* array = arrays->create();
  arrays->count(array);
  // Rig comes before Hand, which lies under Rig's child Arm, in document order.
  docs->selectedObjects(doc, array, 0);
  EXPECT_EQ(ArrayNames(array), (std::vector<std::string>{"Rig", "Hand"}));
  // Afterwards Leg is the only selected object.
  docs->selectObject(doc, Find("Leg"), 0);
  docs->selectedObjects(doc, array, 0); // emptied first
  EXPECT_EQ(ArrayNames(array), (std::vector<std::string>{"Leg"}));
  docs->selectMaterial(doc, Find("Paint"), 0);
  docs->selectedMaterials(doc, array);
  EXPECT_EQ(ArrayNames(array), (std::vector<std::string>{"Paint"}));
  // The active object is shown by its path from the top level.
  EXPECT_EQ(SelectionLines(),
            (std::vector<std::string>{"active object: Rig/Leg", "active material: Paint",
                                      "selected objects: Rig/Leg", "selected materials: Paint"}));
  // An object of another document is refused.
  OxNode* leg = Find("Leg");
  NewDocument();
  // Selecting the first document's Leg in the new active document is refused with one breach.
  docs->selectObject(docs->active(), leg, 0);
  EXPECT_EQ(BreachCount(), 1u);
  arrays->release(array);
}

TEST_F(AreasTest, RegistryRecords) {
  LoadFixture();
  // Lookup goes by ID and plug-in type: ANY finds the same record, while the shader type or the
  // unknown ID 42 finds nothing.
  OxNode* tag = registry->lookup(1012345, OX_PLUGINTYPE_TAG);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(nodes->typeId(tag), OX_PLUGINTYPE_TAG);
  EXPECT_EQ(Name(tag), "Wobble Tag");
  EXPECT_EQ(registry->lookup(1012345, OX_PLUGINTYPE_ANY), tag);
  EXPECT_EQ(registry->lookup(1012345, OX_PLUGINTYPE_SHADER), nullptr);
  EXPECT_EQ(registry->lookup(42, OX_PLUGINTYPE_ANY), nullptr);
  // A registry record belongs to no document and has no sibling.
  EXPECT_EQ(nodes->document(tag), nullptr);
  EXPECT_EQ(nodes->next(tag), nullptr);
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(AreasTest, DocumentsAndNotifications) {
  // No document is active until the fixture loads.
  EXPECT_EQ(docs->active(), nullptr);
  LoadFixture();
  OxDocument* doc = docs->active();
  EXPECT_EQ(Name(docs->firstObject(doc)), "Rig");
  EXPECT_EQ(Name(docs->firstMaterial(doc)), "Rust");
  OxNode* settings = docs->renderSettings(doc);
  EXPECT_EQ(Name(render->firstVideopost(settings)), "Glow");
  EXPECT_EQ(Name(nodes->firstChild(docs->firstObject(doc))), "Arm");
  // Rig is the first top-level object, Arm its first child and Lamp its next sibling.
  EXPECT_EQ(Name(nodes->next(docs->firstObject(doc))), "Lamp");
  events->sceneChanged(0);
  events->sceneChanged(0);
  materials->update(Find("Rust"), 1, 1);
  EXPECT_TRUE(nodes->sendMessage(Find("Rust"), 5, nullptr));
  // Every notification is counted, so the two sceneChanged calls give 2.
  EXPECT_EQ(SceneChangedCount(), 2u);
  EXPECT_EQ(MaterialUpdateCount(), 1u);
  EXPECT_EQ(NodeMessageCount(), 1u);
  RemoveRenderSettings(doc);
  // With the render settings removed the document answers null without a breach.
  EXPECT_EQ(docs->renderSettings(doc), nullptr);
  CloseAllDocuments();
  EXPECT_EQ(docs->active(), nullptr);
  // The closed document's handle is stale: the call answers null and adds the one breach counted
  // next.
  EXPECT_EQ(docs->firstObject(doc), nullptr); // a closed document's handle is stale
  EXPECT_EQ(BreachCount(), 1u);
}

} // namespace
} // namespace standin::test
