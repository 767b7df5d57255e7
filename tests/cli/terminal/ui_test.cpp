// `standin ui`: the line mode when standard input is not a terminal, and one
// full-screen session driven through a pseudo-terminal as a person would.
#include "cli/cli_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace standin::test {
namespace {

TEST(UiLineMode, TypedCommandsQuestionsAndMistakes) {
  struct Case {
    std::string replies; // to the removal's question
    bool removed;
    std::string note; // printed while asking
  };
  const Case cases[] = {
      {"y\n", true, "answer: yes"},
      {"n\n", false, "answer: no"},
      {"\n", false, "answer: no"}, // Enter alone is No
      {"maybe\nyes\n", true, "  please type y or n\n"},
      {"", false, "(end of input: no)"}, // the input ends inside the question
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    CliDir dir;
    const std::string out = dir / "ui.json";
    const std::string input = "ids\nset 5008 2\nset 1005 1057311\nfrob\nset 4242 1\npress 1002\n" +
                              c.replies + (c.replies.empty() ? "" : "save " + out + "\nquit\n");
    const CliResult result = RunStandin({"ui", Example("studio.json")}, dir, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& o = result.out;
    EXPECT_NE(o.find("  Action to Take: [Generate List v] #5008\n"), std::string::npos)
        << "ids beside controls";
    EXPECT_NE(
        o.find(
            "   5008  drop-down  Action to Take = 1 (Generate List); entries: 0 Identify Plugin, 1 Generate "
            "List, 2 Remove Plugin\n"),
        std::string::npos)
        << o;
    EXPECT_NE(o.find("> frob\nerror: unknown command 'frob' ('help' lists the commands)\n> set 4242 1\n"
                     "error: the dialog has no element 4242\n"),
              std::string::npos)
        << "mistakes explain themselves and the session goes on:\n"
        << o;
    EXPECT_NE(
        o.find(
            "message(36): Are you sure you want to delete the plugin instances?\n  answer yes or no [y/N]: "),
        std::string::npos)
        << o;
    EXPECT_NE(o.find(c.note), std::string::npos) << o;
    EXPECT_EQ(o.find("    0  Tag plugin 1057311 not found. | ") != std::string::npos, c.removed) << o;
    if (!c.replies.empty()) {
      EXPECT_NE(o.find("saved " + out), std::string::npos) << o;
      const CliResult census = RunStandin({"census", out}, dir);
      EXPECT_EQ(census.out.find("1057311") == std::string::npos, c.removed) << census.out;
    }
  }
}

// A terminal the test holds the other end of.
class Terminal {
public:
  explicit Terminal(const std::vector<std::string>& args) {
    struct winsize size {};
    size.ws_row = 32;
    size.ws_col = 100;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      StandinArgv argv(args);
      execv(ORPHANEX_STANDIN_PATH, argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
      close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Started() const { return pid_ > 0 && master_ >= 0; }
  void Send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads until every text has appeared since the last call (escape
  // sequences removed), or 20 s have passed.
  bool WaitFor(const std::vector<std::string>& texts) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      const std::string seen = Text(raw_.substr(mark_));
      bool all = true;
      for (const std::string& text : texts)
        all = all && seen.find(text) != std::string::npos;
      if (all) {
        mark_ = raw_.size();
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
        return false;
    }
  }
  std::string Seen() const { return Text(raw_.substr(mark_)); }

  // Reads until some row of the screen as drawn so far contains `text`, or
  // 20 s have passed. A screen is what a person sees, whatever cells curses
  // chose to leave alone.
  bool WaitForRow(const std::string& text) {
    return WaitForScreen([&text](const std::vector<std::string>& rows) {
      return std::any_of(rows.begin(), rows.end(),
                         [&text](const std::string& row) { return row.find(text) != std::string::npos; });
    });
  }
  // Reads until the screen as drawn so far satisfies `done`, or 20 s have passed.
  bool WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      if (done(Screen()))
        return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
        return false;
    }
  }
  std::string ScreenText() const {
    std::string text;
    for (const std::string& row : Screen())
      text += row + "\n";
    return text;
  }

  // The exit status once the program ended (within 20 s), else -1.
  int Exit() {
    for (int i = 0; i < 200; ++i) {
      ReadSome(0);
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      usleep(100000);
    }
    return -1;
  }

private:
  bool ReadSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0)
      return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    raw_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // The 32 x 100 screen after everything written so far: the cursor
  // movements, erasures and repeats that curses uses with TERM=xterm (ASCII).
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows(32, std::string(100, ' '));
    int y = 0, x = 0;
    char last = ' ';
    auto put = [&](char c) {
      if (y >= 0 && y < 32 && x >= 0 && x < 100)
        rows[y][x] = c;
      last = c;
      ++x;
    };
    for (size_t i = 0; i < raw_.size(); ++i) {
      const char c = raw_[i];
      if (c == '\r') {
        x = 0;
      } else if (c == '\n') {
        ++y;
      } else if (c == '\b') {
        x = std::max(0, x - 1);
      } else if (c != '\033') {
        if (static_cast<unsigned char>(c) >= ' ')
          put(c);
      } else if (i + 1 < raw_.size() && raw_[i + 1] == '[') {
        i += 2;
        std::vector<int> n;
        std::string digits;
        while (i < raw_.size() && !(raw_[i] >= 0x40 && raw_[i] <= 0x7e)) {
          if (raw_[i] == ';') {
            n.push_back(digits.empty() ? 0 : std::stoi(digits));
            digits.clear();
          } else if (raw_[i] >= '0' && raw_[i] <= '9') {
            digits += raw_[i];
          }
          ++i;
        }
        n.push_back(digits.empty() ? 0 : std::stoi(digits));
        if (i >= raw_.size())
          break;
        const int a = std::max(1, n[0]);
        switch (raw_[i]) {
        case 'H':
        case 'f':
          y = std::max(1, n[0]) - 1;
          x = n.size() > 1 ? std::max(1, n[1]) - 1 : 0;
          break;
        case 'A': y -= a; break;
        case 'B': y += a; break;
        case 'C': x += a; break;
        case 'D': x -= a; break;
        case 'G': x = a - 1; break;
        case 'd': y = a - 1; break;
        case 'b':
          for (int k = 0; k < a; ++k)
            put(last);
          break;
        case 'X':
          for (int k = 0; k < a && x + k < 100; ++k)
            if (y >= 0 && y < 32)
              rows[y][x + k] = ' ';
          break;
        case 'K':
          if (y >= 0 && y < 32) {
            if (n[0] == 0)
              std::fill(rows[y].begin() + std::clamp(x, 0, 100), rows[y].end(), ' ');
            else
              std::fill(rows[y].begin(),
                        n[0] == 1 ? rows[y].begin() + std::clamp(x + 1, 0, 100) : rows[y].end(), ' ');
          }
          break;
        case 'J':
          if (n[0] == 2 || n[0] == 3) {
            for (std::string& row : rows)
              row.assign(100, ' ');
          } else if (n[0] == 0 && y >= 0 && y < 32) {
            std::fill(rows[y].begin() + std::clamp(x, 0, 100), rows[y].end(), ' ');
            for (int r = y + 1; r < 32; ++r)
              rows[r].assign(100, ' ');
          }
          break;
        default: break; // attributes, modes, scrolling regions
        }
      } else if (i + 1 < raw_.size()) {
        ++i; // ESC ( B, ESC =, ESC >, ESC 7, ESC 8 ...
        if ((raw_[i] == '(' || raw_[i] == ')') && i + 1 < raw_.size())
          ++i;
      }
    }
    return rows;
  }

