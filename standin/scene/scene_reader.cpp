// The scene-file grammar: one handler per JSON context, each with its named
// keys. See scene_reader.h for what it promises.
#include "scene/scene_reader.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <streambuf>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standin::scene {
namespace {

using json = nlohmann::json;

enum class Ctx : uint8_t {
  Root,
  PluginArr,
  Plugin,
  ObjectArr,
  Object,
  TagArr,
  Tag,
  MaterialArr,
  Material,
  Channels,
  ReflArr,
  ReflEntry,
  Shader,
  LayerArr,
  Layer,
  RenderSettings,
  VideopostArr,
  Videopost,
};

bool IsArray(Ctx ctx) {
  return ctx == Ctx::PluginArr || ctx == Ctx::ObjectArr || ctx == Ctx::TagArr || ctx == Ctx::MaterialArr ||
         ctx == Ctx::ReflArr || ctx == Ctx::LayerArr || ctx == Ctx::VideopostArr;
}

// ---- keys ---------------------------------------------------------------------
// Each context names its keys; a frame keeps the index of the key being read
// and a bit per key met (every context has fewer than 32 keys).

enum RootKey : int8_t { kPlugins, kObjects, kMaterials, kRenderSettings };
constexpr std::string_view kRootNames[] = {"plugins", "objects", "materials", "renderSettings"};

enum PluginKey : int8_t { kPluginId, kPluginCode, kPluginName };
constexpr std::string_view kPluginNames[] = {"id", "type", "name"};

// Objects, tags, materials, shaders and videoposts draw on one set of keys;
// each context allows its own subset.
enum NodeKey : int8_t {
  kName,
  kType,
  kUid,
  kSelected,
  kTags,
  kChildren,
  kChannels,
  kReflectance,
  kLayers,
  kRef
};
constexpr std::string_view kNodeNames[] = {"name",     "type",     "uid",         "selected", "tags",
                                           "children", "channels", "reflectance", "layers",   "ref"};
constexpr uint32_t Keys(std::initializer_list<NodeKey> keys) {
  uint32_t mask = 0;
  for (NodeKey key : keys)
    mask |= 1u << key;
  return mask;
}
constexpr uint32_t kObjectKeys = Keys({kName, kType, kUid, kSelected, kTags, kChildren});
constexpr uint32_t kMaterialKeys = Keys({kName, kType, kUid, kSelected, kChannels, kReflectance});
constexpr uint32_t kShaderKeys = Keys({kName, kType, kUid, kLayers});
constexpr uint32_t kReflEntryKeys = kShaderKeys | Keys({kRef}); // a shader, or {"ref": uid} alone
constexpr uint32_t kLeafKeys = Keys({kName, kType, kUid});      // tags, videoposts

enum LayerKey : int8_t { kLayerKind, kLayerShader, kLayerRef, kLayerValue };
constexpr std::string_view kLayerNames[] = {"kind", "shader", "ref", "value"};

enum RenderKey : int8_t { kVideoposts };
constexpr std::string_view kRenderNames[] = {"videoposts"};

// A material has channels 0 to 14 (the host's fixed set).
constexpr std::string_view kChannelNames[] = {"0", "1", "2",  "3",  "4",  "5",  "6", "7",
                                              "8", "9", "10", "11", "12", "13", "14"};

uint32_t NodeKeysOf(Ctx ctx) {
  switch (ctx) {
  case Ctx::Object: return kObjectKeys;
  case Ctx::Material: return kMaterialKeys;
  case Ctx::Shader: return kShaderKeys;
  case Ctx::ReflEntry: return kReflEntryKeys;
  case Ctx::Tag:
  case Ctx::Videopost: return kLeafKeys;
  default: return 0;
  }
}

// Names as string views: a key is compared by length first.
struct KeyTable {
  const std::string_view* names = nullptr;
  int count = 0;
  uint32_t allowed = 0; // node contexts: the subset of kNodeNames
};

template <size_t N> KeyTable Table(const std::string_view (&names)[N]) {
  return {names, int(N), (N < 32 ? (1u << N) : 0u) - 1};
}

KeyTable KeysOf(Ctx ctx) {
  switch (ctx) {
  case Ctx::Root: return Table(kRootNames);
  case Ctx::Plugin: return Table(kPluginNames);
  case Ctx::Layer: return Table(kLayerNames);
  case Ctx::RenderSettings: return Table(kRenderNames);
  case Ctx::Channels: return Table(kChannelNames);
  default: return {kNodeNames, int(std::size(kNodeNames)), NodeKeysOf(ctx)};
  }
}

// ---- frames and paths -----------------------------------------------------------

constexpr size_t kNoSegment = SIZE_MAX;

struct Frame {
  Ctx ctx;
  int8_t key = -1;   // objects: the key whose value is being read
  bool begun = true; // reflectance entries: their shader was begun
  bool selected = false;
  LayerContent content = LayerContent::Nothing;
  uint32_t seen = 0;           // objects: a bit per key met
  int32_t slot = 0;            // channel / reflectance entry / layer index of this frame
  int32_t type = 0;            // node type, plug-in type code, layer kind
  int32_t number = 0;          // plug-in id, layer value
  uint64_t count = 0;          // arrays: elements so far
  size_t segment = kNoSegment; // path tree node of the current key or element
  void* item = nullptr;        // the sink's node (or layer)
  std::string name;
};

// Key paths of pending references as a tree shared by prefix: a reference
// stores one id, and each open frame adds at most one segment per key or
// element, so a ref per level of a deep chain costs linear space.
struct Segment {
  size_t parent;      // 0: the root (empty path)
  const char* key;    // null: an array element
  uint64_t index = 0; // the element's index
};

struct PendingRef {
  void* holder; // material (entry `slot`) or layer (slot -1)
  int32_t slot;
  size_t segment;
  std::string uid;
};

struct UidTarget {
  void* item;
  bool shader;
};

// ---- the grammar --------------------------------------------------------------

class Grammar : public nlohmann::json_sax<json> {
public:
  explicit Grammar(SceneSink& sink) : sink_(sink) { segments_.push_back({0, nullptr, 0}); }

