// Naming what an undo step took out of a document (world.h, UndoStepNodes):
// the command line reports from here exactly what a removal deleted.
#include "scene/model.h"
#include "scene/world.h"

#include <algorithm>
#include <unordered_map>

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

// The nodes of one step: the copies its entries keep, found by identity, and
// for each copy's root the place it was taken from. A node the step moved
// (alive, with its place before the move) is named the same way once its
// place stands in `roots_` beside the copies.
class StepView {
public:
  explicit StepView(const UndoStep& step) {
    for (const UndoEntry& entry : step.entries) {
      if (entry.snapshot == nullptr)
        continue;
      roots_.emplace(entry.snapshot, &entry.place);
      ForEachInSubtree(entry.snapshot, [&](Node* n) { copies_.emplace(n->identity, n); });
    }
  }

  // The node above: inside a copy its parent; above a copy's root the node
  // its place names (a copy of this step when that went too, else live).
  const Node* Parent(const Node* node) const {
    const auto root = roots_.find(node);
    if (root == roots_.end())
      return node->parent;
    const uint32_t parent = root->second->parent;
    if (parent == 0)
      return nullptr;
    if (const auto copy = copies_.find(parent); copy != copies_.end())
      return copy->second;
    return ByIdentity(parent);
  }
  Held HeldOf(const Node* node) const {
    const auto root = roots_.find(node);
    return root == roots_.end() ? node->held : root->second->held;
  }
  int32_t SlotOf(const Node* node) const {
    const auto root = roots_.find(node);
    return root == roots_.end() ? node->slot : root->second->slot;
  }

  // Names from the top level down to `object` (the last kPathKept).
  std::vector<std::string> ObjectPath(const Node* object, bool& cut) const {
    std::vector<std::string> path;
    for (const Node* n = object; n != nullptr && n->kind == NodeKind::Object; n = Parent(n)) {
      if (path.size() == kPathKept) {
        cut = true;
        break;
      }
      path.push_back(n->name);
    }
    std::reverse(path.begin(), path.end());
    return path;
  }

  void ShaderPath(const Node* shader, StepNode& out) const {
    const Node* n = shader;
    while (n != nullptr && n->kind == NodeKind::Shader) {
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

private:
  std::unordered_map<const Node*, const Place*> roots_;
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
  const StepView view(*doc->undo[step]);
  for (const UndoEntry& entry : doc->undo[step]->entries) {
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
