// Scene files: errors that name their JSON path and leave the host alone,
// load/save identity, deep hierarchies, and what `show scene` prints.
#include "scene/scene_reader.h"
#include "scene_support.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace standin::test {
namespace {

using SceneFileTest = SceneTest;

struct BadFile {
  const char* label;
  const char* json;
  const char* error;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.label;
}

class SceneFileErrors : public SceneTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SceneFileErrors, NameThePathAndChangeNothing) {
  LoadFixture();
  const std::string before = SaveSceneString();
  const size_t live = LiveNodeCount();
  const int count = DocumentCount();
  OxDocument* active = ActiveDocument();
  std::string error;
  EXPECT_FALSE(LoadSceneString(GetParam().json, error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(DocumentCount(), count);
  EXPECT_EQ(ActiveDocument(), active);
  EXPECT_EQ(LiveNodeCount(), live);
  EXPECT_EQ(SaveSceneString(), before); // registry included
  EXPECT_EQ(BreachCount(), 0u);
  // The census reads with the same grammar: it refuses alike.
  std::vector<CensusEntry> entries;
  std::string censusError;
  EXPECT_FALSE(CensusSceneString(GetParam().json, entries, censusError));
  EXPECT_EQ(censusError, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileErrors,
    ::testing::Values(
        BadFile{
            "Truncated", R"({"objects": [{"name": "A", "type": 5, "tags": [{"name": "T")",
            "objects[0].tags[0]: invalid JSON: parse error at line 1, column 60: syntax error while parsing "
            "object - unexpected end of input; expected '}'"},
        BadFile{"NotJson", "hello",
                "(top level): invalid JSON: parse error at line 1, column 1: syntax error "
                "while parsing value - invalid literal; last read: 'h'"},
        BadFile{"Empty", "",
                "(top level): invalid JSON: parse error at line 1, column 1: syntax error while "
                "parsing value - unexpected end of input; expected '[', '{', or a literal"},
        BadFile{"TrailingGarbage", "{} {}",
                "(top level): invalid JSON: parse error at line 1, column 4: syntax "
                "error while parsing value - unexpected '{'; expected end of input"},
        BadFile{"NotAnObject", "[]", "(top level): expected an object"},
        BadFile{"UnknownTopKey", R"({"object": []})", "object: unknown key"},
        BadFile{"UnknownKey", R"({"objects": [{"name": "A", "type": 5, "colour": 3}]})",
                "objects[0].colour: unknown key"},
        BadFile{"DuplicateKey", R"({"objects": [{"name": "A", "type": 5, "name": "B"}]})",
                "objects[0].name: duplicate key"},
        BadFile{"WrongType", R"({"objects": [{"name": "A", "type": 5, "tags": [{"name": "T", "type": 1},
                {"name": "U", "type": "7"}]}]})",
                "objects[0].tags[1].type: expected an integer"},
        BadFile{"FloatType", R"({"objects": [{"name": "A", "type": 5.5}]})",
                "objects[0].type: expected an integer"},
        BadFile{"NameNotString", R"({"materials": [{"name": 3, "type": 5703}]})",
                "materials[0].name: expected a string"},
        BadFile{"SelectedNotBool", R"({"objects": [{"name": "A", "type": 5, "selected": 1}]})",
                "objects[0].selected: expected true or false"},
        BadFile{"MissingType", R"({"objects": [{"name": "A", "children": [{"name": "B"}]}]})",
                "objects[0].children[0]: missing key \"type\""},
        BadFile{"NegativeId", R"({"objects": [{"name": "A", "type": -5}]})",
                "objects[0].type: expected an integer from 0 to 2147483647"},
        BadFile{"HugeId", R"({"renderSettings": {"videoposts": [{"name": "V", "type": 2147483648}]}})",
                "renderSettings.videoposts[0].type: expected an integer from 0 to 2147483647"},
        BadFile{"PluginTypeCodeBeyond32Bits", R"({"plugins": [{"id": 1, "type": 2147483648, "name": "P"}]})",
                "plugins[0].type: expected an integer from -2147483648 to 2147483647"},
        BadFile{"DuplicateNegativeCode",
                R"({"plugins": [{"id": 1, "type": -1, "name": "P"}, {"id": 1, "type": -1,
                "name": "Q"}]})",
                "plugins[1]: duplicate plug-in 1 of type -1"},
        BadFile{"DuplicatePlugin", R"({"plugins": [{"id": 1, "type": 6, "name": "P"}, {"id": 1, "type": 6,
                "name": "Q"}]})",
                "plugins[1]: duplicate plug-in 1 of type 6"},
        BadFile{"Channel15", R"({"materials": [{"name": "M", "type": 5703, "channels": {"15": null}}]})",
                "materials[0].channels.15: channel index must be 0 to 14"},
        BadFile{"ChannelNotNumber",
                R"({"materials": [{"name": "M", "type": 5703, "channels": {"03": null}}]})",
                "materials[0].channels.03: channel index must be 0 to 14"},
        BadFile{"DuplicateUid", R"({"materials": [{"name": "M", "type": 5703, "channels": {
                "0": {"name": "S", "type": 1, "uid": "x"}, "1": {"name": "T", "type": 1, "uid": "x"}}}]})",
                "materials[0].channels.1.uid: duplicate uid \"x\""},
        BadFile{"MissingRef",
                R"({"materials": [{"name": "M", "type": 5703, "reflectance": [null, {"ref": "S7"}]}]})",
                "materials[0].reflectance[1].ref: no node has uid \"S7\""},
        BadFile{"RefToObject",
                R"({"objects": [{"name": "A", "type": 5, "uid": "a"}], "materials": [{"name": "M",
                "type": 5703, "channels": {"0": {"name": "L", "type": 1011123, "layers": [{"kind": 2,
                "ref": "a"}]}}}]})",
                "materials[0].channels.0.layers[0].ref: uid \"a\" does not name a shader"},
        BadFile{"RefWithOtherKeys", R"({"materials": [{"name": "M", "type": 5703, "reflectance": [{"ref": "a",
                "name": "X"}]}]})",
                "materials[0].reflectance[0].name: a reference entry has no other keys"},
        BadFile{"LayersOnPlainShader",
                R"({"materials": [{"name": "M", "type": 5703, "channels": {"0": {"layers":
                [], "name": "N", "type": 1011116}}}]})",
                "materials[0].channels.0.layers: only a layer shader (type 1011123) has layers"},
        BadFile{"TwoLayerContents",
                R"({"materials": [{"name": "M", "type": 5703, "channels": {"0": {"name": "L",
                "type": 1011123, "layers": [{"kind": 2, "value": 1, "shader": null}]}}}]})",
                "materials[0].channels.0.layers[0].shader: a layer holds only one of shader, ref and value"},
        BadFile{
            "ContentOnOtherKind", R"({"materials": [{"name": "M", "type": 5703, "channels": {"0": {"name":
                "L", "type": 1011123, "layers": [{"value": 1, "kind": 1}]}}}]})",
            "materials[0].channels.0.layers[0].value: only a layer of kind 2 holds a shader, ref or value"},
        BadFile{"RenderSettingsArray", R"({"renderSettings": []})",
                "renderSettings: expected an object or null"},
        BadFile{"ReflectanceScalar", R"({"materials": [{"name": "M", "type": 5703, "reflectance": [3]}]})",
                "materials[0].reflectance[0]: expected an object or null"}),
    [](const auto& info) { return std::string(info.param.label); });

