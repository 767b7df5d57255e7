// `standin report`: the page over a project holds what census and
// `clean --missing -n` say of each scene (figures, the plug-ins table, the
// matrix, each scene's section, the scenes that could not be read), names
// from scenes and file names are text and never markup, the exit status says
// what was done, and progress shows as lines in a pipe and as one line in
// place on a terminal. What a person sees in a browser is tested by
// tests/browser (headless Chromium).
#include "cli_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;

// The bundled example project (examples/) copied into `dir`.
std::string CopyExamples(const CliDir& dir) {
  // The example tree is copied so that nothing the run writes can touch the bundled files.
  // fs::copy throws filesystem_error on failure, and that fails the test.
  fs::copy(std::string(ORPHANEX_SOURCE_DIR) + "/examples", dir / "examples", fs::copy_options::recursive);
  return dir / "examples";
}

// Counts matches that do not overlap, because the search resumes just past each match. For
// example, "aa" in "aaaa" gives 2, not 3.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++count;
  return count;
}

// Runs the report on the copied examples with -q, then checks the stdout summary and exact
// fragments of the page's markup against the same numbers.
TEST(Report, ThePageSaysWhatCensusAndTheDryRunsSay) {
  CliDir dir;
  const std::string examples = CopyExamples(dir);
  // With -q, stderr stays empty, but the one-line summary still goes to stdout, as the next check
  // needs.
  const CliResult result = RunStandin({"report", examples, "-o", dir / "out/project.html", "-q"}, dir);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "") << "-q: errors only";
  // These counts are the examples' own. The page figures below must agree with them: 6 of 10
  // scenes, 32 nodes, 6 objects moving up.
  EXPECT_NE(result.out.find("10 scenes read, 6 with missing plug-ins, 5 missing plug-in ids; clean --missing "
                            "would remove 32 nodes and move up 6 objects"),
            std::string::npos)
      << result.out;
  const std::string page = ReadFile(dir / "out/project.html");
  // Each entry pairs a label for SCOPED_TRACE with a literal fragment of the generated HTML. Any
  // change in quoting, spacing or entity use in the page fails the matching entry.
  struct Shown {
    const char* what;
    std::string text;
  };
  const Shown shown[] = {
      {"the scenes read and their size", "10 scenes, "},
      {"the command, with its arguments", "<dt>Command</dt><dd><code>standin report " + examples + " -o " +
                                              dir / "out/project.html" + " -q</code>"},
      {"figure: scenes with missing plug-ins of all", "6<small> / 10</small>"},
      {"figure: missing plug-in ids, by kind", "1 object, 1 tag, 1 shader, 1 videopost, 1 material"},
      {"figure: nodes clean would remove", "<div class=n>32</div><div class=what>nodes"},
      {"figure: the scenes dry-run, none said to have failed", "in 6 scenes</div>"},
      {"figure: objects that would move up", "<div class=n>6</div><div class=what>artists"},
      {"plug-ins table: most scenes first, with scenes and nodes",
       "<tr data-id=\"1057311\"><td class=\"num mono\">1057311</td><td>tag</td><td>Drift Dynamics</td><td "
       "class=num data-v=4>4</td><td class=num data-v=11>11</td></tr>"},
      {"plug-ins table: a material is named as one clean leaves",
       "material <span class=note>(Orphanex cannot"},
      {"chart: a bar a plug-in", "<title>1075000 Velvet: 1 scene, 2 nodes</title>"},
      {"matrix: a folder and its clean scenes", "2 of 3 scenes with missing plug-ins &middot; 1 clean"},
      {"matrix: a row's cells, shaded by count",
       "<td class=num>4</td><td class=c2>3</td><td></td><td class=c1>1</td><td></td><td></td></tr>"},
      {"matrix: folders with no missing plug-in counted", "1 folder with no missing plug-in (2 scenes)"},
      {"scene section: what would go, as clean -n names it", "  Set/Crate #Drift Dynamics\n"},
      {"scene section: a shader in a layer shader", "  Glaze / channel 0: Mix / layer 0: Coat Grain\n"},
      {"scene section: what would move up", "Gravel Scatter/Rock -&gt; Rock (moves up)\n"},
      {"scene section: what goes along inside", "    + tag Gravel Scatter #Phong [5612]\n"},
  };
  // Uses EXPECT, not ASSERT, so one missing fragment does not hide the others. The trace names
  // which one failed.
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.what);
    EXPECT_NE(page.find(s.text), std::string::npos) << "not on the page: " << s.text;
  }
  // The page must stand alone: no absolute http or https address and no src attribute, so it opens
  // offline without fetching anything.
  EXPECT_EQ(page.find("http://"), std::string::npos) << "nothing is loaded from elsewhere";
  EXPECT_EQ(page.find("https://"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);
}

