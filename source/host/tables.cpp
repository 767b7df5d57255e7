#include "host/tables.h"

#include "host/entry.h"

#include <array>

namespace ox::tables {

std::array<const void*, OX_AREA_COUNT> g_areas{};
LayerShaderCache g_layerShader;

namespace {

bool g_kept = false;

template <class T> struct LibraryCache {
  bool lookedUp = false;
  const T* table = nullptr;
};
LibraryCache<OxTreeViewLibrary> g_treeView;

// True when every area of AreaNeeds but the optional edit area meets its need.
template <class... Needs> bool AreasMet(const OxHostTables& h, const std::tuple<Needs...>*) noexcept {
  return ((Needs::kIndex == OX_AREA_EDIT || Needs::MetBy(h.areas[Needs::kIndex])) && ...);
}

bool AreasComplete(const OxHostTables& h) noexcept {
  // Only the mac flavour resets the pen before it fills a cell.
  using ResetPen = Need<OxDrawArea, OX_AREA_DRAW, &OxDrawArea::resetPen>;
  return AreasMet(h, static_cast<const AreaNeeds*>(nullptr)) &&
         (!kResetPenBeforeFill || ResetPen::MetBy(h.areas[OX_AREA_DRAW]));
}

// The edit area is optional: an older host has none. It is kept only whole,
// so that its wrappers never read a slot past a short table.
bool EditAreaComplete(const OxHostTables& h) noexcept {
  using Edit = std::tuple_element_t<std::tuple_size_v<AreaNeeds> - 1, AreaNeeds>;
  static_assert(Edit::kIndex == OX_AREA_EDIT);
  return Edit::MetBy(h.areas[OX_AREA_EDIT]);
}

const OxLibraryHeader* FindLibrary(int32_t id) noexcept {
  const auto* area = static_cast<const OxLibraryArea*>(Area(OX_AREA_LIBRARY));
  return area != nullptr ? area->find(id) : nullptr;
}

} // namespace

bool Keep(const OxHostTables& host) noexcept {
  if (!AreasComplete(host))
    return false;
  // Areas 25 and up are not the module's; they are neither checked nor kept.
  for (int i = 0; i < OX_AREA_COUNT; ++i)
    g_areas[i] = i < OX_AREA_EDIT ? host.areas[i] : nullptr;
  if (EditAreaComplete(host))
    g_areas[OX_AREA_EDIT] = host.areas[OX_AREA_EDIT];
  g_kept = true;
  g_treeView = {};
  g_layerShader = {};
  return true;
}

void Forget() noexcept {
  g_areas.fill(nullptr);
  g_kept = false;
  g_treeView = {};
  g_layerShader = {};
}

bool Kept() noexcept {
  return g_kept;
}

const OxTreeViewLibrary* TreeViewLibrary() noexcept {
  if (g_kept && !g_treeView.lookedUp) {
    const OxLibraryHeader* found = FindLibrary(TreeViewNeed::kIndex);
    g_treeView.lookedUp = true;
    g_treeView.table =
        TreeViewNeed::MetBy(found) ? reinterpret_cast<const OxTreeViewLibrary*>(found) : nullptr;
  }
  return g_treeView.table;
}

const OxLayerShaderLibrary* LookUpLayerShaderLibrary() noexcept {
  if (g_kept && !g_layerShader.lookedUp) {
    const OxLibraryHeader* found = FindLibrary(LayerShaderNeed::kIndex);
    g_layerShader.lookedUp = true;
    g_layerShader.table =
        LayerShaderNeed::MetBy(found) ? reinterpret_cast<const OxLayerShaderLibrary*>(found) : nullptr;
  }
  return g_layerShader.table;
}

} // namespace ox::tables