std::vector<std::string> SceneFiles() {
  std::vector<std::string> files;
  for (const char* dir : {ORPHANEX_SCENES_DIR, ORPHANEX_SOURCE_DIR "/examples"})
    if (std::filesystem::is_directory(dir))
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".json")
          files.push_back(entry.path().string());
  return files;
}

// load -> save -> load -> save gives the same bytes, for every bundled scene
// that loads (some fixtures are bad on purpose).
TEST_F(SceneFileTest, SaveOfALoadedSaveIsIdentical) {
  size_t checked = 0;
  for (const std::string& file : SceneFiles()) {
    std::string error;
    if (!LoadSceneFile(file, error))
      continue;
    const std::string first = SaveSceneString();
    const std::vector<std::string> lines = SceneLines();
    ASSERT_TRUE(LoadSceneString(first, error)) << file << ": " << error;
    EXPECT_EQ(SaveSceneString(), first) << file;
    EXPECT_EQ(SceneLines(), lines) << file;
    ++checked;
  }
  EXPECT_GE(checked, 1u);
}

// The compact form is the same scene in no more bytes than a compact input:
// it loads to what the indented form loads to, saves back byte for byte, and
// has no whitespace outside names.
TEST_F(SceneFileTest, CompactSaveIsTheSameSceneAndNeverLarger) {
  size_t checked = 0;
  for (const std::string& file : SceneFiles()) {
    SCOPED_TRACE(file);
    std::string error;
    if (!LoadSceneFile(file, error))
      continue;
    const std::string pretty = SaveSceneString();
    const std::string compact = SaveSceneString(nullptr, {.pretty = false});
    // The input written without whitespace, as another tool would.
    const std::string input = nlohmann::json::parse(ReadFile(file)).dump();
    EXPECT_LE(compact.size(), input.size());
    EXPECT_EQ(compact, nlohmann::ordered_json::parse(compact).dump()) << "whitespace outside names";
    ASSERT_TRUE(LoadSceneString(compact, error)) << error;
    EXPECT_EQ(SaveSceneString(), pretty);
    EXPECT_EQ(SaveSceneString(nullptr, {.pretty = false}), compact);
    ++checked;
  }
  EXPECT_GE(checked, 1u);

  // An empty document: nothing but braces; render settings null stay.
  ResetScene();
  NewDocument();
  EXPECT_EQ(SaveSceneString(nullptr, {.pretty = false}), "{}");
  RemoveRenderSettings(ActiveDocument());
  EXPECT_EQ(SaveSceneString(nullptr, {.pretty = false}), R"({"renderSettings":null})");
}

// Names are written as a JSON library writes them (nlohmann's writer is the
// reference): UTF-8 as it is, quotes, backslashes and control characters
// escaped; a valid name reads back as it was. Only the module can make a
// name that is not UTF-8: it is written with what is invalid replaced, so the
// file still reads.
TEST_F(SceneFileTest, NamesAreWrittenAsAJsonLibraryWritesThem) {
  using namespace std::string_literals;
  std::string everyAscii;
  for (int c = 0; c < 0x80; ++c)
    everyAscii += char(c);
  struct Case {
    const char* rule;
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"every ASCII byte, controls and DEL included", everyAscii, true},
      {"quotes and backslashes", R"(a"b\c\"d)", true},
      {"characters beyond ASCII as they are", "\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80 \xe2\x80\xa8", true},
      {"empty", "", true},
      {"a stray byte", "a\xff", false},
      {"a sequence cut short", "\xe6\xbcz", false},
      {"an overlong encoding", "\xc0\x80", false},
      {"an encoded surrogate", "\xed\xa0\x80", false},
  };
  NewDocument();
  for (const Case& c : cases)
    ASSERT_NE(AddObject(ActiveDocument(), nullptr, c.name, 5), nullptr);
  for (bool pretty : {true, false}) {
    const std::string saved = SaveSceneString(nullptr, {.pretty = pretty});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rule);
      const std::string quoted =
          nlohmann::json(c.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      EXPECT_NE(saved.find("{\"name\":" + std::string(pretty ? " " : "") + quoted + ","), std::string::npos)
          << "written as the library writes it: " << quoted;
    }
    Load(saved);
    size_t i = 0;
    for (OxNode* object = docs->firstObject(docs->active()); object != nullptr;
         object = nodes->next(object), ++i)
      if (cases[i].valid) {
        EXPECT_EQ(Name(object), cases[i].name) << cases[i].rule << ": read back as it was";
      }
    EXPECT_EQ(i, std::size(cases));
  }
}

