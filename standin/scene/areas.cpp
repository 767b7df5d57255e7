// The scene's area tables: what the module may ask of documents, nodes,
// materials, undo, the registry, values, links and layer shaders. Every
// handle is checked; a breach is reported and the call answers null, false or
// 0 and changes nothing.
#include "core/breach.h"
#include "core/recycler.h"
#include "core/texts.h"
#include "runtime/guard.h"
#include "runtime/runtime.h"
#include "scene/model.h"
#include "scene/world.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace standin {
namespace {

using namespace scene;

// Value kinds this host hands out (OX_VALUE_KIND_LINK is the one the module reads).
constexpr int32_t kValueEmpty = 0;
// The kind a value takes when LayerParameterFn fills it from a layer holding a plain number. The
// link kind comes from the ABI constant instead.
constexpr int32_t kValueInteger = 15;

// Body behind an OxNodeArray handle. items holds node handles filled by the selection and
// layer-shader queries. handle is the key under which the body sits in Arrays(), kept so that
// release and reset can remove it.
struct NodeArrayBody {
  std::vector<OxNode*> items;
  OxNodeArray* handle = nullptr;
};
// Body behind an OxLink. identity is the target node's identity taken at creation, not a pointer,
// so LinkTargetFn looks the node up again on every call.
struct LinkBody {
  uint32_t identity = 0;
  OxLink* handle = nullptr;
};
// kind tells which field counts: integer for kValueInteger, link for OX_VALUE_KIND_LINK.
// ClearValue resets all three together.
struct ValueBody {
  int32_t kind = kValueEmpty;
  int32_t integer = 0;
  OxLink* link = nullptr; // owned by the value
  OxValue* handle = nullptr;
};

// A function-local static, so the table is built on first use and shared by every call in the
// process.
HandleTable<NodeArrayBody>& Arrays() {
  static HandleTable<NodeArrayBody> table(HandleKind::NodeArray);
  return table;
}
// A list run makes a link per row and drops them all together: their bodies
// are recycled (and live exactly as long as their table).
struct LinkState {
  // Bodies come out of the recycler and are registered in the table. FreeLink and
  // ResetModuleObjects remove a body from the table before giving it back, so a handle never
  // points at a reused body.
  HandleTable<LinkBody> table{HandleKind::Link};
  Recycler<LinkBody> bodies;
};
LinkState& LinkStore() {
  static LinkState state;
  return state;
}
HandleTable<LinkBody>& Links() {
  return LinkStore().table;
}
Recycler<LinkBody>& LinkBodies() {
  return LinkStore().bodies;
}
HandleTable<ValueBody>& Values() {
  static HandleTable<ValueBody> table(HandleKind::Value);
  return table;
}

// The tags handed out by the last tagsOfType call.
std::vector<OxNode*>& TagSnapshot() {
  // The pointer ObjectTagsOfTypeFn returns points into this vector, so it holds only until the
  // next tagsOfType call or a reset.
  static std::vector<OxNode*> snapshot;
  return snapshot;
}

// Kept out of line so that the checks on the way of every call stay short.
[[gnu::cold, gnu::noinline]] void ReportBadHandle(const void* handle, bool ofKind, const char* op,
                                                  const char* what) {
  // Three texts cover a null, a stale and a foreign handle. Which one applies is left to
  // BadHandle, given the handle and whether it is of the table's kind.
  BadHandle(op, handle, ofKind, std::string("null ") + what, std::string("stale ") + what + " handle",
            std::string("not a ") + what + " handle");
}

// Every check is counted in handleChecks, successful or not. A bad handle is reported here, so
// callers only test for null and answer their neutral value.
template <class T>
T* Resolve(const HandleTable<T>& table, const void* handle, const char* op, const char* what) {
  ++Count().handleChecks;
  T* body = table.Get(handle);
  if (body == nullptr) [[unlikely]]
    ReportBadHandle(handle, table.IsKind(handle), op, what);
  return body;
}

// Resolves a handle of any node kind.
Node* NodeArg(const OxNode* handle, const char* op) {
  return Resolve(Nodes(), handle, op, "node");
}
Document* DocArg(const OxDocument* handle, const char* op) {
  return Resolve(Documents(), handle, op, "document");
}

// Kind names with their article, for breach texts. The final return covers a value outside the
// enumerators.
const char* KindName(NodeKind kind) {
  switch (kind) {
  case NodeKind::Object: return "an object";
  case NodeKind::Tag: return "a tag";
  case NodeKind::Material: return "a material";
  case NodeKind::Shader: return "a shader";
  case NodeKind::Videopost: return "a videopost";
  case NodeKind::RenderSettings: return "render settings";
  case NodeKind::Plugin: return "a plug-in record";
  }
  return "a node";
}

// Gives texts such as "expected an object, got a tag".
[[gnu::cold, gnu::noinline]] void ReportWrongKind(const char* op, NodeKind expected, NodeKind got) {
  Breach(BreachId::WrongKind, op, std::string("expected ") + KindName(expected) + ", got " + KindName(got));
}

// Answers null both for a bad handle and for a node of the wrong kind, so each caller needs one
// test. Only the kind mismatch is reported here; the bad handle is reported by NodeArg.
Node* KindArg(const OxNode* handle, NodeKind kind, const char* op) {
  Node* node = NodeArg(handle, op);
  if (node != nullptr && node->kind != kind) [[unlikely]] {
    ReportWrongKind(op, kind, node->kind);
    return nullptr;
  }
  return node;
}

// Maps an empty list end or absent node to the null handle the module expects.
OxNode* HandleOf(const Node* node) {
  return node != nullptr ? node->handle : nullptr;
}

// ---- DOCUMENT -----------------------------------------------------------------

OxDocument* DocActive() {
  // Takes no handle, so nothing is checked; no active document answers null.
  return Active() != nullptr ? Active()->handle : nullptr;
}

OxNode* DocFirstObject(OxDocument* handle) {
  Document* doc = DocArg(handle, "DocumentFirstObject");
  return doc != nullptr ? HandleOf(doc->objects.first) : nullptr;
}

OxNode* DocFirstMaterial(OxDocument* handle) {
  Document* doc = DocArg(handle, "DocumentFirstMaterial");
  return doc != nullptr ? HandleOf(doc->materials.first) : nullptr;
}

OxNode* DocRenderSettings(OxDocument* handle) {
  Document* doc = DocArg(handle, "DocumentRenderSettings");
  return doc != nullptr ? HandleOf(doc->renderSettings) : nullptr;
}

// Both arguments are resolved before either is tested, so a call with two bad handles reports
// both.
void DocSelectedObjects(OxDocument* handle, OxNodeArray* out, int32_t mode) {
  const char* op = "DocumentSelectedObjects";
  Document* doc = DocArg(handle, op);
  NodeArrayBody* array = Resolve(Arrays(), out, op, "node array");
  if (doc == nullptr || array == nullptr)
    return;
  // Only mode 0 is known. Any other mode is a breach, and the array keeps its earlier contents.
  if (mode != 0) {
    Breach(BreachId::BadValue, op, "unknown mode " + std::to_string(mode));
    return;
  }
  // Cleared after all checks pass: the result replaces the array's contents in WalkObjects order,
  // and a failed call leaves them as they were.
  array->items.clear();
  WalkObjects(doc, [&](Node* node, int) {
    if (node->selected)
      array->items.push_back(node->handle);
  });
}

// Materials form a flat list, so a plain walk suffices.
void DocSelectedMaterials(OxDocument* handle, OxNodeArray* out) {
  const char* op = "DocumentSelectedMaterials";
  Document* doc = DocArg(handle, op);
  NodeArrayBody* array = Resolve(Arrays(), out, op, "node array");
  if (doc == nullptr || array == nullptr)
    return;
  array->items.clear();
  for (Node* node = doc->materials.first; node != nullptr; node = node->next)
    if (node->selected)
      array->items.push_back(node->handle);
}

// Makes the object the only selected one and the active object.
void DocSelectObject(OxDocument* handle, OxNode* objectHandle, int32_t mode) {
  const char* op = "DocumentSelectObject";
  Document* doc = DocArg(handle, op);
  Node* object = KindArg(objectHandle, NodeKind::Object, op);
  if (doc == nullptr || object == nullptr)
    return;
  // A live object of another document is refused, not moved across.
  if (object->doc != doc) {
    Breach(BreachId::WrongDocument, op, "the object is not in the document");
    return;
  }
  if (mode != 0) {
    Breach(BreachId::BadValue, op, "unknown mode " + std::to_string(mode));
    return;
  }
  // The selection is exclusive: every object in the document is deselected before the one is set.
  WalkObjects(doc, [](Node* node, int) { node->selected = false; });
  object->selected = true;
  doc->activeObject = object;
}

// Same rule as DocSelectObject, over the flat material list.
void DocSelectMaterial(OxDocument* handle, OxNode* materialHandle, int32_t mode) {
  const char* op = "DocumentSelectMaterial";
  Document* doc = DocArg(handle, op);
  Node* material = KindArg(materialHandle, NodeKind::Material, op);
  if (doc == nullptr || material == nullptr)
    return;
  if (material->doc != doc) {
    Breach(BreachId::WrongDocument, op, "the material is not in the document");
    return;
  }
  if (mode != 0) {
    Breach(BreachId::BadValue, op, "unknown mode " + std::to_string(mode));
    return;
  }
  for (Node* node = doc->materials.first; node != nullptr; node = node->next)
    node->selected = false;
  material->selected = true;
  doc->activeMaterial = material;
}

// ---- NODE ---------------------------------------------------------------------

OxNode* NodeFirstChildFn(OxNode* handle) {
  // Only objects answer their children here. Render settings reach theirs through
  // RenderFirstVideopost, and other kinds answer null.
  Node* node = NodeArg(handle, "NodeFirstChild");
  return node != nullptr && node->kind == NodeKind::Object ? HandleOf(node->children.first) : nullptr;
}

OxNode* NodeNextFn(OxNode* handle) {
  Node* node = NodeArg(handle, "NodeNext");
  // Only nodes held in a list have siblings. A detached or otherwise held node answers null.
  return node != nullptr && node->held == Held::List ? HandleOf(node->next) : nullptr;
}

int32_t NodeTypeIdFn(OxNode* handle) {
  // 0 stands for both a bad handle and a node typed 0.
  Node* node = NodeArg(handle, "NodeTypeId");
  return node != nullptr ? node->type : 0;
}

OxText* NodeNameFn(OxNode* handle) {
  Node* node = NodeArg(handle, "NodeName");
  // A new text is made on every call from the node's current name.
  return node != nullptr ? NewText(node->name) : nullptr;
}

// Only shaders, tags and videoposts report an owner, their parent. Objects, materials, render
// settings and detached nodes answer null.
OxNode* NodeOwnerFn(OxNode* handle) {
  Node* node = NodeArg(handle, "NodeOwner");
  if (node == nullptr || node->held == Held::None)
    return nullptr;
  if (node->kind == NodeKind::Shader || node->kind == NodeKind::Tag || node->kind == NodeKind::Videopost)
    return HandleOf(node->parent);
  return nullptr;
}

OxDocument* NodeDocumentFn(OxNode* handle) {
  Node* node = NodeArg(handle, "NodeDocument");
  return node != nullptr && node->doc != nullptr ? node->doc->handle : nullptr;
}

// The checks run in this order. A plug-in record is a breach. An already detached node answers
// false without a breach. The Detach refusal is counted only when a detach would really happen,
// because of the short-circuit.
OxBool NodeDetachFn(OxNode* handle) {
  Node* node = NodeArg(handle, "NodeDetach");
  if (node == nullptr)
    return 0;
  if (node->kind == NodeKind::Plugin) {
    Breach(BreachId::RegistryRecord, "NodeDetach", "a plug-in record belongs to the registry");
    return 0;
  }
  if (node->held == Held::None || RefuseThisCall(Refusal::Detach))
    return 0;
  DetachNode(node);
  return 1;
}

// Destroying needs a detached node. DestroySubtree then takes its whole subtree, so the module
// must not use handles inside it afterwards.
void NodeDestroyFn(OxNode* handle) {
  Node* node = NodeArg(handle, "NodeDestroy");
  if (node == nullptr)
    return;
  if (node->kind == NodeKind::Plugin) {
    Breach(BreachId::RegistryRecord, "NodeDestroy", "a plug-in record belongs to the registry");
    return;
  }
  if (node->held != Held::None) {
    Breach(BreachId::Attachment, "NodeDestroy", "the node is still attached (detach it first)");
    return;
  }
  DestroySubtree(node);
}

// Only the handle is checked and the message counted; the id and data are ignored.
OxBool NodeSendMessageFn(OxNode* handle, int32_t, void*) {
  if (NodeArg(handle, "NodeSendMessage") == nullptr)
    return 0;
  ++Count().nodeMessages;
  return 1;
}

// ---- OBJECT -------------------------------------------------------------------

OxNode* const* ObjectTagsOfTypeFn(OxNode* handle, int32_t type, int32_t* count) {
  // count is tested first so it can be set to 0 before any other failure. The caller then reads 0
  // on every failing path except a null count.
  const char* op = "ObjectTagsOfType";
  if (count == nullptr) {
    Breach(BreachId::NullArgument, op, "null count");
    return nullptr;
  }
  *count = 0;
  Node* object = KindArg(handle, NodeKind::Object, op);
  if (object == nullptr)
    return nullptr;
  // The snapshot is reused, so each call replaces the previous answer.
  auto& snapshot = TagSnapshot();
  snapshot.clear();
  for (Node* tag = object->tags.first; tag != nullptr; tag = tag->next)
    if (tag->type == type)
      snapshot.push_back(tag->handle);
  *count = static_cast<int32_t>(snapshot.size());
  // No matching tag answers null with count 0, not a pointer into an empty vector.
  return snapshot.empty() ? nullptr : snapshot.data();
}

// ---- MATERIAL -----------------------------------------------------------------

OxChannel* MaterialChannelFn(OxNode* handle, int32_t index) {
  Node* material = KindArg(handle, NodeKind::Material, "MaterialChannel");
  // Channels run from index 0 to 14. An empty channel or an index outside that range answers null
  // without a breach.
  if (material == nullptr || index < 0 || index > 14 || !material->material->channels[index])
    return nullptr;
  return material->material->channels[index]->handle;
}

OxNode* ChannelShaderFn(OxChannel* handle) {
  // Channel handles live in their own table. An empty channel slot in the shader answers null.
  Channel* channel = Resolve(Channels(), handle, "ChannelShader", "channel");
  return channel != nullptr ? HandleOf(channel->shader) : nullptr;
}

// Reports the shaders of the reflectance entries (owned ones and the live
// targets of references) and, after each layer shader, the shaders nested in
// its layers at any depth (owned ones only, so reference cycles cannot loop).
// Nested entries are owned by their layer shader, not by the material; they
// die with it when it is deleted.
void MaterialLayerShadersFn(OxNode* handle, OxNodeArray* out) {
  const char* op = "MaterialLayerShaders";
  Node* material = KindArg(handle, NodeKind::Material, op);
  NodeArrayBody* array = Resolve(Arrays(), out, op, "node array");
  if (material == nullptr || array == nullptr)
    return;
  // An owned shader wins. Otherwise the reference is resolved in the material's document, and a
  // dead or non-shader target is skipped.
  for (const Slot& slot : material->material->reflectance) {
    Node* shader = slot.owned != nullptr ? slot.owned : LinkedNode(slot.link, material->doc);
    if (shader == nullptr || shader->kind != NodeKind::Shader)
      continue;
    // Appends to whatever the array already holds, with the shader first and then the shaders
    // nested in its subtree.
    ForEachInSubtree(shader, [&](Node* node) { array->items.push_back(node->handle); });
  }
}

void MaterialUpdateFn(OxNode* handle, OxBool, OxBool) {
  // Only counts the update; the two flags are ignored.
  if (KindArg(handle, NodeKind::Material, "MaterialUpdate") != nullptr)
    ++Count().materialUpdates;
}

// ---- RENDER -------------------------------------------------------------------

OxNode* RenderFirstVideopost(OxNode* handle) {
  // Videoposts are the children of the render settings node.
  Node* settings = KindArg(handle, NodeKind::RenderSettings, "RenderSettingsFirstVideopost");
  return settings != nullptr ? HandleOf(settings->children.first) : nullptr;
}

// ---- NODE_ARRAY ---------------------------------------------------------------

OxNodeArray* ArrayCreate() {
  // The body stays in the unique_ptr until Add succeeds, so a throw from Add frees it. Ownership
  // then passes to the table entry until ArrayRelease.
  auto body = std::make_unique<NodeArrayBody>();
  body->handle = Arrays().Add<OxNodeArray>(body.get());
  return body.release()->handle;
}

int32_t ArrayCount(const OxNodeArray* handle) {
  NodeArrayBody* array = Resolve(Arrays(), handle, "NodeArrayCount", "node array");
  return array != nullptr ? static_cast<int32_t>(array->items.size()) : 0;
}

OxNode* ArrayAt(const OxNodeArray* handle, int32_t index) {
  NodeArrayBody* array = Resolve(Arrays(), handle, "NodeArrayAt", "node array");
  if (array == nullptr)
    return nullptr;
  // For example, size 3 and index 5 report "outside 0..2". The int64 cast makes an empty array
  // read "0..-1" instead of wrapping size_t.
  if (index < 0 || size_t(index) >= array->items.size()) {
    Breach(BreachId::BadValue, "NodeArrayAt",
           "index " + std::to_string(index) + " outside 0.." +
               std::to_string(int64_t(array->items.size()) - 1));
    return nullptr;
  }
  return array->items[index];
}

void ArrayClear(OxNodeArray* handle) {
  if (NodeArrayBody* array = Resolve(Arrays(), handle, "NodeArrayClear", "node array"))
    array->items.clear();
}

// A null handle is a quiet no-op; a stale or foreign one is reported.
void ArrayRelease(OxNodeArray* handle) {
  if (handle == nullptr)
    return;
  NodeArrayBody* array = Resolve(Arrays(), handle, "NodeArrayFree", "node array");
  if (array == nullptr)
    return;
  // The body is removed from the table before it is deleted, so the handle turns stale and later
  // use is reported, not followed.
  Arrays().Remove(handle);
  delete array;
}

// ---- UNDO ---------------------------------------------------------------------

OxBool UndoBeginFn(OxDocument* handle) {
  // Only one bracket may be open per document at a time.
  Document* doc = DocArg(handle, "UndoBegin");
  if (doc == nullptr)
    return 0;
  if (doc->bracketOpen) {
    Breach(BreachId::UndoBracket, "UndoBegin", "an undo bracket is already open on this document");
    return 0;
  }
  OpenBracket(doc);
  return 1;
}

// Records the node's state before a change inside the document's open bracket.
OxBool UndoRecordFn(OxDocument* docHandle, int32_t kind, OxNode* nodeHandle, void*) {
  const char* op = "UndoRecord";
  Document* doc = DocArg(docHandle, op);
  Node* node = NodeArg(nodeHandle, op);
  if (doc == nullptr || node == nullptr)
    return 0;
  if (!doc->bracketOpen) {
    Breach(BreachId::UndoBracket, op, "outside an undo bracket");
    return 0;
  }
  // Only deletion and move entries exist.
  if (kind != OX_UNDO_DELETE && kind != OX_UNDO_MOVE) {
    Breach(BreachId::BadValue, op, "unknown undo kind " + std::to_string(kind));
    return 0;
  }
  // Only objects can be moved, so only they take a move entry.
  if (kind == OX_UNDO_MOVE && node->kind != NodeKind::Object) {
    ReportWrongKind(op, NodeKind::Object, node->kind);
    return 0;
  }
  if (node->kind == NodeKind::Plugin) {
    Breach(BreachId::RegistryRecord, op, "a plug-in record belongs to the registry");
    return 0;
  }
  // A detached node has left its document, so the two cases are told apart for the message. A
  // detached node reads as an attachment fault, and a node elsewhere as the wrong document.
  if (node->doc != doc) {
    const bool detached = node->held == Held::None;
    Breach(detached ? BreachId::Attachment : BreachId::WrongDocument, op,
           detached ? "the node is detached (record before detaching)" : "the node is not in this document");
    return 0;
  }
  // Refusal is tried only after every contract check passes, so calls that breach do not use up a
  // set refusal.
  if (RefuseThisCall(Refusal::Undo))
    return 0;
  return (kind == OX_UNDO_MOVE ? RecordMove(doc, node) : RecordDeletion(doc, node)) ? 1 : 0;
}

// ---- EDIT ---------------------------------------------------------------------

OxNode* EditObjectParent(OxNode* handle) {
  // Answers the parent only for objects held in a list. A top-level object's parent is presumably
  // null, and a detached object answers null.
  Node* object = KindArg(handle, NodeKind::Object, "ObjectParent");
  return object != nullptr && object->held == Held::List ? HandleOf(object->parent) : nullptr;
}

// Null is allowed (top level, first place); anything else must be a live
// object attached in `doc`.
bool PlaceArg(OxNode* handle, Document* doc, const char* op, const char* what, Node*& out) {
  // out is reset first, so a null handle yields true with out null, meaning the top level or the
  // first place.
  out = nullptr;
  if (handle == nullptr)
    return true;
  out = KindArg(handle, NodeKind::Object, op);
  if (out == nullptr)
    return false;
  if (out->held != Held::List || out->doc != doc) {
    Breach(BreachId::WrongDocument, op, std::string("the ") + what + " is not in the object's document");
    return false;
  }
  return true;
}

// The checks run in this order: object, attachment, the two places, a cycle, the position, the
// undo bracket, then refusal. Any failure leaves the scene untouched.
OxBool EditMoveObject(OxNode* objectHandle, OxNode* parentHandle, OxNode* afterHandle) {
  const char* op = "ObjectMove";
  Node* object = KindArg(objectHandle, NodeKind::Object, op);
  if (object == nullptr)
    return 0;
  Document* doc = object->doc;
  if (doc == nullptr || object->held != Held::List) {
    Breach(BreachId::Attachment, op, "the object is detached");
    return 0;
  }
  Node* parent = nullptr;
  Node* after = nullptr;
  if (!PlaceArg(parentHandle, doc, op, "parent", parent) ||
      !PlaceArg(afterHandle, doc, op, "object before", after))
    return 0;
  // Moving an object under its own descendant would cut the subtree loose from the document.
  if (parent != nullptr && InSubtree(parent, object)) {
    Breach(BreachId::BadMove, op, "the parent lies in the object's own subtree");
    return 0;
  }
  // after must be a sibling under the new parent. For example, a top-level after object with a
  // non-null parent is a BadValue.
  if (after != nullptr && (after == object || after->parent != parent)) {
    Breach(after == object ? BreachId::BadMove : BreachId::BadValue, op,
           after == object ? "the object cannot follow itself"
                           : "the object before is not a child of the parent");
    return 0;
  }
  // A pending move entry is the one UndoRecord made with OX_UNDO_MOVE. Inside a bracket the move
  // is refused without one; outside a bracket pending may be null.
  UndoEntry* pending = PendingMove(doc, object);
  if (doc->bracketOpen && pending == nullptr) {
    Breach(BreachId::UndoBracket, op,
           "inside an undo bracket, record the move (OX_UNDO_MOVE) before making it");
    return 0;
  }
  // As with undo and detach, the refusal is counted only for a move that passed every check.
  if (RefuseThisCall(Refusal::Move))
    return 0;
  MoveObject(doc, object, parent, after, pending);
  return 1;
}

// Cancelling needs an open bracket on that document. CancelBracket then handles what was recorded.
OxBool EditCancelUndo(OxDocument* handle) {
  Document* doc = DocArg(handle, "UndoCancel");
  if (doc == nullptr)
    return 0;
  if (!doc->bracketOpen) {
    Breach(BreachId::UndoBracket, "UndoCancel", "no undo bracket is open on this document");
    return 0;
  }
  CancelBracket(doc);
  return 1;
}

// Ending closes the bracket opened by UndoBeginFn. Ending with none open is a breach.
OxBool UndoEndFn(OxDocument* handle) {
  Document* doc = DocArg(handle, "UndoEnd");
  if (doc == nullptr)
    return 0;
  if (!doc->bracketOpen) {
    Breach(BreachId::UndoBracket, "UndoEnd", "no undo bracket is open on this document");
    return 0;
  }
  CloseBracket(doc);
  return 1;
}

// ---- REGISTRY -----------------------------------------------------------------

OxNode* RegistryLookup(int32_t id, int32_t typeCode) {
  // An id and type pair the registry does not hold answers null without a breach.
  return HandleOf(LookupPlugin(id, typeCode));
}

// ---- VALUE and LINK -------------------------------------------------------------

OxLink* NewLink(uint32_t identity) {
  // A recycled body is taken. If registering it throws, it goes back to the recycler and the
  // exception passes on, so nothing is lost. identity is set only once the handle exists.
  LinkState& store = LinkStore();
  LinkBody* body = store.bodies.Take();
  try {
    body->handle = store.table.Add<OxLink>(body);
  } catch (...) {
    store.bodies.Give(body);
    throw;
  }
  body->identity = identity;
  return body->handle;
}

// Unknown or null handles are ignored quietly, which lets ClearValue pass a value's empty link.
void FreeLink(OxLink* handle) {
  if (LinkBody* body = Links().Get(handle)) {
    Links().Remove(handle);
    LinkBodies().Give(body);
  }
}

// Frees the owned link first, then leaves the value empty.
void ClearValue(ValueBody* value) {
  FreeLink(value->link);
  value->link = nullptr;
  value->kind = kValueEmpty;
  value->integer = 0;
}

// Same ownership steps as ArrayCreate.
OxValue* ValueCreate() {
  auto body = std::make_unique<ValueBody>();
  body->handle = Values().Add<OxValue>(body.get());
  return body.release()->handle;
}

int32_t ValueKindFn(const OxValue* handle) {
  ValueBody* value = Resolve(Values(), handle, "ValueKind", "value");
  return value != nullptr ? value->kind : 0;
}

// Both the asked kind and the stored kind must be the link kind. The link stays owned by the value
// and lives until the value is cleared or released.
OxLink* ValueLinkFn(const OxValue* handle, int32_t kind) {
  ValueBody* value = Resolve(Values(), handle, "ValueLink", "value");
  if (value == nullptr || kind != OX_VALUE_KIND_LINK || value->kind != OX_VALUE_KIND_LINK)
    return nullptr;
  return value->link;
}

// The value is cleared first so its owned link is freed with it. The value is then unregistered
// before it is deleted.
void ValueRelease(OxValue* handle) {
  if (handle == nullptr)
    return;
  ValueBody* value = Resolve(Values(), handle, "ValueFree", "value");
  if (value == nullptr)
    return;
  ClearValue(value);
  Values().Remove(handle);
  delete value;
}

// A link to nothing is the null link: creating one from no node answers null.
OxLink* LinkCreate(OxNode* handle) {
  // Nothing is reported for a null node.
  if (handle == nullptr)
    return nullptr;
  Node* node = NodeArg(handle, "LinkNew");
  return node != nullptr ? NewLink(node->identity) : nullptr;
}

// A null link answers null quietly. The link is validated before the document, so a bad link is
// reported even when no document is given.
OxNode* LinkTargetFn(const OxLink* handle, OxDocument* docHandle, int32_t) {
  if (handle == nullptr)
    return nullptr;
  LinkBody* link = Resolve(Links(), handle, "LinkTarget", "link");
  if (link == nullptr)
    return nullptr;
  if (docHandle == nullptr)
    return nullptr; // nothing belongs to no document
  Document* doc = DocArg(docHandle, "LinkTarget");
  // The identity is looked up in this document only. A target that was deleted or lives elsewhere
  // answers null.
  return doc != nullptr ? HandleOf(LinkedNode(link->identity, doc)) : nullptr;
}

// Null is a no-op. Otherwise the link must be live, and a link owned by a value could be freed
// here behind the value.
void LinkRelease(OxLink* handle) {
  if (handle == nullptr)
    return;
  if (Resolve(Links(), handle, "LinkFree", "link") != nullptr)
    FreeLink(handle);
}

// ---- EVENT --------------------------------------------------------------------

void SceneChangedFn(int32_t) {
  // Only counted; the event code is ignored.
  ++Count().sceneChanged;
}

// ---- layer shaders (library) ----------------------------------------------------

OxLayer* LayerFirstFn(OxNode* handle) {
  // A shader with no layer list or an empty one has no first layer.
  Node* shader = KindArg(handle, NodeKind::Shader, "LayerFirst");
  if (shader == nullptr || !shader->layers || shader->layers->empty())
    return nullptr;
  return shader->layers->front()->handle;
}

// Finds the layer by a linear search of its shader's list and answers the entry after it. The last
// layer answers null.
OxLayer* LayerNextFn(OxLayer* handle) {
  Layer* layer = Resolve(Layers(), handle, "LayerNext", "layer");
  if (layer == nullptr)
    return nullptr;
  auto& layers = *layer->layerShader->layers;
  auto it = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.get() == layer; });
  return it != layers.end() && it + 1 != layers.end() ? (*(it + 1))->handle : nullptr;
}

