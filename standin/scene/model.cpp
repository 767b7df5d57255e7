/*
 * Creates, links, copies and frees the scene's nodes and documents. Nodes come from a recycled
 * store and go back to it blank. NewNode gives a node a new identity and a handle. CloneSubtree
 * makes an unregistered copy that keeps identities; RegisterSubtree later gives such a copy
 * handles, and FreeSnapshot frees one that is never restored. DestroySubtree expects a detached
 * subtree (DetachNode first): it retires handles, clears identity slots and frees every node.
 * Process-wide state is kept in function-local statics: plug-in records, uids by identity, the
 * document list and the active document; ResetModel empties all of them.
 */
#include "scene/model.h"

#include "core/recycler.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace standin::scene {
namespace {

// Plug-in records in registration order. They never join a document, so ReplaceRegistry alone
// destroys them.
std::vector<Node*>& RegistryNodes() {
  static std::vector<Node*> nodes;
  return nodes;
}

// Keyed by identity rather than by node, so a uid outlives its node's deletion. Only ResetModel
// erases entries.
std::unordered_map<uint32_t, std::string>& Uids() {
  static std::unordered_map<uint32_t, std::string> uids;
  return uids;
}

// Nodes are recycled: a removal copies each deleted node for undo and frees
// the original, and undo of a million tags does the reverse. The store is
// never destroyed, so nodes freed while the process ends (undo history of
// the last documents) still have somewhere to go.
Recycler<Node>& NodeStore() {
  static Recycler<Node>& store = *new Recycler<Node>;
  return store;
}

Node* BlankNode() {
  return NodeStore().Take();
}

// A freed node goes back blank, with what it owned (material data, layers,
// a long name's storage) released now.
void FreeNode(Node* node) {
  std::destroy_at(node);
  std::construct_at(node);
  NodeStore().Give(node);
}

// Retires only this node's own handles, plus those of its channels and layers, which belong to it.
// Nodes it owns are reached by the caller's walk.
void RetireHandles(Node* node) {
  Nodes().Remove(node->handle);
  node->handle = nullptr;
  if (node->material)
    for (auto& channel : node->material->channels)
      if (channel) {
        Channels().Remove(channel->handle);
        channel->handle = nullptr;
      }
  if (node->layers)
    for (auto& layer : *node->layers) {
      Layers().Remove(layer->handle);
      layer->handle = nullptr;
    }
}

} // namespace

Document::Document() = default;
Document::~Document() = default;

// Identities are indices into IdentityTable and are never reused, because the table only grows.
// Index 0 is the reserved null entry, so on a fresh table (size 1) the first call pushes and
// returns 1.
uint32_t NewIdentity(Node* node) {
  auto& table = IdentityTable();
  table.push_back(node);
  return static_cast<uint32_t>(table.size() - 1);
}

// A material gets empty MaterialData and a layer shader an empty layer vector; other kinds own
// neither.
Node* NewNode(NodeKind kind, std::string name, int32_t type) {
  Node* node = BlankNode();
  node->kind = kind;
  node->name = std::move(name);
  node->type = type;
  node->identity = NewIdentity(node);
  node->handle = Nodes().Add<OxNode>(node);
  if (kind == NodeKind::Material)
    node->material = std::make_unique<MaterialData>();
  if (kind == NodeKind::Shader && type == OX_TYPE_LAYER_SHADER)
    node->layers = std::make_unique<std::vector<std::unique_ptr<Layer>>>();
  return node;
}

// SetIdentity points the identity slot back at this restored node, so weak links that name it
// resolve again. Only channels that exist get handles.
void RegisterSubtree(Node* root) {
  ForEachInSubtree(root, [](Node* node) {
    node->handle = Nodes().Add<OxNode>(node);
    SetIdentity(node->identity, node);
    if (node->material)
      for (auto& channel : node->material->channels)
        if (channel)
          channel->handle = Channels().Add<OxChannel>(channel.get());
    if (node->layers)
      for (auto& layer : *node->layers)
        layer->handle = Layers().Add<OxLayer>(layer.get());
  });
}

// Overwrites the node's links, so the node must not already be in a list. Callers set parent and
// held themselves.
void ListAppend(NodeList& list, Node* node) {
  node->prev = list.last;
  node->next = nullptr;
  if (list.last != nullptr)
    list.last->next = node;
  else
    list.first = node;
  list.last = node;
}