  std::string error;

  // After the parse: resolves references; false with `error` on a bad one.
  bool Finish() {
    if (!sawRoot_)
      return Fail("", "expected an object");
    for (const PendingRef& ref : refs_) {
      auto it = uids_.find(ref.uid);
      if (it == uids_.end())
        return FailAt(ref.segment, "no node has uid \"" + Printable(ref.uid) + "\"");
      if (!it->second.shader)
        return FailAt(ref.segment, "uid \"" + Printable(ref.uid) + "\" does not name a shader");
      sink_.Link(ref.holder, ref.slot, it->second.item);
    }
    for (const auto& [uid, target] : uids_)
      sink_.Uid(target.item, uid);
    return true;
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
    integer_ = value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
    return Value(Kind::Integer);
  }
  bool number_float(number_float_t, const string_t&) override { return Value(Kind::Float); }
  // Swapped, not moved: both readers' buffers keep their storage.
  bool string(string_t& value) override {
    if (value.size() > kMaxStringBytes)
      return TooLong(Token::String);
    string_.swap(value);
    return Value(Kind::String);
  }
  bool binary(binary_t&) override { return Value(Kind::Other); }
  bool start_object(std::size_t) override { return Value(Kind::Object); }
  bool start_array(std::size_t) override { return Value(Kind::Array); }
  bool end_array() override { return Pop(); }
  bool end_object() override { return EndObject() && Pop(); }

  bool key(string_t& name) override { return Key(name); }
  // A key is only compared (and quoted in an error): a view will do.
  bool Key(std::string_view name) {
    if (name.size() > kMaxStringBytes)
      return TooLong(Token::Key);
    Frame& f = stack_.back();
    const KeyTable keys = KeysOf(f.ctx);
    int index = -1;
    for (int i = 0; i < keys.count && index < 0; ++i)
      if ((keys.allowed & (1u << i)) && name == keys.names[i])
        index = i;
    if (index < 0)
      return Fail(Join(Path(), Printable(name)),
                  f.ctx == Ctx::Channels ? "channel index must be 0 to 14" : "unknown key");
    SetKey(f, int8_t(index));
    if (f.seen & (1u << index))
      return Fail(Path(), "duplicate key");
    f.seen |= 1u << index;
    if (f.ctx == Ctx::ReflEntry && (f.seen & (1u << kRef)) && f.seen != (1u << kRef))
      return Fail(Path(), "a reference entry has no other keys");
    if (f.ctx == Ctx::Layer) {
      const uint32_t contents = f.seen & ((1u << kLayerShader) | (1u << kLayerRef) | (1u << kLayerValue));
      if (contents & (contents - 1))
        return Fail(Path(), "a layer holds only one of shader, ref and value");
    }
    return true;
  }

  // A token beyond its bound, the one being read: a key of the innermost
  // object (named by the object's path) or the value about to come.
  enum class Token { String, Key, Number };
  bool TooLong(Token token) {
    switch (token) {
    case Token::Key: return Fail(Path(), "a key longer than " + std::to_string(kMaxStringBytes) + " bytes");
    case Token::String:
      return Fail(Path(true), "a string longer than " + std::to_string(kMaxStringBytes) + " bytes");
    case Token::Number:
      return Fail(Path(true), "a number longer than " + std::to_string(kMaxNumberChars) + " characters");
    }
    return false;
  }
  // The reading stopped inside a string: a key's when the innermost object
  // waits for one.
  bool InKey() const { return !stack_.empty() && !IsArray(stack_.back().ctx) && stack_.back().key < 0; }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    error = PathOrTop() + ": invalid JSON: " + what;
    return false;
  }

private:
  enum class Kind { Null, Bool, Integer, Float, String, Object, Array, Other };

  // ---- errors and paths ----

  bool Fail(const std::string& path, const std::string& message) {
    error = (path.empty() ? "(top level)" : path) + ": " + message;
    return false;
  }
  bool FailAt(size_t segment, const std::string& message) { return Fail(Render(segment), message); }

