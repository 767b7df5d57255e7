// The scene-file reader: RapidJSON's SAX reader finds the tokens, the grammar
// below checks them against the format's table (scene_format.h) and tells the
// sink what the file holds. scene_reader.h says what it promises.
#include "scene/scene_reader.h"

#include "platform/platform.h"
#include "scene/json_syntax.h"
#include "scene/scene_format.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <rapidjson/reader.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// In a string, after each code point RapidJSON checks (and takes and puts)
// one at a time, the plain ASCII bytes that follow in the chunk go at once:
// the same bytes taken, put and refused where they would have been.
template <>
template <>
inline bool
rapidjson::Transcoder<rapidjson::UTF8<>, rapidjson::UTF8<>>::Validate(standin::scene::JsonInput& is,
                                                                      standin::scene::JsonInput& os) {
  if (!UTF8<>::Validate(is, os))
    return false;
  is.TakePlain();
  return true;
}

namespace standin::scene {
namespace {

using namespace format;
using Code = SceneErrorCode;

enum class Kind : uint8_t { Null, Bool, Integer, Float, String, Object, Array };

constexpr size_t kNoSegment = SIZE_MAX;

// One open JSON container: an object of a context, or a list of them.
struct Frame {
  Ctx ctx = Ctx::Root;
  bool list = false;           // an array of `ctx` objects
  bool nullable = false;       // a list: of objects and nulls
  bool begun = true;           // a reflectance entry: its shader was begun
  int8_t row = -1;             // an object: the row whose value is being read
  uint32_t seen = 0;           // an object: a bit per row met
  uint64_t count = 0;          // a list: elements so far
  size_t segment = kNoSegment; // path tree: the current key or element
  void* item = nullptr;        // the sink's node or layer; a list: its holder
  void* owner = nullptr;       // a layer: its layer shader; a reflectance entry: its material
  int32_t slot = 0;            // the channel, reflectance entry or layer this object fills
  size_t names = 0;            // the grammar's name buffer as this frame found it
  // What the object said so far.
  size_t nameAt = 0, nameSize = 0;
  bool selected = false;
  int32_t type = 0; // a node's type id
  int32_t pluginId = 0, pluginCode = 0;
  int32_t layerKind = 0, layerValue = 0;
  LayerContent content = LayerContent::Nothing;
};

// Key paths of pending references as a tree shared by prefix: a reference
// stores one id, and each open frame adds at most one segment per key or
// element, so a ref per level of a deep chain costs linear space.
struct Segment {
  size_t parent;          // 0: the root (empty path)
  Word word = Word::None; // None: an array element
  uint64_t index = 0;     // the element's index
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

NodeKind NodeKindOf(Ctx ctx) {
  switch (ctx) {
  case Ctx::Object: return NodeKind::Object;
  case Ctx::Tag: return NodeKind::Tag;
  case Ctx::Material: return NodeKind::Material;
  case Ctx::Videopost: return NodeKind::Videopost;
  default: return NodeKind::Shader;
  }
}

// Keys and uids are quoted in errors as read, control characters made visible.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20)
      c = '?';
  return out;
}

std::string Join(std::string path, std::string_view key) {
  if (!path.empty())
    path += '.';
  return path.append(key);
}

constexpr uint32_t Bit(Ctx ctx, Word word) {
  return 1u << RowIndex(ctx, word);
}
constexpr uint32_t kRefOnly = Bit(Ctx::ReflEntry, Word::Ref);
constexpr uint32_t kLayerContents =
    Bit(Ctx::Layer, Word::Shader) | Bit(Ctx::Layer, Word::Ref) | Bit(Ctx::Layer, Word::Value);

// ---- the grammar --------------------------------------------------------------

class Grammar {
public:
  explicit Grammar(SceneSink& sink) : sink_(sink) { segments_.push_back({0}); }

  SceneError error;

  // The value about to be read (scalars are handed over first).
  void SetBool(bool value) { boolean_ = value; }
  void SetInteger(int64_t value) { integer_ = value; }
  void SetString(std::string_view value) { string_ = value; }

  bool Value(Kind kind);
  bool Key(std::string_view name);
  bool EndObject() { return CloseObject() && Pop(); }
  bool EndArray() { return Pop(); }
  // After the whole file: resolves references; false with `error` on a bad one.
  bool Finish();

