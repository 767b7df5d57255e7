// `standin ui` full screen: input. Keys go through the key table
// (keys.h); numbers are typed in place in their field; `:` takes a line of
// the script language.
#include "cli/support.h"
#include "cli/terminal/front_ends.h"
#include "cli/terminal/keys.h"
#include "cli/terminal/screen.h"
#include "cli/terminal/text.h"
#include "scene/world.h"

#include <algorithm>

namespace standin::cli::terminal {

// Edits one line on the second-to-last screen row, redrawing the whole screen after every key. It
// returns the text on Enter and nothing on Esc or Ctrl-C, and the cursor is shown only while it
// runs.
std::optional<std::string> Screen::Prompt(const std::string& label, const std::string& initial) {
  std::string text = initial;
  size_t cursor = text.size();
  curs_set(1);
  std::optional<std::string> result;
  while (true) {
    Draw();
    const int y = LINES - 2;
    move(y, 0);
    clrtoeol();
    Put(y, 1, label, A_BOLD);
    const int x = 1 + Width(label) + 1;
    // Keep the cursor on screen: a long text scrolls to the left.
    const int room = std::max(1, COLS - x - 1);
    const int before = Width(Shown(std::string_view(text).substr(0, cursor)));
    const int skip = std::max(0, before - room + 1);
    const std::string shown = Shown(text);
    // The size of the clipped prefix is used as the byte offset where the visible part of the text
    // begins.
    const size_t from = Clip(shown, skip).size();
    Put(y, x, std::string_view(shown).substr(from), A_UNDERLINE, room);
    move(y, x + before - skip);
    refresh();
    const int key = getch();
    if (IsEnter(key)) {
      result = text;
      break;
    }
    if (key == kEscape || key == kCtrlC)
      break;
    // Keys EditKey does not handle change nothing and simply redraw.
    EditKey(key, text, cursor);
  }
  curs_set(0);
  return result;
}

// Applies one editing key to `text` and to `cursor`, which is a byte offset into it. It returns
// false, leaving both untouched, for any key it does not know.
bool Screen::EditKey(int key, std::string& text, size_t& cursor) {
  // Codes 127 and 8 are accepted as Backspace alongside KEY_BACKSPACE.
  if (key == KEY_BACKSPACE || key == 127 || key == 8) {
    const size_t start = PreviousPoint(text, cursor);
    text.erase(start, cursor - start);
    cursor = start;
  } else if (key == KEY_DC) {
    text.erase(cursor, NextPoint(text, cursor) - cursor);
  } else if (key == KEY_LEFT) {
    cursor = PreviousPoint(text, cursor);
  } else if (key == KEY_RIGHT) {
    cursor = NextPoint(text, cursor);
  } else if (key == KEY_HOME || key == 1) { // Ctrl-A
    cursor = 0;
  } else if (key == KEY_END || key == 5) { // Ctrl-E
    cursor = text.size();
  } else if (key == 21) { // Ctrl-U
    text.clear();
    cursor = 0;
  } else if (key >= 0x20 && key < 0x100 && key != 0x7f) {
    text.insert(cursor, 1, static_cast<char>(key));
    ++cursor;
    // After an insert, the cursor moves past any following bytes that IsContinuation accepts.
    while (cursor < text.size() && IsContinuation(text[cursor]))
      ++cursor;
  } else {
    return false;
  }
  return true;
}

// Does what Enter does on the focused control; a disabled control only gets an error.
void Screen::Use() {
  const Control* c = Focused();
  if (c == nullptr)
    return;
  if (!c->enabled) {
    Error(c->label + " is disabled now");
    return;
  }
  const Control control = *c; // the snapshot changes under an action
  switch (control.kind) {
  case ControlKind::Dropdown: {
    std::vector<std::string> items;
    size_t current = 0;
    // The chooser opens on the entry that matches the current value, or on the first entry when
    // none matches; picking the current value again does nothing.
    for (size_t i = 0; i < control.entries.size(); ++i) {
      items.push_back(control.entries[i].second);
      if (control.entries[i].first == control.value)
        current = i;
    }
    if (const std::optional<size_t> picked = Choose(control.label, items, current))
      if (control.entries[*picked].first != control.value)
        Act(ScriptFor(control, control.entries[*picked].first));
    break;
  }
  // Toggles the check box: any nonzero value becomes 0, and 0 becomes 1.
  case ControlKind::Checkbox: Act(ScriptFor(control, control.value != 0 ? 0 : 1)); break;
  case ControlKind::Number: EditNumber(FormatValue(control.value)); break;
  case ControlKind::Button:
  case ControlKind::Menu: Act(ScriptFor(control, 0)); break;
  case ControlKind::List: {
    if (snap_.list.rows.empty()) {
      Error("the list has no rows: choose an action, a type and an id, then press Process");
      break;
    }
    // The row is read before Act runs, and at most the first two selection lines are reported,
    // joined by ", ".
    const size_t chosen = row_;
    if (Act(ScriptFor(control, static_cast<double>(chosen)))) {
      const std::vector<std::string> selection = SelectionLines();
      std::string where;
      for (size_t i = 0; i < selection.size() && i < 2; ++i)
        where += (i == 0 ? "" : ", ") + selection[i];
      Info("chose row " + std::to_string(chosen) + ": " + where);
    }
    break;
  }
  }
}

// Left and Right with `direction` -1 or +1. A list is ignored silently, and buttons and menus get
// a hint even when disabled; only after that is `enabled` checked.
void Screen::Step(int direction) {
  const Control* c = Focused();
  if (c == nullptr)
    return;
  const Control control = *c;
  if (control.kind == ControlKind::List)
    return;
  if (control.kind == ControlKind::Button || control.kind == ControlKind::Menu) {
    Info("Left/Right change drop-downs, check boxes and numbers; Enter uses " + control.label);
    return;
  }
  if (!control.enabled) {
    Error(control.label + " is disabled now");
    return;
  }
  if (control.kind == ControlKind::Dropdown) {
    size_t at = 0;
    while (at < control.entries.size() && control.entries[at].first != control.value)
      ++at;
    // With 3 entries and the value at index 2, +1 gives 3, which is out of range, so the user is
    // told it is the last choice; there is no wrap.
    const long next = static_cast<long>(at) + direction;
    // A value that matches no entry is reset to the first entry (or 0 with none), whatever the
    // direction.
    if (at == control.entries.size())
      Act(ScriptFor(control, control.entries.empty() ? 0 : control.entries.front().first));
    else if (next < 0 || next >= static_cast<long>(control.entries.size()))
      Info(control.entries[at].second + (direction < 0 ? " is the first choice" : " is the last choice"));
    else
      Act(ScriptFor(control, control.entries[static_cast<size_t>(next)].first));
  } else if (control.kind == ControlKind::Number) {
    // Stepping an identifier by one is never what was meant.
    Info("type the number, then Enter");
  } else if (control.kind == ControlKind::Checkbox) {
    // Right checks the box and Left clears it; this is not a toggle.
    Act(ScriptFor(control, direction > 0 ? 1 : 0));
  }
}

// Edits the focused number field in place. `edit_` makes Draw show the typed text inside the
// field, and the cursor is placed only when cursorY_ is not negative.
void Screen::EditNumber(std::string text) {
  const Control* c = Focused();
  if (c == nullptr || c->kind != ControlKind::Number)
    return;
  const Control control = *c;
  // The digits show in the field as they are typed.
  edit_ = FieldEdit{focus_, std::move(text), 0};
  edit_->cursor = edit_->text.size();
  std::optional<std::string> typed;
  int then = 0; // Tab / Shift-Tab: the control to move to once it is set
  curs_set(1);
  while (true) {
    Info("typing " + control.label + ": Enter sets it, Tab sets it and moves on, Esc leaves it as it was");
    Draw();
    if (cursorY_ >= 0)
      move(cursorY_, cursorX_);
    refresh();
    const int key = getch();
    if (IsEnter(key) || key == '\t' || key == KEY_BTAB) {
      typed = edit_->text;
      // Tab gives +1, Shift-Tab gives -1 and Enter gives 0.
      then = key == '\t' ? 1 : key == KEY_BTAB ? -1 : 0;
      break;
    }
    if (key == kEscape || key == kCtrlC)
      break;
    EditKey(key, edit_->text, edit_->cursor);
  }
  curs_set(0);
  // The edit state and status are cleared before the value is applied, so later drawing comes from
  // the snapshot again.
  edit_.reset();
  status_.clear();
  if (!typed)
    return Info(control.label + " left as it was");
  std::optional<ScriptCommand> command;
  std::string error;
  // The typed text is checked by parsing it as a set command: "2.5" for control 5008 becomes "set
  // 5008 2.5". On failure the focus does not move.
  if (!ParseScriptLine("set " + std::to_string(control.id) + " " + *typed, command, error) || !command) {
    Error("'" + OneLine(*typed) + "' is not a number");
    return;
  }
  // A value that was not set keeps the focus, to be typed again.
  if (Act(*command) && then != 0)
    Move(then);
}

// Wraps around the control list. With n 4 and focus 0, a step of -1 gives (0 + 4 + 3) % 4 = 3, the
// last control. The id and kind are stored alongside the index.
void Screen::Move(int direction) {
  const size_t n = snap_.controls.size();
  if (n == 0)
    return;
  focus_ = (focus_ + n + static_cast<size_t>(direction + static_cast<int>(n))) % n;
  focusId_ = snap_.controls[focus_].id;
  focusKind_ = snap_.controls[focus_].kind;
}

// Runs a ':' line. Only spaces are trimmed, and the words help, ?, quit, q, exit and ids are
// handled before the line is parsed; a line that parses to no command does nothing.
void Screen::CommandLine() {
  const std::optional<std::string> typed = Prompt(":", "");
  if (!typed)
    return;
  std::string_view line = *typed;
  while (!line.empty() && line.front() == ' ')
    line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ')
    line.remove_suffix(1);
  if (line.empty())
    return;
  if (line == "help" || line == "?")
    return Help();
  if (line == "quit" || line == "q" || line == "exit") {
    quit_ = WantsToQuit();
    return;
  }
  if (line == "ids") {
    std::vector<std::string> lines = snap_.idLines;
    lines.insert(lines.begin(), snap_.title);
    return Pager("Controls and their ids", lines);
  }
  std::optional<ScriptCommand> command;
  std::string error;
  if (!ParseScriptLine(line, command, error)) {
    Error(ErrorText(error) + " (':help' lists the commands)");
    return;
  }
  if (!command)
    return;
  switch (command->op) {
  case ScriptOp::Save: return Save(command->text, true);
  case ScriptOp::ShowDialog:
  case ScriptOp::ShowList:
  case ScriptOp::ShowScene:
  case ScriptOp::ShowSelection: {
    std::vector<std::string> lines;
    // `capture_` points at the local vector only while Perform runs, and is reset before that
    // vector goes out of scope.
    capture_ = &lines;
    const std::string why = Perform(*command);
    capture_ = nullptr;
    if (!why.empty())
      return Error(ErrorText(why));
    return Pager(OneLine(line), lines);
  }
  default:
    if (Act(*command))
      Info("done: " + OneLine(line));
  }
}

// Status is cleared first, so every key starts with no message.
void Screen::HandleKey(int key) {
  status_.clear();
  statusError_ = false;
  const Control* c = Focused();
  const bool inList = ListFocused();
  const size_t rows = snap_.list.rows.size();
  const std::optional<KeyAction> action = ActionOf(key);
  if (!action)
    return Error("that key does nothing here: ? shows the keys");
  switch (*action) {
  case KeyAction::Resize: return;
  case KeyAction::Next: return Move(1);
  case KeyAction::Previous: return Move(-1);
  // At the last row, Down stays in the list; outside a list it moves the focus.
  case KeyAction::Down:
    if (inList && row_ + 1 < rows)
      ++row_;
    else if (!inList)
      Move(1);
    return;
  // At row 0 of the list, or outside the list, Up moves the focus to the previous control.
  case KeyAction::Up:
    if (inList && row_ > 0)
      --row_;
    else
      Move(-1);
    return;
  case KeyAction::PageDown:
    // This is clamped to the last row: with 50 rows, row 45 and page 10, it stops at 49.
    if (inList && rows > 0)
      row_ = std::min(rows - 1, row_ + static_cast<size_t>(listRows_));
    return;
  case KeyAction::PageUp:
    if (inList)
      row_ = row_ > static_cast<size_t>(listRows_) ? row_ - static_cast<size_t>(listRows_) : 0;
    return;
  case KeyAction::First:
    if (inList)
      row_ = 0;
    return;
  case KeyAction::Last:
    if (inList && rows > 0)
      row_ = rows - 1;
    return;
  case KeyAction::StepBack: return Step(-1);
  case KeyAction::StepForward: return Step(1);
  case KeyAction::Use: return Use();
  case KeyAction::Undo:
    if (Act("undo"))
      Info("undone one step");
    return;
  case KeyAction::Redo:
    if (Act("redo"))
      Info("redone one step");
    return;
  case KeyAction::Save: return Save("", true);
  case KeyAction::Command: return CommandLine();
  case KeyAction::ViewScene: {
    std::vector<std::string> lines = SceneLines();
    lines.push_back("");
    for (const std::string& line : SelectionLines())
      lines.push_back(line);
    return Pager("Scene", lines);
  }
  case KeyAction::Open:
    if (Act("open"))
      Info(snap_.open ? "the dialog is open" : "the dialog did not open");
    return;
  case KeyAction::Help: return Help();
  case KeyAction::Quit: quit_ = WantsToQuit(); return;
  case KeyAction::Escape: Info("Esc closes boxes and prompts; q quits"); return;
  // The key itself becomes the first character of the edit. When the focus is not on a number
  // field, it jumps to the first enabled one.
  case KeyAction::TypeNumber:
    // Typing a number goes to the focused number field, or the first one.
    if (c == nullptr || c->kind != ControlKind::Number)
      for (size_t i = 0; i < snap_.controls.size(); ++i)
        if (snap_.controls[i].kind == ControlKind::Number && snap_.controls[i].enabled) {
          focus_ = i;
          focusId_ = snap_.controls[i].id;
          focusKind_ = ControlKind::Number;
          break;
        }
    if (Focused() != nullptr && Focused()->kind == ControlKind::Number)
      return EditNumber(std::string(1, static_cast<char>(key)));
    return Error("there is no number field to type into");
  }
}

} // namespace standin::cli::terminal
