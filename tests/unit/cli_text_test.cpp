// The command line's pure pieces, case by case: the escaping every printed
// name goes through, plug-in kind names and the sub-command suggestion (the
// terminal's text and keys: tests/cli/terminal/). To add a case, add a row
// to the table of its rule.
#include "cli/support.h"
#include "core/escape.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace standin::test {
namespace {

using namespace standin::cli;

// Each row gives a raw text with its expected EscapeText and EscapeName forms. The loop holds
// every escaper to the row, then checks that each printed form is plain text, is left alone by
// EscapeControls, and reads back to the raw text.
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
    // Labels each failure with its row's rule, so the failing row can be found among the rest.
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(EscapeText(c.text), c.asText);
    // EscapePath is held to the text column, so it doubles a backslash like any other text.
    EXPECT_EQ(EscapePath(c.text), c.asText) << "on POSIX a backslash is a file name's own character";
    EXPECT_EQ(EscapeName(c.text), c.asName);
    // The quoted form cannot be closed early, because EscapeName escapes a name's own double quote
    // (the Wobble row).
    EXPECT_EQ(QuoteName(c.text), "\"" + c.asName + "\"");
    // UnescapeName reads both forms, so it must accept every escape that EscapeText writes as well
    // as those EscapeName adds.
    for (const std::string& printed : {c.asText, c.asName}) {
      EXPECT_TRUE(IsPlainText(printed)) << printed;
      // Running the guard over escaped output is the identity, so applying it twice never doubles
      // a backslash.
      EXPECT_EQ(EscapeControls(printed), printed) << "the guard leaves an escaped line as it is";
      std::string back, error;
      EXPECT_TRUE(UnescapeName(printed, back, error)) << error;
      // Reading back to the original shows escaping is one-to-one. A literal backslash-n and a
      // real line break print differently, because the first gets its backslash doubled.
      EXPECT_EQ(back, c.text) << "escaping loses nothing: two texts never print alike";
    }
    // For raw text only plainness is checked, not a round trip.
    EXPECT_TRUE(IsPlainText(EscapeControls(c.text))) << "the guard alone makes raw text safe";
  }
}

// Each pair is a text next to the character it imitates. Both escapers must print the two
// differently, or a reader could not tell a name from a forgery.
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
  // The pieces cover the kinds the first test's rows name: a name's structural characters, a
  // backslash, escape-like letters, controls, bidi and separator characters, an invisible mark,
  // and valid and broken UTF-8. Random mixes then put them next to each other.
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
  // Each round has 0 to 11 pieces, since the length is random() % 12, so an empty text is among
  // the cases.
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 12;
    // About one piece in three is a single random byte from 0 to 255, so stray and invalid bytes
    // land between the chosen sequences.
    for (size_t i = 0; i < length; ++i)
      text += random() % 3 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                : pieces[random() % std::size(pieces)];
    // ASSERT stops at the first bad text rather than reporting all 20000 rounds.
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
        // For " #" and "->" the mark is the second character. The byte before it is then the space
        // or dash itself, so any occurrence gives a run of 0 and fails: EscapeName must never
        // leave those pairs adjacent. For the others the mark is the match itself. In A\/B the
        // slash has one backslash before it, an odd run, so it passes.
        const size_t mark = structure[0] == ' ' || structure[0] == '-' ? at + 1 : at;
        size_t run = 0;
        // Stops at the start of the name. An even run means the backslashes escape each other and
        // leave the mark bare.
        while (mark > run && name[mark - 1 - run] == '\\')
          ++run;
        ASSERT_EQ(run % 2, 1u) << "'" << structure << "' unescaped in " << name;
      }
    }
    // substr(0, 1) of an empty name is empty, so an empty text passes. Otherwise the first byte
    // may not be a space, which the first test prints as a hex escape.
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
    // For this reason the expected phrases name the offending character in words, such as 's' or
    // 'q', rather than quoting the escape.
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
    // Comparing parsed values shows that the added escapes stand for the same characters the raw
    // text held.
    EXPECT_EQ(nlohmann::json::parse(shown), nlohmann::json::parse(c.json)) << "read back as the same value";
  }
}

// A cell starting with =, +, - or @ gets a leading apostrophe. A comma or quote wraps the cell in
// quotes with inner quotes doubled. Controls and backslashes are escaped as in EscapeText. Only
// the first character decides a formula, so a=b-c stays. In the formula row the apostrophe comes
// first, and then the inner quotes force quoting.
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
    // The tab row shows that escaping runs before the formula check: the cell starts with a
    // backslash, not a tab, so it gets no apostrophe.
    EXPECT_EQ(CsvCell(c.text), c.cell);
    EXPECT_EQ(CsvPathCell(c.text), c.cell) << "a POSIX path's cell: the same rules";
  }
}

// A text within the limit is returned as it is. A longer one keeps its head and tail around a
// marker that states the bytes cut, and cuts only between code points and whole escapes.
TEST(Escape, ShortenKeepsBothEndsOfALongText) {
  EXPECT_EQ(Shorten("short", 160), "short");
  // 10 << 20 is 10 × 1048576 = 10485760 bytes of k.
  const std::string key = "objects[0]." + std::string(10 << 20, 'k') + ": unknown key";
  const std::string cut = Shorten(key, 160);
  // The check lets the result pass the limit of 160 by up to 59 bytes.
  EXPECT_LT(cut.size(), 220u) << "a ten-megabyte key is cut to a readable length";
  EXPECT_EQ(cut.rfind("objects[0].kkk", 0), 0u) << "the head says where";
  EXPECT_EQ(cut.substr(cut.size() - 13), ": unknown key") << "the tail says what";
  EXPECT_NE(cut.find(" bytes cut) ... "), std::string::npos) << cut;
  // Cut between code points only: what remains is still UTF-8.
  std::string wide;
  // 200 two-byte characters make 400 bytes. An odd limit of 101 would split a character if the cut
  // counted bytes blindly.
  for (int i = 0; i < 200; ++i)
    wide += "\xc3\xb6";
  EXPECT_TRUE(IsPlainText(Shorten(wide, 101)));
  // Nor an escape: no lone backslash is left on either side of the cut.
  for (size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    // EscapeText turns 400 ESC bytes into 1600 bytes of four-byte escapes and three backslashes
    // into six. Shifting by 0 to 7 letters moves every escape offset past the cut point.
    const std::string escaped = std::string(shift, 'a') + EscapeText(std::string(400, '\x1b') + "\\\\\\");
    const std::string cut = Shorten(escaped, 100);
    // The head ends at " ... (" and the tail starts after ") ... ", whose 6 bytes are skipped
    // below.
    const size_t mark = cut.find(" ... (");
    ASSERT_NE(mark, std::string::npos);
    std::string back, error;
    // Both halves must unescape, so neither may end or begin inside an escape.
    EXPECT_TRUE(UnescapeName(cut.substr(0, mark), back, error)) << cut.substr(0, mark);
    EXPECT_TRUE(UnescapeName(cut.substr(cut.find(") ... ") + 6), back, error)) << cut;
  }
}

// ParsePluginKind accepts whole kind names in any case. Plurals, digits, empty text and two-word
// forms give no kind. UnknownSubCommand answers nothing for a known word or --help. It suggests a
// near miss, lists all known words for a far one, and shows the word escaped.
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
  // The list for a far word keeps this order, with "and" before the last.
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
    // An empty said means no answer at all is expected.
    if (c.said[0] == '\0')
      EXPECT_EQ(answer, "");
    else
      EXPECT_NE(answer.find(c.said), std::string::npos) << answer;
  }
}

} // namespace
} // namespace standin::test
