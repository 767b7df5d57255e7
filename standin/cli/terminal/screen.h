// `standin ui` full screen (ncurses), shared by its three sources:
// screen.cpp (the session: its state, the actions that change it, start
// and end), screen_draw.cpp (drawing: the dialog, the list, boxes, the
// pager) and screen_input.cpp (keys, typing, the command line).
//
// Drawing never calls the module: the dialog is read into a snapshot after
// each action, and message boxes, which the module raises in the middle of
// an action, are drawn over that snapshot.
#pragma once

#include "cli/terminal/session.h"

#include <curses.h>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {
class Host;
}

namespace standin::cli::terminal {

constexpr int kCtrlC = 3, kEscape = 27;
constexpr int kLogRows = 3; // the host's last lines under the dialog

enum Colour : short { kPlain = 0, kRed = 1, kAccent = 2, kDim = 3 };

// Draws `text` at (y, x), escaped and cut at the right edge (or at `limit`
// columns).
void Put(int y, int x, std::string_view text, attr_t attr = A_NORMAL, int limit = -1);
// What the linked curses library can draw of `text` (text.h).
std::string Shown(std::string_view text);
// Colours are used only after UseColour(true) (a terminal, NO_COLOR unset).
void UseColour(bool on);
attr_t ColourOf(Colour colour);
bool IsEnter(int key);

// A number being typed into its field: shown there while typing.
struct FieldEdit {
  size_t control = 0; // in the snapshot's controls
  std::string text;
  size_t cursor = 0; // byte offset at a code point's start
};

class Screen {
public:
  explicit Screen(std::string scene) : scene_(std::move(scene)) {}

  int Run(Host& host, const std::string& module, bool editArea);
  const std::string& LoadError() const { return error_; }

private:
  // ---- session state (screen.cpp) ------------------------------------------
  const Control* Focused() const {
    return focus_ < snap_.controls.size() ? &snap_.controls[focus_] : nullptr;
  }
  bool ListFocused() const {
    const Control* c = Focused();
    return c != nullptr && c->kind == ControlKind::List;
  }
  void Refresh();
  void Log(std::string line, Colour colour = kPlain);
  void Info(std::string text) {
    status_ = std::move(text);
    statusError_ = false;
  }
  void Error(std::string text) {
    status_ = std::move(text);
    statusError_ = true;
  }
  void OnPrint(std::string_view line);
  bool Act(const ScriptCommand& command);
  bool Act(const std::string& line);
  void Save(std::string path, bool askToReplace);
  bool WantsToQuit();

  // ---- drawing (screen_draw.cpp) ---------------------------------------------
  void Draw();
  void DrawDialogLine(int y, size_t index);
  size_t AppendList(std::vector<std::function<void(int)>>& out, int window);
  std::string FocusHelp() const;
  void DrawBox(int y, int x, int height, int width, const std::string& title);
  void Notice(const std::string& text);
  bool Question(const std::string& text);
  std::optional<size_t> Choose(const std::string& title, const std::vector<std::string>& items,
                               size_t current);
  void Pager(const std::string& title, const std::vector<std::string>& lines);
  void Help();

  // ---- input (screen_input.cpp) ------------------------------------------------
  // A line typed on the status line (`label` before it).
  std::optional<std::string> Prompt(const std::string& label, const std::string& initial);
  // Edits `text` at `cursor` for `key`; false when the key is not an edit.
  static bool EditKey(int key, std::string& text, size_t& cursor);
  void Use();                        // Enter / Space on the focused control
  void Step(int direction);          // Left / Right
  void EditNumber(std::string text); // the focused number field, in place
  void Move(int direction);          // Tab / Shift-Tab
  void CommandLine();
  void HandleKey(int key);

  std::string scene_;
  Snapshot snap_;
  std::vector<int> columnWidths_;
  size_t focus_ = 0;
  int32_t focusId_ = 0;
  ControlKind focusKind_ = ControlKind::Dropdown;
  size_t row_ = 0, top_ = 0; // the list's cursor and first shown row
  size_t bodyScroll_ = 0;    // the first dialog row shown
  int listRows_ = 1;
  std::optional<FieldEdit> edit_;
  int cursorY_ = -1, cursorX_ = -1; // where Draw left the field's text cursor
  std::deque<std::pair<std::string, Colour>> log_;
  std::string status_;
  bool statusError_ = false;
  std::vector<std::string>* capture_ = nullptr;
  std::string saved_;
  std::string savedPath_;
  bool quit_ = false;
  bool started_ = false;
  std::string error_;
};

} // namespace standin::cli::terminal