int32_t LayerKindFn(OxLayer* handle) {
  Layer* layer = Resolve(Layers(), handle, "LayerKind", "layer");
  return layer != nullptr ? layer->kind : 0;
}

// Only shader layers answer the link parameter.
OxBool LayerParameterFn(OxLayer* handle, int32_t id, OxValue* out) {
  Layer* layer = Resolve(Layers(), handle, "LayerParameter", "layer");
  ValueBody* value = Resolve(Values(), out, "LayerParameter", "value");
  if (layer == nullptr || value == nullptr)
    return 0;
  // Any other layer kind or parameter id answers false without a breach and leaves the value
  // untouched.
  if (layer->kind != OX_LAYER_KIND_SHADER || id != OX_LAYER_PARAM_LINK)
    return 0;
  // Clearing first frees a link the value held from an earlier call, so refilling one value does
  // not leak.
  ClearValue(value);
  if (layer->content == LayerContent::Value) {
    value->kind = kValueInteger;
    value->integer = layer->value;
  } else {
    value->kind = OX_VALUE_KIND_LINK;
    // The new link is owned by the value and freed with it by ClearValue or ValueRelease.
    value->link = NewLink(layer->slot.link);
  }
  return 1;
}

// Entries are wrapped in kGuarded or kCounted (runtime/guard.h). kCounted marks the calls that
// create, free or change what the module or scene keeps, the calls whose host allocations
// FailHostMemoryAfter counts.
const OxDocumentArea kDocumentArea = {
    .size = sizeof(OxDocumentArea),
    .active = kGuarded<DocActive>,
    .firstObject = kGuarded<DocFirstObject>,
    .firstMaterial = kGuarded<DocFirstMaterial>,
    .renderSettings = kGuarded<DocRenderSettings>,
    .selectedObjects = kGuarded<DocSelectedObjects>,
    .selectedMaterials = kGuarded<DocSelectedMaterials>,
    .selectObject = kGuarded<DocSelectObject>,
    .selectMaterial = kGuarded<DocSelectMaterial>,
};
// detach and destroy change the scene, so they are counted. The read-only queries are only
// guarded.
const OxNodeArea kNodeArea = {
    .size = sizeof(OxNodeArea),
    .firstChild = kGuarded<NodeFirstChildFn>,
    .next = kGuarded<NodeNextFn>,
    .typeId = kGuarded<NodeTypeIdFn>,
    .name = kGuarded<NodeNameFn>,
    .owner = kGuarded<NodeOwnerFn>,
    .document = kGuarded<NodeDocumentFn>,
    .detach = kCounted<NodeDetachFn>,
    .destroy = kCounted<NodeDestroyFn>,
    .sendMessage = kGuarded<NodeSendMessageFn>,
};
const OxObjectArea kObjectArea = {
    .size = sizeof(OxObjectArea),
    .tagsOfType = kGuarded<ObjectTagsOfTypeFn>,
};
const OxMaterialArea kMaterialArea = {
    .size = sizeof(OxMaterialArea),
    .channel = kGuarded<MaterialChannelFn>,
    .channelShader = kGuarded<ChannelShaderFn>,
    .layerShaders = kGuarded<MaterialLayerShadersFn>,
    .update = kGuarded<MaterialUpdateFn>,
};
const OxRenderArea kRenderArea = {
    .size = sizeof(OxRenderArea),
    .firstVideopost = kGuarded<RenderFirstVideopost>,
};
// create, clear and release are counted; count and at only read.
const OxNodeArrayArea kNodeArrayArea = {
    .size = sizeof(OxNodeArrayArea),
    .create = kCounted<ArrayCreate>,
    .count = kGuarded<ArrayCount>,
    .at = kGuarded<ArrayAt>,
    .clear = kCounted<ArrayClear>,
    .release = kCounted<ArrayRelease>,
};
// All three undo calls change document state and are counted.
const OxUndoArea kUndoArea = {
    .size = sizeof(OxUndoArea),
    .begin = kCounted<UndoBeginFn>,
    .record = kCounted<UndoRecordFn>,
    .end = kCounted<UndoEndFn>,
};
// objectParent only reads; moving and cancelling are counted.
const OxEditArea kEditArea = {
    .size = sizeof(OxEditArea),
    .objectParent = kGuarded<EditObjectParent>,
    .moveObject = kCounted<EditMoveObject>,
    .cancelUndo = kCounted<EditCancelUndo>,
};
const OxRegistryArea kRegistryArea = {
    .size = sizeof(OxRegistryArea),
    .lookup = kGuarded<RegistryLookup>,
};
// Creating and releasing values are counted, as they allocate or free what the module keeps.
const OxValueArea kValueArea = {
    .size = sizeof(OxValueArea),
    .create = kCounted<ValueCreate>,
    .kind = kGuarded<ValueKindFn>,
    .link = kGuarded<ValueLinkFn>,
    .release = kCounted<ValueRelease>,
};
// Links follow the same split as values.
const OxLinkArea kLinkArea = {
    .size = sizeof(OxLinkArea),
    .create = kCounted<LinkCreate>,
    .target = kGuarded<LinkTargetFn>,
    .release = kCounted<LinkRelease>,
};
const OxEventArea kEventArea = {
    .size = sizeof(OxEventArea),
    .sceneChanged = kGuarded<SceneChangedFn>,
};
// Not put in the host tables; handed out through LayerShaderLibrary().
const OxLayerShaderLibrary kLayerLibrary = {
    .size = sizeof(OxLayerShaderLibrary),
    .first = kGuarded<LayerFirstFn>,
    .next = kGuarded<LayerNextFn>,
    .kind = kGuarded<LayerKindFn>,
    .parameter = kGuarded<LayerParameterFn>,
};

