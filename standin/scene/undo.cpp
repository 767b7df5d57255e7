// Undo and redo of deletions and moves. A deletion entry keeps an
// unregistered copy of the deleted subtree and where it sat: its parent (or
// owner) and the node before it, both by identity. A move entry keeps the
// object's identity, the place it left and the place it went. Undo takes a
// step's entries back in reverse order, so the node before an entry is always
// back in place when the entry is; the restored nodes get new handles and
// keep their identities, which revives every weak link to them. Redo repeats
// the entries in order, copying deleted nodes anew.
#include "core/breach.h"
#include "scene/model.h"
#include "scene/world.h"

#include <algorithm>
#include <utility>

namespace standin::scene {
namespace {

Place PlaceOf(const Node* node) {
  Place place;
  place.kind = node->kind;
  place.held = node->held;
  place.slot = node->slot;
  place.parent = node->parent != nullptr ? node->parent->identity : 0;
  place.prev = node->prev != nullptr ? node->prev->identity : 0;
  return place;
}

// Copies the subtree for the entry, and makes room now for the handles its
// return will take: putting nodes back (undo, a cancelled bracket) then
// allocates nothing and cannot stop half-way.
void TakeSnapshot(Document* doc, Node* node, UndoEntry& entry) {
  entry.identity = node->identity;
  entry.snapshot = CloneSubtree(node);
  entry.place = PlaceOf(node);
  entry.activeObject = 0;
  entry.activeMaterial = 0;
  size_t nodes = 0, channels = 0, layers = 0;
  ForEachInSubtree(node, [&](Node* n) {
    ++Count().nodeSteps;
    ++nodes;
    if (n->material)
      for (const auto& channel : n->material->channels)
        channels += channel ? 1 : 0;
    if (n->layers)
      layers += n->layers->size();
    if (doc->activeObject == n)
      entry.activeObject = n->identity;
    if (doc->activeMaterial == n)
      entry.activeMaterial = n->identity;
  });
  Nodes().Reserve(nodes);
  Channels().Reserve(channels);
  Layers().Reserve(layers);
}

// Room for one more step, so that closing a bracket or moving a step between
// the undo and redo lists never fails once its changes are made.
void RoomForOneMore(std::vector<std::unique_ptr<UndoStep>>& steps) {
  if (steps.size() == steps.capacity())
    steps.reserve(std::max<size_t>(8, 2 * steps.size()));
}

// Puts an entry's copy back; false (and nothing changes) when its place is
// gone or taken, or when the node still exists.
bool Restore(Document* doc, UndoEntry& entry) {
  if (entry.snapshot == nullptr || ByIdentity(entry.identity) != nullptr)
    return false;
  const Place& place = entry.place;
  Node* parent = place.parent != 0 ? LinkedNode(place.parent, doc) : nullptr;
  if (place.parent != 0 && parent == nullptr)
    return false;
  Node* node = entry.snapshot;
  switch (place.held) {
  case Held::List: {
    NodeList* list = ListOf(node, parent, doc);
    if (list == nullptr)
      return false;
    Node* prev = nullptr;
    if (place.prev != 0) {
      prev = LinkedNode(place.prev, doc);
      if (prev == nullptr || prev->held != Held::List || prev->parent != parent || prev->kind != node->kind)
        prev = list->last; // cannot happen with undo in order; keep the node rather than lose it
    }
    ListInsertAfter(*list, prev, node);
    break;
  }
  case Held::Channel: {
    if (!parent->material || place.slot < 0 || place.slot > 14)
      return false;
    Channel* channel = EnsureChannel(parent, place.slot);
    if (channel->shader != nullptr)
      return false;
    channel->shader = node;
    break;
  }
  case Held::Reflectance: {
    if (!parent->material || place.slot < 0 || size_t(place.slot) >= parent->material->reflectance.size())
      return false;
    Slot& slot = parent->material->reflectance[place.slot];
    if (slot.owned != nullptr)
      return false;
    slot.owned = node;
    slot.link = node->identity;
    break;
  }
  case Held::Layer: {
    if (!parent->layers || place.slot < 0 || size_t(place.slot) >= parent->layers->size())
      return false;
    Layer& layer = *(*parent->layers)[place.slot];
    if (layer.slot.owned != nullptr)
      return false;
    layer.slot.owned = node;
    layer.slot.link = node->identity;
    layer.content = LayerContent::Link;
    break;
  }
  case Held::Document:
    if (doc->renderSettings != nullptr)
      return false;
    doc->renderSettings = node;
    break;
  case Held::None: return false;
  }
  entry.snapshot = nullptr;
  node->held = place.held;
  node->parent = parent;
  node->slot = place.slot;
  ForEachInSubtree(node, [](Node*) { ++Count().nodeSteps; });
  RegisterSubtree(node);
  SetDocument(node, doc);
  if (entry.activeObject != 0)
    doc->activeObject = ByIdentity(entry.activeObject);
  if (entry.activeMaterial != 0)
    doc->activeMaterial = ByIdentity(entry.activeMaterial);
  return true;
}

// Puts an attached object under `parent` after `after`, both resolved by
// identity; false (and nothing changes) when one of them is gone.
bool MoveToPlace(Document* doc, uint32_t identity, const Place& place) {
  Node* object = ByIdentity(identity);
  if (object == nullptr || object->doc != doc || object->held != Held::List)
    return false;
  Node* parent = place.parent != 0 ? LinkedNode(place.parent, doc) : nullptr;
  Node* after = place.prev != 0 ? LinkedNode(place.prev, doc) : nullptr;
  if ((place.parent != 0 && parent == nullptr) || (place.prev != 0 && after == nullptr))
    return false;
  ListRemove(*ListOf(object, object->parent, doc), object);
  object->parent = parent;
  ListInsertAfter(*ListOf(object, parent, doc), after, object);
  return true;
}

void TakeBack(Document* doc, UndoEntry& entry) {
  if (entry.kind == UndoKind::Delete)
    Restore(doc, entry);
  else if (entry.moved)
    MoveToPlace(doc, entry.identity, entry.place);
}

void DeleteAgain(Document* doc, UndoEntry& entry) {
  Node* node = ByIdentity(entry.identity);
  if (node == nullptr || node->doc != doc)
    return;
  if (entry.snapshot != nullptr) {
    FreeSnapshot(entry.snapshot);
    entry.snapshot = nullptr;
  }
  TakeSnapshot(doc, node, entry);
  DetachNode(node);
  DestroySubtree(node);
}

void Repeat(Document* doc, UndoEntry& entry) {
  if (entry.kind == UndoKind::Delete)
    DeleteAgain(doc, entry);
  else if (entry.moved)
    MoveToPlace(doc, entry.identity, entry.to);
}

} // namespace

UndoEntry::UndoEntry(UndoEntry&& other) noexcept
    : kind(other.kind), identity(other.identity), snapshot(std::exchange(other.snapshot, nullptr)),
      place(other.place), to(other.to), moved(other.moved), activeObject(other.activeObject),
      activeMaterial(other.activeMaterial) {}

UndoEntry& UndoEntry::operator=(UndoEntry&& other) noexcept {
  if (this != &other) {
    if (snapshot != nullptr)
      FreeSnapshot(snapshot);
    kind = other.kind;
    identity = other.identity;
    snapshot = std::exchange(other.snapshot, nullptr);
    place = other.place;
    to = other.to;
    moved = other.moved;
    activeObject = other.activeObject;
    activeMaterial = other.activeMaterial;
  }
  return *this;
}

UndoEntry::~UndoEntry() {
  if (snapshot != nullptr)
    FreeSnapshot(snapshot);
}

// Both make the whole entry before the step takes it: running out of memory
// leaves the step as it was.
bool RecordDeletion(Document* doc, Node* node) {
  UndoEntry entry;
  TakeSnapshot(doc, node, entry);
  doc->openStep->entries.push_back(std::move(entry));
  return true;
}

bool RecordMove(Document* doc, Node* object) {
  UndoEntry entry;
  entry.kind = UndoKind::Move;
  entry.identity = object->identity;
  entry.place = PlaceOf(object);
  doc->openStep->entries.push_back(std::move(entry));
  return true;
}

void OpenBracket(Document* doc) {
  auto step = std::make_unique<UndoStep>();
  RoomForOneMore(doc->undo);
  doc->openStep = std::move(step);
  doc->bracketOpen = true;
}

UndoEntry* PendingMove(Document* doc, const Node* object) {
  if (!doc->bracketOpen || !doc->openStep)
    return nullptr;
  auto& entries = doc->openStep->entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    ++Count().nodeSteps;
    if (it->kind == UndoKind::Move && it->identity == object->identity && !it->moved)
      return &*it;
  }
  return nullptr;
}

