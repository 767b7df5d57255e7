// Documents, selection, printing, census, the builder and inspection.
// Undo lives in undo.cpp, the areas in areas.cpp, scene files in
// scene_file.cpp.
#include "scene/world.h"

#include "core/escape.h"
#include "scene/model.h"
#include "scene/plugin_kinds.h"

#include <map>
#include <set>
#include <utility>

namespace standin {

using namespace scene;

namespace {

// A null handle stands for the active document, else the document the registry finds for the
// handle; callers treat a null result as no document.
Document* DocOf(OxDocument* handle) {
  return handle != nullptr ? Documents().Get(handle) : Active();
}

Node* LiveNode(const OxNode* handle) {
  return Nodes().Get(handle);
}

// Null both for a handle that is not live and for a live node of another kind, so callers reject
// both with one check.
Node* LiveKind(const OxNode* handle, NodeKind kind) {
  Node* node = Nodes().Get(handle);
  return node != nullptr && node->kind == kind ? node : nullptr;
}

// Two spaces a level up to 40 levels; deeper lines stay at 80 columns and
// carry their level, so a deep chain prints in linear space.
constexpr int kMaxIndent = 40;
// Depth 3 gives 6 spaces; depth 45 gives 80 spaces then "(45) ", so a line never grows past that
// width however deep the chain.
std::string Indent(int depth) {
  if (depth <= kMaxIndent)
    return std::string(size_t(2 * depth), ' ');
  return std::string(size_t(2 * kMaxIndent), ' ') + "(" + std::to_string(depth) + ") ";
}

// Names are printed by the name rule (core/escape.h): a name cannot pass for
// a tag's `#`, the indentation or another line.
std::string Label(const Node* node) {
  // For a node whose escaped name is Cube and whose type is 5 this gives "Cube [5]".
  return EscapeName(node->name) + " [" + std::to_string(node->type) + "]";
}

// Only fills in the new node's place (held, parent, document); it links it into no list or slot,
// so each caller must append it or store it where its `held` says it lives.
Node* AttachNew(NodeKind kind, std::string_view name, int32_t type, Held held, Node* parent, Document* doc) {
  Node* node = NewNode(kind, std::string(name), type);
  node->held = held;
  node->parent = parent;
  node->doc = doc;
  return node;
}

// Shaders and their layers, nested at any depth, without recursion.
void ShaderLines(const Node* shader, int depth, std::string prefix, const Document* doc,
                 std::vector<std::string>& lines) {
  // An item with a null shader is a finished text line to print as it stands; one with a shader
  // prints the prefix followed by that shader's label.
  struct Item {
    const Node* shader;
    int depth;
    std::string text; // the line, or the prefix before the shader's label
  };
  std::vector<Item> stack{{shader, depth, std::move(prefix)}};
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (item.shader == nullptr) {
      lines.push_back(Indent(item.depth) + item.text);
      continue;
    }
    lines.push_back(Indent(item.depth) + item.text + Label(item.shader));
    if (!item.shader->layers)
      continue;
    const auto& layers = *item.shader->layers;
    // Layers are pushed last to first so the stack pops layer 0 first, and every layer's line, or
    // its owned shader's subtree, comes right after its shader's line. With two layers: push 1,
    // push 0, pop 0.
    for (size_t i = layers.size(); i-- > 0;) {
      const Layer& layer = *layers[i];
      std::string text = "layer " + std::to_string(i) + " (kind " + std::to_string(layer.kind) + ")";
      switch (layer.content) {
      case LayerContent::Nothing: break;
      case LayerContent::Value: text += ": value " + std::to_string(layer.value); break;
      // A layer that owns its shader pushes that shader with the prefix "layer N (kind K): ", so
      // the shader's label ends the layer's own line and its layers go one level deeper; the
      // `continue` skips the plain text item.
      case LayerContent::Link:
        if (layer.slot.owned != nullptr) {
          stack.push_back({layer.slot.owned, item.depth + 1, text + ": "});
          continue;
        }
        // A link that names no node in the document prints as "link to nothing"; identity 0 is the
        // empty link.
        if (const Node* target = LinkedNode(layer.slot.link, doc))
          text += ": link to " + Label(target);
        else
          text += layer.slot.link == 0 ? ": empty link" : ": link to nothing";
        break;
      }
      stack.push_back({nullptr, item.depth + 1, std::move(text)});
    }
  }
}

// Clears every object the walk reaches plus the active object; tags and materials keep their
// flags.
void DeselectObjects(Document* doc) {
  WalkObjects(doc, [](Node* node, int) { node->selected = false; });
  doc->activeObject = nullptr;
}

void DeselectMaterials(Document* doc) {
  for (Node* node = doc->materials.first; node != nullptr; node = node->next)
    node->selected = false;
  doc->activeMaterial = nullptr;
}

// Names joined by '/'; `printed`: each by the name rule, so that a '/' in
// a name is not a separator.
std::string PathOf(const Node* object, bool printed = false) {
  // Collects the chain from the object up to the top level, then joins it root first: C under B
  // under A gives "A/B/C".
  std::vector<const Node*> chain;
  for (const Node* node = object; node != nullptr; node = node->parent)
    chain.push_back(node);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin())
      path += '/';
    path += printed ? EscapeName((*it)->name) : (*it)->name;
  }
  return path;
}

} // namespace

