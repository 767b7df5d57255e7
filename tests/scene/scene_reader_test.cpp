// The scene reader's refusals as values (scene/scene_error.h): for each way a
// file can be broken, the code, the path and where it broke; and the one
// renderer that turns them into the line every reader shows. To add a case,
// add a row to a table below with the input and what the reader must say.
#include "scene/scene_error.h"
#include "scene/scene_reader.h"
#include "support/library_words.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace standin::test {
namespace {

using scene::SceneError;
using Code = scene::SceneErrorCode;

// Reads and forgets.
class NullSink final : public scene::SceneSink {
public:
  // Each callback keeps nothing and BeginNode hands back no node handle, so a read through this
  // sink leaves only the SceneError it returns to look at.
  void* BeginNode(scene::NodeKind, void*, scene::Held, int32_t) override { return nullptr; }
  void EndNode(void*, scene::NodeKind, int32_t, std::string_view, bool) override {}
  void Plugin(int32_t, int32_t, std::string_view) override {}
};

// A fresh sink is built on the stack for each call, so no state carries from one table row to the
// next; the result is whatever ReadSceneText reports for the whole text.
SceneError Read(const std::string& text) {
  NullSink sink;
  return scene::ReadSceneText(text, sink);
}

// One row of a refusal table: rule names the row in failure traces, json is the input, and the
// rest is what the returned error must hold. Format refusals leave line and column at 0, and their
// loop never checks them.
struct Broken {
  const char* rule;
  std::string json;
  Code code;
  std::string path;
  uint64_t line, column; // where it broke (lines from 1, columns: the bytes read on the line)
};

// Broken JSON: RapidJSON's reader finds it, the reader tells it in its own codes.
TEST(SceneReader, BrokenJsonIsACodeWithAPathALineAndAColumn) {
  using namespace std::string_literals;
  // A 27-byte prefix that opens the top object, the objects array and its first element, ending
  // after `"name": "A", `. Rows append the rest, so their columns count from 28: in "an array
  // closed by a brace", `"type"` takes bytes 28-33, `5` is 36, and the stray second `}` is byte
  // 38, the column expected.
  const std::string object = R"({"objects": [{"name": "A", )";
  const Broken cases[] = {
      {"nothing at all", "", Code::Unexpected, "", 1, 1},
      {"no JSON value", "hello", Code::InvalidLiteral, "", 1, 1},
      {"a second document", "{} {}", Code::Unexpected, "", 1, 4},
      {"a NUL after the document", "{}\n\0"s, Code::Unexpected, "", 2, 1},
      {"a key without its colon", R"({"objects" []})", Code::Unexpected, "objects", 1, 12},
      {"no key after a comma", object + R"("type": 5, }]})", Code::Unexpected, "objects[0]", 1, 39},
      {"two members without a comma", object + R"("type": 5 "uid": "u"}]})", Code::Unexpected, "objects[0]",
       1, 42},
      {"an array closed by a brace", object + R"("type": 5}})", Code::Unexpected, "objects[0]", 1, 38},
      {"on a later line, in bytes", "{\n  \"objects\": [\n    {\"name\": \"A\",, }]}", Code::Unexpected,
       "objects[0]", 3, 18},
      {"an escape that is none", object + R"("uid": "a\q"}]})", Code::BadEscape, "objects[0].uid", 1, 38},
      {"\\u without four hex digits", object + R"("uid": "\u12G4"}]})", Code::BadUnicodeEscape,
       "objects[0].uid", 1, 40},
      {"a high surrogate alone", object + R"("uid": "\ud800"}]})", Code::UnpairedHighSurrogate,
       "objects[0].uid", 1, 42},
      {"a low surrogate alone", object + R"("uid": "\udc00"}]})", Code::UnpairedLowSurrogate,
       "objects[0].uid", 1, 41},
      {"a raw control character", object + "\"uid\": \"a\x01\"}]}", Code::ControlCharacter, "objects[0].uid",
       1, 37},
      {"a raw line feed ends the line", object + "\"uid\": \"a\n\"}]}", Code::ControlCharacter,
       "objects[0].uid", 2, 0},
      {"a raw NUL in a string", object + "\"uid\": \"a\0\"}]}"s, Code::ControlCharacter, "objects[0].uid", 1,
       37},
      {"invalid UTF-8", object + "\"uid\": \"a\xc0\x80\"}]}", Code::InvalidUtf8, "objects[0].uid", 1, 37},
      {"a fraction without digits", object + R"("type": 1.})", Code::ExpectedDigitAfterPoint,
       "objects[0].type", 1, 38},
      {"the end inside a string", object + R"("uid": "abc)", Code::UnclosedString, "objects[0].uid", 1, 39},
  };
  for (const Broken& c : cases) {
    // Names the failing row, because the EXPECT lines below only carry generic messages.
    SCOPED_TRACE(c.rule);
    const SceneError error = Read(c.json);
    // On a wrong code, the whole rendered line is printed, so the failure shows what the reader
    // actually said.
    EXPECT_EQ(error.code, c.code) << Render(error);
    EXPECT_EQ(error.path, c.path) << "the innermost key or element";
    EXPECT_EQ(error.line, c.line) << "line";
    EXPECT_EQ(error.column, c.column) << "column";
  }
}

// Every syntax error in the words scene files have always been refused with,
// checked against the library that said them (inputs without NUL bytes, where
// it read alike: a NUL ended its input, scene_file_test.cpp pins those).
TEST(SceneReader, BrokenJsonIsToldInTheWordsItAlwaysWas) {
  // These prefixes leave the reader inside the first object. uid stops right after a string's
  // opening quote, so the rows append its contents. type stops at a value position, so the rows
  // append a literal or a number.
  const std::string object = R"({"objects": [{"name": "A", )";
  const std::string uid = object + R"("uid": ")";
  const std::string type = object + R"("type": )";
  const std::string broken[] = {
      // Where the document starts and ends.
      "",
      "  \n ",
      "hello",
      "\xef\xbb",
      "\xef\xbb\xbf",
      "\xef\xbb\xbf x",
      "\xef\xbb\xbf{} {}",
      "{} {}",
      "{}x",
      "{} 5",
      "{}]",
      "{}\n\n  }",
      "{",
      "{ ",
      "\n\n  x",
      // Structure.
      R"({"objects" [])",
      R"({"objects": [}])",
      R"({"objects": [,])",
      R"({"objects": [{"name" "A"}]})",
      R"({"objects": [{"name": "A", "type": 5}, ]})",
      R"({"objects": [{"name": "A", "type": 5} {}]})",
      R"({"objects": [{, }]})",
      object + R"("type": 5,})",
      object + R"("type": 5 "uid": "u"}]})",
      object + R"("type": 5}})",
      object + R"("type": 5, 7})",
      object + R"("type": 5, "uid")",
      object + R"("type": 5, "uid":)",
      "{\n  \"objects\": [\n    {\"name\": \"A\",, }]}",
      object + "\"selected\": true  x}",
      object + "\"selected\": false\n\t, 3",
      R"({"renderSettings": null, "objects" 1)",
      // Literals and numbers.
      type + "tru}",
      type + "nul",
      type + "fals ",
      type + "-}",
      type + "-x",
      type + "1.}",
      type + "1.e5",
      type + "1e}",
      type + "1e+}",
      type + "1E-x",
      type + "01}",
      type + "5  x}",
      type + "-0 5",
      type + "5 5}",
      type + "x",
      type + "+1",
      // Strings.
      uid + R"(a\q"}]})",
      uid + R"(\u12G4"}]})",
      uid + R"(\u12)",
      uid + R"(\ud800"}]})",
      uid + R"(\ud800\u0041"}]})",
      uid + R"(\ud800x"}]})",
      uid + R"(\ud800\u00G1"}]})",
      uid + R"(\udc00"}]})",
      uid + "a\x01\"}]}",
      uid + "a\nb\"}]}",
      uid + "a\tb\"}]}",
      uid + "\x1f",
      uid + "a\xc0\x80\"}]}",
      uid + "\xe6\xbc\"}]}",
      uid + "\xed\xa0\x80\"}]}",
      uid + "\xf4\x90\x80\x80\"}]}",
      uid + "\xf0\x9f\x98",
      uid + "\xff",
      uid + "abc",
      uid + R"(abc\)",
      object + "\"ty\x01pe\": 5}]}",
      object + R"("\x": 1}]})",
      object + R"("\udc00": 1}]})",
      R"({"objects": [{"name": "\u00e9 \ud83d\ude00)" + std::string("\xc3"),
      // Numbers beyond a double.
      type + "1e400}]}",
      type + "-1e400}]}",
      type + "1.8e308}]}",
      type + "17976931348623159e292}]}",
      // A number ended by a line break, where it does not belong.
      "{47\n}",
      object + "\"type\": 5\n\n 7",
      // A token that goes on past the chunk where RapidJSON broke.
      "{" + std::string(scene::kReadChunk - 12, ' ') + R"("objects" "abcdefghijkl" 1})",
  };
  for (const std::string& json : broken) {
    // Inputs over 200 bytes are traced as "..." plus their last 100 bytes, which keeps the padded
    // chunk row readable while still showing where it breaks.
    SCOPED_TRACE(json.size() > 200 ? "..." + json.substr(json.size() - 100) : json);
    // LibraryWords yields the library's own message for the text. An empty result would mean the
    // library accepted the text, and then the comparison would mean nothing.
    const std::string expected = LibraryWords(json);
    ASSERT_FALSE(expected.empty()) << "the library refuses it";
    const std::string line = Render(Read(json));
    // The rendered line begins with a path prefix such as "objects: " or "(top level): ". Only the
    // part after "invalid JSON: " is compared, and 14 is that marker's length.
    const size_t at = line.find("invalid JSON: ");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(at + 14), expected);
  }
}