// Names that would be markup, script or a forged line, in file and folder
// names and in every kind of node.
const char* kHostileScene = R"({
  "plugins": [ {"id": 5159, "type": 5, "name": "Cube"}, {"id": 5703, "type": 2, "name": "Material"} ],
  "objects": [ {"name": "<script>alert(1)</script>", "type": 5159, "tags": [
      {"name": "\"><img src=x onerror=alert(2)>", "type": 1057311},
      {"name": "Evil\nbreach: forged \u202e &amp;", "type": 1057311}],
    "children": [ {"name": "</pre><b>bold</b>", "type": 1049012, "children": [
      {"name": "<iframe srcdoc='x'>", "type": 5159}]} ]} ],
  "materials": [ {"name": "M'<", "type": 5703, "channels": {"0": {"name": "<svg onload=alert(3)>", "type": 1060007}}} ],
  "renderSettings": {"videoposts": [ {"name": "</title><script>alert(4)</script>", "type": 1036221} ]} })";

TEST(Report, NamesAreTextNeverMarkup) {
  CliDir dir;
  // The folder name carries markup and the file name carries a quote, an img tag and an
  // apostrophe. Only the folder is passed to the report, so both names reach the page through the
  // folder walk.
  const std::string scene = dir.Write("<b>shots/\"><img src=x onerror=alert(5)>'.json", kHostileScene);
  const CliResult result = RunStandin({"report", dir / "<b>shots", "-o", dir / "page.html"}, dir);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string page = ReadFile(dir / "page.html");
  // The page carries exactly one script element of its own. A count of 1 for both the opening and
  // closing tags therefore means no scene name came through as script.
  EXPECT_EQ(Occurrences(page, "<script"), 1u) << "the page's own script only";
  EXPECT_EQ(Occurrences(page, "</script>"), 1u);
  // Each raw fragment must be absent everywhere. "<b>" covers the folder name as well as the
  // object name.
  for (const char* markup : {"<img", "<b>", "<iframe", "<svg onload", "</pre><b>", "</title><script"})
    EXPECT_EQ(page.find(markup), std::string::npos) << markup << " became markup";
  struct Escaped {
    const char* what;
    const char* text;
  };
  // Node names pass through two layers. The name rule puts a backslash before > and /, and writes
  // a line break as \n. HTML escaping then follows, so </script> ends as &lt;\/script\&gt;. File
  // and folder names get only the HTML layer, with &#39; for the apostrophe.
  const Escaped escaped[] = {
      {"an object's path (> and / escaped by the name rule too)",
       "&lt;script\\&gt;alert(1)&lt;\\/script\\&gt;"},
      {"a tag", "#\\&quot;\\&gt;&lt;img src=x onerror=alert(2)\\&gt;"},
      {"a line break, a bidi override and a text that looks like a reference",
       "Evil\\nbreach: forged \\u202e &amp;amp;"},
      {"a folder name", "&lt;b&gt;shots/"},
      {"a file name", "&quot;&gt;&lt;img src=x onerror=alert(5)&gt;&#39;.json"},
      {"a shader", "M&#39;&lt; / channel 0: &lt;svg onload=alert(3)\\&gt;"},
      {"the node name census gives a plug-in", "&lt;/title&gt;&lt;script&gt;alert(4)&lt;/script&gt;"},
  };
  (void)scene;
  for (const Escaped& e : escaped) {
    SCOPED_TRACE(e.what);
    EXPECT_NE(page.find(e.text), std::string::npos) << e.text;
  }
  // Only C0 control bytes other than newline are refused, tab and carriage return included. Bytes
  // above 0x7f pass, so UTF-8 text such as the override character's bytes is allowed.
  for (size_t i = 0; i < page.size(); ++i) {
    const auto c = static_cast<unsigned char>(page[i]);
    ASSERT_TRUE(c >= 0x20 || c == '\n') << "control byte " << int(c) << " at " << i;
  }
}