// Bodies are collected first because free removes each one from the table, which must not happen
// while ForEach walks it.
template <class T> void FreeAll(HandleTable<T>& table, void (*free)(T*)) {
  std::vector<T*> all;
  table.ForEach([&all](T* body) { all.push_back(body); });
  for (T* body : all)
    free(body);
}

} // namespace

// The tables are constants with static lifetime, so the pointers stay valid for the whole process.
void FillSceneAreas(OxHostTables& tables) {
  tables.areas[OX_AREA_DOCUMENT] = &kDocumentArea;
  tables.areas[OX_AREA_NODE] = &kNodeArea;
  tables.areas[OX_AREA_OBJECT] = &kObjectArea;
  tables.areas[OX_AREA_MATERIAL] = &kMaterialArea;
  tables.areas[OX_AREA_RENDER] = &kRenderArea;
  tables.areas[OX_AREA_NODE_ARRAY] = &kNodeArrayArea;
  tables.areas[OX_AREA_UNDO] = &kUndoArea;
  tables.areas[OX_AREA_REGISTRY] = &kRegistryArea;
  tables.areas[OX_AREA_VALUE] = &kValueArea;
  tables.areas[OX_AREA_LINK] = &kLinkArea;
  tables.areas[OX_AREA_EVENT] = &kEventArea;
  tables.areas[OX_AREA_EDIT] = &kEditArea;
}

