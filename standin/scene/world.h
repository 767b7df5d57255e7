// The stand-in host's scene: documents, nodes, selection, undo/redo, the
// plug-in registry, scene files, and what `show scene` / `show selection`
// print. One scene per process (module calls carry no context), so this is a
// set of free functions over a process-wide state; ResetScene() empties it.
//
// Handles: every node the module sees is an OxNode handle (objects, tags,
// materials, shaders, videoposts, render settings, plug-in records); a
// destroyed node's handle stays dead for good, and a node brought back by
// undo gets a new handle.
#pragma once

#include "host/ox_abi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// ---- lifetime and areas ---------------------------------------------------

// No documents, an empty registry, no undo history, counters at 0.
void ResetScene();

// Sets the DOCUMENT, NODE, OBJECT, MATERIAL, RENDER, NODE_ARRAY, UNDO,
// REGISTRY, VALUE, LINK and EVENT area pointers. What this host does where
// the boundary leaves a choice:
// - MaterialLayerShaders appends the reflectance entries' shaders (held ones
//   and live references) and, after each, every shader nested in its layers
//   (held ones, any depth); nested entries are owned by their layer shader and
//   die with it, so the module must not examine them after deleting it.
// - ObjectTagsOfType hands out one host-owned sequence, valid until the next
//   call; its entries are handles, unchanged when the tags die.
// - NodeArrayAt answers the stored handle even when its node is gone (stale).
// - Links name nodes across undo: a link to a deleted node resolves to null
//   and to the restored node after undo. LinkNew(null) and LinkTarget(null)
//   answer null without a breach (the null link); so does LinkTarget with a
//   null document.
// - NodeDetach of a detached node answers false (no breach); NodeDestroy of
//   an attached node, and detaching or destroying a plug-in record, are
//   breaches. One undo bracket at a time per document.
// - EDIT: every refused move is a breach; so is a move inside an open
//   bracket that was not recorded (OX_UNDO_MOVE) just before, and a
//   cancellation without an open bracket. A recorded move that never happens
//   takes nothing back.
void FillSceneAreas(OxHostTables& tables);

// Library OX_LIBRARY_LAYERSHADER.
const OxLayerShaderLibrary* LayerShaderLibrary();

// ---- documents --------------------------------------------------------------

int DocumentCount();
OxDocument* DocumentAt(int index);  // null when out of range
int DocumentIndex(OxDocument* doc); // -1 for a null or unknown document
OxDocument* ActiveDocument();       // null when there is no document
int ActiveDocumentIndex();          // -1 when there is no document
// A new empty document (with render settings), made active; its index.
int NewDocument();
bool ActivateDocument(int index);
// Closes every document: the host then has no active document.
void CloseAllDocuments();

// ---- scene files -------------------------------------------------------------

// Loading adds a NEW document and makes it active (the registry gets the
// file's plug-ins, replacing the previous registry; a file without
// `renderSettings` gets empty render settings, like a new document; the
// active object/material is the last selected one in document order). On error `error` gets a
// one-line message naming the key and its JSON path, and the host is left as
// it was. A file that cannot be read gives the system's reason ("is a
// directory" for a folder). The file is read as it streams, never held whole.
bool LoadSceneFile(const std::string& path, std::string& error);
bool LoadSceneString(std::string_view json, std::string& error);
// CensusSceneString / CensusSceneFile (below, census) read with the same
// grammar and must agree with these on every input: a fuzz target can call
// both on the same bytes.
// Saves the given document (null: the active one) with the registry.
struct SaveOptions {
  // Indented for people (`save` in scripts and the ui); compact for tools
  // (no whitespace, never larger than a compact file it was read from).
  bool pretty = true;
};
// The file is written as it is made, never held whole.
bool SaveSceneFile(const std::string& path, std::string& error, OxDocument* doc = nullptr,
                   const SaveOptions& options = {});