// A host's registry holds any 32-bit type code; codes the module has no name
// for (39, -1) load and save like the others.
TEST_F(SceneFileTest, RegistryTypeCodesAreAny32BitInteger) {
  const std::string text =
      R"({"plugins": [{"id": 1, "type": 39, "name": "A"}, {"id": 1, "type": -1, "name": "B"},)"
      R"( {"id": 2, "type": -2147483648, "name": "C"}, {"id": 2, "type": 2147483647, "name": "D"}]})";
  Load(text);
  const std::string saved = SaveSceneString();
  for (const char* entry :
       {R"({"id": 1, "type": 39, "name": "A"})", R"({"id": 1, "type": -1, "name": "B"})",
        R"({"id": 2, "type": -2147483648, "name": "C"})", R"({"id": 2, "type": 2147483647, "name": "D"})"})
    EXPECT_NE(saved.find(entry), std::string::npos) << entry << " missing in\n" << saved;
  EXPECT_NE(registry->lookup(1, -1), nullptr);
  EXPECT_NE(registry->lookup(1, 39), nullptr);
  EXPECT_EQ(registry->lookup(1, 6), nullptr);
}

// The census reads with a faster JSON reader first and falls back to the
// loader's reading when that one refuses; the two JSON readers differ at
// their edges, and there the census must still accept, refuse and count
// exactly as the loader does (same error text).
TEST_F(SceneFileTest, CensusAgreesWithTheLoaderWhereJsonReadersDiffer) {
  auto scene = [](const std::string& name) {
    return R"({"objects": [{"name": ")" + name + R"(", "type": 5, "tags": [{"name": "T", "type": 7}]}]})";
  };
  using namespace std::string_literals;
  struct Case {
    const char* label;
    std::string json;
  };
  const Case cases[] = {
      // Accepted by both readers.
      {"NonAsciiName", scene(R"(Kugel \u00e9 \ud83d\ude00 \u6f22 )"s + "\xc3\xa9 \xf0\x9f\x98\x80")},
      {"EscapedControlAndNul", scene(R"(a\u0000b\n\t\\\")")},
      // nlohmann skips a byte order mark; RapidJSON refuses it.
      {"ByteOrderMark", "\xef\xbb\xbf" + scene("A")},
      {"TrailingWhitespace", scene("A") + " \n\r\t"},
      // Refused by nlohmann; RapidJSON would decode a lone low surrogate.
      {"LoneLowSurrogate", scene(R"(\udc00)")},
      {"LoneHighSurrogate", scene(R"(\ud800)")},
      {"HighThenNoLow", scene(R"(\ud800\u0041)")},
      // Invalid UTF-8: overlong, an encoded surrogate, beyond U+10FFFF, a
      // stray continuation byte, a sequence cut short, in a key.
      {"Overlong", scene("\xc0\x80")},
      {"EncodedSurrogate", scene("\xed\xa0\x80")},
      {"BeyondUnicode", scene("\xf4\x90\x80\x80")},
      {"StrayContinuation", scene("\x80")},
      {"CutShort", scene("\xe6\xbc")},
      {"InvalidUtf8InKey", R"({"objects": [{"na)"s + "\xff" + R"(": "A", "type": 5}]})"},
      // RapidJSON ends its input at a NUL byte.
      {"NulAfterTheDocument", scene("A") + "\0"s},
      {"NulInside", R"({"objects": [)"s + "\0"s + "]}"},
      {"RawControlInString", scene("a\x01z")},
      // Numbers: beyond 64 bits, an exponent, minus zero, a leading zero.
      {"BeyondUint64", R"({"objects": [{"name": "A", "type": 18446744073709551616}]})"},
      {"Exponent", R"({"objects": [{"name": "A", "type": 1e3}]})"},
      {"MinusZero", R"({"objects": [{"name": "A", "type": -0}]})"},
      {"LeadingZero", R"({"objects": [{"name": "A", "type": 05}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string loadError, censusError;
    std::vector<CensusEntry> streamed;
    const bool loaded = LoadSceneString(c.json, loadError);
    const bool counted = CensusSceneString(c.json, streamed, censusError);
    ASSERT_EQ(counted, loaded) << "loader: " << loadError << " / census: " << censusError;
    EXPECT_EQ(censusError, loadError) << "the same error text";
    if (!loaded)
      continue;
    const std::vector<CensusEntry> model = Census();
    ASSERT_EQ(streamed.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(streamed[i].typeId, model[i].typeId);
      EXPECT_EQ(streamed[i].count, model[i].count);
    }
  }
}

// The four readings of one text: loaded or counted, from a string or from a
// file. Each must read it, or refuse it with `error`, as every other does.
void ExpectEveryReading(const std::string& json, const std::string& error) {
  const test_support::TempDir dir;
  const std::string file = dir.Write("scene.json", json);
  std::vector<CensusEntry> entries;
  std::string loaded, counted, loadedFile, countedFile;
  const bool ok = error.empty();
  EXPECT_EQ(LoadSceneString(json, loaded), ok) << "loader: " << loaded;
  EXPECT_EQ(CensusSceneString(json, entries, counted), ok) << "census: " << counted;
  EXPECT_EQ(LoadSceneFile(file, loadedFile), ok) << "loader, file: " << loadedFile;
  EXPECT_EQ(CensusSceneFile(file, entries, countedFile), ok) << "census, file: " << countedFile;
  for (const std::string* got : {&loaded, &counted, &loadedFile, &countedFile})
    EXPECT_EQ(*got, error) << "every reading says the same";
}

std::string Repeat(std::string_view unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += unit;
  return out;
}

// Every string, key and number is bounded long before a JSON library's limit
// (RapidJSON counts a string's length in 32 bits: a 4 GiB string wrapped it
// and crashed the census, a crafted 4 GiB key read as "name"). A string is
// measured decoded, so escapes count as what they stand for; far beyond the
// bound the reading stops early (the same error, memory kept small).
TEST_F(SceneFileTest, StringsKeysAndNumbersAreBoundedWhereverTheyStand) {
  const size_t n = scene::kMaxStringBytes;
  ASSERT_EQ(n, 65536u) << "the README and --help name the bound";
  const std::string atBound(n, 'x');
  auto named = [](const std::string& name) {
    return R"({"objects": [{"name": ")" + name + R"(", "type": 5}]})";
  };
  const std::string tooLong = "a string longer than 65536 bytes";
  struct Case {
    const char* rule;
    std::string json;
    std::string error; // empty: read
  };
  const Case cases[] = {
      {"a name of the bound's length reads", named(atBound), ""},
      {"one byte more is refused, named where it stands", named(atBound + "x"),
       "objects[0].name: " + tooLong},
      {"far beyond the bound: the same error", named(std::string(8 * n, 'x')), "objects[0].name: " + tooLong},
      {"beyond the first chunk of a file as well", std::string(1 << 20, ' ') + named(std::string(8 * n, 'x')),
       "objects[0].name: " + tooLong},
      {"six-byte escapes of ASCII count one byte each: the bound's worth reads",
       named(Repeat(R"(\u0041)", n)), ""},
      {"one more is refused", named(Repeat(R"(\u0041)", n + 1)), "objects[0].name: " + tooLong},
      {"a few more, where the early stop begins", named(Repeat(R"(\u0041)", n + 3)),
       "objects[0].name: " + tooLong},
      {"escapes of two-byte characters count two", named(Repeat(R"(\u00e9)", n / 2)), ""},
      {"and so do the characters themselves", named(Repeat("\xc3\xa9", n / 2) + "x"),
       "objects[0].name: " + tooLong},
      {"an array element is named by its index",
       R"({"objects": [{"name": "A", "type": 5}, ")" + atBound + R"(x"]})", "objects[1]: " + tooLong},
      {"a registry name", R"({"plugins": [{"id": 1, "type": 6, "name": ")" + atBound + R"(x"}]})",
       "plugins[0].name: " + tooLong},
      {"a uid",
       R"({"materials": [{"name": "M", "type": 5703, "channels": {"0": {"name": "S", "type": 1, "uid": ")" +
           atBound + R"(x"}}}]})",
       "materials[0].channels.0.uid: " + tooLong},
      {"a reference",
       R"({"materials": [{"name": "M", "type": 5703, "reflectance": [{"ref": ")" + atBound + R"(x"}]}]})",
       "materials[0].reflectance[0].ref: " + tooLong},
      {"the top level", "\"" + atBound + "x\"", "(top level): " + tooLong},
      {"a key is named by its object", R"({"objects": [{")" + atBound + R"(x": 1}]})",
       "objects[0]: a key longer than 65536 bytes"},
      {"a key far beyond the bound",
       R"({"objects": [{"name": "A", ")" + std::string(8 * n, 'k') + R"(": 1}]})",
       "objects[0]: a key longer than 65536 bytes"},
      {"a key whose first bytes are a key of the grammar",
       R"({"objects": [{"name)" + std::string(8 * n, ' ') + R"(": "A", "type": 5}]})",
       "objects[0]: a key longer than 65536 bytes"},
      {"a number far beyond the bound",
       R"({"objects": [{"name": "A", "type": )" + std::string(n + 1, '1') + "}]}",
       "objects[0].type: a number longer than 65536 characters"},
      {"a number of the bound's length is only no integer",
       R"({"objects": [{"name": "A", "type": 0.)" + std::string(n - 3, '0') + "1}]}",
       "objects[0].type: expected an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ExpectEveryReading(c.json, c.error);
  }
  EXPECT_EQ(BreachCount(), 0u);
}

