// Why a scene file was refused, as a value: a code from one catalogue, where
// (the key path, and the byte offset with its line and column), and what the
// message quotes. Render() makes the one line that the loader, the census and
// clean all show; the messages live in scene_error.cpp and nowhere else, so a
// test asserts the code and the renderer is tested once.
//
// The line: "PATH: MESSAGE", PATH the JSON path of the offending key or value
// (`objects[0].tags[1].type`) or "(top level)". Broken JSON is worded as scene
// files have always been refused (the words of nlohmann-json's reader, which
// read them before; scripts and tests match them):
//   "PATH: invalid JSON: parse error at line L, column C: syntax error while
//    parsing CONTEXT - WHAT[; expected TOKEN]"
// WHAT is "unexpected TOKEN", or what the token breaks and "; last read: 'TEXT'"
// (TEXT: the bytes read since the last string or number began). Lines count
// from 1, columns in bytes read on the line (a byte order mark counted).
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
  // Broken JSON (rendered with line and column, context and expectation).
  Unexpected,            // a token where another was expected: `found`
  InvalidLiteral,        // no JSON token starts here
  InvalidBom,            // a byte order mark cut short
  UnclosedString,        // the input ended inside a string
  ControlCharacter,      // a raw control character in a string: `control`
  BadEscape,             // a backslash that starts no escape
  BadUnicodeEscape,      // \u without four hex digits
  UnpairedHighSurrogate, // \uD800..\uDBFF without its low half
  UnpairedLowSurrogate,  // \uDC00..\uDFFF alone
  InvalidUtf8,           // a byte that ill-forms UTF-8
  ExpectedDigitAfterMinus,
  ExpectedDigitAfterPoint,
  ExpectedExponent,       // '+', '-' or a digit after 'e'
  ExpectedDigitAfterSign, // of an exponent
  NumberOverflow,         // beyond a double (no position): args[0] the number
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

// JSON tokens as broken JSON names them.
enum class JsonToken : uint8_t {
  None, // nothing expected
  True,
  False,
  Null,
  String,
  Number,
  BeginArray,
  BeginObject,
  EndArray,
  EndObject,
  Colon,
  Comma,
  End,
  NulByte,    // a NUL byte outside a string, where the input ends for JSON
  ValueStart, // '[', '{' or a literal
};

// What was being read when JSON broke.
enum class JsonContext : uint8_t { Value, Object, ObjectKey, ObjectSeparator, Array };

struct SceneError {
  SceneErrorCode code = SceneErrorCode::None;
  std::string path;              // empty: the top level
  uint64_t offset = 0;           // broken JSON: the bytes read, the end of input counted
  uint64_t line = 0, column = 0; // where it broke
  bool columnZero = false;       // a number ended by a line break: column 0 of the line before
  JsonContext context = JsonContext::Value;
  JsonToken found = JsonToken::None, expected = JsonToken::None;
  unsigned char control = 0;
  std::array<std::string, 2> args; // what the message quotes, made printable
  int systemError = 0;             // ReadFailed: errno

  explicit operator bool() const { return code != SceneErrorCode::None; }
};

// True for broken JSON (NumberOverflow has no line and column).
bool IsSyntaxError(SceneErrorCode code);
// The one line (see the top of this file).
std::string Render(const SceneError& error);

} // namespace standin::scene
