// `standin ui` full screen: drawing. The dialog's lines with the focused
// control marked ('>' in the margin and right before it, reverse video), the
// list as a table with row numbers, the host's last lines, the status line
// and the keys; message boxes, choices and the pager drawn over it.
#include "cli/terminal/front_ends.h"
#include "cli/terminal/keys.h"
#include "cli/terminal/screen.h"
#include "cli/terminal/text.h"
#include "core/escape.h"
#include "platform/platform.h"

#include <algorithm>
#include <sstream>

namespace standin::cli::terminal {
namespace {

// The narrow curses library shows UTF-8 bytes as M-x sequences; the wide one
// draws them. Which one is linked decides how names are drawn.
bool WideCurses() {
  // The symbol lookup runs once; the function-local static keeps its answer for every later call.
  static const bool wide = platform::ProgramHasSymbol("wadd_wch");
  return wide;
}

} // namespace

std::string Shown(std::string_view text) {
  return Displayable(text, WideCurses());
}

// Nothing is drawn when y is off the screen or x lies at or past the right edge. The room is the
// columns left to the edge, cut further by `limit`: with COLS 80, x 70 and limit 20, the text is
// clipped to 10 columns after Shown converts it.
void Put(int y, int x, std::string_view text, attr_t attr, int limit) {
  if (y < 0 || y >= LINES || x >= COLS)
    return;
  int room = COLS - x;
  if (limit >= 0)
    room = std::min(room, limit);
  if (room <= 0)
    return;
  attron(attr);
  mvaddstr(y, x, Clip(Shown(text), room).c_str());
  attroff(attr);
}

namespace {
bool g_colour = false;
}

void UseColour(bool on) {
  g_colour = on;
}

// A_NORMAL when colour is off or the colour is kPlain, so callers can OR the result into an
// attribute unconditionally.
attr_t ColourOf(Colour colour) {
  return g_colour && colour != kPlain ? COLOR_PAIR(colour) : A_NORMAL;
}

// Newline, carriage return and the keypad's KEY_ENTER all count as Enter, since terminals send
// different ones.
bool IsEnter(int key) {
  return key == '\n' || key == '\r' || key == KEY_ENTER;
}

// Rows from the top: row 0 is the reversed title bar; then the dialog from bodyTop up to bodyEnd;
// then, on tall screens, a rule and the last log lines; the status line at height-2; and the key
// hints at height-1.
void Screen::Draw() {
  erase();
  // The field cursor is forgotten on each draw; DrawDialogLine sets it again only while a number
  // is being typed.
  cursorY_ = cursorX_ = -1;
  const int height = LINES, width = COLS;
  attron(A_REVERSE);
  mvhline(0, 0, ' ', width);
  attroff(A_REVERSE);
  // The limit of width-10 keeps the title clear of "? help", which starts at width-8.
  Put(0, 1, (snap_.open ? snap_.title : std::string("standin ui")) + "  -  " + EscapeText(scene_),
      A_REVERSE | A_BOLD, width - 10);
  Put(0, std::max(0, width - 8), "? help", A_REVERSE);

  // Small screens give the messages' room to the dialog.
  const int logRows = height >= 20 ? kLogRows : 0;
  // With 24 rows: logRows 3, bodyEnd 24-2-4 = 18, bodyTop 2, room 16. With 18 rows there are no
  // messages: bodyEnd 16, bodyTop 2, room 14.
  const int bodyEnd = height - 2 - (logRows > 0 ? logRows + 1 : 0); // first row below the dialog
  const int bodyTop = height >= 16 ? 2 : 1;
  const int room = std::max(1, bodyEnd - bodyTop);
  if (!snap_.open) {
    Put(bodyTop, 2, "The dialog is closed.", A_BOLD);
    Put(bodyTop + 1, 2, "Press o to open it again, or q to quit.");
  } else {
    // The dialog as rows; when it does not fit, it scrolls to keep the
    // focused control (or the list's cursor) in view.
    std::vector<std::function<void(int)>> rows;
    size_t focusRow = 0;
    const int others = static_cast<int>(snap_.lines.size()) + (snap_.hasList ? 1 : 0);
    const int total = static_cast<int>(snap_.list.rows.size());
    // The list gets whatever rows the other lines (the dialog's lines and the list header) leave,
    // but never fewer than min(rows, 3). With room 16, 10 lines and a header, that is 5; when room
    // is tight it keeps 3 rows and the dialog scrolls instead.
    listRows_ = std::max(std::min(std::max(total, 1), 3), room - others);
    for (size_t i = 0; i < snap_.lines.size(); ++i) {
      const Control* c = Focused();
      if (c != nullptr && !ListFocused() && c->line == i)
        focusRow = rows.size();
      // Rows are kept as closures so that the scroll can be settled first and only the visible
      // slice is drawn.
      rows.emplace_back([this, i](int y) { DrawDialogLine(y, i); });
      if (snap_.hasList && i == snap_.listLine) {
        const size_t cursor = AppendList(rows, listRows_);
        if (ListFocused())
          focusRow = cursor;
      }
    }
    // Scrolls just far enough to bring the focused row into view: with room 16 and focusRow 20,
    // bodyScroll_ becomes 5. The clamp that follows keeps the last page full and is 0 when
    // everything fits.
    if (focusRow < bodyScroll_)
      bodyScroll_ = focusRow;
    if (focusRow >= bodyScroll_ + static_cast<size_t>(room))
      bodyScroll_ = focusRow - static_cast<size_t>(room) + 1;
    bodyScroll_ = std::min(bodyScroll_, rows.size() > static_cast<size_t>(room) ? rows.size() - room : 0);
    for (size_t r = bodyScroll_; r < rows.size() && r < bodyScroll_ + static_cast<size_t>(room); ++r)
      rows[r](bodyTop + static_cast<int>(r - bodyScroll_));
  }

  if (logRows > 0) {
    const int rule = bodyEnd;
    Put(rule, 0, std::string(static_cast<size_t>(width), '-'), ColourOf(kDim));
    Put(rule, 2, " messages ", A_BOLD);
    // Only the last logRows entries of the log are drawn, oldest of them first.
    const size_t shown = std::min(log_.size(), static_cast<size_t>(logRows));
    for (size_t i = 0; i < shown; ++i) {
      const auto& [text, colour] = log_[log_.size() - shown + i];
      Put(rule + 1 + static_cast<int>(i), 1, text, ColourOf(colour));
    }
  }
  // A status message takes the line; when there is none, the line shows what the focused control
  // does.
  const std::string status = status_.empty() ? FocusHelp() : status_;
  Put(height - 2, 1, status, statusError_ ? (ColourOf(kRed) | A_BOLD) : A_NORMAL);
  attron(A_REVERSE);
  mvhline(height - 1, 0, ' ', width);
  attroff(A_REVERSE);
  Put(height - 1, 1, KeyHints(), A_REVERSE);
}

// Draws one dialog line with a '>' in the margin when the focused control is on it, then each
// control on the line over its text: reverse video when it is focused, dim when it is disabled.
void Screen::DrawDialogLine(int y, size_t index) {
  std::string line = snap_.lines[index];
  const Control* focused = Focused();
  const bool here = focused != nullptr && !ListFocused() && focused->line == index;
  // A number being typed shows in its field; what follows on the line moves.
  const Control* editing = edit_ ? &snap_.controls[edit_->control] : nullptr;
  size_t shift = 0, editAt = 0;
  // The field between begin and end is replaced by the typed text in brackets. For "[12]" at 6..10
  // with "345" typed, the field is "[345]", one byte longer, so shift is 1.
  if (editing != nullptr && editing->line == index && editing->end <= line.size()) {
    const std::string field = "[" + edit_->text + "]";
    line = line.substr(0, editing->begin) + field + line.substr(editing->end);
    shift = field.size() - (editing->end - editing->begin);
    editAt = editing->begin;
  }
  Put(y, 0, here ? ">" : " ", A_BOLD | ColourOf(kAccent));
  Put(y, 2, line);
  const auto onLine = std::count_if(snap_.controls.begin(), snap_.controls.end(), [&](const Control& c) {
    return c.line == index && c.kind != ControlKind::List;
  });
  for (size_t i = 0; i < snap_.controls.size(); ++i) {
    const Control& c = snap_.controls[i];
    // A control whose end lies past the snapshot's line is skipped; the test uses the line before
    // the typed text was spliced in.
    if (c.line != index || c.kind == ControlKind::List || c.end > snap_.lines[index].size())
      continue;
    // Controls that start after the edited field move right by shift; the edited control itself
    // keeps its start and its end grows by shift.
    const size_t extra = editing != nullptr && editing->line == index && c.begin > editAt ? shift : 0;
    const size_t begin = c.begin + extra, end = c.end + extra + (&c == editing ? shift : 0);
    attr_t attr = c.enabled ? A_NORMAL : (A_DIM | ColourOf(kDim));
    // The column comes from the display width of the text before the control, not its byte count,
    // so multi-byte names do not push the highlight to the wrong column.
    const int x = 2 + Width(Shown(line.substr(0, begin)));
    if (i == focus_) {
      attr = A_REVERSE | A_BOLD;
      // Its own mark where a line holds more than one control, so that
      // Process and Cancel (and the two check boxes) tell which is focused
      // without colour.
      if (onLine > 1 && (begin == 0 || line[begin - 1] == ' '))
        Put(y, x - 1, ">", A_BOLD | ColourOf(kAccent));
    }
    Put(y, x, line.substr(begin, end - begin), attr);
    if (&c == editing) {
      // The cursor sits one column past '[' plus the width of the typed text before edit_->cursor,
      // and is recorded for whatever places the terminal cursor after drawing.
      cursorY_ = y;
      cursorX_ = x + 1 + Width(std::string_view(edit_->text).substr(0, edit_->cursor));
    }
  }
}

// The list's header and at most `window` of its rows, as rows to draw;
// answers the index (in `out`) of the cursor's row.
size_t Screen::AppendList(std::vector<std::function<void(int)>>& out, int window) {
  const auto& list = snap_.list;
  // Each cell is clipped, then padded to its column's width (set in Refresh), with " | " between
  // cells; a row with fewer cells than the header gets blanks.
  auto cells = [this](const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < columnWidths_.size(); ++i) {
      const std::string value = i < values.size() ? Clip(Shown(values[i]), columnWidths_[i]) : "";
      line += (i == 0 ? "" : " | ") + Pad(value, columnWidths_[i]);
    }
    return line;
  };
  std::string header = "   row  " + cells(list.header);
  const int total = static_cast<int>(list.rows.size());
  window = std::max(window, 1);
  // Moves the window just enough to show row_: with window 5 and row_ 12 from top_ 0, top_ becomes
  // 8. The third step pulls top_ back when the rows have shrunk: 10 rows, window 5 and top_ 8 give
  // top_ 5.
  if (row_ < top_)
    top_ = row_;
  if (static_cast<int>(row_ - top_) >= window)
    top_ = row_ - static_cast<size_t>(window) + 1;
  if (top_ > 0 && static_cast<int>(top_) + window > total)
    top_ = static_cast<size_t>(std::max(0, total - window));
  // The header names the shown range only when not every row fits, e.g. "(rows 8-12 of 40)".
  if (total > window)
    header += "   (rows " + std::to_string(top_) + "-" +
              std::to_string(std::min(total, static_cast<int>(top_) + window) - 1) + " of " +
              std::to_string(total) + ")";
  out.emplace_back([header](int y) { Put(y, 2, header, A_BOLD | A_UNDERLINE); });
  // The first row after the header; it is the answer when the list is empty.
  const size_t cursorRow = out.size();
  if (total == 0) {
    out.emplace_back([](int y) { Put(y, 2, "   (no rows yet: choose an action and press Process)", A_DIM); });
    return cursorRow;
  }
  size_t at = cursorRow;
  for (int i = 0; i < window && static_cast<int>(top_) + i < total; ++i) {
    const size_t r = top_ + static_cast<size_t>(i);
    const bool cursor = ListFocused() && r == row_;
    if (r == row_)
      at = out.size();
    std::string number = std::to_string(r);
    // Right-aligns the row number in six columns; longer numbers are left as they are.
    number.insert(0, number.size() < 6 ? 6 - number.size() : 0, ' ');
    std::string text = number + "  " + cells(list.rows[r]);
    // The closure holds its own copy of the text and the cursor flag, since it runs after
    // AppendList has returned.
    out.emplace_back([cursor, text = std::move(text)](int y) {
      if (cursor)
        Put(y, 0, ">", A_BOLD | ColourOf(kAccent));
      Put(y, 2, text, cursor ? (A_REVERSE | A_BOLD) : A_NORMAL);
    });
  }
  return at;
}

