/*
 * Holds every script command as one constant table and derives from it both the lookup the parser
 * uses and the help text people read. The table is checked at compile time for two things: each
 * word's rows sit side by side, and every operation has a row. ScriptCommandRows depends on the
 * first check, because it returns a word's rows as one contiguous span. ScriptUsage writes a
 * single row. SharedPlaceholder decides whether a word's rows can be folded into one "word a|b
 * ARG" form, which ScriptSynopsis and ScriptWordTakes use. ScriptCommandHelp pads every usage to
 * one column and wraps the help beside it.
 */
#include "script/script_commands.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace standin {
namespace {

using Row = ScriptCommandRow;
using enum ScriptArgs;

// clang-format off
constexpr Row kCommands[] = {
    {.word = "open", .op = ScriptOp::Open, .help = "open the dialog (runs the plug-in's command)"},
    {.word = "close", .op = ScriptOp::Close, .help = "close the dialog as a person would"},
    {.word = "set", .args = IdValue, .placeholder = "ID VALUE", .noun = "element id", .op = ScriptOp::Set,
     .help = "set control ID: a drop-down's entry id, a check box 0/1, a number"},
    {.word = "press", .args = Id, .placeholder = "ID", .noun = "element id", .op = ScriptOp::Press,
     .help = "press button ID (Process, Cancel)"},
    {.word = "menu", .args = Id, .placeholder = "ID", .noun = "menu entry id", .op = ScriptOp::Menu,
     .help = "choose menu entry ID"},
    {.word = "answer", .sub = "yes", .op = ScriptOp::Answer, .yes = true,
     .help = "answer the next question Yes"},
    {.word = "answer", .sub = "no", .op = ScriptOp::Answer, .help = "answer the next question No"},
    {.word = "choose", .args = Count, .placeholder = "N", .noun = "row number", .op = ScriptOp::Choose,
     .help = "choose row N of the list (0 is the first): selects its object or material"},
    {.word = "undo", .op = ScriptOp::Undo, .help = "the host's undo, one step"},
    {.word = "redo", .op = ScriptOp::Redo, .help = "the host's redo, one step"},
    {.word = "select", .sub = "object", .args = Text, .placeholder = "PATH", .noun = "object path",
     .op = ScriptOp::SelectObject,
     .help = "select an object: names joined by /, written as shown (\\/ for a / inside a name, \\\\ for "
             "a backslash)"},
    {.word = "select", .sub = "material", .args = Text, .placeholder = "NAME", .noun = "material name",
     .op = ScriptOp::SelectMaterial, .help = "select a material (its name written as shown)"},
    {.word = "deselect", .sub = "all", .op = ScriptOp::DeselectAll, .help = "select nothing"},
    {.word = "document", .sub = "new", .op = ScriptOp::DocumentNew, .help = "a new empty document, made active"},
    {.word = "document", .sub = "activate", .args = Count, .placeholder = "N", .noun = "document number",
     .op = ScriptOp::DocumentActivate, .help = "make document N (0 is the first) active"},
    {.word = "show", .sub = "dialog", .op = ScriptOp::ShowDialog, .help = "print the dialog"},
    {.word = "show", .sub = "list", .op = ScriptOp::ShowList, .help = "print the list's visible rows"},
    {.word = "show", .sub = "scene", .op = ScriptOp::ShowScene, .help = "print the scene's tree"},
    {.word = "show", .sub = "selection", .op = ScriptOp::ShowSelection,
     .help = "print the active object and material"},
    {.word = "save", .args = Text, .placeholder = "FILE", .noun = "file name", .op = ScriptOp::Save,
     .help = "save the scene (never half-written)"},
    // What the host fails: memory, or one of the calls a real host may refuse.
    {.word = "fail", .sub = "allocation", .args = Count, .placeholder = "N", .noun = "number",
     .op = ScriptOp::FailAllocation, .help = "the N-th host allocation from now fails (0 disarms)"},
    {.word = "fail", .sub = "undo", .args = Count, .placeholder = "N", .noun = "number", .op = ScriptOp::FailUndo,
     .help = "the host refuses the N-th undo entry from now (0 disarms)"},
    {.word = "fail", .sub = "detach", .args = Count, .placeholder = "N", .noun = "number",
     .op = ScriptOp::FailDetach, .help = "the host refuses the N-th detach from now (0 disarms)"},
    {.word = "fail", .sub = "move", .args = Count, .placeholder = "N", .noun = "number", .op = ScriptOp::FailMove,
     .help = "the host refuses the N-th move from now (0 disarms)"},
    {.word = "fail", .sub = "memory", .args = Count, .placeholder = "N", .noun = "number",
     .op = ScriptOp::FailMemory,
     .help = "the host runs out of its own memory at the N-th allocation from now inside a call that "
             "changes the scene: it refuses that call (0 disarms)"},
    {.word = "expect", .args = Text, .placeholder = "TEXT", .noun = "text", .op = ScriptOp::Expect,
     .help = "fail unless the last printed block contains TEXT"},
};
// clang-format on

// A word's rows sit side by side; a word has one row without a second word,
// or rows that all have one; no two rows share both words.
constexpr bool WordsAreWellFormed() {
  // Compares every pair of rows with the same first word. If a later row j is not directly after
  // i, the row just before j must share the word. Applied to every pair, this proves a word's rows
  // form one unbroken run. Both rows of any pair also need non-empty, distinct second words. A
  // word with a single row forms no pair, so it may have an empty second word.
  const size_t n = std::size(kCommands);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const Row& a = kCommands[i];
      const Row& b = kCommands[j];
      if (a.word != b.word)
        continue;
      // For a run at rows 5, 6, 7, the pair (5, 7) passes because row 6 has the same word.
      if (j != i + 1 && kCommands[j - 1].word != a.word)
        return false;
      if (a.sub.empty() || b.sub.empty() || a.sub == b.sub)
        return false;
    }
  return true;
}
static_assert(WordsAreWellFormed(), "a word's rows must be side by side, each with its own second word");

