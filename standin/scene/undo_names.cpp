// Naming what an undo step took out of a document and which objects it moved
// up instead (world.h, UndoStepNodes): the command line reports from here
// exactly what a removal deleted and kept.
#include "scene/model.h"
#include "scene/world.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace standin {

using namespace scene;

namespace {

const char* KindName(NodeKind kind) {
  switch (kind) {
  case NodeKind::Object: return "object";
  case NodeKind::Tag: return "tag";
  case NodeKind::Material: return "material";
  case NodeKind::Shader: return "shader";
  case NodeKind::Videopost: return "videopost";
  case NodeKind::RenderSettings: return "render settings";
  case NodeKind::Plugin: return "plug-in";
  }
  return "";
}

// The entry of `identity` in an array sorted by identity; end() when none.
template <class Entries> typename Entries::const_iterator Find(const Entries& entries, uint32_t identity) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), identity,
                                   [](const auto& entry, uint32_t key) { return entry.first < key; });
  return it != entries.end() && it->first == identity ? it : entries.end();
}

// The nodes of one step as they stood when it began: the copies its entries
// keep, found by identity, and for each node the step recorded (deleted or
// moved) the place its first entry says it had then.
class StepView {
public:
  // Held as sorted arrays, 16 bytes an entry, and only for nodes that can
  // be above another: a step that removed ten million tags holds nothing
  // here (tags are never parents, and each has one entry of its own).
  explicit StepView(const UndoStep& step) {
    for (const UndoEntry& entry : step.entries) {
      if (entry.place.kind != NodeKind::Tag)
        started_.emplace_back(entry.identity, &entry.place);
      if (entry.snapshot != nullptr)
        ForEachInSubtree(entry.snapshot, [&](Node* n) {
          if (n->kind != NodeKind::Tag)
            copies_.emplace_back(n->identity, n);
        });
    }
    // The first entry of a node wins: a stable sort keeps entries in order.
    auto byIdentity = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto same = [](const auto& a, const auto& b) { return a.first == b.first; };
    std::stable_sort(started_.begin(), started_.end(), byIdentity);
    started_.erase(std::unique(started_.begin(), started_.end(), same), started_.end());
    started_.shrink_to_fit();
    std::sort(copies_.begin(), copies_.end(), byIdentity);
    copies_.shrink_to_fit();
  }

  // Where a node stood when the step began, when the step recorded it.
  const Place* Started(const Node* node) const {
    const auto it = Find(started_, node->identity);
    return it == started_.end() ? nullptr : it->second;
  }

  // The node above when the step began: the one a recorded node's first
  // place names (a copy of this step when that went too, else live);
  // otherwise, as nothing moved it, the parent it has. `own` is the place
  // of a tag the step recorded itself.
  const Node* Parent(const Node* node, const Place* own = nullptr) const {
    const Place* place = own != nullptr ? own : Started(node);
    if (place == nullptr)
      return node->parent;
    if (place->parent == 0)
      return nullptr;
    if (const auto copy = Find(copies_, place->parent); copy != copies_.end())
      return copy->second;
    return ByIdentity(place->parent);
  }
  Held HeldOf(const Node* node) const {
    const Place* place = Started(node);
    return place == nullptr ? node->held : place->held;
  }
  int32_t SlotOf(const Node* node) const {
    const Place* place = Started(node);
    return place == nullptr ? node->slot : place->slot;
  }

  // Names from the top level down to `object` (the last kPathKept), with
  // each node's parent as `parent` answers it.
  template <class ParentOf>
  static std::vector<std::string> ObjectPath(const Node* object, bool& cut, ParentOf parent) {
    std::vector<std::string> path;
    for (const Node* n = object; n != nullptr && n->kind == NodeKind::Object; n = parent(n)) {
      ++Count().nodeSteps;
      if (path.size() == kPathKept) {
        cut = true;
        break;
      }
      path.push_back(n->name);
    }
    std::reverse(path.begin(), path.end());
    return path;
  }
  std::vector<std::string> ObjectPath(const Node* object, bool& cut) const {
    return ObjectPath(object, cut, [this](const Node* n) { return Parent(n); });
  }

