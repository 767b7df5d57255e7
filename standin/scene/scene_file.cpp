// Scene files: one document per JSON file (format in the design notes).
//
// Reading goes through nlohmann's SAX interface with an explicit stack of
// frames, one per open JSON object or array, so that a hierarchy a million
// levels deep needs no recursion and no intermediate JSON tree. The document
// is built aside and swapped in only when the whole file was good; any error
// names the JSON path of the offending key or value and leaves the host as
// it was.
//
// Writing is iterative too (a stack of pending pieces). Layout: the top-level
// keys one a line; each node a JSON object on its own line, its tags,
// children, reflectance entries and layers as arrays with one element a line;
// indentation two spaces a level up to 40 levels (deeper levels stay at 80
// columns, so a deep chain costs linear space). Defaults are left out
// (`selected` false, empty `tags`/`children`/`layers`, no `uid`); the four
// top-level keys are always written. A shader that a reference names gets a
// `uid`: its own from the file when it had one, else the first free of
// "S1", "S2", ... in document order. A reference to nothing alive in the
// document (its shader was deleted) is written as an empty link: a `null`
// reflectance entry, a layer's `"shader": null`; reading accepts both.
#include "scene/model.h"
#include "scene/world.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standin {
namespace {

using namespace scene;
using json = nlohmann::json;

// ---- reading ------------------------------------------------------------------

enum class Ctx : uint8_t {
  // The frame of the top-level object, pushed when the first value arrives; its keys are the four
  // of kRootKeys.
  Root,
  PluginArr,
  Plugin,
  ObjectArr,
  Object,
  TagArr,
  Tag,
  MaterialArr,
  Material,
  // The "channels" object. Each key "0" to "14" is a channel number whose value is a shader object
  // or null.
  Channels,
  // Elements are null or an object. An object becomes a ReflEntry frame, which is either a shader
  // or a lone {"ref": uid}.
  ReflArr,
  ReflEntry,
  Shader,
  LayerArr,
  Layer,
  RenderSettings,
  VideopostArr,
  Videopost,
};

// Array frames count their elements and add "[i]" to the path. All other contexts are object
// frames that track the key being read.
bool IsArray(Ctx ctx) {
  return ctx == Ctx::PluginArr || ctx == Ctx::ObjectArr || ctx == Ctx::TagArr || ctx == Ctx::MaterialArr ||
         ctx == Ctx::ReflArr || ctx == Ctx::LayerArr || ctx == Ctx::VideopostArr;
}

// A key list and how many of its names count. Shader takes 4 of kShaderKeys, so "ref" is an
// unknown key everywhere except a reflectance entry.
struct KeySet {
  const char* const* names;
  int count;
};

const char* const kRootKeys[] = {"plugins", "objects", "materials", "renderSettings"};
const char* const kPluginKeys[] = {"id", "type", "name"};
const char* const kObjectKeys[] = {"name", "type", "uid", "selected", "tags", "children"};
const char* const kMaterialKeys[] = {"name", "type", "uid", "selected", "channels", "reflectance"};
const char* const kShaderKeys[] = {"name", "type", "uid", "layers", "ref"}; // "ref": reflectance entries only
const char* const kLayerKeys[] = {"kind", "shader", "ref", "value"};
const char* const kRenderKeys[] = {"videoposts"};
const char* const kLeafKeys[] = {"name", "type", "uid"}; // tags, videoposts
// A key's index equals its channel number, so Member can pass f.key straight to EnsureChannel. Any
// other key gives "channel index must be 0 to 14".
const char* const kChannelKeys[] = {"0", "1", "2",  "3",  "4",  "5",  "6", "7",
                                    "8", "9", "10", "11", "12", "13", "14"};

// Key indices shared by the node kinds.
enum : int { kName = 0, kType = 1, kUid = 2, kSelected = 3, kLayers = 3, kRef = 4 };
// The same index names different keys by context: 4 and 5 are tags and children in an object but
// channels and reflectance in a material. Each index is also the bit that Frame::seen sets.
enum : int { kTags = 4, kChildren = 5, kChannelsKey = 4, kReflectance = 5 };
enum : int { kLayerKind = 0, kLayerShader = 1, kLayerRef = 2, kLayerValue = 3 };
enum : int { kPluginId = 0, kPluginType = 1, kPluginName = 2 };

// The default covers Tag and Videopost. Array contexts also fall through to it, but an array never
// receives key events.
KeySet KeysOf(Ctx ctx) {
  switch (ctx) {
  case Ctx::Root: return {kRootKeys, 4};
  case Ctx::Plugin: return {kPluginKeys, 3};
  case Ctx::Object: return {kObjectKeys, 6};
  case Ctx::Material: return {kMaterialKeys, 6};
  case Ctx::Shader: return {kShaderKeys, 4};
  case Ctx::ReflEntry: return {kShaderKeys, 5};
  case Ctx::Layer: return {kLayerKeys, 4};
  case Ctx::RenderSettings: return {kRenderKeys, 1};
  case Ctx::Channels: return {kChannelKeys, 15};
  default: return {kLeafKeys, 3};
  }
}

// One frame per open JSON object or array. The stack mirrors the nesting, and Path reads the stack
// from bottom to top.
struct Frame {
  Ctx ctx;
  int8_t key = -1;    // object frames: the key whose value is being read
  // Bit i is set once the key at index i has been met. Fifteen channel keys at most fit easily in
  // 32 bits.
  uint32_t seen = 0;  // object frames: keys met
  size_t count = 0;   // array frames: elements so far
  // Differs from count only in being count - 1 once an element began; Path uses it to name that
  // element.
  size_t current = 0; // array frames: the element being read
  Node* node = nullptr;
  Layer* layer = nullptr;
  int32_t slot = -1; // reflectance entry index
  // Filled key by key and moved into plugins_ only when the plugin object closes with all three
  // keys.
  PluginInfo plugin{0, 0, {}};
};

// A reference by uid. References are resolved in Finish, after the whole file, because a reference
// may name a shader that appears later.
struct PendingRef {
  Node* material = nullptr; // reflectance entry (material, slot) ...
  int32_t slot = 0;
  Layer* layer = nullptr; // ... or layer
  std::string uid;
  std::string path;
};

// Each SAX callback returns false to stop the parse, with error already set; nothing is thrown.
class Loader : public nlohmann::json_sax<json> {
public:
  Loader() : doc_(NewEmptyDocument()) {}
  // On any failure the half-built document is destroyed here, so the host's documents stay as they
  // were. After Finish, doc_ has been moved out.
  ~Loader() override { DestroyDocument(std::move(doc_)); }

