// Why a scene file was refused, as a value: a code from one catalogue, where
// (the key path, and the byte offset with its line and column), and what the
// message quotes. Render() makes the one line that the loader, the census and
// clean all show; the messages live in scene_error.cpp and nowhere else, so a
// test asserts the code and the renderer is tested once.
//
// The line: "PATH: MESSAGE", PATH the JSON path of the offending key or value
// (`objects[0].tags[1].type`) or "(top level)". Broken JSON adds where it
// broke: "PATH: invalid JSON at line L, column C: MESSAGE" (lines from 1,
// columns in bytes from 1, a byte order mark counted).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace standin::scene {

enum class SceneErrorCode : uint8_t {
  None,
  // The file itself (the message is the system's reason).
  ReadFailed,
  IsADirectory,
  // Broken JSON: rendered with line and column; `found` says what stood there.
  ExpectedValue,          // "...; expected a JSON value"
  ExpectedKey,            // "...; expected a key"
  ExpectedColon,          // "...; expected ':'"
  ExpectedCommaOrBrace,   // "...; expected ',' or '}'"
  ExpectedCommaOrBracket, // "...; expected ',' or ']'"
  ExpectedEnd,            // something after the document: "...; expected end of input"
  ExpectedDigit,          // a number's fraction or exponent without digits
  UnclosedString,         // the input ended inside a string
  ControlCharacter,       // a raw control character in a string (args[0]: "U+001F")
  BadEscape,              // a backslash that starts no escape
  BadUnicodeEscape,       // \u without four hex digits
  BadSurrogate,           // a \u escape of half a UTF-16 surrogate pair
  InvalidUtf8,
  // Bounds.
  StringTooLong,
  KeyTooLong, // the path names the object the key is in
  NumberTooLong,
  // The format (scene_format.h and the reader's rules).
  ExpectedTopObject,
  UnknownKey, // the path ends with the key
  BadChannelIndex,
  DuplicateKey,
  ExpectedString,
  ExpectedInteger,
  ExpectedTypeId, // an integer beyond 0 .. 2^31 - 1
  ExpectedInt32,  // an integer beyond 32 bits
  ExpectedBool,
  ExpectedObject,
  ExpectedObjectOrNull,
  ExpectedArray,
  MissingKey,         // args[0]: the key
  RefStandsAlone,     // a reflectance entry with `ref` and other keys
  OneLayerContent,    // a layer with two of shader, ref and value
  ContentOnlyInKind2, // a shader, ref or value in a layer of another kind
  LayersOnlyInLayerShader,
  TooManyEntries,  // more layers or reflectance entries than an int32 counts
  DuplicatePlugin, // args: id, type code
  DuplicateUid,    // args[0]: the uid
  NoSuchUid,       // args[0]: the uid
  UidNotAShader,   // args[0]: the uid
};

// What stood at a syntax error's offset.
struct Found {
  enum Kind : uint8_t { End, Byte } kind = End;
  unsigned char byte = 0;
};

struct SceneError {
  SceneErrorCode code = SceneErrorCode::None;
  std::string path; // empty: the top level
  uint64_t offset = 0;
  uint64_t line = 0, column = 0; // of `offset`, for broken JSON
  Found found;
  std::array<std::string, 2> args; // what the message quotes, made printable
  int systemError = 0;             // ReadFailed: errno

  explicit operator bool() const { return code != SceneErrorCode::None; }
};

// True for the codes rendered with a line and column.
bool IsSyntaxError(SceneErrorCode code);
// The one line (see the top of this file).
std::string Render(const SceneError& error);

} // namespace standin::scene
