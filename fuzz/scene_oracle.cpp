/*
 * Recomputes, from a parsed scene JSON, what the plug-in tools should answer: listing rows by kind
 * and scope, the rows a keeping removal leaves, direct shader counts, identifications, instance
 * counts and the per-type census. Objects are walked depth first, and a flag records whether a
 * selected ancestor covers them. Shaders are reached from material channels and reflectance
 * entries, then through the link layers of layer shaders, either by uid reference or as a held
 * shader. ShaderIndex records who holds each shader and which shader each uid names. ShaderList
 * walks the materials with it and keeps one set of examined shaders per run, so each shader yields
 * at most one row.
 */
#include "scene_oracle.h"

#include <functional>
#include <map>
#include <set>
#include <utility>

namespace fuzz {
namespace {

// Shaders of this type have their layers walked, and only layers of this kind link a target; all
// other layers are ignored.
constexpr int32_t kLayerShaderType = 1011123;
constexpr int kLinkLayerKind = 2;

// These are indexed by channel number, so the order must follow channel numbers from 0 up; rows
// name the channel with this text.
const char* const kChannelNames[OX_CHANNEL_COUNT] = {
    "Color",    "Luminance",      "Transparency", "Reflectance",  "Environment", "Fog",    "Bump",   "Alpha",
    "Specular", "Specular Color", "Glow",         "Displacement", "Diffusion",   "Normal", "Unnamed"};

// The result is null for non-object nodes as well as for missing keys, so callers can probe any
// node, including arrays and numbers.
const Json* Member(const Json& node, const char* key) {
  if (!node.is_object())
    return nullptr;
  const auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// A missing or non-array member reads as one shared empty array, so loops over an absent list do
// nothing.
const Json& ArrayOr(const Json& node, const char* key) {
  static const Json kEmpty = Json::array();
  const Json* member = Member(node, key);
  return member != nullptr && member->is_array() ? *member : kEmpty;
}

// An absent or non-integer type reads as 0. The listings therefore skip their searches when the id
// is 0.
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
  // Only a JSON true selects; 1 or "true" does not.
  return selected != nullptr && selected->is_boolean() && selected->get<bool>();
}

// For example, the lead "Tag plugin " with id 42 gives "Tag plugin 42 not found."
std::string NotFound(const char* lead, int32_t id) {
  return std::string(lead) + std::to_string(id) + " not found.";
}

// What the dialog says of each of its kinds, written here afresh: the
// not-found row's lead, how an identification names it, and the registry
// type its record has.
struct KindTexts {
  OxPluginKind kind;
  const char* notFound;
  const char* identifiedAs;
  int32_t registryType;
};
constexpr KindTexts kKindTexts[] = {
    {.kind = OX_KIND_TAG,
     .notFound = "Tag plugin ",
     .identifiedAs = " is a Tag plugin",
     .registryType = OX_PLUGINTYPE_TAG},
    {.kind = OX_KIND_SHADER,
     .notFound = "Shader plugin ",
     .identifiedAs = " is a Shader plugin",
     .registryType = OX_PLUGINTYPE_SHADER},
    {.kind = OX_KIND_OBJECT,
     .notFound = "Object plugin ",
     .identifiedAs = " is an Object plugin",
     .registryType = OX_PLUGINTYPE_OBJECT},
    {.kind = OX_KIND_VIDEOPOST,
     .notFound = "VP plugin ",
     .identifiedAs = " is a VideoPost plugin",
     .registryType = OX_PLUGINTYPE_VIDEOPOST},
};
// Each plugin kind needs exactly one entry, and this assert checks the count at compile time.
static_assert(std::size(kKindTexts) == OX_KIND_COUNT);

const KindTexts& TextsOf(OxPluginKind kind) {
  for (const KindTexts& texts : kKindTexts)
    if (texts.kind == kind)
      return texts;
  // A kind with no entry falls back to the first entry's texts.
  return kKindTexts[0];
}

// Shaders of the materials: who owns each, and which one a uid names.
class ShaderIndex {
public:
  // Every channel value (under any key) is indexed, along with each reflectance entry that has no
  // ref key, and everything held beneath them through layers.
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
    // A string ref takes precedence over any held shader. A ref to an unknown uid links nothing
    // and does not fall back.
    if (const Json* ref = Member(holder, "ref"); ref != nullptr && ref->is_string()) {
      const auto it = uids_.find(ref->get<std::string>());
      return it == uids_.end() ? nullptr : it->second;
    }
    // With no heldKey, the holder is itself the shader, as a reflectance entry is.
    const Json* held = heldKey == nullptr ? &holder : Member(holder, heldKey);
    return held != nullptr && held->is_object() ? held : nullptr;
  }

private:
  void Hold(const Json& shader, const Json* owner) {
    // An explicit stack replaces recursion. A nested shader's owner is the shader whose layer
    // holds it; only top-level shaders are owned by the material.
    std::vector<std::pair<const Json*, const Json*>> pending{{&shader, owner}};
    while (!pending.empty()) {
      const auto [node, by] = pending.back();
      pending.pop_back();
      if (!node->is_object())
        continue;
      owners_[node] = by;
      // If two shaders share a uid, the one indexed last wins.
      if (const Json* uid = Member(*node, "uid"); uid != nullptr && uid->is_string())
        uids_[uid->get<std::string>()] = node;
      for (const Json& layer : ArrayOr(*node, "layers"))
        if (const Json* held = Member(layer, "shader"); held != nullptr && held->is_object())
          pending.emplace_back(held, node);
    }
  }