  // Empty until a failure. Load substitutes a generic message when parsing stopped without one.
  std::string error;

  // Resolves references and hands the document over; null on error.
  std::unique_ptr<Document> Finish(std::vector<PluginInfo>& plugins) {
    if (!sawRoot_) {
      error = "(top level): expected an object";
      return nullptr;
    }
    // References are resolved in file order; the first that does not resolve is reported with the
    // path where it was written.
    for (const PendingRef& ref : refs_) {
      auto it = uids_.find(ref.uid);
      if (it == uids_.end()) {
        error = ref.path + ": no node has uid \"" + Printable(ref.uid) + "\"";
        return nullptr;
      }
      if (it->second->kind != NodeKind::Shader) {
        error = ref.path + ": uid \"" + Printable(ref.uid) + "\" does not name a shader";
        return nullptr;
      }
      // A layer reference fills the layer's own slot. A reflectance reference fills the material's
      // entry at the index recorded when the entry was read.
      Slot& slot = ref.layer != nullptr ? ref.layer->slot : ref.material->material->reflectance[ref.slot];
      slot.link = it->second->identity;
    }
    // A file with no "renderSettings" key still gets a settings node. An explicit null sets
    // sawRenderSettings_ and so attaches none.
    if (!sawRenderSettings_)
      AttachRenderSettings();
    // Uids are stored on their nodes only after every reference was checked, so a failed load sets
    // none.
    for (auto& [uid, node] : uids_)
      SetUid(node, uid);
    // Each selected node overwrites the previous one, so the last selected object in walk order,
    // and likewise the last selected material, becomes the active one.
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

  bool null() override { return Value(Kind::Null); }
  bool boolean(bool value) override {
    boolean_ = value;
    return Value(Kind::Bool);
  }
  bool number_integer(number_integer_t value) override {
    integer_ = value;
    return Value(Kind::Integer);
  }
  bool number_unsigned(number_unsigned_t value) override {
    // Clamping keeps the value out of every accepted range, so Int still rejects it. For example,
    // 18446744073709551615 under "type" fails "expected an integer from 0 to 2147483647".
    integer_ = value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
    return Value(Kind::Integer);
  }
  // Only the kind is kept, so 1.0 is refused wherever an integer is expected.
  bool number_float(number_float_t, const string_t&) override { return Value(Kind::Float); }
  bool string(string_t& value) override {
    string_ = std::move(value);
    return Value(Kind::String);
  }
  bool binary(binary_t&) override { return Value(Kind::Other); }
  bool start_object(std::size_t) override { return Value(Kind::Object); }
  bool start_array(std::size_t) override { return Value(Kind::Array); }
  bool end_array() override { return Pop(); }
  // The object's required keys are checked before its frame is popped, so the error path still
  // names this object.
  bool end_object() override { return EndObject() && Pop(); }

  // Linear search of the context's key list. An unknown key's path is the current path plus the
  // key, with control bytes shown as '?'.
  bool key(string_t& name) override {
    Frame& f = stack_.back();
    const KeySet keys = KeysOf(f.ctx);
    int index = -1;
    for (int i = 0; i < keys.count; ++i)
      if (name == keys.names[i])
        index = i;
    if (index < 0)
      return Fail(Path().empty() ? Printable(name) : Path() + "." + Printable(name),
                  f.ctx == Ctx::Channels ? "channel index must be 0 to 14" : "unknown key");
    // The key is set before the duplicate check so that Path ends with the repeated key. For
    // example, a second "name" in objects[0] gives "objects[0].name: duplicate key".
    f.key = int8_t(index);
    if (f.seen & (1u << index))
      return Fail(Path(), "duplicate key");
    f.seen |= 1u << index;
    // "ref" must be the only key. It fails if it arrives after another key (other bits already
    // set), and any key after "ref" fails because the ref bit is set.
    if (f.ctx == Ctx::ReflEntry) {
      const bool isRef = index == kRef;
      if ((isRef && f.seen != (1u << kRef)) || (!isRef && (f.seen & (1u << kRef))))
        return Fail(Path(), "a reference entry has no other keys");
    }
    if (f.ctx == Ctx::Layer && index != kLayerKind) {
      const uint32_t contents = f.seen & ((1u << kLayerShader) | (1u << kLayerRef) | (1u << kLayerValue));
      // Non-zero when two or more content bits are set. For example, shader (bit 1) plus value
      // (bit 3) gives 0b1010; with 0b1001 the AND is 0b1000, so the layer fails.
      if (contents & (contents - 1))
        return Fail(Path(), "a layer holds only one of shader, ref and value");
    }
    return true;
  }

  // Drops the "[json.exception...] " prefix of the library's message so only its wording remains,
  // after the path where parsing stopped.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    error = PathOrTop() + ": invalid JSON: " + what;
    return false;
  }

private:
  enum class Kind { Null, Bool, Integer, Float, String, Object, Array, Other };