std::string SaveSceneString(OxDocument* doc = nullptr, const SaveOptions& options = {});
// To an open file (flushed, not closed); false with the system's reason.
bool SaveSceneTo(std::FILE* file, std::string& error, OxDocument* doc = nullptr,
                 const SaveOptions& options = {});

// ---- what the script prints --------------------------------------------------

// `show scene` for the active document ("no document" when there is none):
//   the objects as a tree, two spaces a level, `name [type]`; each object's
//   tags one level deeper as `#name [type]`; beyond 40 levels a line keeps 80
//   spaces and starts with `(LEVEL) `;
//   `material name [type]` for each material, its channels one level deeper
//   as `channel N: name [type]` or `channel N: no shader`; under channel 3
//   the reflectance entries, `reflectance N: name [type]`,
//   `reflectance N: link to name [type]`, `... link to nothing` or `... empty`;
//   below a layer shader its layers, `layer N (kind K)` followed by
//   `: name [type]` (held, its own layers below it), `: link to name [type]`,
//   `: link to nothing`, `: empty link` or `: value V`;
//   `videopost name [type]` for each videopost, or `no render settings`.
//   Selected objects and materials end in ` (selected)`. Every name is
//   escaped by the name rule (core/escape.h), so `#`, a leading space and
//   line breaks are the tree's own.
std::vector<std::string> SceneLines();
// `show selection`: `active object: PATH|none`, `active material: NAME|none`,
// `selected objects: PATH, ...|none`, `selected materials: NAME, ...|none`;
// names escaped as in SceneLines.
std::vector<std::string> SelectionLines();

// ---- selection ---------------------------------------------------------------

// Make the object at PATH (names joined by '/', from the top level) / the first
// material named NAME the only selected and active one. Names are written as
// `show selection` prints them (core/escape.h, UnescapeName): `A\/B` is the
// name "A/B", `C:\\x` the name "C:\x". False with a reason when not found,
// for a backslash that starts no escape, or when there is no document.
bool SelectObjectPath(std::string_view path, std::string& reason);
bool SelectMaterial(std::string_view name, std::string& reason);
void DeselectAll();

// ---- undo --------------------------------------------------------------------

// The host's undo / redo of the active document, one step; false when there is
// nothing to undo / redo.
bool Undo();
bool Redo();
// Open undo brackets over all documents.
int UnbalancedUndoBrackets();
// Called after each script command: an open bracket is a breach; closes it.
// True when all brackets were balanced.
bool CheckUndoBrackets();

// ---- counters ----------------------------------------------------------------

// Handles the scene's areas resolved for the module: one or two per boundary
// call, so a measure of how much a run asked of the host.
size_t HandleCheckCount();
size_t SceneChangedCount();
size_t MaterialUpdateCount();
size_t NodeMessageCount();
// Nodes the host stepped over for the module's calls and for undo and redo
// beyond the handles it checked (see Counters::nodeSteps in model.h).
size_t NodeStepCount();

// ---- census ------------------------------------------------------------------

// The plug-in kinds a scene holds: the four the plug-in removes, then
// materials, which it cannot remove (a missing material plug-in is still
// one to know about).
enum class CensusKind { Object, Tag, Shader, Videopost, Material };
// "object", "tag", "shader", "videopost", "material"
const char* CensusKindName(CensusKind kind);
// The registry's type code a kind's type ids are looked up with: object 5,
// tag 6, shader 1, videopost 8, material 2. The module never looks a material
// up, so the boundary has no name for 2; it is the code the module's table of
// type names calls "Material".
constexpr int32_t kMaterialTypeCode = 2;
int32_t CensusTypeCode(CensusKind kind);
// Type id 0 is no plug-in's: the identifier 0 means "none" to the dialog, so
// no run matches such a node. Its nodes load and are counted, but they are
// never a missing plug-in.
constexpr int32_t kNoPluginType = 0;

