// What the command line prints: no scene can forge an output line or drive
// the terminal (names are escaped wherever they are printed), an error that
// quotes a huge key stays readable, -j N prints what -j 1 prints, -q keeps
// stderr to errors, and colour only on a terminal without NO_COLOR.
#include "cli_support.h"

#include <gtest/gtest.h>
#include <pty.h>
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
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool lineEnd = c == '\n' || (crlf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((c < 0x20 && !lineEnd) || c == 0x7f)
      return ::testing::AssertionFailure() << "control byte " << int(c) << " at " << i << " in\n" << text;
  }
  if (text.find("\nbreach: forged") != std::string::npos ||
      text.find("\nmessage(48): forged") != std::string::npos)
    return ::testing::AssertionFailure() << "a forged line in\n" << text;
  return ::testing::AssertionSuccess();
}

TEST(Output, NamesAreEscapedWhereverTheyArePrinted) {
  CliDir dir;
  const std::string scene = dir.Write("forged.json", kForgedScene);
  const std::string script = dir.Write("show.script", "show scene\nshow selection\nopen\nset 1005 1057311\n"
                                                      "press 1002\nshow list\n");
  struct Case {
    const char* where;
    std::vector<std::string> args;
    std::string input;
    std::string shown; // in stdout, escaped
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
    const CliResult result = RunStandin(c.args, dir, c.input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Clean(result.out, c.crlf));
    EXPECT_TRUE(Clean(result.err));
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
  }
}

TEST(Output, AnErrorQuotingAHugeKeyStaysReadable) {
  CliDir dir;
  const std::string key(1 << 20, 'k');
  const std::string scene =
      dir.Write("huge.json", "{\"objects\": [ {\"name\": \"A\", \"type\": 5, \"" + key + "\\u001b\": 1} ]}");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"census", scene}, {"clean", scene, "--missing", "-n"}, {"run", scene, "-"}}) {
    SCOPED_TRACE(args[0]);
    const CliResult result = RunStandin(args, dir);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Lines(result.err), 1u) << result.err.substr(0, 500);
    EXPECT_LT(result.err.size(), 600u) << "cut to a readable length";
    EXPECT_NE(result.err.find("objects[0].kkkk"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" bytes cut) ... "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("kkk?: unknown key\n"), std::string::npos) << "the end of the error stays";
  }
}

TEST(Output, ManyJobsPrintWhatOneJobPrints) {
  CliDir dir;
  const std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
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
    std::vector<std::string> one = command, two = command;
    one.insert(one.end(), {"-j", "1"});
    two.insert(two.end(), {"-j", "2"});
    const CliResult a = RunStandin(one, dir), b = RunStandin(two, dir);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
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
    EXPECT_EQ(quiet.out, c.quietOut.empty() ? loud.out : c.quietOut);
  }
  const CliResult error = RunStandin({"census", "-q", studio, dir / "missing.json"}, dir);
  EXPECT_NE(error.err.find("cannot read scene"), std::string::npos) << "errors stay";
}

// All a program wrote to a terminal until it ended.
std::string InTerminal(const std::vector<std::string>& args, const std::string& noColour) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    if (noColour.empty())
      unsetenv("NO_COLOR");
    else
      setenv("NO_COLOR", noColour.c_str(), 1);
    StandinArgv argv(args);
    execv(ORPHANEX_STANDIN_PATH, argv.data());
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<size_t>(n));
  close(master);
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(Output, ColourOnlyOnATerminalAndNeverWithNoColor) {
  CliDir dir;
  const std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
  EXPECT_NE(InTerminal({"census", studio}, "").find("\033[1;31mUNKNOWN"), std::string::npos) << "a terminal";
  EXPECT_EQ(InTerminal({"census", studio}, "1").find('\033'), std::string::npos) << "NO_COLOR=1";
  EXPECT_EQ(RunStandin({"census", studio}, dir).out.find('\033'), std::string::npos) << "a file";
}

} // namespace
} // namespace standin::test
