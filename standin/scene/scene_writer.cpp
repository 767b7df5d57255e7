// Writing scene files (format in the design notes), iteratively (a stack of
// pending pieces), so a hierarchy a million levels deep needs no recursion.
//
// Two layouts. Indented, for people (`save` in scripts and the ui): the
// top-level keys one a line; each node a JSON object on its own line, its
// tags, children, reflectance entries and layers as arrays with one element a
// line; two spaces a level up to 40 levels (deeper levels stay at 80 columns,
// so a deep chain costs linear space). Compact, for tools (`clean`): no
// whitespace at all, and empty top-level arrays and default render settings
// left out, so a compact file is never larger than a compact file it was read
// from. Both leave out defaults (`selected` false, empty `tags`/`children`/
// `layers`, no `uid`).
//
// A shader that a reference names gets a `uid`: its own from the file when
// it had one, else the first free of "S1", "S2", ... in document order. A
// reference to nothing alive in the document (its shader was deleted) is
// written as an empty link: a `null` reflectance entry, a layer's
// `"shader": null`; reading accepts both.
//
// A file is written a megabyte at a time, never built whole in memory.
#include "core/atomic_file.h"
#include "platform/platform.h"
#include "scene/model.h"
#include "scene/world.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standin {
namespace {

using namespace scene;
using json = nlohmann::json;

constexpr int kMaxIndent = 40;
constexpr size_t kFlushAt = size_t(1) << 20;

class Saver {
public:
  // `file` null: everything stays in Text().
  Saver(const Document* doc, const SaveOptions& options, std::FILE* file)
      : doc_(doc), pretty_(options.pretty), file_(file), colon_(pretty_ ? ": " : ":"),
        comma_(pretty_ ? ", " : ",") {}

  std::string& Text() { return out_; }

  // False when the file could not be written.
  bool Save() {
    AssignUids();
    out_ += '{';
    bool firstKey = true;
    auto topKey = [&](const char* key) {
      out_ += firstKey ? "" : ",";
      firstKey = false;
      Break(1);
      out_ += '"';
      out_ += key;
      out_ += '"';
      out_ += colon_;
    };
    if (pretty_ || !Registry().empty()) {
      topKey("plugins");
      out_ += '[';
      bool first = true;
      for (const Node* plugin : Registry()) {
        Separate(first, 2);
        out_ += "{\"id\"" + std::string(colon_) + std::to_string(plugin->pluginId) + comma_ + "\"type\"" +
                colon_ + std::to_string(plugin->type) + comma_ + "\"name\"" + colon_;
        Str(plugin->name);
        out_ += '}';
      }
      Close(first, 1);
    }
    // The objects and the materials: a list of trees each, left out of a
    // compact file when empty.
    auto topList = [&](const char* key, const Node* node, Task::Kind kind) {
      if (!pretty_ && node == nullptr)
        return;
      topKey(key);
      out_ += '[';
      bool first = true;
      for (; node != nullptr; node = node->next) {
        Separate(first, 2);
        Run({kind, 2, node, {}});
      }
      Close(first, 1);
    };
    topList("objects", doc_->objects.first, Task::Object);
    topList("materials", doc_->materials.first, Task::Material);
    // A file without the key gets empty render settings, so compact leaves
    // them out.
    if (doc_->renderSettings == nullptr) {
      topKey("renderSettings");
      out_ += "null";
    } else if (pretty_ || doc_->renderSettings->children.first != nullptr) {
      topKey("renderSettings");
      out_ += "{\"videoposts\"" + std::string(colon_) + "[";
      bool first = true;
      for (const Node* vp = doc_->renderSettings->children.first; vp != nullptr; vp = vp->next) {
        Separate(first, 2);
        Leaf(vp);
      }
      Close(first, 1);
      out_ += '}';
    }
    if (pretty_)
      out_ += '\n';
    out_ += pretty_ ? "}\n" : "}";
    return Flush(0);
  }

private:
  struct Task {
    enum Kind : uint8_t { Text, Object, Material, Shader, InlineShader, Layer } kind;
    int level = 0;
    const void* item = nullptr;
    std::string text;
  };

  // Writes what has gathered once there is at least `atLeast`.
  bool Flush(size_t atLeast) {
    if (file_ == nullptr || out_.size() < atLeast)
      return true;
    const bool ok = std::fwrite(out_.data(), 1, out_.size(), file_) == out_.size();
    out_.clear();
    failed_ = failed_ || !ok;
    return !failed_;
  }

  // A line break and the indentation of `level` (indented layout only).
  void Break(int level) {
    if (!pretty_)
      return;
    out_ += '\n';
    out_.append(size_t(2 * std::min(level, kMaxIndent)), ' ');
  }
  std::string BreakText(int level) const {
    if (!pretty_)
      return {};
    return "\n" + std::string(size_t(2 * std::min(level, kMaxIndent)), ' ');
  }

  // Before an array element at `level`.
  void Separate(bool& first, int level) {
    if (!first)
      out_ += ',';
    first = false;
    Break(level);
  }

  void Close(bool empty, int level) {
    if (!empty)
      Break(level);
    out_ += ']';
  }

