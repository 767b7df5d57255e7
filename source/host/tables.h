// The host's area tables as kept by the entry glue, and the host libraries
// found through them. Internal to source/host: the module's other code calls
// the host through the wrappers of host.h.
#pragma once

#include "host/ox_abi.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ox::tables {

// Checks that every area the module needs is present, at least as long as
// the module's declaration of it and has no null slot, then keeps the area
// pointers. On any shortcoming nothing is kept and the answer is false. The
// edit area is optional: kept when complete, else left null (an older host).
bool Keep(const OxHostTables& host) noexcept;
// Forgets the areas and the library look-ups.
void Forget() noexcept;
bool Kept() noexcept;

// The area pointers kept from the first action 1 to the last action 3, by
// OX_AREA_*; null when not kept. Read inline: every host call goes through
// one, so a function call per look-up would cost more than the check itself.
extern std::array<const void*, OX_AREA_COUNT> g_areas;

// The kept area at `index` (OX_AREA_*), or null.
inline const void* Area(int index) noexcept {
  return index >= 0 && index < OX_AREA_COUNT ? g_areas[static_cast<size_t>(index)] : nullptr;
}

// The host libraries, looked up on first use and remembered until Forget();
// null when the host has none, or one shorter than the module needs or with a
// null slot.
const OxTreeViewLibrary* TreeViewLibrary() noexcept;
const OxLayerShaderLibrary* LookUpLayerShaderLibrary() noexcept;

// The layer shader library as looked up; read inline (a walk calls it for
// every layer).
struct LayerShaderCache {
  bool lookedUp = false;
  const OxLayerShaderLibrary* table = nullptr;
};
extern LayerShaderCache g_layerShader;

inline const OxLayerShaderLibrary* LayerShaderLibrary() noexcept {
  return g_layerShader.lookedUp ? g_layerShader.table : LookUpLayerShaderLibrary();
}

// What the module needs of one host table: where it lies (OX_AREA_*) and
// the slots it calls, which must not be null.
template <class T, int Index, auto... Slots> struct Need {
  using Table = T;
  static constexpr int kIndex = Index;
  // True when `table` is present, declares at least the size of the
  // module's T and none of the slots is null. The size is read before any
  // slot, so a short table is never read past its end.
  static bool MetBy(const void* table) noexcept {
    if (table == nullptr)
      return false;
    const auto* t = static_cast<const T*>(table);
    return t->size >= sizeof(T) && ((t->*Slots != nullptr) && ...);
  }
};

