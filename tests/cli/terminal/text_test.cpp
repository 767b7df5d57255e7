// The terminal front ends' pure pieces, case by case: UTF-8 text in cells,
// the cursor, the guard on what is drawn, and the ui's key table. To add a
// case, add a row to the table of its rule.
#include "cli/terminal/keys.h"
#include "cli/terminal/text.h"

#include <clocale>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace standin::test {
namespace {

using namespace standin::cli;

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
    EXPECT_EQ(terminal::Width(c.text), c.width);
    EXPECT_EQ(terminal::Clip(c.text, c.columns), c.clip);
    EXPECT_EQ(terminal::Width(terminal::Pad(c.text, c.width + 3)), c.width + 3)
        << "Pad fills to the cells asked for";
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
    EXPECT_EQ(terminal::Width(c.text), c.width);
    EXPECT_EQ(terminal::Clip(c.text, c.columns), c.clip);
    EXPECT_LE(terminal::Width(terminal::Clip(c.text, c.columns)), c.columns) << "never wider than asked";
  }
  std::string cjk;
  for (int i = 0; i < 15; ++i)
    cjk += "\xe6\xbc\x82";
  for (const std::string& line : terminal::Wrap(cjk, 7))
    EXPECT_LE(terminal::Width(line), 7) << "a wrapped line fits";
  EXPECT_EQ(terminal::Wrap("\xe6\xbc\x82", 1).size(), 1u) << "a line narrower than a character still ends";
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
    EXPECT_EQ(terminal::PreviousPoint(text, c.at), c.previous);
    EXPECT_EQ(terminal::NextPoint(text, c.at), c.next);
  }
}

TEST(TerminalText, DisplayableEscapesAndFitsTheLibrary) {
  EXPECT_EQ(terminal::Displayable("a\x1b[31mb\n", true), "a\\x1b[31mb\\n");
  EXPECT_EQ(terminal::Displayable("K\xc3\xb6rper", true), "K\xc3\xb6rper");
  EXPECT_EQ(terminal::Displayable("K\xc3\xb6rper", false), "K?rper")
      << "a narrow library gets one '?' a code point";
  EXPECT_EQ(terminal::Wrap("one two three\nfour", 7), (std::vector<std::string>{"one two", "three", "four"}));
  EXPECT_EQ(terminal::Wrap("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(terminal::Unescape("A\\nB"), "A\nB");
  EXPECT_EQ(terminal::Unescape("A\\\\nB"), "A\\\\nB") << "an escaped backslash and n is no line break";
  EXPECT_EQ(terminal::Displayable("a\\\\nb\\x1b", true), "a\\\\nb\\x1b")
      << "display text is guarded, not escaped again";
}

// One table drives the keys and their help: what it must hold.
TEST(UiKeys, EveryKeyDoesOneThingAndIsExplained) {
  std::map<int, int> seen; // key -> bindings that claim it
  std::set<terminal::KeyAction> actions;
  for (const terminal::KeyBinding& binding : terminal::KeyTable()) {
    EXPECT_TRUE(actions.insert(binding.action).second) << "one binding per action";
    EXPECT_FALSE(binding.keys.empty());
    for (const int key : binding.keys) {
      ++seen[key];
      EXPECT_EQ(terminal::ActionOf(key), binding.action) << "key " << key;
    }
  }
  for (const auto& [key, count] : seen)
    EXPECT_EQ(count, 1) << "key " << key << " is claimed by two bindings";
  const std::vector<std::string> help = terminal::KeyHelpLines();
  for (const terminal::KeyBinding& binding : terminal::KeyTable()) {
    if (binding.label[0] == '\0')
      continue;
    bool shown = false;
    for (const std::string& line : help)
      shown = shown || line.rfind(std::string("  ") + binding.label, 0) == 0;
    EXPECT_TRUE(shown) << binding.label << " is on the help page";
  }
  EXPECT_EQ(terminal::ActionOf('x'), std::nullopt) << "keys outside the table do nothing";
  EXPECT_EQ(terminal::KeyHints().rfind("? help  q quit", 0), 0u) << terminal::KeyHints();
}

} // namespace
} // namespace standin::test
