// The script runner: one command a line against the host's current state
// (scene loaded, module started). A line whose first non-blank character is
// `#` is a comment (a `#` later in a line is text: `expect  #Tag [1012345]`),
// blank lines are skipped.
//
// The whole script is parsed before anything runs, so a typo on the last
// line cannot leave a half-run script behind (a `save` done, say). Running
// stops at the first line that fails, and at the first line during which the
// validator reported a breach; either prints `FILE:LINE: message` on the
// error stream.
//
// The commands, their arguments and their help are one table:
// script/script_commands.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class ScriptOp {
  Open, // executes OX_COMMAND_ORPHANEX (host/ox_dialog.h)
  Set,
  Press,
  Menu,
  Answer,
  Choose,
  Close,
  Undo,
  Redo,
  SelectObject,
  SelectMaterial,
  DeselectAll,
  DocumentNew,
  DocumentActivate,
  ShowDialog,
  ShowList,
  ShowScene,
  ShowSelection,
  Save,
  FailAllocation,
  FailUndo,
  FailDetach,
  FailMove,
  FailMemory,
  Expect, // the last: script_commands.cpp checks that every operation has a row
};

struct ScriptCommand {
  ScriptOp op = ScriptOp::Open;
  int32_t id = 0;   // set, press, menu; choose / document activate / fail: N
  double value = 0; // set
  bool yes = false; // answer
  std::string text; // select (path or name), save (file), expect (text)
  size_t line = 0;  // 1-based line in the script
};

// One line: nullopt for a blank or comment line; otherwise the command, or
// false with `error` set (no file/line prefix).
bool ParseScriptLine(std::string_view line, std::optional<ScriptCommand>& out, std::string& error);

// An integer as scripts (and the command line's ids) write it: the whole
// text, decimal, within 32 bits.
bool ParseScriptInt(std::string_view text, int32_t& out);

// Runs one command. False with `error` set when it failed.
bool RunScriptCommand(const ScriptCommand& command, std::string& error);

// Parses and runs a whole script; `name` labels error lines. Answers the
// exit status: 0 ran to its end, 1 a line failed or a breach was reported.
int RunScript(std::string_view text, const std::string& name, std::ostream& errors);

} // namespace standin