  // Maps each held shader to its holder: a material at the top level, otherwise the enclosing
  // layer shader.
  std::map<const Json*, const Json*> owners_;
  std::map<std::string, const Json*> uids_;
};

class ShaderList {
public:
  // Builds a fresh index of the whole scene for each run and searches for shaders of type id.
  ShaderList(const Json& scene, int32_t id) : index_(scene), id_(id) {}

  // A removal that keeps the shaders inside layer shaders: the shaders of
  // the plug-in held directly by `materials` go (and make no row) wherever a
  // layer links them too; only the others, reached through layers, are
  // listed.
  void Keeping(const std::vector<const Json*>& materials) {
    // Must be called before any Material call. With keeping_ set, direct shaders of the id make no
    // row, and link layers that reach them are skipped.
    keeping_ = true;
    for (const Json* material : materials)
      EachHeld(*material, [&](const Json& shader) {
        if (TypeOf(shader) == id_)
          direct_.insert(&shader);
      });
  }

  // The shaders a material holds directly: in its channels (but the
  // reflectance channel) and in its own reflectance entries.
  template <class Visit> void EachHeld(const Json& material, Visit visit) const {
    const Json* channels = Member(material, "channels");
    // Channels are looked up by number from 0 upward, so only keys spelled exactly as those
    // decimal numbers count; a key like "01" is never read.
    for (int n = 0; n < OX_CHANNEL_COUNT; ++n) {
      if (n == OX_CHANNEL_REFLECTANCE) {
        for (const Json& entry : ArrayOr(material, "reflectance")) {
          const Json* shader = index_.Target(entry, nullptr);
          // The owner check skips a reflectance entry that refs a shader held elsewhere, so a
          // shader counts only in the material that holds it.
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

  // Rows accumulate across calls, and examined_ persists between them, so a shader shared by two
  // materials counts only for the first material walked.
  void Material(const Json& material) {
    const Json* channels = Member(material, "channels");
    for (int n = 0; n < OX_CHANNEL_COUNT; ++n) {
      const Json* channel = channels != nullptr && channels->is_object()
                                ? Member(*channels, std::to_string(n).c_str())
                                : nullptr;
      if (n != OX_CHANNEL_REFLECTANCE) {
        if (channel != nullptr && channel->is_object())
          Meet(material, *channel, n);
        continue;
      }
      // The reflectance channel is read through the reflectance entries
      // only, and only shaders this material owns count.
      for (const Json& entry : ArrayOr(material, "reflectance")) {
        const Json* shader = index_.Target(entry, nullptr);
        if (shader != nullptr && index_.Owner(shader) == &material)
          Meet(material, *shader, OX_CHANNEL_REFLECTANCE);
      }
    }
  }

  // Material fills these, and callers move them out after the last material.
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
      // A hit met directly carries "No" in its third column, while a hit reached through a layer
      // carries "Yes".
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
    // Each frame keeps its next layer index, so popping a frame resumes the parent just after the
    // nested layer shader, and rows follow layer order depth first.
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
      // Only a layer whose integer kind equals kLinkLayerKind links a target.
      if (kind == nullptr || !kind->is_number_integer() || kind->get<int64_t>() != kLinkLayerKind)
        continue;
      const Json* target = index_.Target(layer, "shader");
      if (target == nullptr)
        continue;
      if (TypeOf(*target) == id_) {
        if (keeping_ && direct_.count(target) != 0)
          continue; // it goes where it sits; meeting it here marks nothing
        // A target already examined, whether met directly in a channel or through another layer,
        // adds no row.
        if (FirstTime(target))
          rows.push_back({NameOf(material), kChannelNames[channel], "Yes"});
      } else if (TypeOf(*target) == kLayerShaderType && FirstTime(target)) {
        // A nested layer shader is entered only once, which also ends reference cycles between
        // layer shaders.
        path.push_back({target, 0});
      }
    }
  }

  ShaderIndex index_;
  int32_t id_;
  // Shared by Meet and Layers for every material of the run.
  std::set<const Json*> examined_;
  bool keeping_ = false;
  // The id's direct shaders in the run's materials, filled by Keeping.
  std::set<const Json*> direct_;
};

// The materials a shader run walks, in order.
std::vector<const Json*> MaterialsInScope(const Json& scene, OxScope scope) {
  // Any scope other than all takes only the selected materials. Materials have no children, so the
  // two selection scopes agree here.
  std::vector<const Json*> materials;
  for (const Json& material : ArrayOr(scene, "materials"))
    if (scope == OX_SCOPE_ALL || IsSelected(material))
      materials.push_back(&material);
  return materials;
}

// Objects depth first with a flag per object: inside a selected subtree.
void EachObject(const Json& objects, bool underSelected,
                const std::function<void(const Json&, bool inSelected, bool post)>& visit) {
  // Each object is visited before its children (post false) and after them (post true), so callers
  // can pick pre-order or post-order. inSelected is passed down, so a selected parent covers all
  // its descendants.
  for (const Json& object : objects) {
    const bool inSelected = underSelected || IsSelected(object);
    visit(object, inSelected, false);
    EachObject(ArrayOr(object, "children"), inSelected, visit);
    visit(object, inSelected, true);
  }
}

} // namespace

// An object in `scope`: everything, the selection with its descendants, or
// the selection only.
bool InScope(OxScope scope, const Json& object, bool inSelected) {
  // For example, an unselected child of a selected parent is in scope for all and for the
  // selection with descendants, but not for selected-only.
  return scope == OX_SCOPE_ALL || (scope == OX_SCOPE_SELECTED_ONLY ? IsSelected(object) : inSelected);
}

// If nothing is found, the answer is one not-found row as wide as the kind's rows: two columns for
// tags, three for shaders, and one otherwise.
ListRows ExpectedList(const Json& scene, OxPluginKind type, OxScope scope, int32_t id) {
  ListRows rows;
  const Json& objects = ArrayOr(scene, "objects");
  const char* notFound = TextsOf(type).notFound;
  switch (type) {
  case OX_KIND_TAG: // tags, pre-order: an object's tags before its subtree
    // An id of 0 searches nothing and goes straight to the not-found row.
    if (id != 0)
      EachObject(objects, false, [&](const Json& object, bool inSelected, bool post) {
        const bool inScope = InScope(scope, object, inSelected);
        if (post || !inScope)
          return;
        for (const Json& tag : ArrayOr(object, "tags"))
          if (TypeOf(tag) == id)
            rows.push_back({NameOf(object), NameOf(tag)});
      });
    if (rows.empty())
      rows.push_back({NotFound(notFound, id), ""});
    break;
  case OX_KIND_SHADER: {
    if (id != 0) {
      ShaderList list(scene, id);
      for (const Json* material : MaterialsInScope(scene, scope))
        list.Material(*material);
      rows = std::move(list.rows);
    }
    if (rows.empty())
      rows.push_back({NotFound(notFound, id), "--", "--"});
    break;
  }
  case OX_KIND_OBJECT: // objects, post-order: an object after its subtree
    if (id != 0)
      EachObject(objects, false, [&](const Json& object, bool inSelected, bool post) {
        const bool inScope = InScope(scope, object, inSelected);
        // The selection only takes the selected objects in document order, each alone.
        if (post == (scope != OX_SCOPE_SELECTED_ONLY) && inScope && TypeOf(object) == id)
          rows.push_back({NameOf(object)});
      });
    if (rows.empty())
      rows.push_back({NotFound(notFound, id)});
    break;
  case OX_KIND_VIDEOPOST:
    // Videoposts ignore scope: every entry of renderSettings.videoposts with the id is listed.
    if (id != 0)
      if (const Json* settings = Member(scene, "renderSettings");
          settings != nullptr && settings->is_object())
        for (const Json& videopost : ArrayOr(*settings, "videoposts"))
          if (TypeOf(videopost) == id)
            rows.push_back({NameOf(videopost)});
    if (rows.empty())
      rows.push_back({NotFound(notFound, id)});
    break;
  default: break;
  }
  return rows;
}

// Unlike ExpectedList, an empty result stays empty, with no not-found row.
ListRows ExpectedKept(const Json& scene, OxScope scope, int32_t id) {
  ListRows rows;
  if (id != 0) {
    ShaderList list(scene, id);
    const std::vector<const Json*> materials = MaterialsInScope(scene, scope);
    // Keeping runs before the walk so the direct shaders are known before any layer meets them.
    list.Keeping(materials);
    for (const Json* material : materials)
      list.Material(*material);
    rows = std::move(list.rows);
  }
  return rows;
}

// EachHeld alone is used, so layer-linked shaders are not counted and nothing is deduplicated.
// With id 0, shaders with no integer type count.
size_t DirectShaders(const Json& scene, OxScope scope, int32_t id) {
  size_t count = 0;
  const ShaderList list(scene, id);
  for (const Json* material : MaterialsInScope(scene, scope))
    list.EachHeld(*material, [&](const Json& shader) { count += TypeOf(shader) == id ? 1 : 0; });
  return count;
}

Identification ExpectedIdentification(const Json& scene, int32_t id) {
  const std::string plugin = "Plugin " + std::to_string(id);
  // Finds the first plugins record with an integer id equal to id and, unless code is 0, a type
  // equal to code; the answer is that record's name.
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
  std::vector<std::string> found[OX_KIND_COUNT];
  if (id != 0) {
    EachObject(ArrayOr(scene, "objects"), false, [&](const Json& object, bool, bool post) {
      if (post)
        return;
      for (const Json& tag : ArrayOr(object, "tags"))
        if (TypeOf(tag) == id)
          found[OX_KIND_TAG].push_back(NameOf(tag));
      if (TypeOf(object) == id)
        found[OX_KIND_OBJECT].push_back(NameOf(object));
    });
    // The first row's second column is "--" only for the not-found row, so shaders are gathered
    // only when the all-scope listing found one.
    if (ExpectedList(scene, OX_KIND_SHADER, OX_SCOPE_ALL, id)[0][1] != "--")
      for (const Json& material : ArrayOr(scene, "materials")) {
        std::vector<const Json*> pending;
        if (const Json* channels = Member(material, "channels"); channels != nullptr && channels->is_object())
          for (const auto& [key, shader] : channels->items())
            pending.push_back(&shader);
        // This walk scans reflectance entries whether or not they ref, and it follows held layer
        // shaders without any ownership or uid lookup.
        for (const Json& entry : ArrayOr(material, "reflectance"))
          pending.push_back(&entry);
        while (!pending.empty()) {
          const Json* shader = pending.back();
          pending.pop_back();
          if (!shader->is_object())
            continue;
          if (TypeOf(*shader) == id)
            found[OX_KIND_SHADER].push_back(NameOf(*shader));
          for (const Json& layer : ArrayOr(*shader, "layers"))
            if (const Json* held = Member(layer, "shader"))
              pending.push_back(held);
        }
      }
    if (const Json* settings = Member(scene, "renderSettings"); settings != nullptr && settings->is_object())
      for (const Json& videopost : ArrayOr(*settings, "videoposts"))
        if (TypeOf(videopost) == id)
          found[OX_KIND_VIDEOPOST].push_back(NameOf(videopost));
  }
  // Identification tries the kinds in their order.
  for (OxPluginKind kind = 0; kind < OX_KIND_COUNT; ++kind) {
    // The first kind, by enum value, with any instance decides the answer, and later kinds are not
    // considered.
    if (found[kind].empty())
      continue;
    const KindTexts& texts = TextsOf(kind);
    Identification answer{plugin + texts.identifiedAs + " with the default name ", {}};
    std::string name;
    // A registry record of the kind's type supplies the single name; otherwise every instance name
    // found is used, in walk order.
    answer.names = registryName(texts.registryType, name) ? std::vector<std::string>{name} : found[kind];
    return answer;
  }
  std::string name;
  // With no instances, the wording depends only on whether a plugins record with the id exists, of
  // any type.
  return {plugin + (registryName(0, name) ? " was not found in the scene file," : " could not be identifed."),
          {}};
}

// The shader kind counts nothing here. Tags, objects and videoposts are counted across the whole
// scene, regardless of selection.
size_t CountInstances(const Json& scene, OxPluginKind type, int32_t id) {
  size_t count = 0;
  if (type == OX_KIND_TAG || type == OX_KIND_OBJECT)
    EachObject(ArrayOr(scene, "objects"), false, [&](const Json& object, bool, bool post) {
      if (post)
        return;
      if (type == OX_KIND_OBJECT)
        count += TypeOf(object) == id ? 1 : 0;
      else
        for (const Json& tag : ArrayOr(object, "tags"))
          count += TypeOf(tag) == id ? 1 : 0;
    });
  if (type == OX_KIND_VIDEOPOST)
    if (const Json* settings = Member(scene, "renderSettings"); settings != nullptr && settings->is_object())
      for (const Json& videopost : ArrayOr(*settings, "videoposts"))
        count += TypeOf(videopost) == id ? 1 : 0;
  return count;
}

// The registry type code a census kind's type ids are looked up under.
int32_t RegistryTypeOf(standin::CensusKind kind) {
  switch (kind) {
  case standin::CensusKind::Object: return OX_PLUGINTYPE_OBJECT;
  case standin::CensusKind::Tag: return OX_PLUGINTYPE_TAG;
  case standin::CensusKind::Shader: return OX_PLUGINTYPE_SHADER;
  case standin::CensusKind::Videopost: return OX_PLUGINTYPE_VIDEOPOST;
  case standin::CensusKind::Material: return standin::kMaterialTypeCode;
  }
  // Reached only for a value outside the five enumerators.
  return OX_PLUGINTYPE_ANY;
}

// The output is sorted by kind and then type, because it comes from a std::map. known is true when
// a plugins record has that id and the registry type of the kind.
std::vector<TypeCount> CountTypes(const Json& scene) {
  using Kind = standin::CensusKind;
  std::map<std::pair<Kind, int32_t>, size_t> counts;
  std::vector<std::pair<const Json*, Kind>> pending; // (node, kind)
  for (const Json& object : ArrayOr(scene, "objects"))
    pending.emplace_back(&object, Kind::Object);
  for (const Json& material : ArrayOr(scene, "materials")) {
    // A non-object material counts nothing, but its channels and reflectance are still probed, and
    // those probes find nothing.
    if (material.is_object())
      ++counts[{Kind::Material, TypeOf(material)}];
    if (const Json* channels = Member(material, "channels"); channels != nullptr && channels->is_object())
      for (const auto& [key, shader] : channels->items())
        pending.emplace_back(&shader, Kind::Shader);
    for (const Json& entry : ArrayOr(material, "reflectance"))
      if (Member(entry, "ref") == nullptr)
        pending.emplace_back(&entry, Kind::Shader);
  }
  if (const Json* settings = Member(scene, "renderSettings"); settings != nullptr && settings->is_object())
    for (const Json& videopost : ArrayOr(*settings, "videoposts"))
      pending.emplace_back(&videopost, Kind::Videopost);
  while (!pending.empty()) {
    const auto [node, kind] = pending.back();
    pending.pop_back();
    if (!node->is_object())
      continue;
    // A node with an absent or non-integer type is counted under type 0.
    ++counts[{kind, TypeOf(*node)}];
    if (kind == Kind::Object) {
      for (const Json& tag : ArrayOr(*node, "tags"))
        pending.emplace_back(&tag, Kind::Tag);
      for (const Json& child : ArrayOr(*node, "children"))
        pending.emplace_back(&child, Kind::Object);
    }
    if (kind == Kind::Shader)
      for (const Json& layer : ArrayOr(*node, "layers"))
        if (const Json* held = Member(layer, "shader"); held != nullptr && held->is_object())
          pending.emplace_back(held, Kind::Shader);
  }
  std::set<std::pair<int32_t, int32_t>> registry;
  for (const Json& plugin : ArrayOr(scene, "plugins")) {
    const Json* id = Member(plugin, "id");
    if (id != nullptr && id->is_number_integer())
      registry.insert({id->get<int32_t>(), TypeOf(plugin)});
  }
  std::vector<TypeCount> out;
  for (const auto& [key, count] : counts)
    out.push_back(
        {key.first, key.second, count, registry.count({key.second, RegistryTypeOf(key.first)}) != 0});
  return out;
}

} // namespace fuzz
