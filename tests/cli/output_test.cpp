// What the command line prints: no scene can forge an output line or drive
// the terminal (names are escaped wherever they are printed), an error that
// quotes a huge key stays readable, -j N prints what -j 1 prints, -q keeps
// stderr to errors, and colour only on a terminal without NO_COLOR.
#include "cli_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace standin::test {
namespace {

// Names with a line break that would forge a host line, terminal controls, a
// carriage return and a bidi override.
const char* kForgedScene = R"({
  "plugins": [ {"id": 7, "type": 6, "name": "Wob\nbreach: forged"} ],
  "objects": [ {"name": "Evil\nbreach: forged", "type": 5159, "selected": true,
                "tags": [ {"name": "T\u001b[2J", "type": 1057311}, {"name": "W\r", "type": 7} ]} ],
  "materials": [ {"name": "M\u0007", "type": 5703, "channels": {"0": {"name": "S\u202e", "type": 1060007}}} ],
  "renderSettings": {"videoposts": [ {"name": "V\nmessage(48): forged", "type": 1036221} ]} })";

// True when `text` holds no control character but the line ends (`\r\n`
// with `crlf`).
::testing::AssertionResult Clean(const std::string& text, bool crlf = false) {
  // Each byte is checked on its own, so a multi-byte UTF-8 character passes here; the tests that
  // forbid raw bidi or other hidden characters search for their bytes separately.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A '\r' is allowed only with crlf and only when a '\n' follows it: "a\r\n" passes, but a lone
    // "W\r", or a '\r' as the last byte, fails because there is no next byte to check.
    const bool lineEnd = c == '\n' || (crlf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((c < 0x20 && !lineEnd) || c == 0x7f)
      return ::testing::AssertionFailure() << "control byte " << int(c) << " at " << i << " in\n" << text;
  }
  // A forged line needs a real line break directly before the forged text; the escaped form
  // "\\nbreach" has a backslash there, so it never matches.
  if (text.find("\nbreach: forged") != std::string::npos ||
      text.find("\nmessage(48): forged") != std::string::npos)
    return ::testing::AssertionFailure() << "a forged line in\n" << text;
  return ::testing::AssertionSuccess();
}

