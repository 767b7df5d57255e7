// The table of script commands against what is built from it and what is
// written apart from it: every row's usage parses back to its operation, the
// help texts list every row, and README's two lists (under `standin run`,
// and the table under "### Script language") name the same commands.
//
// A command added to the table and not to README (or the other way round)
// fails here with the commands each side lacks; for the `standin run` list
// the failure also prints the lines README should carry.
#include "script/script.h"
#include "script/script_commands.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace standin::test {
namespace {

std::vector<std::string> Split(const std::string& text, const std::string& between) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(between, from)) != std::string::npos; from = at + between.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

std::vector<std::string> ReadmeLines() {
  std::ifstream in(std::string(ORPHANEX_SOURCE_DIR) + "/README.md");
  EXPECT_TRUE(in) << "README.md not found";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// README's list of commands under `standin run`: the lines after "One
// command a line", as they are written (indent included).
std::vector<std::string> ReadmeCommandLines() {
  std::vector<std::string> lines;
  bool inList = false;
  for (const std::string& line : ReadmeLines()) {
    if (inList && line.rfind("      ", 0) != 0)
      break;
    if (inList)
      lines.push_back(line);
    inList = inList ||
             line.find("SCRIPT is a file, or - for standard input. One command a line") != std::string::npos;
  }
  EXPECT_FALSE(lines.empty()) << "README's `standin run` entry has no list of commands";
  return lines;
}

std::vector<std::string> Forms(const std::vector<std::string>& lines) {
  std::vector<std::string> forms;
  for (const std::string& line : lines)
    if (line.find_first_not_of(' ') != std::string::npos)
      for (const std::string& form : Split(line.substr(line.find_first_not_of(' ')), " | "))
        forms.push_back(form);
  return forms;
}

std::string Missing(const std::vector<std::string>& from, const std::vector<std::string>& in) {
  std::string missing;
  for (const std::string& form : from)
    if (std::find(in.begin(), in.end(), form) == in.end())
      missing += "  " + form + "\n";
  return missing;
}

TEST(ScriptCommands, ReadmeListsTheTableCommands) {
  const std::vector<std::string> readme = ReadmeCommandLines();
  const std::vector<std::string> table = Split(ScriptSynopsis("      "), "\n");
  const std::vector<std::string> tableLines(table.begin(), table.end() - 1); // after the last '\n'
  EXPECT_EQ(Missing(Forms(tableLines), Forms(readme)), "") << "in the table, not in README's list";
  EXPECT_EQ(Missing(Forms(readme), Forms(tableLines)), "") << "in README's list, not in the table";
  EXPECT_EQ(readme, tableLines) << "README's list should read, as `standin run --help` prints it:\n"
                                << ScriptSynopsis("      ");
}

// The first cells of README's table under "### Script language", each
// command of a cell (`undo` / `redo`) apart.
std::vector<std::string> ReadmeLanguageTable() {
  std::vector<std::string> commands;
  bool inSection = false;
  for (const std::string& line : ReadmeLines()) {
    if (line.rfind("### ", 0) == 0)
      inSection = line == "### Script language";
    if (!inSection || line.rfind("| `", 0) != 0)
      continue;
    for (const std::string& quoted : Split(line.substr(2, line.find(" |", 2) - 2), " / "))
      commands.push_back(quoted.substr(1, quoted.size() - 2));
  }
  EXPECT_FALSE(commands.empty()) << "README has no table under ### Script language";
  return commands;
}

TEST(ScriptCommands, ReadmeLanguageTableHasEveryCommand) {
  const std::vector<std::string> readme = ReadmeLanguageTable();
  std::vector<std::string> table;
  for (const ScriptCommandRow& row : ScriptCommands())
    table.push_back(ScriptUsage(row));
  EXPECT_EQ(Missing(table, readme), "") << "in the table, not in README's ### Script language";
  EXPECT_EQ(Missing(readme, table), "") << "in README's ### Script language, not in the table";
}

// A word for each placeholder, so that every row's usage becomes a line.
const std::map<std::string, std::string> kSamples = {
    {"ID", "1005"},       {"VALUE", "2.5"},       {"N", "3"}, {"PATH", "Set\\/A/Cube"}, {"NAME", "Floor Mat"},
    {"FILE", "out.json"}, {"TEXT", "done # here"}};

TEST(ScriptCommands, EveryRowsUsageParsesToItsOperation) {
  for (const ScriptCommandRow& row : ScriptCommands()) {
    std::string line = std::string(row.word) + (row.sub.empty() ? "" : " ") + std::string(row.sub);
    for (const std::string& placeholder : Split(std::string(row.placeholder), " "))
      if (!placeholder.empty()) {
        ASSERT_TRUE(kSamples.count(placeholder)) << "no sample for " << placeholder;
        line += " " + kSamples.at(placeholder);
      }
    SCOPED_TRACE(line);
    std::optional<ScriptCommand> command;
    std::string error;
    ASSERT_TRUE(ParseScriptLine(line, command, error)) << error;
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->op, row.op) << "the line names another row";
    EXPECT_EQ(command->yes, row.yes);
  }
}

// "show dialog|list N" -> "show dialog N", "show list N".
std::vector<std::string> Expanded(const std::string& form) {
  const size_t word = form.find(' ');
  if (word == std::string::npos)
    return {form};
  const size_t end = std::min(form.find(' ', word + 1), form.size());
  const std::string sub = form.substr(word + 1, end - word - 1);
  if (sub.find('|') == std::string::npos)
    return {form};
  std::vector<std::string> forms;
  for (const std::string& one : Split(sub, "|"))
    forms.push_back(form.substr(0, word + 1) + one + form.substr(end));
  return forms;
}

TEST(ScriptCommands, HelpTextsNameEveryRow) {
  std::vector<std::string> synopsis;
  for (const std::string& form : Forms(Split(ScriptSynopsis("  "), "\n")))
    for (const std::string& one : Expanded(form))
      synopsis.push_back(one);
  const std::pair<std::string_view, std::string_view> extra[] = {{"quit", "end"}};
  const std::string help = "\n" + ScriptCommandHelp(extra); // every entry after a line break
  for (const ScriptCommandRow& row : ScriptCommands()) {
    SCOPED_TRACE(ScriptUsage(row));
    EXPECT_NE(help.find("\n  " + ScriptUsage(row) + "  "), std::string::npos) << "the ui's help lists it";
    EXPECT_EQ(std::count(synopsis.begin(), synopsis.end(), ScriptUsage(row)), 1)
        << "the synopsis lists it once";
  }
  EXPECT_EQ(synopsis.size(), ScriptCommands().size()) << "the synopsis lists nothing else";
  EXPECT_NE(help.find("\n  quit  "), std::string::npos) << "the caller's own entries follow";
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 80u) << line;
}

} // namespace
} // namespace standin::test
