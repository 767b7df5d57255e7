// `standin ui` in plain line mode: the dialog printed with the id of every
// control, one typed command a line, questions asked on the spot.
#include "cli/commands.h"
#include "cli/support.h"
#include "cli/terminal/front_ends.h"
#include "cli/terminal/session.h"
#include "platform/platform.h"
#include "runtime/host.h"
#include "scene/world.h"

#include <iomanip>
#include <iostream>

namespace standin::cli::terminal {
namespace {

// Draw prints at most this many of the list's rows under its line; the rest are only counted, with
// a pointer to 'show list', so a long list does not push the dialog off the screen.
constexpr size_t kListRowsShown = 50;

// Strips spaces and tabs from both ends, and a carriage return from the end too, so that a line
// typed or piped with a CRLF ending still compares equal to "quit" or "y".
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Cells side by side with " | " between them and none before the first: {"a", "b"} gives "a | b",
// and no cells give an empty string.
std::string Joined(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i)
    out += (i == 0 ? "" : " | ") + cells[i];
  return out;
}

void Draw(const Snapshot& s) {
  if (!s.open) {
    std::cout << "(the dialog is closed: 'open' opens it again, 'quit' ends)\n";
    return;
  }
  // The snapshot's texts are escaped already (session.h).
  std::cout << s.title << '\n';
  // Each id line is printed as it is; the list's table goes right after the line numbered
  // listLine, with rows numbered from 0 in a five-column field. With 120 rows, 50 are shown and
  // then "... 70 more rows".
  for (size_t i = 0; i < s.idLines.size(); ++i) {
    std::cout << s.idLines[i] << '\n';
    if (!s.hasList || i != s.listLine)
      continue;
    std::cout << "  row  " << Joined(s.list.header) << '\n';
    const size_t shown = std::min(s.list.rows.size(), kListRowsShown);
    for (size_t r = 0; r < shown; ++r)
      std::cout << std::setw(5) << r << "  " << Joined(s.list.rows[r]) << '\n';
    if (shown < s.list.rows.size())
      std::cout << "  ... " << s.list.rows.size() - shown << " more rows ('show list' prints them all)\n";
  }
}

const char* KindName(ControlKind kind) {
  switch (kind) {
  case ControlKind::Menu: return "menu";
  case ControlKind::Dropdown: return "drop-down";
  case ControlKind::Checkbox: return "check box";
  case ControlKind::Number: return "number";
  case ControlKind::Button: return "button";
  case ControlKind::List: return "list";
  }
  return "";
}

// One line for each control: its id right-aligned in seven columns and its kind left-aligned in
// eleven. A list shows its row count instead of a label, and a drop-down its value and then every
// entry as "id text".
void Ids(const Snapshot& s) {
  if (!s.open) {
    std::cout << "(the dialog is closed)\n";
    return;
  }
  for (const Control& c : s.controls) {
    // std::left is switched back to std::right after the kind, or the next control's id would be
    // printed left-aligned.
    std::cout << std::setw(7) << c.id << "  " << std::left << std::setw(11) << KindName(c.kind) << std::right
              << (c.kind == ControlKind::List ? "" : c.label);
    switch (c.kind) {
    case ControlKind::Dropdown: {
      std::cout << " = " << FormatValue(c.value) << " (" << EntryText(c) << "); entries:";
      const char* separator = " ";
      for (const auto& [id, text] : c.entries) {
        std::cout << separator << id << " " << text;
        separator = ", ";
      }
      break;
    }
    case ControlKind::Checkbox:
    case ControlKind::Number: std::cout << " = " << FormatValue(c.value); break;
    case ControlKind::List: std::cout << s.list.rows.size() << " rows (choose N)"; break;
    default: break;
    }
    std::cout << (c.enabled ? "" : " (disabled)") << '\n';
  }
}

// Typed input is echoed when it does not come from a terminal, so that the
// output reads as a transcript.
bool g_echo = false;

bool ReadLine(std::string& line) {
  if (!std::getline(std::cin, line))
    return false;
  if (g_echo)
    std::cout << OneLine(line) << '\n';
  return true;
}

// Yes or no from the person; an empty line or the end of input is No.
bool Ask() {
  // Asks again until the reply is one of the listed yes or no words; "maybe" gets "please type y
  // or n" and the question once more.
  while (true) {
    std::cout << "  answer yes or no [y/N]: " << std::flush;
    std::string reply;
    if (!ReadLine(reply)) {
      std::cout << "\n  (end of input: no)\n";
      return false;
    }
    const std::string_view r = Trim(reply);
    if (r.empty() || r == "n" || r == "N" || r == "no" || r == "No")
      return false;
    if (r == "y" || r == "Y" || r == "yes" || r == "Yes")
      return true;
    std::cout << "  please type y or n\n";
  }
}

// False for the commands that only print, check, answer or save, which leave the dialog as it was;
// only after the others is it drawn again.
bool ChangesThings(ScriptOp op) {
  switch (op) {
  case ScriptOp::ShowDialog:
  case ScriptOp::ShowList:
  case ScriptOp::ShowScene:
  case ScriptOp::ShowSelection:
  case ScriptOp::Expect:
  case ScriptOp::Answer:
  case ScriptOp::Save: return false;
  default: return true;
  }
}

} // namespace

