// The drop-down entries the dialog offers, written once for the layout and
// the command handling: the actions here, the kinds and their scopes in the
// kinds' rows (scene_scan/plugin_kinds.h).
#pragma once

#include "remover_dialog/remover_dialog.h"
#include "scene_scan/plugin_kinds.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ox {

inline constexpr DropDownEntry kActionEntries[] = {
    {OX_DO_IDENTIFY, "Identify Plugin"}, {OX_DO_LIST, "Generate List"}, {OX_DO_REMOVE, "Remove Plugin"}};

// "Plugin Type": one entry per kind, in the kinds' order.
inline constexpr std::array<DropDownEntry, std::size(kPluginKinds)> kTypeEntries = [] {
  std::array<DropDownEntry, std::size(kPluginKinds)> entries{};
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i] = {kPluginKinds[i].code, kPluginKinds[i].typeName};
  return entries;
}();

} // namespace ox