  // A token beyond its bound, the one being read: a key of the innermost
  // object (named by the object's path) or the value about to come.
  enum class Token { String, Key, Number };
  bool TooLong(Token token);
  // The reading stopped inside a string: a key's when the innermost object
  // waits for one.
  bool InKey() const { return !stack_.empty() && !stack_.back().list && stack_.back().row < 0; }
  bool Fail(Code code, std::string path, std::string arg0 = {}, std::string arg1 = {});
  // Where a syntax error stands: the innermost key or element.
  std::string PathOrTop() const { return Path(); }
  // What follows a value just read: more of the innermost list or object,
  // or nothing.
  JsonAwaits AfterValue() const {
    if (stack_.empty())
      return JsonAwaits::EndOfDocument;
    return stack_.back().list ? JsonAwaits::ArrayNext : JsonAwaits::ObjectNext;
  }

private:
  // ---- paths ----
  std::string Path(bool next = false) const;
  size_t PathSegment();
  std::string Render(size_t segment) const;
  static std::string_view KeyText(const Frame& f) { return Text(ContextOf(f.ctx).rows[size_t(f.row)].word); }
  static void SetRow(Frame& f, int row) {
    f.row = int8_t(row);
    f.segment = kNoSegment;
  }

  // ---- values ----
  bool Member(Frame& f, const Row& row, Kind kind);
  bool Scalar(Frame& f, Word word);
  bool Integer(Kind kind, int64_t low, int64_t high, Code range);
  bool Uid(Frame& f);
  bool Ref(Frame& f);
  bool OpenObject(Frame& f, const Row& row);
  void OpenNull(Frame& f, const Row& row);
  bool Element(Frame& list, Kind kind);
  bool ElementIndex(const Frame& list, int32_t& index);
  bool KeyRules(Frame& f, Word word);

  // ---- closing ----
  bool CloseObject();
  bool Require(const Frame& f);
  bool EndPlugin(Frame& f);
  bool EndShader(Frame& f);
  bool EndLayer(Frame& f);
  std::string_view NameOf(const Frame& f) const {
    return std::string_view(names_).substr(f.nameAt, f.nameSize);
  }

  Frame& Push(Ctx ctx, void* item, void* owner = nullptr);
  bool Pop();