// Each kind of control gets its value, the keys that change it and, in brackets, the script line
// that does the same. For a check box that is the line that switches it, with the value turned to
// 0 or 1.
std::string Screen::FocusHelp() const {
  const Control* c = Focused();
  // A closed dialog gets the open/quit hint; an open one with no controls gets an empty line.
  if (!snap_.open || c == nullptr)
    return snap_.open ? "" : "o open the dialog   q quit";
  const std::string off = c->enabled ? "" : " (disabled)";
  switch (c->kind) {
  case ControlKind::Dropdown:
    return c->label + ": " + EntryText(*c) + off + "   Left/Right change, Enter list the choices   [" +
           ScriptFor(*c, c->value) + "]";
  case ControlKind::Checkbox:
    return c->label + ": " + (c->value != 0 ? "on" : "off") + off + "   Space switch   [" +
           ScriptFor(*c, c->value != 0 ? 0 : 1) + "]";
  case ControlKind::Number:
    return c->label + ": " + FormatValue(c->value) + off + "   type a number, Enter   [" +
           ScriptFor(*c, c->value) + "]";
  case ControlKind::Button: return c->label + off + "   Enter press   [" + ScriptFor(*c, 0) + "]";
  case ControlKind::Menu: return "Menu: " + c->label + "   Enter choose   [" + ScriptFor(*c, 0) + "]";
  case ControlKind::List:
    if (snap_.list.rows.empty())
      return "List: no rows   Tab leaves the list";
    // With 40 rows and the cursor on row 7 this reads "List: row 7 of 0-39".
    return "List: row " + std::to_string(row_) + " of 0-" + std::to_string(snap_.list.rows.size() - 1) +
           "   Up/Down move, Enter choose (selects its object or material)   [" +
           ScriptFor(*c, static_cast<double>(row_)) + "]";
  }
  return "";
}