  bool Fail(const std::string& path, const std::string& message) {
    error = (path.empty() ? "(top level)" : path) + ": " + message;
    return false;
  }

  // Bytes below 0x20 become '?' so that a message stays on one line. Bytes from 0x80 up pass
  // through unchanged.
  static std::string Printable(const std::string& key) {
    std::string out;
    for (char c : key)
      out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out;
  }

  // Builds the path from the stack, for example "objects[0].tags[1].type" from Root, ObjectArr,
  // Object, TagArr and Tag frames. An array adds its index only once an element began, and an
  // object adds its key only while one is being read.
  std::string Path() const {
    std::string path;
    for (const Frame& f : stack_) {
      if (IsArray(f.ctx)) {
        if (f.count > 0)
          path += "[" + std::to_string(f.current) + "]";
      } else if (f.key >= 0) {
        if (!path.empty())
          path += '.';
        path += KeysOf(f.ctx).names[f.key];
      }
    }
    return path;
  }

  std::string PathOrTop() const {
    std::string path = Path();
    return path.empty() ? "(top level)" : path;
  }

  bool Expect(Kind got, Kind want, const char* what) {
    return got == want ? true : Fail(Path(), std::string("expected ") + what);
  }

  // The bounds are spelled out in the message. Inside them the narrowing to int32_t cannot lose
  // value.
  bool Int(Kind got, int64_t low, int64_t high, int32_t& out) {
    if (got != Kind::Integer)
      return Fail(Path(), "expected an integer");
    if (integer_ < low || integer_ > high)
      return Fail(Path(), "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
    out = int32_t(integer_);
    return true;
  }

  // Every node is tied to the document under construction, not to any document the host already
  // has.
  Node* Make(NodeKind kind) {
    Node* node = NewNode(kind, {}, 0);
    node->doc = doc_.get();
    return node;
  }

  Node* AppendTo(NodeList& list, NodeKind kind, Node* parent) {
    Node* node = Make(kind);
    node->held = Held::List;
    node->parent = parent;
    ListAppend(list, node);
    return node;
  }

  // A shader owned by a channel, a reflectance entry or a layer rather than kept in a list. The
  // slot field records which channel number, entry index or layer index holds it.
  Node* Hold(Node* owner, Held held, int32_t slot) {
    Node* node = Make(NodeKind::Shader);
    node->held = held;
    node->parent = owner;
    node->slot = slot;
    return node;
  }

  void AttachRenderSettings() {
    Node* settings = Make(NodeKind::RenderSettings);
    settings->name = "Render Settings";
    settings->held = Held::Document;
    doc_->renderSettings = settings;
  }

  void Push(Ctx ctx, Node* node) {
    Frame f{ctx};
    f.node = node;
    stack_.push_back(std::move(f));
  }

  // Closing a container also ends the key that held it, so a following error in the parent object
  // names no finished key.
  bool Pop() {
    stack_.pop_back();
    if (!stack_.empty() && !IsArray(stack_.back().ctx))
      stack_.back().key = -1;
    return true;
  }

  // The first value must be the top-level object. After that, an array frame takes elements and an
  // object frame takes the value of its current key.
  bool Value(Kind kind) {
    if (stack_.empty()) {
      if (kind != Kind::Object)
        return Fail("", "expected an object");
      sawRoot_ = true;
      Push(Ctx::Root, nullptr);
      return true;
    }
    Frame& f = stack_.back();
    if (IsArray(f.ctx)) {
      // current is set before Element runs, so an error inside the new element already names its
      // index.
      f.current = f.count++;
      return Element(f, kind);
    }
    const bool ok = Member(f, kind);
    // A scalar ends its key; a container keeps it until it is closed.
    if (ok && kind != Kind::Object && kind != Kind::Array)
      stack_.back().key = -1;
    return ok;
  }

  bool Element(Frame& f, Kind kind) {
    Node* parent = f.node;
    switch (f.ctx) {
    case Ctx::PluginArr:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      Push(Ctx::Plugin, nullptr);
      return true;
    case Ctx::ObjectArr:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      // A null node on the array frame means the top-level "objects" array; otherwise the array is
      // a node's "children".
      Push(Ctx::Object,
           AppendTo(parent != nullptr ? parent->children : doc_->objects, NodeKind::Object, parent));
      return true;
    case Ctx::TagArr:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      Push(Ctx::Tag, AppendTo(parent->tags, NodeKind::Tag, parent));
      return true;
    case Ctx::MaterialArr:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      Push(Ctx::Material, AppendTo(doc_->materials, NodeKind::Material, nullptr));
      return true;
    case Ctx::VideopostArr:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      Push(Ctx::Videopost, AppendTo(parent->children, NodeKind::Videopost, parent));
      return true;
    case Ctx::LayerArr: {
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      // The layer gets its handle and joins the layer list of its shader before any of its keys
      // are read. Member later relies on finding it in that list.
      auto& layers = LayersOf(parent);
      auto layer = std::make_unique<Layer>();
      layer->layerShader = parent;
      layer->handle = Layers().Add<OxLayer>(layer.get());
      Layer* raw = layer.get();
      layers.push_back(std::move(layer));
      Push(Ctx::Layer, parent);
      stack_.back().layer = raw;
      return true;
    }
    case Ctx::ReflArr: {
      // A null entry stays as a default slot with no frame. An object entry's shader node is made
      // lazily on its first key other than "ref".
      if (kind != Kind::Null && kind != Kind::Object)
        return Fail(Path(), "expected an object or null");
      auto& entries = parent->material->reflectance;
      entries.emplace_back();
      if (kind == Kind::Object) {
        Push(Ctx::ReflEntry, nullptr);
        stack_.back().slot = int32_t(entries.size() - 1);
      }
      return true;
    }
    default: return false;
    }
  }

  // The material of the reflectance entry being read: the frame below it.
  Node* ReflMaterial() const { return stack_[stack_.size() - 2].node; }

  bool NodeKey(Frame& f, Kind kind) {
    Node* node = f.node;
    switch (f.key) {
    case kName:
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      node->name = std::move(string_);
      return true;
    case kType: return Int(kind, 0, INT32_MAX, node->type);
    case kUid: {
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      // Uids are collected for the whole document and attached to nodes only in Finish. The same
      // uid on any two nodes fails here.
      auto [it, fresh] = uids_.emplace(string_, node);
      if (!fresh)
        return Fail(Path(), "duplicate uid \"" + Printable(string_) + "\"");
      return true;
    }
    default: return false;
    }
  }

  bool Member(Frame& f, Kind kind) {
    switch (f.ctx) {
    // Keys 0 to 3 are plugins, objects, materials and renderSettings in kRootKeys order.
    case Ctx::Root:
      switch (f.key) {
      case 0:
        if (!Expect(kind, Kind::Array, "an array"))
          return false;
        Push(Ctx::PluginArr, nullptr);
        return true;
      case 1:
        if (!Expect(kind, Kind::Array, "an array"))
          return false;
        Push(Ctx::ObjectArr, nullptr);
        return true;
      case 2:
        if (!Expect(kind, Kind::Array, "an array"))
          return false;
        Push(Ctx::MaterialArr, nullptr);
        return true;
      default:
        // Set before the value is checked, so an explicit null also counts as the key's presence
        // and Finish attaches no default settings.
        sawRenderSettings_ = true;
        if (kind == Kind::Null)
          return true;
        if (kind != Kind::Object)
          return Fail(Path(), "expected an object or null");
        AttachRenderSettings();
        Push(Ctx::RenderSettings, doc_->renderSettings);
        return true;
      }
    case Ctx::Plugin:
      switch (f.key) {
      case kPluginId: return Int(kind, 0, INT32_MAX, f.plugin.id);
      case kPluginType: return Int(kind, 0, 38, f.plugin.type);
      default:
        if (!Expect(kind, Kind::String, "a string"))
          return false;
        f.plugin.name = std::move(string_);
        return true;
      }
    case Ctx::Object:
    case Ctx::Material:
      if (f.key == kSelected) {
        if (kind != Kind::Bool)
          return Fail(Path(), "expected true or false");
        f.node->selected = boolean_;
        return true;
      }
      if (f.ctx == Ctx::Object && (f.key == kTags || f.key == kChildren)) {
        if (!Expect(kind, Kind::Array, "an array"))
          return false;
        Push(f.key == kTags ? Ctx::TagArr : Ctx::ObjectArr, f.node);
        return true;
      }
      if (f.ctx == Ctx::Material && f.key == kChannelsKey) {
        if (!Expect(kind, Kind::Object, "an object"))
          return false;
        Push(Ctx::Channels, f.node);
        return true;
      }
      if (f.ctx == Ctx::Material && f.key == kReflectance) {
        if (!Expect(kind, Kind::Array, "an array"))
          return false;
        // Reading reflectance makes sure channel 3 exists. ExpandMaterial therefore leaves out an
        // empty channel 3 whenever there are reflectance entries.
        EnsureChannel(f.node, 3);
        Push(Ctx::ReflArr, f.node);
        return true;
      }
      return NodeKey(f, kind);
    case Ctx::Tag:
    case Ctx::Videopost: return NodeKey(f, kind);
    case Ctx::Channels: {
      if (kind != Kind::Null && kind != Kind::Object)
        return Fail(Path(), "expected an object or null");
      // A null value still creates the channel, without a shader, and such a channel is written
      // back as null.
      Channel* channel = EnsureChannel(f.node, f.key);
      if (kind == Kind::Object) {
        channel->shader = Hold(f.node, Held::Channel, f.key);
        Push(Ctx::Shader, channel->shader);
      }
      return true;
    }
    case Ctx::ReflEntry:
      if (f.key == kRef) {
        if (!Expect(kind, Kind::String, "a string"))
          return false;
        refs_.push_back({ReflMaterial(), f.slot, nullptr, string_, Path()});
        return true;
      }
      // The first key other than "ref" makes the entry's shader, which the slot both owns and
      // links to.
      if (f.node == nullptr) {
        Node* material = ReflMaterial();
        f.node = Hold(material, Held::Reflectance, f.slot);
        Slot& slot = material->material->reflectance[f.slot];
        slot.owned = f.node;
        slot.link = f.node->identity;
      }
      // The rest of the entry is read as a shader, so "layers", "name", "type" and "uid" follow
      // the shader rules.
      [[fallthrough]];
    case Ctx::Shader:
      if (f.key == kLayers) {
        if (!Expect(kind, Kind::Array, "an array"))
          return false;
        // Creates the layer list before any element arrives, so an empty "layers" array still
        // leaves a list.
        LayersOf(f.node);
        Push(Ctx::LayerArr, f.node);
        return true;
      }
      return NodeKey(f, kind);
    case Ctx::Layer: {
      Layer* layer = f.layer;
      switch (f.key) {
      case kLayerKind: return Int(kind, INT32_MIN, INT32_MAX, layer->kind);
      case kLayerValue:
        layer->content = LayerContent::Value;
        return Int(kind, INT32_MIN, INT32_MAX, layer->value);
      case kLayerRef:
        if (!Expect(kind, Kind::String, "a string"))
          return false;
        layer->content = LayerContent::Link;
        refs_.push_back({nullptr, 0, layer, string_, Path()});
        return true;
      default: {
        if (kind != Kind::Null && kind != Kind::Object)
          return Fail(Path(), "expected an object or null");
        layer->content = LayerContent::Link;
        if (kind == Kind::Object) {
          const auto& layers = *f.node->layers;
          // The layer is in the list because Element appended it before pushing this frame, so the
          // scan stops at its index.
          int32_t index = 0;
          while (layers[index].get() != layer)
            ++index;
          layer->slot.owned = Hold(f.node, Held::Layer, index);
          layer->slot.link = layer->slot.owned->identity;
          Push(Ctx::Shader, layer->slot.owned);
        }
        return true;
      }
      }
    }
    // "videoposts" is the settings object's only key; its elements become children of the settings
    // node.
    case Ctx::RenderSettings:
      if (!Expect(kind, Kind::Array, "an array"))
        return false;
      Push(Ctx::VideopostArr, f.node);
      return true;
    default: return false;
    }
  }

  // Reports the first missing key in the order given, so "name" is blamed before "type".
  bool Require(const Frame& f, std::initializer_list<int> keys) {
    for (int key : keys)
      if (!(f.seen & (1u << key)))
        return Fail(Path(), std::string("missing key \"") + KeysOf(f.ctx).names[key] + "\"");
    return true;
  }

  bool EndObject() {
    Frame& f = stack_.back();
    f.key = -1;
    switch (f.ctx) {
    case Ctx::Plugin: {
      if (!Require(f, {kPluginId, kPluginType, kPluginName}))
        return false;
      // Packs id above type to detect duplicate pairs. type is at most 38 and fits in the low 8
      // bits; for example, id 5 type 3 gives 0x503.
      const int64_t pair = (int64_t(f.plugin.id) << 8) | f.plugin.type;
      if (!pluginPairs_.insert(pair).second)
        return Fail(Path(), "duplicate plug-in " + std::to_string(f.plugin.id) + " of type " +
                                std::to_string(f.plugin.type));
      plugins_.push_back(std::move(f.plugin));
      return true;
    }
    case Ctx::Object:
    case Ctx::Tag:
    case Ctx::Material:
    case Ctx::Videopost: return Require(f, {kName, kType});
    // A reference-only entry needs neither name nor type.
    case Ctx::ReflEntry:
      if (f.seen & (1u << kRef))
        return true;
      [[fallthrough]];
    case Ctx::Shader:
      if (!Require(f, {kName, kType}))
        return false;
      // A layer shader always ends up with a layer list. Any other type that had "layers" fails,
      // with the key set so that the path ends in "layers".
      if (f.node->type == OX_TYPE_LAYER_SHADER)
        LayersOf(f.node);
      else if (f.seen & (1u << kLayers)) {
        f.key = kLayers;
        return Fail(Path(), "only a layer shader (type 1011123) has layers");
      }
      return true;
    case Ctx::Layer: {
      if (!Require(f, {kLayerKind}))
        return false;
      // Only the shader kind may hold content. The first content key found is named in the path.
      if (f.layer->kind != OX_LAYER_KIND_SHADER) {
        for (int key : {kLayerShader, kLayerRef, kLayerValue})
          if (f.seen & (1u << key)) {
            f.key = int8_t(key);
            return Fail(Path(), "only a layer of kind 2 holds a shader, ref or value");
          }
      }
      return true;
    }
    default: return true;
    }
  }

  std::unique_ptr<Document> doc_;
  std::vector<Frame> stack_;
  std::vector<PendingRef> refs_;
  std::unordered_map<std::string, Node*> uids_;
  std::vector<PluginInfo> plugins_;
  std::unordered_set<int64_t> pluginPairs_;
  bool sawRoot_ = false;
  bool sawRenderSettings_ = false;
  // The last scalar seen, stored by the SAX callbacks just before they call Value.
  bool boolean_ = false;
  int64_t integer_ = 0;
  std::string string_;
};

// ---- writing ------------------------------------------------------------------

constexpr int kMaxIndent = 40;

// Builds the whole text in out_. Save moves out_ out, so each Saver serves one Save.
class Saver {
public:
  explicit Saver(const Document* doc) : doc_(doc) {}

