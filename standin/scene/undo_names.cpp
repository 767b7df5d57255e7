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

// The nodes of one step as they stood when it began: the copies its entries
// keep, found by identity, and for each node the step recorded (deleted or
// moved) the place its first entry says it had then.
class StepView {
public:
  explicit StepView(const UndoStep& step) {
    for (const UndoEntry& entry : step.entries) {
      started_.emplace(entry.identity, &entry.place); // the first entry wins
      if (entry.snapshot != nullptr)
        ForEachInSubtree(entry.snapshot, [&](Node* n) { copies_.emplace(n->identity, n); });
    }
  }

  // Where a node stood when the step began, when the step recorded it.
  const Place* Started(const Node* node) const {
    const auto it = started_.find(node->identity);
    return it == started_.end() ? nullptr : it->second;
  }

  // The node above when the step began: the one a recorded node's first
  // place names (a copy of this step when that went too, else live);
  // otherwise, as nothing moved it, the parent it has.
  const Node* Parent(const Node* node) const {
    const Place* place = Started(node);
    if (place == nullptr)
      return node->parent;
    if (place->parent == 0)
      return nullptr;
    if (const auto copy = copies_.find(place->parent); copy != copies_.end())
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

  StepNode Name(const Node* node, int within) const {
    StepNode out;
    out.kind = KindName(node->kind);
    out.type = node->type;
    out.name = node->name;
    out.within = within;
    switch (node->kind) {
    case NodeKind::Object: out.objectPath = ObjectPath(node, out.pathCut); break;
    case NodeKind::Tag: out.objectPath = ObjectPath(Parent(node), out.pathCut); break;
    case NodeKind::Shader: ShaderPath(node, out); break;
    default: break;
    }
    return out;
  }

  // A live object the step moved, from where it stood to where it is now.
  StepNode Moved(const Node* object) const {
    StepNode out = Name(object, 0);
    out.change = StepChange::MovedUp;
    out.toPath = ObjectPath(object, out.toCut, [](const Node* n) { return n->parent; });
    out.node = object->handle;
    return out;
  }

private:
  std::unordered_map<uint32_t, const Place*> started_;
  std::unordered_map<uint32_t, const Node*> copies_;
};

Document* DocumentOf(OxDocument* handle) {
  return handle != nullptr ? Documents().Get(handle) : Active();
}

} // namespace

size_t UndoStepCount(OxDocument* handle) {
  const Document* doc = DocumentOf(handle);
  return doc != nullptr ? doc->undo.size() : 0;
}

std::vector<StepNode> UndoStepNodes(size_t step, OxDocument* handle) {
  const Document* doc = DocumentOf(handle);
  std::vector<StepNode> nodes;
  if (doc == nullptr || step >= doc->undo.size())
    return nodes;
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
        nodes.push_back(view.Moved(object));
      continue;
    }
    if (entry.snapshot == nullptr)
      continue;
    // Pre-order with each node's level below the entry's root.
    std::unordered_map<const Node*, int> level;
    ForEachInSubtree(entry.snapshot, [&](Node* n) {
      const int within = n == entry.snapshot ? 0 : level[n->parent] + 1;
      if (OwnsNodes(n))
        level[n] = within;
      // A node the record names that is still in a document did not go.
      if (ByIdentity(n->identity) == nullptr)
        nodes.push_back(view.Name(n, within));
    });
  }
  return nodes;
}

} // namespace standin
