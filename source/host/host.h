// The module's calls into the host, one wrapper per host operation, named
// after it. Every wrapper goes through the area tables kept by the entry glue
// and answers null, false, 0 or the empty text when its table, library or
// slot is missing. Main thread only. The ones a walk makes per node are
// inline: a list of a million rows makes several million of them.
#pragma once

#include "host/owners.h"
#include "host/ox_abi.h"
#include "host/tables.h"
#include "host/text.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ox {

// Four-character codes: up to four characters, big-endian, right-aligned.
constexpr int32_t FourCC(const char (&code)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                              (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}
constexpr int32_t FourCC(const char (&code)[4]) {
  return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 16) | (uint32_t(uint8_t(code[1])) << 8) |
                              uint32_t(uint8_t(code[2])));
}
constexpr int32_t FourCC(const char (&code)[3]) {
  return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 8) | uint32_t(uint8_t(code[1])));
}

// Memory (the host's allocator).
void* MemoryAllocate(size_t bytes);
void MemoryFree(void* block);

// Console.
void ConsoleWrite(const Text& line);

// Scene.
OxDocument* HostActiveDocument();
OxNode* DocumentFirstObject(OxDocument* doc);
OxNode* DocumentFirstMaterial(OxDocument* doc);
OxNode* DocumentRenderSettings(OxDocument* doc);
OxNode* RenderSettingsFirstVideopost(OxNode* renderSettings);
inline OxNode* NodeFirstChild(OxNode* node) {
  return tables::Call(&OxNodeArea::firstChild, node);
}
inline OxNode* NodeNext(OxNode* node) {
  return tables::Call(&OxNodeArea::next, node);
}
inline int32_t NodeTypeId(OxNode* node) {
  return tables::Call(&OxNodeArea::typeId, node);
}
inline Text NodeName(OxNode* node) {
  return Text::Adopt(tables::Call(&OxNodeArea::name, node));
}
inline OxNode* NodeOwner(OxNode* node) {
  return tables::Call(&OxNodeArea::owner, node);
}
inline OxDocument* NodeDocument(OxNode* node) {
  return tables::Call(&OxNodeArea::document, node);
}
inline bool NodeDetach(OxNode* node) {
  return tables::Call(&OxNodeArea::detach, node) != 0;
}
inline void NodeDestroy(OxNode* node) {
  tables::Call(&OxNodeArea::destroy, node);
}
inline bool NodeSendMessage(OxNode* node, int32_t message, void* data) {
  return tables::Call(&OxNodeArea::sendMessage, node, message, data) != 0;
}
// Host storage, readable until the next call even while its tags are destroyed.
inline std::span<OxNode* const> ObjectTagsOfType(OxNode* object, int32_t type) {
  int32_t count = 0;
  OxNode* const* tags = tables::Call(&OxObjectArea::tagsOfType, object, type, &count);
  if (tags == nullptr || count <= 0)
    return {};
  return {tags, static_cast<size_t>(count)};
}
inline OxChannel* MaterialChannel(OxNode* material, int32_t index) {
  return tables::Call(&OxMaterialArea::channel, material, index);
}
inline OxNode* ChannelShader(OxChannel* channel) {
  return tables::Call(&OxMaterialArea::channelShader, channel);
}
void MaterialLayerShaders(OxNode* material, OxNodeArray* out);
inline void MaterialUpdate(OxNode* material, bool preview, bool rttm) {
  tables::Call(&OxMaterialArea::update, material, OxBool{preview}, OxBool{rttm});
}

// Layer shaders (library 450000055).
inline OxLayer* LayerFirst(OxNode* layerShader) {
  return tables::Call(&OxLayerShaderLibrary::first, layerShader);
}
inline OxLayer* LayerNext(OxLayer* layer) {
  return tables::Call(&OxLayerShaderLibrary::next, layer);
}
inline int32_t LayerKind(OxLayer* layer) {
  return tables::Call(&OxLayerShaderLibrary::kind, layer);
}
inline bool LayerParameter(OxLayer* layer, int32_t id, OxValue* out) {
  return tables::Call(&OxLayerShaderLibrary::parameter, layer, id, out) != 0;
}

// Values and links.
Value ValueNew();
inline int32_t ValueKind(const OxValue* value) {
  return tables::Call(&OxValueArea::kind, value);
}
// Borrowed from the value.
inline OxLink* ValueLink(const OxValue* value, int32_t kind) {
  return tables::Call(&OxValueArea::link, value, kind);
}
inline Link LinkNew(OxNode* node) {
  return Link(tables::Call(&OxLinkArea::create, node));
}
inline OxNode* LinkTarget(const OxLink* link, OxDocument* doc, int32_t flags) {
  return tables::Call(&OxLinkArea::target, link, doc, flags);
}

