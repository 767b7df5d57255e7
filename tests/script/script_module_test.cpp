// Script lines that fail against the real dialog: each stops the run at its
// line with the dialog's reason, and nothing after it runs.
#include "core/output.h"
#include "runtime/host.h"
#include "scene/world.h"
#include "script/script.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace standin::test {
namespace {

class ScriptModule : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrintSink([this](std::string_view line) { printed.emplace_back(line); });
    std::string error;
    ASSERT_TRUE(LoadSceneFile(std::string(ORPHANEX_SOURCE_DIR) + "/examples/studio.json", error)) << error;
    ASSERT_TRUE(host.LoadModule(ORPHANEX_MODULE_PATH)) << host.Error();
  }
  void TearDown() override { SetPrintSink({}); }

  Host host;
  std::vector<std::string> printed;
};

TEST_F(ScriptModule, LinesTheDialogRefusesStopTheRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"open\nset 4242 1\n", "test.script:2: "},
      {"open\nset 5009 0\n", "test.script:2: "}, // disabled while listing
      {"open\npress 4242\n", "test.script:2: "},
      {"open\nmenu 4242\n", "test.script:2: "},
      {"set 5008 1\n", "test.script:1: "},     // no dialog open yet
      {"open\nchoose 0\n", "test.script:2: "}, // an empty list
      {"open\nset 1005 1057311\npress 1002\nchoose 5\n", "test.script:4: "},
      {"open\nexpect Remove Plugin v\n",
       "test.script:2: expected 'Remove Plugin v' in the last printed block"},
  };
  for (const auto& [script, error] : cases) {
    SCOPED_TRACE(script);
    printed.clear();
    std::ostringstream errors;
    EXPECT_EQ(RunScript(script + "show scene\n", "test.script", errors), 1);
    EXPECT_EQ(errors.str().rfind(error, 0), 0u) << errors.str();
    EXPECT_GT(errors.str().size(), errors.str().find(": ") + 3) << "the reason is named";
    EXPECT_TRUE(std::none_of(printed.begin(), printed.end(), [](const std::string& line) {
      return line.rfind("Set [", 0) == 0;
    })) << "nothing after the failing line ran";
    // Back to a closed dialog for the next case.
    std::ostringstream ignored;
    RunScript("close\n", "reset", ignored);
  }
}

TEST_F(ScriptModule, AScriptRunsToItsEnd) {
  std::ostringstream errors;
  EXPECT_EQ(RunScript("open\nset 5008 1\nset 1005 1057311\npress 1002\nchoose 1\nshow selection\n"
                      "expect active object: Set/Vase\nclose\nshow dialog\nexpect no dialog is open\n",
                      "test.script", errors),
            0)
      << errors.str();
}

} // namespace
} // namespace standin::test

namespace standin::test {
namespace {

// `fail undo|detach|move N` through the script: the host refuses, the
// removal stops, the scene is as it was and the list says nothing found.
TEST_F(ScriptModule, RefusalsStopARemovalAndChangeNothing) {
  struct Case {
    const char* fail;
    const char* kind; // set 5006
    const char* id;
    const char* cause;
  };
  const Case cases[] = {
      {"fail undo 2", "0", "1057311", "the host refused to record an undo step."},
      {"fail detach 3", "0", "1057311", "the host refused to detach a node."},
      {"fail undo 1", "1", "1060007", "the host refused to record an undo step."},
      {"fail detach 1", "3", "1036221", "the host refused to detach a node."},
      // Scatter Cloud.1's Gravel moves up before Scatter Cloud.1 goes.
      {"fail move 1", "2", "1049012", "the host refused to move an object."},
      {"fail undo 1", "2", "1049012", "the host refused to record an undo step."},
  };
  const std::string before = SaveSceneString();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fail) + " removing " + c.id);
    printed.clear();
    std::ostringstream errors;
    const std::string script = std::string("open\nset 5006 ") + c.kind +
                               "\nset 5008 2\nset 5009 0\nset 1005 " + c.id + "\n" + c.fail +
                               "\npress 1002\nexpect Orphanex stopped early: " + c.cause +
                               " Nothing was removed.\nshow list\nclose\n";
    EXPECT_EQ(RunScript(script, "test.script", errors), 0) << errors.str();
    EXPECT_EQ(SaveSceneString(), before) << "nothing was removed";
    EXPECT_TRUE(std::none_of(printed.begin(), printed.end(), [](const std::string& line) {
      return line.find("not found.") != std::string::npos;
    })) << "a removal that stopped says nothing about what it found";
    EXPECT_FALSE(Undo()) << "no undo step was left";
  }
}

} // namespace
} // namespace standin::test