// Returns kBadArguments when the module does not load and kDone otherwise, including when the
// dialog fails to open, since 'open' can be typed to try again.
int RunLineMode(Host& host, const UiOptions& options) {
  const std::string& scene = options.scene;
  if (!host.LoadModule(options.module, HostWithEditArea(options.editArea))) {
    std::cerr << "standin ui: " << OneLine(host.Error()) << '\n';
    return kBadArguments;
  }
  // Standard input (descriptor 0) being a terminal means a person is typing: only then is quitting
  // with unsaved changes questioned. Otherwise every line read is echoed.
  const bool askBeforeQuit = platform::IsTerminal(0);
  g_echo = !askBeforeQuit;
  // The scene as serialised right after loading; unsaved changes are found by comparing a fresh
  // serialisation with this one.
  std::string saved = SaveSceneString();
  SetAnswerProvider([](std::string_view) { return Ask(); });
  ScriptCommand open;
  open.op = ScriptOp::Open;
  if (const std::string why = Perform(open); !why.empty())
    std::cout << "error: the dialog does not open: " << ErrorText(why) << '\n';
  Draw(TakeSnapshot());
  std::cout << "Scene " << OneLine(scene)
            << ". Type a command ('help' lists them, 'ids' the controls, 'quit' ends); #N after a control "
               "is its id.\n";
  bool warnedUnsaved = false;
  std::string line;
  while (true) {
    std::cout << "> " << std::flush;
    if (!ReadLine(line)) {
      std::cout << '\n';
      break;
    }
    const std::string_view word = Trim(line);
    if (word == "quit" || word == "exit" || word == "q") {
      // The first quit with unsaved changes only warns; a second quit straight after it leaves.
      // Any other line in between clears the warning (below), so the warning is given again.
      if (askBeforeQuit && !warnedUnsaved && SaveSceneString() != saved) {
        std::cout << "The scene has changes that are not saved ('save FILE' saves them). Type quit again to "
                     "leave without saving.\n";
        warnedUnsaved = true;
        continue;
      }
      break;
    }
    warnedUnsaved = false;
    if (word == "help" || word == "?") {
      std::cout << CommandHelp();
      continue;
    }
    if (word == "ids") {
      Ids(TakeSnapshot());
      continue;
    }
    // help, ? and ids are answered above; every other line goes to the script parser.
    std::optional<ScriptCommand> command;
    std::string error;
    if (!ParseScriptLine(line, command, error)) {
      std::cout << "error: " << ErrorText(error) << " ('help' lists the commands)\n";
      continue;
    }
    // A line that parses to no command does nothing and does not redraw.
    if (!command)
      continue;
    // Saving is done here and not through Perform so that `saved` moves to what was written, and
    // the quit check then compares against the saved file.
    if (command->op == ScriptOp::Save) {
      if (const std::string why = SaveScene(command->text); !why.empty()) {
        std::cout << "error: cannot save " << OneLine(command->text) << ": " << ErrorText(why) << '\n';
      } else {
        saved = SaveSceneString();
        std::cout << "saved " << OneLine(command->text) << '\n';
      }
      continue;
    }
    if (const std::string why = Perform(*command); !why.empty()) {
      std::cout << "error: " << ErrorText(why) << '\n';
      continue;
    }
    if (ChangesThings(command->op))
      Draw(TakeSnapshot());
  }
  // The answer provider is cleared before the module is unloaded, so no question is sent to Ask
  // once the loop has ended.
  SetAnswerProvider({});
  host.Unload();
  return kDone;
}

} // namespace standin::cli::terminal