// ---- lifetime -----------------------------------------------------------------

void ResetScene() {
  ResetModel();
}

// ---- documents ------------------------------------------------------------------

int DocumentCount() {
  return static_cast<int>(DocumentList().size());
}

OxDocument* DocumentAt(int index) {
  return index >= 0 && index < DocumentCount() ? DocumentList()[size_t(index)]->handle : nullptr;
}

int DocumentIndex(OxDocument* handle) {
  // Unlike DocOf, a null handle does not fall back to the active document: it gives -1, as does a
  // handle that is no longer live.
  const Document* doc = handle != nullptr ? Documents().Get(handle) : nullptr;
  for (int i = 0; doc != nullptr && i < DocumentCount(); ++i)
    if (DocumentList()[size_t(i)].get() == doc)
      return i;
  return -1;
}

OxDocument* ActiveDocument() {
  return Active() != nullptr ? Active()->handle : nullptr;
}

int ActiveDocumentIndex() {
  // -1 when no document is active.
  return DocumentIndex(ActiveDocument());
}

// Each new document starts with a render settings node, goes last in the list and becomes active;
// the result is its index.
int NewDocument() {
  std::unique_ptr<Document> doc(NewEmptyDocument());
  Node* settings =
      AttachNew(NodeKind::RenderSettings, "Render Settings", 0, Held::Document, nullptr, doc.get());
  doc->renderSettings = settings;
  DocumentList().push_back(std::move(doc));
  // Active() yields an assignable reference to the active-document pointer; assigning through it
  // switches the active document.
  Active() = DocumentList().back().get();
  return DocumentCount() - 1;
}

bool ActivateDocument(int index) {
  if (index < 0 || index >= DocumentCount())
    return false;
  Active() = DocumentList()[size_t(index)].get();
  return true;
}

void CloseAllDocuments() {
  DestroyAllDocuments();
}

// ---- printing -------------------------------------------------------------------

