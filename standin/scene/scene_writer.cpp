// Writing scene files from the format's key table (scene_format.h): each
// context's rows, in order, are asked what the node holds for them, so the
// writer spells no key of its own. It works from a stack of open objects and
// lists, so a hierarchy a million levels deep needs no recursion, and writes
// a megabyte at a time, never building the file whole.
//
// Layout is a policy apart from the structure. Indented, for people (`save`
// in scripts and the ui): the top-level keys one a line; each element of a
// list on a line of its own one level deeper (two spaces a level up to 40
// levels; deeper lines stay at 80 columns, so a deep chain costs linear
// space), everything else on the line of what holds it. Compact, for tools
// (`clean`): no whitespace at all, and empty top-level lists and default
// render settings left out, so a compact file is never larger than a compact
// file it was read from. Both leave out defaults (`selected` false, empty
// `tags`/`children`/`layers`, no `uid`).
//
// A shader that a reference names gets a `uid`: its own from the file when
// it had one, else the first free of "S1", "S2", ... in document order. A
// reference to nothing alive in the document (its shader was deleted) is
// written as an empty link: a `null` reflectance entry, a layer's
// `"shader": null`; reading accepts both.
//
// Names are escaped straight into the buffer as a JSON library writes them
// (UTF-8 as it is; `"`, `\`, and control characters escaped); a name that is
// not valid UTF-8 (only the module can make one) goes through nlohmann's
// writer, which replaces what is invalid.
#include "core/atomic_file.h"
#include "platform/platform.h"
#include "scene/model.h"
#include "scene/scene_format.h"
#include "scene/world.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standin {
namespace {

using namespace scene;
using namespace scene::format;

constexpr size_t kFlushAt = size_t(1) << 20;

// Where whitespace goes.
struct Layout {
  static constexpr int kMaxIndent = 40;
  bool pretty = true;
  std::string_view colon = ": ";
  std::string_view comma = ", "; // between the members of an object on one line

  static Layout Of(const SaveOptions& options) { return options.pretty ? Layout{} : Layout{false, ":", ","}; }
  // A new line at `level` (indented layout only).
  void Break(std::string& out, int level) const {
    if (!pretty)
      return;
    out += '\n';
    out.append(size_t(2 * std::min(level, kMaxIndent)), ' ');
  }
  // Compact leaves out what reading gives back by itself: empty top-level
  // lists, render settings without videoposts.
  bool WritesEmpty() const { return pretty; }
};

bool ValidUtf8(std::string_view text) {
  size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80)
    ++ascii;
  if (ascii == text.size())
    return true;
  rapidjson::MemoryStream bytes(text.data() + ascii, text.size() - ascii);
  struct Discard {
    void Put(char) {}
  } checked;
  while (bytes.Tell() < text.size() - ascii)
    if (!rapidjson::UTF8<>::Validate(bytes, checked))
      return false;
  return true;
}

// `text` as a JSON string, as nlohmann's writer writes it.
void AppendQuoted(std::string& out, std::string_view text) {
  if (!ValidUtf8(text)) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    }
    }
  }
  out.append(text, run);
  out += '"';
}

