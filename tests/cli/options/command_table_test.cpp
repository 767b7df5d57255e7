// The table of sub-commands (cli/commands/table.cpp) drives CLI11, dispatch,
// the unknown-command help and every --help text: what each row must hold
// for that to work. To add a sub-command, add its row and its help file
// (cli/help/NAME.txt); these checks then cover it.
#include "cli/commands/table.h"
#include "cli/options/help.h"
#include "cli/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace standin::test {
namespace {

using namespace standin::cli;

bool Takes(const Command& command, Step step) {
  return std::count(command.steps.begin(), command.steps.end(), step) > 0;
}

// A placeholder a help text was meant to have filled: {KEY} or {FORMAT:NAME}.
const std::regex kPlaceholder(R"(\{[A-Z_]+(:[a-z-]+)?\})");

TEST(CommandTable, EveryRowIsWholeAndEveryHelpFilled) {
  std::set<std::string_view> names;
  std::vector<std::string> known;
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.name);
    EXPECT_TRUE(names.insert(command.name).second) << "one row a name";
    known.emplace_back(command.name);
    EXPECT_FALSE(command.summary.empty()) << "a line in standin --help";
    EXPECT_NE(command.setup, nullptr);
    EXPECT_NE(command.run, nullptr);
    for (const Step step : {Step::Scenes, Step::Own, Step::Module, Step::EditArea, Step::Quiet, Step::Jobs})
      EXPECT_LE(std::count(command.steps.begin(), command.steps.end(), step), 1) << "each shared step once";
    EXPECT_TRUE(Takes(command, Step::Own)) << "its own options have their place in the order";
    EXPECT_EQ(Takes(command, Step::Scenes), !command.scenes.empty())
        << "the scenes' type name, where it reads scenes";
    EXPECT_EQ(Takes(command, Step::Quiet), !command.quiet.empty()) << "-q's words, where it takes -q";
    const std::string help =
        HelpText(command.help, command.name, command.helpParts ? command.helpParts() : HelpParts{});
    EXPECT_NE(help.find("Examples:\n"), std::string::npos) << "its help file is there, with examples";
    EXPECT_NE(help.find("\n\nExit status: "), std::string::npos) << help;
    EXPECT_FALSE(help.ends_with('\n')) << "CLI11 ends the help's last line";
    std::smatch left;
    EXPECT_FALSE(std::regex_search(help, left, kPlaceholder)) << "left unfilled: " << left.str();
  }
  const std::string top = HelpText("standin", "");
  EXPECT_NE(top.find("Exit status: "), std::string::npos);
  EXPECT_FALSE(std::regex_search(top, kPlaceholder)) << top;
  EXPECT_NE(UnknownSubCommand("clena", known).find("lists run, ui, census, clean, report and restore"),
            std::string::npos)
      << "the unknown-command help names every row, in order";
}

} // namespace
} // namespace standin::test