// `show scene`: the objects as a tree, two spaces a level (beyond 40 levels:
// 80 spaces and `(LEVEL) `), `name [type]`,
// each object's tags one level deeper as `#name [type]`; then each material
// as `material name [type]` with its channels one level deeper
// (`channel N: name [type]` or `channel N: no shader`), reflectance entries
// under channel 3 (`reflectance N: ...`), the layers of layer shaders one
// level below their shader (`layer N (kind K)` with `: name [type]`,
// `: link to name [type]`, `: link to nothing`, `: empty link` or
// `: value V`); then `videopost name [type]` for each videopost, or
// `no render settings`. Selected objects and materials end in ` (selected)`.
std::vector<std::string> SceneLines() {
  std::vector<std::string> lines;
  const Document* doc = Active();
  if (doc == nullptr) {
    lines.push_back("no document");
    return lines;
  }
  // Objects in walk order at their depth, each followed by its tags one level deeper and marked
  // with '#'.
  WalkObjects(doc, [&](const Node* object, int depth) {
    lines.push_back(Indent(depth) + Label(object) + (object->selected ? " (selected)" : ""));
    for (const Node* tag = object->tags.first; tag != nullptr; tag = tag->next)
      lines.push_back(Indent(depth + 1) + "#" + Label(tag));
  });
  for (const Node* material = doc->materials.first; material != nullptr; material = material->next) {
    lines.push_back("material " + Label(material) + (material->selected ? " (selected)" : ""));
    const MaterialData& data = *material->material;
    for (int i = 0; i < OX_CHANNEL_COUNT; ++i) {
      const Channel* channel = data.channels[i].get();
      // When the reflectance channel itself is absent this `continue` also skips its reflectance
      // entries, so they are not printed.
      if (channel == nullptr)
        continue;
      const std::string prefix = "channel " + std::to_string(i) + ": ";
      if (channel->shader != nullptr)
        ShaderLines(channel->shader, 1, prefix, doc, lines);
      else
        lines.push_back(Indent(1) + prefix + "no shader");
      // Reflectance entries print only under the reflectance channel, two levels deep, after that
      // channel's own line.
      if (i != OX_CHANNEL_REFLECTANCE)
        continue;
      for (size_t e = 0; e < data.reflectance.size(); ++e) {
        const Slot& slot = data.reflectance[e];
        const std::string entry = "reflectance " + std::to_string(e) + ": ";
        if (slot.owned != nullptr)
          ShaderLines(slot.owned, 2, entry, doc, lines);
        else if (const Node* target = LinkedNode(slot.link, doc))
          lines.push_back(Indent(2) + entry + "link to " + Label(target));
        else
          lines.push_back(Indent(2) + entry + (slot.link == 0 ? "empty" : "link to nothing"));
      }
    }
  }
  if (doc->renderSettings == nullptr)
    lines.push_back("no render settings");
  else
    for (const Node* vp = doc->renderSettings->children.first; vp != nullptr; vp = vp->next)
      lines.push_back("videopost " + Label(vp));
  return lines;
}

// `show selection`: `active object: PATH|none`, `active material: NAME|none`,
// then `selected objects: PATH, PATH...` and `selected materials: NAME, ...`
// (`none` when empty), in document order.
std::vector<std::string> SelectionLines() {
  const Document* doc = Active();
  if (doc == nullptr)
    return {"no document"};
  std::vector<std::string> lines;
  lines.push_back("active object: " +
                  (doc->activeObject ? PathOf(doc->activeObject, true) : std::string("none")));
  lines.push_back("active material: " +
                  (doc->activeMaterial ? EscapeName(doc->activeMaterial->name) : std::string("none")));
  std::string objects;
  // WalkObjects gives document order, so selected paths join in that order with ", ".
  WalkObjects(doc, [&](const Node* node, int) {
    if (node->selected)
      objects += (objects.empty() ? "" : ", ") + PathOf(node, true);
  });
  lines.push_back("selected objects: " + (objects.empty() ? std::string("none") : objects));
  std::string materials;
  for (const Node* node = doc->materials.first; node != nullptr; node = node->next)
    if (node->selected)
      materials += (materials.empty() ? "" : ", ") + EscapeName(node->name);
  lines.push_back("selected materials: " + (materials.empty() ? std::string("none") : materials));
  return lines;
}

// ---- selection ------------------------------------------------------------------

bool SelectObjectPath(std::string_view path, std::string& reason) {
  Document* doc = Active();
  if (doc == nullptr) {
    reason = "no document";
    return false;
  }
  Node* found = nullptr;
  NodeList* level = &doc->objects;
  size_t start = 0;
  while (true) {
    // The next '/' that no backslash escapes ends the name.
    size_t slash = start;
    while (slash < path.size() && path[slash] != '/')
      slash += path[slash] == '\\' ? 2 : 1;
    if (slash >= path.size())
      slash = std::string_view::npos;
    std::string name;
    if (!UnescapeName(path.substr(start, slash == std::string_view::npos ? path.npos : slash - start), name,
                      reason))
      return false;
    // Only the current level is searched, and the first sibling with the name wins when two share
    // it.
    found = nullptr;
    for (Node* node = level->first; node != nullptr; node = node->next)
      if (node->name == name) {
        found = node;
        break;
      }
    // The reason quotes the path as given, up to and including the segment that failed.
    if (found == nullptr) {
      reason = "no object \"" +
               std::string(path.substr(0, slash == std::string_view::npos ? path.size() : slash)) + "\"";
      return false;
    }
    if (slash == std::string_view::npos)
      break;
    level = &found->children;
    start = slash + 1;
  }
  // The old selection is cleared only once the whole path resolved, so a failed lookup changes
  // nothing.
  DeselectObjects(doc);
  found->selected = true;
  doc->activeObject = found;
  return true;
}