// Plain ASCII frames: they read the same in every terminal and in captures.
// The rows the box covers are blanked from edge to edge: a list row cut by
// the box would leave pieces of itself either side of it.
void Screen::DrawBox(int y, int x, int height, int width, const std::string& title) {
  // Box rows are blanked across the whole screen width; rows past the bottom of the screen are
  // left alone.
  for (int row = y; row < y + height && row < LINES; ++row) {
    move(row, 0);
    clrtoeol();
  }
  const std::string rule = "+" + std::string(static_cast<size_t>(std::max(0, width - 2)), '-') + "+";
  Put(y, x, rule);
  Put(y + height - 1, x, rule);
  for (int row = y + 1; row < y + height - 1; ++row) {
    Put(row, x, "|");
    Put(row, x + width - 1, "|");
  }
  if (!title.empty())
    Put(y, x + 2, " " + title + " ", A_BOLD);
}

// A message box: `buttons` side by side, Left/Right/Tab between them, Enter
// takes the marked one; `keys` map a letter to a button. Answers the button.
struct BoxRequest {
  // Shown as the box's frame title.
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  // The button marked when the box opens.
  size_t initial = 0;
  // A key code and the button it answers at once, without Enter.
  std::vector<std::pair<int, size_t>> keys;
  // The button answered for Escape or Ctrl-C.
  size_t onEscape = 0;
};