  // Keys are quoted in errors as read, control characters made visible.
  static std::string Printable(std::string_view key) {
    std::string out;
    for (char c : key)
      out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out;
  }

  static std::string Join(std::string path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

  // The literals are null-terminated.
  static const char* KeyName(const Frame& f) { return KeysOf(f.ctx).names[f.key].data(); }

  // `next`: an innermost array names the element about to come, not the last.
  std::string Path(bool next = false) const {
    std::string path;
    for (const Frame& f : stack_) {
      if (IsArray(f.ctx)) {
        if (next && &f == &stack_.back())
          path += "[" + std::to_string(f.count) + "]";
        else if (f.count > 0)
          path += "[" + std::to_string(f.count - 1) + "]";
      } else if (f.key >= 0) {
        path = Join(std::move(path), KeyName(f));
      }
    }
    return path;
  }

  std::string PathOrTop() const {
    std::string path = Path();
    return path.empty() ? "(top level)" : path;
  }

  // The segment of the current path, made for the frames that lack one.
  size_t PathSegment() {
    size_t i = stack_.size();
    while (i > 0 && stack_[i - 1].segment == kNoSegment)
      --i;
    size_t id = i > 0 ? stack_[i - 1].segment : 0;
    for (; i < stack_.size(); ++i) {
      Frame& f = stack_[i];
      if (IsArray(f.ctx) && f.count > 0) {
        segments_.push_back({id, nullptr, f.count - 1});
        id = segments_.size() - 1;
      } else if (!IsArray(f.ctx) && f.key >= 0) {
        segments_.push_back({id, KeyName(f), 0});
        id = segments_.size() - 1;
      }
      f.segment = id;
    }
    return id;
  }

  std::string Render(size_t segment) const {
    std::vector<const Segment*> chain;
    for (; segment != 0; segment = segments_[segment].parent)
      chain.push_back(&segments_[segment]);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      path = (*it)->key != nullptr ? Join(std::move(path), (*it)->key)
                                   : path + "[" + std::to_string((*it)->index) + "]";
    return path;
  }

  static void SetKey(Frame& f, int8_t key) {
    f.key = key;
    f.segment = kNoSegment;
  }

  // ---- checks on values ----

  bool Expect(Kind got, Kind want, const char* what) {
    return got == want ? true : Fail(Path(), std::string("expected ") + what);
  }

  bool Int(Kind got, int64_t low, int64_t high, int32_t& out) {
    if (got != Kind::Integer)
      return Fail(Path(), "expected an integer");
    if (integer_ < low || integer_ > high)
      return Fail(Path(), "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
    out = int32_t(integer_);
    return true;
  }

  bool ObjectOrNull(Kind kind) {
    return kind == Kind::Null || kind == Kind::Object ? true : Fail(Path(), "expected an object or null");
  }

  bool Require(const Frame& f, std::initializer_list<int> keys) {
    for (int key : keys)
      if (!(f.seen & (1u << key)))
        return Fail(Path(), std::string("missing key \"") + std::string(KeysOf(f.ctx).names[key]) + "\"");
    return true;
  }

  // ---- the stack ----

  Frame& Push(Ctx ctx, void* item) {
    Frame& f = stack_.emplace_back();
    f.ctx = ctx;
    f.item = item;
    return f;
  }

  // The frame under the top one (the array that holds an element).
  Frame& Below() { return stack_[stack_.size() - 2]; }

  bool Pop() {
    stack_.pop_back();
    if (!stack_.empty() && !IsArray(stack_.back().ctx))
      SetKey(stack_.back(), -1);
    return true;
  }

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
      ++f.count;
      f.segment = kNoSegment;
      return Element(f, kind);
    }
    const bool ok = Member(f, kind);
    // A scalar ends its key; a container keeps it until it is closed.
    if (ok && kind != Kind::Object && kind != Kind::Array)
      SetKey(stack_.back(), -1);
    return ok;
  }

  // ---- array elements ----

  bool Element(Frame& f, Kind kind) {
    switch (f.ctx) {
    case Ctx::PluginArr:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      Push(Ctx::Plugin, nullptr);
      return true;
    case Ctx::ObjectArr: return NodeElement(f, kind, Ctx::Object, NodeKind::Object);
    case Ctx::TagArr: return NodeElement(f, kind, Ctx::Tag, NodeKind::Tag);
    case Ctx::MaterialArr: return NodeElement(f, kind, Ctx::Material, NodeKind::Material);
    case Ctx::VideopostArr: return NodeElement(f, kind, Ctx::Videopost, NodeKind::Videopost);
    case Ctx::LayerArr: {
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      const int32_t index = ElementIndex(f);
      if (index < 0)
        return false;
      void* layer = sink_.BeginLayer(f.item);
      Push(Ctx::Layer, layer).slot = index;
      return true;
    }
    case Ctx::ReflArr: {
      if (!ObjectOrNull(kind))
        return false;
      const int32_t index = ElementIndex(f);
      if (index < 0)
        return false;
      sink_.AddReflectanceEntry(f.item);
      if (kind == Kind::Object) {
        Frame& entry = Push(Ctx::ReflEntry, nullptr);
        entry.slot = index;
        entry.begun = false; // a shader, or a reference: the first key tells
      }
      return true;
    }
    default: return false;
    }
  }