  // Uids are assigned first so that any reference written later can find the uid of its target.
  std::string Save() {
    AssignUids();
    out_ += "{\n  \"plugins\": [";
    bool first = true;
    for (const Node* plugin : Registry()) {
      out_ += first ? "\n" : ",\n";
      first = false;
      Indent(2);
      out_ += "{\"id\": " + std::to_string(plugin->pluginId) + ", \"type\": " + std::to_string(plugin->type) +
              ", \"name\": ";
      Str(plugin->name);
      out_ += '}';
    }
    // An empty array stays "[]" on the key's line; a non-empty one closes on its own line at level
    // 1.
    Close(first, 1);
    out_ += ",\n  \"objects\": [";
    first = true;
    for (const Node* object = doc_->objects.first; object != nullptr; object = object->next) {
      out_ += first ? "\n" : ",\n";
      first = false;
      Run({Task::Object, 2, object, {}});
    }
    Close(first, 1);
    out_ += ",\n  \"materials\": [";
    first = true;
    for (const Node* material = doc_->materials.first; material != nullptr; material = material->next) {
      out_ += first ? "\n" : ",\n";
      first = false;
      Run({Task::Material, 2, material, {}});
    }
    Close(first, 1);
    out_ += ",\n  \"renderSettings\": ";
    if (doc_->renderSettings == nullptr) {
      out_ += "null";
    } else {
      out_ += "{\"videoposts\": [";
      first = true;
      for (const Node* vp = doc_->renderSettings->children.first; vp != nullptr; vp = vp->next) {
        out_ += first ? "\n" : ",\n";
        first = false;
        Indent(2);
        Leaf(vp);
      }
      Close(first, 1);
      out_ += '}';
    }
    out_ += "\n}\n";
    return std::move(out_);
  }

private:
  // item is a Node for Object, Material, Shader and InlineShader, a Layer for Layer, and unused
  // for Text, which carries its own string.
  struct Task {
    enum Kind : uint8_t { Text, Object, Material, Shader, InlineShader, Layer } kind;
    int level = 0;
    const void* item = nullptr;
    std::string text;
  };