bool InSubtree(const Node* node, const Node* root) {
  const Node* above = root;
  for (const Node* up = node; up != nullptr; up = up->parent) {
    ++Count().nodeSteps;
    if (up == root)
      return true;
    // Meeting `node` above `root` settles it the other way, and early.
    if (above != nullptr && (above = above->parent) == node)
      return false;
  }
  return false;
}

void MoveObject(Document* doc, Node* object, Node* parent, Node* after, UndoEntry* pending) {
  ListRemove(*ListOf(object, object->parent, doc), object);
  object->parent = parent;
  ListInsertAfter(*ListOf(object, parent, doc), after, object);
  if (pending != nullptr) {
    pending->to = PlaceOf(object);
    pending->moved = true;
  }
}

void CancelBracket(Document* doc) {
  doc->bracketOpen = false;
  std::unique_ptr<UndoStep> step = std::move(doc->openStep);
  if (!step)
    return;
  for (auto it = step->entries.rbegin(); it != step->entries.rend(); ++it)
    TakeBack(doc, *it);
}

void CloseBracket(Document* doc) {
  doc->bracketOpen = false;
  std::unique_ptr<UndoStep> step = std::move(doc->openStep);
  if (!step)
    return;
  // An entry whose change was never made (a deletion whose detach the host
  // refused, a refused move) is no part of the step: undo has nothing to
  // take back for it, and redo must not make it.
  std::erase_if(step->entries, [](const UndoEntry& entry) {
    return entry.kind == UndoKind::Delete ? ByIdentity(entry.identity) != nullptr : !entry.moved;
  });
  if (!step->entries.empty()) {
    doc->undo.push_back(std::move(step)); // room made when the bracket opened
    doc->redo.clear();
  }
}

} // namespace standin::scene