  SceneSink& sink_;
  std::vector<Frame> stack_;
  std::string names_; // the names of the open objects, innermost last
  std::vector<Segment> segments_;
  std::vector<PendingRef> refs_;
  std::unordered_map<std::string, UidTarget> uids_;
  std::unordered_set<uint64_t> pluginPairs_;
  bool sawRoot_ = false;
  bool boolean_ = false;
  int64_t integer_ = 0;
  std::string_view string_;
};

bool Grammar::Fail(Code code, std::string path, std::string arg0, std::string arg1) {
  error.code = code;
  error.path = std::move(path);
  error.args = {std::move(arg0), std::move(arg1)};
  return false;
}

bool Grammar::TooLong(Token token) {
  switch (token) {
  case Token::Key: return Fail(Code::KeyTooLong, Path(), std::to_string(kMaxStringBytes));
  case Token::String: return Fail(Code::StringTooLong, Path(true), std::to_string(kMaxStringBytes));
  case Token::Number: return Fail(Code::NumberTooLong, Path(true), std::to_string(kMaxNumberChars));
  }
  return false;
}

// `next`: an innermost list names the element about to come, not the last.
std::string Grammar::Path(bool next) const {
  std::string path;
  for (const Frame& f : stack_) {
    if (f.list) {
      if (next && &f == &stack_.back())
        path += "[" + std::to_string(f.count) + "]";
      else if (f.count > 0)
        path += "[" + std::to_string(f.count - 1) + "]";
    } else if (f.row >= 0) {
      path = Join(std::move(path), KeyText(f));
    }
  }
  return path;
}

// The segment of the current path, made for the frames that lack one.
size_t Grammar::PathSegment() {
  size_t i = stack_.size();
  while (i > 0 && stack_[i - 1].segment == kNoSegment)
    --i;
  size_t id = i > 0 ? stack_[i - 1].segment : 0;
  for (; i < stack_.size(); ++i) {
    Frame& f = stack_[i];
    if (f.list && f.count > 0) {
      segments_.push_back({id, Word::None, f.count - 1});
      id = segments_.size() - 1;
    } else if (!f.list && f.row >= 0) {
      segments_.push_back({id, ContextOf(f.ctx).rows[size_t(f.row)].word, 0});
      id = segments_.size() - 1;
    }
    f.segment = id;
  }
  return id;
}

std::string Grammar::Render(size_t segment) const {
  std::vector<const Segment*> chain;
  for (; segment != 0; segment = segments_[segment].parent)
    chain.push_back(&segments_[segment]);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    path = (*it)->word != Word::None ? Join(std::move(path), Text((*it)->word))
                                     : path + "[" + std::to_string((*it)->index) + "]";
  return path;
}

Frame& Grammar::Push(Ctx ctx, void* item, void* owner) {
  Frame& f = stack_.emplace_back();
  f.ctx = ctx;
  f.item = item;
  f.owner = owner;
  f.names = names_.size();
  return f;
}

bool Grammar::Pop() {
  names_.resize(stack_.back().names);
  stack_.pop_back();
  if (!stack_.empty() && !stack_.back().list)
    SetRow(stack_.back(), -1);
  return true;
}

bool Grammar::Value(Kind kind) {
  if (stack_.empty()) {
    if (kind != Kind::Object)
      return Fail(Code::ExpectedTopObject, "");
    sawRoot_ = true;
    Push(Ctx::Root, nullptr);
    return true;
  }
  Frame& f = stack_.back();
  if (f.list) {
    ++f.count;
    f.segment = kNoSegment;
    return Element(f, kind);
  }
  const bool ok = Member(f, ContextOf(f.ctx).rows[size_t(f.row)], kind);
  // A scalar ends its key; a container keeps it until it is closed.
  if (ok && kind != Kind::Object && kind != Kind::Array)
    SetRow(stack_.back(), -1);
  return ok;
}

bool Grammar::Key(std::string_view name) {
  if (name.size() > kMaxStringBytes)
    return TooLong(Token::Key);
  Frame& f = stack_.back();
  const Word word = WordOf(name);
  const int row = RowIndex(f.ctx, word);
  if (row < 0)
    return f.ctx == Ctx::Channels ? Fail(Code::BadChannelIndex, Join(Path(), Printable(name)),
                                         std::to_string(OX_CHANNEL_COUNT - 1))
                                  : Fail(Code::UnknownKey, Join(Path(), Printable(name)));
  SetRow(f, row);
  if (f.seen & (1u << row))
    return Fail(Code::DuplicateKey, Path());
  f.seen |= 1u << row;
  return KeyRules(f, word);
}

// The rules that tie the keys of one object together, checked as each comes.
bool Grammar::KeyRules(Frame& f, Word word) {
  if (f.ctx == Ctx::ReflEntry) {
    if ((f.seen & kRefOnly) && f.seen != kRefOnly)
      return Fail(Code::RefStandsAlone, Path());
    if (!f.begun && word != Word::Ref) { // not a reference: a shader the material owns
      f.item = sink_.BeginNode(NodeKind::Shader, f.owner, Held::Reflectance, f.slot);
      f.begun = true;
    }
  }
  if (f.ctx == Ctx::Layer) {
    const uint32_t contents = f.seen & kLayerContents;
    if (contents & (contents - 1))
      return Fail(Code::OneLayerContent, Path());
  }
  return true;
}

bool Grammar::Member(Frame& f, const Row& row, Kind kind) {
  switch (row.shape) {
  case Shape::String: return kind == Kind::String ? Scalar(f, row.word) : Fail(Code::ExpectedString, Path());
  case Shape::TypeId: return Integer(kind, 0, INT32_MAX, Code::ExpectedTypeId) && Scalar(f, row.word);
  case Shape::Int32: return Integer(kind, INT32_MIN, INT32_MAX, Code::ExpectedInt32) && Scalar(f, row.word);
  case Shape::Bool: return kind == Kind::Bool ? Scalar(f, row.word) : Fail(Code::ExpectedBool, Path());
  case Shape::Object: return kind == Kind::Object ? OpenObject(f, row) : Fail(Code::ExpectedObject, Path());
  case Shape::ObjectOrNull:
    if (kind == Kind::Null) {
      OpenNull(f, row);
      return true;
    }
    return kind == Kind::Object ? OpenObject(f, row) : Fail(Code::ExpectedObjectOrNull, Path());
  case Shape::List:
  case Shape::ListOrNull: {
    if (kind != Kind::Array)
      return Fail(Code::ExpectedArray, Path());
    if (row.word == Word::Reflectance)
      sink_.AddChannel(f.item, OX_CHANNEL_REFLECTANCE);
    Frame& list = Push(row.child, f.item);
    list.list = true;
    list.nullable = row.shape == Shape::ListOrNull;
    return true;
  }
  }
  return false;
}

bool Grammar::Integer(Kind kind, int64_t low, int64_t high, Code range) {
  if (kind != Kind::Integer)
    return Fail(Code::ExpectedInteger, Path());
  return integer_ >= low && integer_ <= high ? true : Fail(range, Path());
}

bool Grammar::Scalar(Frame& f, Word word) {
  const auto int32 = int32_t(integer_); // checked against the row's shape
  switch (word) {
  case Word::Name:
    f.nameAt = names_.size();
    f.nameSize = string_.size();
    names_ += string_;
    return true;
  case Word::Type: (f.ctx == Ctx::Plugin ? f.pluginCode : f.type) = int32; return true;
  case Word::Id: f.pluginId = int32; return true;
  case Word::Uid: return Uid(f);
  case Word::Selected: f.selected = boolean_; return true;
  case Word::Ref: return Ref(f);
  case Word::Kind: f.layerKind = int32; return true;
  case Word::Value:
    f.layerValue = int32;
    f.content = LayerContent::Value;
    return true;
  default: return false;
  }
}

bool Grammar::Uid(Frame& f) {
  const bool shader = f.ctx == Ctx::Shader || f.ctx == Ctx::ReflEntry;
  if (!uids_.try_emplace(std::string(string_), UidTarget{f.item, shader}).second)
    return Fail(Code::DuplicateUid, Path(), Printable(string_));
  return true;
}

// A reflectance entry's {"ref": uid}, or a layer's link; resolved at the end.
bool Grammar::Ref(Frame& f) {
  if (f.ctx == Ctx::Layer) {
    f.content = LayerContent::Link;
    refs_.push_back({f.item, -1, PathSegment(), std::string(string_)});
  } else {
    refs_.push_back({f.owner, f.slot, PathSegment(), std::string(string_)});
  }
  return true;
}

// An object as a member's value: a material's channels, a channel's or a
// layer's shader, the render settings.
bool Grammar::OpenObject(Frame& f, const Row& row) {
  if (row.word == Word::Channels) {
    Push(Ctx::Channels, f.item);
  } else if (row.word == Word::RenderSettings) {
    Push(Ctx::Render, sink_.RenderSettings());
  } else if (row.word == Word::Shader) {
    f.content = LayerContent::Link;
    Push(Ctx::Shader, sink_.BeginNode(NodeKind::Shader, f.owner, Held::Layer, f.slot));
  } else { // a channel
    const int index = ChannelIndex(row.word);
    sink_.AddChannel(f.item, index);
    Push(Ctx::Shader, sink_.BeginNode(NodeKind::Shader, f.item, Held::Channel, index));
  }
  return true;
}

// Null where an object may be: a channel without shader, an empty link, no
// render settings.
void Grammar::OpenNull(Frame& f, const Row& row) {
  if (row.word == Word::RenderSettings)
    sink_.NoRenderSettings();
  else if (row.word == Word::Shader)
    f.content = LayerContent::Link;
  else
    sink_.AddChannel(f.item, ChannelIndex(row.word));
}

bool Grammar::Element(Frame& list, Kind kind) {
  int32_t index = 0;
  if (list.nullable && kind == Kind::Null) { // a reflectance entry whose shader is gone
    if (!ElementIndex(list, index))
      return false;
    sink_.AddReflectanceEntry(list.item);
    return true;
  }
  if (kind != Kind::Object)
    return Fail(list.nullable ? Code::ExpectedObjectOrNull : Code::ExpectedObject, Path());
  void* holder = list.item;
  switch (const Ctx ctx = list.ctx) {
  case Ctx::Plugin: Push(ctx, nullptr); return true;
  case Ctx::ReflEntry:
    if (!ElementIndex(list, index))
      return false;
    sink_.AddReflectanceEntry(holder);
    Push(ctx, nullptr, holder).slot = index;
    stack_.back().begun = false; // a shader, or a reference: the first key tells
    return true;
  case Ctx::Layer:
    if (!ElementIndex(list, index))
      return false;
    Push(ctx, sink_.BeginLayer(holder), holder).slot = index;
    return true;
  default: Push(ctx, sink_.BeginNode(NodeKindOf(ctx), holder, Held::List, 0)); return true;
  }
}

// Layers and reflectance entries are indexed by an int32 in the host's model
// and at the boundary.
bool Grammar::ElementIndex(const Frame& list, int32_t& index) {
  if (list.count - 1 > uint64_t(INT32_MAX))
    return Fail(Code::TooManyEntries, Path());
  index = int32_t(list.count - 1);
  return true;
}

bool Grammar::CloseObject() {
  Frame& f = stack_.back();
  SetRow(f, -1);
  if (f.ctx == Ctx::ReflEntry && f.seen == kRefOnly)
    return true; // a reference, resolved at the end
  if (!Require(f))
    return false;
  switch (f.ctx) {
  case Ctx::Plugin: return EndPlugin(f);
  case Ctx::Object:
  case Ctx::Tag:
  case Ctx::Material:
  case Ctx::Videopost: sink_.EndNode(f.item, NodeKindOf(f.ctx), f.type, NameOf(f), f.selected); return true;
  case Ctx::Shader:
  case Ctx::ReflEntry: return EndShader(f);
  case Ctx::Layer: return EndLayer(f);
  default: return true;
  }
}

bool Grammar::Require(const Frame& f) {
  const Context& context = ContextOf(f.ctx);
  if (const uint32_t missing = context.required & ~f.seen; missing != 0) {
    const int row = std::countr_zero(missing);
    return Fail(Code::MissingKey, Path(), std::string(Text(context.rows[size_t(row)].word)));
  }
  return true;
}

bool Grammar::EndPlugin(Frame& f) {
  const uint64_t pair = (uint64_t(uint32_t(f.pluginId)) << 32) | uint32_t(f.pluginCode);
  if (!pluginPairs_.insert(pair).second)
    return Fail(Code::DuplicatePlugin, Path(), std::to_string(f.pluginId), std::to_string(f.pluginCode));
  sink_.Plugin(f.pluginId, f.pluginCode, NameOf(f));
  return true;
}

bool Grammar::EndShader(Frame& f) {
  if (f.type != OX_TYPE_LAYER_SHADER && (f.seen & Bit(f.ctx, Word::Layers))) {
    SetRow(f, RowIndex(f.ctx, Word::Layers));
    return Fail(Code::LayersOnlyInLayerShader, Path());
  }
  sink_.EndNode(f.item, NodeKind::Shader, f.type, NameOf(f), false);
  return true;
}

bool Grammar::EndLayer(Frame& f) {
  if (f.layerKind != OX_LAYER_KIND_SHADER)
    for (Word word : {Word::Shader, Word::Ref, Word::Value})
      if (f.seen & Bit(Ctx::Layer, word)) {
        SetRow(f, RowIndex(Ctx::Layer, word));
        return Fail(Code::ContentOnlyInKind2, Path());
      }
  sink_.EndLayer(f.item, f.layerKind, f.content, f.layerValue);
  return true;
}

bool Grammar::Finish() {
  if (!sawRoot_)
    return Fail(Code::ExpectedTopObject, "");
  for (const PendingRef& ref : refs_) {
    auto it = uids_.find(ref.uid);
    if (it == uids_.end())
      return Fail(Code::NoSuchUid, Render(ref.segment), Printable(ref.uid));
    if (!it->second.shader)
      return Fail(Code::UidNotAShader, Render(ref.segment), Printable(ref.uid));
    sink_.Link(ref.holder, ref.slot, it->second.item);
  }
  for (const auto& [uid, target] : uids_)
    sink_.Uid(target.item, uid);
  return true;
}

// ---- the tokens -----------------------------------------------------------------

// Decoded text holds half a surrogate pair only from a \u escape of one
// (RapidJSON checks the raw bytes, and refuses a high half without its low
// one): U+DC00 to U+DFFF encode as ED B0..BF ..
bool HasLoneSurrogate(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (uint64_t word = 0; end - p >= 8; p += 8) { // eight bytes at a time while they are ASCII
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080u)
      break;
  }
  for (; p < end; ++p)
    if (static_cast<unsigned char>(*p) == 0xED && p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)
      return true;
  return false;
}

// RapidJSON's events handed to the grammar, the bounds that need the input to
// check, and the marks that let a syntax error be told: each event that reads
// marks where it ended, and what the reader waits for next.
class Events : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Events> {
public:
  Events(Grammar& grammar, JsonInput& input) : grammar_(grammar), input_(input) {}