// The screen behind and the box are drawn again on every key, so a key that changes nothing, such
// as a resize, brings a redraw at the current size.
size_t RunBox(const BoxRequest& request, const std::function<void()>& drawBehind,
              const std::function<void(int, int, int, int, const std::string&)>& box) {
  size_t chosen = request.initial;
  curs_set(0);
  while (true) {
    drawBehind();
    // As wide as the text needs, within the screen.
    std::vector<std::string> lines = Wrap(request.text, std::max(20, std::min(COLS - 4, 72) - 4));
    int width = 0;
    for (const std::string& line : lines)
      width = std::max(width, Width(line));
    int buttons = 0;
    // Each button costs its width plus 6: four for "[ " and " ]" and two for the gap after it. Yes
    // and No need 9 + 8 = 17, less than the floor of 30, so the box is 34 wide.
    for (const std::string& button : request.buttons)
      buttons += Width(button) + 6;
    width = std::min(COLS, std::max({width, buttons, Width(request.title) + 4, 30}) + 4);
    const int height = std::min(LINES, static_cast<int>(lines.size()) + 5);
    const int y = std::max(0, (LINES - height) / 2), x = std::max(0, (COLS - width) / 2);
    box(y, x, height, width, request.title);
    // When LINES caps the height, the text lines that would run into the button row are not drawn.
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) + 2 < height - 2; ++i)
      Put(y + 2 + static_cast<int>(i), x + 2, lines[i], A_NORMAL, width - 4);
    int bx = x + 2;
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      const std::string label = "[ " + request.buttons[i] + " ]";
      Put(y + height - 2, bx, label, i == chosen ? (A_REVERSE | A_BOLD) : A_NORMAL);
      bx += Width(label) + 2;
    }
    refresh();
    const int key = getch();
    if (IsEnter(key) || key == ' ')
      return chosen;
    if (key == kEscape || key == kCtrlC)
      return request.onEscape;
    // Left and Shift-Tab go to the previous button, wrapping from the first to the last; Right and
    // Tab go to the next and wrap back to the first.
    if (key == KEY_LEFT || key == KEY_BTAB)
      chosen = chosen == 0 ? request.buttons.size() - 1 : chosen - 1;
    else if (key == KEY_RIGHT || key == '\t')
      chosen = (chosen + 1) % request.buttons.size();
    // Letters are checked after the moves; any other key only redraws the box.
    for (const auto& [letter, button] : request.keys)
      if (key == letter)
        return button;
  }
}

