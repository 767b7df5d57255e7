// The catalogue of a scene's failures: each row names itself once, has its
// words, and routes the batch's exit status as the clean help says. To add a
// failure: its row in clean/failure.h, and its line in kRoutes below.
#include "clean/failure.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace standin::test {
namespace {

using clean::ExitClass;
using clean::Failure;

TEST(FailureCatalogue, EveryFailureHasADistinctNameWordsAndARoute) {
  struct Route {
    Failure failure;
    ExitClass exitClass;
  };
  const Route kRoutes[] = {
      // A stop request's scenes are not failures of theirs: the stop's status.
      {Failure::Interrupted, ExitClass::Stopped},
      // A module that cannot be loaded fails every scene alike: 2, no more scenes.
      {Failure::Module, ExitClass::Unusable},
      // What the run found wrong is the validator's fault status, 1.
      {Failure::Breach, ExitClass::Fault},
      {Failure::Left, ExitClass::Fault},
      // The rest fail their scene and the batch goes on: 3 (2 when none was done).
      {Failure::Unreadable, ExitClass::SceneFailed},
      {Failure::Refused, ExitClass::SceneFailed},
      {Failure::Write, ExitClass::SceneFailed},
      {Failure::Memory, ExitClass::SceneFailed},
      {Failure::Worker, ExitClass::SceneFailed},
  };
  EXPECT_EQ(std::size(kRoutes) + 1, std::size(clean::kFailureRows)) << "a failure without its route here";
  std::set<std::string> names;
  for (const Route& route : kRoutes) {
    const clean::FailureRow& row = clean::RowOf(route.failure);
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "a name used twice";
    EXPECT_STRNE(row.name, "") << "a failure without its name";
    EXPECT_STRNE(row.words, "") << "a failure without its words";
    EXPECT_EQ(clean::ClassOf(route.failure), route.exitClass)
        << "the failure routes the exit status elsewhere";
  }
  EXPECT_EQ(clean::ClassOf(Failure::None), ExitClass::None) << "no failure must not count as one";
}

TEST(FailureCatalogue, ResultsAreNamedAsTheReportNamesThem) {
  EXPECT_STREQ(clean::NameOf(clean::Result::Changed), "changed");
  EXPECT_STREQ(clean::NameOf(clean::Result::Unchanged), "unchanged");
  EXPECT_STREQ(clean::NameOf(clean::Result::Failed), "failed");
}

} // namespace
} // namespace standin::test