// With A<->B and prev = A, next becomes B and the node goes between them. With prev null and an
// empty list, next is null, so first and last both become the node.
void ListInsertAfter(NodeList& list, Node* prev, Node* node) {
  Node* next = prev != nullptr ? prev->next : list.first;
  node->prev = prev;
  node->next = next;
  if (prev != nullptr)
    prev->next = node;
  else
    list.first = node;
  if (next != nullptr)
    next->prev = node;
  else
    list.last = node;
}

// Clears the node's links, so a stale next is never followed after removal.
void ListRemove(NodeList& list, Node* node) {
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    list.first = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    list.last = node->prev;
  node->prev = node->next = nullptr;
}

// Materials always sit in the document's list, whatever the parent. A tag or videopost without a
// parent gets null, as do Shader, RenderSettings and Plugin.
NodeList* ListOf(Node* node, Node* parent, Document* doc) {
  switch (node->kind) {
  case NodeKind::Object: return parent != nullptr ? &parent->children : (doc ? &doc->objects : nullptr);
  case NodeKind::Tag: return parent != nullptr ? &parent->tags : nullptr;
  case NodeKind::Material: return doc ? &doc->materials : nullptr;
  case NodeKind::Videopost: return parent != nullptr ? &parent->children : nullptr;
  default: return nullptr;
  }
}

Node* ChannelShaderOf(const Node* material, int index) {
  if (!material->material || index < 0 || index >= OX_CHANNEL_COUNT || !material->material->channels[index])
    return nullptr;
  return material->material->channels[index]->shader;
}

// No checks: the node must have MaterialData and index must lie in [0, OX_CHANNEL_COUNT). The
// channel and its handle are made on first use, so later calls return the same Channel.
Channel* EnsureChannel(Node* material, int index) {
  auto& channel = material->material->channels[index];
  if (!channel) {
    channel = std::make_unique<Channel>();
    channel->material = material;
    channel->index = index;
    channel->handle = Channels().Add<OxChannel>(channel.get());
  }
  return channel.get();
}

std::vector<std::unique_ptr<Layer>>& LayersOf(Node* layerShader) {
  if (!layerShader->layers)
    layerShader->layers = std::make_unique<std::vector<std::unique_ptr<Layer>>>();
  return *layerShader->layers;
}

void SetDocument(Node* root, Document* doc) {
  ForEachInSubtree(root, [doc](Node* node) { node->doc = doc; });
}

// doc is read before the walk clears it. The Channel, Reflectance and Layer cases empty only the
// owning pointer: the Channel object and the slot's link stay. The walk also clears active
// pointers that name any node in the subtree, such as a child of the detached object.
void DetachNode(Node* node) {
  Document* doc = node->doc;
  switch (node->held) {
  case Held::List: ListRemove(*ListOf(node, node->parent, doc), node); break;
  case Held::Channel: node->parent->material->channels[node->slot]->shader = nullptr; break;
  case Held::Reflectance: node->parent->material->reflectance[node->slot].owned = nullptr; break;
  case Held::Layer: (*node->parent->layers)[node->slot]->slot.owned = nullptr; break;
  case Held::Document:
    if (doc != nullptr)
      doc->renderSettings = nullptr;
    break;
  case Held::None: return;
  }
  node->held = Held::None;
  node->parent = nullptr;
  ForEachInSubtree(node, [doc](Node* n) {
    n->doc = nullptr;
    if (doc != nullptr && doc->activeObject == n)
      doc->activeObject = nullptr;
    if (doc != nullptr && doc->activeMaterial == n)
      doc->activeMaterial = nullptr;
  });
}

// Takes `node` out of the owner it has inside a subtree being freed.
static void Unhook(Node* node) {
  // Every non-root node in the subtree has its owner in parent, so no document is needed;
  // snapshots have none.
  Node* owner = node->parent;
  switch (node->held) {
  case Held::List: ListRemove(node->kind == NodeKind::Tag ? owner->tags : owner->children, node); break;
  case Held::Channel: owner->material->channels[node->slot]->shader = nullptr; break;
  case Held::Reflectance: owner->material->reflectance[node->slot].owned = nullptr; break;
  case Held::Layer: (*owner->layers)[node->slot]->slot.owned = nullptr; break;
  case Held::None:
  case Held::Document: break;
  }
}