TEST(Output, NamesAreEscapedWhereverTheyArePrinted) {
  CliDir dir;
  const std::string scene = dir.Write("forged.json", kForgedScene);
  // The script runs the same set and press steps that the ui line-mode case types, with show
  // commands before and after, so one run covers scene, selection and list printing.
  const std::string script = dir.Write("show.script", "show scene\nshow selection\nopen\nset 1005 1057311\n"
                                                      "press 1002\nshow list\n");
  struct Case {
    const char* where;
    std::vector<std::string> args;
    std::string input;
    std::string shown; // in stdout, escaped
    // Set only for the csv case, whose rows end in CRLF, so Clean lets a '\r' through before each
    // '\n'.
    bool crlf = false;
  };
  const Case cases[] = {
      {"show scene", {"run", scene, script}, "", "Evil\\nbreach: forged [5159] (selected)"},
      {"show scene: tags", {"run", scene, script}, "", "#T\\x1b[2J [1057311]"},
      {"show selection", {"run", scene, script}, "", "active material: none"},
      {"show selection: paths", {"run", scene, script}, "", "selected objects: Evil\\nbreach: forged"},
      {"show list", {"run", scene, script}, "", "Evil\\nbreach: forged | T\\x1b[2J"},
      {"ui line mode",
       {"ui", scene},
       "set 1005 1057311\npress 1002\nquit\n",
       "0  Evil\\nbreach: forged | T\\x1b[2J"},
      {"clean's names", {"clean", scene, "--missing", "-n"}, "", "    Evil\\nbreach: forged #T\\x1b[2J\n"},
      {"clean's shader path", {"clean", scene, "--missing", "-n"}, "", "    M\\x07 / channel 0: S\\u202e\n"},
      {"clean's videoposts", {"clean", scene, "--missing", "-n"}, "", "    V\\nmessage(48): forged\n"},
      {"census text", {"census", scene}, "", "Wob\\nbreach: forged"},
      {"census csv",
       {"census", "--format", "csv", scene},
       "",
       "type," + scene + ",tag,7,1,true,1,Wob\\nbreach: forged,W\\r\r\n", // name, then the nodes' name
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // The input goes to the program's stdin, which is how the ui case feeds its commands.
    const CliResult result = RunStandin(c.args, dir, c.input);
    // A hostile name must still give exit status 0.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Clean(result.out, c.crlf));
    EXPECT_TRUE(Clean(result.err));
    // Finding the escaped fragment shows the name was printed, and not just dropped, as well as
    // escaped.
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
  }
}

// Names that imitate the output's structure (a path, a tag, a move, a list
// cell, quotes, indentation) or each other (a backslash and n beside a line
// break), and characters that hide or reorder text.
const char* kLookAlikeScene = R"json({
  "plugins": [ {"id": 5140, "type": 5, "name": "Null"}, {"id": 5159, "type": 5, "name": "Cube"},
               {"id": 5612, "type": 6, "name": "Phong"}, {"id": 5703, "type": 7, "name": "Material"} ],
  "objects": [
    {"name": "Set", "type": 5140, "children": [ {"name": "Vase", "type": 5159} ]},
    {"name": "Set/Vase", "type": 1049012, "selected": true,
     "children": [ {"name": "C -> D", "type": 5159}, {"name": "#Phong", "type": 5159} ]},
    {"name": "O #P", "type": 5159, "tags": [ {"name": "a\\nb", "type": 4000001}, {"name": "a\nb", "type": 4000001},
       {"name": "Wobble\"), 5612 (tag, nodes: \"Phong", "type": 4000002},
       {"name": "=HYPERLINK(\"http://x\",\"y\")",
           "type" : 4000003
}, {"name": "-2+3", "type": 4000004},
       {"name": "x\u2028y\u200e\u200f\u061c\u200b\ufeff\u202e\u009b", "type": 4000005} ]
},
    {"name": "  + tag Set #T [5612]", "type": 1049012}
  ],
  "materials": [ {"name": "M / channel 0: X", "type": 5703, "channels": {"0": {"name": "S | T", "type": 1060007}}} ],
  "renderSettings": {
  "videoposts" : [ {"name" : "V\\", "type" : 1036221} ]
}
})json";

// The hidden characters of the scene above, as the scene holds them.
const std::string kHidden =
    "x\xe2\x80\xa8y\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c\xe2\x80\x8b\xef\xbb\xbf\xe2\x80\xae\xc2\x9b";