// The same bytes say the same words however a command reads them: a text in
// memory, a file, a pipe (read once, in the chunks it gives), and with a
// space after them. Where a long number stands used to decide by where a
// chunk of the reading ended ("a number longer than 65536 characters" or a
// syntax error); a number token beyond the bound is now told as one wherever
// it stands, and a number within it as what it is.
TEST_F(SceneFileTest, SameBytesSameWordsHoweverRead) {
  ::signal(SIGPIPE, SIG_IGN); // a reader that stops early closes the pipe on its writer
  const size_t n = scene::kMaxNumberChars;
  const std::string digits(70000, '1');
  const std::string tooLong = "a number longer than 65536 characters";
  const std::string broken = "(top level): invalid JSON: parse error at line 1, column ";
  struct Case {
    const char* rule;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"where a key must be", "{" + digits, "(top level): " + tooLong},
      {"where a colon must be", R"({"objects")" + digits, "objects: " + tooLong},
      {"where a value stands", R"({"objects": [{"name": "A", "type": )" + digits,
       "objects[0].type: " + tooLong},
      {"the whole document", digits, "(top level): " + tooLong},
      {"a fraction", R"({"objects": [{"name": "A", "type": 0.)" + std::string(n, '0') + "1}]}",
       "objects[0].type: " + tooLong},
      {"one of the bound's length is the syntax error it is", "{" + std::string(n, '1'),
       broken + std::to_string(n + 1) +
           ": syntax error while parsing object key - unexpected number literal; expected string literal"},
      {"zeros after a zero: a number of one zero, then another",
       R"({"objects": [{"name": "A", "type": 0)" + std::string(n + 10, '0') + "}]}",
       "objects[0]: invalid JSON: parse error at line 1, column 37: syntax error while parsing object - "
       "unexpected number literal; expected '}'"},
  };
  const test_support::TempDir dir;
  const std::string pipe = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Reads `bytes` through the pipe with `read`, a writer feeding it.
  auto throughPipe = [&](const std::string& bytes, auto read) {
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
    read(pipe);
    writer.join();
  };
  for (const Case& c : cases)
    for (const std::string& bytes : {c.bytes, c.bytes + " "}) {
      SCOPED_TRACE(std::string(c.rule) + (bytes.size() > c.bytes.size() ? ", a space after" : ""));
      const std::string file = dir.Write("scene.json", bytes);
      std::vector<CensusEntry> entries;
      std::string words[6];
      EXPECT_FALSE(LoadSceneString(bytes, words[0]));
      EXPECT_FALSE(CensusSceneString(bytes, entries, words[1]));
      EXPECT_FALSE(LoadSceneFile(file, words[2]));
      EXPECT_FALSE(CensusSceneFile(file, entries, words[3]));
      throughPipe(bytes, [&](const std::string& path) { EXPECT_FALSE(LoadSceneFile(path, words[4])); });
      throughPipe(bytes,
                  [&](const std::string& path) { EXPECT_FALSE(CensusSceneFile(path, entries, words[5])); });
      const char* ways[] = {"memory", "census, memory", "file", "census, file", "pipe", "census, pipe"};
      for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(words[i], c.error) << ways[i];
    }
}