// Every area the module keeps, with the slots it calls: the one list that
// the check at entry action 1 and every look-up read. The edit area is
// optional (an older host has none); the draw area's resetPen is needed by
// the mac flavour alone (tables.cpp).
using AreaNeeds = std::tuple<
    Need<OxMemoryArea, OX_AREA_MEMORY, &OxMemoryArea::allocate, &OxMemoryArea::release>,
    Need<OxTextArea, OX_AREA_TEXT, &OxTextArea::fromLiteral, &OxTextArea::fromInteger, &OxTextArea::join,
         &OxTextArea::retain, &OxTextArea::release, &OxTextArea::utf8, &OxTextArea::length>,
    Need<OxConsoleArea, OX_AREA_CONSOLE, &OxConsoleArea::write>,
    Need<OxDocumentArea, OX_AREA_DOCUMENT, &OxDocumentArea::active, &OxDocumentArea::firstObject,
         &OxDocumentArea::firstMaterial, &OxDocumentArea::renderSettings, &OxDocumentArea::selectedObjects,
         &OxDocumentArea::selectedMaterials, &OxDocumentArea::selectObject, &OxDocumentArea::selectMaterial>,
    Need<OxNodeArea, OX_AREA_NODE, &OxNodeArea::firstChild, &OxNodeArea::next, &OxNodeArea::typeId,
         &OxNodeArea::name, &OxNodeArea::owner, &OxNodeArea::document, &OxNodeArea::detach,
         &OxNodeArea::destroy, &OxNodeArea::sendMessage>,
    Need<OxObjectArea, OX_AREA_OBJECT, &OxObjectArea::tagsOfType>,
    Need<OxMaterialArea, OX_AREA_MATERIAL, &OxMaterialArea::channel, &OxMaterialArea::channelShader,
         &OxMaterialArea::layerShaders, &OxMaterialArea::update>,
    Need<OxRenderArea, OX_AREA_RENDER, &OxRenderArea::firstVideopost>,
    Need<OxNodeArrayArea, OX_AREA_NODE_ARRAY, &OxNodeArrayArea::create, &OxNodeArrayArea::count,
         &OxNodeArrayArea::at, &OxNodeArrayArea::clear, &OxNodeArrayArea::release>,
    Need<OxUndoArea, OX_AREA_UNDO, &OxUndoArea::begin, &OxUndoArea::record, &OxUndoArea::end>,
    Need<OxRegistryArea, OX_AREA_REGISTRY, &OxRegistryArea::lookup>,
    Need<OxValueArea, OX_AREA_VALUE, &OxValueArea::create, &OxValueArea::kind, &OxValueArea::link,
         &OxValueArea::release>,
    Need<OxLinkArea, OX_AREA_LINK, &OxLinkArea::create, &OxLinkArea::target, &OxLinkArea::release>,
    Need<OxDialogArea, OX_AREA_DIALOG, &OxDialogArea::create, &OxDialogArea::destroy,
         &OxDialogArea::addElement, &OxDialogArea::groupBegin, &OxDialogArea::groupEnd,
         &OxDialogArea::groupBorder, &OxDialogArea::groupSpacing, &OxDialogArea::getInt,
         &OxDialogArea::getNumber, &OxDialogArea::setValue, &OxDialogArea::enable, &OxDialogArea::open,
         &OxDialogArea::restore, &OxDialogArea::close>,
    Need<OxGuiArea, OX_AREA_GUI, &OxGuiArea::messageBox, &OxGuiArea::pauseHostActivity>,
    Need<OxElementArea, OX_AREA_ELEMENT, &OxElementArea::redraw>,
    Need<OxDrawArea, OX_AREA_DRAW, &OxDrawArea::fillRect, &OxDrawArea::setFont, &OxDrawArea::setTextColors,
         &OxDrawArea::drawText, &OxDrawArea::textWidth, &OxDrawArea::lineHeight>,
    Need<OxContainerArea, OX_AREA_CONTAINER, &OxContainerArea::create, &OxContainerArea::setInt,
         &OxContainerArea::setBool, &OxContainerArea::clear, &OxContainerArea::release>,
    Need<OxResourceArea, OX_AREA_RESOURCE, &OxResourceArea::load, &OxResourceArea::text,
         &OxResourceArea::unload>,
    Need<OxCommandArea, OX_AREA_COMMAND, &OxCommandArea::registerCommand>,
    Need<OxBitmapArea, OX_AREA_BITMAP, &OxBitmapArea::create, &OxBitmapArea::load, &OxBitmapArea::setScale,
         &OxBitmapArea::release>,
    Need<OxFileArea, OX_AREA_FILE, &OxFileArea::directory, &OxFileArea::join, &OxFileArea::openWithSystem>,
    Need<OxLibraryArea, OX_AREA_LIBRARY, &OxLibraryArea::find>,
    Need<OxEventArea, OX_AREA_EVENT, &OxEventArea::sceneChanged>,
    Need<OxEditArea, OX_AREA_EDIT, &OxEditArea::objectParent, &OxEditArea::moveObject,
         &OxEditArea::cancelUndo>>;

// The libraries the module looks up, with the slots it calls.
using TreeViewNeed = Need<OxTreeViewLibrary, OX_LIBRARY_TREEVIEW, &OxTreeViewLibrary::setLayout,
                          &OxTreeViewLibrary::setRoot, &OxTreeViewLibrary::refresh>;
using LayerShaderNeed =
    Need<OxLayerShaderLibrary, OX_LIBRARY_LAYERSHADER, &OxLayerShaderLibrary::first,
         &OxLayerShaderLibrary::next, &OxLayerShaderLibrary::kind, &OxLayerShaderLibrary::parameter>;

// The index of an area type in AreaNeeds' tables (OX_AREA_*), -1 for none.
template <class AreaT, class... Needs> constexpr int IndexIn(const std::tuple<Needs...>*) noexcept {
  int index = -1;
  ((std::is_same_v<AreaT, typename Needs::Table> ? (index = Needs::kIndex) : 0), ...);
  return index;
}
template <class AreaT> inline constexpr int kIndex = IndexIn<AreaT>(static_cast<const AreaNeeds*>(nullptr));

template <class Table> const Table* Find() noexcept {
  if constexpr (std::is_same_v<Table, OxTreeViewLibrary>)
    return TreeViewLibrary();
  else if constexpr (std::is_same_v<Table, OxLayerShaderLibrary>)
    return LayerShaderLibrary();
  else {
    static_assert(kIndex<Table> >= 0 && kIndex<Table> < OX_AREA_COUNT, "not an area the module keeps");
    return static_cast<const Table*>(g_areas[kIndex<Table>]);
  }
}

// Calls `slot` of its area or library with `args`; without the table (or the
// slot) the answer is the result type's zero and nothing is called.
template <class Table, class Fn, class... Args> auto Call(Fn Table::*slot, Args&&... args) noexcept {
  using Result = decltype((std::declval<Fn>())(std::forward<Args>(args)...));
  const Table* table = Find<Table>();
  if (table == nullptr || table->*slot == nullptr) {
    if constexpr (std::is_void_v<Result>)
      return;
    else
      return Result{};
  } else {
    return (table->*slot)(std::forward<Args>(args)...);
  }
}

} // namespace ox::tables
