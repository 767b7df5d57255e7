// `standin ui` full screen: the session. Its state (the dialog's snapshot,
// the focus, the list's cursor, the host's lines, what was saved), the
// actions that change it, and the start and end of the terminal.
#include "cli/terminal/screen.h"

#include "cli/commands.h"
#include "cli/support.h"
#include "cli/terminal/front_ends.h"
#include "cli/terminal/text.h"
#include "core/escape.h"
#include "core/output.h"
#include "platform/platform.h"
#include "runtime/host.h"
#include "scene/world.h"

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <iostream>

namespace standin::cli::terminal {
namespace {

constexpr size_t kLogKept = 500;

} // namespace

void Screen::Refresh() {
  const bool wasOpen = snap_.open;
  snap_ = TakeSnapshot();
  if (snap_.open && !wasOpen)
    focusId_ = 0; // a window (re)opened: start at its first control
  columnWidths_.assign(snap_.list.header.size(), 0);
  auto widen = [this](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size() && i < columnWidths_.size(); ++i)
      columnWidths_[i] = std::max(columnWidths_[i], std::min(Width(Shown(cells[i])), 48));
  };
  widen(snap_.list.header);
  for (const auto& row : snap_.list.rows)
    widen(row);
  // Keep the focus on the same control when it is still there.
  size_t found = snap_.controls.size();
  for (size_t i = 0; i < snap_.controls.size(); ++i)
    if (snap_.controls[i].id == focusId_ && snap_.controls[i].kind == focusKind_)
      found = i;
  if (found == snap_.controls.size()) {
    found = 0;
    while (found < snap_.controls.size() && snap_.controls[found].kind == ControlKind::Menu)
      ++found;
    if (found == snap_.controls.size())
      found = 0;
  }
  focus_ = found;
  if (const Control* c = Focused()) {
    focusId_ = c->id;
    focusKind_ = c->kind;
  }
  if (row_ >= snap_.list.rows.size())
    row_ = snap_.list.rows.empty() ? 0 : snap_.list.rows.size() - 1;
}

void Screen::Log(std::string line, Colour colour) {
  log_.emplace_back(std::move(line), colour);
  if (log_.size() > kLogKept)
    log_.pop_front();
}

void Screen::OnPrint(std::string_view line) {
  if (capture_ != nullptr) {
    capture_->emplace_back(line);
    return;
  }
  const bool breach = line.rfind("breach: ", 0) == 0;
  Log(std::string(line), breach ? kRed : kPlain);
  // A notice waits for OK, as the host's message box does; a question is
  // asked by the answer provider right after this line.
  if (started_ && line.rfind("message(", 0) == 0) {
    const size_t close = line.find("): ");
    if (close != std::string_view::npos && line.substr(8, close - 8) != std::to_string(OX_MB_YESNO))
      Notice(Unescape(line.substr(close + 3)));
  }
}

// ---- actions ------------------------------------------------------------------------

bool Screen::Act(const ScriptCommand& command) {
  const std::string why = Perform(command);
  Refresh();
  if (!why.empty()) {
    Error(ErrorText(why));
    return false;
  }
  return true;
}

bool Screen::Act(const std::string& line) {
  std::optional<ScriptCommand> command;
  std::string error;
  if (!ParseScriptLine(line, command, error) || !command) {
    Error(error.empty() ? "nothing to do" : ErrorText(error));
    return false;
  }
  return Act(*command);
}

void Screen::Save(std::string path, bool askToReplace) {
  if (path.empty()) {
    const std::optional<std::string> typed = Prompt("Save the scene as:", savedPath_);
    if (!typed || typed->empty()) {
      Info("not saved");
      return;
    }
    path = *typed;
  }
  std::error_code ec;
  if (askToReplace && std::filesystem::exists(path, ec) &&
      !Question(OneLine(path) + " exists. Replace it?")) {
    Info("not saved");
    return;
  }
  if (const std::string why = SaveScene(path); !why.empty()) {
    Error("cannot save " + OneLine(path) + ": " + ErrorText(why));
    return;
  }
  saved_ = SaveSceneString();
  savedPath_ = path;
  Info("saved " + OneLine(path));
  Log("saved " + OneLine(path));
}

bool Screen::WantsToQuit() {
  if (SaveSceneString() == saved_)
    return true;
  return Question("The scene has changes that are not saved. Quit without saving them?");
}

int Screen::Run(Host& host, const std::string& module, bool editArea) {
  SetPrintSink([this](std::string_view line) { OnPrint(line); });
  if (!host.LoadModule(module, HostWithEditArea(editArea))) {
    SetPrintSink({});
    error_ = host.Error();
    return kBadArguments;
  }
  saved_ = SaveSceneString();
  savedPath_ = scene_;
  // The module's question, escaped as its `message(...)` line is, with its
  // line breaks kept for the box.
  SetAnswerProvider([this](std::string_view text) { return Question(Unescape(EscapeText(text))); });
  started_ = true;
  if (!Act("open"))
    Error("the dialog does not open: " + status_);
  while (!quit_) {
    Draw();
    refresh();
    HandleKey(getch());
  }
  started_ = false;
  SetAnswerProvider({});
  host.Unload();
  SetPrintSink({});
  return kDone;
}

int RunScreenMode(Host& host, const UiOptions& options) {
  std::setlocale(LC_ALL, "");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr)
    return -1;
  set_term(screen);
  raw();
  noecho();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  // Colour only where wanted (NO_COLOR); the marks and reverse video carry
  // the meaning without it.
  const bool colour = has_colors() && ColourWanted(platform::kStandardOutput);
  UseColour(colour);
  if (colour) {
    start_color();
    use_default_colors();
    init_pair(kRed, COLOR_RED, -1);
    init_pair(kAccent, COLOR_CYAN, -1);
    init_pair(kDim, COLOR_BLUE, -1);
  }
  int status;
  std::string error;
  {
    Screen ui(options.scene);
    status = ui.Run(host, options.module, options.editArea);
    error = ui.LoadError();
  }
  endwin();
  delscreen(screen);
  if (!error.empty())
    std::cerr << "standin ui: " << ErrorText(error) << '\n';
  return status;
}

} // namespace standin::cli::terminal