  bool NodeElement(Frame& f, Kind kind, Ctx ctx, NodeKind node) {
    if (!Expect(kind, Kind::Object, "an object"))
      return false;
    Push(ctx, sink_.BeginNode(node, f.item, Held::List, 0));
    return true;
  }

  // Layers and reflectance entries are indexed by an int32 in the host's
  // model and at the boundary.
  int32_t ElementIndex(const Frame& f) {
    if (f.count - 1 > uint64_t(INT32_MAX)) {
      Fail(Path(), "more than 2147483648 entries");
      return -1;
    }
    return int32_t(f.count - 1);
  }

  // ---- object members, one handler per context ----

  bool Member(Frame& f, Kind kind) {
    switch (f.ctx) {
    case Ctx::Root: return RootMember(f, RootKey(f.key), kind);
    case Ctx::Plugin: return PluginMember(f, PluginKey(f.key), kind);
    case Ctx::Object: return ObjectMember(f, NodeKey(f.key), kind);
    case Ctx::Material: return MaterialMember(f, NodeKey(f.key), kind);
    case Ctx::Tag:
    case Ctx::Videopost: return NodeMember(f, NodeKey(f.key), kind);
    case Ctx::Shader: return ShaderMember(f, NodeKey(f.key), kind);
    case Ctx::ReflEntry: return ReflEntryMember(f, NodeKey(f.key), kind);
    case Ctx::Channels: return ChannelMember(f, f.key, kind);
    case Ctx::Layer: return LayerMember(f, LayerKey(f.key), kind);
    case Ctx::RenderSettings: return RenderMember(f, RenderKey(f.key), kind);
    default: return false;
    }
  }

  bool ArrayMember(Kind kind, Ctx ctx, void* item) {
    if (!Expect(kind, Kind::Array, "an array"))
      return false;
    Push(ctx, item);
    return true;
  }

  bool RootMember(Frame&, RootKey key, Kind kind) {
    switch (key) {
    case kPlugins: return ArrayMember(kind, Ctx::PluginArr, nullptr);
    case kObjects: return ArrayMember(kind, Ctx::ObjectArr, nullptr);
    case kMaterials: return ArrayMember(kind, Ctx::MaterialArr, nullptr);
    case kRenderSettings:
      if (!ObjectOrNull(kind))
        return false;
      if (kind == Kind::Null) {
        sink_.NoRenderSettings();
        return true;
      }
      Push(Ctx::RenderSettings, sink_.RenderSettings());
      return true;
    }
    return false;
  }

  bool PluginMember(Frame& f, PluginKey key, Kind kind) {
    switch (key) {
    // Plug-in ids are positive in every host; the type code is whatever the
    // host's registry holds (any 32-bit integer).
    case kPluginId: return Int(kind, 0, INT32_MAX, f.number);
    case kPluginCode: return Int(kind, INT32_MIN, INT32_MAX, f.type);
    case kPluginName:
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      f.name = std::move(string_);
      return true;
    }
    return false;
  }

  // name, type and uid: every node has them.
  bool NodeMember(Frame& f, NodeKey key, Kind kind) {
    switch (key) {
    case kName:
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      f.name = std::move(string_);
      return true;
    case kType: return Int(kind, 0, INT32_MAX, f.type); // a type id is a plug-in id
    case kUid: {
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      const bool shader = f.ctx == Ctx::Shader || f.ctx == Ctx::ReflEntry;
      if (!uids_.try_emplace(string_, UidTarget{f.item, shader}).second)
        return Fail(Path(), "duplicate uid \"" + Printable(string_) + "\"");
      return true;
    }
    default: return false;
    }
  }

  bool Selected(Frame& f, Kind kind) {
    if (kind != Kind::Bool)
      return Fail(Path(), "expected true or false");
    f.selected = boolean_;
    return true;
  }

  bool ObjectMember(Frame& f, NodeKey key, Kind kind) {
    switch (key) {
    case kSelected: return Selected(f, kind);
    case kTags: return ArrayMember(kind, Ctx::TagArr, f.item);
    case kChildren: return ArrayMember(kind, Ctx::ObjectArr, f.item);
    default: return NodeMember(f, key, kind);
    }
  }

  bool MaterialMember(Frame& f, NodeKey key, Kind kind) {
    switch (key) {
    case kSelected: return Selected(f, kind);
    case kChannels:
      if (!Expect(kind, Kind::Object, "an object"))
        return false;
      Push(Ctx::Channels, f.item);
      return true;
    case kReflectance:
      if (!Expect(kind, Kind::Array, "an array"))
        return false;
      sink_.AddChannel(f.item, 3); // reflectance lives in channel 3
      Push(Ctx::ReflArr, f.item);
      return true;
    default: return NodeMember(f, key, kind);
    }
  }

