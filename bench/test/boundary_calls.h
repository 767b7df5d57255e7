// Every call through the host's boundary tables, counted and logged by
// function: Install() (as LoadOptions::adjustTables) replaces each area and
// host library the module uses with a copy whose slots first log the call
// and then make it. The module and the host-side references both call
// through these tables, so the log shows, call by call, what each side asked
// of the host. Main thread only, as the boundary itself.
#pragma once

#include "host/ox_abi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace bench::calls {

// The functions by id (the order Install() wraps them in), their counts and
// the ids in call order while recording.
struct Log {
  // Indexed by id: Register appends each name, so a function's id is its position here, and the
  // ids follow the order in which Install and the first library look-ups wrap the slots.
  std::vector<std::string> names;
  // Runs beside `names`, one count per id; Register starts each at zero and the test zeroes them
  // before every recorded run.
  std::vector<size_t> counts;
  // Ids in call order, only while `recording`; uint16_t ids allow at most 65,536 functions.
  std::vector<uint16_t> sequence;
  // Off by default, so calls made while building scenes, loading the module or warming up leave no
  // trace; the test's region observer switches it on and off around timed regions.
  bool recording = false;
};

// A function-local static, so every trampoline, registration and test reads the same log, made on
// first use.
inline Log& TheLog() {
  static Log log;
  return log;
}

// Returns the new entry's index as the function's id, e.g. the third wrapped slot gets id 2.
inline uint16_t Register(const char* name) {
  Log& log = TheLog();
  log.names.emplace_back(name);
  log.counts.push_back(0);
  return static_cast<uint16_t>(log.names.size() - 1);
}

// Does nothing outside recording; `id` must come from Register, or `counts[id]` is out of range.
inline void Record(uint16_t id) {
  Log& log = TheLog();
  if (!log.recording)
    return;
  ++log.counts[id];
  log.sequence.push_back(id);
}

// One trampoline per slot: `Slot` is the member (a function pointer) of its
// area struct.
template <auto Slot, class Fn> struct Trampoline;
// Keyed on the slot itself, so each member pointer gets its own `original` and `id` even when two
// slots share a function type. `Call` has the slot's exact signature, so its address can replace
// the slot.
template <auto Slot, class R, class... A> struct Trampoline<Slot, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static inline uint16_t id = 0;
  // Logs before forwarding, so a call that re-enters the boundary is logged after the outer call,
  // in the order the calls began.
  static R Call(A... args) {
    Record(id);
    return original(args...);
  }
};

// Saves the slot's current function, registers its name and points the slot at the trampoline. The
// saved pointer is what `Call` forwards to, so it must be taken before the slot is overwritten.
template <auto Slot, class Table> void Wrap(Table& table, const char* name) {
  using Fn = std::remove_reference_t<decltype(table.*Slot)>;
  using T = Trampoline<Slot, Fn>;
  T::original = table.*Slot;
  T::id = Register(name);
  table.*Slot = &T::Call;
}

// A copy of area `index` that takes its place in `tables`; null when the
// host has no such area.
template <class Area> Area* CopyArea(OxHostTables& tables, int index) {
  // Static, so the copy outlives Install and stays valid as long as the tables point at it; there
  // is one copy per area type.
  static Area copy;
  // An area the host lacks stays null, and Install wraps nothing for it.
  if (tables.areas[index] == nullptr)
    return nullptr;
  // Copies the host's table and redirects `tables` to the copy, so the host's own table keeps its
  // original functions and only callers going through `tables` reach the trampolines.
  copy = *static_cast<const Area*>(tables.areas[index]);
  tables.areas[index] = &copy;
  return &copy;
}

// The host libraries as found, wrapped on first look-up.
inline const OxLibraryHeader* (*g_find)(int32_t) = nullptr;
inline uint16_t g_findId = 0;