// Nothing but JSON whitespace may follow the document. nlohmann's reader
// takes a NUL byte for the end of its input, so a NUL and everything after
// it used to be dropped: a NUL outside a string is refused wherever it
// stands, with its line and column as any other stray byte.
TEST_F(SceneFileTest, NothingButWhitespaceFollowsTheDocument) {
  using namespace std::string_literals;
  const std::string scene = R"({"objects": [{"name": "A", "type": 5}]})";
  const std::string trailing = "(top level): invalid JSON: parse error at line ";
  struct Case {
    const char* rule;
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"whitespace reads", scene + " \n\r\t", ""},
      {"a second document", scene + " {}",
       trailing + "1, column 41: syntax error while parsing value - unexpected '{'; expected end of input"},
      {"a NUL alone", scene + "\0"s,
       trailing +
           "1, column 40: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"a NUL before another document", scene + "\0"s + scene,
       trailing +
           "1, column 40: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"a NUL after lines of whitespace", scene + "\n\n  \0"s,
       trailing +
           "3, column 3: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"after a byte order mark", "\xef\xbb\xbf" + scene + "\0"s,
       trailing +
           "1, column 43: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"a NUL inside the document", R"({"objects": [)"s + "\0"s + "]}",
       "objects: invalid JSON: parse error at line 1, column 14: syntax error while parsing value - "
       "unexpected "
       "NUL byte; expected '[', '{', or a literal"},
      {"a NUL right after a number", R"({"objects": [{"name": "A", "type": 5)"s + "\0"s + "}]}",
       "objects[0]: invalid JSON: parse error at line 1, column 37: syntax error while parsing object - "
       "unexpected NUL byte; expected '}'"},
      {"a NUL in a string is a control character, as before",
       R"({"objects": [{"name": "A)"s + "\0"s + "\"}]}",
       "objects[0].name: invalid JSON: parse error at line 1, column 25: syntax error while parsing value - "
       "invalid string: control character U+0000 (NUL) must be escaped to \\u0000; last read: '\"A<U+0000>'"},
      {"an escaped NUL in a name reads", R"({"objects": [{"name": "A\u0000B", "type": 5}]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ExpectEveryReading(c.json, c.error);
  }
}