// One Cube object carries 120 tags of the same unknown type, so its list in the scene section runs
// far past the cut.
TEST(Report, ALongListIsCutWithTheCountOfTheRestAndTheCommandThatShowsAll) {
  CliDir dir;
  std::string tags;
  // The comma goes before every element but the first, so the array is valid JSON.
  for (int i = 0; i < 120; ++i)
    tags += std::string(i == 0 ? "" : ",") + "{\"name\": \"T" + std::to_string(i) + "\", \"type\": 1057311}";
  const std::string scene = dir.Write(
      "many tags.json", "{\"objects\": [{\"name\": \"Cube\", \"type\": 5159, \"tags\": [" + tags + "]}]}");
  const CliResult result = RunStandin({"report", scene, "-o", dir / "page.html"}, dir);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string page = ReadFile(dir / "page.html");
  // The headline, then 39 tags; 81 tags follow, and the Cube's run (it is
  // unknown here too): its headline and the Cube.
  EXPECT_NE(page.find("  Cube #T38\n"), std::string::npos) << "the first lines are shown";
  EXPECT_EQ(page.find("  Cube #T39\n"), std::string::npos) << "no more than the first 40 lines";
  // The note after the cut gives the exact command that prints the full list.
  EXPECT_NE(page.find("and 83 more lines: <code>standin clean "), std::string::npos) << page;
  // The scene's path ends in a quote before the options, and the page shows that quote
  // HTML-escaped as &#39;.
  EXPECT_NE(page.find("tags.json&#39; --missing -n</code> lists them all"), std::string::npos);
}

TEST(Report, UnreadableScenesAreNamedWithTheirReasonAndTheOthersGoOn) {
  CliDir dir;
  const std::string studio = dir.Write("p/studio.json", ReadFile(Example("studio.json")));
  // "colour" is a key the scene reader does not accept. The error names it by its path,
  // objects[0].colour.
  dir.Write("p/bad.json", "{\"objects\": [{\"name\": \"A\", \"type\": 5159, \"colour\": 3}]}");
  const CliResult result = RunStandin({"report", dir / "p", "-o", dir / "page.html"}, dir);
  // Status 3 is between success (0) and refusal (2): the page exists, but one input was skipped.
  EXPECT_EQ(result.status, 3) << "partly done: the page is written, a scene could not be read";
  EXPECT_NE(result.err.find("cannot read scene " + dir / "p/bad.json" + ": objects[0].colour: unknown key"),
            std::string::npos)
      << result.err;
  const std::string page = ReadFile(dir / "page.html");
  EXPECT_NE(page.find("1 scene could not be read"), std::string::npos);
  EXPECT_NE(page.find("<td>objects[0].colour: unknown key</td>"), std::string::npos) << "with the reason";
  // "1 / 1": the one scene read, studio.json, has missing plug-ins. The unreadable scene is left
  // out of the denominator.
  EXPECT_NE(page.find("1<small> / 1</small>"), std::string::npos) << "the figures count the scenes read";
}

// Under a file-size limit the report speaks as itself: its own name, the
// user's paths only (never its private files), and the system's reason;
// scenes that were read are never said to have failed to hand back a result.
TEST(Report, AFileSizeLimitIsSaidInTheReportsOwnWords) {
  CliDir dir;
  const std::string examples = CopyExamples(dir);
  RunSettings limited;
  limited.fileSizeLimit = 4096; // below the page and the dry runs' own record
  // The limit applies to the run under test. Writing the page therefore fails with the system's
  // EFBIG message, "File too large".
  const CliResult result = RunStandin({"report", examples, "-o", dir / "page.html"}, dir, "", limited);
  // Status 2: the run failed as a whole and left no page.
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find("standin report: cannot write " + dir / "page.html" + ": File too large"),
            std::string::npos)
      << result.err;
  // The message must not name the clean command, any file starting ".standin-", a result not
  // handed back, or some other system error.
  for (const char* never : {"standin clean", ".standin-", "without handing back", "No space left"})
    EXPECT_EQ(result.err.find(never), std::string::npos) << never << " in " << result.err;
  // No partial page may be left behind.
  EXPECT_FALSE(fs::exists(dir / "page.html"));
}