// Selects the first material with the unescaped name, clearing other materials' selection but
// leaving objects alone.
bool SelectMaterial(std::string_view printed, std::string& reason) {
  Document* doc = Active();
  if (doc == nullptr) {
    reason = "no document";
    return false;
  }
  std::string name;
  if (!UnescapeName(printed, name, reason))
    return false;
  for (Node* node = doc->materials.first; node != nullptr; node = node->next)
    if (node->name == name) {
      DeselectMaterials(doc);
      node->selected = true;
      doc->activeMaterial = node;
      return true;
    }
  reason = "no material \"" + std::string(printed) + "\"";
  return false;
}

void DeselectAll() {
  if (Document* doc = Active()) {
    DeselectObjects(doc);
    DeselectMaterials(doc);
  }
}

// ---- counters -------------------------------------------------------------------

size_t HandleCheckCount() {
  return Count().handleChecks;
}
size_t SceneChangedCount() {
  return Count().sceneChanged;
}
size_t MaterialUpdateCount() {
  return Count().materialUpdates;
}
size_t NodeMessageCount() {
  return Count().nodeMessages;
}
size_t NodeStepCount() {
  return Count().nodeSteps;
}

// ---- census ---------------------------------------------------------------------

const char* CensusKindName(CensusKind kind) {
  return RowOf(kind).name;
}

int32_t CensusTypeCode(CensusKind kind) {
  return RowOf(kind).registryType;
}

namespace {

// The shaders of `material` that the plug-in's walk meets: those in its
// channels but the reflectance channel, those its reflectance entries reach
// when the material holds them itself, and from each layer shader met, what
// its shader layers link. The reflectance channel's own slot is never read.
void MarkReachable(Node* material, std::set<const Node*>& reached) {
  // `reached` is tested before anything is pushed, so each shader is expanded once and a loop of
  // layer links still ends.
  std::vector<Node*> stack;
  auto meet = [&](Node* shader) {
    if (shader != nullptr && shader->kind == NodeKind::Shader && reached.insert(shader).second)
      stack.push_back(shader);
  };
  for (int n = 0; n < OX_CHANNEL_COUNT; ++n)
    if (n != OX_CHANNEL_REFLECTANCE && material->material->channels[n])
      meet(material->material->channels[n]->shader);
  // An entry counts only when the shader it reaches belongs to this material; a reference to
  // another material's shader does not make it reached.
  for (const Slot& entry : material->material->reflectance) {
    Node* shader = entry.owned != nullptr ? entry.owned : LinkedNode(entry.link, material->doc);
    if (shader != nullptr && shader->parent == material)
      meet(shader);
  }
  // Depth-first through layers of the shader kind holding a link, whether the shader is owned by
  // the layer or only linked by identity.
  while (!stack.empty()) {
    Node* shader = stack.back();
    stack.pop_back();
    if (shader->layers)
      for (const auto& layer : *shader->layers)
        if (layer->kind == OX_LAYER_KIND_SHADER && layer->content == LayerContent::Link)
          meet(layer->slot.owned != nullptr ? layer->slot.owned : LinkedNode(layer->slot.link, shader->doc));
  }
}

} // namespace