// The layer shader library is given out apart from the areas.
const OxLayerShaderLibrary* LayerShaderLibrary() {
  return &kLayerLibrary;
}

namespace scene {

// Frees what the module created (node arrays, values, links) and the tag
// snapshot; used by ResetScene.
void ResetModuleObjects() {
  // Arrays go first; they own no other handles.
  FreeAll<NodeArrayBody>(Arrays(), [](NodeArrayBody* body) {
    Arrays().Remove(body->handle);
    delete body;
  });
  // Values go before links. Their link is dropped here instead of through ClearValue, since the
  // link pass below frees every link, owned ones included, each once.
  FreeAll<ValueBody>(Values(), [](ValueBody* body) {
    body->link = nullptr; // freed with the links below
    Values().Remove(body->handle);
    delete body;
  });
  // Link bodies go back to the recycler, not to delete, as everywhere else.
  FreeAll<LinkBody>(Links(), [](LinkBody* body) {
    Links().Remove(body->handle);
    LinkBodies().Give(body);
  });
  // Cleared so no pointer to freed tags is left behind.
  TagSnapshot().clear();
}

// The sum of live arrays, values and links, all of which ResetModuleObjects frees.
size_t LiveModuleObjects() {
  return Arrays().live() + Values().live() + Links().live();
}

} // namespace scene
} // namespace standin
