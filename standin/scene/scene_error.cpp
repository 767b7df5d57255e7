// The messages of scene-file errors, one per code, and the one renderer
// (scene_error.h says what a line looks like).
#include "scene/scene_error.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace standin::scene {
namespace {

using Code = SceneErrorCode;

// One catalogue row. The code field lets InCodeOrder check that each row sits at its own code's
// index, so Render can index kMessages by the code directly, with no search.
struct Message {
  Code code;
  // "{}" takes the next of the error's args; broken JSON's is completed by
  // SyntaxLine.
  std::string_view text;
};

// Indexed by code (checked below).
constexpr Message kMessages[] = {
    {Code::None, ""},
    {Code::ReadFailed, "{}"},
    {Code::IsADirectory, "is a directory"},
    {Code::Unexpected, "unexpected "},
    {Code::InvalidLiteral, "invalid literal"},
    {Code::InvalidBom, "invalid BOM; must be 0xEF 0xBB 0xBF if given"},
    {Code::UnclosedString, "invalid string: missing closing quote"},
    {Code::ControlCharacter, "invalid string: control character "},
    {Code::BadEscape, "invalid string: forbidden character after backslash"},
    {Code::BadUnicodeEscape, "invalid string: '\\u' must be followed by 4 hex digits"},
    {Code::UnpairedHighSurrogate,
     "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
    {Code::UnpairedLowSurrogate, "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
    {Code::InvalidUtf8, "invalid string: ill-formed UTF-8 byte"},
    {Code::ExpectedDigitAfterMinus, "invalid number; expected digit after '-'"},
    {Code::ExpectedDigitAfterPoint, "invalid number; expected digit after '.'"},
    {Code::ExpectedExponent, "invalid number; expected '+', '-', or digit after exponent"},
    {Code::ExpectedDigitAfterSign, "invalid number; expected digit after exponent sign"},
    {Code::NumberOverflow, "number overflow parsing '{}'"},
    {Code::StringTooLong, "a string longer than {} bytes"},
    {Code::KeyTooLong, "a key longer than {} bytes"},
    {Code::NumberTooLong, "a number longer than {} characters"},
    {Code::ExpectedTopObject, "expected an object"},
    {Code::UnknownKey, "unknown key"},
    {Code::BadChannelIndex, "channel index must be 0 to {}"},
    {Code::DuplicateKey, "duplicate key"},
    {Code::ExpectedString, "expected a string"},
    {Code::ExpectedInteger, "expected an integer"},
    {Code::ExpectedTypeId, "expected an integer from 0 to 2147483647"},
    {Code::ExpectedInt32, "expected an integer from -2147483648 to 2147483647"},
    {Code::ExpectedBool, "expected true or false"},
    {Code::ExpectedObject, "expected an object"},
    {Code::ExpectedObjectOrNull, "expected an object or null"},
    {Code::ExpectedArray, "expected an array"},
    {Code::MissingKey, "missing key \"{}\""},
    {Code::RefStandsAlone, "a reference entry has no other keys"},
    {Code::OneLayerContent, "a layer holds only one of shader, ref and value"},
    {Code::ContentOnlyInKind2, "only a layer of kind 2 holds a shader, ref or value"},
    {Code::LayersOnlyInLayerShader, "only a layer shader (type 1011123) has layers"},
    {Code::TooManyEntries, "more than 2147483648 entries"},
    {Code::DuplicatePlugin, "duplicate plug-in {} of type {}"},
    {Code::DuplicateUid, "duplicate uid \"{}\""},
    {Code::NoSuchUid, "no node has uid \"{}\""},
    {Code::UidNotAShader, "uid \"{}\" does not name a shader"},
};

// Checks at compile time that row i carries code i and that UidNotAShader, the last code, ends the
// table. A code added to the enum without a row here, or a row out of order, stops the build.
constexpr bool InCodeOrder() {
  for (size_t i = 0; i < std::size(kMessages); ++i)
    if (size_t(kMessages[i].code) != i)
      return false;
  return size_t(Code::UidNotAShader) + 1 == std::size(kMessages);
}
static_assert(InCodeOrder(), "one message per code, in the enum's order");

// Words a token as a syntax line names it. The same names serve for the token found after
// "unexpected " and for the token after "; expected ".
std::string_view TokenName(JsonToken token) {
  switch (token) {
  case JsonToken::None: return "<uninitialized>";
  case JsonToken::True: return "true literal";
  case JsonToken::False: return "false literal";
  case JsonToken::Null: return "null literal";
  case JsonToken::String: return "string literal";
  case JsonToken::Number: return "number literal";
  case JsonToken::BeginArray: return "'['";
  case JsonToken::BeginObject: return "'{'";
  case JsonToken::EndArray: return "']'";
  case JsonToken::EndObject: return "'}'";
  case JsonToken::Colon: return "':'";
  case JsonToken::Comma: return "','";
  case JsonToken::End: return "end of input";
  case JsonToken::NulByte: return "NUL byte";
  case JsonToken::ValueStart: return "'[', '{', or a literal";
  }
  // Reached only by a value outside the enum's named tokens, which then adds nothing to the line.
  return "";
}

// Gives the CONTEXT word of the syntax line, for example "object key" when JSON broke while a key
// was being read.
std::string_view ContextName(JsonContext context) {
  switch (context) {
  case JsonContext::Value: return "value";
  case JsonContext::Object: return "object";
  case JsonContext::ObjectKey: return "object key";
  case JsonContext::ObjectSeparator: return "object separator";
  case JsonContext::Array: return "array";
  }
  return "";
}

// "U+000A (LF) must be escaped to \u000A or \n".
std::string ControlCharacter(unsigned char c) {
  // One short name per byte below 0x20, indexed by the byte. The mask c & 0x1f keeps any byte
  // inside the 32 entries.
  static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  const char* shortForm = c == 0x08   ? " or \\b"
                          : c == 0x09 ? " or \\t"
                          : c == 0x0A ? " or \\n"
                          : c == 0x0C ? " or \\f"
                          : c == 0x0D ? " or \\r"
                                      : "";
  // The longest result is fixed words, two four-digit codes, a name of at most three letters and a
  // six-character tail, which is well under 64 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "U+%04X (%s) must be escaped to \\u%04X%s", c, kNames[c & 0x1f], c,
                shortForm);
  return text;
}

// "parse error at line L, column C: syntax error while parsing CONTEXT - WHAT; expected TOKEN".
std::string SyntaxLine(const SceneError& error, std::string_view text) {
  std::string line = "parse error at line " + std::to_string(error.line) + ", column " +
                     std::to_string(error.column) + ": syntax error while parsing " +
                     std::string(ContextName(error.context)) + " - " + std::string(text);
  // Unexpected completes the catalogue text "unexpected " with the found token's name.
  // ControlCharacter completes its text with the description of error.control.
  if (error.code == Code::Unexpected)
    line += TokenName(error.found);
  else if (error.code == Code::ControlCharacter)
    line += ControlCharacter(error.control);
  // Every syntax code except Unexpected quotes args[0] as last read. For example, BadEscape in
  // context Value gives "... while parsing value - invalid string: forbidden character after
  // backslash; last read: '...'".
  if (error.code != Code::Unexpected)
    line += "; last read: '" + error.args[0] + "'";
  // None means nothing was expected, and then the line ends without an expectation.
  if (error.expected != JsonToken::None)
    line.append("; expected ").append(TokenName(error.expected));
  return line;
}

// Replaces each "{}" from left to right with the next arg; a third or later "{}" becomes empty.
// For example, "duplicate plug-in {} of type {}" with args {"7", "3"} gives "duplicate plug-in 7
// of type 3".
std::string Fill(std::string_view text, const std::array<std::string, 2>& args) {
  std::string out;
  size_t next = 0;
  // remove_prefix(at + 2) drops the text up to and including the placeholder, so the next find
  // only searches what follows it.
  for (size_t at; (at = text.find("{}")) != std::string_view::npos; text.remove_prefix(at + 2))
    out.append(text.substr(0, at)).append(next < args.size() ? args[next++] : "");
  return out.append(text);
}

} // namespace

// Depends on the enum's order: the range runs from Unexpected through ExpectedDigitAfterSign. It
// leaves out NumberOverflow, which has no line and column.
bool IsSyntaxError(SceneErrorCode code) {
  return code >= Code::Unexpected && code < Code::NumberOverflow;
}

// Every line except the file's own two codes starts with the path, or "(top level)" when the path
// is empty. For example, MissingKey at "objects[0]" with args[0] "name" gives objects[0]: missing
// key "name".
std::string Render(const SceneError& error) {
  const std::string_view text = kMessages[size_t(error.code)].text;
  // A read failure is the system's reason alone, with no path and no catalogue text.
  if (error.code == Code::ReadFailed)
    return std::strerror(error.systemError);
  if (error.code == Code::IsADirectory)
    return std::string(text);
  std::string line = (error.path.empty() ? "(top level)" : error.path) + ": ";
  if (IsSyntaxError(error.code))
    return line + "invalid JSON: " + SyntaxLine(error, text);
  // NumberOverflow is worded as broken JSON but takes the filled catalogue text rather than a
  // positioned syntax line.
  if (error.code == Code::NumberOverflow)
    line += "invalid JSON: ";
  return line + Fill(text, error.args);
}

} // namespace standin::scene