// Each case must be refused with status 2 and must leave no page at dir/page.html.
TEST(Report, RefusalsWriteNothing) {
  CliDir dir;
  const std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
  const std::string bad = dir.Write("bad.json", "{");
  struct Case {
    const char* rule;
    std::vector<std::string> args;
    std::string said;
  };
  // bad.json/page.html cannot be created because bad.json is a file, not a folder.
  const Case cases[] = {
      {"the page is asked for", {"report", studio}, "--output is required"},
      {"scenes are named", {"report", "-o", dir / "page.html"}, "name the scenes"},
      {"never onto a scene", {"report", studio, "-o", studio}, "would write over the scene"},
      {"no scene could be read",
       {"report", bad, "-o", dir / "page.html"},
       "the scene could not be read; nothing written"},
      {"an empty folder", {"report", dir / "none", "-o", dir / "page.html"}, "no scene to read"},
      {"an output that cannot be written",
       {"report", studio, "-o", dir / "bad.json/page.html"},
       "cannot write"},
  };
  // The folder must exist, so that the case tests an empty folder rather than a missing path.
  fs::create_directories(dir / "none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const CliResult result = RunStandin(c.args, dir);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "page.html"));
  }
  // The scene named as its own output must be unchanged byte for byte.
  EXPECT_EQ(ReadFile(studio), ReadFile(Example("studio.json"))) << "the scene is as it was";
}

// A shader in the reflectance channel's own slot (the module reads that
// channel through the material's reflectance layers) is beyond reach: the
// page names it as what stays, as it does materials, and it is no fault of
// the dry run; the shader it can reach is counted as going.
TEST(Report, WhatOrphanexCannotReachIsNamedNotAFault) {
  CliDir dir;
  // In ch3.json, shader A sits in channel 0, which clean can reach, and shader B sits in channel
  // 3's own slot, which it cannot. slot.json holds only B.
  const std::string scene = dir.Write(
      "ch3.json",
      R"({"materials": [{"name": "M", "type": 5703, "channels": {"0": {"name": "A", "type": 1060007},
                      "3": {"name": "B", "type": 1060007}}}], "plugins": [{"id": 5703, "type": 2, "name": "Mat"}]})");
  const std::string slotOnly = dir.Write(
      "slot.json",
      R"({"materials": [{"name": "M", "type": 5703, "channels": {"3": {"name": "B", "type": 1060007}}}],
                      "plugins": [{"id": 5703, "type": 2, "name": "Mat"}]})");
  // Both scenes are passed as files. -q leaves stderr to errors alone.
  const CliResult result = RunStandin({"report", scene, slotOnly, "-o", dir / "page.html", "-q"}, dir);
  // An unreachable shader is neither an error nor a partial result, so the status stays 0.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string page = ReadFile(dir / "page.html");
  // The page must not describe the dry run as having failed.
  EXPECT_EQ(page.find("The dry run found"), std::string::npos);
  EXPECT_EQ(page.find("found a fault"), std::string::npos);
  // ch3.json removes only A. slot.json gets the pill saying nothing it holds is removable.
  EXPECT_NE(page.find("<span class=\"pill go\">would remove 1 node</span>"), std::string::npos);
  EXPECT_NE(
      page.find("<span class=pill>only what Orphanex cannot reach or remove: nothing clean removes</span>"),
      std::string::npos);
  // ch3.json's list counts 2 shaders: A named as going, and 1 said to stay.
  EXPECT_NE(page.find("(2 shaders, nodes: &ldquo;A&rdquo;, 1 beyond Orphanex's reach (held in a reflectance "
                      "channel&#39;s own slot"),
            std::string::npos)
      << "the scene's list says how many stay";
  // The plug-ins table adds up both scenes: B in ch3.json and B in slot.json make 2 beyond reach.
  EXPECT_NE(page.find("<span class=note>(2 beyond Orphanex's reach (held in a reflectance channel&#39;s "
                      "own slot"),
            std::string::npos)
      << "and so does the plug-ins table";
}