  // What was written, without the terminal's control sequences.
  static std::string Text(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c != '\033') {
        if (c >= ' ' || c == '\n')
          text += c;
        continue;
      }
      if (i + 1 >= raw.size())
        break;
      const char kind = raw[++i];
      if (kind == '[') { // CSI: parameters up to a final byte
        while (i + 1 < raw.size() && !(raw[i + 1] >= 0x40 && raw[i + 1] <= 0x7e))
          ++i;
        ++i;
      } else if (kind == ']') { // OSC: up to BEL or ST
        while (i + 1 < raw.size() && raw[i + 1] != '\a' && raw[i + 1] != '\033')
          ++i;
        ++i;
      } else if (kind == '(' || kind == ')') {
        ++i;
      }
    }
    return text;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string raw_;
  size_t mark_ = 0;
};

TEST(UiScreen, ASessionThroughATerminal) {
  Terminal terminal({"ui", Example("studio.json")});
  ASSERT_TRUE(terminal.Started());
  // The dialog drawn, the focus on its first control, the keys shown.
  ASSERT_TRUE(terminal.WaitFor(
      {"Orphanex", "Action to Take:", "[Process]", "Object With Tag", "? help", "[set 5008 1]"}))
      << terminal.Seen();
  // Typing a number goes to the Plugin ID field; Tab moves to Process,
  // Enter presses it: the list fills.
  // The digits show in the field while they are typed.
  terminal.Send("105");
  ASSERT_TRUE(terminal.WaitForRow(">   Plugin ID: [105]")) << terminal.ScreenText();
  terminal.Send("7311\r");
  ASSERT_TRUE(terminal.WaitFor({"[set 1005 1057311]"})) << terminal.Seen();
  // Process and Cancel on one line each show their own focus mark.
  terminal.Send("\t");
  ASSERT_TRUE(terminal.WaitForRow(">>[Process]  [Cancel]")) << terminal.ScreenText();
  terminal.Send("\t");
  ASSERT_TRUE(terminal.WaitForRow("> [Process] >[Cancel]")) << terminal.ScreenText();
  terminal.Send("\x1b[Z\r"); // Shift-Tab back to Process, Enter
  ASSERT_TRUE(terminal.WaitFor({"Backdrop", "Drift Dynamics.1", "Camera"})) << terminal.Seen();
  // A mistake explains itself.
  terminal.Send("x");
  ASSERT_TRUE(terminal.WaitFor({"that key does nothing here"})) << terminal.Seen();
  // Remove, through a typed command; the warning waits for the answer.
  terminal.Send(":set 5008 2\r");
  ASSERT_TRUE(terminal.WaitFor({"Remove Plugin"})) << terminal.Seen();
  terminal.Send("\r");
  ASSERT_TRUE(terminal.WaitFor({"Question", "Are you sure you want to delete the plugin instances?"}))
      << terminal.Seen();
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitFor({"Tag plugin 1057311 not found."})) << terminal.Seen();
  // Quitting with unsaved changes asks first.
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitFor({"Quit without saving them?"})) << terminal.Seen();
  terminal.Send("y");
  EXPECT_EQ(terminal.Exit(), 0);
}

