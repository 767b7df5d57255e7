// Loading a scene file: the reader (scene_reader.h) streams the file and
// this sink builds the document as it goes, aside from the host's state; the
// document is swapped in only when the whole file was good, so a bad file
// leaves the host as it was. No parsed JSON document is ever held.
#include "scene/model.h"
#include "scene/scene_reader.h"
#include "scene/world.h"

namespace standin {
namespace {

using namespace scene;

// Implements the reader's sink: each handle it returns is a Node* or, from BeginLayer, a Layer*,
// and the reader passes these back as owners, holders and items. Nodes are built into doc_, which
// the loader owns until Finish.
class Loader final : public SceneSink {
public:
  Loader() : doc_(NewEmptyDocument()) {}
  // If reading failed, Finish never runs, and the partly built document is handed to
  // DestroyDocument here.
  ~Loader() override { DestroyDocument(std::move(doc_)); }

  // Hands the document over (the file was read whole and good).
  std::unique_ptr<Document> Finish(std::vector<PluginInfo>& plugins) {
    // A file that had render settings, or gave them as null, has set sawRenderSettings_. Only a
    // file that omits the key gets default settings here.
    if (!sawRenderSettings_)
      AttachRenderSettings();
    // Each selected node overwrites the active one, so with several selected, the last one visited
    // wins. Materials below follow the same rule.
    WalkObjects(doc_.get(), [this](Node* node, int) {
      if (node->selected)
        doc_->activeObject = node;
    });
    for (Node* node = doc_->materials.first; node != nullptr; node = node->next)
      if (node->selected)
        doc_->activeMaterial = node;
    plugins = std::move(plugins_);
    return std::move(doc_);
  }

  void* BeginNode(NodeKind kind, void* owner, Held held, int32_t slot) override {
    Node* parent = static_cast<Node*>(owner);
    // The name, type and selection are not known until the object closes, so EndNode fills them
    // in.
    Node* node = NewNode(kind, {}, 0);
    node->doc = doc_.get();
    node->held = held;
    node->parent = parent;
    node->slot = slot;
    switch (held) {
    case Held::List: ListAppend(ListFor(kind, parent), node); break;
    case Held::Channel: EnsureChannel(parent, slot)->shader = node; break;
    // The reader calls AddReflectanceEntry before a shader can begin in an entry, so index `slot`
    // already exists.
    case Held::Reflectance: Own(parent->material->reflectance[size_t(slot)], node); break;
    case Held::Layer: {
      // BeginLayer has already pushed this layer into the layer shader's list at index `slot`.
      Layer& layer = *(*parent->layers)[size_t(slot)];
      Own(layer.slot, node);
      // Own sets the layer's link to the shader's own identity, so an owned shader counts as
      // linked content.
      layer.content = LayerContent::Link;
      break;
    }
    case Held::Document:
    case Held::None: break;
    }
    return node;
  }

  void EndNode(void* item, NodeKind, int32_t type, std::string_view name, bool selected) override {
    Node* node = static_cast<Node*>(item);
    node->name = name;
    node->type = type;
    node->selected = selected;
    // For layer-type shaders, LayersOf is called only for its effect, even when the file lists no
    // layers.
    if (node->kind == NodeKind::Shader && type == OX_TYPE_LAYER_SHADER)
      LayersOf(node);
  }

  void AddChannel(void* material, int32_t index) override {
    EnsureChannel(static_cast<Node*>(material), index);
  }

  void AddReflectanceEntry(void* material) override {
    static_cast<Node*>(material)->material->reflectance.emplace_back();
  }

  void* BeginLayer(void* layerShader) override {
    Node* shader = static_cast<Node*>(layerShader);
    auto layer = std::make_unique<Layer>();
    layer->layerShader = shader;
    // The raw pointer stays valid after the move below, because the vector holds the unique_ptr
    // and not the Layer itself.
    layer->handle = Layers().Add<OxLayer>(layer.get());
    Layer* raw = layer.get();
    LayersOf(shader).push_back(std::move(layer));
    return raw;
  }

  void EndLayer(void* item, int32_t kind, LayerContent content, int32_t value) override {
    Layer* layer = static_cast<Layer*>(item);
    layer->kind = kind;
    layer->content = content;
    layer->value = value;
  }

  void* RenderSettings() override {
    sawRenderSettings_ = true;
    AttachRenderSettings();
    return doc_->renderSettings;
  }
  void NoRenderSettings() override { sawRenderSettings_ = true; }

  void Plugin(int32_t id, int32_t typeCode, std::string_view name) override {
    plugins_.push_back({id, typeCode, std::string(name)});
  }

  void Link(void* holder, int32_t slot, void* target) override {
    // The target's identity is stored, not its pointer. A negative slot marks a layer holder;
    // otherwise the holder is a material and slot is its reflectance entry.
    const uint32_t identity = static_cast<Node*>(target)->identity;
    if (slot < 0)
      static_cast<Layer*>(holder)->slot.link = identity;
    else
      static_cast<Node*>(holder)->material->reflectance[size_t(slot)].link = identity;
  }

  // The reader calls this only after all links are resolved.
  void Uid(void* node, const std::string& uid) override { SetUid(static_cast<Node*>(node), uid); }

private:
  NodeList& ListFor(NodeKind kind, Node* parent) {
    switch (kind) {
    // A null parent marks a top-level object.
    case NodeKind::Object: return parent != nullptr ? parent->children : doc_->objects;
    case NodeKind::Tag: return parent->tags;
    case NodeKind::Material: return doc_->materials;
    default: return parent->children; // videoposts: the render settings
    }
  }

  static void Own(Slot& slot, Node* node) {
    slot.owned = node;
    slot.link = node->identity;
  }

  void AttachRenderSettings() {
    Node* settings = NewNode(NodeKind::RenderSettings, "Render Settings", 0);
    settings->doc = doc_.get();
    settings->held = Held::Document;
    doc_->renderSettings = settings;
  }

  std::unique_ptr<Document> doc_;
  std::vector<PluginInfo> plugins_;
  bool sawRenderSettings_ = false;
};

// The loader lives in its own scope, so on failure it is destroyed and the function returns before
// the registry, document list or active document change.
template <class Read> bool Load(Read&& read, std::string& error) {
  std::unique_ptr<Document> doc;
  std::vector<PluginInfo> plugins;
  {
    Loader loader;
    if (const SceneError failed = read(loader)) {
      error = Render(failed);
      return false;
    }
    doc = loader.Finish(plugins);
  }
  ReplaceRegistry(plugins);
  DocumentList().push_back(std::move(doc));
  // The new document is appended and made active. Earlier documents stay in the list.
  Active() = DocumentList().back().get();
  error.clear();
  return true;
}

} // namespace

bool LoadSceneString(std::string_view json, std::string& error) {
  return Load([&](Loader& loader) { return ReadSceneText(json, loader); }, error);
}

bool LoadSceneFile(const std::string& path, std::string& error) {
  return Load([&](Loader& loader) { return ReadSceneFile(path, loader); }, error);
}

} // namespace standin