  bool Null() { return Read(grammar_.Value(Kind::Null)); }
  bool Bool(bool value) {
    grammar_.SetBool(value);
    return Read(grammar_.Value(Kind::Bool));
  }
  bool Int(int value) { return Integer(value); }
  bool Uint(unsigned value) { return Integer(value); }
  bool Int64(int64_t value) { return Integer(value); }
  bool Uint64(uint64_t value) { return Integer(value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value)); }
  // A number with a fraction or an exponent. One the input stopped is too
  // long; one beyond a double (RapidJSON rounds near the edge) is refused.
  bool Double(double value) {
    if (input_.Stopped() != JsonInput::Stop::None)
      return false;
    const size_t length = input_.NumberBefore(kMaxNumberChars);
    if (length > kMaxNumberChars)
      return grammar_.TooLong(Grammar::Token::Number);
    if (std::fabs(value) >= 1e308 && Overflows(input_.Tell() - length))
      return false;
    input_.MarkNumberEnd();
    return Read(grammar_.Value(Kind::Float));
  }
  bool String(const Ch* text, rapidjson::SizeType length, bool) {
    if (length > kMaxStringBytes) // the bound and its '\0' were put: the string ended one byte beyond
      return grammar_.TooLong(Grammar::Token::String);
    if (HasLoneSurrogate({text, length}))
      return Broken();
    grammar_.SetString({text, length});
    return Read(grammar_.Value(Kind::String));
  }
  bool Key(const Ch* text, rapidjson::SizeType length, bool) {
    if (length > kMaxStringBytes)
      return grammar_.TooLong(Grammar::Token::Key);
    if (HasLoneSurrogate({text, length}))
      return Broken();
    return Read(grammar_.Key({text, length}), JsonAwaits::Colon);
  }
  // RapidJSON takes a container's brace or bracket after telling it.
  bool StartObject() { return Read(grammar_.Value(Kind::Object), JsonAwaits::KeyOrEnd, 1); }
  bool EndObject(rapidjson::SizeType) { return Read(grammar_.EndObject(), JsonAwaits::EndOfDocument, 1); }
  bool StartArray() { return Read(grammar_.Value(Kind::Array), JsonAwaits::ValueOrEnd, 1); }
  bool EndArray(rapidjson::SizeType) { return Read(grammar_.EndArray(), JsonAwaits::EndOfDocument, 1); }

