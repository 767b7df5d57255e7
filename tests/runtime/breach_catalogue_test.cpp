// The breach catalogue: every id has a distinct name and a rule, and the
// README's table of breach ids says the same, row for row.
#include "core/breach.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace standin::test {
namespace {

TEST(BreachCatalogue, NamesAreDistinctAndTheReadmeListsEveryRowInOrder) {
  std::ifstream in(std::string(ORPHANEX_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md not found";
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();

  std::set<std::string> names;
  size_t previous = 0;
  for (const BreachRow& row : kBreachRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "a name used twice";
    EXPECT_STRNE(row.rule, "") << "a breach without its rule";
    const std::string line = std::string("| `") + row.name + "` | " + row.rule + " |\n";
    const size_t at = readme.find(line);
    ASSERT_NE(at, std::string::npos) << "the README's table lacks, or words otherwise:\n" << line;
    EXPECT_GT(at, previous) << "the README's table is not in the catalogue's order";
    previous = at;
  }
}

} // namespace
} // namespace standin::test