void AppendInt(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// An open object or list on the writer's stack.
struct Open {
  bool list = false;
  bool lines = false;         // an object with a member a line (the top level)
  bool any = false;           // something written in it already
  Ctx ctx = Ctx::Root;        // a list: of what
  Word word = Word::None;     // a list: the key it is the value of
  int level = 0;              // of the line the container opens on
  size_t row = 0;             // an object: the next row to look at
  const void* item = nullptr; // the node, layer, reference slot or document; a list: its holder
  const Node* next = nullptr; // a list of linked nodes: the next one
  size_t index = 0;           // a list held in a vector: the next index
};

// A list's next element: its context and item; Ctx::Count for null.
struct Element {
  bool end = false;
  Ctx ctx = Ctx::Count;
  const void* item = nullptr;
};

class Saver {
public:
  // `file` null: everything stays in Text().
  Saver(const Document* doc, const SaveOptions& options, std::FILE* file)
      : doc_(doc), layout_(Layout::Of(options)), file_(file) {}

  std::string& Text() { return out_; }

  // False when the file could not be written.
  bool Save() {
    AssignUids();
    OpenObject(Ctx::Root, doc_, 0).lines = layout_.pretty;
    while (!stack_.empty()) {
      if (stack_.back().list)
        NextElement();
      else
        NextMember();
      Flush(kFlushAt);
    }
    if (layout_.pretty)
      out_ += '\n';
    return Flush(0);
  }

private:
  // ---- the walk ----
  Open& OpenObject(Ctx ctx, const void* item, int level);
  void OpenList(const Row& row, const void* holder, int level);
  void NextMember();
  void NextElement();
  Element Next(Open& list) const;
  bool Has(const Open& o, Word word) const;
  void WriteValue(const Open& o, const Row& row);
  void WriteScalar(const Open& o, Word word);
  void WriteObjectOrNull(const Open& o, const Row& row, int level);

  // ---- what the model holds ----
  bool HasChannel(const Node* material, int index) const;
  const Node* RefTarget(const Slot& slot) const;
  const std::string* SavedUid(const Node* node) const;
  const std::string* RefUid(const Slot& slot) const {
    const Node* target = RefTarget(slot);
    return target != nullptr ? SavedUid(target) : nullptr;
  }
  template <class F> void ForEachSlot(F&& visit) const;
  void AssignUids();

  bool Flush(size_t atLeast);

  const Document* doc_;
  const Layout layout_;
  std::FILE* file_;
  bool failed_ = false;
  std::string out_;
  std::vector<Open> stack_;
  std::unordered_map<uint32_t, std::string> synthesized_;
};

Open& Saver::OpenObject(Ctx ctx, const void* item, int level) {
  out_ += '{';
  Open& o = stack_.emplace_back();
  o.ctx = ctx;
  o.item = item;
  o.level = level;
  return o;
}

void Saver::OpenList(const Row& row, const void* holder, int level) {
  out_ += '[';
  Open& o = stack_.emplace_back();
  o.list = true;
  o.ctx = row.child;
  o.word = row.word;
  o.item = holder;
  o.level = level;
  const auto* node = static_cast<const Node*>(holder);
  switch (row.word) {
  case Word::Objects: o.next = doc_->objects.first; break;
  case Word::Materials: o.next = doc_->materials.first; break;
  case Word::Children:
  case Word::Videoposts: o.next = node->children.first; break;
  case Word::Tags: o.next = node->tags.first; break;
  default: break; // held in a vector: by index
  }
}

// The next member of the innermost object that its item has, or its end.
void Saver::NextMember() {
  Open& o = stack_.back();
  const std::span<const Row> rows = ContextOf(o.ctx).rows;
  while (o.row < rows.size()) {
    const Row& row = rows[o.row++];
    if (!Has(o, row.word))
      continue;
    if (o.any)
      out_ += o.lines ? std::string_view(",") : layout_.comma;
    if (o.lines)
      layout_.Break(out_, o.level + 1);
    o.any = true;
    out_ += '"';
    out_ += format::Text(row.word);
    out_ += '"';
    out_ += layout_.colon;
    WriteValue(o, row); // may open a container: `o` is not used after it
    return;
  }
  if (o.lines)
    layout_.Break(out_, o.level);
  out_ += '}';
  stack_.pop_back();
}

// The next element of the innermost list, on a line of its own, or its end.
void Saver::NextElement() {
  Open& o = stack_.back();
  const Element element = Next(o);
  if (element.end) {
    if (o.any)
      layout_.Break(out_, o.level);
    out_ += ']';
    stack_.pop_back();
    return;
  }
  if (o.any)
    out_ += ',';
  o.any = true;
  layout_.Break(out_, o.level + 1);
  if (element.ctx == Ctx::Count)
    out_ += "null";
  else
    OpenObject(element.ctx, element.item, o.level + 1);
}

Element Saver::Next(Open& list) const {
  const auto* holder = static_cast<const Node*>(list.item);
  switch (list.word) {
  case Word::Plugins:
    if (list.index == Registry().size())
      return {true};
    return {false, Ctx::Plugin, Registry()[list.index++]};
  case Word::Layers:
    if (list.index == holder->layers->size())
      return {true};
    return {false, Ctx::Layer, (*holder->layers)[list.index++].get()};
  case Word::Reflectance: {
    // An owned shader, a reference {"ref": uid}, or null for one to nothing.
    const std::vector<Slot>& slots = holder->material->reflectance;
    if (list.index == slots.size())
      return {true};
    const Slot& slot = slots[list.index++];
    if (slot.owned != nullptr)
      return {false, Ctx::Shader, slot.owned};
    return RefUid(slot) != nullptr ? Element{false, Ctx::ReflEntry, &slot} : Element{};
  }
  default: { // linked nodes
    const Node* node = list.next;
    if (node == nullptr)
      return {true};
    list.next = node->next;
    return {false, list.ctx, node};
  }
  }
}

// Whether the item has a value for `word` worth writing.
bool Saver::Has(const Open& o, Word word) const {
  if (o.ctx == Ctx::Root) { // the top-level keys: empty ones only where compact cannot leave them out
    const Node* settings = doc_->renderSettings;
    switch (word) {
    case Word::Plugins: return layout_.WritesEmpty() || !Registry().empty();
    case Word::Objects: return layout_.WritesEmpty() || doc_->objects.first != nullptr;
    case Word::Materials: return layout_.WritesEmpty() || doc_->materials.first != nullptr;
    default: return settings == nullptr || layout_.WritesEmpty() || settings->children.first != nullptr;
    }
  }
  if (o.ctx == Ctx::Channels)
    return HasChannel(static_cast<const Node*>(o.item), ChannelIndex(word));
  if (o.ctx == Ctx::ReflEntry) // a reference: the ref alone
    return word == Word::Ref;
  if (o.ctx == Ctx::Layer) {
    const auto* layer = static_cast<const Layer*>(o.item);
    const bool link = layer->content == LayerContent::Link;
    const bool ref = link && layer->slot.owned == nullptr && RefUid(layer->slot) != nullptr;
    switch (word) {
    case Word::Kind: return true;
    case Word::Shader: return link && !ref;
    case Word::Ref: return ref;
    default: return layer->content == LayerContent::Value;
    }
  }
  const auto* node = static_cast<const Node*>(o.item);
  switch (word) {
  case Word::Uid: return SavedUid(node) != nullptr;
  case Word::Selected: return node->selected;
  case Word::Tags: return node->tags.first != nullptr;
  case Word::Children: return node->children.first != nullptr;
  case Word::Channels:
    for (int i = 0; i < OX_CHANNEL_COUNT; ++i)
      if (HasChannel(node, i))
        return true;
    return false;
  case Word::Reflectance: return !node->material->reflectance.empty();
  case Word::Layers: return node->layers && !node->layers->empty();
  default: return true; // name, type, id; the render settings' videoposts
  }
}

void Saver::WriteValue(const Open& o, const Row& row) {
  const int level = o.level + (o.lines ? 1 : 0); // of the line the value is on
  switch (row.shape) {
  case Shape::Object:
  case Shape::ObjectOrNull: WriteObjectOrNull(o, row, level); return;
  case Shape::List:
  case Shape::ListOrNull: OpenList(row, o.item, level); return;
  default: WriteScalar(o, row.word); return;
  }
}

void Saver::WriteScalar(const Open& o, Word word) {
  if (o.ctx == Ctx::ReflEntry) {
    AppendQuoted(out_, *RefUid(*static_cast<const Slot*>(o.item)));
    return;
  }
  if (o.ctx == Ctx::Layer) {
    const auto* layer = static_cast<const Layer*>(o.item);
    if (word == Word::Ref)
      AppendQuoted(out_, *RefUid(layer->slot));
    else
      AppendInt(out_, word == Word::Kind ? layer->kind : layer->value);
    return;
  }
  const auto* node = static_cast<const Node*>(o.item);
  switch (word) {
  case Word::Name: AppendQuoted(out_, node->name); return;
  case Word::Type: AppendInt(out_, node->type); return; // a plug-in record's: its type code
  case Word::Id: AppendInt(out_, node->pluginId); return;
  case Word::Uid: AppendQuoted(out_, *SavedUid(node)); return;
  default: out_ += "true"; return; // selected
  }
}

// A value of an object's shape: on the line of what holds it.
void Saver::WriteObjectOrNull(const Open& o, const Row& row, int level) {
  const void* item = nullptr;
  if (row.word == Word::RenderSettings) {
    item = doc_->renderSettings;
  } else if (row.word == Word::Channels) {
    item = o.item;
  } else if (row.word == Word::Shader) {
    item = static_cast<const Layer*>(o.item)->slot.owned;
  } else { // a channel
    item = static_cast<const Node*>(o.item)->material->channels[size_t(ChannelIndex(row.word))]->shader;
  }
  if (item == nullptr)
    out_ += "null";
  else
    OpenObject(row.child, item, level);
}

// ---- what the model holds ----

// Channel 3 without a shader goes without saying when the material has
// reflectance entries: reading gives it back.
bool Saver::HasChannel(const Node* material, int index) const {
  const MaterialData& data = *material->material;
  const Channel* channel = data.channels[size_t(index)].get();
  if (channel == nullptr)
    return false;
  return !(index == OX_CHANNEL_REFLECTANCE && !data.reflectance.empty() && channel->shader == nullptr);
}

// The shader a reference slot names, when it is alive in this document.
const Node* Saver::RefTarget(const Slot& slot) const {
  const Node* target = LinkedNode(slot.link, doc_);
  return target != nullptr && target->kind == NodeKind::Shader ? target : nullptr;
}

const std::string* Saver::SavedUid(const Node* node) const {
  if (node->hasUid)
    return UidOf(node->identity);
  auto it = synthesized_.find(node->identity);
  return it == synthesized_.end() ? nullptr : &it->second;
}

template <class F> void Saver::ForEachSlot(F&& visit) const {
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

void Saver::AssignUids() {
  std::unordered_set<uint32_t> named;
  ForEachSlot([&](const Slot& slot) {
    if (slot.owned == nullptr)
      if (const Node* target = RefTarget(slot); target != nullptr && !target->hasUid)
        named.insert(target->identity);
  });
  if (named.empty())
    return;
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
  int next = 1;
  for (Node* material = doc_->materials.first; material != nullptr; material = material->next)
    ForEachInSubtree(material, [&](Node* node) {
      if (named.count(node->identity) == 0 || synthesized_.count(node->identity) != 0)
        return;
      std::string uid;
      do
        uid = "S" + std::to_string(next++);
      while (used.count(uid) != 0);
      synthesized_[node->identity] = uid;
    });
}

// Writes what has gathered once there is at least `atLeast`.
bool Saver::Flush(size_t atLeast) {
  if (file_ == nullptr || out_.size() < atLeast)
    return true;
  const bool ok = std::fwrite(out_.data(), 1, out_.size(), file_) == out_.size();
  out_.clear();
  failed_ = failed_ || !ok;
  return !failed_;
}

const Document* DocumentToSave(OxDocument* handle) {
  return handle != nullptr ? Documents().Get(handle) : Active();
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string SaveSceneString(OxDocument* handle, const SaveOptions& options) {
  const Document* doc = DocumentToSave(handle);
  if (doc == nullptr)
    return {};
  Saver saver(doc, options, nullptr);
  saver.Save();
  return std::move(saver.Text());
}

bool SaveSceneTo(std::FILE* file, std::string& error, OxDocument* handle, const SaveOptions& options) {
  const Document* doc = DocumentToSave(handle);
  if (doc == nullptr) {
    error = "no document to save";
    return false;
  }
  if (!Saver(doc, options, file).Save() || std::fflush(file) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool SaveSceneFile(const std::string& path, std::string& error, OxDocument* handle,
                   const SaveOptions& options) {
  if (DocumentToSave(handle) == nullptr) {
    error = "no document to save";
    return false;
  }
  // Through the one atomic writer: a full disk or a file-size limit leaves
  // the file as it was, and the error keeps the system's reason.
  return WriteFileAtomically(
      path,
      [&](int fd) {
        // The stream closes its own copy of the descriptor.
        std::unique_ptr<std::FILE, CloseFile> file(platform::StreamOnCopy(fd, "wb"));
        if (file == nullptr)
          return false;
        std::string why;
        const bool saved = SaveSceneTo(file.get(), why, handle, options);
        const int saveErrno = errno;
        const bool closed = std::fclose(file.release()) == 0;
        if (!saved)
          errno = saveErrno;
        return saved && closed;
      },
      error);
}

} // namespace standin