  // What the reader waits for after the last event that read.
  JsonAwaits Awaits() const { return awaitsValue_ ? grammar_.AfterValue() : awaits_; }
  // An event refused the JSON itself, not the format: tell it from the input.
  bool BrokeJson() const { return broken_; }

  // A number token beyond a double's range: refused as broken JSON (true),
  // or a number the grammar takes or refuses.
  bool Overflows(uint64_t start) {
    const std::string text = NumberAt(input_, start);
    if (!std::isinf(std::strtod(text.c_str(), nullptr)))
      return false;
    grammar_.Fail(Code::NumberOverflow, grammar_.PathOrTop(), text);
    return true;
  }

private:
  bool Integer(int64_t value) {
    grammar_.SetInteger(value);
    input_.MarkNumberEnd();
    return Read(grammar_.Value(Kind::Integer));
  }
  // An event that read (a value, unless `awaits` says what comes next).
  bool Read(bool ok, JsonAwaits awaits = JsonAwaits::EndOfDocument, size_t ahead = 0) {
    if (ok) {
      awaitsValue_ = awaits == JsonAwaits::EndOfDocument;
      awaits_ = awaits;
      input_.MarkEvent(ahead);
    }
    return ok;
  }
  bool Broken() {
    broken_ = true;
    return false;
  }

