// The plug-in kinds as the stand-in names and counts them, one row per kind:
// the four the dialog lists and removes (ox_dialog.h) and materials, which
// only the census knows (a missing material plug-in is one to know about,
// but the dialog cannot remove materials). A kind's name, the registry code
// its type ids are looked up under, its code in the dialog and the scopes the
// dialog offers for it are read from here and nowhere else.
//
// The rows follow CensusKind, by which they are indexed; the checks at the
// end refuse to compile a row out of its place, a dialog kind missing or
// twice, or scopes other than those the contract publishes.
#pragma once

#include "host/ox_abi.h"
#include "host/ox_dialog.h"
#include "scene/world.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace standin {

// The dialog code of a kind the dialog has not (materials).
inline constexpr int32_t kNoDialogKind = -1;

struct KindRow {
  CensusKind census;
  const char* name;     // "tag", as census, clean and --type write it
  int32_t registryType; // the registry type code its type ids are looked up under
  int32_t dialogKind;   // OxPluginKind, or kNoDialogKind
  OxScopeSet scopes;    // the scopes the dialog offers for it (OX_KIND_*_SCOPES); 0 without one
};

inline constexpr KindRow kKindRows[] = {
    {.census = CensusKind::Object,
     .name = "object",
     .registryType = OX_PLUGINTYPE_OBJECT,
     .dialogKind = OX_KIND_OBJECT,
     .scopes = OX_KIND_OBJECT_SCOPES},
    {.census = CensusKind::Tag,
     .name = "tag",
     .registryType = OX_PLUGINTYPE_TAG,
     .dialogKind = OX_KIND_TAG,
     .scopes = OX_KIND_TAG_SCOPES},
    {.census = CensusKind::Shader,
     .name = "shader",
     .registryType = OX_PLUGINTYPE_SHADER,
     .dialogKind = OX_KIND_SHADER,
     .scopes = OX_KIND_SHADER_SCOPES},
    {.census = CensusKind::Videopost,
     .name = "videopost", // the dialog's "Post Effect"
     .registryType = OX_PLUGINTYPE_VIDEOPOST,
     .dialogKind = OX_KIND_VIDEOPOST,
     .scopes = OX_KIND_VIDEOPOST_SCOPES},
    {.census = CensusKind::Material,
     .name = "material",
     .registryType = kMaterialTypeCode,
     .dialogKind = kNoDialogKind,
     .scopes = 0},
};

constexpr const KindRow& RowOf(CensusKind kind) {
  return kKindRows[static_cast<size_t>(kind)];
}

// The row of the dialog's kind `code`, or null.
constexpr const KindRow* RowOfDialogKind(int32_t code) {
  for (const KindRow& row : kKindRows)
    if (row.dialogKind != kNoDialogKind && row.dialogKind == code)
      return &row;
  return nullptr;
}

// Where a kind comes in lists: the dialog's order, materials last.
constexpr int32_t KindOrder(CensusKind kind) {
  const int32_t code = RowOf(kind).dialogKind;
  return code == kNoDialogKind ? OX_KIND_COUNT : code;
}

namespace kinds_check {

constexpr bool IndexedByCensusKind() {
  for (size_t i = 0; i < std::size(kKindRows); ++i)
    if (static_cast<size_t>(kKindRows[i].census) != i)
      return false;
  return true;
}

constexpr bool EachDialogKindOnce() {
  for (int32_t code = 0; code < OX_KIND_COUNT; ++code) {
    int found = 0;
    for (const KindRow& row : kKindRows)
      found += row.dialogKind == code ? 1 : 0;
    if (found != 1)
      return false;
  }
  return true;
}

constexpr bool ScopesAsPublished() {
  struct Published {
    int32_t code;
    OxScopeSet scopes;
  };
  constexpr Published kPublished[] = {{OX_KIND_TAG, OX_KIND_TAG_SCOPES},
                                      {OX_KIND_SHADER, OX_KIND_SHADER_SCOPES},
                                      {OX_KIND_OBJECT, OX_KIND_OBJECT_SCOPES},
                                      {OX_KIND_VIDEOPOST, OX_KIND_VIDEOPOST_SCOPES}};
  for (const KindRow& row : kKindRows) {
    OxScopeSet expected = 0;
    for (const Published& p : kPublished)
      expected = p.code == row.dialogKind ? p.scopes : expected;
    if (row.scopes != expected)
      return false;
  }
  return true;
}

} // namespace kinds_check

static_assert(kinds_check::IndexedByCensusKind(),
              "kKindRows is indexed by CensusKind: keep each row at its kind");
static_assert(kinds_check::EachDialogKindOnce(), "every kind of ox_dialog.h has exactly one row");
static_assert(kinds_check::ScopesAsPublished(), "a kind's scopes are those ox_dialog.h publishes for it");

} // namespace standin