struct CensusEntry {
  int32_t typeId = 0;
  CensusKind kind = CensusKind::Object;
  size_t count = 0;
  bool known = false;       // the registry has a plug-in with this id and kind's type code
  std::string registryName; // that plug-in's default name (scene files only)
  // The name the nodes of this type carry most often (scene files only): what
  // tells a user which plug-in an unknown id is. Counted exactly over the
  // first kNodeNamesCounted distinct names read for each type (later new
  // names are not counted, so memory stays bounded); of equally common names
  // the first in byte order.
  std::string nodeName;
  size_t nodeNameCount = 0; // the nodes that carry it (scene files only)
  // Of `count`, the nodes the plug-in's walk never meets, so no removal can
  // take them: shaders held in the reflectance channel's own slot (the walk
  // reads that channel through its reflectance entries only) and what only
  // they lead to.
  size_t beyondReach = 0;
};
constexpr size_t kNodeNamesCounted = 256;
// Sorted by kind, then type id. Null: the active document. Counts, `known`
// and `beyondReach` only.
std::vector<CensusEntry> Census(OxDocument* doc = nullptr);

// Every type id in a scene file with its kind and count, read as the file
// streams (no document is built: memory grows with the number of distinct
// types and uids and with nesting depth, never with the file's size). Reads
// exactly the files LoadSceneFile/LoadSceneString read, and refuses the rest
// with the same error. Entries are sorted by kind, then type id; `known`,
// `registryName` and `nodeName` are filled (see CensusEntry).
bool CensusSceneFile(const std::string& path, std::vector<CensusEntry>& entries, std::string& error);
bool CensusSceneString(std::string_view json, std::vector<CensusEntry>& entries, std::string& error);
// ---- what an undo step did ----------------------------------------------------

// Undo steps of a document (null: the active one), oldest first; 0 for none.
size_t UndoStepCount(OxDocument* doc = nullptr);

// Where a shader sits on its way down from its material: the channel, the
// reflectance entry or the layer of the shader above, and the name of the
// shader held there.
struct ShaderHop {
  enum class Where { Channel, Reflectance, Layer };
  Where where = Where::Channel;
  int32_t index = 0;
  std::string shader;
};

// What a step did to a node: took it out of the document, or moved it up
// into the place of a parent that went (the module's removal of objects).
enum class StepChange { Deleted, MovedUp };

// One node that undo step `step` (0: the oldest) took out of the document,
// or one object it moved and kept, named as a person finds it in the
// document as it was when the step began:
// - `kind` "object", "tag", "shader", "videopost" (or "material",
//   "render settings"), `type` its type id, `name` its name;
// - objects: `objectPath`, the names from the top level down to it; tags: the
//   path of their object; shaders: `material` (empty when no material holds
//   the chain) and `shaderPath`, the hops from it down to the shader itself;
// - `within` 0 for a node the step recorded itself; n for a node that went
//   along inside such a node (its tags, children, nested shaders), n levels
//   below it, listed right after it.
// - MovedUp: an object the step moved (once or more) that is still in the
//   document under another parent than before the step; `toPath` is where
//   it is now, `node` its handle. Its tags and children went with it and are
//   not listed. Listed where the step first moved it.
// Paths keep their last `kPathKept` levels; `pathCut` (`toCut`) says more were
// above. Names are those at the deletion for deleted nodes and today's for
// the live ones around them. The answer comes from the step's own record,
// never from comparing scenes, and claims only what holds: a node the record
// names that is still in a document did not go, and a recorded move that
// never happened, or whose object went later on, kept nothing.
inline constexpr size_t kPathKept = 48;
struct StepNode {
  StepChange change = StepChange::Deleted;
  const char* kind = "";
  int32_t type = 0;
  std::string name;
  int within = 0;
  std::vector<std::string> objectPath;
  std::string material;
  std::vector<ShaderHop> shaderPath;
  bool pathCut = false;
  std::vector<std::string> toPath;
  bool toCut = false;
  OxNode* node = nullptr;
  // Objects: the object; tags: their object (0 when none): the same number
  // for the same object throughout the step, so that a listing can name an
  // object once for all its tags (two objects can share a path).
  uint32_t object = 0;
};
// Empty when the step does not exist or its nodes were brought back by undo.
std::vector<StepNode> UndoStepNodes(size_t step, OxDocument* doc = nullptr);
// The same nodes in the same order, one at a time, none of them held (what
// a step of ten million removals names need not fit in memory at once).
// CountsOnly fills only change, kind, type, within and node: for counting.
enum class StepNaming { Full, CountsOnly };
void ForEachUndoStepNode(size_t step, StepNaming naming, const std::function<void(const StepNode&)>& visit,
                         OxDocument* doc = nullptr);

