// The command line's pure pieces, case by case: the escaping every printed
// name goes through, the terminal's UTF-8 cells and cursor, the ui's key
// table, plug-in kind names and the sub-command suggestion. To add a case,
// add a row to the table of its rule.
#include "cli/support.h"
#include "cli/terminal_text.h"
#include "cli/ui_keys.h"
#include "core/escape.h"

#include <clocale>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

namespace standin::test {
namespace {

using namespace standin::cli;

TEST(Escape, NoNameForgesALineOrDrivesTheTerminal) {
  struct Case {
    const char* rule;
    std::string text;
    std::string asText; // EscapeText
    std::string asName; // EscapeName
  };
  const Case cases[] = {
      {"plain text stays", "Drift Dynamics", "Drift Dynamics", "Drift Dynamics"},
      {"UTF-8 stays", "K\xc3\xb6rper \xe2\x9c\x93", "K\xc3\xb6rper \xe2\x9c\x93",
       "K\xc3\xb6rper \xe2\x9c\x93"},
      {"a line break cannot start a forged line", "A\nbreach: x", "A\\nbreach: x", "A\\nbreach: x"},
      {"carriage return and tab by name", "a\rb\tc", "a\\rb\\tc", "a\\rb\\tc"},
      {"ESC and the other C0 controls as \\xNN", "\x1b[2J\x07", "\\x1b[2J\\x07", "\\x1b[2J\\x07"},
      {"NUL is seen, not cut", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
      {"C1 controls (CSI as U+009B)",
       "a\xc2\x9b"
       "2J",
       "a\\u009b2J", "a\\u009b2J"},
      {"bidi overrides reorder what is read",
       "abc\xe2\x80\xae"
       "def",
       "abc\\u202edef", "abc\\u202edef"},
      {"bidi isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069", "\\u2066x\\u2069"},
      {"bidi marks: left-to-right, right-to-left, Arabic letter mark",
       "a\xe2\x80\x8e"
       "b\xe2\x80\x8f"
       "c\xd8\x9c",
       "a\\u200eb\\u200fc\\u061c", "a\\u200eb\\u200fc\\u061c"},
      {"line and paragraph separators break lines in some readers",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u2028b\\u2029", "a\\u2028b\\u2029"},
      {"zero-width space and byte order mark are invisible",
       "a\xe2\x80\x8b"
       "b\xef\xbb\xbf",
       "a\\u200bb\\ufeff", "a\\u200bb\\ufeff"},
      {"bytes that are not UTF-8", "a\xff\xc3", "a\\xff\\xc3", "a\\xff\\xc3"},
      {"an overlong form is not UTF-8", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
      {"a surrogate is not UTF-8", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"a backslash starts every escape, so one of the text's own is doubled", "C:\\scenes", "C:\\\\scenes",
       "C:\\\\scenes"},
      {"a backslash and n is not a line break", "a\\nb", "a\\\\nb", "a\\\\nb"},
      {"a text that looks escaped prints escaped again", "a\\x1b", "a\\\\x1b", "a\\\\x1b"},
      {"a name's slash is not a path separator", "A/B", "A/B", "A\\/B"},
      {"a name's # is not a tag marker", "Set #Phong", "Set #Phong", "Set \\#Phong"},
      {"a name's -> is not a move", "A -> B", "A -> B", "A -\\> B"},
      {"a name's | is not a cell separator", "a | b", "a | b", "a \\| b"},
      {"a name's quote cannot close its quotes", "Wobble\"), 5612 (tag", "Wobble\"), 5612 (tag",
       "Wobble\\\"), 5612 (tag"},
      {"a space that starts a name is not indentation", "  Floor", "  Floor", "\\x20 Floor"},
      {"spaces inside and at the end stay", "a b ", "a b ", "a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(EscapeText(c.text), c.asText);
    EXPECT_EQ(EscapeName(c.text), c.asName);
    EXPECT_EQ(QuoteName(c.text), "\"" + c.asName + "\"");
    for (const std::string& printed : {c.asText, c.asName}) {
      EXPECT_TRUE(IsPlainText(printed)) << printed;
      EXPECT_EQ(EscapeControls(printed), printed) << "the guard leaves an escaped line as it is";
      std::string back, error;
      EXPECT_TRUE(UnescapeName(printed, back, error)) << error;
      EXPECT_EQ(back, c.text) << "escaping loses nothing: two texts never print alike";
    }
    EXPECT_TRUE(IsPlainText(EscapeControls(c.text))) << "the guard alone makes raw text safe";
  }
}

TEST(Escape, LookAlikesPrintDifferently) {
  // Pairs a reader must tell apart; the second is what the first imitates.
  const std::pair<std::string, std::string> pairs[] = {
      {"a\\nb", "a\nb"}, {"a\\x1b", "a\x1b"}, {"a\\u202e", "a\xe2\x80\xae"},
      {"A/B", "A\\/B"},  {"\\x20A", " A"},    {"a\\\\", "a\\"},
  };
  for (const auto& [one, other] : pairs) {
    SCOPED_TRACE(one);
    EXPECT_NE(EscapeText(one), EscapeText(other));
    EXPECT_NE(EscapeName(one), EscapeName(other));
  }
}

// Whatever bytes a name holds: the escaped text is safe, the guard leaves it
// alone, and it reads back as the name (so no two names print alike).
TEST(Escape, AnyBytesEscapeSafelyAndReadBack) {
  std::mt19937 random(20250101); // fixed: a failure repeats
  const std::string pieces[] = {"\\",
                                "/",
                                "#",
                                ">",
                                "|",
                                "\"",
                                " ",
                                "n",
                                "x1b",
                                "\n",
                                "\x1b",
                                "\x7f",
                                "\xc2\x9b",
                                "\xe2\x80\xae",
                                "\xe2\x80\xa8",
                                "\xef\xbb\xbf",
                                "\xc3\xb6",
                                "\xff",
                                "\xe2"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 12;
    for (size_t i = 0; i < length; ++i)
      text += random() % 3 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                : pieces[random() % std::size(pieces)];
    for (const std::string& printed : {EscapeText(text), EscapeName(text)}) {
      ASSERT_TRUE(IsPlainText(printed)) << printed;
      ASSERT_EQ(EscapeControls(printed), printed);
      std::string back, error;
      ASSERT_TRUE(UnescapeName(printed, back, error)) << printed << ": " << error;
      ASSERT_EQ(back, text) << printed;
    }
    const std::string name = EscapeName(text);
    for (const char* structure : {"/", " #", "->", "|", "\""}) {
      // Each of these, where it appears, is escaped: preceded by an odd
      // run of backslashes.
      for (size_t at = name.find(structure); at != std::string::npos; at = name.find(structure, at + 1)) {
        const size_t mark = structure[0] == ' ' || structure[0] == '-' ? at + 1 : at;
        size_t run = 0;
        while (mark > run && name[mark - 1 - run] == '\\')
          ++run;
        ASSERT_EQ(run % 2, 1u) << "'" << structure << "' unescaped in " << name;
      }
    }
    ASSERT_NE(name.substr(0, 1), " ") << "no leading space";
  }
}

TEST(Escape, UnescapeNameRefusesWhatNoEscapeWrites) {
  struct Case {
    const char* printed;
    const char* said;
  };
  const Case cases[] = {
      {"C:\\scenes", "a backslash before 's' starts no escape"},
      {"a\\", "a backslash at the end starts no escape"},
      {"\\q", "a backslash before 'q' starts no escape"},
      {"\\x1", "escape of two hex digits"},
      {"\\xzz", "escape of two hex digits"},
      {"\\u12", "escape of four hex digits"},
      {"\\ud800", "escape of four hex digits (not a surrogate)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    std::string name, error;
    EXPECT_FALSE(UnescapeName(c.printed, name, error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(error.find('\\'), std::string::npos) << "printed escaped, a backslash would read doubled";
  }
}

TEST(Escape, JsonTextShowsHiddenCharactersEscaped) {
  struct Case {
    const char* rule;
    std::string json, shown;
  };
  const Case cases[] = {
      {"plain JSON stays", R"({"name":"Drift \"D\"","n":1})", R"({"name":"Drift \"D\"","n":1})"},
      {"UTF-8 stays", "[\"K\xc3\xb6rper\"]", "[\"K\xc3\xb6rper\"]"},
      {"a bidi override", "[\"S\xe2\x80\xae\"]", "[\"S\\u202e\"]"},
      {"a C1 control",
       "[\"a\xc2\x9b"
       "2J\"]",
       "[\"a\\u009b2J\"]"},
      {"DEL, which JSON writers leave raw", "[\"a\x7f\"]", "[\"a\\u007f\"]"},
      {"separators and invisible characters", "[\"\xe2\x80\xa8\xef\xbb\xbf\xe2\x80\x8b\"]",
       "[\"\\u2028\\ufeff\\u200b\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string shown = EscapeJsonText(c.json);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(IsPlainText(shown));
    EXPECT_EQ(nlohmann::json::parse(shown), nlohmann::json::parse(c.json)) << "read back as the same value";
  }
}

TEST(Escape, CsvCellsAreNeverFormulas) {
  struct Case {
    const char* rule;
    std::string text, cell;
  };
  const Case cases[] = {
      {"plain text stays", "Drift Dynamics", "Drift Dynamics"},
      {"a formula", "=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"plus", "+1+cmd", "'+1+cmd"},
      {"minus: a name, not a number", "-2+3", "'-2+3"},
      {"at", "@SUM(A1)", "'@SUM(A1)"},
      {"a tab, escaped, cannot start a cell", "\t=1", "\\t=1"},
      {"a carriage return likewise", "\r=1", "\\r=1"},
      {"a leading quote is doubled, so a reader drops exactly one", "'=1", "''=1"},
      {"a formula character later is text", "a=b-c", "a=b-c"},
      {"a comma quotes", "a,b", "\"a,b\""},
      {"a quote is doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"control characters escaped as everywhere", "a\nb", "a\\nb"},
      {"a backslash likewise", "a\\nb", "a\\\\nb"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(CsvCell(c.text), c.cell);
  }
}

TEST(Escape, ShortenKeepsBothEndsOfALongText) {
  EXPECT_EQ(Shorten("short", 160), "short");
  const std::string key = "objects[0]." + std::string(10 << 20, 'k') + ": unknown key";
  const std::string cut = Shorten(key, 160);
  EXPECT_LT(cut.size(), 220u) << "a ten-megabyte key is cut to a readable length";
  EXPECT_EQ(cut.rfind("objects[0].kkk", 0), 0u) << "the head says where";
  EXPECT_EQ(cut.substr(cut.size() - 13), ": unknown key") << "the tail says what";
  EXPECT_NE(cut.find(" bytes cut) ... "), std::string::npos) << cut;
  // Cut between code points only: what remains is still UTF-8.
  std::string wide;
  for (int i = 0; i < 200; ++i)
    wide += "\xc3\xb6";
  EXPECT_TRUE(IsPlainText(Shorten(wide, 101)));
  // Nor an escape: no lone backslash is left on either side of the cut.
  for (size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    const std::string escaped = std::string(shift, 'a') + EscapeText(std::string(400, '\x1b') + "\\\\\\");
    const std::string cut = Shorten(escaped, 100);
    const size_t mark = cut.find(" ... (");
    ASSERT_NE(mark, std::string::npos);
    std::string back, error;
    EXPECT_TRUE(UnescapeName(cut.substr(0, mark), back, error)) << cut.substr(0, mark);
    EXPECT_TRUE(UnescapeName(cut.substr(cut.find(") ... ") + 6), back, error)) << cut;
  }
}

TEST(TerminalText, CellsAndCuts) {
  struct Case {
    const char* rule;
    std::string text;
    int width;
    int columns;      // for Clip
    std::string clip; // Clip(text, columns)
  };
  const Case cases[] = {
      {"ASCII: a cell a byte", "Vase", 4, 2, "Va"},
      {"two-byte code points take one cell", "K\xc3\xb6rper", 6, 2, "K\xc3\xb6"},
      {"three-byte code points take one cell", "\xe2\x9c\x93\xe2\x9c\x93", 2, 1, "\xe2\x9c\x93"},
      {"a cut never splits a code point", "\xc3\xb6\xc3\xb6\xc3\xb6", 3, 2, "\xc3\xb6\xc3\xb6"},
      {"more room than text", "ab", 2, 10, "ab"},
      {"no room", "ab", 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ui::Width(c.text), c.width);
    EXPECT_EQ(ui::Clip(c.text, c.columns), c.clip);
    EXPECT_EQ(ui::Width(ui::Pad(c.text, c.width + 3)), c.width + 3) << "Pad fills to the cells asked for";
  }
}

// Under a UTF-8 locale (the ui sets the user's), a character takes the cells
// the terminal gives it: a row of CJK names must not run past the screen's
// edge, where curses would wrap it onto the next row.
TEST(TerminalText, WideCharactersTakeTheirCells) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    GTEST_SKIP() << "no C.UTF-8 locale";
  struct Case {
    const char* rule;
    std::string text;
    int width;
    int columns;      // for Clip
    std::string clip; // Clip(text, columns)
  };
  const Case cases[] = {
      {"CJK takes two cells", "\xe6\xbc\x82\xe7\xa7\xbb", 4, 4, "\xe6\xbc\x82\xe7\xa7\xbb"},
      {"a wide character that would cross the edge is left out", "a\xe6\xbc\x82", 3, 2, "a"},
      {"an emoji takes two cells", "\xf0\x9f\x98\x80!", 3, 2, "\xf0\x9f\x98\x80"},
      {"a combining mark takes none and stays with its letter", "e\xcc\x81x", 2, 1, "e\xcc\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ui::Width(c.text), c.width);
    EXPECT_EQ(ui::Clip(c.text, c.columns), c.clip);
    EXPECT_LE(ui::Width(ui::Clip(c.text, c.columns)), c.columns) << "never wider than asked";
  }
  std::string cjk;
  for (int i = 0; i < 15; ++i)
    cjk += "\xe6\xbc\x82";
  for (const std::string& line : ui::Wrap(cjk, 7))
    EXPECT_LE(ui::Width(line), 7) << "a wrapped line fits";
  EXPECT_EQ(ui::Wrap("\xe6\xbc\x82", 1).size(), 1u) << "a line narrower than a character still ends";
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(TerminalText, TheCursorStepsOverWholeCodePoints) {
  const std::string text = "a\xc3\xb6\xe2\x9c\x93z"; // a ö ✓ z: starts at 0, 1, 3, 6
  struct Case {
    size_t at, previous, next;
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, 3}, {3, 1, 6}, {6, 3, 7}, {7, 6, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(ui::PreviousPoint(text, c.at), c.previous);
    EXPECT_EQ(ui::NextPoint(text, c.at), c.next);
  }
}

TEST(TerminalText, DisplayableEscapesAndFitsTheLibrary) {
  EXPECT_EQ(ui::Displayable("a\x1b[31mb\n", true), "a\\x1b[31mb\\n");
  EXPECT_EQ(ui::Displayable("K\xc3\xb6rper", true), "K\xc3\xb6rper");
  EXPECT_EQ(ui::Displayable("K\xc3\xb6rper", false), "K?rper")
      << "a narrow library gets one '?' a code point";
  EXPECT_EQ(ui::Wrap("one two three\nfour", 7), (std::vector<std::string>{"one two", "three", "four"}));
  EXPECT_EQ(ui::Wrap("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(ui::Unescape("A\\nB"), "A\nB");
  EXPECT_EQ(ui::Unescape("A\\\\nB"), "A\\\\nB") << "an escaped backslash and n is no line break";
  EXPECT_EQ(ui::Displayable("a\\\\nb\\x1b", true), "a\\\\nb\\x1b")
      << "display text is guarded, not escaped again";
}

// One table drives the keys and their help: what it must hold.
TEST(UiKeys, EveryKeyDoesOneThingAndIsExplained) {
  std::map<int, int> seen; // key -> bindings that claim it
  std::set<ui::KeyAction> actions;
  for (const ui::KeyBinding& binding : ui::KeyTable()) {
    EXPECT_TRUE(actions.insert(binding.action).second) << "one binding per action";
    EXPECT_FALSE(binding.keys.empty());
    for (const int key : binding.keys) {
      ++seen[key];
      EXPECT_EQ(ui::ActionOf(key), binding.action) << "key " << key;
    }
  }
  for (const auto& [key, count] : seen)
    EXPECT_EQ(count, 1) << "key " << key << " is claimed by two bindings";
  const std::vector<std::string> help = ui::KeyHelpLines();
  for (const ui::KeyBinding& binding : ui::KeyTable()) {
    if (binding.label[0] == '\0')
      continue;
    bool shown = false;
    for (const std::string& line : help)
      shown = shown || line.rfind(std::string("  ") + binding.label, 0) == 0;
    EXPECT_TRUE(shown) << binding.label << " is on the help page";
  }
  EXPECT_EQ(ui::ActionOf('x'), std::nullopt) << "keys outside the table do nothing";
  EXPECT_EQ(ui::KeyHints().rfind("? help  q quit", 0), 0u) << ui::KeyHints();
}

TEST(Arguments, KindNamesAndSubCommands) {
  struct KindCase {
    const char* text;
    std::optional<int32_t> kind;
  };
  const KindCase kinds[] = {{"tag", 0}, {"Tag", 0},   {"SHADER", 1}, {"object", 2},      {"Videopost", 3},
                            {"0", {}},  {"tags", {}}, {"", {}},      {"post effect", {}}};
  for (const KindCase& c : kinds) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePluginKind(c.text), c.kind);
  }
  const std::vector<std::string> known = {"run", "ui", "census", "clean"};
  struct WordCase {
    const char* word;
    const char* said; // part of the answer; "" for none
  };
  const WordCase words[] = {
      {"clean", ""},
      {"--help", ""},
      {"clena", "did you mean 'clean'?"},
      {"cencus", "did you mean 'census'?"},
      {"rnu", "did you mean 'run'?"},
      {"frobnicate", "unknown sub-command 'frobnicate' ('standin --help' lists run, ui, census and clean)"},
      {"x\ny", "'x\\ny'"},
  };
  for (const WordCase& c : words) {
    SCOPED_TRACE(c.word);
    const std::string answer = UnknownSubCommand(c.word, known);
    if (c.said[0] == '\0')
      EXPECT_EQ(answer, "");
    else
      EXPECT_NE(answer.find(c.said), std::string::npos) << answer;
  }
}

} // namespace
} // namespace standin::test