  static std::string Quoted(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  void Str(const std::string& text) { out_ += Quoted(text); }

  void Key(const char* key) {
    out_ += comma_;
    out_ += '"';
    out_ += key;
    out_ += '"';
    out_ += colon_;
  }

  // `{"name": .., "type": ..[, "uid": ..]` without the closing brace.
  void Head(const Node* node) {
    out_ += "{\"name\"";
    out_ += colon_;
    Str(node->name);
    Key("type");
    out_ += std::to_string(node->type);
    if (const std::string* uid = SavedUid(node)) {
      Key("uid");
      Str(*uid);
    }
  }

  void Leaf(const Node* node) {
    Head(node);
    out_ += '}';
  }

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
      case Task::Shader:
        Break(task.level);
        ExpandShader(static_cast<const Node*>(task.item), task.level, pieces);
        break;
      case Task::InlineShader: ExpandShader(static_cast<const Node*>(task.item), task.level, pieces); break;
      case Task::Layer:
        Break(task.level);
        ExpandLayer(static_cast<const scene::Layer*>(task.item), task.level, pieces);
        break;
      }
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        stack.push_back(std::move(*it));
      Flush(kFlushAt);
    }
  }

  void ExpandObject(const Node* object, int level, std::vector<Task>& pieces) {
    Head(object);
    if (object->selected) {
      Key("selected");
      out_ += "true";
    }
    if (object->tags.first != nullptr) {
      Key("tags");
      out_ += '[';
      bool first = true;
      for (const Node* tag = object->tags.first; tag != nullptr; tag = tag->next) {
        Separate(first, level + 1);
        Leaf(tag);
      }
      Close(false, level);
    }
    if (object->children.first == nullptr) {
      out_ += '}';
      return;
    }
    Key("children");
    out_ += '[';
    for (const Node* child = object->children.first; child != nullptr; child = child->next) {
      pieces.push_back({Task::Text, 0, nullptr, (child->prev != nullptr ? "," : "") + BreakText(level + 1)});
      pieces.push_back({Task::Object, level + 1, child, {}});
    }
    pieces.push_back({Task::Text, 0, nullptr, BreakText(level) + "]}"});
  }

  void ExpandMaterial(const Node* material, int level, std::vector<Task>& pieces) {
    Head(material);
    if (material->selected) {
      Key("selected");
      out_ += "true";
    }
    const MaterialData& data = *material->material;
    const bool hasReflectance = !data.reflectance.empty();
    std::string text;
    bool firstChannel = true;
    for (int i = 0; i < 15; ++i) {
      const Channel* channel = data.channels[i].get();
      if (channel == nullptr || (i == 3 && hasReflectance && channel->shader == nullptr))
        continue;
      text += firstChannel ? comma_ + std::string("\"channels\"") + colon_ + "{" : std::string(comma_);
      firstChannel = false;
      text += "\"" + std::to_string(i) + "\"" + colon_;
      if (channel->shader == nullptr) {
        text += "null";
      } else {
        pieces.push_back({Task::Text, 0, nullptr, std::move(text)});
        text.clear();
        pieces.push_back({Task::InlineShader, level, channel->shader, {}});
      }
    }
    if (!firstChannel)
      text += '}';
    if (hasReflectance) {
      text += comma_ + std::string("\"reflectance\"") + colon_ + "[";
      bool first = true;
      for (const Slot& slot : data.reflectance) {
        if (!first)
          text += ',';
        first = false;
        if (slot.owned != nullptr) {
          pieces.push_back({Task::Text, 0, nullptr, std::move(text)});
          text.clear();
          pieces.push_back({Task::Shader, level + 1, slot.owned, {}});
          continue;
        }
        text += BreakText(level + 1);
        const Node* target = RefTarget(slot);
        const std::string* uid = target != nullptr ? SavedUid(target) : nullptr;
        if (uid != nullptr)
          text += "{\"ref\"" + std::string(colon_) + Quoted(*uid) + "}";
        else
          text += "null";
      }
      text += BreakText(level) + "]";
    }
    text += '}';
    pieces.push_back({Task::Text, 0, nullptr, std::move(text)});
  }

  void ExpandShader(const Node* shader, int level, std::vector<Task>& pieces) {
    Head(shader);
    if (!shader->layers || shader->layers->empty()) {
      out_ += '}';
      return;
    }
    Key("layers");
    out_ += '[';
    bool first = true;
    for (const auto& layer : *shader->layers) {
      if (!first)
        pieces.push_back({Task::Text, 0, nullptr, ","});
      first = false;
      pieces.push_back({Task::Layer, level + 1, layer.get(), {}});
    }
    pieces.push_back({Task::Text, 0, nullptr, BreakText(level) + "]}"});
  }

  void ExpandLayer(const scene::Layer* layer, int level, std::vector<Task>& pieces) {
    out_ += "{\"kind\"";
    out_ += colon_;
    out_ += std::to_string(layer->kind);
    switch (layer->content) {
    case LayerContent::Nothing: break;
    case LayerContent::Value:
      Key("value");
      out_ += std::to_string(layer->value);
      break;
    case LayerContent::Link:
      if (layer->slot.owned != nullptr) {
        Key("shader");
        pieces.push_back({Task::InlineShader, level, layer->slot.owned, {}});
        pieces.push_back({Task::Text, 0, nullptr, "}"});
        return;
      }
      if (const Node* target = RefTarget(layer->slot); target != nullptr && SavedUid(target) != nullptr) {
        Key("ref");
        Str(*SavedUid(target));
      } else {
        Key("shader");
        out_ += "null";
      }
      break;
    }
    out_ += '}';
  }

  const Document* doc_;
  const bool pretty_;
  std::FILE* file_;
  const char* colon_;
  const char* comma_;
  bool failed_ = false;
  std::string out_;
  std::unordered_map<uint32_t, std::string> synthesized_;
};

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