// Materials are the census's fifth kind, known when the registry has their
// type under code 2; type id 0 is counted as it is (no plug-in's, never
// refused), the same in the model's census and the file's.
TEST_F(SceneFileTest, CensusCountsMaterialsAndTypeZero) {
  const std::string text = R"({"plugins": [{"id": 5703, "type": 2, "name": "Material"},
      {"id": 1234567, "type": 5, "name": "Not a material"}],
    "objects": [{"name": "Thing", "type": 0, "tags": [{"name": "Mark", "type": 0}]}],
    "materials": [{"name": "Paint", "type": 1234567}, {"name": "Mat", "type": 5703},
                  {"name": "Paint.1", "type": 1234567, "channels": {"0": {"name": "S", "type": 0}}}],
    "renderSettings": {"videoposts": [{"name": "V", "type": 0}]}})";
  Load(text);
  EXPECT_EQ(SaveSceneString(nullptr, {.pretty = false}).find(R"({"name":"Thing","type":0,"tags")") !=
                std::string::npos,
            true)
      << "type 0 saves as it was read";
  std::vector<CensusEntry> streamed;
  std::string error;
  ASSERT_TRUE(CensusSceneString(text, streamed, error)) << error;
  const std::vector<CensusEntry> model = Census();
  for (const std::vector<CensusEntry>* entries : {&model, &std::as_const(streamed)}) {
    std::vector<std::string> rows;
    for (const CensusEntry& e : *entries)
      rows.push_back(std::string(CensusKindName(e.kind)) + " " + std::to_string(e.typeId) + " x" +
                     std::to_string(e.count) + (e.known ? " known" : " missing"));
    EXPECT_EQ(rows, (std::vector<std::string>{"object 0 x1 missing", "tag 0 x1 missing",
                                              "shader 0 x1 missing", "videopost 0 x1 missing",
                                              "material 5703 x1 known", "material 1234567 x2 missing"}))
        << (entries == &model ? "the model's census" : "the file's census")
        << ": 1234567 is in the registry, but not as a material";
  }
  EXPECT_EQ(streamed.back().nodeName, "Paint");
  EXPECT_EQ(streamed[4].registryName, "Material");
}

// A file the faster reader refuses is read again from its start: a regular
// file is sought back, a pipe (which cannot go back) is read once, exactly.
TEST_F(SceneFileTest, CensusOfAFileOrAPipeReadsItWhole) {
  const std::string scene = R"({"objects": [{"name": "A", "type": 5, "tags": [{"name": "T", "type": 7}]}]})";
  struct Case {
    const char* label;
    std::string content;
    bool readable;
  };
  const Case cases[] = {
      {"Plain", scene, true},
      {"ByteOrderMark", "\xef\xbb\xbf" + scene, true}, // only the exact reader takes it
      {"UnknownKey", R"({"objects": [{"name": "A", "type": 5, "colour": 1}]})", false},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("standin-census-pipe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string loadError;
    ASSERT_EQ(LoadSceneString(c.content, loadError), c.readable) << loadError;
    const std::string file = (dir / "scene.json").string();
    std::ofstream(file, std::ios::binary) << c.content;
    const std::string pipe = (dir / "pipe").string();
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << c.content; });
    for (const std::string& path : {file, pipe}) {
      std::string error;
      std::vector<CensusEntry> entries;
      EXPECT_EQ(CensusSceneFile(path, entries, error), c.readable) << path << ": " << error;
      EXPECT_EQ(error, loadError) << path;
      if (c.readable) {
        EXPECT_EQ(entries.size(), 2u) << path;
      }
    }
    writer.join();
  }
  std::filesystem::remove_all(dir);
}

// The census of a file counts what loading it and counting the model does,
// and names each type by its registry entry and by the name its nodes carry
// most often.
TEST_F(SceneFileTest, StreamingCensusAgreesWithTheLoadedModel) {
  size_t checked = 0;
  for (const std::string& file : SceneFiles()) {
    SCOPED_TRACE(file);
    std::string loadError, censusError;
    std::vector<CensusEntry> streamed;
    const bool loaded = LoadSceneFile(file, loadError);
    const bool counted = CensusSceneFile(file, streamed, censusError);
    ASSERT_EQ(counted, loaded) << loadError << " / " << censusError;
    EXPECT_EQ(censusError, loadError);
    if (!loaded)
      continue;
    const std::vector<CensusEntry> model = Census();
    ASSERT_EQ(streamed.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(streamed[i].kind, model[i].kind);
      EXPECT_EQ(streamed[i].typeId, model[i].typeId);
      EXPECT_EQ(streamed[i].count, model[i].count);
      EXPECT_EQ(streamed[i].known, model[i].known);
    }
    ++checked;
  }
  EXPECT_GE(checked, 1u);

  std::vector<CensusEntry> entries;
  std::string error;
  ASSERT_TRUE(CensusSceneString(R"({"plugins": [{"id": 77, "type": 6, "name": "Wobble Tag"}],
      "objects": [{"name": "A", "type": 5, "tags": [{"name": "Fur", "type": 9}, {"name": "Wobble", "type": 77}]},
                  {"name": "B", "type": 5, "tags": [{"name": "Fur.1", "type": 9}, {"name": "Fur.1", "type": 9}]},
                  {"name": "C", "type": 5, "tags": [{"name": "Fur", "type": 9}]}]})",
                                entries, error))
      << error;
  std::vector<std::string> rows;
  for (const CensusEntry& e : entries)
    rows.push_back(std::string(CensusKindName(e.kind)) + " " + std::to_string(e.typeId) + " x" +
                   std::to_string(e.count) + (e.known ? " known " : " missing ") + e.registryName + "/" +
                   e.nodeName);
  EXPECT_EQ(rows, (std::vector<std::string>{"object 5 x3 missing /A", // a tie: the first in byte order
                                            "tag 9 x4 missing /Fur", "tag 77 x1 known Wobble Tag/Wobble"}));
}

