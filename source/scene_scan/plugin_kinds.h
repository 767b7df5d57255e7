// What sets each plug-in kind apart, one row per kind: its code in the
// dialog (ox_dialog.h), its name there, the registry type it is looked up
// under, the scopes it offers, the texts of its runs, what its scopes start
// from, the columns of its list and its walk. The layout, the command
// handling, the scan run and the results list all read these rows; nothing
// else tells the kinds apart.
//
// The rows are indexed by code, which is also the order of identification;
// the checks at the end refuse to compile a row out of its place or with
// scopes other than those the contract publishes.
#pragma once

#include "host/host.h"
#include "host/ox_abi.h"
#include "host/ox_dialog.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace ox {

class ScanRun; // scene_scan/scan_run.h

// A drop-down entry: the value the drop-down takes when it is chosen, and
// its text.
struct DropDownEntry {
  int32_t id;
  const char* text;
};

// What the scopes other than OX_SCOPE_ALL start from; also the node a row
// links to, which choosing the row selects.
enum class ScanSelection { kNone, kObjects, kMaterials };

// Column codes of the results list, and their kind.
inline constexpr int32_t kColumnName = FourCC("name");
inline constexpr int32_t kColumnTag = FourCC("tag");
inline constexpr int32_t kColumnChannel = FourCC("chan");
inline constexpr int32_t kColumnLayerShader = FourCC("ls");
inline constexpr int32_t kColumnKindUser = FourCC("user");

struct ListColumn {
  int32_t code;
  const char* title;
};

// The walks of the four kinds (scene_scan/*_scan.cpp): each walks the run's
// scope and acts on every instance it meets (ActOnMatch).
void WalkTags(ScanRun& run);
void WalkShaders(ScanRun& run);
void WalkObjects(ScanRun& run);
void WalkVideoPosts(ScanRun& run);

struct PluginKindRow {
  OxPluginKind code;
  const char* typeName;                  // the "Plugin Type" entry
  int32_t registryType;                  // OX_PLUGINTYPE_*: the registry's record of an identified plug-in
  OxScopeSet scopeSet;                   // OX_KIND_*_SCOPES
  std::span<const DropDownEntry> scopes; // the "Scope of Process" entries; the entry id is the OxScope
  const char* notFound;                  // the not-found row: this + id + " not found."
  const char* identifiedAs;              // the message: "Plugin " + id + this + name + "."
  ScanSelection selection;               // what scopes other than OX_SCOPE_ALL start from
  int16_t notFoundChannel;               // the not-found row's channel
  std::span<const ListColumn> columns;   // the list's columns, in order
  void (*walk)(ScanRun& run);
};

inline constexpr DropDownEntry kTagScopes[] = {
    {OX_SCOPE_ALL, "All Objects with Tags"},
    {OX_SCOPE_SELECTED_AND_CHILDREN, "Tags on Selected Objects and Children"},
    {OX_SCOPE_SELECTED_ONLY, "Tags on Selected Objects Only"}};
inline constexpr DropDownEntry kShaderScopes[] = {{OX_SCOPE_ALL, "All Materials"},
                                                  {OX_SCOPE_SELECTED_ONLY, "Selected Materials Only"}};
inline constexpr DropDownEntry kObjectScopes[] = {
    {OX_SCOPE_ALL, "All Objects"},
    {OX_SCOPE_SELECTED_AND_CHILDREN, "Selected Objects and Children"},
    {OX_SCOPE_SELECTED_ONLY, "Selected Objects Only"}};
inline constexpr DropDownEntry kVideoPostScopes[] = {{OX_SCOPE_ALL, "All Videposts"}};

inline constexpr ListColumn kTagColumns[] = {{kColumnName, "Object With Tag"}, {kColumnTag, "Tag Name"}};
inline constexpr ListColumn kShaderColumns[] = {
    {kColumnName, "Material"}, {kColumnChannel, "Channel"}, {kColumnLayerShader, "In Layer Shader?"}};