  // Indentation stops growing at kMaxIndent; a node at level 50 gets 80 spaces, the same as one at
  // level 40.
  void Indent(int level) { out_.append(size_t(2 * std::min(level, kMaxIndent)), ' '); }
  std::string IndentText(int level) const {
    return std::string(size_t(2 * std::min(level, kMaxIndent)), ' ');
  }

  void Close(bool empty, int level) {
    if (!empty) {
      out_ += '\n';
      Indent(level);
    }
    out_ += ']';
  }

  // Dumped with ensure_ascii false and the replace handler, so ill-formed UTF-8 becomes U+FFFD
  // instead of throwing.
  void Str(const std::string& text) {
    out_ += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  }

  // `{"name": .., "type": ..[, "uid": ..]` without the closing brace.
  void Head(const Node* node) {
    out_ += "{\"name\": ";
    Str(node->name);
    out_ += ", \"type\": " + std::to_string(node->type);
    if (const std::string* uid = SavedUid(node)) {
      out_ += ", \"uid\": ";
      Str(*uid);
    }
  }

  void Leaf(const Node* node) {
    Head(node);
    out_ += '}';
  }

  // The node's own uid from the file, or one assigned by AssignUids. Null means the "uid" key is
  // left out.
  const std::string* SavedUid(const Node* node) const {
    if (node->hasUid)
      return UidOf(node->identity);
    auto it = synthesized_.find(node->identity);
    return it == synthesized_.end() ? nullptr : &it->second;
  }