// A type's node names are counted exactly over its first kNodeNamesCounted
// distinct names; a name first met after those is not counted at all, one
// met before keeps counting.
TEST_F(SceneFileTest, CensusCountsTheFirstDistinctNamesOfATypeExactly) {
  auto scene = [](const std::vector<std::string>& names) {
    std::string text = R"({"objects": [)";
    for (const std::string& name : names)
      text += R"({"name": ")" + name + R"(", "type": 5},)";
    text.back() = ']';
    return text + "}";
  };
  auto distinct = [](size_t count) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
      names.push_back("N" + std::to_string(1000 + i));
    return names;
  };
  struct Case {
    const char* rule;
    std::vector<std::string> names;
    std::string nodeName;
  };
  std::vector<std::string> lateRepeats = distinct(kNodeNamesCounted + 44);
  lateRepeats.insert(lateRepeats.end(), 3, lateRepeats.back()); // never counted: met after the first 256
  std::vector<std::string> earlyRepeats = {"Z"};
  for (const std::string& name : distinct(kNodeNamesCounted + 10))
    earlyRepeats.push_back(name);
  earlyRepeats.insert(earlyRepeats.end(), 2, "Z"); // counted: among the first 256
  const Case cases[] = {
      {"all once: the first in byte order", distinct(kNodeNamesCounted + 44), "N1000"},
      {"a late name repeated is not counted", lateRepeats, "N1000"},
      {"an early name repeated late counts", earlyRepeats, "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<CensusEntry> entries;
    std::string error;
    ASSERT_TRUE(CensusSceneString(scene(c.names), entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].count, c.names.size()) << "every node counted";
    EXPECT_EQ(entries[0].nodeName, c.nodeName);
  }
}

// A chain of nested layer shaders with a reference per level loads (linear in
// depth: a key path per reference would be quadratic), resolves every
// reference, and names the path of a broken one at depth.
TEST_F(SceneFileTest, DeepLayerChainWithAReferencePerLevel) {
  constexpr int kDepth = 4000; // deep enough for paths of 4000 keys; the benchmark measures the cost
  auto chain = [&](const std::string& lastRef) {
    std::string text = R"({"materials": [{"name": "M", "type": 5703, "channels": {"0": )";
    for (int i = 0; i < kDepth; ++i)
      text += R"({"name": "L", "type": 1011123, "uid": "u)" + std::to_string(i) +
              R"(", "layers": [{"kind": 2, "ref": ")" +
              (i + 1 == kDepth ? lastRef : "u" + std::to_string(i)) + R"("}, {"kind": 2, "shader": )";
    text += R"({"name": "G", "type": 7})";
    for (int i = 0; i < kDepth; ++i)
      text += "}]}";
    return text + "}}]}";
  };
  Load(chain("u0"));
  std::vector<CensusEntry> entries;
  std::string error;
  ASSERT_TRUE(CensusSceneString(chain("u0"), entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);               // shaders 7 and 1011123, material 5703
  EXPECT_EQ(entries[1].count, size_t(kDepth)); // the layer shaders; links are not nodes
  const std::string saved = SaveSceneString();
  Load(saved);
  EXPECT_EQ(SaveSceneString(), saved);

  std::string expected = "materials[0].channels.0";
  for (int i = 1; i < kDepth; ++i)
    expected += ".layers[1].shader";
  expected += ".layers[0].ref: no node has uid \"nowhere\"";
  EXPECT_FALSE(LoadSceneString(chain("nowhere"), error));
  EXPECT_EQ(error, expected);
  EXPECT_EQ(BreachCount(), 0u);
}

// References get uids where the file had none (deleting the named shader's
// file uid is not possible, so a scene built in memory shows it); cycles of
// references neither hang saving nor printing.
TEST_F(SceneFileTest, ReferencesAndCyclesSave) {
  NewDocument();
  OxDocument* doc = ActiveDocument();
  OxNode* m = AddMaterial(doc, "M", 5703);
  OxNode* a = SetChannelShader(m, 0, "A", OX_TYPE_LAYER_SHADER);
  OxNode* b = SetChannelShader(m, 1, "B", OX_TYPE_LAYER_SHADER);
  ASSERT_TRUE(AddLayerLink(a, b));
  ASSERT_TRUE(AddLayerLink(b, a));
  ASSERT_TRUE(AddLayerLink(b, b));
  ASSERT_TRUE(AddReflectanceRef(m, a));
  const std::string saved = SaveSceneString();
  EXPECT_NE(saved.find(R"("name": "A", "type": 1011123, "uid": "S1")"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"({"kind": 2, "ref": "S2"})"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"({"ref": "S1"})"), std::string::npos) << saved;
  std::string error;
  ASSERT_TRUE(LoadSceneString(saved, error)) << error;
  EXPECT_EQ(SaveSceneString(), saved);
  EXPECT_EQ(SceneLines(), (std::vector<std::string>{
                              "material M [5703]",
                              "  channel 0: A [1011123]",
                              "    layer 0 (kind 2): link to B [1011123]",
                              "  channel 1: B [1011123]",
                              "    layer 0 (kind 2): link to A [1011123]",
                              "    layer 1 (kind 2): link to B [1011123]",
                              "  channel 3: no shader",
                              "    reflectance 0: link to A [1011123]",
                          }));
}

TEST_F(SceneFileTest, ShowSceneFormat) {
  LoadFixture();
  EXPECT_EQ(SceneLines(), (std::vector<std::string>{
                              "Rig [5140] (selected)",
                              "  #Wobble [1012345]",
                              "  #Phong [5612]",
                              "  Arm [5159]",
                              "    #Wobble.1 [1012345]",
                              "    Hand [5159] (selected)",
                              "      #Wobble.2 [1012345]",
                              "      #Wobble.3 [1012345]",
                              "  Leg [5159]",
                              "Lamp [5102]",
                              "  #Wobble.4 [1012345]",
                              "Floor [5159]",
                              "material Rust [5703] (selected)",
                              "  channel 0: Mix [1011123]",
                              "    layer 0 (kind 2): Grime [1012346]",
                              "    layer 1 (kind 2): link to Chip [1012346]",
                              "    layer 2 (kind 2): empty link",
                              "    layer 3 (kind 2): value 5",
                              "    layer 4 (kind 1)",
                              "  channel 2: no shader",
                              "  channel 3: no shader",
                              "    reflectance 0: Coat [1011123]",
                              "      layer 0 (kind 2): Grime.1 [1012346]",
                              "      layer 1 (kind 2): Inner [1011123]",
                              "        layer 0 (kind 2): Grime.2 [1012346]",
                              "    reflectance 1: Chip [1012346]",
                              "    reflectance 2: link to Cycle [1011123]",
                              "    reflectance 3: empty",
                              "  channel 6: Bump [1011116]",
                              "material Paint [5703]",
                              "  channel 0: Cycle [1011123]",
                              "    layer 0 (kind 2): link to Mix [1011123]",
                              "    layer 1 (kind 2): link to Cycle [1011123]",
                              "videopost Glow [1023456]",
                              "videopost Bloom [1036221]",
                              "videopost Glow.1 [1023456]",
                          }));
  DeleteStep({"Chip"});
  const std::vector<std::string> lines = SceneLines();
  EXPECT_EQ(lines[15], "    layer 1 (kind 2): link to nothing");
}

TEST_F(SceneFileTest, LoadingAddsAnActiveDocumentAndReplacesTheRegistry) {
  EXPECT_EQ(SceneLines(), std::vector<std::string>{"no document"});
  LoadFixture();
  Load(R"({"plugins": [{"id": 7, "type": 1, "name": "Seven"}], "renderSettings": null})");
  EXPECT_EQ(DocumentCount(), 2);
  EXPECT_EQ(ActiveDocumentIndex(), 1);
  EXPECT_EQ(registry->lookup(1012345, 0), nullptr);
  EXPECT_EQ(Name(registry->lookup(7, 1)), "Seven");
  EXPECT_EQ(docs->renderSettings(docs->active()), nullptr);
  EXPECT_EQ(SceneLines(), std::vector<std::string>{"no render settings"});
  ASSERT_TRUE(ActivateDocument(0));
  EXPECT_EQ(Name(docs->firstObject(docs->active())), "Rig");
  // A file without the key gets (empty) render settings, like a new document.
  Load("{}");
  EXPECT_NE(docs->renderSettings(docs->active()), nullptr);
}

TEST_F(SceneFileTest, SelectionCommands) {
  LoadFixture();
  std::string reason;
  EXPECT_TRUE(SelectObjectPath("Rig/Arm", reason));
  EXPECT_FALSE(SelectObjectPath("Rig/Hand", reason));
  EXPECT_EQ(reason, "no object \"Rig/Hand\"");
  EXPECT_FALSE(SelectMaterial("Wood", reason));
  EXPECT_EQ(reason, "no material \"Wood\"");
  EXPECT_TRUE(SelectMaterial("Paint", reason));
  EXPECT_EQ(SelectionLines(),
            (std::vector<std::string>{"active object: Rig/Arm", "active material: Paint",
                                      "selected objects: Rig/Arm", "selected materials: Paint"}));
  DeselectAll();
  EXPECT_EQ(SelectionLines(),
            (std::vector<std::string>{"active object: none", "active material: none",
                                      "selected objects: none", "selected materials: none"}));
}

TEST_F(SceneFileTest, CensusCountsKindsAndKnowsTheRegistry) {
  LoadFixture();
  std::vector<std::string> lines;
  for (const CensusEntry& e : Census())
    lines.push_back(std::string(CensusKindName(e.kind)) + " " + std::to_string(e.typeId) + " x" +
                    std::to_string(e.count) + (e.known ? " known" : " missing"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "object 5102 x1 missing", "object 5140 x1 missing", "object 5159 x4 known",
                       "tag 5612 x1 missing", "tag 1012345 x5 known", "shader 1011116 x1 missing",
                       "shader 1011123 x4 missing", "shader 1012346 x4 known", "videopost 1023456 x2 known",
                       "videopost 1036221 x1 missing", "material 5703 x2 missing"}));
}