// The set of reached shaders is filled from every material before counting, so a shader reached
// through another material's layer link is not counted beyond reach.
std::vector<CensusEntry> Census(OxDocument* handle) {
  const Document* doc = DocOf(handle);
  std::vector<CensusEntry> entries;
  if (doc == nullptr)
    return entries;
  // std::map keys (kind, type) keep the entries sorted by kind, then type, with one entry per
  // pair.
  std::map<std::pair<CensusKind, int32_t>, size_t> counts, beyond;
  std::set<const Node*> reached;
  for (Node* material = doc->materials.first; material != nullptr; material = material->next)
    MarkReachable(material, reached);
  WalkObjects(doc, [&](const Node* object, int) {
    ++counts[{CensusKind::Object, object->type}];
    for (const Node* tag = object->tags.first; tag != nullptr; tag = tag->next)
      ++counts[{CensusKind::Tag, tag->type}];
  });
  for (Node* material = doc->materials.first; material != nullptr; material = material->next) {
    ++counts[{CensusKind::Material, material->type}];
    // Every shader in the material's subtree is counted; those the walk from MarkReachable never
    // met are also counted in `beyond`, such as a shader held only in the reflectance channel's
    // own slot.
    ForEachInSubtree(material, [&](const Node* node) {
      if (node->kind != NodeKind::Shader)
        return;
      ++counts[{CensusKind::Shader, node->type}];
      if (reached.count(node) == 0)
        ++beyond[{CensusKind::Shader, node->type}];
    });
  }
  if (doc->renderSettings != nullptr)
    for (const Node* vp = doc->renderSettings->children.first; vp != nullptr; vp = vp->next)
      ++counts[{CensusKind::Videopost, vp->type}];
  for (const auto& [key, count] : counts) {
    CensusEntry entry;
    entry.kind = key.first;
    entry.typeId = key.second;
    entry.count = count;
    if (auto it = beyond.find(key); it != beyond.end())
      entry.beyondReach = it->second;
    // An entry is known when the registry has a plug-in of that type under the kind's registry
    // code.
    entry.known = LookupPlugin(key.second, CensusTypeCode(key.first)) != nullptr;
    entries.push_back(entry);
  }
  return entries;
}

// ---- registry -------------------------------------------------------------------

void RegisterPlugin(int32_t id, int32_t typeCode, std::string_view name) {
  // The registry is read back into plain rows, the new row goes last, and the whole list is
  // replaced at once.
  std::vector<PluginInfo> plugins;
  for (const Node* node : Registry())
    plugins.push_back({node->pluginId, node->type, node->name});
  plugins.push_back({id, typeCode, std::string(name)});
  ReplaceRegistry(plugins);
}

// ---- builder --------------------------------------------------------------------

OxNode* AddObject(OxDocument* handle, OxNode* parentHandle, std::string_view name, int32_t type) {
  // The document must be given, not taken from the active one; a parent, when given, must be a
  // live object of that same document, else nothing is added.
  Document* doc = handle != nullptr ? Documents().Get(handle) : nullptr;
  Node* parent = parentHandle != nullptr ? LiveKind(parentHandle, NodeKind::Object) : nullptr;
  if (doc == nullptr || (parentHandle != nullptr && (parent == nullptr || parent->doc != doc)))
    return nullptr;
  Node* node = AttachNew(NodeKind::Object, name, type, Held::List, parent, doc);
  ListAppend(parent != nullptr ? parent->children : doc->objects, node);
  return node->handle;
}

OxNode* AddTag(OxNode* objectHandle, std::string_view name, int32_t type) {
  Node* object = LiveKind(objectHandle, NodeKind::Object);
  if (object == nullptr)
    return nullptr;
  Node* tag = AttachNew(NodeKind::Tag, name, type, Held::List, object, object->doc);
  ListAppend(object->tags, tag);
  return tag->handle;
}

OxNode* AddMaterial(OxDocument* handle, std::string_view name, int32_t type) {
  Document* doc = handle != nullptr ? Documents().Get(handle) : nullptr;
  if (doc == nullptr)
    return nullptr;
  Node* material = AttachNew(NodeKind::Material, name, type, Held::List, nullptr, doc);
  ListAppend(doc->materials, material);
  return material->handle;
}