  // The shader a reference slot names, when it is alive in this document.
  const Node* RefTarget(const Slot& slot) const {
    const Node* target = LinkedNode(slot.link, doc_);
    return target != nullptr && target->kind == NodeKind::Shader ? target : nullptr;
  }

  // Visits every reflectance slot and every linked layer slot in the materials' subtrees, owned
  // slots included.
  template <class F> void ForEachSlot(F&& visit) const {
    for (Node* material = doc_->materials.first; material != nullptr; material = material->next)
      ForEachInSubtree(material, [&](Node* node) {
        if (node->material)
          for (const Slot& slot : node->material->reflectance)
            visit(slot);
        if (node->layers)
          for (const auto& layer : *node->layers)
            if (layer->content == LayerContent::Link)
              visit(layer->slot);
      });
  }

  void AssignUids() {
    std::unordered_set<uint32_t> named;
    ForEachSlot([&](const Slot& slot) {
      // Only references, meaning slots without an owned shader, need a uid on their target, and
      // only when that target lacks one of its own.
      if (slot.owned == nullptr)
        if (const Node* target = RefTarget(slot); target != nullptr && !target->hasUid)
          named.insert(target->identity);
    });
    if (named.empty())
      return;
    // Collects the uids already on nodes across objects, materials and settings, so that new names
    // never clash with any of them.
    std::unordered_set<std::string> used;
    auto collect = [&](Node* node) {
      if (node->hasUid)
        if (const std::string* uid = UidOf(node->identity))
          used.insert(*uid);
    };
    for (Node* object = doc_->objects.first; object != nullptr; object = object->next)
      ForEachInSubtree(object, collect);
    for (Node* material = doc_->materials.first; material != nullptr; material = material->next)
      ForEachInSubtree(material, collect);
    if (doc_->renderSettings != nullptr)
      ForEachInSubtree(doc_->renderSettings, collect);
    // Numbering runs in material order and skips taken names. For example, if the file already had
    // "S1", the first shader to name gets "S2".
    int next = 1;
    for (Node* material = doc_->materials.first; material != nullptr; material = material->next)
      ForEachInSubtree(material, [&](Node* node) {
        // A shader already named keeps its first uid, even if the walk reaches it again.
        if (named.count(node->identity) == 0 || synthesized_.count(node->identity) != 0)
          return;
        std::string uid;
        do
          uid = "S" + std::to_string(next++);
        while (used.count(uid) != 0);
        synthesized_[node->identity] = uid;
      });
  }