// Selections and node arrays.
NodeArray NodeArrayNew();
void DocumentSelectedObjects(OxDocument* doc, OxNodeArray* out, int32_t mode);
void DocumentSelectedMaterials(OxDocument* doc, OxNodeArray* out);
int32_t NodeArrayCount(const OxNodeArray* array);
OxNode* NodeArrayAt(const OxNodeArray* array, int32_t index);
void NodeArrayClear(OxNodeArray* array);
void DocumentSelectObject(OxDocument* doc, OxNode* object, int32_t mode);
void DocumentSelectMaterial(OxDocument* doc, OxNode* material, int32_t mode);

// Identification.
OxNode* PluginLookup(int32_t id, int32_t typeCode);

// Removal.
bool UndoBegin(OxDocument* doc);
inline bool UndoRecord(OxDocument* doc, int32_t kind, OxNode* node, void* data) {
  return tables::Call(&OxUndoArea::record, doc, kind, node, data) != 0;
}
bool UndoEnd(OxDocument* doc);
// True when the host has the edit area (ObjectParent, ObjectMove,
// UndoCancel); an older host has not, and those three then answer null or
// false and do nothing.
inline bool HostCanEdit() {
  return tables::Area(OX_AREA_EDIT) != nullptr;
}
// Ends the open undo bracket and takes back every change recorded in it.
bool UndoCancel(OxDocument* doc);
inline void SceneChanged(int32_t flags) {
  tables::Call(&OxEventArea::sceneChanged, flags);
}
OxNode* ObjectParent(OxNode* object); // null at the top level
// Under `parent` (null: top level) right after `after` (null: first); record
// OX_UNDO_MOVE first.
bool ObjectMove(OxNode* object, OxNode* parent, OxNode* after);

// Dialogs.
OxDialog* DialogCreate(const OxDialogCallbacks* callbacks, void* self);
void DialogDestroy(OxDialog* dialog);
bool DialogAddElement(OxDialog* dialog, const OxElementDesc& desc, OxElement** out = nullptr);
bool DialogGroupBegin(OxDialog* dialog, int32_t id, OxLayoutFlags flags, int32_t columns, int32_t rows,
                      const Text& title, OxGroupFlags groupFlags, OxSize width, OxSize height);
bool DialogGroupEnd(OxDialog* dialog);
bool DialogGroupBorder(OxDialog* dialog, OxBorderStyle style);
bool DialogGroupSpacing(OxDialog* dialog, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool DialogGetInt(OxDialog* dialog, int32_t id, int32_t& out);
bool DialogGetNumber(OxDialog* dialog, int32_t id, double& out);
bool DialogSetValue(OxDialog* dialog, int32_t id, const OxDialogValue& value);
bool DialogEnable(OxDialog* dialog, int32_t id, bool enabled);
bool DialogOpen(OxDialog* dialog, int32_t type, int32_t pluginId, int32_t subId, int32_t x, int32_t y,
                int32_t width, int32_t height);
bool DialogRestore(OxDialog* dialog, int32_t pluginId, int32_t subId, void* layoutData);
bool DialogClose(OxDialog* dialog);
int32_t MessageBox(const Text& text, int32_t flags);
bool PauseHostActivity(int32_t a, int32_t b, int32_t c);

// The results list (library 1000475) and drawing.
bool TreeViewSetLayout(OxElement* tree, int32_t columns, const OxContainer* layout);
bool TreeViewSetRoot(OxElement* tree, void* root, const OxTreeModelCallbacks* model, void* self,
                     void* userData);
void TreeViewRefresh(OxElement* tree);
bool ElementRedraw(OxElement* element, int32_t libraryId);
void AreaResetPen(OxArea* area);
void AreaFillRect(OxArea* area, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void AreaSetFont(OxArea* area, int32_t fontId);
void AreaSetTextColors(OxArea* area, int32_t foreground, int32_t background);
void AreaDrawText(OxArea* area, const Text& text, int32_t x, int32_t y, int32_t flags);
int32_t AreaTextWidth(OxArea* area, const Text& text);
int32_t AreaLineHeight(OxArea* area);
Container ContainerInit(int32_t id);
bool ContainerSetInt(OxContainer* container, int32_t key, int32_t value);
bool ContainerSetBool(OxContainer* container, int32_t key, bool value);
void ContainerClear(OxContainer* container);

// Module resources and files.
bool ResourceLoad(const Text& folder);
Text ResourceText(int32_t id);
void ResourceUnload();
bool RegisterCommand(const OxCommandRegistration& registration);
Bitmap IconLoad(const Text& path, double scale); // empty when the file does not load
Text ModuleDirectory();                          // the folder that holds the module file
Text FileNameJoin(const Text& folder, const Text& name);
bool OpenWithSystem(const Text& path);

} // namespace ox