// A single OK button; Enter, Space and Escape all close the box, and the answer is not used.
void Screen::Notice(const std::string& text) {
  BoxRequest request{"Message", text, {"OK"}, 0, {}, 0};
  RunBox(
      request, [this] { Draw(); },
      [this](int y, int x, int h, int w, const std::string& t) { DrawBox(y, x, h, w, t); });
}

// No is marked at the start and is also what Escape or Ctrl-C answers, so only Yes, y or Y gives
// true.
bool Screen::Question(const std::string& text) {
  BoxRequest request{
      "Question", text + "\n\ny yes, n no", {"Yes", "No"}, 1, {{'y', 0}, {'Y', 0}, {'n', 1}, {'N', 1}}, 1};
  const bool yes =
      RunBox(
          request, [this] { Draw(); },
          [this](int y, int x, int h, int w, const std::string& t) { DrawBox(y, x, h, w, t); }) == 0;
  return yes;
}

// Answers the index taken with Enter or Space, or none for Escape or q. Up and Down stop at the
// ends without wrapping, and a `current` out of range starts the mark at 0.
std::optional<size_t> Screen::Choose(const std::string& title, const std::vector<std::string>& items,
                                     size_t current) {
  size_t chosen = current < items.size() ? current : 0;
  while (true) {
    Draw();
    int width = Width(title) + 6;
    for (const std::string& item : items)
      width = std::max(width, Width(Shown(item)) + 6);
    width = std::min(width, COLS);
    const int height = std::min(LINES, static_cast<int>(items.size()) + 2);
    const int y = std::max(0, (LINES - height) / 2), x = std::max(0, (COLS - width) / 2);
    DrawBox(y, x, height, width, title);
    for (size_t i = 0; i < items.size() && static_cast<int>(i) < height - 2; ++i)
      Put(y + 1 + static_cast<int>(i), x + 2, Pad(Shown(items[i]), width - 4),
          i == chosen ? (A_REVERSE | A_BOLD) : A_NORMAL, width - 4);
    refresh();
    const int key = getch();
    if (IsEnter(key) || key == ' ')
      return chosen;
    if (key == kEscape || key == 'q')
      return std::nullopt;
    if ((key == KEY_UP || key == KEY_BTAB) && chosen > 0)
      --chosen;
    else if ((key == KEY_DOWN || key == '\t') && chosen + 1 < items.size())
      ++chosen;
  }
}