  Grammar& grammar_;
  JsonInput& input_;
  JsonAwaits awaits_ = JsonAwaits::Document;
  bool awaitsValue_ = false;
  bool broken_ = false;
};

// ---- errors ---------------------------------------------------------------------

// Broken JSON, told from where the last event ended.
SceneError SyntaxError(const Events& events, Grammar& grammar, JsonInput& input) {
  SceneError error = TellSyntaxError(input, events.Awaits());
  if (error.code == SceneErrorCode::NumberTooLong) { // the token that breaks is a number beyond its bound
    grammar.TooLong(Grammar::Token::Number);
    return grammar.error;
  }
  error.path = grammar.PathOrTop();
  return error;
}

// A number too large for a double: too long to read, beyond a double's
// range, or a value that is no integer where the format wants one.
SceneError NumberTooBig(size_t start, Events& events, Grammar& grammar, JsonInput& input) {
  const size_t length = input.Tell() - start + input.TakeNumber(kMaxNumberChars);
  if (length > kMaxNumberChars)
    grammar.TooLong(Grammar::Token::Number);
  else if (!events.Overflows(start) && grammar.Value(Kind::Float))
    grammar.Fail(Code::ExpectedInteger, grammar.PathOrTop());
  return grammar.error;
}

SceneError ErrorOf(const rapidjson::ParseResult& result, Events& events, Grammar& grammar, JsonInput& input) {
  switch (input.Stopped()) {
  case JsonInput::Stop::None: break;
  case JsonInput::Stop::String:
    grammar.TooLong(grammar.InKey() ? Grammar::Token::Key : Grammar::Token::String);
    return grammar.error;
  case JsonInput::Stop::ReadFailed: {
    SceneError error;
    error.code = Code::ReadFailed;
    error.systemError = input.ReadErrno();
    return error;
  }
  }
  if (result.Code() == rapidjson::kParseErrorTermination) // an event refused
    return events.BrokeJson() ? SyntaxError(events, grammar, input) : grammar.error;
  if (result.Code() == rapidjson::kParseErrorNumberTooBig)
    return NumberTooBig(result.Offset(), events, grammar, input);
  return SyntaxError(events, grammar, input);
}

