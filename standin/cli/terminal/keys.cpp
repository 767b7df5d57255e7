/*
 * Keeps the full-screen mode's key bindings in one table, from which every other view is derived:
 * looking up a pressed key, the help lines, the hint strip and the help text. Each row ties an
 * action to its keys, a label, help text and an optional short hint. Paired actions carry the
 * shared label and help on their first row and leave the second row blank, which the help then
 * skips. Changing a key or its wording in the table therefore changes lookup and every help view
 * together.
 */
#include "cli/terminal/keys.h"

#include "cli/terminal/front_ends.h"
#include "cli/terminal/text.h"

#include <curses.h>

namespace standin::cli::terminal {
namespace {

// Keeps the low five bits, as a terminal does for Ctrl with a letter: Ctrl('C') is 0x43 & 0x1f,
// which is 3.
constexpr int Ctrl(char c) {
  return c & 0x1f;
}
// The ASCII escape code.
constexpr int kEscape = 27;

} // namespace

const std::vector<KeyBinding>& KeyTable() {
  // Built once, on first use. Row order decides both the order of the help and which action a key
  // found in several rows gets.
  static const std::vector<KeyBinding> table = {
      {KeyAction::Help, {'?', 'h', KEY_F(1)}, "?  (h, F1)", "this help", "? help"},
      {KeyAction::Quit,
       {'q', Ctrl('C')},
       "q  (Ctrl-C)",
       "quit (asks first when the scene has unsaved changes)",
       "q quit"},
      {KeyAction::Next,
       {'\t'},
       "Tab / Shift-Tab",
       "next / previous control (Up and Down too, outside the list)",
       "Tab next"},
      {KeyAction::Previous, {KEY_BTAB}, "", "", nullptr},
      {KeyAction::Use,
       {' ', '\n', '\r', KEY_ENTER},
       "Enter or Space",
       "use the focused control: press a button, switch a check box, list a drop-down's choices, type into "
       "a number field, choose a menu entry or a row of the list",
       "Enter use"},
      {KeyAction::StepBack,
       {KEY_LEFT},
       "Left / Right",
       "drop-down: previous / next choice; check box: off / on",
       nullptr},
      {KeyAction::StepForward, {KEY_RIGHT}, "", "", nullptr},
      {KeyAction::TypeNumber,
       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '.'},
       "0-9",
       "type a number into the focused number field (or the first one); it shows in the field as you type, "
       "Enter sets it, Tab / Shift-Tab set it and move on, Esc leaves it as it was",
       nullptr},
      {KeyAction::Down,
       {KEY_DOWN},
       "Up / Down",
       "move in the list (outside it: previous / next control)",
       nullptr},
      {KeyAction::Up, {KEY_UP}, "", "", nullptr},
      {KeyAction::PageDown, {KEY_NPAGE}, "PgUp / PgDn", "a page up / down in the list", nullptr},
      {KeyAction::PageUp, {KEY_PPAGE}, "", "", nullptr},
      {KeyAction::First, {KEY_HOME}, "Home / End", "the list's first / last row", nullptr},
      {KeyAction::Last, {KEY_END}, "", "", nullptr},
      {KeyAction::Undo, {'u', Ctrl('Z')}, "u  (Ctrl-Z)", "undo one step", "u undo"},
      {KeyAction::Redo, {'r', Ctrl('R'), Ctrl('Y')}, "r  (Ctrl-R, Ctrl-Y)", "redo one step", "r redo"},
      {KeyAction::Save,
       {'s', Ctrl('S')},
       "s  (Ctrl-S)",
       "save the scene (asks for the file; written safely)",
       "s save"},
      {KeyAction::Command, {':'}, ":", "type a command of the script language (below)", ": command"},
      {KeyAction::ViewScene, {'v'}, "v", "view the scene tree and the selection", "v scene"},
      {KeyAction::Open, {'o'}, "o", "open the dialog again after it was closed", nullptr},
      {KeyAction::Escape,
       {kEscape},
       "Esc",
       "closes boxes and prompts (in the dialog it only says so)",
       nullptr},
      {KeyAction::Resize, {KEY_RESIZE}, "", "", nullptr},
  };
  return table;
}

// A linear scan in table order, so the first row listing a key wins. A key bound nowhere gives
// nullopt.
std::optional<KeyAction> ActionOf(int key) {
  for (const KeyBinding& binding : KeyTable())
    for (const int k : binding.keys)
      if (k == key)
        return binding.action;
  return std::nullopt;
}

std::vector<std::string> KeyHelpLines() {
  std::vector<std::string> lines;
  // Labels are padded to column 22 and help is wrapped to 66 columns (88 - 22), so each line stays
  // within 88.
  constexpr size_t kColumn = 22, kWidth = 88;
  for (const KeyBinding& binding : KeyTable()) {
    if (binding.label[0] == '\0')
      continue;
    std::string line = std::string("  ") + binding.label;
    // A label that reaches the column still gets one space before its help.
    line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
    for (const std::string& part : Wrap(binding.help, static_cast<int>(kWidth - kColumn))) {
      lines.push_back(line + part);
      // Lines after the first are indented to the column, so wrapped help lines up under the first
      // part.
      line.assign(kColumn, ' ');
    }
  }
  return lines;
}

std::string KeyHints() {
  std::string hints;
  for (const KeyBinding& binding : KeyTable())
    if (binding.hint != nullptr)
      hints += (hints.empty() ? "" : "  ") + std::string(binding.hint);
  return hints;
}

std::string ScreenModeHelp() {
  std::string keys;
  for (const std::string& line : KeyHelpLines())
    keys += line + "\n";
  return "In a terminal the dialog is drawn full screen, the focused control marked with '>'. Keys:\n" +
         keys +
         "Message boxes wait for Enter (questions: y or n). The status line names the script line that\n"
         "does what the focused control does.\n";
}

} // namespace standin::cli::terminal