  void ShaderPath(const Node* shader, StepNode& out) const {
    const Node* n = shader;
    while (n != nullptr && n->kind == NodeKind::Shader) {
      ++Count().nodeSteps;
      if (out.shaderPath.size() == kPathKept) {
        out.pathCut = true;
        break;
      }
      ShaderHop hop;
      hop.shader = n->name;
      hop.index = SlotOf(n);
      switch (HeldOf(n)) {
      case Held::Channel: hop.where = ShaderHop::Where::Channel; break;
      case Held::Reflectance: hop.where = ShaderHop::Where::Reflectance; break;
      default: hop.where = ShaderHop::Where::Layer; break;
      }
      out.shaderPath.push_back(std::move(hop));
      n = Parent(n);
    }
    if (n != nullptr && n->kind == NodeKind::Material && !out.pathCut)
      out.material = n->name;
    std::reverse(out.shaderPath.begin(), out.shaderPath.end());
  }

  // `own`: the place of a tag the step recorded itself (null otherwise).
  StepNode Name(const Node* node, int within, StepNaming naming, const Place* own = nullptr) const {
    StepNode out;
    out.kind = KindName(node->kind);
    out.type = node->type;
    out.within = within;
    if (naming == StepNaming::CountsOnly)
      return out;
    out.name = node->name;
    switch (node->kind) {
    case NodeKind::Object:
      out.objectPath = ObjectPath(node, out.pathCut);
      out.object = node->identity;
      break;
    case NodeKind::Tag:
      if (const Node* object = Parent(node, own); object != nullptr) {
        out.objectPath = ObjectPath(object, out.pathCut);
        out.object = object->identity;
      }
      break;
    case NodeKind::Shader: ShaderPath(node, out); break;
    default: break;
    }
    return out;
  }

  // A live object the step moved, from where it stood to where it is now.
  StepNode Moved(const Node* object, StepNaming naming) const {
    StepNode out = Name(object, 0, naming);
    out.change = StepChange::MovedUp;
    if (naming == StepNaming::Full)
      out.toPath = ObjectPath(object, out.toCut, [](const Node* n) { return n->parent; });
    out.node = object->handle;
    return out;
  }

private:
  std::vector<std::pair<uint32_t, const Place*>> started_;
  std::vector<std::pair<uint32_t, const Node*>> copies_;
};

Document* DocumentOf(OxDocument* handle) {
  return handle != nullptr ? Documents().Get(handle) : Active();
}

} // namespace

size_t UndoStepCount(OxDocument* handle) {
  const Document* doc = DocumentOf(handle);
  return doc != nullptr ? doc->undo.size() : 0;
}

void ForEachUndoStepNode(size_t step, StepNaming naming, const std::function<void(const StepNode&)>& visit,
                         OxDocument* handle) {
  const Document* doc = DocumentOf(handle);
  if (doc == nullptr || step >= doc->undo.size())
    return;
  const UndoStep& recorded = *doc->undo[step];
  const StepView view(recorded);
  std::unordered_set<uint32_t> named; // moved objects already listed
  for (const UndoEntry& entry : recorded.entries) {
    if (entry.kind == UndoKind::Move) {
      // Claimed once, where it first moved, and only when it did move, is
      // still there and has another parent than when the step began.
      const Node* object = ByIdentity(entry.identity);
      if (!entry.moved || object == nullptr || object->doc != doc || object->held != Held::List ||
          !named.insert(entry.identity).second)
        continue;
      const uint32_t parentNow = object->parent != nullptr ? object->parent->identity : 0;
      if (parentNow != view.Started(object)->parent)
        visit(view.Moved(object, naming));
      continue;
    }
    if (entry.snapshot == nullptr)
      continue;
    // Pre-order with each node's level below the entry's root.
    std::unordered_map<const Node*, int> level;
    ForEachInSubtree(entry.snapshot, [&](Node* n) {
      const bool root = n == entry.snapshot;
      const int within = root ? 0 : level[n->parent] + 1;
      if (OwnsNodes(n))
        level[n] = within;
      // A node the record names that is still in a document did not go.
      if (ByIdentity(n->identity) == nullptr)
        visit(view.Name(n, within, naming, root && n->kind == NodeKind::Tag ? &entry.place : nullptr));
    });
  }
}

std::vector<StepNode> UndoStepNodes(size_t step, OxDocument* handle) {
  std::vector<StepNode> nodes;
  ForEachUndoStepNode(
      step, StepNaming::Full, [&](const StepNode& node) { nodes.push_back(node); }, handle);
  return nodes;
}

} // namespace standin