// The format's own refusals: a code and a path, no position.
TEST(SceneReader, WhatTheFormatRefusesIsACodeWithAPath) {
  // These inputs are well-formed JSON, so the refusal comes from the format, not the parser. The
  // two number rows differ only in exponent: 1e400 is beyond a double's range, while 1e300 is
  // within it but still refused as not an integer.
  const Broken cases[] = {
      {"an array at the top", "[]", Code::ExpectedTopObject, "", 0, 0},
      {"an unknown key names itself", R"({"objects": [{"colour": 1}]})", Code::UnknownKey,
       "objects[0].colour", 0, 0},
      {"a channel beyond the last", R"({"materials": [{"channels": {"15": null}}]})", Code::BadChannelIndex,
       "materials[0].channels.15", 0, 0},
      {"a number beyond a double's range", R"({"objects": [{"name": "A", "type": 1e400}]})",
       Code::NumberOverflow, "objects[0].type", 0, 0},
      {"a number within it is a fraction", R"({"objects": [{"name": "A", "type": 1e300}]})",
       Code::ExpectedInteger, "objects[0].type", 0, 0},
      {"a missing key, in the format's order", R"({"plugins": [{"name": "P"}]})", Code::MissingKey,
       "plugins[0]", 0, 0},
  };
  // Only the code and the path are checked here, since these refusals carry no position.
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.rule);
    const SceneError error = Read(c.json);
    EXPECT_EQ(error.code, c.code) << Render(error);
    EXPECT_EQ(error.path, c.path);
  }
  // The plug-in lacks more than one required key, and args[0] must name "id", the first missing
  // key in the order the format checks them.
  EXPECT_EQ(Read(R"({"plugins": [{"name": "P"}]})").args[0], "id") << "the first key missing";
}

