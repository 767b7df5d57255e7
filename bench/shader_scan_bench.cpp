// The material and shader scan through the boundary against its host-side
// reference (see MeasurePaired): 100,000 materials, each with a shader of
// another plug-in in channel 1 and one shader of the plug-in, either directly
// in channel 0 or (every third material) two layer shaders deep in channel 6.
#include "bench_support.h"

#include <vector>

namespace bench {
namespace {

constexpr size_t kMaterials = 100000;
constexpr int32_t kLayerShaderType = OX_TYPE_LAYER_SHADER;

void EnsureScene() {
  static bool built = false;
  if (built)
    return;
  OxDocument* doc = FreshDocument();
  for (size_t i = 0; i < kMaterials; ++i) {
    const std::string n = std::to_string(i);
    OxNode* material = standin::AddMaterial(doc, "M" + n, kMaterialType);
    bool ok =
        material != nullptr && standin::SetChannelShader(material, 1, "Noise" + n, kNoiseType) != nullptr;
    if (ok && i % 3 == 2) {
      OxNode* outer = standin::SetChannelShader(material, 6, "L" + n, kLayerShaderType);
      OxNode* inner =
          outer != nullptr ? standin::AddLayerShader(outer, "Lin" + n, kLayerShaderType) : nullptr;
      ok = inner != nullptr && standin::AddLayerShader(inner, "G" + n, kPluginId) != nullptr;
    } else if (ok) {
      ok = standin::SetChannelShader(material, 0, "G" + n, kPluginId) != nullptr;
    }
    if (!ok)
      Fail("cannot build the shader scene");
  }
  built = true;
}

// The boundary calls of a shader walk, made by the host side itself: per
// material its fifteen channel look-ups, the shader and type of each channel
// that has one (channel 3: the reflectance entries), the layers of layer
// shaders at any depth (each layer's kind, link parameter, value kind and
// link, the link's target in the layer shader's document and its type), the
// update and the message, the next material. `visit(material, shader,
// channel, inLayerShader)` gets every shader of the plug-in.
template <class Visit> void WalkLayers(OxNode* material, OxNode* top, int32_t channel, Visit& visit) {
  static const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  static const auto& values = AreaOf<OxValueArea>(OX_AREA_VALUE);
  static const auto& links = AreaOf<OxLinkArea>(OX_AREA_LINK);
  static const OxLayerShaderLibrary& layers = *standin::LayerShaderLibrary();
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
    const bool onPath =
        std::any_of(path.begin(), path.end(), [&](const Frame& f) { return f.shader == shader; });
    if (type == kPluginId)
      visit(material, shader, channel, true);
    else if (type == kLayerShaderType && !onPath)
      path.push_back({shader, nullptr});
  }
  values.release(value);
}

template <class Visit> void WalkShaders(Visit&& visit) {
  static const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  static const auto& materials = AreaOf<OxMaterialArea>(OX_AREA_MATERIAL);
  static const auto& documents = AreaOf<OxDocumentArea>(OX_AREA_DOCUMENT);
  static const auto& arrays = AreaOf<OxNodeArrayArea>(OX_AREA_NODE_ARRAY);
  OxNodeArray* reflectance = arrays.create();
  for (OxNode* material = documents.firstMaterial(standin::ActiveDocument()); material != nullptr;
       material = nodes.next(material)) {
    for (int32_t n = 0; n < 15; ++n) {
      OxChannel* channel = materials.channel(material, n);
      if (channel == nullptr)
        continue;
      auto examine = [&](OxNode* shader) {
        const int32_t type = nodes.typeId(shader);
        if (type == kPluginId)
          visit(material, shader, n, false);
        else if (type == kLayerShaderType)
          WalkLayers(material, shader, n, visit);
      };
      if (n != 3) {
        if (OxNode* shader = materials.channelShader(channel))
          examine(shader);
        continue;
      }
      arrays.clear(reflectance);
      materials.layerShaders(material, reflectance);
      for (int32_t i = 0, count = arrays.count(reflectance); i < count; ++i)
        if (OxNode* shader = arrays.at(reflectance, i); shader != nullptr && nodes.owner(shader) == material)
          examine(shader);
    }
    materials.update(material, 1, 1);
    nodes.sendMessage(material, 5, nullptr);
  }
  arrays.release(reflectance);
}

// A row of the list as the boundary makes it: the material's name and link.
struct HostRow {
  OxText* materialName;
  OxLink* material;
};

double ReferenceList() {
  static std::vector<HostRow> rows;
  const auto& nodes = AreaOf<OxNodeArea>(OX_AREA_NODE);
  const auto& links = AreaOf<OxLinkArea>(OX_AREA_LINK);
  const auto& texts = AreaOf<OxTextArea>(OX_AREA_TEXT);
  rows.clear();
  Region watch;
  WalkShaders([&](OxNode* material, OxNode*, int32_t, bool) {
    rows.push_back({nodes.name(material), links.create(material)});
  });
  const double seconds = watch.Seconds();
  if (rows.size() != kMaterials)
    Fail("the reference walk found " + std::to_string(rows.size()) + " shaders");
  for (const HostRow& row : rows) {
    texts.release(row.materialName);
    links.release(row.material);
  }
  CheckNoBreach("shader list reference");
  return seconds;
}

double ReferenceRemove() {
  return ReferenceRemoveUndo(
      [](std::vector<OxNode*>& found) {
        WalkShaders([&](OxNode*, OxNode* shader, int32_t, bool) { found.push_back(shader); });
      },
      kMaterials, "shader removal reference");
}

void ShaderList(benchmark::State& state) {
  EnsureScene();
  Prepare({.type = kShader, .action = kList});
  MeasurePaired(
      state, [] { return ModuleList(kMaterials, "shader list"); }, &ReferenceList, kMaterials);
}

void ShaderRemoveUndo(benchmark::State& state) {
  EnsureScene();
  Prepare({.type = kShader, .action = kRemove, .warn = true});
  MeasurePaired(
      state, [] { return ModuleRemoveUndo(kMaterials, "shader removal"); }, &ReferenceRemove, kMaterials);
}

} // namespace

BENCHMARK(ShaderList)->Apply(Timed)->Iterations(60);
BENCHMARK(ShaderRemoveUndo)->Apply(Timed)->Iterations(40);

} // namespace bench

BENCH_MAIN();