  bool ShaderMember(Frame& f, NodeKey key, Kind kind) {
    if (key == kLayers)
      return ArrayMember(kind, Ctx::LayerArr, f.item);
    return NodeMember(f, key, kind);
  }

  // A reflectance entry is {"ref": uid} or a shader owned by the material.
  bool ReflEntryMember(Frame& f, NodeKey key, Kind kind) {
    if (key == kRef) {
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      refs_.push_back({Below().item, f.slot, PathSegment(), std::move(string_)});
      return true;
    }
    if (!f.begun) {
      f.item = sink_.BeginNode(NodeKind::Shader, Below().item, Held::Reflectance, f.slot);
      f.begun = true;
    }
    return ShaderMember(f, key, kind);
  }

  bool ChannelMember(Frame& f, int index, Kind kind) {
    if (!ObjectOrNull(kind))
      return false;
    sink_.AddChannel(f.item, index);
    if (kind == Kind::Object)
      Push(Ctx::Shader, sink_.BeginNode(NodeKind::Shader, f.item, Held::Channel, index));
    return true;
  }

  // The layer shader whose layers these are: two frames down (layer array).
  bool LayerMember(Frame& f, LayerKey key, Kind kind) {
    switch (key) {
    case kLayerKind: return Int(kind, INT32_MIN, INT32_MAX, f.type); // the host's int32 parameter
    case kLayerValue: f.content = LayerContent::Value; return Int(kind, INT32_MIN, INT32_MAX, f.number);
    case kLayerRef:
      if (!Expect(kind, Kind::String, "a string"))
        return false;
      f.content = LayerContent::Link;
      refs_.push_back({f.item, -1, PathSegment(), std::move(string_)});
      return true;
    case kLayerShader:
      if (!ObjectOrNull(kind))
        return false;
      f.content = LayerContent::Link;
      if (kind == Kind::Object)
        Push(Ctx::Shader, sink_.BeginNode(NodeKind::Shader, Below().item, Held::Layer, f.slot));
      return true;
    }
    return false;
  }

  bool RenderMember(Frame& f, RenderKey key, Kind kind) {
    switch (key) {
    case kVideoposts: return ArrayMember(kind, Ctx::VideopostArr, f.item);
    }
    return false;
  }

  // ---- objects closing, one handler per context ----

  bool EndObject() {
    Frame& f = stack_.back();
    SetKey(f, -1);
    switch (f.ctx) {
    case Ctx::Plugin: return EndPlugin(f);
    case Ctx::Object:
    case Ctx::Tag:
    case Ctx::Material:
    case Ctx::Videopost: return EndNode(f);
    case Ctx::Shader: return EndShader(f);
    case Ctx::ReflEntry: return (f.seen & (1u << kRef)) ? true : EndShader(f);
    case Ctx::Layer: return EndLayer(f);
    default: return true;
    }
  }

  bool EndPlugin(Frame& f) {
    if (!Require(f, {kPluginId, kPluginCode, kPluginName}))
      return false;
    const uint64_t pair = (uint64_t(uint32_t(f.number)) << 32) | uint32_t(f.type);
    if (!pluginPairs_.insert(pair).second)
      return Fail(Path(),
                  "duplicate plug-in " + std::to_string(f.number) + " of type " + std::to_string(f.type));
    sink_.Plugin(f.number, f.type, f.name);
    return true;
  }

  static NodeKind KindOf(Ctx ctx) {
    switch (ctx) {
    case Ctx::Object: return NodeKind::Object;
    case Ctx::Tag: return NodeKind::Tag;
    case Ctx::Material: return NodeKind::Material;
    case Ctx::Videopost: return NodeKind::Videopost;
    default: return NodeKind::Shader;
    }
  }

  bool EndNode(Frame& f) {
    if (!Require(f, {kName, kType}))
      return false;
    sink_.EndNode(f.item, KindOf(f.ctx), f.type, f.name, f.selected);
    return true;
  }

  bool EndShader(Frame& f) {
    if (!Require(f, {kName, kType}))
      return false;
    if (f.type != OX_TYPE_LAYER_SHADER && (f.seen & (1u << kLayers))) {
      SetKey(f, kLayers);
      return Fail(Path(), "only a layer shader (type 1011123) has layers");
    }
    sink_.EndNode(f.item, NodeKind::Shader, f.type, f.name, f.selected);
    return true;
  }

  bool EndLayer(Frame& f) {
    if (!Require(f, {kLayerKind}))
      return false;
    if (f.type != OX_LAYER_KIND_SHADER)
      for (int key : {kLayerShader, kLayerRef, kLayerValue})
        if (f.seen & (1u << key)) {
          SetKey(f, int8_t(key));
          return Fail(Path(), "only a layer of kind 2 holds a shader, ref or value");
        }
    sink_.EndLayer(f.item, f.type, f.content, f.number);
    return true;
  }

