// The command line's pure pieces, case by case: the escaping every printed
// name goes through, the terminal's UTF-8 cells and cursor, the ui's key
// table, plug-in kind names and the sub-command suggestion. To add a case,
// add a row to the table of its rule.
#include "cli/support.h"
#include "cli/terminal_text.h"
#include "cli/ui_keys.h"
#include "core/escape.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace standin::test {
namespace {

using namespace standin::cli;

TEST(Escape, NoNameForgesALineOrDrivesTheTerminal) {
  struct Case {
    const char* rule;
    std::string text, escaped;
  };
  const Case cases[] = {
      {"plain text stays", "Drift Dynamics", "Drift Dynamics"},
      {"UTF-8 stays", "K\xc3\xb6rper \xe2\x9c\x93", "K\xc3\xb6rper \xe2\x9c\x93"},
      {"a line break cannot start a forged line", "A\nbreach: x", "A\\nbreach: x"},
      {"carriage return and tab by name", "a\rb\tc", "a\\rb\\tc"},
      {"ESC and the other C0 controls as \\xNN", "\x1b[2J\x07", "\\x1b[2J\\x07"},
      {"NUL is seen, not cut", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 controls (CSI as U+009B)",
       "a\xc2\x9b"
       "2J",
       "a\\u009b2J"},
      {"bidi overrides reorder what is read",
       "abc\xe2\x80\xae"
       "def",
       "abc\\u202edef"},
      {"bytes that are not UTF-8", "a\xff\xc3", "a\\xff\\xc3"},
      {"an overlong form is not UTF-8", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate is not UTF-8", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"a backslash stays", "C:\\scenes", "C:\\scenes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(EscapeControls(c.text), c.escaped);
    EXPECT_EQ(IsPlainText(c.text), c.text == c.escaped) << "IsPlainText agrees with EscapeControls";
    EXPECT_EQ(EscapeControls(c.escaped), c.escaped) << "escaping twice changes nothing";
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
