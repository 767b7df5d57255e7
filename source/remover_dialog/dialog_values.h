// What the dialog writes into the host's dialog: integer values (drop-downs,
// check boxes) and element descriptions.
#pragma once

#include "host/host.h"
#include "host/ox_abi.h"

#include <cstdint>

namespace ox {

// A 32-bit integer value over the whole 32-bit range, step 1.
inline OxDialogValue IntValue(int32_t value) {
  OxDialogValue v{};
  v.size = sizeof(OxDialogValue);
  v.kind = OX_DLGVALUE_INT;
  v.value = value;
  v.min = INT32_MIN;
  v.max = INT32_MAX;
  v.step = 1.0;
  return v;
}

// An element or a menu/query kind for DialogAddElement, named field by field
// at the call site; fields left out are zero.
struct ElementSpec {
  int32_t kind = 0;
  int32_t id = 0;
  OxLayoutFlags flags = OX_LAYOUT_H_CENTER | OX_LAYOUT_V_CENTER;
  OxSize width = OX_SIZE_AUTO;
  OxSize height = OX_SIZE_AUTO;
  const char* text = nullptr; // becomes a host text for the call
  int32_t extra = 0;
  int32_t customType = 0;
  const OxContainer* settings = nullptr;
};

inline bool AddElement(OxDialog* dialog, const ElementSpec& e, OxElement** out = nullptr) {
  const Text text = e.text != nullptr ? TextFromLiteral(e.text) : Text();
  OxElementDesc desc{};
  desc.size = sizeof(OxElementDesc);
  desc.kind = e.kind;
  desc.id = e.id;
  desc.flags = e.flags;
  desc.width = e.width;
  desc.height = e.height;
  desc.text = text.get();
  desc.extra = e.extra;
  desc.customType = e.customType;
  desc.settings = e.settings;
  return DialogAddElement(dialog, desc, out);
}

} // namespace ox