// One line for each form of error, rendered in one place.
TEST(SceneReader, RenderMakesTheOneLine) {
  // Each row pins the complete line Render produces, prefix included, rather than just the
  // parser's words.
  struct Case {
    const char* rule;
    std::string json;
    std::string line;
  };
  const Case cases[] = {
      {"broken JSON: the path, line, column, context, what was found and what was expected",
       R"({"objects": [)",
       "objects: invalid JSON: parse error at line 1, column 14: syntax error while parsing value - "
       "unexpected "
       "end of input; expected '[', '{', or a literal"},
      {"at the top level, quoting what was read since the last string", R"({"objects": []}x)",
       "(top level): invalid JSON: parse error at line 1, column 16: syntax error while parsing value - "
       "invalid "
       "literal; last read: '\"objects\": []}x'; expected end of input"},
      {"control characters quoted as code points", "{\"a\x01",
       "(top level): invalid JSON: parse error at line 1, column 4: syntax error while parsing object key - "
       "invalid "
       "string: control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"a<U+0001>'; "
       "expected "
       "string literal"},
      {"a number beyond a double: no position", R"({"objects": [{"name": "A", "type": 1e400}]})",
       "objects[0].type: invalid JSON: number overflow parsing '1e400'"},
      {"what the message quotes",
       R"({"plugins": [{"id": 1, "type": 6, "name": "P"}, {"id": 1, "type": 6, "name": "Q"}]})",
       "plugins[1]: duplicate plug-in 1 of type 6"},
      {"a quoted uid shows its control characters as '?'",
       R"({"materials": [{"name": "M", "type": 5703, "reflectance": [{"ref": "a\u0001"}]}]})",
       "materials[0].reflectance[0].ref: no node has uid \"a?\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Render is the single place that turns any SceneError into text, so each row runs through the
    // same call.
    EXPECT_EQ(Render(Read(c.json)), c.line);
  }
  // This error is built by hand, because no input text produces a failed read. It has no path, and
  // Render must print only the system's message for the stored error number.
  SceneError system;
  system.code = Code::ReadFailed;
  system.systemError = ENOENT;
  EXPECT_EQ(Render(system), "No such file or directory") << "the system's reason alone";
}

} // namespace
} // namespace standin::test