// ---- registry ----------------------------------------------------------------

void RegisterPlugin(int32_t id, int32_t typeCode, std::string_view name);

// ---- builder (tests, benchmarks) --------------------------------------------

// Each appends at the end of its list and answers the new node's handle (null
// and no change when a handle is wrong). `parent` null: a top-level object.
OxNode* AddObject(OxDocument* doc, OxNode* parent, std::string_view name, int32_t type);
OxNode* AddTag(OxNode* object, std::string_view name, int32_t type);
OxNode* AddMaterial(OxDocument* doc, std::string_view name, int32_t type);
// Creates channel `index` (0..14) if missing and puts a new shader in it (an
// empty name/type 0 leaves the channel without shader; answers null then).
OxNode* SetChannelShader(OxNode* material, int32_t index, std::string_view name, int32_t type);
// A shader owned by the material, listed in its reflectance layers.
OxNode* AddReflectanceShader(OxNode* material, std::string_view name, int32_t type);
// Lists an existing shader (held elsewhere) in the material's reflectance.
bool AddReflectanceRef(OxNode* material, OxNode* shader);
// Layers of a layer shader (type OX_TYPE_LAYER_SHADER).
OxNode* AddLayerShader(OxNode* layerShader, std::string_view name, int32_t type); // kind 2, owned
bool AddLayerLink(OxNode* layerShader, OxNode* shader);                           // kind 2, ref
bool AddLayerEmpty(OxNode* layerShader);                                          // kind 2, null link
bool AddLayerValue(OxNode* layerShader, int32_t value);                           // kind 2, not a link
bool AddLayerOther(OxNode* layerShader, int32_t kind);                            // holds nothing
// Creates render settings when the document has none.
OxNode* AddVideopost(OxDocument* doc, std::string_view name, int32_t type);
void RemoveRenderSettings(OxDocument* doc);
bool SetSelected(OxNode* node, bool selected); // objects and materials

// ---- inspection --------------------------------------------------------------

bool IsLiveNode(const OxNode* node);
bool IsLiveDocument(const OxDocument* doc);
std::string NodeNameOf(const OxNode* node); // "" for a dead handle
int32_t NodeTypeOf(const OxNode* node);     // 0 for a dead handle
OxDocument* NodeDocumentOf(const OxNode* node);
// Names from the top level joined by '/', "" for a dead or detached object.
std::string ObjectPathOf(const OxNode* object);
size_t LiveNodeCount();
// Everything the scene holds under a handle, for checks that a refused load or
// a finished run left nothing behind.
struct LiveSceneCounts {
  size_t documents = 0;
  size_t nodes = 0;
  size_t channels = 0;
  size_t layers = 0;
  bool operator==(const LiveSceneCounts&) const = default;
};
LiveSceneCounts LiveScene();

// Bare traversal for benchmark baselines: every object in document order
// (pre-order, iterative) with its depth, and each tag of it, without handles
// being validated.
struct BareWalkCounts {
  size_t objects = 0;
  size_t tags = 0;
  size_t tagsOfType = 0;
};
BareWalkCounts BareWalk(OxDocument* doc, int32_t tagType);
void ForEachObject(OxDocument* doc, const std::function<void(OxNode* object, int depth)>& visit);

} // namespace standin
