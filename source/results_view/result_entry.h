// One row of the results list.
#pragma once

#include "host/owners.h"
#include "host/text.h"

#include <cstdint>

namespace ox {

// A list may hold millions of rows: a row is kept to 32 bytes and built
// where it lies in the array.
struct ResultEntry {
  Text name;           // object, material or videopost name, or the not-found message
  Text tagName;        // tag rows: the tag's name
  Link node;           // weak link: the material (shader rows) or the object (tag and object rows)
  int32_t number = 0;  // running number of the row; not-found rows have 0
  int16_t channel = 0; // shader rows: channel 0 to 14, -1 in the not-found row
  bool inLayerShader = false;
};
static_assert(sizeof(ResultEntry) <= 32);

} // namespace ox
