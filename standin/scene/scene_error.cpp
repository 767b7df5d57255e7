// The messages of scene-file errors, one per code, and the one renderer
// (scene_error.h says what a line looks like).
#include "scene/scene_error.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace standin::scene {
namespace {

using Code = SceneErrorCode;

struct Message {
  Code code;
  // "{}" takes the next of the error's args; a syntax error's message starts
  // with what was found when it begins with "; ".
  std::string_view text;
};

// Indexed by code (checked below).
constexpr Message kMessages[] = {
    {Code::None, ""},
    {Code::ReadFailed, "{}"},
    {Code::IsADirectory, "is a directory"},
    {Code::ExpectedValue, "; expected a JSON value"},
    {Code::ExpectedKey, "; expected a key"},
    {Code::ExpectedColon, "; expected ':'"},
    {Code::ExpectedCommaOrBrace, "; expected ',' or '}'"},
    {Code::ExpectedCommaOrBracket, "; expected ',' or ']'"},
    {Code::ExpectedEnd, "; expected end of input"},
    {Code::ExpectedDigit, "; expected a digit"},
    {Code::UnclosedString, "; expected '\"'"},
    {Code::ControlCharacter, "control character {} in a string must be escaped"},
    {Code::BadEscape, "invalid escape"},
    {Code::BadUnicodeEscape, "invalid \\u escape: expected four hex digits"},
    {Code::BadSurrogate, "a \\u escape of half a UTF-16 surrogate pair"},
    {Code::InvalidUtf8, "invalid UTF-8"},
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

constexpr bool InCodeOrder() {
  for (size_t i = 0; i < std::size(kMessages); ++i)
    if (size_t(kMessages[i].code) != i)
      return false;
  return size_t(Code::UidNotAShader) + 1 == std::size(kMessages);
}
static_assert(InCodeOrder(), "one message per code, in the enum's order");

// "unexpected end of input", "unexpected NUL byte", "unexpected '}'",
// "unexpected byte 0xC3".
std::string Unexpected(const Found& found) {
  if (found.kind == Found::End)
    return "unexpected end of input";
  if (found.byte == 0)
    return "unexpected NUL byte";
  if (found.byte > 0x20 && found.byte < 0x7f)
    return std::string("unexpected '") + char(found.byte) + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", found.byte);
  return std::string("unexpected byte ") + hex;
}

std::string Fill(std::string_view text, const std::array<std::string, 2>& args) {
  std::string out;
  size_t next = 0;
  for (size_t at; (at = text.find("{}")) != std::string_view::npos; text.remove_prefix(at + 2))
    out.append(text.substr(0, at)).append(next < args.size() ? args[next++] : "");
  return out.append(text);
}

} // namespace

bool IsSyntaxError(SceneErrorCode code) {
  return code >= Code::ExpectedValue && code <= Code::InvalidUtf8;
}

std::string Render(const SceneError& error) {
  const std::string_view text = kMessages[size_t(error.code)].text;
  if (error.code == Code::ReadFailed)
    return std::strerror(error.systemError);
  if (error.code == Code::IsADirectory)
    return std::string(text);
  std::string line = (error.path.empty() ? "(top level)" : error.path) + ": ";
  if (IsSyntaxError(error.code)) {
    line += "invalid JSON at line " + std::to_string(error.line) + ", column " +
            std::to_string(error.column) + ": ";
    if (text.substr(0, 2) == "; ")
      line += Unexpected(error.found);
  }
  return line + Fill(text, error.args);
}

} // namespace standin::scene