constexpr bool EveryOperationHasARow() {
  // Checks only the integer values 0 through ScriptOp::Expect, so it covers every operation only
  // while Expect is the enum's last value.
  for (int op = 0; op <= static_cast<int>(ScriptOp::Expect); ++op)
    if (std::none_of(std::begin(kCommands), std::end(kCommands),
                     [op](const Row& row) { return static_cast<int>(row.op) == op; }))
      return false;
  return true;
}
static_assert(EveryOperationHasARow(), "a script operation without a row in kCommands");

// The placeholder every row of a word shares, or nullopt when they differ;
// a word of one row never shares (it is written in full).
std::optional<std::string_view> SharedPlaceholder(std::span<const Row> rows) {
  // An empty or one-row span gives nullopt, so a lone word is always written in full through
  // ScriptUsage. For "show", every placeholder is empty, so the result is an empty view rather
  // than nullopt. For "select", "PATH" differs from "NAME", so the result is nullopt.
  if (rows.size() < 2)
    return std::nullopt;
  for (const Row& row : rows)
    if (row.placeholder != rows.front().placeholder)
      return std::nullopt;
  return rows.front().placeholder;
}

// Adds the blank only with a placeholder: "set" and "ID VALUE" give "set ID VALUE", while "open"
// stays "open".
std::string WithPlaceholder(std::string text, std::string_view placeholder) {
  if (!placeholder.empty())
    text.append(" ").append(placeholder);
  return text;
}

// The short forms of a word for the synopsis: one per row, or the second
// words joined by '|' where the rows share their arguments.
void AddForms(std::span<const Row> rows, std::vector<std::string>& forms) {
  // With no shared placeholder, each row becomes its own form, as "select object PATH" and "select
  // material NAME" do.
  const std::optional<std::string_view> shared = SharedPlaceholder(rows);
  if (!shared) {
    for (const Row& row : rows)
      forms.push_back(ScriptUsage(row));
    return;
  }
  std::string form(rows.front().word);
  for (const Row& row : rows)
    form.append(&row == rows.data() ? " " : "|").append(row.sub);
  forms.push_back(WithPlaceholder(std::move(form), *shared));
}

// `text` in lines of at most `width` characters, broken at blanks.
std::vector<std::string> WrapWords(std::string_view text, size_t width) {
  // Starts with one empty line, so empty help still yields one (empty) line and the usage is still
  // printed.
  std::vector<std::string> lines(1);
  while (!text.empty()) {
    // find gives npos when no blank is left; the min turns that into the rest of the text.
    // remove_prefix then drops the word and its blank, or just the word at the end.
    const size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Breaks only when the current line already holds text. A word longer than the width therefore
    // sits alone on an over-long line instead of producing an empty one.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
      lines.emplace_back();
    if (!lines.back().empty())
      lines.back() += ' ';
    lines.back() += word;
  }
  return lines;
}