// `top` is the first line shown; `last` is the highest top that still fills a page. With 100 lines
// and 20 rows, last is 80, so PgDn from 70 stops at 80.
void Screen::Pager(const std::string& title, const std::vector<std::string>& lines) {
  size_t top = 0;
  while (true) {
    Draw();
    const int height = std::max(3, LINES - 1), width = std::max(10, COLS);
    const int rows = height - 2;
    DrawBox(1, 0, height, width, title);
    for (int i = 0; i < rows && top + static_cast<size_t>(i) < lines.size(); ++i)
      Put(2 + i, 2, lines[top + static_cast<size_t>(i)], A_NORMAL, width - 4);
    std::string foot = "Up/Down/PgUp/PgDn scroll, q or Enter close";
    if (lines.size() > static_cast<size_t>(rows))
      foot += "   (lines " + std::to_string(top + 1) + "-" +
              std::to_string(std::min(lines.size(), top + static_cast<size_t>(rows))) + " of " +
              std::to_string(lines.size()) + ")";
    // The foot goes on row `height`, the box's bottom rule, starting just inside its corner.
    Put(height, 2, foot, A_DIM, width - 4);
    refresh();
    const int key = getch();
    const size_t last =
        lines.size() > static_cast<size_t>(rows) ? lines.size() - static_cast<size_t>(rows) : 0;
    if (key == 'q' || key == kEscape || IsEnter(key) || key == kCtrlC)
      return;
    if (key == KEY_DOWN || key == 'j')
      top = std::min(last, top + 1);
    else if (key == KEY_UP || key == 'k')
      top = top > 0 ? top - 1 : 0;
    else if (key == KEY_NPAGE || key == ' ')
      top = std::min(last, top + static_cast<size_t>(rows));
    else if (key == KEY_PPAGE)
      top = top > static_cast<size_t>(rows) ? top - static_cast<size_t>(rows) : 0;
    else if (key == KEY_HOME || key == 'g')
      top = 0;
    else if (key == KEY_END || key == 'G')
      top = last;
  }
}

// The pager shows the key table's lines first, then the fixed notes, then the command help split
// at its line breaks.
void Screen::Help() {
  std::vector<std::string> lines = {"Keys"};
  for (const std::string& line : KeyHelpLines())
    lines.push_back(line);
  for (const char* line :
       {"", "Message boxes: Enter takes the marked button; y / n answer a question; Esc is No.",
        "The status line shows what the focused control does and the script line that does",
        "the same, e.g. [set 5008 2]: 'standin run' takes those lines from a file. The",
        "dialog's Plugin Type \"Post Effect\" is what the command line calls videopost.", ""})
    lines.push_back(line);
  std::istringstream commands(CommandHelp());
  for (std::string line; std::getline(commands, line);)
    lines.push_back(line);
  Pager("Help", lines);
}

} // namespace standin::cli::terminal
