// The script language's commands as one table: a row per command with its
// words, the arguments it reads, the operation it becomes and its help. The
// parser dispatches on it (script.cpp), and every list of commands a person
// reads is printed from it: `standin run --help`, the ui's help, and (checked
// by a test) README's list.
//
// Rules the table keeps, checked at compile time:
// - a word is either one row with no second word (`press ID`), or rows that
//   each name a second word (`show dialog`, `show list`, ...), side by side;
// - no two rows share both words, and every operation has a row.
#pragma once

#include "script/script.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace standin {

// What follows a command's words on its line.
enum class ScriptArgs {
  None,    // nothing
  Id,      // a 32-bit integer: ScriptCommand::id
  Count,   // an integer from 0 on: ScriptCommand::id
  IdValue, // an integer, then a finite number: ScriptCommand::id and value
  Text,    // the rest of the line, whole (blanks inside kept): ScriptCommand::text
};

struct ScriptCommandRow {
  std::string_view word = {}; // the first word, as typed (case matters)
  std::string_view sub = {};  // the second word, or empty
  ScriptArgs args = ScriptArgs::None;
  std::string_view placeholder = {}; // the arguments as help writes them: "ID VALUE", "N"
  std::string_view noun = {};        // the (first) argument as errors name it: "element id"
  ScriptOp op = ScriptOp::Open;
  bool yes = false;           // ScriptCommand::yes (answer yes)
  std::string_view help = {}; // what it does, one sentence without a full stop
};

// Every command, in the order help lists them.
std::span<const ScriptCommandRow> ScriptCommands();

// The rows of `word`, side by side in the table; empty for an unknown word.
std::span<const ScriptCommandRow> ScriptCommandRows(std::string_view word);

// What a word with second words takes, as its refusal says it:
// "object PATH or material NAME"; "allocation, undo, ... or memory, and N"
// where every row takes the same arguments.
std::string ScriptWordTakes(std::string_view word);

// How a row is written in help: `set ID VALUE`, `select object PATH`.
std::string ScriptUsage(const ScriptCommandRow& row);

// Every command in short, joined by " | " into lines of at most 93
// characters after `indent`, each line ending in '\n'; the rows of a word
// that share their arguments are written once (`show dialog|list|...`).
std::string ScriptSynopsis(std::string_view indent);

// Two columns, usage and help wrapped to 80 characters: every command, then
// the caller's own `extra` (usage, help) entries (the ui's `ids`, `quit`).
std::string ScriptCommandHelp(std::span<const std::pair<std::string_view, std::string_view>> extra = {});

} // namespace standin