// Tab and Shift-Tab while a number is typed set it, as Enter does, and move
// to the next or previous control, as they do elsewhere.
TEST(UiScreen, TabSetsATypedNumberAndMovesOn) {
  struct Case {
    const char* key;
    const char* focused; // in the row that has the focus mark after it
  };
  const Case cases[] = {{"\t", "[Process]"}, {"\x1b[Z", "Do Not Remove Shaders"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    Terminal terminal({"ui", Example("studio.json")});
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitFor({"Action to Take:"})) << terminal.Seen();
    terminal.Send(std::string("1057311") + c.key);
    // The field shows the value set, without the focus, which is on the control moved to.
    ASSERT_TRUE(terminal.WaitForScreen([&c](const std::vector<std::string>& rows) {
      bool idLeft = false, moved = false;
      for (const std::string& row : rows) {
        idLeft |= row.rfind("    Plugin ID: [1057311]", 0) == 0;
        moved |= row[0] == '>' && row.find(c.focused) != std::string::npos;
      }
      return idLeft && moved;
    })) << terminal.ScreenText();
    if (std::string(c.key) == "\t") {
      terminal.Send("\r"); // Process, with the id just typed
      ASSERT_TRUE(terminal.WaitFor({"Backdrop", "Drift Dynamics.1", "Camera"})) << terminal.Seen();
    }
    terminal.Send("q");
    EXPECT_EQ(terminal.Exit(), 0);
  }
}

// A box is drawn on rows of its own: the list rows it covers do not show
// either side of it in pieces.
TEST(UiScreen, ABoxLeavesNoPiecesOfTheRowsBehindIt) {
  CliDir dir;
  std::string objects;
  for (int i = 0; i < 6; ++i)
    objects +=
        std::string(i == 0 ? "" : ",") + R"({"name": "Object With A Long Name )" + std::to_string(i) +
        R"(", "type": 5159, "tags": [ {"name": "Drift Dynamics with a name that goes on and on", "type": 1057311} ]})";
  const std::string scene = dir.Write("long.json", R"({"objects": [)" + objects + "]}");
  Terminal terminal({"ui", scene});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor({"Action to Take:"})) << terminal.Seen();
  terminal.Send(":set 1005 1057311\r:press 1002\r");
  ASSERT_TRUE(terminal.WaitForRow("Object With A Long Name 5")) << terminal.ScreenText();
  terminal.Send(":set 5008 2\r:press 1002\r");
  ASSERT_TRUE(terminal.WaitForRow("Are you sure you want to delete the plugin instances?"))
      << terminal.ScreenText();
  // Read the screen only once the box is whole: its bottom edge drawn below the title.
  ASSERT_TRUE(terminal.WaitForScreen([](const std::vector<std::string>& rows) {
    auto row = std::find_if(rows.begin(), rows.end(),
                            [](const std::string& r) { return r.find("+- Question") != std::string::npos; });
    return row != rows.end() && std::any_of(row + 1, rows.end(), [](const std::string& r) {
             const size_t first = r.find_first_not_of(' ');
             return first != std::string::npos && r.compare(first, 4, "+---") == 0;
           });
  })) << terminal.ScreenText();
  const std::string screen = terminal.ScreenText();
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string row; std::getline(lines, row);)
    rows.push_back(row);
  size_t top = 0;
  while (top < rows.size() && rows[top].find("+- Question") == std::string::npos)
    ++top;
  ASSERT_LT(top, rows.size()) << screen;
  const size_t left = rows[top].find('+'), right = rows[top].rfind('+');
  size_t row = top;
  do {
    SCOPED_TRACE(rows[row]);
    EXPECT_EQ(rows[row].find_first_not_of(' '), left) << "nothing left of the box\n" << screen;
    EXPECT_EQ(rows[row].find_last_not_of(' '), right) << "nothing right of the box\n" << screen;
  } while (++row < rows.size() && (row == top + 1 || rows[row - 1].find("+---") == std::string::npos));
  EXPECT_GT(row - top, 4u) << "the whole box was looked at\n" << screen;
  terminal.Send("n");
  ASSERT_TRUE(terminal.WaitForRow("Object With A Long Name 0"))
      << "the rows come back" << terminal.ScreenText();
}

} // namespace
} // namespace standin::test