// One help entry: the usage, then its help from `column` on.
void AddHelpEntry(std::string& out, std::string_view usage, std::string_view help, size_t column) {
  // Help text is wrapped to the space right of the column, 80 minus column characters.
  constexpr size_t kWidth = 80;
  std::string line = "  " + std::string(usage);
  for (const std::string& part : WrapWords(help, kWidth - column)) {
    // The first line is padded from "  usage" out to the column. Each later line is cleared first,
    // so it is all blanks up to the column and the help stays aligned. ScriptCommandHelp chooses a
    // column wider than any usage, so padding never cuts the usage.
    line.resize(column, ' ');
    out += line + part + '\n';
    line.clear();
  }
}

} // namespace

// The span covers the whole table, in declaration order, which is the order help prints.
std::span<const ScriptCommandRow> ScriptCommands() {
  return kCommands;
}

// Finds the first row with the word, then the first row after it without the word. This gives the
// whole run only because WordsAreWellFormed guarantees the rows are contiguous. For an unknown
// word, first is the table's end, so the span is empty.
std::span<const ScriptCommandRow> ScriptCommandRows(std::string_view word) {
  const auto same = [word](const Row& row) { return row.word == word; };
  const Row* first = std::find_if(std::begin(kCommands), std::end(kCommands), same);
  const Row* end = std::find_if_not(first, std::end(kCommands), same);
  return {first, end};
}

// For "select", the result is "object PATH or material NAME". For "fail", it is "allocation, undo,
// detach, move or memory, and N". For "show", the shared placeholder is empty, so it is "dialog,
// list, scene or selection" with no ", and". An unknown word gives an empty string.
std::string ScriptWordTakes(std::string_view word) {
  const std::span<const Row> rows = ScriptCommandRows(word);
  const std::optional<std::string_view> shared = SharedPlaceholder(rows);
  std::string takes;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0)
      takes += i + 1 == rows.size() ? " or " : ", ";
    takes +=
        shared ? std::string(rows[i].sub) : WithPlaceholder(std::string(rows[i].sub), rows[i].placeholder);
  }
  if (shared && !shared->empty())
    takes.append(", and ").append(*shared);
  return takes;
}

// For example: "open", "answer yes", "select object PATH".
std::string ScriptUsage(const ScriptCommandRow& row) {
  std::string usage(row.word);
  if (!row.sub.empty())
    usage.append(" ").append(row.sub);
  return WithPlaceholder(std::move(usage), row.placeholder);
}

std::string ScriptSynopsis(std::string_view indent) {
  constexpr size_t kWidth = 93;
  std::vector<std::string> forms;
  // Moves word by word: each step takes the run starting at the first remaining row and skips past
  // it by that run's size.
  for (std::span<const Row> rest = kCommands; !rest.empty();) {
    const std::span<const Row> rows = ScriptCommandRows(rest.front().word);
    AddForms(rows, forms);
    rest = rest.subspan(rows.size());
  }
  std::string out;
  std::string line;
  for (const std::string& form : forms) {
    // The 3 is the length of the " | " separator. A form that would push the line past 93
    // characters starts a new line, but a single form longer than that is still kept whole.
    if (!line.empty() && line.size() + 3 + form.size() > kWidth) {
      out.append(indent).append(line).append("\n");
      line.clear();
    }
    line += (line.empty() ? "" : " | ") + form;
  }
  // Flushes the last line. The table is never empty, so that line always holds at least one form.
  return out.append(indent).append(line).append("\n");
}

std::string ScriptCommandHelp(std::span<const std::pair<std::string_view, std::string_view>> extra) {
  size_t widest = 0;
  for (const Row& row : kCommands)
    widest = std::max(widest, ScriptUsage(row).size());
  for (const auto& entry : extra)
    widest = std::max(widest, entry.first.size());
  // The column is a two-blank indent, the widest usage, and a two-blank gap. In this table alone,
  // "select material NAME" (20 characters) is widest, so the column is 24 and help wraps at 56
  // characters. A wider extra usage moves the column for every entry.
  const size_t column = 2 + widest + 2;
  std::string out;
  for (const Row& row : kCommands)
    AddHelpEntry(out, ScriptUsage(row), row.help, column);
  for (const auto& [usage, help] : extra)
    AddHelpEntry(out, usage, help, column);
  return out;
}

} // namespace standin