inline constexpr ListColumn kObjectColumns[] = {{kColumnName, "Object Name"}};
inline constexpr ListColumn kVideoPostColumns[] = {{kColumnName, "Post Effect"}};
// A kind the dialog does not know: the name column, untitled.
inline constexpr ListColumn kUnknownKindColumns[] = {{kColumnName, ""}};

inline constexpr PluginKindRow kPluginKinds[] = {
    {.code = OX_KIND_TAG,
     .typeName = "Tag",
     .registryType = OX_PLUGINTYPE_TAG,
     .scopeSet = OX_KIND_TAG_SCOPES,
     .scopes = kTagScopes,
     .notFound = "Tag plugin ",
     .identifiedAs = " is a Tag plugin with the default name ",
     .selection = ScanSelection::kObjects,
     .notFoundChannel = 0,
     .columns = kTagColumns,
     .walk = &WalkTags},
    {.code = OX_KIND_SHADER,
     .typeName = "Shader",
     .registryType = OX_PLUGINTYPE_SHADER,
     .scopeSet = OX_KIND_SHADER_SCOPES,
     .scopes = kShaderScopes,
     .notFound = "Shader plugin ",
     .identifiedAs = " is a Shader plugin with the default name ",
     .selection = ScanSelection::kMaterials,
     .notFoundChannel = -1,
     .columns = kShaderColumns,
     .walk = &WalkShaders},
    {.code = OX_KIND_OBJECT,
     .typeName = "Object",
     .registryType = OX_PLUGINTYPE_OBJECT,
     .scopeSet = OX_KIND_OBJECT_SCOPES,
     .scopes = kObjectScopes,
     .notFound = "Object plugin ",
     .identifiedAs = " is an Object plugin with the default name ",
     .selection = ScanSelection::kObjects,
     .notFoundChannel = 0,
     .columns = kObjectColumns,
     .walk = &WalkObjects},
    // Videoposts have no scope: the run takes no selection.
    {.code = OX_KIND_VIDEOPOST,
     .typeName = "Post Effect",
     .registryType = OX_PLUGINTYPE_VIDEOPOST,
     .scopeSet = OX_KIND_VIDEOPOST_SCOPES,
     .scopes = kVideoPostScopes,
     .notFound = "VP plugin ",
     .identifiedAs = " is a VideoPost plugin with the default name ",
     .selection = ScanSelection::kNone,
     .notFoundChannel = 0,
     .columns = kVideoPostColumns,
     .walk = &WalkVideoPosts},
};

// The row of `code`, or null for a code the dialog does not offer.
constexpr const PluginKindRow* FindPluginKind(int32_t code) noexcept {
  return code >= 0 && static_cast<size_t>(code) < std::size(kPluginKinds) ? &kPluginKinds[code] : nullptr;
}

// The list's columns for `code`: its row's, or the untitled name column.
constexpr std::span<const ListColumn> ColumnsOf(int32_t code) noexcept {
  const PluginKindRow* kind = FindPluginKind(code);
  return kind != nullptr ? kind->columns : std::span<const ListColumn>(kUnknownKindColumns);
}

namespace kinds_check {

constexpr bool IndexedByCode() {
  for (size_t i = 0; i < std::size(kPluginKinds); ++i)
    if (kPluginKinds[i].code != static_cast<OxPluginKind>(i))
      return false;
  return true;
}

constexpr bool ScopesAsPublished() {
  for (const PluginKindRow& kind : kPluginKinds) {
    OxScopeSet offered = 0;
    for (const DropDownEntry& scope : kind.scopes)
      offered |= OX_SCOPE_BIT(scope.id);
    if (offered != kind.scopeSet || kind.scopes.empty() || kind.scopes[0].id != OX_SCOPE_ALL)
      return false;
  }
  return true;
}

} // namespace kinds_check

static_assert(std::size(kPluginKinds) == OX_KIND_COUNT, "one row per kind of ox_dialog.h");
static_assert(kinds_check::IndexedByCode(), "kPluginKinds is indexed by code: keep each row at its code");
static_assert(kinds_check::ScopesAsPublished(),
              "a kind's scope entries are the scopes ox_dialog.h publishes for it, OX_SCOPE_ALL first");

} // namespace ox