TEST(Output, NamesCannotPassForStructureOrForEachOther) {
  CliDir dir;
  const std::string scene = dir.Write("look.json", kLookAlikeScene);
  // The select lines use the names as printed: "Set\/Vase/C -\> D" in the file names the child "C
  // -> D" of the object "Set/Vase". An escaped '/' belongs to a name, and a bare '/' separates the
  // path's parts.
  const std::string script = dir.Write(
      "show.script", "show scene\nshow selection\nselect object Set\\/Vase/C -\\> D\nshow selection\n"
                     "select material M \\/ channel 0: X\nshow selection\nopen\nset 1005 4000001\n"
                     "press 1002\nshow list\n");
  // The shared dry run of clean --missing, so nothing is written.
  const std::vector<std::string> dryRun = {"clean", scene, "--missing", "-n"};
  struct Case {
    const char* rule;
    std::vector<std::string> args;
    std::string input;
    std::string shown; // in stdout
  };
  // Most fragments start with "\n" so that they match only at the start of a line. For example,
  // the tag named with a real backslash and 'n' prints as #a\\nb, and the tag with a line break
  // prints as #a\nb, so the two stay distinct.
  const Case cases[] = {
      // clean's lines: a name's '/' is no path separator, its '#' no tag, its '->' no move.
      {"an object named like a path", dryRun, "", "\n    Set\\/Vase\n"},
      {"a tag on an object whose name holds ' #'", dryRun, "", "\n    O \\#P #a\\\\nb\n"},
      {"a backslash and n is not the line break beside it", dryRun, "", "\n      #a\\nb\n"},
      {"a name imitating a nested line keeps its own indentation", dryRun, "",
       "\n    \\x20 + tag Set \\#T [5612]\n"},
      {"a move of a name holding '->'", dryRun, "", "\n    Set\\/Vase/C -\\> D -> C -\\> D (moves up)\n"},
      {"a material named like a shader's place", dryRun, "",
       "\n    M \\/ channel 0: X / channel 0: S \\| T\n"},
      {"a name ending in a backslash", dryRun, "", "\n    V\\\\\n"},
      {"hidden characters in clean's lines", dryRun, "",
       "#x\\u2028y\\u200e\\u200f\\u061c\\u200b\\ufeff\\u202e\\u009b\n"},
      // The census's summary line: no name can close its quotes.
      {"census: a name cannot forge the summary",
       {"census", scene},
       "",
       "4000002 (tag, nodes: \"Wobble\\\"), 5612 (tag, nodes: \\\"Phong\"), "},
      {"census: names are escaped in the table",
       {"census", scene},
       "",
       "nodes: \"\\x20 + tag Set \\#T [5612]\"\n"},
      // The script's printing.
      {"show scene: an object named like a tag", {"run", scene, script}, "", "\n  \\#Phong [5159]\n"},
      {"show scene: look-alike tags",
       {"run", scene, script},
       "",
       "\n  #a\\\\nb [4000001]\n  #a\\nb [4000001]\n"},
      {"show scene: a name imitating indentation",
       {"run", scene, script},
       "",
       "\n\\x20 + tag Set \\#T [5612] [1049012]\n"},
      {"show selection: a path whose names hold '/'",
       {"run", scene, script},
       "",
       "\nselected objects: Set\\/Vase\n"},
      {"select object takes the path as it is printed",
       {"run", scene, script},
       "",
       "\nactive object: Set\\/Vase/C -\\> D\n"},
      {"select material likewise", {"run", scene, script}, "", "\nactive material: M \\/ channel 0: X\n"},
      {"show list: a cell cannot end early",
       {"run", scene, script},
       "",
       "\nO \\#P | a\\\\nb\nO \\#P | a\\nb\n"},
      {"ui line mode", {"ui", scene}, "set 1005 4000001\npress 1002\nquit\n", "0  O \\#P | a\\\\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const CliResult result = RunStandin(c.args, dir, c.input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Clean(result.out));
    EXPECT_TRUE(Clean(result.err));
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
    // Clean looks only at ASCII bytes, so a raw bidi override in stdout is searched for here.
    EXPECT_EQ(result.out.find("\xe2\x80\xae"), std::string::npos) << "no raw bidi override";
  }
}

TEST(Output, JsonShowsHiddenCharactersEscapedAndReadsBackTheSame) {
  CliDir dir;
  const std::string scene = dir.Write("look.json", kLookAlikeScene);
  const std::string report = dir / "report.json";
  const CliResult census = RunStandin({"census", "--format", "json", scene}, dir);
  // The same scene in both json writers: census's stdout and clean's --report file.
  const CliResult clean = RunStandin({"clean", scene, "--missing", "-n", "--report", report}, dir);
  ASSERT_EQ(census.status, 0) << census.err;
  ASSERT_EQ(clean.status, 0) << clean.err;
  // The rules below hold for both documents.
  for (const std::string& json : {census.out, ReadFile(report)}) {
    EXPECT_TRUE(Clean(json));
    for (const char* raw : {"\xe2\x80\xa8", "\xe2\x80\xae", "\xc2\x9b", "\xef\xbb\xbf", "\xe2\x80\x8b"})
      EXPECT_EQ(json.find(raw), std::string::npos) << "a hidden character is written raw in\n" << json;
    EXPECT_NE(json.find("x\\u2028y\\u200e\\u200f\\u061c\\u200b\\ufeff\\u202e\\u009b"), std::string::npos)
        << json;
  }
  const nlohmann::json types = nlohmann::json::parse(census.out)["files"][0]["types"];
  // Returns the nodeName of the type with this id. An absent id gives "(none)", so the EXPECT_EQ
  // below fails with a readable value instead of an empty one.
  const auto named = [&](int id) {
    for (const nlohmann::json& type : types)
      if (type["id"] == id)
        return type["nodeName"].get<std::string>();
    return std::string("(none)");
  };
  EXPECT_EQ(named(4000005), kHidden) << "the census's json reads back as the scene's name";
  const nlohmann::json runs = nlohmann::json::parse(ReadFile(report))["files"][0]["runs"];
  bool found = false;
  for (const nlohmann::json& run : runs)
    for (const nlohmann::json& node : run["nodes"])
      found = found || node["name"] == kHidden;
  EXPECT_TRUE(found) << "the report reads back as the scene's name";
}

TEST(Output, CsvCellsAreNeverFormulasAndNumbersStayNumbers) {
  CliDir dir;
  const std::string scene = dir.Write("look.json", kLookAlikeScene);
  // A second copy of the scene, whose file name starts with '='.
  dir.Write("=cmd.json", kLookAlikeScene);
  const std::string formula = "=cmd.json"; // relative: the file's cell starts with '='
  const CliResult csv = RunStandin({"census", "--format", "csv", scene, formula}, dir, "",
                                   {.env = {}, .fileSizeLimit = -1, .inDir = true});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_TRUE(Clean(csv.out, true));
  struct Case {
    const char* rule;
    std::string row; // a whole line of the csv
  };
  const Case cases[] = {
      {"a formula gets a quote in front, inside RFC 4180 quoting",
       "total,,tag,4000003,2,false,2,,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n"},
      {"a leading minus in a text cell", "total,,tag,4000004,2,false,2,,'-2+3\r\n"},
      {"a file name is a text cell too", "type,'" + formula + ",tag,4000003,1,false,1,,"},
      {"a backslash is escaped as everywhere", "total,,videopost,1036221,2,false,2,,V\\\\\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_NE(csv.out.find(c.row), std::string::npos) << csv.out;
  }
  // Each cell a spreadsheet reads (outside quotes) starts with no formula
  // character; the numeric columns hold the program's numbers.
  std::istringstream lines(csv.out);
  std::string line;
  // The first line is the header and is skipped.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::vector<std::string> cells;
    std::string cell;
    // quoted flips at every '"'. A doubled quote "" inside a cell flips it twice, leaving the
    // state as it was, so RFC 4180 escaping splits correctly.
    bool quoted = false;
    for (const char c : line) {
      if (c == '"')
        quoted = !quoted;
      // An unquoted comma ends a cell. '\r' is dropped so the last cell has no CR of the CRLF.
      if (c == ',' && !quoted) {
        cells.push_back(cell);
        cell.clear();
      } else if (c != '\r') {
        cell += c;
      }
    }
    cells.push_back(cell);
    // Every row, the formula ones included, must split into exactly 9 cells.
    ASSERT_EQ(cells.size(), 9u);
    for (std::string text : cells) {
      // The opening quote of a quoted cell is skipped, so the check sees the cell's first
      // character: "'=HYPERLINK... gives ', not '='.
      if (!text.empty() && text[0] == '"')
        text = text.substr(1);
      EXPECT_TRUE(text.empty() || std::string("=+-@\t\r").find(text[0]) == std::string::npos) << text;
    }
    // Columns 3, 4 and 6 hold ids and counts, for example 4000003, 2 and 2. They must be digits
    // only, so no leading quote is ever added to them. An empty cell also passes.
    for (const size_t column : {3u, 4u, 6u})
      EXPECT_EQ(cells[column].find_first_not_of("0123456789"), std::string::npos) << cells[column];
  }
}

// On POSIX a backslash is a file name's own character (only Windows takes it
// as a separator): a path holding one prints it doubled, as a name would,
// however the file was named or found.
TEST(Output, APosixFileNameKeepsItsBackslashEscaped) {
  CliDir dir;
  // The C++ literal "a\\b" makes a file name with one real backslash inside it.
  dir.Write("scenes/a\\b.json", ReadFile(Example("studio.json")));
  const RunSettings inDir = {.env = {}, .fileSizeLimit = -1, .inDir = true};
  struct Case {
    const char* rule;
    std::vector<std::string> args;
    std::string shown; // in stdout
  };
  // Each expected text has the backslash doubled (scenes/a\\b.json as printed), whether the path
  // was typed or found by walking "scenes".
  const Case cases[] = {
      {"typed", {"census", "scenes/a\\b.json"}, "scenes/a\\\\b.json\n"},
      {"found by walking a folder", {"census", "scenes"}, "scenes/a\\\\b.json\n"},
      {"a csv cell", {"census", "--format", "csv", "scenes"}, ",scenes/a\\\\b.json,"},
      {"clean's line", {"clean", "scenes", "--missing", "-n"}, "scenes/a\\\\b.json: would remove"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const CliResult result = RunStandin(c.args, dir, "", inDir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
  }
}

TEST(Output, ScriptErrorsAreEscapedAsUiLineModeDoes) {
  CliDir dir;
  const std::string scene = dir.Write("studio.json", ReadFile(Example("studio.json")));
  // The script's file name itself holds ESC and the bidi override, so the error's FILE part has to
  // be escaped too.
  const std::string file = "scr\x1bipt\xe2\x80\xae";
  // The full path as the error prints it, with the two characters escaped.
  const std::string escapedName = dir / "scr\\x1bipt\\u202e";
  struct Case {
    const char* rule;
    std::string script;
    std::string said; // on stderr, after "FILE:LINE: "
  };
  // In the non-UTF-8 case the quoted word ends at the space, so only \xff\xfe appears. In the
  // backslash case the script holds bog\nus with a real backslash, which prints doubled as
  // bog\\nus.
  const Case cases[] = {
      {"the offending word", "open\nbog\x1b[31mus\n", "2: unknown command 'bog\\x1b[31mus'\n"},
      {"bytes that are not UTF-8", "\xff\xfe x\n", "1: unknown command '\\xff\\xfe'\n"},
      {"a backslash in the line reads as typed, escaped", "bog\\nus\n", "1: unknown command 'bog\\\\nus'\n"},
      {"a failing command's text", "expect a\xe2\x80\xa8z\n",
       "1: expected 'a\\u2028z' in the last printed block\n"},
      {"a bad escape in a path", "select object Set\\q\n", "1: a backslash before 'q' starts no escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The same file is rewritten for each case, so escapedName stays valid.
    const std::string name = dir.Write(file, c.script);
    const CliResult result = RunStandin({"run", scene, name}, dir);
    // A failing script gives status 1, unlike the scene-reading errors (status 2) in the next
    // test.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Clean(result.err));
    EXPECT_NE(result.err.find(escapedName + ":" + c.said), std::string::npos) << result.err;
    // The same line typed into the ui says the same.
    const CliResult ui = RunStandin({"ui", scene, "--line"}, dir, c.script);
    EXPECT_TRUE(Clean(ui.out));
    // Strips the "N: " line prefix and keeps everything up to the first line break. For example,
    // "2: unknown command 'bog\\x1b[31mus'\n" becomes "unknown command 'bog\x1b[31mus'" as
    // printed. A case with no '\n' keeps its whole text, because substr takes npos as the rest.
    const std::string reason = c.said.substr(c.said.find(": ") + 2);
    EXPECT_NE(ui.out.find("error: " + reason.substr(0, reason.find('\n'))), std::string::npos) << ui.out;
  }
}

TEST(Output, AnErrorQuotingAHugeKeyStaysReadable) {
  CliDir dir;
  // The longest key a scene may hold (with its ESC): longer ones are refused
  // without being quoted.
  const std::string key((1 << 16) - 1, 'k');
  const std::string scene =
      dir.Write("huge.json", "{\"objects\": [ {\"name\": \"A\", \"type\": 5, \"" + key + "\\u001b\": 1} ]}");
  // The same unreadable scene goes through three commands, and each must report it the same way.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"census", scene}, {"clean", scene, "--missing", "-n"}, {"run", scene, "-"}}) {
    SCOPED_TRACE(args[0]);
    const CliResult result = RunStandin(args, dir);
    EXPECT_EQ(result.status, 2);
    // Only the first 500 bytes are shown on failure, because the uncut error would quote 65535 key
    // bytes.
    EXPECT_EQ(Lines(result.err), 1u) << result.err.substr(0, 500);
    EXPECT_LT(result.err.size(), 600u) << "cut to a readable length";
    EXPECT_NE(result.err.find("objects[0].kkkk"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" bytes cut) ... "), std::string::npos) << result.err;
    // The key's last bytes and its ESC, shown here as '?', stay next to the reason.
    EXPECT_NE(result.err.find("kkk?: unknown key\n"), std::string::npos) << "the end of the error stays";
  }
}

TEST(Output, ManyJobsPrintWhatOneJobPrints) {
  CliDir dir;
  const std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
  // Truncated JSON, so the runs also include a scene that cannot be read.
  const std::string bad = dir.Write("bad.json", "{\"objects\": [");
  const std::string small = dir.Write("small.json", R"({"objects": [ {"name": "A", "type": 5159,
      "tags": [ {"name": "T", "type": 1057311} ]} ]})");
  const std::string empty = dir.Write("empty.json", "{}");
  const std::vector<std::vector<std::string>> commands = {
      {"census", studio, bad, small, empty, studio + "x"},
      {"census", "--format", "json", studio, bad, small, empty},
      {"clean", studio, bad, small, empty, "--missing", "-n"},
      {"clean", studio, small, empty, "--id", "1057311", "--keep-layer-shaders", "--id", "1060007", "-n"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    // The two runs differ only in the -j value added at the end.
    std::vector<std::string> one = command, two = command;
    one.insert(one.end(), {"-j", "1"});
    two.insert(two.end(), {"-j", "2"});
    const CliResult a = RunStandin(one, dir), b = RunStandin(two, dir);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    // Non-empty output, so that two equal empty outputs cannot pass.
    EXPECT_NE(a.out, "");
  }
}

TEST(Output, QuietKeepsStandardErrorToErrors) {
  CliDir dir;
  const std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
  const std::string other = dir.Write("other.json", ReadFile(Example("studio.json")));
  struct Case {
    std::vector<std::string> args;
    std::string loud;     // on stderr without -q only
    std::string quietOut; // stdout with -q ("": the same as without)
  };
  // The census case lists only its progress text; an empty quietOut means -q leaves stdout
  // unchanged.
  const Case cases[] = {
      {{"census", studio, other}, "census: [1/2] ", ""},
      // clean -q: one line a scene and the totals.
      {{"clean", studio, other, "--id", "1060007", "--type", "shader", "--keep-layer-shaders", "-n"},
       "message(48): Please note",
       studio + ": would remove 2 nodes; dry run: nothing written\n" + other +
           ": would remove 2 nodes; dry run: nothing written\n"
           "summary: 2 files: 2 changed, 0 unchanged, 0 failed; would remove 4 nodes; dry run: nothing "
           "written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CliResult loud = RunStandin(c.args, dir);
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const CliResult quiet = RunStandin(args, dir);
    EXPECT_NE(loud.err.find(c.loud), std::string::npos) << loud.err;
    EXPECT_EQ(quiet.err, "");
    // With -q, stderr is empty and stdout is either unchanged or the short form given in the case.
    EXPECT_EQ(quiet.out, c.quietOut.empty() ? loud.out : c.quietOut);
  }
  // -q on a run that fails: the read error must still reach stderr.
  const CliResult error = RunStandin({"census", "-q", studio, dir / "missing.json"}, dir);
  EXPECT_NE(error.err.find("cannot read scene"), std::string::npos) << "errors stay";
}

// All a program wrote to a terminal until it ended.
std::string InTerminal(const std::vector<std::string>& args, const std::string& noColour) {
  int master = -1;
  // The child runs with the pseudo-terminal as its standard streams, so the program sees a
  // terminal. The parent reads everything through master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    // An empty noColour unsets NO_COLOR, so a value inherited from the test's own environment
    // cannot switch colour off.
    if (noColour.empty())
      unsetenv("NO_COLOR");
    else
      setenv("NO_COLOR", noColour.c_str(), 1);
    StandinArgv argv(args);
    execv(ORPHANEX_STANDIN_PATH, argv.data());
    // Reached only if execv fails. _exit skips the atexit handlers of the forked test process.
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  ssize_t n;
  // The loop ends once read returns 0 or -1; on Linux, reading a pty master fails with EIO after
  // the child's side closes.
  while ((n = read(master, buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<size_t>(n));
  close(master);
  // Reaps the child once all its output has been read.
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(Output, ColourOnlyOnATerminalAndNeverWithNoColor) {
  CliDir dir;
  const std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
  EXPECT_NE(InTerminal({"census", studio}, "").find("\033[1;31mUNKNOWN"), std::string::npos) << "a terminal";
  EXPECT_EQ(InTerminal({"census", studio}, "1").find('\033'), std::string::npos) << "NO_COLOR=1";
  // RunStandin captures output through something other than a terminal, so no ESC may appear at
  // all.
  EXPECT_EQ(RunStandin({"census", studio}, dir).out.find('\033'), std::string::npos) << "a file";
}

} // namespace
} // namespace standin::test