  SceneSink& sink_;
  std::vector<Frame> stack_;
  std::vector<Segment> segments_;
  std::vector<PendingRef> refs_;
  std::unordered_map<std::string, UidTarget> uids_;
  std::unordered_set<uint64_t> pluginPairs_;
  bool sawRoot_ = false;
  bool boolean_ = false;
  int64_t integer_ = 0;
  std::string string_;
};

// ---- nlohmann's input ---------------------------------------------------------------

// What nlohmann's reader reads: a file a chunk at a time, or a text, handed
// on through a scan that ends the input early where a string or a number
// grows beyond its bound, or where a NUL byte stands outside a string (the
// reader would take it for the end of its input and drop what follows). The
// reader then meets the end of its input there; Stopped() says why once it
// did (a stop it never reached, being refused before, says nothing).
// nlohmann's stream adapter takes a character at a time through sbumpc(),
// which stays inline until a chunk runs out.
class JsonInput final : public std::streambuf {
public:
  enum class Stop : uint8_t { None, String, Number, Nul };

  explicit JsonInput(std::FILE* file) : file_(file), buffer_(kReadChunk) {}
  explicit JsonInput(std::string_view text) : text_(text) {}

  int ReadError() const { return readError_; } // errno of a failed read, 0 if none
  Stop Stopped() const { return reached_ ? stop_ : Stop::None; }
  // Where a NUL stopped it, counted as nlohmann counts: lines from 1,
  // columns in bytes from 1.
  uint64_t StopLine() const { return lines_ + 1; }
  uint64_t StopColumn() const { return stopAt_ - lineStart_ + 1; }

protected:
  int_type underflow() override {
    if (stop_ != Stop::None) {
      reached_ = true;
      return traits_type::eof();
    }
    char* data = nullptr;
    size_t got = 0;
    if (file_ != nullptr) {
      got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      if (got == 0 && std::ferror(file_) != 0)
        readError_ = errno;
      data = buffer_.data();
    } else {
      got = std::min(text_.size(), kReadChunk);
      data = const_cast<char*>(text_.data()); // only ever read
      text_.remove_prefix(got);
    }
    const size_t handed = Scan(data, got);
    if (handed == 0) {
      reached_ = stop_ != Stop::None;
      return traits_type::eof();
    }
    setg(data, data, data + handed);
    return traits_type::to_int_type(data[0]);
  }

private:
  // A string's escapes decode to at least a sixth of their bytes (a six-byte
  // escape of an ASCII character is one), less an escape cut in half: beyond
  // this, the decoded string is beyond kMaxStringBytes for sure. Shorter ones
  // are measured decoded, by the grammar.
  static constexpr uint64_t kStringCut = 6 * uint64_t(kMaxStringBytes) + 16;

  static bool NumberByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  // The bytes of `data` up to the first stop (all when there is none).
  size_t Scan(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (inString_) {
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          inString_ = false;
          token_ = 0;
          continue;
        }
        if (++token_ > kStringCut)
          return StopAt(Stop::String, i);
      } else if (c == '"') {
        inString_ = true;
        token_ = 0;
      } else if (NumberByte(c)) {
        if (++token_ > kMaxNumberChars)
          return StopAt(Stop::Number, i);
      } else {
        token_ = 0;
        if (c == '\n') {
          ++lines_;
          lineStart_ = scanned_ + i + 1;
        } else if (c == '\0') {
          return StopAt(Stop::Nul, i);
        }
      }
    }
    scanned_ += size;
    return size;
  }

  size_t StopAt(Stop stop, size_t i) {
    stop_ = stop;
    stopAt_ = scanned_ + i;
    scanned_ += i;
    return i;
  }

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::string_view text_;
  int readError_ = 0;
  // The scan: inside a string (after a backslash), the length of the string
  // or number being read, lines and where the last one starts.
  bool inString_ = false;
  bool escaped_ = false;
  uint64_t token_ = 0;
  uint64_t scanned_ = 0;
  uint64_t lines_ = 0;
  uint64_t lineStart_ = 0;
  uint64_t stopAt_ = 0;
  Stop stop_ = Stop::None;
  bool reached_ = false;
};

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// nlohmann's reading: false with `error` on any fault, the stops of the input
// said as what they are.
bool Parse(SceneSink& sink, JsonInput& input, std::string& error) {
  Grammar grammar(sink);
  bool parsed = false;
  {
    std::istream stream(&input);
    parsed = json::sax_parse(stream, &grammar, json::input_format_t::json, true);
  }
  if (input.ReadError() != 0) { // it ended the input early: say why, not what the parser made of it
    error = std::strerror(input.ReadError());
    return false;
  }
  switch (input.Stopped()) {
  case JsonInput::Stop::None: break;
  case JsonInput::Stop::String:
    grammar.TooLong(grammar.InKey() ? Grammar::Token::Key : Grammar::Token::String);
    error = grammar.error;
    return false;
  case JsonInput::Stop::Number:
    grammar.TooLong(Grammar::Token::Number);
    error = grammar.error;
    return false;
  case JsonInput::Stop::Nul: {
    // The reader met the end of its input at the NUL: say what stood there.
    const std::string nul = "unexpected NUL byte";
    if (parsed) {
      error = "(top level): invalid JSON: parse error at line " + std::to_string(input.StopLine()) +
              ", column " + std::to_string(input.StopColumn()) + ": syntax error while parsing value - " +
              nul + "; expected end of input";
      return false;
    }
    error = grammar.error.empty() ? "(top level): invalid JSON" : grammar.error;
    if (const size_t at = error.find("unexpected end of input"); at != std::string::npos)
      error.replace(at, std::strlen("unexpected end of input"), nul);
    return false;
  }
  }
  if (parsed && grammar.Finish())
    return true;
  error = grammar.error.empty() ? "(top level): invalid JSON" : grammar.error;
  return false;
}