template <class Library, class WrapAll>
const OxLibraryHeader* WrappedLibrary(const OxLibraryHeader* found, WrapAll wrapAll) {
  // One copy per library type, which is handed back in place of the host's header.
  static Library copy;
  static const OxLibraryHeader* original = nullptr;
  // A missing library, or one whose header declares fewer bytes than the struct, is returned as
  // found and unwrapped, so the copy never reads past the host's table.
  if (found == nullptr || found->size < sizeof(Library))
    return found;
  // Builds and wraps the copy only for a header not seen before; repeated look-ups of the same
  // library return the existing copy without registering its names again.
  if (original != found) {
    copy = *reinterpret_cast<const Library*>(found);
    wrapAll(copy);
    original = found;
  }
  return reinterpret_cast<const OxLibraryHeader*>(&copy);
}

// Every look-up is logged as library.find, whichever library is asked for; only the layer shader
// and tree view libraries come back wrapped. WalkLayers keeps the layer shader library in a
// static, so a reference looks it up once, and RunBoth's untimed first run makes that look-up
// before recording starts.
inline const OxLibraryHeader* FindCounted(int32_t id) {
  Record(g_findId);
  const OxLibraryHeader* found = g_find(id);
  if (id == OX_LIBRARY_LAYERSHADER)
    return WrappedLibrary<OxLayerShaderLibrary>(found, [](OxLayerShaderLibrary& l) {
      Wrap<&OxLayerShaderLibrary::first>(l, "layerShader.first");
      Wrap<&OxLayerShaderLibrary::next>(l, "layerShader.next");
      Wrap<&OxLayerShaderLibrary::kind>(l, "layerShader.kind");
      Wrap<&OxLayerShaderLibrary::parameter>(l, "layerShader.parameter");
    });
  if (id == OX_LIBRARY_TREEVIEW)
    return WrappedLibrary<OxTreeViewLibrary>(found, [](OxTreeViewLibrary& l) {
      Wrap<&OxTreeViewLibrary::setLayout>(l, "treeView.setLayout");
      Wrap<&OxTreeViewLibrary::setRoot>(l, "treeView.setRoot");
      Wrap<&OxTreeViewLibrary::refresh>(l, "treeView.refresh");
    });
  return found;
}

