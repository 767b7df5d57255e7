/*
 * Parses and runs the script language. Each line is trimmed, and its first word looks up the
 * command table's rows; an optional sub-word picks one row, and ReadArguments checks the argument
 * count and numbers before filling a ScriptCommand. RunScript parses every line before running
 * any, and stops at the first bad one. It then runs the commands in order, each in its own printed
 * block: an exception becomes a failure, any undo bracket left open is closed, and a breach
 * reported during the command fails it. A failure prints `FILE:LINE: reason` and answers status 1.
 */
#include "script/script.h"

#include "core/breach.h"
#include "core/escape.h"
#include "core/output.h"
#include "host/ox_dialog.h"
#include "runtime/runtime.h"
#include "scene/world.h"
#include "script/script_commands.h"
#include "ui/gui.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <span>

namespace standin {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Carriage returns are dropped at both ends as well, so CRLF scripts parse like LF ones; a '\r'
// inside a line stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits off the first word; `rest` is what follows it, trimmed.
std::string_view NextWord(std::string_view s, std::string_view& rest) {
  s = Trim(s);
  // A word ends at the first space or tab: for " set 3  0.5", the word is "set" and rest is "3
  // 0.5".
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end]))
    ++end;
  rest = Trim(s.substr(end));
  return s.substr(0, end);
}

std::vector<std::string_view> Words(std::string_view s) {
  // NextWord answers an empty word only once rest is empty, because rest comes back trimmed; " a
  // b " gives ["a", "b"].
  std::vector<std::string_view> words;
  std::string_view rest = s;
  while (true) {
    const std::string_view word = NextWord(rest, rest);
    if (word.empty())
      return words;
    words.push_back(word);
  }
}

bool ParseNumber(std::string_view s, double& out) {
  // Only the whole text as a finite double passes: "1.5" passes; "1.5x", "inf" and "nan" fail, and
  // from_chars takes no leading '+'.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

std::string Quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

bool Fail(std::string& error, std::string message) {
  // Always answers false, so callers can write `return call() || Fail(error, ...)`.
  error = std::move(message);
  return false;
}

// `FILE:LINE: reason`, the file's path and the reason (which quotes the
// script's text) escaped as every printed path and text is, the reason cut
// to a readable length.
void ErrorLine(std::ostream& errors, const std::string& name, size_t line, const std::string& error) {
  errors << EscapePath(name) << ':' << line << ": " << Shorten(EscapeText(error)) << '\n';
}

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    Print(line);
}

bool FromOutcome(const UiOutcome& outcome, std::string& error) {
  if (outcome.ok)
    return true;
  return Fail(error, outcome.reason.empty() ? "refused" : outcome.reason);
}

// "an element id", "a row number".
std::string WithArticle(std::string_view noun) {
  // Chooses by the first letter only: "element id" gives "an element id", "row number" gives "a
  // row number", and an empty noun gives "a ".
  const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(noun);
}

// The refusal of a line whose words name `row` but whose arguments are too
// few or too many.
std::string WrongCount(const ScriptCommandRow& row) {
  // A row with a sub-word points at the word's whole list of sub-commands rather than one row's
  // arguments.
  if (!row.sub.empty())
    return Quoted(row.word) + " takes " + ScriptWordTakes(row.word);
  if (row.args == ScriptArgs::None)
    return Quoted(row.word) + " takes no arguments";
  return Quoted(row.word) + " needs " + WithArticle(row.noun) +
         (row.args == ScriptArgs::IdValue ? " and a value" : "");
}

std::string BadArgument(const ScriptCommandRow& row, std::string_view noun, std::string_view argument) {
  // The sub-word, when there is one, is quoted together with the command word.
  const std::string command = std::string(row.word) + (row.sub.empty() ? "" : " ") + std::string(row.sub);
  return Quoted(command) + ": bad " + std::string(noun) + " " + Quoted(argument);
}