// ---- the faster reading -------------------------------------------------------------

// RapidJSON's input stream over a file read in chunks, or over a text. Like
// RapidJSON's own streams it answers '\0' at the end; AtEnd() tells the end
// from a NUL byte in the input.
class QuickInput {
public:
  using Ch = char;
  explicit QuickInput(std::FILE* file) : file_(file), buffer_(kChunk) {}
  explicit QuickInput(std::string_view text)
      : chunk_(text.data()), next_(text.data()), end_(text.data() + text.size()) {}

  [[gnu::always_inline]] Ch Peek() const { return next_ != end_ || Fill() ? *next_ : '\0'; }
  [[gnu::always_inline]] Ch Take() {
    const Ch c = Peek();
    if (next_ != end_)
      ++next_;
    return c;
  }
  size_t Tell() const { return taken_ + size_t(next_ - chunk_); }

  // JSON whitespace up to the next other byte, chunk by chunk.
  void SkipSpaces() {
    do {
      while (next_ != end_ && (*next_ == ' ' || *next_ == '\n' || *next_ == '\r' || *next_ == '\t'))
        ++next_;
    } while (next_ == end_ && Fill());
  }
  // A string's bytes up to its next quote, backslash or control character,
  // copied to `out` in runs (called before every escape too). A string
  // beyond kMaxStringBytes ends the input: the reading is refused, long
  // before RapidJSON's 32-bit count of its length could wrap, and the exact
  // reader says why.
  template <class Out> void CopyPlainRun(Out& out) {
    do {
      if (out.Length() > kMaxStringBytes)
        return Cut();
      const char* run = next_;
      while (next_ != end_ && *next_ != '"' && *next_ != '\\' && static_cast<unsigned char>(*next_) >= 0x20)
        ++next_;
      if (next_ != run)
        std::memcpy(out.Push(rapidjson::SizeType(next_ - run)), run, size_t(next_ - run));
    } while (next_ == end_ && Fill());
  }
  bool AtEnd() const { return next_ == end_ && !Fill(); }
  bool ReadFailed() const { return readFailed_; }
  void Cut() {
    file_ = nullptr;
    next_ = end_;
  }

  // RapidJSON's in-place reading writes to its input; the reader compiles
  // those calls whatever its flags say, but they never run here.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

private:
  static constexpr size_t kChunk = size_t(1) << 20;

  bool Fill() const {
    if (file_ == nullptr)
      return false;
    taken_ += size_t(end_ - chunk_);
    const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    readFailed_ = readFailed_ || (got == 0 && std::ferror(file_) != 0);
    chunk_ = next_ = buffer_.data();
    end_ = chunk_ + got;
    return got != 0;
  }

  std::FILE* file_ = nullptr;
  mutable std::vector<char> buffer_;
  mutable const char* chunk_ = nullptr;
  mutable const char* next_ = nullptr;
  mutable const char* end_ = nullptr;
  mutable size_t taken_ = 0;
  mutable bool readFailed_ = false;
};

} // namespace
} // namespace standin::scene

// RapidJSON's own hooks for faster streams (its in-memory streams have
// theirs): whitespace skipped and plain string runs copied a chunk at a time
// instead of a byte per call.
namespace rapidjson {
using QuickReader = GenericReader<UTF8<>, UTF8<>, CrtAllocator>;
template <> inline void SkipWhitespace(standin::scene::QuickInput& is) {
  is.SkipSpaces();
}
template <>
template <>
inline void QuickReader::ScanCopyUnescapedString(standin::scene::QuickInput& is, StackStream<char>& os) {
  is.CopyPlainRun(os);
}

// The reader's stack starts without storage, and RapidJSON 1.1's test for
// room adds to its null top (undefined, and what UBSan reports on the first
// push); the same test by the room left, which is defined from the start.
// The reader pushes only characters and counts.
namespace internal {
template <> template <> inline void Stack<CrtAllocator>::Reserve<char>(size_t count) {
  if (RAPIDJSON_UNLIKELY(static_cast<size_t>(stackEnd_ - stackTop_) < sizeof(char) * count))
    Expand<char>(count);
}
template <> template <> inline void Stack<CrtAllocator>::Reserve<SizeType>(size_t count) {
  if (RAPIDJSON_UNLIKELY(static_cast<size_t>(stackEnd_ - stackTop_) < sizeof(SizeType) * count))
    Expand<SizeType>(count);
}
} // namespace internal
} // namespace rapidjson