// Index must be 0..14. EnsureChannel runs before the last checks, so an occupied channel or an
// empty name with type 0 still leaves the channel created, printed as "no shader".
OxNode* SetChannelShader(OxNode* materialHandle, int32_t index, std::string_view name, int32_t type) {
  Node* material = LiveKind(materialHandle, NodeKind::Material);
  if (material == nullptr || index < 0 || index > 14)
    return nullptr;
  Channel* channel = EnsureChannel(material, index);
  if (channel->shader != nullptr || (name.empty() && type == 0))
    return nullptr;
  channel->shader = AttachNew(NodeKind::Shader, name, type, Held::Channel, material, material->doc);
  // The slot holds the channel index, which the undo naming reads back as the hop index of a
  // shader path.
  channel->shader->slot = index;
  return channel->shader->handle;
}

OxNode* AddReflectanceShader(OxNode* materialHandle, std::string_view name, int32_t type) {
  Node* material = LiveKind(materialHandle, NodeKind::Material);
  if (material == nullptr)
    return nullptr;
  EnsureChannel(material, 3);
  auto& entries = material->material->reflectance;
  Node* shader = AttachNew(NodeKind::Shader, name, type, Held::Reflectance, material, material->doc);
  // The slot is the entry's index, read before the push: the first entry gets 0.
  shader->slot = static_cast<int32_t>(entries.size());
  entries.push_back({shader, shader->identity});
  return shader->handle;
}

// Adds an entry that holds the shader only by identity; printing and the census resolve it with
// LinkedNode in the material's document.
bool AddReflectanceRef(OxNode* materialHandle, OxNode* shaderHandle) {
  Node* material = LiveKind(materialHandle, NodeKind::Material);
  Node* shader = LiveKind(shaderHandle, NodeKind::Shader);
  if (material == nullptr || shader == nullptr)
    return false;
  EnsureChannel(material, 3);
  material->material->reflectance.push_back({nullptr, shader->identity});
  return true;
}

namespace {

// Only shaders of the layer shader type take layers; the new layer gets a handle of its own and is
// returned from the back of the shader's layers vector that LayersOf filled.
Layer* NewLayer(OxNode* layerShaderHandle, int32_t kind) {
  Node* shader = LiveKind(layerShaderHandle, NodeKind::Shader);
  if (shader == nullptr || shader->type != OX_TYPE_LAYER_SHADER)
    return nullptr;
  auto layer = std::make_unique<Layer>();
  layer->layerShader = shader;
  layer->kind = kind;
  layer->handle = Layers().Add<OxLayer>(layer.get());
  LayersOf(shader).push_back(std::move(layer));
  return shader->layers->back().get();
}

} // namespace

OxNode* AddLayerShader(OxNode* layerShader, std::string_view name, int32_t type) {
  Layer* layer = NewLayer(layerShader, OX_LAYER_KIND_SHADER);
  if (layer == nullptr)
    return nullptr;
  Node* owner = layer->layerShader;
  Node* shader = AttachNew(NodeKind::Shader, name, type, Held::Layer, owner, owner->doc);
  // The owned shader's slot is the index of the layer that holds it.
  shader->slot = static_cast<int32_t>(owner->layers->size() - 1);
  layer->content = LayerContent::Link;
  layer->slot = {shader, shader->identity};
  return shader->handle;
}

bool AddLayerLink(OxNode* layerShader, OxNode* shaderHandle) {
  // The linked shader is checked before NewLayer, so a bad link adds no layer at all.
  Node* shader = LiveKind(shaderHandle, NodeKind::Shader);
  if (shader == nullptr)
    return false;
  Layer* layer = NewLayer(layerShader, OX_LAYER_KIND_SHADER);
  if (layer == nullptr)
    return false;
  layer->content = LayerContent::Link;
  layer->slot.link = shader->identity;
  return true;
}

// Content Link with no owned shader and no link set here.
bool AddLayerEmpty(OxNode* layerShader) {
  Layer* layer = NewLayer(layerShader, OX_LAYER_KIND_SHADER);
  if (layer != nullptr)
    layer->content = LayerContent::Link;
  return layer != nullptr;
}

bool AddLayerValue(OxNode* layerShader, int32_t value) {
  Layer* layer = NewLayer(layerShader, OX_LAYER_KIND_SHADER);
  if (layer == nullptr)
    return false;
  layer->content = LayerContent::Value;
  layer->value = value;
  return true;
}

