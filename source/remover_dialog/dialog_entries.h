// The drop-down entries the dialog offers, written once for the layout and
// the command handling.
#pragma once

#include "remover_dialog/remover_dialog.h"

#include <cstdint>
#include <span>

namespace ox {

struct DropDownEntry {
  int32_t id; // the value the drop-down takes when the entry is chosen
  const char* text;
};

inline constexpr DropDownEntry kActionEntries[] = {
    {kIdentify, "Identify Plugin"}, {kList, "Generate List"}, {kRemove, "Remove Plugin"}};
inline constexpr DropDownEntry kTypeEntries[] = {
    {kTag, "Tag"}, {kShader, "Shader"}, {kObject, "Object"}, {kVideoPost, "Post Effect"}};

// The scope entries of each plug-in type; the entry id is the scope code.
inline constexpr DropDownEntry kTagScopes[] = {{0, "All Objects with Tags"},
                                               {1, "Tags on Selected Objects and Children"},
                                               {2, "Tags on Selected Objects Only"}};
inline constexpr DropDownEntry kShaderScopes[] = {{0, "All Materials"}, {2, "Selected Materials Only"}};
inline constexpr DropDownEntry kObjectScopes[] = {
    {0, "All Objects"}, {1, "Selected Objects and Children"}, {2, "Selected Objects Only"}};
inline constexpr DropDownEntry kVideoPostScopes[] = {{0, "All Videposts"}};

inline constexpr std::span<const DropDownEntry> kScopesByType[] = {kTagScopes, kShaderScopes, kObjectScopes,
                                                                   kVideoPostScopes};

} // namespace ox