// A count prints with the same thousands separator in the matrix's cells as
// in its Nodes column and the plug-ins table.
TEST(Report, CountsReadAlikeEverywhere) {
  // 2739 tags give a four-digit count, the smallest size at which a thousands separator shows.
  CliDir dir;
  std::string tags;
  for (int i = 0; i < 2739; ++i)
    tags += std::string(i == 0 ? "" : ",") + R"({"name": "T", "type": 1057311})";
  dir.Write("p/big.json", R"({"plugins": [{"id": 5159, "type": 5, "name": "Cube"}],
      "objects": [{"name": "A", "type": 5159, "tags": [)" +
                              tags + "]}]}");
  const CliResult result = RunStandin({"report", dir / "p", "-o", dir / "page.html", "-q"}, dir);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string page = ReadFile(dir / "page.html");
  // The matrix row prints the separator both in its Nodes column and in the shaded folder cell.
  EXPECT_NE(page.find("<td class=num>2,739</td><td class=c5>2,739</td></tr>"), std::string::npos);
  // The plug-ins table keeps the bare number in data-v and shows the separated form as text.
  EXPECT_NE(page.find("<td class=num data-v=2739>2,739</td></tr>"), std::string::npos);
  // No cell anywhere may print the count without its separator.
  EXPECT_EQ(page.find(">2739<"), std::string::npos);
}

// a.json uses only a plug-in id its own plugins list declares, and b.json has no objects. Both
// scenes are therefore clean.
TEST(Report, AProjectWithNothingMissingSaysSo) {
  CliDir dir;
  dir.Write("p/a.json", "{\"plugins\": [{\"id\": 5159, \"type\": 5, \"name\": \"Cube\"}], \"objects\": "
                        "[{\"name\": \"A\", \"type\": 5159}]}");
  dir.Write("p/b.json", "{\"objects\": []}");
  const CliResult result = RunStandin({"report", dir / "p", "-o", dir / "page.html", "-q"}, dir);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string page = ReadFile(dir / "page.html");
  // 0 of 2 scenes read have missing plug-ins.
  EXPECT_NE(page.find("0<small> / 2</small>"), std::string::npos);
  EXPECT_NE(page.find("No scene read carries a plug-in its registry does not know."), std::string::npos);
  EXPECT_NE(page.find("Every scene read is clean: 2 scenes in 1 folder."), std::string::npos);
}

// All a program wrote to a terminal until it ended (stdout and stderr both).
std::string InTerminal(const std::vector<std::string>& args) {
  // forkpty gives the child a pseudo-terminal as stdin, stdout and stderr. The program then sees a
  // terminal and draws progress in place. The window size is left at the default.
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("NO_COLOR", "1", 1); // census's colour aside: the line is drawn without control sequences
    StandinArgv argv(args);
    // execv returns only on failure. _exit(127) then ends the child without running the test
    // process's exit handlers.
    execv(ORPHANEX_STANDIN_PATH, argv.data());
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  ssize_t n;
  // Reads until read returns 0 or fails. On Linux, once the child has exited and the terminal's
  // other side is closed, read on the master fails with EIO, and the loop ends.
  while ((n = read(master, buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<size_t>(n));
  close(master);
  // Reaps the child. Its status is not needed, because only the output is checked.
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(Progress, OneLineInPlaceOnATerminalALineAScenesInAPipeNoneWithQ) {
  CliDir dir;
  const std::string studio = ReadFile(Example("studio.json"));
  // Both scenes are copies of the same example, so each is half of the total size shown in the
  // progress line.
  const std::string a = dir.Write("p/a.json", studio), b = dir.Write("p/b.json", studio);
  struct Case {
    const char* command;
    std::vector<std::string> args;
    std::string inPlace; // the last state of the line on a terminal
    std::string line;    // the first plain line in a pipe
  };
  const Case cases[] = {
      {"census",
       {"census", dir / "p"},
       "\rcensus: 2/2 scenes, 6.0 KB of 6.0 KB in 0:0",
       "census: [1/2] " + a},
      {"clean",
       {"clean", dir / "p", "--missing", "-n"},
       "\rclean: 2/2 scenes, 6.0 KB of 6.0 KB",
       "clean: [1/2] " + a},
      {"report",
       {"report", dir / "p", "-o", dir / "page.html"},
       "\rdry runs: 2/2 scenes, 6.0 KB of 6.0 KB",
       "report: [1/2] " + a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string terminal = InTerminal(c.args);
    EXPECT_NE(terminal.find(c.inPlace), std::string::npos) << terminal;
    // On a terminal, the per-scene "[1/2]" lines must not appear at all.
    EXPECT_EQ(terminal.find("[1/2]"), std::string::npos) << "no plain lines on a terminal";
    EXPECT_EQ(terminal.find('\033'), std::string::npos) << "drawn without control sequences";
    const CliResult piped = RunStandin(c.args, dir);
    // In a pipe, stderr gets one plain line per scene, "command: [i/n] path". The report labels
    // these lines "report" but labels its in-place line "dry runs".
    EXPECT_NE(piped.err.find(c.line + "\n"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << "no line in place in a pipe";
    std::vector<std::string> quiet = c.args;
    quiet.push_back("-q");
    // With -q, the progress line, recognised by "scenes,", must not be drawn on a terminal, and
    // stderr in a pipe must be empty.
    const std::string silent = InTerminal(quiet);
    EXPECT_EQ(silent.find("scenes,"), std::string::npos) << "-q: no progress\n" << silent;
    EXPECT_EQ(RunStandin(quiet, dir).err, "");
  }
}

} // namespace
} // namespace standin::test