  // A last-in stack: each expansion writes its head straight to out_ and returns the rest as
  // pieces. Pushing the pieces in reverse makes them come off the stack in written order.
  void Run(Task first) {
    std::vector<Task> stack;
    stack.push_back(std::move(first));
    std::vector<Task> pieces;
    while (!stack.empty()) {
      Task task = std::move(stack.back());
      stack.pop_back();
      pieces.clear();
      switch (task.kind) {
      case Task::Text: out_ += task.text; break;
      case Task::Object: ExpandObject(static_cast<const Node*>(task.item), task.level, pieces); break;
      case Task::Material: ExpandMaterial(static_cast<const Node*>(task.item), task.level, pieces); break;
      // Shader starts a reflectance entry on its own indented line. InlineShader continues the
      // current line after a key such as "3": or "shader":.
      case Task::Shader:
        Indent(task.level);
        ExpandShader(static_cast<const Node*>(task.item), task.level, pieces);
        break;
      case Task::InlineShader: ExpandShader(static_cast<const Node*>(task.item), task.level, pieces); break;
      case Task::Layer: ExpandLayer(static_cast<const scene::Layer*>(task.item), task.level, pieces); break;
      }
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        stack.push_back(std::move(*it));
    }
  }

  void ExpandObject(const Node* object, int level, std::vector<Task>& pieces) {
    Indent(level);
    Head(object);
    if (object->selected)
      out_ += ", \"selected\": true";
    if (object->tags.first != nullptr) {
      out_ += ", \"tags\": [";
      for (const Node* tag = object->tags.first; tag != nullptr; tag = tag->next) {
        out_ += tag->prev == nullptr ? "\n" : ",\n";
        Indent(level + 1);
        Leaf(tag);
      }
      // Tags end with their bracket on the object's indent level.
      Close(false, level);
    }
    if (object->children.first == nullptr) {
      out_ += '}';
      return;
    }
    out_ += ", \"children\": [\n";
    for (const Node* child = object->children.first; child != nullptr; child = child->next) {
      if (child->prev != nullptr)
        pieces.push_back({Task::Text, 0, nullptr, ",\n"});
      pieces.push_back({Task::Object, level + 1, child, {}});
    }
    pieces.push_back({Task::Text, 0, nullptr, "\n" + IndentText(level) + "]}"});
  }

