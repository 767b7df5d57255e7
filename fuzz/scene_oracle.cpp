#include "scene_oracle.h"

#include <functional>
#include <map>
#include <set>
#include <utility>

namespace fuzz {
namespace {

constexpr int32_t kLayerShaderType = 1011123;
constexpr int kLinkLayerKind = 2;

const char* const kChannelNames[15] = {
    "Color",    "Luminance",      "Transparency", "Reflectance",  "Environment", "Fog",    "Bump",   "Alpha",
    "Specular", "Specular Color", "Glow",         "Displacement", "Diffusion",   "Normal", "Unnamed"};

const Json* Member(const Json& node, const char* key) {
  if (!node.is_object())
    return nullptr;
  const auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

const Json& ArrayOr(const Json& node, const char* key) {
  static const Json kEmpty = Json::array();
  const Json* member = Member(node, key);
  return member != nullptr && member->is_array() ? *member : kEmpty;
}

int32_t TypeOf(const Json& node) {
  const Json* type = Member(node, "type");
  return type != nullptr && type->is_number_integer() ? type->get<int32_t>() : 0;
}

std::string NameOf(const Json& node) {
  const Json* name = Member(node, "name");
  return name != nullptr && name->is_string() ? name->get<std::string>() : std::string();
}

bool IsSelected(const Json& node) {
  const Json* selected = Member(node, "selected");
  return selected != nullptr && selected->is_boolean() && selected->get<bool>();
}

std::string NotFound(const char* lead, int32_t id) {
  return std::string(lead) + std::to_string(id) + " not found.";
}

// Shaders of the materials: who owns each, and which one a uid names.
class ShaderIndex {
public:
  explicit ShaderIndex(const Json& scene) {
    for (const Json& material : ArrayOr(scene, "materials")) {
      if (const Json* channels = Member(material, "channels"); channels != nullptr && channels->is_object())
        for (const auto& [key, shader] : channels->items())
          Hold(shader, &material);
      for (const Json& entry : ArrayOr(material, "reflectance"))
        if (Member(entry, "ref") == nullptr)
          Hold(entry, &material);
    }
  }

  const Json* Owner(const Json* shader) const {
    const auto it = owners_.find(shader);
    return it == owners_.end() ? nullptr : it->second;
  }

  // What a reflectance entry or a layer links: a held shader or a reference.
  const Json* Target(const Json& holder, const char* heldKey) const {
    if (const Json* ref = Member(holder, "ref"); ref != nullptr && ref->is_string()) {
      const auto it = uids_.find(ref->get<std::string>());
      return it == uids_.end() ? nullptr : it->second;
    }
    const Json* held = heldKey == nullptr ? &holder : Member(holder, heldKey);
    return held != nullptr && held->is_object() ? held : nullptr;
  }

private:
  void Hold(const Json& shader, const Json* owner) {
    std::vector<std::pair<const Json*, const Json*>> pending{{&shader, owner}};
    while (!pending.empty()) {
      const auto [node, by] = pending.back();
      pending.pop_back();
      if (!node->is_object())
        continue;
      owners_[node] = by;
      if (const Json* uid = Member(*node, "uid"); uid != nullptr && uid->is_string())
        uids_[uid->get<std::string>()] = node;
      for (const Json& layer : ArrayOr(*node, "layers"))
        if (const Json* held = Member(layer, "shader"); held != nullptr && held->is_object())
          pending.emplace_back(held, node);
    }
  }

  std::map<const Json*, const Json*> owners_;
  std::map<std::string, const Json*> uids_;
};

class ShaderList {
public:
  ShaderList(const Json& scene, int32_t id) : index_(scene), id_(id) {}

  // A removal that keeps the shaders inside layer shaders: the shaders of
  // the plug-in held directly by `materials` go (and make no row) wherever a
  // layer links them too; only the others, reached through layers, are
  // listed.
  void Keeping(const std::vector<const Json*>& materials) {
    keeping_ = true;
    for (const Json* material : materials)
      EachHeld(*material, [&](const Json& shader) {
        if (TypeOf(shader) == id_)
          direct_.insert(&shader);
      });
  }

  // The shaders a material holds directly: in its channels (but 3) and in
  // its own reflectance entries.
  template <class Visit> void EachHeld(const Json& material, Visit visit) const {
    const Json* channels = Member(material, "channels");
    for (int n = 0; n < 15; ++n) {
      if (n == 3) {
        for (const Json& entry : ArrayOr(material, "reflectance")) {
          const Json* shader = index_.Target(entry, nullptr);
          if (shader != nullptr && index_.Owner(shader) == &material)
            visit(*shader);
        }
        continue;
      }
      const Json* channel = channels != nullptr && channels->is_object()
                                ? Member(*channels, std::to_string(n).c_str())
                                : nullptr;
      if (channel != nullptr && channel->is_object())
        visit(*channel);
    }
  }

  void Material(const Json& material) {
    const Json* channels = Member(material, "channels");
    for (int n = 0; n < 15; ++n) {
      const Json* channel = channels != nullptr && channels->is_object()
                                ? Member(*channels, std::to_string(n).c_str())
                                : nullptr;
      if (n != 3) {
        if (channel != nullptr && channel->is_object())
          Meet(material, *channel, n);
        continue;
      }
      // Channel 3 is read through the reflectance entries only, and only
      // shaders this material owns count.
      for (const Json& entry : ArrayOr(material, "reflectance")) {
        const Json* shader = index_.Target(entry, nullptr);
        if (shader != nullptr && index_.Owner(shader) == &material)
          Meet(material, *shader, 3);
      }
    }
  }

  ListRows rows;

private:
  // Within one run each shader is examined once: a shader reachable from
  // two places counts where the run meets it first, and cycles end there.
  bool FirstTime(const Json* shader) { return examined_.insert(shader).second; }

  // A shader met in a channel (or the reflectance).
  void Meet(const Json& material, const Json& shader, int channel) {
    if (!FirstTime(&shader))
      return;
    if (TypeOf(shader) == id_) {
      if (!keeping_)
        rows.push_back({NameOf(material), kChannelNames[channel], "No"});
    } else if (TypeOf(shader) == kLayerShaderType)
      Layers(material, shader, channel);
  }

  // The layers of a layer shader, depth first, each nested layer shader
  // where its layer stands.
  void Layers(const Json& material, const Json& layerShader, int channel) {
    struct Frame {
      const Json* shader;
      size_t next;
    };
    std::vector<Frame> path{{&layerShader, 0}};
    while (!path.empty()) {
      Frame& frame = path.back();
      const Json& layers = ArrayOr(*frame.shader, "layers");
      if (frame.next >= layers.size()) {
        path.pop_back();
        continue;
      }
      const Json& layer = layers[frame.next++];
      const Json* kind = Member(layer, "kind");
      if (kind == nullptr || !kind->is_number_integer() || kind->get<int64_t>() != kLinkLayerKind)
        continue;
      const Json* target = index_.Target(layer, "shader");
      if (target == nullptr)
        continue;
      if (TypeOf(*target) == id_) {
        if (keeping_ && direct_.count(target) != 0)
          continue; // it goes where it sits; meeting it here marks nothing
        if (FirstTime(target))
          rows.push_back({NameOf(material), kChannelNames[channel], "Yes"});
      } else if (TypeOf(*target) == kLayerShaderType && FirstTime(target)) {
        path.push_back({target, 0});
      }
    }
  }

  ShaderIndex index_;
  int32_t id_;
  std::set<const Json*> examined_;
  bool keeping_ = false;
  std::set<const Json*> direct_;
};

// The materials a shader run walks, in order.
std::vector<const Json*> MaterialsInScope(const Json& scene, int scope) {
  std::vector<const Json*> materials;
  for (const Json& material : ArrayOr(scene, "materials"))
    if (scope == 0 || IsSelected(material))
      materials.push_back(&material);
  return materials;
}

// Objects depth first with a flag per object: inside a selected subtree.
void EachObject(const Json& objects, bool underSelected,
                const std::function<void(const Json&, bool inSelected, bool post)>& visit) {
  for (const Json& object : objects) {
    const bool inSelected = underSelected || IsSelected(object);
    visit(object, inSelected, false);
    EachObject(ArrayOr(object, "children"), inSelected, visit);
    visit(object, inSelected, true);
  }
}

} // namespace

ListRows ExpectedList(const Json& scene, int type, int scope, int32_t id) {
  ListRows rows;
  const Json& objects = ArrayOr(scene, "objects");
  switch (type) {
  case 0: // tags, pre-order: an object's tags before its subtree
    if (id != 0)
      EachObject(objects, false, [&](const Json& object, bool inSelected, bool post) {
        const bool inScope = scope == 0 || (scope == 2 ? IsSelected(object) : inSelected);
        if (post || !inScope)
          return;
        for (const Json& tag : ArrayOr(object, "tags"))
          if (TypeOf(tag) == id)
            rows.push_back({NameOf(object), NameOf(tag)});
      });
    if (rows.empty())
      rows.push_back({NotFound("Tag plugin ", id), ""});
    break;
  case 1: {
    if (id != 0) {
      ShaderList list(scene, id);
      for (const Json* material : MaterialsInScope(scene, scope))
        list.Material(*material);
      rows = std::move(list.rows);
    }
    if (rows.empty())
      rows.push_back({NotFound("Shader plugin ", id), "--", "--"});
    break;
  }
  case 2: // objects, post-order: an object after its subtree
    if (id != 0)
      EachObject(objects, false, [&](const Json& object, bool inSelected, bool post) {
        const bool inScope = scope == 0 || (scope == 2 ? IsSelected(object) : inSelected);
        // Scope 2 takes the selected objects in document order, each alone.
        if (post == (scope != 2) && inScope && TypeOf(object) == id)
          rows.push_back({NameOf(object)});
      });
    if (rows.empty())
      rows.push_back({NotFound("Object plugin ", id)});
    break;
  case 3:
    if (id != 0)
      if (const Json* settings = Member(scene, "renderSettings");
          settings != nullptr && settings->is_object())
        for (const Json& videopost : ArrayOr(*settings, "videoposts"))
          if (TypeOf(videopost) == id)
            rows.push_back({NameOf(videopost)});
    if (rows.empty())
      rows.push_back({NotFound("VP plugin ", id)});
    break;
  default: break;
  }
  return rows;
}

ListRows ExpectedKept(const Json& scene, int scope, int32_t id) {
  ListRows rows;
  if (id != 0) {
    ShaderList list(scene, id);
    const std::vector<const Json*> materials = MaterialsInScope(scene, scope);
    list.Keeping(materials);
    for (const Json* material : materials)
      list.Material(*material);
    rows = std::move(list.rows);
  }
  return rows;
}

size_t DirectShaders(const Json& scene, int scope, int32_t id) {
  size_t count = 0;
  const ShaderList list(scene, id);
  for (const Json* material : MaterialsInScope(scene, scope))
    list.EachHeld(*material, [&](const Json& shader) { count += TypeOf(shader) == id ? 1 : 0; });
  return count;
}

Identification ExpectedIdentification(const Json& scene, int32_t id) {
  const std::string plugin = "Plugin " + std::to_string(id);
  auto registryName = [&](int32_t code, std::string& name) {
    for (const Json& record : ArrayOr(scene, "plugins")) {
      const Json* recordId = Member(record, "id");
      if (recordId != nullptr && recordId->is_number_integer() && recordId->get<int64_t>() == id &&
          (code == 0 || TypeOf(record) == code)) {
        name = NameOf(record);
        return true;
      }
    }
    return false;
  };
  // Instances of each kind, by name; shaders only count when a run can reach one.
  std::vector<std::string> found[4];
  if (id != 0) {
    EachObject(ArrayOr(scene, "objects"), false, [&](const Json& object, bool, bool post) {
      if (post)
        return;
      for (const Json& tag : ArrayOr(object, "tags"))
        if (TypeOf(tag) == id)
          found[0].push_back(NameOf(tag));
      if (TypeOf(object) == id)
        found[2].push_back(NameOf(object));
    });
    if (ExpectedList(scene, 1, 0, id)[0][1] != "--")
      for (const Json& material : ArrayOr(scene, "materials")) {
        std::vector<const Json*> pending;
        if (const Json* channels = Member(material, "channels"); channels != nullptr && channels->is_object())
          for (const auto& [key, shader] : channels->items())
            pending.push_back(&shader);
        for (const Json& entry : ArrayOr(material, "reflectance"))
          pending.push_back(&entry);
        while (!pending.empty()) {
          const Json* shader = pending.back();
          pending.pop_back();
          if (!shader->is_object())
            continue;
          if (TypeOf(*shader) == id)
            found[1].push_back(NameOf(*shader));
          for (const Json& layer : ArrayOr(*shader, "layers"))
            if (const Json* held = Member(layer, "shader"))
              pending.push_back(held);
        }
      }
    if (const Json* settings = Member(scene, "renderSettings"); settings != nullptr && settings->is_object())
      for (const Json& videopost : ArrayOr(*settings, "videoposts"))
        if (TypeOf(videopost) == id)
          found[3].push_back(NameOf(videopost));
  }
  static constexpr int32_t kCodes[] = {6, 1, 5, 8};
  static const char* const kAs[] = {" is a Tag plugin", " is a Shader plugin", " is an Object plugin",
                                    " is a VideoPost plugin"};
  for (int kind = 0; kind < 4; ++kind) {
    if (found[kind].empty())
      continue;
    Identification answer{plugin + kAs[kind] + " with the default name ", {}};
    std::string name;
    answer.names = registryName(kCodes[kind], name) ? std::vector<std::string>{name} : found[kind];
    return answer;
  }
  std::string name;
  return {plugin + (registryName(0, name) ? " was not found in the scene file," : " could not be identifed."),
          {}};
}

size_t CountInstances(const Json& scene, int type, int32_t id) {
  size_t count = 0;
  if (type == 0 || type == 2)
    EachObject(ArrayOr(scene, "objects"), false, [&](const Json& object, bool, bool post) {
      if (post)
        return;
      if (type == 2)
        count += TypeOf(object) == id ? 1 : 0;
      else
        for (const Json& tag : ArrayOr(object, "tags"))
          count += TypeOf(tag) == id ? 1 : 0;
    });
  if (type == 3)
    if (const Json* settings = Member(scene, "renderSettings"); settings != nullptr && settings->is_object())
      for (const Json& videopost : ArrayOr(*settings, "videoposts"))
        count += TypeOf(videopost) == id ? 1 : 0;
  return count;
}

std::vector<TypeCount> CountTypes(const Json& scene) {
  std::map<std::pair<int, int32_t>, size_t> counts;
  // (node, kind): kind 0 object, 1 tag, 2 shader, 3 videopost.
  std::vector<std::pair<const Json*, int>> pending;
  for (const Json& object : ArrayOr(scene, "objects"))
    pending.emplace_back(&object, 0);
  for (const Json& material : ArrayOr(scene, "materials")) {
    if (material.is_object())
      ++counts[{4, TypeOf(material)}];
    if (const Json* channels = Member(material, "channels"); channels != nullptr && channels->is_object())
      for (const auto& [key, shader] : channels->items())
        pending.emplace_back(&shader, 2);
    for (const Json& entry : ArrayOr(material, "reflectance"))
      if (Member(entry, "ref") == nullptr)
        pending.emplace_back(&entry, 2);
  }
  if (const Json* settings = Member(scene, "renderSettings"); settings != nullptr && settings->is_object())
    for (const Json& videopost : ArrayOr(*settings, "videoposts"))
      pending.emplace_back(&videopost, 3);
  while (!pending.empty()) {
    const auto [node, kind] = pending.back();
    pending.pop_back();
    if (!node->is_object())
      continue;
    ++counts[{kind, TypeOf(*node)}];
    if (kind == 0) {
      for (const Json& tag : ArrayOr(*node, "tags"))
        pending.emplace_back(&tag, 1);
      for (const Json& child : ArrayOr(*node, "children"))
        pending.emplace_back(&child, 0);
    }
    if (kind == 2)
      for (const Json& layer : ArrayOr(*node, "layers"))
        if (const Json* held = Member(layer, "shader"); held != nullptr && held->is_object())
          pending.emplace_back(held, 2);
  }
  // Registry type codes of the kinds: object 5, tag 6, shader 1, videopost 8,
  // material 2.
  static constexpr int32_t kCodes[] = {5, 6, 1, 8, 2};
  std::set<std::pair<int32_t, int32_t>> registry;
  for (const Json& plugin : ArrayOr(scene, "plugins")) {
    const Json* id = Member(plugin, "id");
    if (id != nullptr && id->is_number_integer())
      registry.insert({id->get<int32_t>(), TypeOf(plugin)});
  }
  std::vector<TypeCount> out;
  for (const auto& [key, count] : counts)
    out.push_back({key.first, key.second, count, registry.count({key.second, kCodes[key.first]}) != 0});
  return out;
}

} // namespace fuzz