namespace standin::scene {
namespace {

// Hands RapidJSON's events to the grammar as nlohmann's reader hands them.
class QuickEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, QuickEvents> {
public:
  explicit QuickEvents(Grammar& grammar) : grammar_(grammar) {}

  bool Null() { return grammar_.null(); }
  bool Bool(bool value) { return grammar_.boolean(value); }
  bool Int(int value) { return grammar_.number_integer(value); }
  bool Uint(unsigned value) { return grammar_.number_unsigned(value); }
  bool Int64(int64_t value) { return grammar_.number_integer(value); }
  bool Uint64(uint64_t value) { return grammar_.number_unsigned(value); }
  // No value of the grammar is a fraction: the exact reading says why.
  bool Double(double) { return false; }
  bool RawNumber(const Ch*, rapidjson::SizeType, bool) { return false; }
  bool String(const Ch* text, rapidjson::SizeType length, bool) {
    if (!ValidUtf8(text, length))
      return false;
    text_.assign(text, length);
    return grammar_.string(text_);
  }
  bool Key(const Ch* text, rapidjson::SizeType length, bool) {
    return ValidUtf8(text, length) && grammar_.Key(std::string_view(text, length));
  }
  bool StartObject() { return grammar_.start_object(std::size_t(-1)); }
  bool EndObject(rapidjson::SizeType) { return grammar_.end_object(); }
  bool StartArray() { return grammar_.start_array(std::size_t(-1)); }
  bool EndArray(rapidjson::SizeType) { return grammar_.end_array(); }

private:
  // What RapidJSON decoded must be valid UTF-8, as nlohmann requires of
  // every string: checked here, after the decoding, rather than byte by byte
  // in the reader (most text is ASCII). That also refuses what nlohmann
  // refuses of escapes: a \uDC00 to \uDFFF that no high surrogate precedes
  // decodes to ED A0-BF .., which valid UTF-8 never holds.
  static bool ValidUtf8(const Ch* text, rapidjson::SizeType length) {
    const char* end = text + length;
    const char* wide = text;
    // Eight bytes at a time while they are ASCII.
    for (uint64_t word = 0; end - wide >= 8; wide += 8) {
      std::memcpy(&word, wide, 8);
      if (word & 0x8080808080808080u)
        break;
    }
    while (wide != end && static_cast<unsigned char>(*wide) < 0x80)
      ++wide;
    if (wide == end)
      return true;
    for (const char* p = wide; (p = static_cast<const char*>(std::memchr(p, 0xED, size_t(end - p)))); ++p)
      if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)
        return false;
    rapidjson::MemoryStream bytes(wide, size_t(end - wide));
    struct Discard {
      void Put(char) {}
    } checked;
    while (bytes.Tell() < size_t(end - wide))
      if (!rapidjson::UTF8<>::Validate(bytes, checked))
        return false;
    return true;
  }

  Grammar& grammar_;
  std::string text_;
};

// The whole reading by RapidJSON: true when it accepted the input and the
// grammar the scene. Iterative (a deep file does not deepen the call stack),
// UTF-8 checked by the events, and nothing but JSON whitespace after the
// document.
bool QuickParse(SceneSink& sink, QuickInput& input) {
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;
  Grammar grammar(sink);
  QuickEvents events(grammar);
  rapidjson::Reader reader;
  if (reader.Parse<kFlags>(input, events).IsError())
    return false;
  while (!input.AtEnd())
    if (const char c = input.Take(); c != ' ' && c != '\t' && c != '\n' && c != '\r')
      return false;
  return !input.ReadFailed() && grammar.Finish();
}

} // namespace

bool ReadSceneText(std::string_view text, SceneSink& sink, std::string& error) {
  if (sink.CanRestart()) {
    QuickInput input(text);
    if (QuickParse(sink, input))
      return true;
    sink.Restart();
  }
  JsonInput input(text);
  return Parse(sink, input, error);
}

bool ReadSceneFile(const std::string& path, SceneSink& sink, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(platform::FsPath(path), ec)) {
    error = "is a directory";
    return false;
  }
  std::unique_ptr<std::FILE, CloseFile> file(platform::OpenFile(path, "rb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  // The faster reading needs a second pass when it refuses: only a file that
  // can go back to its start (not a pipe) gets it.
  if (sink.CanRestart() && std::fseek(file.get(), 0, SEEK_SET) == 0) {
    QuickInput input(file.get());
    if (QuickParse(sink, input))
      return true;
    sink.Restart();
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
      error = std::strerror(errno);
      return false;
    }
    std::clearerr(file.get());
  }
  JsonInput input(file.get());
  return Parse(sink, input, error);
}

} // namespace standin::scene