// Fills `command` from the words after the command's own (`args`) and the
// rest of the line after them (`text`), as `row` reads them.
bool ReadArguments(const ScriptCommandRow& row, std::span<const std::string_view> args, std::string_view text,
                   ScriptCommand& command, std::string& error) {
  using enum ScriptArgs;
  // Text rows take the rest of the line as one string, blanks inside kept, so their word count is
  // never checked.
  if (row.args == Text) {
    if (text.empty())
      return Fail(error, Quoted(row.word) + " needs " + WithArticle(row.noun));
    command.text = std::string(text);
  } else if (args.size() != (row.args == None ? 0u : row.args == IdValue ? 2u : 1u)) {
    return Fail(error, WrongCount(row));
  }
  const bool number = row.args == Id || row.args == Count || row.args == IdValue;
  // args[0] exists here because the count check above demanded at least one word for these kinds;
  // Count also refuses negatives ("-1"), while ids may be negative.
  if (number && (!ParseScriptInt(args[0], command.id) || (row.args == Count && command.id < 0)))
    return Fail(error, BadArgument(row, row.noun, args[0]));
  if (row.args == IdValue && !ParseNumber(args[1], command.value))
    return Fail(error, BadArgument(row, "value", args[1]));
  command.op = row.op;
  command.yes = row.yes;
  return true;
}

} // namespace