// Nothing but JSON whitespace after the document.
SceneError Trailing(Events& events, Grammar& grammar, JsonInput& input) {
  for (char c = input.Peek(); c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = input.Peek())
    input.Take();
  if (input.Stopped() == JsonInput::Stop::ReadFailed)
    return ErrorOf({}, events, grammar, input);
  if (input.AtEnd())
    return {};
  return SyntaxError(events, grammar, input);
}

SceneError Read(JsonInput& input, SceneSink& sink) {
  // In situ: strings are decoded into the input's bounded buffer. Iterative:
  // a deep file does not deepen the call stack. UTF-8 checked as read.
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag |
                              rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag;
  Grammar grammar(sink);
  Events events(grammar, input);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(input, events);
  SceneError error =
      result.IsError() ? ErrorOf(result, events, grammar, input) : Trailing(events, grammar, input);
  if (!error && !grammar.Finish())
    error = grammar.error;
  if (IsSyntaxError(error.code)) { // the column counts the bytes read on the line
    input.Locate(error.offset, error.line, error.column);
    error.column = error.columnZero ? 0 : error.column - 1;
  }
  return error;
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

SceneError ReadSceneText(std::string_view text, SceneSink& sink) {
  JsonInput input(text);
  return Read(input, sink);
}

SceneError ReadSceneFile(const std::string& path, SceneSink& sink) {
  SceneError error;
  std::error_code ec;
  if (std::filesystem::is_directory(platform::FsPath(path), ec)) {
    error.code = Code::IsADirectory;
    return error;
  }
  std::unique_ptr<std::FILE, CloseFile> file(platform::OpenFile(path, "rb"));
  if (!file) {
    error.code = Code::ReadFailed;
    error.systemError = errno;
    return error;
  }
  JsonInput input(file.get());
  return Read(input, sink);
}

} // namespace standin::scene