  void ExpandMaterial(const Node* material, int level, std::vector<Task>& pieces) {
    Indent(level);
    Head(material);
    if (material->selected)
      out_ += ", \"selected\": true";
    const MaterialData& data = *material->material;
    const bool hasReflectance = !data.reflectance.empty();
    std::string text;
    bool firstChannel = true;
    // Each of the 15 channels is written unless it is missing, or unless it is channel 3 without a
    // shader while reflectance entries exist.
    for (int i = 0; i < 15; ++i) {
      const Channel* channel = data.channels[i].get();
      if (channel == nullptr || (i == 3 && hasReflectance && channel->shader == nullptr))
        continue;
      text += firstChannel ? ", \"channels\": {" : ", ";
      firstChannel = false;
      text += "\"" + std::to_string(i) + "\": ";
      if (channel->shader == nullptr) {
        text += "null";
      } else {
        // The text so far is queued as a piece before the shader task so that the output keeps its
        // order.
        pieces.push_back({Task::Text, 0, nullptr, std::move(text)});
        text.clear();
        pieces.push_back({Task::InlineShader, level, channel->shader, {}});
      }
    }
    if (!firstChannel)
      text += '}';
    if (hasReflectance) {
      text += ", \"reflectance\": [\n";
      bool first = true;
      for (const Slot& slot : data.reflectance) {
        if (!first)
          text += ",\n";
        first = false;
        if (slot.owned != nullptr) {
          pieces.push_back({Task::Text, 0, nullptr, std::move(text)});
          text.clear();
          pieces.push_back({Task::Shader, level + 1, slot.owned, {}});
          continue;
        }
        text += IndentText(level + 1);
        const Node* target = RefTarget(slot);
        const std::string* uid = target != nullptr ? SavedUid(target) : nullptr;
        // A reference whose target is gone or has no uid is written as null, an empty link.
        if (uid != nullptr)
          text += "{\"ref\": " + json(*uid).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
        else
          text += "null";
      }
      text += "\n" + IndentText(level) + "]";
    }
    text += '}';
    // Whatever follows the last shader piece, including the closing brace, becomes the last piece.
    pieces.push_back({Task::Text, 0, nullptr, std::move(text)});
  }

  // Writes no indent of its own; the Shader task or the text before an inline shader places it.
  void ExpandShader(const Node* shader, int level, std::vector<Task>& pieces) {
    Head(shader);
    if (!shader->layers || shader->layers->empty()) {
      out_ += '}';
      return;
    }
    out_ += ", \"layers\": [\n";
    bool first = true;
    for (const auto& layer : *shader->layers) {
      if (!first)
        pieces.push_back({Task::Text, 0, nullptr, ",\n"});
      first = false;
      pieces.push_back({Task::Layer, level + 1, layer.get(), {}});
    }
    pieces.push_back({Task::Text, 0, nullptr, "\n" + IndentText(level) + "]}"});
  }

  void ExpandLayer(const scene::Layer* layer, int level, std::vector<Task>& pieces) {
    Indent(level);
    out_ += "{\"kind\": " + std::to_string(layer->kind);
    switch (layer->content) {
    case LayerContent::Nothing: break;
    case LayerContent::Value: out_ += ", \"value\": " + std::to_string(layer->value); break;
    case LayerContent::Link:
      if (layer->slot.owned != nullptr) {
        out_ += ", \"shader\": ";
        // The layer's closing brace is queued after the inline shader so that it follows the
        // shader's own closing brace.
        pieces.push_back({Task::InlineShader, level, layer->slot.owned, {}});
        pieces.push_back({Task::Text, 0, nullptr, "}"});
        return;
      }
      // A link to nothing alive, or to a shader that has no uid, is written as "shader": null.
      if (const Node* target = RefTarget(layer->slot); target != nullptr && SavedUid(target) != nullptr) {
        out_ += ", \"ref\": ";
        Str(*SavedUid(target));
      } else {
        out_ += ", \"shader\": null";
      }
      break;
    }
    out_ += '}';
  }

  const Document* doc_;
  std::string out_;
  std::unordered_map<uint32_t, std::string> synthesized_;
};

bool Load(std::string_view text, std::string& error) {
  std::unique_ptr<Document> doc;
  std::vector<PluginInfo> plugins;
  {
    // The loader lives in this block so that a failed load destroys its document before returning.
    // Strict parsing also refuses anything after the top-level value.
    Loader loader;
    const bool parsed = json::sax_parse(text.begin(), text.end(), &loader, json::input_format_t::json, true);
    if (parsed)
      doc = loader.Finish(plugins);
    if (!doc) {
      error = loader.error.empty() ? "(top level): invalid JSON" : loader.error;
      return false;
    }
  }
  // Reached only after a complete load: the plugin registry is replaced, and the new document is
  // appended and made active.
  ReplaceRegistry(plugins);
  DocumentList().push_back(std::move(doc));
  Active() = DocumentList().back().get();
  return true;
}

} // namespace

bool LoadSceneString(std::string_view json, std::string& error) {
  return Load(json, error);
}

bool LoadSceneFile(const std::string& path, std::string& error) {
  // Read in binary so that the parser sees the file's bytes unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the file cannot be opened";
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return Load(buffer.str(), error);
}

std::string SaveSceneString(OxDocument* handle) {
  // A null handle means the active document. With neither, the result is an empty string.
  const Document* doc = handle != nullptr ? Documents().Get(handle) : Active();
  if (doc == nullptr)
    return {};
  return Saver(doc).Save();
}

bool SaveSceneFile(const std::string& path, std::string& error, OxDocument* handle) {
  const Document* doc = handle != nullptr ? Documents().Get(handle) : Active();
  if (doc == nullptr) {
    error = "no document to save";
    return false;
  }
  // The text is built before the file is opened, so a missing document never truncates an existing
  // file.
  const std::string text = Saver(doc).Save();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checked after close, so a write that fails while flushing is also reported.
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace standin