// Frees every node of a detached subtree, each after what it owns, without a
// stack or any allocation: deletion and undo cannot fail half-way, and a deep
// chain never unwinds recursively. A freed node's owner goes on with what it
// holds next, so every owner is looked at once more than it owns nodes.
static void FreeSubtree(Node* root) {
  // Post-order. Trace for root R with tags T1 and T2: go down to T1, which owns nothing; next is
  // T2; unhook and free T1. T2 has no next, and R has no children or held shaders, so back to R.
  // FirstOwned(R) is now null, so R is freed. Next is read before FreeNode blanks the node, and
  // Unhook stops the owner from finding the freed node again.
  Node* node = root;
  while (true) {
    if (Node* first = FirstOwned(node)) {
      node = first;
      continue;
    }
    if (node == root) {
      FreeNode(root);
      return;
    }
    Node* owner = node->parent;
    Node* next = NextOwned(node);
    Unhook(node);
    FreeNode(node);
    node = next != nullptr ? next : owner;
  }
}

// Handles and identities are cleared in a separate walk because FreeSubtree blanks each node. An
// identity slot is cleared only if it still names this node, so another node that carries the same
// identity keeps it.
void DestroySubtree(Node* root) {
  ForEachInSubtree(root, [](Node* node) {
    RetireHandles(node);
    if (ByIdentity(node->identity) == node)
      SetIdentity(node->identity, nullptr);
  });
  FreeSubtree(root);
}

// Copies kind, name, type, identity, selection, pluginId and hasUid; handles, doc and the root's
// place are left empty.
Node* CloneSubtree(const Node* root) {
  // The name first: a node is taken only when it can be filled.
  auto copyOne = [](const Node* from) {
    std::string name = from->name;
    Node* to = BlankNode();
    to->kind = from->kind;
    to->selected = from->selected;
    to->type = from->type;
    to->identity = from->identity;
    to->name = std::move(name);
    to->pluginId = from->pluginId;
    to->hasUid = from->hasUid;
    return to;
  };
  Node* top = copyOne(root);
  // A layer shader with an empty layer vector still goes on, so its copy gets its own empty
  // vector.
  if (!OwnsNodes(root) && !root->layers)
    return top;
  // Each copy is hooked into its owner as soon as it is made, so that when
  // memory runs out the copy so far is freed whole.
  try {
    // Unlike the walks, this copy allocates; any failure lands in the catch below.
    std::vector<std::pair<const Node*, Node*>> stack{{root, top}};
    while (!stack.empty()) {
      const Node* from = stack.back().first;
      Node* to = stack.back().second;
      stack.pop_back();
      for (const Node* tag = from->tags.first; tag != nullptr; tag = tag->next) {
        Node* copy = copyOne(tag);
        copy->held = Held::List;
        copy->parent = to;
        ListAppend(to->tags, copy);
      }
      for (const Node* child = from->children.first; child != nullptr; child = child->next) {
        Node* copy = copyOne(child);
        copy->held = Held::List;
        copy->parent = to;
        ListAppend(to->children, copy);
        stack.push_back({child, copy});
      }
      // `place` is where the copy goes; it is set before anything more can fail.
      auto hold = [&](const Node* shader, Held held, int32_t slot, Node*& place) {
        Node* copy = copyOne(shader);
        copy->held = held;
        copy->parent = to;
        copy->slot = slot;
        place = copy;
        stack.push_back({shader, copy});
      };
      if (from->material) {
        // Made even when no channel exists, so the copy keeps being a material.
        to->material = std::make_unique<MaterialData>();
        for (int i = 0; i < OX_CHANNEL_COUNT; ++i)
          if (const auto& channel = from->material->channels[i]) {
            auto& copy = to->material->channels[i];
            copy = std::make_unique<Channel>();
            copy->material = to;
            copy->index = i;
            if (channel->shader != nullptr)
              hold(channel->shader, Held::Channel, i, copy->shader);
          }
        const auto& entries = from->material->reflectance;
        to->material->reflectance.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
          to->material->reflectance[i].link = entries[i].link;
          if (entries[i].owned != nullptr)
            hold(entries[i].owned, Held::Reflectance, int32_t(i), to->material->reflectance[i].owned);
        }
      }
      if (from->layers) {
        to->layers = std::make_unique<std::vector<std::unique_ptr<Layer>>>();
        to->layers->reserve(from->layers->size());
        for (size_t i = 0; i < from->layers->size(); ++i) {
          const Layer& layer = *(*from->layers)[i];
          to->layers->push_back(std::make_unique<Layer>());
          Layer& copy = *to->layers->back();
          copy.layerShader = to;
          copy.kind = layer.kind;
          copy.content = layer.content;
          copy.value = layer.value;
          copy.slot.link = layer.slot.link;
          if (layer.slot.owned != nullptr)
            hold(layer.slot.owned, Held::Layer, int32_t(i), copy.slot.owned);
        }
      }
    }
  } catch (...) {
    // The copies have no handles and no identity slots, so freeing the nodes is all there is to
    // undo.
    FreeSubtree(top);
    throw;
  }
  return top;
}