// Wraps every slot of every area the module uses (not the registration-time
// areas it calls only while loading: command, bitmap, file, resource).
inline void Install(OxHostTables& tables) {
  // The order of these blocks fixes the ids, and so the order of the printed table. The names of
  // the wrapped libraries get ids only later, at their first look-up.
  if (auto* a = CopyArea<OxMemoryArea>(tables, OX_AREA_MEMORY)) {
    Wrap<&OxMemoryArea::allocate>(*a, "memory.allocate");
    Wrap<&OxMemoryArea::release>(*a, "memory.release");
  }
  if (auto* a = CopyArea<OxTextArea>(tables, OX_AREA_TEXT)) {
    Wrap<&OxTextArea::fromLiteral>(*a, "text.fromLiteral");
    Wrap<&OxTextArea::fromInteger>(*a, "text.fromInteger");
    Wrap<&OxTextArea::join>(*a, "text.join");
    Wrap<&OxTextArea::retain>(*a, "text.retain");
    Wrap<&OxTextArea::release>(*a, "text.release");
    Wrap<&OxTextArea::utf8>(*a, "text.utf8");
    Wrap<&OxTextArea::length>(*a, "text.length");
  }
  if (auto* a = CopyArea<OxConsoleArea>(tables, OX_AREA_CONSOLE))
    Wrap<&OxConsoleArea::write>(*a, "console.write");
  if (auto* a = CopyArea<OxDocumentArea>(tables, OX_AREA_DOCUMENT)) {
    Wrap<&OxDocumentArea::active>(*a, "document.active");
    Wrap<&OxDocumentArea::firstObject>(*a, "document.firstObject");
    Wrap<&OxDocumentArea::firstMaterial>(*a, "document.firstMaterial");
    Wrap<&OxDocumentArea::renderSettings>(*a, "document.renderSettings");
    Wrap<&OxDocumentArea::selectedObjects>(*a, "document.selectedObjects");
    Wrap<&OxDocumentArea::selectedMaterials>(*a, "document.selectedMaterials");
    Wrap<&OxDocumentArea::selectObject>(*a, "document.selectObject");
    Wrap<&OxDocumentArea::selectMaterial>(*a, "document.selectMaterial");
  }
  if (auto* a = CopyArea<OxNodeArea>(tables, OX_AREA_NODE)) {
    Wrap<&OxNodeArea::firstChild>(*a, "node.firstChild");
    Wrap<&OxNodeArea::next>(*a, "node.next");
    Wrap<&OxNodeArea::typeId>(*a, "node.typeId");
    Wrap<&OxNodeArea::name>(*a, "node.name");
    Wrap<&OxNodeArea::owner>(*a, "node.owner");
    Wrap<&OxNodeArea::document>(*a, "node.document");
    Wrap<&OxNodeArea::detach>(*a, "node.detach");
    Wrap<&OxNodeArea::destroy>(*a, "node.destroy");
    Wrap<&OxNodeArea::sendMessage>(*a, "node.sendMessage");
  }
  if (auto* a = CopyArea<OxObjectArea>(tables, OX_AREA_OBJECT))
    Wrap<&OxObjectArea::tagsOfType>(*a, "object.tagsOfType");
  if (auto* a = CopyArea<OxMaterialArea>(tables, OX_AREA_MATERIAL)) {
    Wrap<&OxMaterialArea::channel>(*a, "material.channel");
    Wrap<&OxMaterialArea::channelShader>(*a, "material.channelShader");
    Wrap<&OxMaterialArea::layerShaders>(*a, "material.layerShaders");
    Wrap<&OxMaterialArea::update>(*a, "material.update");
  }
  if (auto* a = CopyArea<OxRenderArea>(tables, OX_AREA_RENDER))
    Wrap<&OxRenderArea::firstVideopost>(*a, "render.firstVideopost");
  if (auto* a = CopyArea<OxNodeArrayArea>(tables, OX_AREA_NODE_ARRAY)) {
    Wrap<&OxNodeArrayArea::create>(*a, "nodeArray.create");
    Wrap<&OxNodeArrayArea::count>(*a, "nodeArray.count");
    Wrap<&OxNodeArrayArea::at>(*a, "nodeArray.at");
    Wrap<&OxNodeArrayArea::clear>(*a, "nodeArray.clear");
    Wrap<&OxNodeArrayArea::release>(*a, "nodeArray.release");
  }
  // The undo bracket is counted, and a reference makes it too, as ReferenceList opens and closes
  // one around its walk.
  if (auto* a = CopyArea<OxUndoArea>(tables, OX_AREA_UNDO)) {
    Wrap<&OxUndoArea::begin>(*a, "undo.begin");
    Wrap<&OxUndoArea::record>(*a, "undo.record");
    Wrap<&OxUndoArea::end>(*a, "undo.end");
  }
  if (auto* a = CopyArea<OxEditArea>(tables, OX_AREA_EDIT)) {
    Wrap<&OxEditArea::objectParent>(*a, "edit.objectParent");
    Wrap<&OxEditArea::moveObject>(*a, "edit.moveObject");
    Wrap<&OxEditArea::cancelUndo>(*a, "edit.cancelUndo");
  }
  if (auto* a = CopyArea<OxRegistryArea>(tables, OX_AREA_REGISTRY))
    Wrap<&OxRegistryArea::lookup>(*a, "registry.lookup");
  if (auto* a = CopyArea<OxValueArea>(tables, OX_AREA_VALUE)) {
    Wrap<&OxValueArea::create>(*a, "value.create");
    Wrap<&OxValueArea::kind>(*a, "value.kind");
    Wrap<&OxValueArea::link>(*a, "value.link");
    Wrap<&OxValueArea::release>(*a, "value.release");
  }
  if (auto* a = CopyArea<OxLinkArea>(tables, OX_AREA_LINK)) {
    Wrap<&OxLinkArea::create>(*a, "link.create");
    Wrap<&OxLinkArea::target>(*a, "link.target");
    Wrap<&OxLinkArea::release>(*a, "link.release");
  }
  // Wrapped although no reference calls them, so the test can check that a reference makes none of
  // them and that the module's count does not grow with the scene.
  if (auto* a = CopyArea<OxDialogArea>(tables, OX_AREA_DIALOG)) {
    Wrap<&OxDialogArea::create>(*a, "dialog.create");
    Wrap<&OxDialogArea::destroy>(*a, "dialog.destroy");
    Wrap<&OxDialogArea::addElement>(*a, "dialog.addElement");
    Wrap<&OxDialogArea::groupBegin>(*a, "dialog.groupBegin");
    Wrap<&OxDialogArea::groupEnd>(*a, "dialog.groupEnd");
    Wrap<&OxDialogArea::groupBorder>(*a, "dialog.groupBorder");
    Wrap<&OxDialogArea::groupSpacing>(*a, "dialog.groupSpacing");
    Wrap<&OxDialogArea::getInt>(*a, "dialog.getInt");
    Wrap<&OxDialogArea::getNumber>(*a, "dialog.getNumber");
    Wrap<&OxDialogArea::setValue>(*a, "dialog.setValue");
    Wrap<&OxDialogArea::enable>(*a, "dialog.enable");
    Wrap<&OxDialogArea::open>(*a, "dialog.open");
    Wrap<&OxDialogArea::restore>(*a, "dialog.restore");
    Wrap<&OxDialogArea::close>(*a, "dialog.close");
  }
  if (auto* a = CopyArea<OxGuiArea>(tables, OX_AREA_GUI)) {
    Wrap<&OxGuiArea::messageBox>(*a, "gui.messageBox");
    Wrap<&OxGuiArea::pauseHostActivity>(*a, "gui.pauseHostActivity");
  }
  if (auto* a = CopyArea<OxElementArea>(tables, OX_AREA_ELEMENT))
    Wrap<&OxElementArea::redraw>(*a, "element.redraw");
  if (auto* a = CopyArea<OxDrawArea>(tables, OX_AREA_DRAW)) {
    Wrap<&OxDrawArea::resetPen>(*a, "draw.resetPen");
    Wrap<&OxDrawArea::fillRect>(*a, "draw.fillRect");
    Wrap<&OxDrawArea::setFont>(*a, "draw.setFont");
    Wrap<&OxDrawArea::setTextColors>(*a, "draw.setTextColors");
    Wrap<&OxDrawArea::drawText>(*a, "draw.drawText");
    Wrap<&OxDrawArea::textWidth>(*a, "draw.textWidth");
    Wrap<&OxDrawArea::lineHeight>(*a, "draw.lineHeight");
  }
  if (auto* a = CopyArea<OxContainerArea>(tables, OX_AREA_CONTAINER)) {
    Wrap<&OxContainerArea::create>(*a, "container.create");
    Wrap<&OxContainerArea::setInt>(*a, "container.setInt");
    Wrap<&OxContainerArea::setBool>(*a, "container.setBool");
    Wrap<&OxContainerArea::clear>(*a, "container.clear");
    Wrap<&OxContainerArea::release>(*a, "container.release");
  }
  // The change notifications that WalkTags sends at the end of each sibling run and WalkShaders
  // sends once at the end are counted here.
  if (auto* a = CopyArea<OxEventArea>(tables, OX_AREA_EVENT))
    Wrap<&OxEventArea::sceneChanged>(*a, "event.sceneChanged");
  // Only `find` is replaced. FindCounted forwards to the saved `g_find`, so `g_find` must be set
  // before the slot points at FindCounted.
  if (auto* a = CopyArea<OxLibraryArea>(tables, OX_AREA_LIBRARY)) {
    g_find = a->find;
    g_findId = Register("library.find");
    a->find = &FindCounted;
  }
}

} // namespace bench::calls