bool ParseScriptInt(std::string_view text, int32_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseScriptLine(std::string_view line, std::optional<ScriptCommand>& out, std::string& error) {
  out.reset();
  line = Trim(line);
  // A comment needs '#' as the first non-blank character; a later '#' stays part of the text.
  if (line.empty() || line.front() == '#')
    return true;
  std::string_view rest;
  const std::string_view word = NextWord(line, rest);
  // Every row sharing the first word; an unknown word gives none.
  const std::span<const ScriptCommandRow> rows = ScriptCommandRows(word);
  if (rows.empty())
    return Fail(error, "unknown command " + Quoted(word));
  // args is split from rest before the sub-word is taken off, so the sub-word is erased from args
  // below, while rest moves past it for Text rows.
  std::vector<std::string_view> args = Words(rest);
  const ScriptCommandRow* row = &rows.front();
  // When the first row names a sub-word, the second word must equal one of the rows' sub-words
  // exactly.
  if (!row->sub.empty()) {
    const std::string_view sub = NextWord(rest, rest);
    const auto named = std::find_if(rows.begin(), rows.end(), [sub](const auto& r) { return r.sub == sub; });
    if (named == rows.end())
      return Fail(error, Quoted(word) + " takes " + ScriptWordTakes(word));
    row = &*named;
    args.erase(args.begin());
  }
  ScriptCommand command;
  if (!ReadArguments(*row, args, rest, command, error))
    return false;
  out = std::move(command);
  return true;
}

bool RunScriptCommand(const ScriptCommand& c, std::string& error) {
  switch (c.op) {
  case ScriptOp::Open: {
    // nullopt means the command is not registered, which is reported apart from a false answer.
    const std::optional<bool> answer = ExecuteCommand(OX_COMMAND_ORPHANEX);
    if (!answer)
      return Fail(error, "command " + std::to_string(OX_COMMAND_ORPHANEX) + " is not registered");
    if (!*answer)
      return Fail(error, "command " + std::to_string(OX_COMMAND_ORPHANEX) + " answered false");
    return true;
  }
  case ScriptOp::Set: return FromOutcome(SetElement(c.id, c.value), error);
  case ScriptOp::Press: return FromOutcome(Press(c.id), error);
  case ScriptOp::Menu: return FromOutcome(Menu(c.id), error);
  case ScriptOp::Answer: QueueAnswer(c.yes); return true;
  case ScriptOp::Choose: return FromOutcome(Choose(c.id), error);
  case ScriptOp::Close: return FromOutcome(Close(), error);
  // Scene calls that answer a bool get a fixed reason here, while ui outcomes take theirs from
  // FromOutcome.
  case ScriptOp::Undo: return Undo() || Fail(error, "nothing to undo");
  case ScriptOp::Redo: return Redo() || Fail(error, "nothing to redo");
  case ScriptOp::SelectObject: return SelectObjectPath(c.text, error);
  case ScriptOp::SelectMaterial: return SelectMaterial(c.text, error);
  case ScriptOp::DeselectAll: DeselectAll(); return true;
  case ScriptOp::DocumentNew: return NewDocument() >= 0 || Fail(error, "cannot make a new document");
  case ScriptOp::DocumentActivate:
    return ActivateDocument(c.id) || Fail(error, "no document " + std::to_string(c.id) + " (there are " +
                                                     std::to_string(DocumentCount()) + ")");
  case ScriptOp::ShowDialog:
  case ScriptOp::ShowList:
    // Without an open dialog these print a line instead of failing, so a following expect can
    // check for it.
    if (!HasOpenDialog()) {
      Print("no dialog is open");
      return true;
    }
    PrintLines(c.op == ScriptOp::ShowDialog ? DialogLines() : ListLines());
    return true;
  case ScriptOp::ShowScene: PrintLines(SceneLines()); return true;
  case ScriptOp::ShowSelection: PrintLines(SelectionLines()); return true;
  case ScriptOp::Save: {
    std::string why;
    return SaveSceneFile(c.text, why) || Fail(error, "cannot save " + c.text + ": " + why);
  }
  // N comes from the line's number argument and is handed on as a count.
  case ScriptOp::FailAllocation: FailAllocationAfter(static_cast<size_t>(c.id)); return true;
  case ScriptOp::FailUndo: RefuseCallAfter(Refusal::Undo, static_cast<size_t>(c.id)); return true;
  case ScriptOp::FailDetach: RefuseCallAfter(Refusal::Detach, static_cast<size_t>(c.id)); return true;
  case ScriptOp::FailMove: RefuseCallAfter(Refusal::Move, static_cast<size_t>(c.id)); return true;
  case ScriptOp::FailMemory: FailHostMemoryAfter(static_cast<size_t>(c.id)); return true;
  case ScriptOp::Expect:
    // A plain substring search; expect opens no block of its own, so several expects in a row
    // check the same output.
    return LastBlock().find(c.text) != std::string::npos ||
           Fail(error, "expected " + Quoted(c.text) + " in the last printed block");
  }
  // Reached only for a value outside the enumerators, because every case returns.
  return Fail(error, "unknown command");
}

int RunScript(std::string_view text, const std::string& name, std::ostream& errors) {
  std::vector<ScriptCommand> commands;
  size_t number = 0;
  // Lines split on '\n' only; a last line without one is still read, and a final newline adds no
  // empty line because the loop stops once text is empty.
  while (!text.empty()) {
    ++number;
    const size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    std::optional<ScriptCommand> command;
    std::string error;
    if (!ParseScriptLine(line, command, error)) {
      ErrorLine(errors, name, number, error);
      return 1;
    }
    if (command) {
      command->line = number;
      commands.push_back(std::move(*command));
    }
  }

  for (const ScriptCommand& command : commands) {
    // Each command except expect starts a new printed block, so expect sees what the command
    // before it printed.
    if (command.op != ScriptOp::Expect)
      MarkBlock();
    // Counting the difference keeps breaches from earlier commands from failing this one.
    const size_t breachesBefore = BreachCount();
    std::string error;
    bool ok;
    try {
      ok = RunScriptCommand(command, error);
    } catch (const std::exception& e) {
      ok = Fail(error, std::string("host error: ") + e.what());
    }
    // Every command must leave the scene's undo brackets closed.
    CheckUndoBrackets();
    // Only when the command itself succeeded, so its own reason wins; two new breaches give "2
    // contract breaches".
    if (ok && BreachCount() != breachesBefore) {
      const size_t n = BreachCount() - breachesBefore;
      ok = Fail(error, std::to_string(n) + (n == 1 ? " contract breach" : " contract breaches"));
    }
    if (!ok) {
      ErrorLine(errors, name, command.line, error);
      return 1;
    }
  }
  return 0;
}

} // namespace standin
