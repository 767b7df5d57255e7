// The scene reader's refusals as values (scene/scene_error.h): for each way a
// file can be broken, the code, the path and where it broke; and the one
// renderer that turns them into the line every reader shows. To add a case,
// add a row to a table below with the input and what the reader must say.
#include "scene/scene_error.h"
#include "scene/scene_reader.h"

#include <gtest/gtest.h>
#include <string>

namespace standin::test {
namespace {

using scene::SceneError;
using Code = scene::SceneErrorCode;

// Reads and forgets.
class NullSink final : public scene::SceneSink {
public:
  void* BeginNode(scene::NodeKind, void*, scene::Held, int32_t) override { return nullptr; }
  void EndNode(void*, scene::NodeKind, int32_t, std::string_view, bool) override {}
  void Plugin(int32_t, int32_t, std::string_view) override {}
};

SceneError Read(const std::string& text) {
  NullSink sink;
  return scene::ReadSceneText(text, sink);
}

struct Broken {
  const char* rule;
  std::string json;
  Code code;
  std::string path;
  uint64_t line, column; // where it broke (lines and columns from 1)
};

// Broken JSON: RapidJSON's reader finds it, the reader names it in its own codes.
TEST(SceneReader, BrokenJsonIsACodeWithAPathALineAndAColumn) {
  using namespace std::string_literals;
  const std::string object = R"({"objects": [{"name": "A", )";
  const Broken cases[] = {
      {"nothing at all", "", Code::ExpectedValue, "", 1, 1},
      {"no JSON value", "hello", Code::ExpectedValue, "", 1, 1},
      {"a second document", "{} {}", Code::ExpectedEnd, "", 1, 4},
      {"a NUL after the document", "{}\n\0"s, Code::ExpectedEnd, "", 2, 1},
      {"a key without its colon", R"({"objects" []})", Code::ExpectedColon, "objects", 1, 12},
      {"no key after a comma", object + R"("type": 5, }]})", Code::ExpectedKey, "objects[0]", 1, 39},
      {"two members without a comma", object + R"("type": 5 "uid": "u"}]})", Code::ExpectedCommaOrBrace,
       "objects[0]", 1, 38},
      {"an array closed by a brace", object + R"("type": 5}})", Code::ExpectedCommaOrBracket, "objects[0]", 1,
       38},
      {"on a later line, in bytes", "{\n  \"objects\": [\n    {\"name\": \"A\",, }]}", Code::ExpectedKey,
       "objects[0]", 3, 18},
      {"an escape that is none", object + R"("uid": "a\q"}]})", Code::BadEscape, "objects[0].uid", 1, 37},
      {"\\u without four hex digits", object + R"("uid": "\u12G4"}]})", Code::BadUnicodeEscape,
       "objects[0].uid", 1, 36},
      {"a high surrogate alone", object + R"("uid": "\ud800"}]})", Code::BadSurrogate, "objects[0].uid", 1,
       36},
      {"a low surrogate alone (where the string ends)", object + R"("uid": "\udc00"}]})", Code::BadSurrogate,
       "objects[0].uid", 1, 43},
      {"a raw control character", object + "\"uid\": \"a\x01\"}]}", Code::ControlCharacter, "objects[0].uid",
       1, 37},
      {"a raw NUL in a string", object + "\"uid\": \"a\0\"}]}"s, Code::ControlCharacter, "objects[0].uid", 1,
       37},
      {"invalid UTF-8", object + "\"uid\": \"a\xc0\x80\"}]}", Code::InvalidUtf8, "objects[0].uid", 1, 37},
      {"a fraction without digits", object + R"("type": 1.})", Code::ExpectedDigit, "objects[0].type", 1, 38},
      {"the end inside a string", object + R"("uid": "abc)", Code::UnclosedString, "objects[0].uid", 1, 39},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.rule);
    const SceneError error = Read(c.json);
    EXPECT_EQ(error.code, c.code) << Render(error);
    EXPECT_EQ(error.path, c.path) << "the innermost key or element";
    EXPECT_EQ(error.line, c.line) << "line";
    EXPECT_EQ(error.column, c.column) << "column";
  }
}

// The format's own refusals: a code and a path, no position.
TEST(SceneReader, WhatTheFormatRefusesIsACodeWithAPath) {
  const Broken cases[] = {
      {"an array at the top", "[]", Code::ExpectedTopObject, "", 0, 0},
      {"an unknown key names itself", R"({"objects": [{"colour": 1}]})", Code::UnknownKey,
       "objects[0].colour", 0, 0},
      {"a channel beyond the last", R"({"materials": [{"channels": {"15": null}}]})", Code::BadChannelIndex,
       "materials[0].channels.15", 0, 0},
      // Too large for a double, and so no integer: as any other fraction.
      {"a number beyond a double's range", R"({"objects": [{"name": "A", "type": 1e400}]})",
       Code::ExpectedInteger, "objects[0].type", 0, 0},
      {"a missing key, in the format's order", R"({"plugins": [{"name": "P"}]})", Code::MissingKey,
       "plugins[0]", 0, 0},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.rule);
    const SceneError error = Read(c.json);
    EXPECT_EQ(error.code, c.code) << Render(error);
    EXPECT_EQ(error.path, c.path);
  }
  EXPECT_EQ(Read(R"({"plugins": [{"name": "P"}]})").args[0], "id") << "the first key missing";
}

// One line for each form of error, rendered in one place.
TEST(SceneReader, RenderMakesTheOneLine) {
  struct Case {
    const char* rule;
    std::string json;
    std::string line;
  };
  const Case cases[] = {
      {"broken JSON: the path, then line, column and what was found", R"({"objects": [)",
       "objects: invalid JSON at line 1, column 14: unexpected end of input; expected a JSON value"},
      {"at the top level", "{}x",
       "(top level): invalid JSON at line 1, column 3: unexpected 'x'; expected end of input"},
      {"a byte that cannot be shown as it is", "{}\x7f",
       "(top level): invalid JSON at line 1, column 3: unexpected byte 0x7F; expected end of input"},
      {"what the message quotes",
       R"({"plugins": [{"id": 1, "type": 6, "name": "P"}, {"id": 1, "type": 6, "name": "Q"}]})",
       "plugins[1]: duplicate plug-in 1 of type 6"},
      {"a quoted uid shows its control characters as '?'",
       R"({"materials": [{"name": "M", "type": 5703, "reflectance": [{"ref": "a\u0001"}]}]})",
       "materials[0].reflectance[0].ref: no node has uid \"a?\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(Render(Read(c.json)), c.line);
  }
  SceneError system;
  system.code = Code::ReadFailed;
  system.systemError = ENOENT;
  EXPECT_EQ(Render(system), "No such file or directory") << "the system's reason alone";
}

} // namespace
} // namespace standin::test
