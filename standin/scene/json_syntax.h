// Telling broken JSON: where RapidJSON's reader refused the input, what the
// scene reader says about it (scene_error.h has the words). The input is read
// again from the reader's last event, with the bytes json_input.h kept back
// to its marks (and on past where RapidJSON broke, for a token that goes on),
// token by token as far as the token that breaks, the way
// scene files have always been read: a NUL byte outside a string ends the
// input, and the text quoted runs from the last string or number on.
#pragma once

#include "scene/json_input.h"
#include "scene/scene_error.h"

namespace standin::scene {

// What the reader waited for after its last event.
enum class JsonAwaits : uint8_t {
  Document,      // nothing read yet
  KeyOrEnd,      // after '{'
  ValueOrEnd,    // after '['
  Colon,         // after a key
  ArrayNext,     // after an element: ',' or ']'
  ObjectNext,    // after a member: ',' or '}'
  EndOfDocument, // after the document
};

// The error from the input's event mark on, its `offset` the bytes read
// (line and column left to the caller); `path` left empty.
SceneError TellSyntaxError(JsonInput& input, JsonAwaits awaits);

// The number token that starts at `start` (its bytes kept by the input).
std::string NumberAt(JsonInput& input, uint64_t start);

} // namespace standin::scene