// Nothing is retired: a snapshot has no handles, and its identities may belong to live nodes.
void FreeSnapshot(Node* root) {
  FreeSubtree(root);
}

// Detached nodes have a null doc, so a link to a deleted shader resolves to null until undo
// re-attaches it.
Node* LinkedNode(uint32_t identity, const Document* doc) {
  Node* node = ByIdentity(identity);
  return node != nullptr && doc != nullptr && node->doc == doc ? node : nullptr;
}

std::vector<std::unique_ptr<Document>>& DocumentList() {
  static std::vector<std::unique_ptr<Document>> list;
  return list;
}

// Returns a reference, so callers can assign the active document directly.
Document*& Active() {
  static Document* active = nullptr;
  return active;
}

// Not added to DocumentList; the caller takes ownership of the raw pointer.
Document* NewEmptyDocument() {
  auto* doc = new Document;
  doc->handle = Documents().Add<OxDocument>(doc);
  return doc;
}

void DestroyDocument(std::unique_ptr<Document> doc) {
  if (!doc)
    return;
  Documents().Remove(doc->handle);
  auto destroyList = [](NodeList& list) {
    // Loops on first because DetachNode removes it from the list.
    while (Node* node = list.first) {
      DetachNode(node);
      DestroySubtree(node);
    }
  };
  destroyList(doc->objects);
  destroyList(doc->materials);
  // Detaching through Held::Document clears doc->renderSettings.
  if (Node* settings = doc->renderSettings) {
    DetachNode(settings);
    DestroySubtree(settings);
  }
  doc->openStep.reset();
  doc->undo.clear();
  doc->redo.clear();
}

// Old records are destroyed before the new ones are made; new records get fresh identities.
void ReplaceRegistry(const std::vector<PluginInfo>& plugins) {
  auto& nodes = RegistryNodes();
  for (Node* node : nodes)
    DestroySubtree(node);
  nodes.clear();
  for (const PluginInfo& info : plugins) {
    Node* node = NewNode(NodeKind::Plugin, info.name, info.type);
    node->pluginId = info.id;
    nodes.push_back(node);
  }
}

const std::vector<Node*>& Registry() {
  return RegistryNodes();
}

// With OX_PLUGINTYPE_ANY, the first record with that id is returned, whatever its type.
Node* LookupPlugin(int32_t id, int32_t typeCode) {
  // The registry is small; a linear look-up keeps registration order.
  for (Node* node : RegistryNodes())
    if (node->pluginId == id && (typeCode == OX_PLUGINTYPE_ANY || node->type == typeCode))
      return node;
  return nullptr;
}

void SetUid(Node* node, std::string uid) {
  node->hasUid = true;
  // A second call for the same identity replaces the stored uid.
  Uids()[node->identity] = std::move(uid);
}

// The pointer stays valid until ResetModel clears the map, because an unordered_map keeps its
// elements in place on rehash.
const std::string* UidOf(uint32_t identity) {
  auto it = Uids().find(identity);
  return it == Uids().end() ? nullptr : &it->second;
}

void DestroyAllDocuments() {
  auto& docs = DocumentList();
  while (!docs.empty()) {
    // Moved out first, so the list never holds a document that is being destroyed.
    std::unique_ptr<Document> doc = std::move(docs.back());
    docs.pop_back();
    DestroyDocument(std::move(doc));
  }
  Active() = nullptr;
}

// Documents go first, then plug-in records, since both release handles and identity slots.
// Reassigning the identity table to its single null entry makes the next identity 1 again.
void ResetModel() {
  DestroyAllDocuments();
  ReplaceRegistry({});
  ResetModuleObjects();
  Uids().clear();
  IdentityTable().assign(1, nullptr);
  Count() = {};
}

} // namespace standin::scene
