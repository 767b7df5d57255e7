// The material and shader scan: shaders of the plug-in in the channels of
// materials, in their reflectance layers and, at any depth, in the layers of
// layer shaders. Each shader is examined at most once per run, however many
// links lead to it, so a run is linear in the shaders it can reach.
#include "scene_scan/scan_run.h"
#include "scene_scan/walk_support.h"

namespace ox {

namespace {

constexpr int32_t kChannelCount = OX_CHANNEL_COUNT;
constexpr int32_t kReflectanceChannel = OX_CHANNEL_REFLECTANCE;
constexpr int32_t kMaterialUpdatedMessage = 5;

// Storage for the reflectance passes of one ScanMaterials call.
struct Reflectance {
  NodeArray array = NodeArrayNew();
  HostArray<Link> entries;
};

// The caller has examined `layerShader` itself (ScanRun::FirstVisit).
void ScanLayerShader(ScanRun& run, OxNode* layerShader, OxNode* material, int32_t channel);

// A shader met directly in a channel or a reflectance entry. False when it
// identified the plug-in: the caller's loop is done.
bool ExamineShader(ScanRun& run, OxNode* material, OxNode* shader, int32_t channel) {
  const int32_t type = NodeTypeId(shader);
  // Other shaders are neither acted on nor entered: meeting them twice costs nothing.
  if ((type != run.PluginId() && type != OX_TYPE_LAYER_SHADER) || !run.FirstVisit(shader))
    return true;
  if (type == run.PluginId())
    return !ActOnMatch(run,
                       {.node = shader, .kind = OX_KIND_SHADER, .rowNode = material, .channel = channel});
  if (type == OX_TYPE_LAYER_SHADER)
    ScanLayerShader(run, shader, material, channel);
  return true;
}

// A channel other than the reflectance channel. False when the material's
// remaining channels are to be skipped.
bool ScanChannel(ScanRun& run, OxNode* material, OxChannel* channel, int32_t index) {
  OxNode* shader = ChannelShader(channel);
  return shader == nullptr || ExamineShader(run, material, shader, index);
}

// One reflectance entry. False when the material's remaining entries are to
// be skipped.
bool ScanReflectanceEntry(ScanRun& run, OxNode* material, const Link& entry) {
  // Resolved just before it is examined: the shader may have died with an
  // earlier entry's deletion. Entries owned by another node are not this
  // material's.
  OxNode* shader = entry ? LinkTarget(entry.get(), run.Document(), 0) : nullptr;
  if (shader == nullptr || NodeOwner(shader) != material)
    return true;
  return ExamineShader(run, material, shader, kReflectanceChannel);
}

// The reflectance channel: the material's own entries only. An
// identification skips the remaining entries, and the walk goes on with the
// next channel.
void ScanReflectance(ScanRun& run, OxNode* material, Reflectance& scratch) {
  if (!scratch.array) {
    run.Fail(StopReason::kOutOfMemory);
    return;
  }
  NodeArrayClear(scratch.array.get());
  MaterialLayerShaders(material, scratch.array.get());
  scratch.entries.Clear();
  const int32_t count = NodeArrayCount(scratch.array.get());
  for (int32_t i = 0; i < count; ++i) {
    OxNode* entry = NodeArrayAt(scratch.array.get(), i);
    Link link = entry != nullptr ? LinkNew(entry) : Link();
    // An entry the host would not link is one the walk would pass over.
    if ((entry != nullptr && !link) || !scratch.entries.Append(std::move(link))) {
      run.Fail(StopReason::kOutOfMemory);
      if (run.Halted())
        return;
    }
  }
  for (const Link& entry : scratch.entries)
    if (run.Halted() || !ScanReflectanceEntry(run, material, entry))
      return;
}

// The fifteen channels of one material, in order. An identification in a
// channel other than the reflectance channel ends the material.
void ScanMaterial(ScanRun& run, OxNode* material, Reflectance& scratch) {
  // Most channels are empty: only one that was examined can halt the run.
  for (int32_t n = 0; n < kChannelCount; ++n) {
    OxChannel* channel = MaterialChannel(material, n);
    if (channel == nullptr)
      continue;
    if (n == kReflectanceChannel)
      ScanReflectance(run, material, scratch);
    else if (!ScanChannel(run, material, channel, n))
      return;
    if (run.Halted())
      return;
  }
}

// A removal that keeps the shaders inside layer shaders: the shaders of the
// plug-in that sit directly in a channel, or in a reflectance entry of its
// own, of the material. They go wherever else a layer links them, whatever
// the order in which the walk meets them.
void NoteDirectShaders(OxNode* material, Reflectance& scratch, ScanRun& run, NodeSet& direct) {
  auto note = [&](OxNode* shader) {
    if (shader != nullptr && NodeTypeId(shader) == run.PluginId() && !direct.Insert(shader))
      run.Fail(StopReason::kOutOfMemory);
  };
  for (int32_t n = 0; n < kChannelCount && !run.Failed(); ++n) {
    OxChannel* channel = MaterialChannel(material, n);
    if (channel == nullptr)
      continue;
    if (n != kReflectanceChannel) {
      note(ChannelShader(channel));
      continue;
    }
    if (!scratch.array) {
      run.Fail(StopReason::kOutOfMemory);
      return;
    }
    NodeArrayClear(scratch.array.get());
    MaterialLayerShaders(material, scratch.array.get());
    const int32_t count = NodeArrayCount(scratch.array.get());
    for (int32_t i = 0; i < count && !run.Failed(); ++i)
      if (OxNode* shader = NodeArrayAt(scratch.array.get(), i);
          shader != nullptr && NodeOwner(shader) == material)
        note(shader);
  }
}

// The materials a run walks: from the first in scope 0, else the selected
// ones that are still there; `visit` answers false to stop.
template <class Visit> void ForEachMaterial(ScanRun& run, Visit visit) {
  OxDocument* doc = run.Document();
  if (run.WalkScope() == Scope::kAll) {
    for (OxNode* material = DocumentFirstMaterial(doc); material != nullptr; material = NodeNext(material))
      if (!visit(material))
        return;
    return;
  }
  for (const Link& link : run.Starts())
    if (OxNode* material = LinkTarget(link.get(), doc, 0); material != nullptr && !visit(material))
      return;
}

// The materials from `firstMaterial` on, or that one alone; each is updated
// after its walk.
void ScanMaterials(ScanRun& run, OxNode* firstMaterial, bool single) {
  if (run.PluginId() == 0)
    return;
  Reflectance scratch;
  for (OxNode* material = firstMaterial; material != nullptr && !run.Halted();) {
    ScanMaterial(run, material, scratch);
    MaterialUpdate(material, true, true);
    NodeSendMessage(material, kMaterialUpdatedMessage, nullptr);
    if (single)
      break;
    material = NodeNext(material);
  }
  // Only a removal that keeps shaders inside layer shaders makes rows. The
  // note is shown by the run once the removal stands (one that fails is
  // taken back and says so itself).
  if (run.Removes() && run.Dialog().HasResults())
    run.NoteKeptShaders();
  SceneChanged(0);
}

// The shader a layer links, or null when the layer links none (another
// kind, an unreadable parameter, not a link, an empty or dead link).
OxNode* LinkedShader(OxLayer* layer, OxValue* value, OxNode* layerShader) {
  if (LayerKind(layer) != OX_LAYER_KIND_SHADER || !LayerParameter(layer, OX_LAYER_PARAM_LINK, value) ||
      ValueKind(value) != OX_VALUE_KIND_LINK)
    return nullptr;
  const OxLink* link = ValueLink(value, OX_VALUE_KIND_LINK);
  return link != nullptr ? LinkTarget(link, NodeDocument(layerShader), 0) : nullptr;
}

// Nested layer shaders are walked where their layer stands, depth first,
// with a stack of frames (one per layer shader being walked) instead of the
// call stack. A shader the run has examined already is not examined or
// entered again, so links that lead back round or meet again end there.
void ScanLayerShader(ScanRun& run, OxNode* layerShader, OxNode* material, int32_t channel) {
  // One value for every layer read, each read used at once.
  Value value = ValueNew();
  WalkStack<LayerFrame>& path = run.Storage().layerPath;
  path.Clear();
  if (!value || !path.Append({layerShader, nullptr})) {
    run.Fail(StopReason::kOutOfMemory);
    return;
  }
  while (!path.Empty() && !run.Halted()) {
    LayerFrame& frame = path.Last();
    OxLayer* layer = frame.layer == nullptr ? LayerFirst(frame.layerShader) : LayerNext(frame.layer);
    if (layer == nullptr) {
      path.RemoveLast();
      continue;
    }
    frame.layer = layer;
    OxNode* shader = LinkedShader(layer, value.get(), frame.layerShader);
    if (shader == nullptr)
      continue;
    const int32_t type = NodeTypeId(shader);
    if (type != run.PluginId() && type != OX_TYPE_LAYER_SHADER)
      continue;
    // Kept only when no channel holds it directly: there it goes, so it is
    // neither listed here nor marked as examined.
    if (type == run.PluginId() && run.Removes() && run.KeepLayerShaders() && run.SitsDirectly(shader))
      continue;
    if (!run.FirstVisit(shader))
      continue;
    if (type == run.PluginId()) {
      const Match match{.node = shader,
                        .kind = OX_KIND_SHADER,
                        .rowNode = material,
                        .channel = channel,
                        .inLayerShader = true};
      // An identification ends this layer shader; the one that reached it
      // goes on.
      if (ActOnMatch(run, match))
        path.RemoveLast();
    } else if (type == OX_TYPE_LAYER_SHADER && !path.Append({shader, nullptr})) {
      run.Fail(StopReason::kOutOfMemory);
    }
  }
}

} // namespace

// In a removal that keeps the shaders inside layer shaders, the shaders held
// directly are noted first (NoteDirectShaders), over every material the run
// walks, before any is examined.
void WalkShaders(ScanRun& run) {
  run.StopListAtFailure();
  OxDocument* doc = run.Document();
  if (run.Removes() && run.KeepLayerShaders() && run.PluginId() != 0) {
    Reflectance scratch;
    ForEachMaterial(run, [&](OxNode* material) {
      NoteDirectShaders(material, scratch, run, run.Storage().direct);
      return !run.Failed();
    });
    if (run.Failed())
      return;
  }
  if (run.WalkScope() == Scope::kAll) {
    ScanMaterials(run, DocumentFirstMaterial(doc), false);
    return;
  }
  for (const Link& link : run.Starts()) {
    if (run.Halted())
      return;
    if (OxNode* material = LinkTarget(link.get(), doc, 0))
      ScanMaterials(run, material, true);
  }
}

} // namespace ox