// A chain a million objects deep loads, walks, saves, reloads, deletes with
// undo and is destroyed without recursion.
TEST_F(SceneFileTest, MillionLevelChain) {
  constexpr int kDepth = 1000000;
  std::string text = R"({"objects": [)";
  for (int i = 0; i < kDepth; ++i)
    text += R"({"name": "n", "type": 5159, "tags": [{"name": "t", "type": 7}], "children": [)";
  for (int i = 0; i < kDepth; ++i)
    text += "]}";
  text += "]}";
  Load(text);
  EXPECT_EQ(BareWalk(nullptr, 7).objects, size_t(kDepth));
  EXPECT_EQ(BareWalk(nullptr, 7).tagsOfType, size_t(kDepth));
  const std::string saved = SaveSceneString();
  Load(saved);
  EXPECT_EQ(SaveSceneString(), saved);
  EXPECT_EQ(SceneLines().size(), size_t(2 * kDepth));

  const std::string before = saved;
  DeleteStep({"n"}); // the top of the chain, with everything below it
  EXPECT_EQ(BareWalk(nullptr, 7).objects, 0u);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveSceneString(), before);
  CloseAllDocuments();
  EXPECT_EQ(LiveNodeCount(), 0u);
  EXPECT_EQ(BreachCount(), 0u);
}

} // namespace
} // namespace standin::test
