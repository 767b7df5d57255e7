// The scenes of the tag and shader benchmarks and their host-side references:
// the boundary calls a list or removal run must make, made by the stand-in
// itself through the same area tables, in the module's order. The module's
// walks (source/scene_scan/tag_scan.cpp, shader_scan.cpp) are mirrored call
// for call, per-run calls included (the undo bracket, the change
// notifications, the reflectance entries' links); what a reference leaves
// out is the module's own bookkeeping (its rows' storage, the set of
// examined shaders, the dialog). bench/test/reference_calls_test.cpp counts
// every call on both sides, function by function, and compares their order.
//
// The references assume what the benchmark scenes hold: no shader reached by
// two links (the module examines such a shader once; a reference, which
// keeps no set, would examine it again).
#pragma once

#include "bench_support.h"

#include <vector>

namespace bench {

enum Shape : int { kFlat, kChain };

// `objects` objects with one tag of the plug-in each: all at the top level
// (flat) or each the only child of the one before (chain). Replaces the
// documents.
inline void BuildTagScene(size_t objects, Shape shape) {
  OxDocument* doc = FreshDocument();
  OxNode* parent = nullptr;
  for (size_t i = 0; i < objects; ++i) {
    OxNode* object =
        standin::AddObject(doc, shape == kChain ? parent : nullptr, "O" + std::to_string(i), kObjectType);
    if (object == nullptr || standin::AddTag(object, "T" + std::to_string(i), kPluginId) == nullptr)
      Fail("cannot build the tag scene");
    parent = object;
  }
}

// `materials` materials, each with a shader of another plug-in in channel 1
// and one shader of the plug-in, either directly in channel 0 or (every
// third material) two layer shaders deep in channel 6. Replaces the
// documents.
inline void BuildShaderScene(size_t materials) {
  OxDocument* doc = FreshDocument();
  for (size_t i = 0; i < materials; ++i) {
    const std::string n = std::to_string(i);
    OxNode* material = standin::AddMaterial(doc, "M" + n, kMaterialType);
    bool ok =
        material != nullptr && standin::SetChannelShader(material, 1, "Noise" + n, kNoiseType) != nullptr;
    if (ok && i % 3 == 2) {
      OxNode* outer = standin::SetChannelShader(material, 6, "L" + n, OX_TYPE_LAYER_SHADER);
      OxNode* inner =
          outer != nullptr ? standin::AddLayerShader(outer, "Lin" + n, OX_TYPE_LAYER_SHADER) : nullptr;
      ok = inner != nullptr && standin::AddLayerShader(inner, "G" + n, kPluginId) != nullptr;
    } else if (ok) {
      ok = standin::SetChannelShader(material, 0, "G" + n, kPluginId) != nullptr;
    }
    if (!ok)
      Fail("cannot build the shader scene");
  }
}

// ---- the tag walk -----------------------------------------------------------------

// The tag walk over the active document: pre-order, with a stack of sibling
// runs as the module keeps; per object the tags of the type (`visit(object,
// tag)` for each, in tag order, before the walk goes on), then the first
// child or else the next sibling; a change notification as each sibling run
// ends.
template <class Visit> void WalkTags(Visit&& visit) {
  static const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  static const auto& objects = AreaOf<OxObjectArea>(OX_AREA_OBJECT);
  static const auto& documents = AreaOf<OxDocumentArea>(OX_AREA_DOCUMENT);
  static const auto& events = AreaOf<OxEventArea>(OX_AREA_EVENT);
  static std::vector<OxNode*> runs;
  OxNode* first = documents.firstObject(standin::ActiveDocument());
  if (first == nullptr) {
    events.sceneChanged(0);
    return;
  }
  runs.assign(1, first);
  while (!runs.empty()) {
    OxNode* object = runs.back();
    if (object == nullptr) {
      events.sceneChanged(0);
      runs.pop_back();
      if (!runs.empty())
        runs.back() = nodes.next(runs.back());
      continue;
    }
    int32_t count = 0;
    OxNode* const* tags = objects.tagsOfType(object, kPluginId, &count);
    for (int32_t i = 0; i < count; ++i)
      if (tags[i] != nullptr)
        visit(object, tags[i]);
    if (OxNode* child = nodes.firstChild(object))
      runs.push_back(child);
    else
      runs.back() = nodes.next(object);
  }
}

// ---- the shader walk ----------------------------------------------------------------

// The layers of a layer shader at any depth, depth first with a stack of
// frames: each layer's kind, link parameter, value kind and link, the layer
// shader's document, the link's target and its type. `visit(material,
// shader, channel, inLayerShader)` gets every shader of the plug-in; layer
// shaders are entered where they stand.
template <class Visit> void WalkLayers(OxNode* material, OxNode* top, int32_t channel, Visit& visit) {
  static const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  static const auto& values = AreaOf<OxValueArea>(OX_AREA_VALUE);
  static const auto& links = AreaOf<OxLinkArea>(OX_AREA_LINK);
  // Through the host's library look-up, as the module finds it.
  static const OxLayerShaderLibrary& layers = *reinterpret_cast<const OxLayerShaderLibrary*>(
      AreaOf<OxLibraryArea>(OX_AREA_LIBRARY).find(OX_LIBRARY_LAYERSHADER));
  struct Frame {
    OxNode* shader;
    OxLayer* layer;
  };
  static std::vector<Frame> path;
  OxValue* value = values.create();
  path.assign(1, {top, nullptr});
  while (!path.empty()) {
    Frame& frame = path.back();
    OxLayer* layer = frame.layer == nullptr ? layers.first(frame.shader) : layers.next(frame.layer);
    if (layer == nullptr) {
      path.pop_back();
      continue;
    }
    frame.layer = layer;
    if (layers.kind(layer) != OX_LAYER_KIND_SHADER || !layers.parameter(layer, OX_LAYER_PARAM_LINK, value) ||
        values.kind(value) != OX_VALUE_KIND_LINK)
      continue;
    const OxLink* link = values.link(value, OX_VALUE_KIND_LINK);
    OxNode* shader = link != nullptr ? links.target(link, nodes.document(frame.shader), 0) : nullptr;
    if (shader == nullptr)
      continue;
    const int32_t type = nodes.typeId(shader);
    if (type == kPluginId)
      visit(material, shader, channel, true);
    else if (type == OX_TYPE_LAYER_SHADER)
      path.push_back({shader, nullptr});
  }
  values.release(value);
}

// The material walk over the active document: per material its fifteen
// channel look-ups; for each channel with a shader, the shader and its type
// (layer shaders walked by WalkLayers); for the reflectance channel (3) the
// entries, each held by a link while the material is examined and resolved
// just before it is examined (an earlier deletion may have killed it), with
// its owner; then the update, the message and the next material; a change
// notification at the end.
template <class Visit> void WalkShaders(Visit&& visit) {
  static const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  static const auto& materials = AreaOf<OxMaterialArea>(OX_AREA_MATERIAL);
  static const auto& documents = AreaOf<OxDocumentArea>(OX_AREA_DOCUMENT);
  static const auto& arrays = AreaOf<OxNodeArrayArea>(OX_AREA_NODE_ARRAY);
  static const auto& links = AreaOf<OxLinkArea>(OX_AREA_LINK);
  static const auto& events = AreaOf<OxEventArea>(OX_AREA_EVENT);
  static std::vector<OxLink*> entries;
  OxDocument* doc = standin::ActiveDocument();
  OxNode* first = documents.firstMaterial(doc);
  OxNodeArray* reflectance = arrays.create();
  entries.clear();
  auto examine = [&](OxNode* material, OxNode* shader, int32_t channel) {
    const int32_t type = nodes.typeId(shader);
    if (type == kPluginId)
      visit(material, shader, channel, false);
    else if (type == OX_TYPE_LAYER_SHADER)
      WalkLayers(material, shader, channel, visit);
  };
  for (OxNode* material = first; material != nullptr; material = nodes.next(material)) {
    for (int32_t n = 0; n < 15; ++n) {
      OxChannel* channel = materials.channel(material, n);
      if (channel == nullptr)
        continue;
      if (n != 3) {
        if (OxNode* shader = materials.channelShader(channel))
          examine(material, shader, n);
        continue;
      }
      arrays.clear(reflectance);
      materials.layerShaders(material, reflectance);
      for (OxLink* link : entries)
        links.release(link);
      entries.clear();
      for (int32_t i = 0, count = arrays.count(reflectance); i < count; ++i) {
        OxNode* entry = arrays.at(reflectance, i);
        entries.push_back(entry != nullptr ? links.create(entry) : nullptr);
      }
      for (OxLink* link : entries)
        if (OxNode* shader = link != nullptr ? links.target(link, doc, 0) : nullptr;
            shader != nullptr && nodes.owner(shader) == material)
          examine(material, shader, 3);
    }
    materials.update(material, 1, 1);
    nodes.sendMessage(material, 5, nullptr);
  }
  events.sceneChanged(0);
  for (OxLink* link : entries)
    links.release(link);
  arrays.release(reflectance);
}

// ---- the references -----------------------------------------------------------------

// The rows of a list as the boundary makes them: the row node's name, a tag's
// name (tag lists), a link to the row node.
struct HostRow {
  OxText* name;
  OxText* tagName;
  OxLink* link;
};

// One list run's host side: `walk(add)` inside an undo bracket (the module
// brackets every run), `add(rowNode, tag)` making a row's host objects.
// The rows are released afterwards, untimed, as the module's list is
// emptied untimed. The walk must give `rows` rows.
template <class Walk> double ReferenceList(Walk&& walk, size_t rows, const char* noun) {
  static std::vector<HostRow> made;
  const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  const auto& links = AreaOf<OxLinkArea>(OX_AREA_LINK);
  const auto& texts = AreaOf<OxTextArea>(OX_AREA_TEXT);
  const auto& undo = AreaOf<OxUndoArea>(OX_AREA_UNDO);
  OxDocument* doc = standin::ActiveDocument();
  made.clear();
  Region watch;
  undo.begin(doc);
  walk([&](OxNode* rowNode, OxNode* tag) {
    OxText* name = nodes.name(rowNode);
    OxText* tagName = tag != nullptr ? nodes.name(tag) : nullptr;
    made.push_back({name, tagName, links.create(rowNode)});
  });
  undo.end(doc);
  const double seconds = watch.Seconds();
  if (made.size() != rows)
    Fail(std::string(noun) + ": the reference walk found " + std::to_string(made.size()) + " rows");
  for (const HostRow& row : made) {
    texts.release(row.name);
    texts.release(row.tagName);
    links.release(row.link);
  }
  CheckNoBreach(noun);
  return seconds;
}

inline double TagListReference(size_t rows) {
  return ReferenceList([](auto&& add) { WalkTags([&](OxNode* object, OxNode* tag) { add(object, tag); }); },
                       rows, "tag list reference");
}

inline double ShaderListReference(size_t rows) {
  return ReferenceList(
      [](auto&& add) {
        WalkShaders([&](OxNode* material, OxNode*, int32_t, bool) { add(material, nullptr); });
      },
      rows, "shader list reference");
}

// The walks that hand each node of the plug-in to `remove`.
inline auto TagRemovalWalk() {
  return [](auto&& remove) { WalkTags([&](OxNode*, OxNode* tag) { remove(tag); }); };
}

inline auto ShaderRemovalWalk() {
  return [](auto&& remove) { WalkShaders([&](OxNode*, OxNode* shader, int32_t, bool) { remove(shader); }); };
}

} // namespace bench