namespace standin {

using namespace scene;

bool Undo() {
  Document* doc = Active();
  if (doc == nullptr || doc->undo.empty() || doc->bracketOpen)
    return false;
  RoomForOneMore(doc->redo);
  std::unique_ptr<UndoStep> step = std::move(doc->undo.back());
  doc->undo.pop_back();
  for (auto it = step->entries.rbegin(); it != step->entries.rend(); ++it)
    TakeBack(doc, *it);
  doc->redo.push_back(std::move(step));
  return true;
}

bool Redo() {
  Document* doc = Active();
  if (doc == nullptr || doc->redo.empty() || doc->bracketOpen)
    return false;
  RoomForOneMore(doc->undo);
  std::unique_ptr<UndoStep> step = std::move(doc->redo.back());
  doc->redo.pop_back();
  for (UndoEntry& entry : step->entries)
    Repeat(doc, entry);
  doc->undo.push_back(std::move(step));
  return true;
}

int UnbalancedUndoBrackets() {
  int open = 0;
  for (const auto& doc : DocumentList())
    open += doc->bracketOpen ? 1 : 0;
  return open;
}

bool CheckUndoBrackets() {
  bool balanced = true;
  for (const auto& doc : DocumentList())
    if (doc->bracketOpen) {
      Breach(BreachId::UndoBracket, "UndoEnd", "an undo bracket was left open");
      CloseBracket(doc.get());
      balanced = false;
    }
  return balanced;
}

} // namespace standin