// Layers of other kinds keep the content NewLayer gave them, and MarkReachable never follows them.
bool AddLayerOther(OxNode* layerShader, int32_t kind) {
  return NewLayer(layerShader, kind) != nullptr;
}

OxNode* AddVideopost(OxDocument* handle, std::string_view name, int32_t type) {
  Document* doc = handle != nullptr ? Documents().Get(handle) : nullptr;
  if (doc == nullptr)
    return nullptr;
  // Render settings removed earlier are recreated, so a videopost always has a parent here.
  if (doc->renderSettings == nullptr)
    doc->renderSettings =
        AttachNew(NodeKind::RenderSettings, "Render Settings", 0, Held::Document, nullptr, doc);
  Node* settings = doc->renderSettings;
  Node* vp = AttachNew(NodeKind::Videopost, name, type, Held::List, settings, doc);
  ListAppend(settings->children, vp);
  return vp->handle;
}

void RemoveRenderSettings(OxDocument* handle) {
  Document* doc = handle != nullptr ? Documents().Get(handle) : nullptr;
  if (doc == nullptr || doc->renderSettings == nullptr)
    return;
  Node* settings = doc->renderSettings;
  // Detached first, then destroyed with everything under it, its videoposts included.
  DetachNode(settings);
  DestroySubtree(settings);
}

// Only objects and materials of a document; unlike SelectObjectPath, selecting adds to the
// selection without clearing others and makes the node active, and deselecting clears the active
// one only when it is this node.
bool SetSelected(OxNode* handle, bool selected) {
  Node* node = LiveNode(handle);
  if (node == nullptr || node->doc == nullptr ||
      (node->kind != NodeKind::Object && node->kind != NodeKind::Material))
    return false;
  node->selected = selected;
  Node*& active = node->kind == NodeKind::Object ? node->doc->activeObject : node->doc->activeMaterial;
  if (selected)
    active = node;
  else if (active == node)
    active = nullptr;
  return true;
}

// ---- inspection -----------------------------------------------------------------

bool IsLiveNode(const OxNode* node) {
  return LiveNode(node) != nullptr;
}

bool IsLiveDocument(const OxDocument* doc) {
  return doc != nullptr && Documents().Get(doc) != nullptr;
}

std::string NodeNameOf(const OxNode* handle) {
  const Node* node = LiveNode(handle);
  // An empty string both for a dead handle and for a live node with an empty name.
  return node != nullptr ? node->name : std::string();
}

int32_t NodeTypeOf(const OxNode* handle) {
  const Node* node = LiveNode(handle);
  return node != nullptr ? node->type : 0;
}

OxDocument* NodeDocumentOf(const OxNode* handle) {
  const Node* node = LiveNode(handle);
  return node != nullptr && node->doc != nullptr ? node->doc->handle : nullptr;
}

std::string ObjectPathOf(const OxNode* handle) {
  const Node* node = LiveKind(handle, NodeKind::Object);
  // The unescaped path, so a '/' inside a name cannot be told from a separator here.
  return node != nullptr && node->doc != nullptr ? PathOf(node) : std::string();
}

size_t LiveNodeCount() {
  return Nodes().live();
}

LiveSceneCounts LiveScene() {
  // Live counts in the order documents, nodes, channels, layers.
  return {Documents().live(), Nodes().live(), Channels().live(), Layers().live()};
}

BareWalkCounts BareWalk(OxDocument* handle, int32_t tagType) {
  BareWalkCounts counts;
  const Document* doc = DocOf(handle);
  if (doc == nullptr)
    return counts;
  WalkObjects(doc, [&](const Node* object, int) {
    ++counts.objects;
    for (const Node* tag = object->tags.first; tag != nullptr; tag = tag->next) {
      ++counts.tags;
      // Every tag is counted in `tags`; only those whose type equals `tagType` also count in
      // `tagsOfType`.
      counts.tagsOfType += tag->type == tagType ? 1 : 0;
    }
  });
  return counts;
}

void ForEachObject(OxDocument* handle, const std::function<void(OxNode* object, int depth)>& visit) {
  const Document* doc = DocOf(handle);
  if (doc != nullptr)
    WalkObjects(doc, [&](Node* object, int depth) { visit(object->handle, depth); });
}

} // namespace standin
