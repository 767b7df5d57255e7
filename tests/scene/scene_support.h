// A fixture that drives the scene through its area tables as the module
// would, with everything the host prints captured.
#pragma once

#include "core/breach.h"
#include "core/output.h"
#include "core/texts.h"
#include "scene/model.h"
#include "scene/world.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace standin::test {

using test_support::ReadFile;

// Joins the scenes directory macro and the name with a slash, so "scene_layers.json" becomes
// ORPHANEX_SCENES_DIR followed by "/scene_layers.json".
inline std::string ScenePath(const std::string& name) {
  return std::string(ORPHANEX_SCENES_DIR) + "/" + name;
}

// Each test starts from a reset scene and breach record, with every printed line captured in
// `printed` and the area pointers taken from a freshly filled table; later helpers call through
// these pointers as the module would.
class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetScene();
    ResetBreaches();
    // The sink is set before any loading, so every line printed during the test lands in
    // `printed`.
    SetPrintSink([this](std::string_view line) { printed.emplace_back(line); });
    // Value-initialised, so each slot starts null before FillSceneAreas fills it.
    OxHostTables tables{};
    FillSceneAreas(tables);
    // Each slot is cast to the area type its index stands for; the cast is unchecked, so index and
    // type must agree.
    docs = static_cast<const OxDocumentArea*>(tables.areas[OX_AREA_DOCUMENT]);
    nodes = static_cast<const OxNodeArea*>(tables.areas[OX_AREA_NODE]);
    objects = static_cast<const OxObjectArea*>(tables.areas[OX_AREA_OBJECT]);
    materials = static_cast<const OxMaterialArea*>(tables.areas[OX_AREA_MATERIAL]);
    render = static_cast<const OxRenderArea*>(tables.areas[OX_AREA_RENDER]);
    arrays = static_cast<const OxNodeArrayArea*>(tables.areas[OX_AREA_NODE_ARRAY]);
    undo = static_cast<const OxUndoArea*>(tables.areas[OX_AREA_UNDO]);
    registry = static_cast<const OxRegistryArea*>(tables.areas[OX_AREA_REGISTRY]);
    values = static_cast<const OxValueArea*>(tables.areas[OX_AREA_VALUE]);
    links = static_cast<const OxLinkArea*>(tables.areas[OX_AREA_LINK]);
    events = static_cast<const OxEventArea*>(tables.areas[OX_AREA_EVENT]);
    edit = static_cast<const OxEditArea*>(tables.areas[OX_AREA_EDIT]);
    layers = LayerShaderLibrary();
  }

  // The sink is cleared before the resets, so nothing printed while resetting reaches the
  // fixture's vector.
  void TearDown() override {
    SetPrintSink({});
    ResetScene();
    ResetBreaches();
  }

  // ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on unless
  // it checks for a fatal failure.
  void Load(const std::string& json) {
    std::string error;
    ASSERT_TRUE(LoadSceneString(json, error)) << error;
  }
  void LoadFixture(const std::string& name = "scene_layers.json") {
    std::string error;
    ASSERT_TRUE(LoadSceneFile(ScenePath(name), error)) << error;
  }

  // Reads the name through the node area, copies it and releases the text, so the caller holds no
  // text handle.
  std::string Name(OxNode* node) {
    OxText* text = nodes->name(node);
    std::string name = TextValue(text, "test");
    ReleaseText(text, "test");
    return name;
  }

  // The first node of the active document (in ownership order) with this name.
  OxNode* Find(const std::string& name) {
    // Walks objects, then materials, then render settings, each root with its whole subtree; with
    // duplicate names the earliest in that order wins, and an absent name gives null.
    scene::Document* doc = scene::Active();
    OxNode* found = nullptr;
    auto visit = [&](scene::Node* node) {
      if (found == nullptr && node->name == name)
        found = node->handle;
    };
    for (scene::Node* n = doc->objects.first; n != nullptr; n = n->next)
      scene::ForEachInSubtree(n, visit);
    for (scene::Node* n = doc->materials.first; n != nullptr; n = n->next)
      scene::ForEachInSubtree(n, visit);
    if (doc->renderSettings != nullptr)
      scene::ForEachInSubtree(doc->renderSettings, visit);
    return found;
  }

  // The module's deletion protocol: record, detach, destroy.
  void Delete(OxNode* node) {
    // Recording comes before detaching because a detached node cannot be recorded (the
    // RecordDetachedNode case), and destroying comes after detaching because destroying an
    // attached node is a breach.
    OxDocument* doc = docs->active();
    EXPECT_TRUE(undo->record(doc, OX_UNDO_DELETE, node, nullptr));
    EXPECT_TRUE(nodes->detach(node));
    nodes->destroy(node);
  }

  // The module's move protocol: record, then move.
  void Move(OxNode* object, OxNode* parent, OxNode* after) {
    // Inside an open bracket an unrecorded move is a breach (MoveUnrecordedInsideBracket), so the
    // record must come first.
    EXPECT_TRUE(undo->record(docs->active(), OX_UNDO_MOVE, object, nullptr));
    EXPECT_TRUE(edit->moveObject(object, parent, after));
  }

  // All names are deleted inside one begin/end bracket, which makes them a single undo step; each
  // name is looked up only after the earlier deletions, so a name inside an already deleted
  // subtree is not found.
  void DeleteStep(const std::vector<std::string>& names) {
    OxDocument* doc = docs->active();
    ASSERT_TRUE(undo->begin(doc));
    for (const std::string& name : names) {
      OxNode* node = Find(name);
      ASSERT_NE(node, nullptr) << name;
      Delete(node);
    }
    ASSERT_TRUE(undo->end(doc));
  }

  std::vector<std::string> ArrayNames(OxNodeArray* array) {
    std::vector<std::string> names;
    // The count is read again on each pass, and entries are named in index order from 0.
    for (int32_t i = 0; i < arrays->count(array); ++i)
      names.push_back(Name(arrays->at(array, i)));
    return names;
  }

  // Collects every line the host prints during the test; the misuse cases require exactly one.
  std::vector<std::string> printed;
  // Null until SetUp fills them from the area table.
  const OxDocumentArea* docs = nullptr;
  const OxNodeArea* nodes = nullptr;
  const OxObjectArea* objects = nullptr;
  const OxMaterialArea* materials = nullptr;
  const OxRenderArea* render = nullptr;
  const OxNodeArrayArea* arrays = nullptr;
  const OxUndoArea* undo = nullptr;
  const OxRegistryArea* registry = nullptr;
  const OxValueArea* values = nullptr;
  const OxLinkArea* links = nullptr;
  const OxEventArea* events = nullptr;
  const OxEditArea* edit = nullptr;
  const OxLayerShaderLibrary* layers = nullptr;
};

} // namespace standin::test
