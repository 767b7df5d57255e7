// The script runner without the module: the parser's refusals with their
// file:line messages, blocks and `expect`, and the runner's stops (a failed
// line, a breach, an open undo bracket). A fake command stands in for the
// plug-in's command where a line needs one.
#include "core/breach.h"
#include "core/output.h"
#include "core/texts.h"
#include "host/ox_dialog.h"
#include "runtime/host.h"
#include "runtime/runtime.h"
#include "scene/world.h"
#include "script/script.h"

#include <gtest/gtest.h>
#include <sstream>

namespace standin::test {
namespace {

// Holds one refusal case: the raw line given to ParseScriptLine and the exact error it must
// produce. The message has no file:line prefix; the runner adds that, as "test.script:4: " in
// ABadLineStopsTheScriptBeforeAnythingRuns shows.
struct ParseError {
  std::string line;
  std::string error;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ParseError& c, std::ostream* os) {
  *os << c.line;
}

// Parameterised over the ParseError table below, so NameTheProblem runs once for each row.
class ScriptParseErrors : public ::testing::TestWithParam<ParseError> {};

TEST_P(ScriptParseErrors, NameTheProblem) {
  // The optional starts empty, so has_value() staying false shows that a refused line never fills
  // in a command.
  std::optional<ScriptCommand> command;
  std::string error;
  EXPECT_FALSE(ParseScriptLine(GetParam().line, command, error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_FALSE(command.has_value());
}

// The rows cover several cases. "Open" is refused, so command names match by case. Argument counts
// that are too few or too many are refused. 99999999999 is above the int32 range, so it is a bad
// element id. Comma decimals, nan and inf are bad values. Negative rows, document numbers and fail
// counts are refused. A material name made only of spaces counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Script, ScriptParseErrors,
    ::testing::Values(
        ParseError{"opne", "unknown command 'opne'"}, ParseError{"Open", "unknown command 'Open'"},
        ParseError{"open now", "'open' takes no arguments"},
        ParseError{"undo 2", "'undo' takes no arguments"},
        ParseError{"set 5008", "'set' needs an element id and a value"},
        ParseError{"set 5008 1 2", "'set' needs an element id and a value"},
        ParseError{"set x 1", "'set': bad element id 'x'"},
        ParseError{"set 99999999999 1", "'set': bad element id '99999999999'"},
        ParseError{"set 1005 12,5", "'set': bad value '12,5'"},
        ParseError{"set 1005 nan", "'set': bad value 'nan'"},
        ParseError{"set 1005 inf", "'set': bad value 'inf'"},
        ParseError{"press", "'press' needs an element id"},
        ParseError{"press 1002x", "'press': bad element id '1002x'"},
        ParseError{"menu 5001 5002", "'menu' needs a menu entry id"},
        ParseError{"answer maybe", "'answer' takes yes or no"},
        ParseError{"answer", "'answer' takes yes or no"}, ParseError{"choose", "'choose' needs a row number"},
        ParseError{"choose -1", "'choose': bad row number '-1'"},
        ParseError{"choose first", "'choose': bad row number 'first'"},
        ParseError{"select Cube", "'select' takes object PATH or material NAME"},
        ParseError{"select object", "'select' needs an object path"},
        ParseError{"select material  ", "'select' needs a material name"},
        ParseError{"deselect", "'deselect' takes all"},
        ParseError{"document", "'document' takes new or activate N"},
        ParseError{"document activate", "'document' takes new or activate N"},
        ParseError{"document activate -2", "'document activate': bad document number '-2'"},
        ParseError{"show", "'show' takes dialog, list, scene or selection"},
        ParseError{"show tree", "'show' takes dialog, list, scene or selection"},
        ParseError{"fail", "'fail' takes allocation, undo, detach, move or memory, and N"},
        ParseError{"fail disk 1", "'fail' takes allocation, undo, detach, move or memory, and N"},
        ParseError{"fail undo", "'fail' takes allocation, undo, detach, move or memory, and N"},
        ParseError{"fail allocation -1", "'fail allocation': bad number '-1'"},
        ParseError{"fail allocation next", "'fail allocation': bad number 'next'"},
        ParseError{"fail detach 1.5", "'fail detach': bad number '1.5'"},
        ParseError{"fail move -2", "'fail move': bad number '-2'"},
        ParseError{"save", "'save' needs a file name"}, ParseError{"expect", "'expect' needs a text"},
        ParseError{"expect   ", "'expect' needs a text"}));

// Leading spaces, trailing spaces, tabs and a trailing \r are trimmed. Numbers keep their sign,
// fraction and exponent. Text arguments (object paths, material and file names, expect text) keep
// their inner spaces and any '#' exactly as written.
TEST(ScriptParse, ReadsArgumentsAndKeepsTextWhole) {
  struct Case {
    std::string line;
    ScriptOp op;
    int32_t id;
    double value;
    std::string text;
  };
  // Fields an op does not use must come back as zero or empty; for example "open" expects id 0,
  // value 0 and text "".
  const Case cases[] = {
      {"open", ScriptOp::Open, 0, 0, ""},
      {"  set 1005 12.9  ", ScriptOp::Set, 1005, 12.9, ""},
      {"set\t1005\t-3.5", ScriptOp::Set, 1005, -3.5, ""},
      {"set 1005 1e18", ScriptOp::Set, 1005, 1e18, ""},
      {"press 1002\r", ScriptOp::Press, 1002, 0, ""},
      {"choose 0", ScriptOp::Choose, 0, 0, ""},
      {"select object Studio/Props/Vase", ScriptOp::SelectObject, 0, 0, "Studio/Props/Vase"},
      {"select object Big Box/Lid", ScriptOp::SelectObject, 0, 0, "Big Box/Lid"},
      {"select material Floor Mat", ScriptOp::SelectMaterial, 0, 0, "Floor Mat"},
      {"document activate 2", ScriptOp::DocumentActivate, 2, 0, ""},
      {"fail allocation 3", ScriptOp::FailAllocation, 3, 0, ""},
      {"fail allocation 0", ScriptOp::FailAllocation, 0, 0, ""},
      {"fail undo 2", ScriptOp::FailUndo, 2, 0, ""},
      {"fail detach 1", ScriptOp::FailDetach, 1, 0, ""},
      {"fail move 0", ScriptOp::FailMove, 0, 0, ""},
      {"fail memory 3", ScriptOp::FailMemory, 3, 0, ""},
      {"save out dir/scene.json", ScriptOp::Save, 0, 0, "out dir/scene.json"},
      {"expect Vase | Drift Dynamics.1", ScriptOp::Expect, 0, 0, "Vase | Drift Dynamics.1"},
      {"expect   #Wobble [1012345] # not a comment", ScriptOp::Expect, 0, 0,
       "#Wobble [1012345] # not a comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<ScriptCommand> command;
    std::string error;
    ASSERT_TRUE(ParseScriptLine(c.line, command, error)) << error;
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->op, c.op);
    EXPECT_EQ(command->id, c.id);
    // The double comparison is exact, so "12.9" must parse to the same double as the literal 12.9
    // in the table.
    EXPECT_EQ(command->value, c.value);
    EXPECT_EQ(command->text, c.text);
  }
  // Blank lines, whitespace-only lines, lines whose first non-blank character is '#', and a lone
  // \r all succeed but yield no command. Only a leading '#' makes a comment: the expect case above
  // keeps its '#' characters.
  for (const std::string line : {"", "   ", "# open", "   # set x y", "\r"}) {
    std::optional<ScriptCommand> command;
    std::string error;
    EXPECT_TRUE(ParseScriptLine(line, command, error)) << line;
    EXPECT_FALSE(command.has_value()) << line;
  }
}

// A command registered as 1066888 whose execute does what the test asks.
struct FakePlugin {
  // This action runs inside the command's execute, for tests that need the command to print,
  // breach or open an undo bracket. executed counts every call.
  std::function<void()> onExecute;
  int executed = 0;
};
// This is a global because the callback lambdas capture nothing. SetUp resets it to {}, so no
// action or count carries over between tests.
FakePlugin g_plugin;

// The host receives this table at registration. execute counts the call, runs onExecute when one
// is set and returns 1. message also returns 1, and every other entry returns 0 or null.
const OxCommandCallbacks kCallbacks{
    .size = sizeof(OxCommandCallbacks),
    .destroy = [](void*) {},
    .execute = [](void*, OxDocument*) -> OxBool {
      // The count goes up before the action, so runs whose action raises a breach are still
      // counted.
      ++g_plugin.executed;
      if (g_plugin.onExecute)
        g_plugin.onExecute();
      return 1;
    },
    .unused3 = [](void*) -> OxBool { return 0; },
    .unused4 = [](void*) -> OxBool { return 0; },
    .state = [](void*, OxDocument*) -> int32_t { return 0; },
    .unused6 = [](void*) -> OxBool { return 0; },
    .restoreLayout = [](void*, void*) -> OxBool { return 0; },
    .text = [](void*) -> OxText* { return nullptr; },
    .message = [](void*, int32_t, void*) -> OxBool { return 1; },
};

// Each test gets a fresh Host. Every line printed through the sink lands in `printed` until
// TearDown removes the sink.
class ScriptRun : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrintSink([this](std::string_view line) { printed.emplace_back(line); });
    g_plugin = {};
  }
  void TearDown() override { SetPrintSink({}); }

  // Registers kCallbacks under OX_COMMAND_ORPHANEX through the host's command area, so "open"
  // finds a command. Without this, "open" fails with "command 1066888 is not registered". r{}
  // zeroes every field not set here.
  void RegisterPlugin() {
    OxCommandRegistration r{};
    r.size = sizeof r;
    r.pluginId = OX_COMMAND_ORPHANEX;
    r.callbacks = &kCallbacks;
    r.self = &g_plugin;
    const auto* area = static_cast<const OxCommandArea*>(host.Tables().areas[OX_AREA_COMMAND]);
    ASSERT_TRUE(area->registerCommand(&r));
  }
  // Runs the script; answers the status, with stderr in `errors`.
  int Run(const std::string& script) {
    // The stream is local and its text replaces `errors`, so each Run reports only its own
    // messages, not the previous run's.
    std::ostringstream err;
    const int status = RunScript(script, "test.script", err);
    errors = err.str();
    return status;
  }
  // Writes through the host's console area, as the plug-in would, so the line reaches the print
  // sink inside the current block. Say is static, so it finds the host through Host::Current().
  // The text is released after writing.
  static void Say(const std::string& line) {
    OxText* text = NewText(line);
    static_cast<const OxConsoleArea*>(Host::Current()->Tables().areas[OX_AREA_CONSOLE])->write(text);
    ReleaseText(text, "test");
  }

  Host host;
  std::vector<std::string> printed;
  std::string errors;
};

TEST_F(ScriptRun, ABadLineStopsTheScriptBeforeAnythingRuns) {
  RegisterPlugin();
  EXPECT_EQ(Run("# header\nopen\n\nset 5008\nopen\n"), 1);
  EXPECT_EQ(errors, "test.script:4: 'set' needs an element id and a value\n");
  EXPECT_EQ(g_plugin.executed, 0);
  EXPECT_TRUE(printed.empty());
}

TEST_F(ScriptRun, AFailingLineStopsTheRunThere) {
  // The plug-in is not registered and no document exists, so each script's first command fails.
  // errors holds only that one message, and the status is 1.
  const std::pair<std::string, std::string> cases[] = {
      {"open\n", "test.script:1: command 1066888 is not registered\n"},
      {"# nothing yet\nundo\n", "test.script:2: nothing to undo\n"},
      {"redo\n", "test.script:1: nothing to redo\n"},
      {"document activate 3\n", "test.script:1: no document 3 (there are 0)\n"},
  };
  for (const auto& [script, error] : cases) {
    SCOPED_TRACE(script);
    EXPECT_EQ(Run(script + "answer yes\n"), 1);
    EXPECT_EQ(errors, error);
  }
}

TEST_F(ScriptRun, ExpectReadsTheLastPrintedBlock) {
  RegisterPlugin();
  // Both lines are printed during the one open, so they form one block, and both expects after it
  // match.
  g_plugin.onExecute = [] {
    Say("first line");
    Say("Tag plugin 1057311 not found.");
  };
  EXPECT_EQ(Run("open\nexpect first line\nexpect 1057311 not found.\n"), 0) << errors;
  EXPECT_EQ(errors, "");
  // Any other command starts a new block, even one that prints nothing.
  EXPECT_EQ(Run("open\nanswer yes\nexpect first line\n"), 1);
  EXPECT_EQ(errors, "test.script:3: expected 'first line' in the last printed block\n");
  EXPECT_EQ(Run("open\nexpect first  line\n"), 1) << "text is matched exactly";
}

TEST_F(ScriptRun, ABreachFailsTheLineThatCausedIt) {
  RegisterPlugin();
  // Releasing the address of a stack local through the memory area is recorded as a ForeignMemory
  // breach.
  g_plugin.onExecute = [] {
    int local = 0;
    static_cast<const OxMemoryArea*>(Host::Current()->Tables().areas[OX_AREA_MEMORY])->release(&local);
  };
  EXPECT_EQ(Run("answer no\nopen\nanswer yes\n"), 1);
  EXPECT_EQ(errors, "test.script:2: 1 contract breach\n");
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back().rfind("breach: MemoryFree: ", 0), 0u);
  EXPECT_EQ(standin::LastBreach(), standin::BreachId::ForeignMemory);
}

TEST_F(ScriptRun, AnUndoBracketLeftOpenIsABreachOfThatLine) {
  // NewDocument gives ActiveDocument a document to open the undo bracket on.
  NewDocument();
  RegisterPlugin();
  // execute begins an undo step and never ends it.
  g_plugin.onExecute = [] {
    const auto* undo = static_cast<const OxUndoArea*>(Host::Current()->Tables().areas[OX_AREA_UNDO]);
    undo->begin(ActiveDocument());
  };
  EXPECT_EQ(Run("open\nshow scene\n"), 1);
  EXPECT_EQ(errors.rfind("test.script:1: ", 0), 0u) << errors;
  EXPECT_EQ(UnbalancedUndoBrackets(), 0) << "the runner closes it";
}

TEST_F(ScriptRun, ShowWithoutADialogSaysSo) {
  // With no dialog, both "show dialog" and "show list" print "no dialog is open" as their block,
  // and the run ends with status 0.
  EXPECT_EQ(Run("show dialog\nexpect no dialog is open\nshow list\nexpect no dialog is open\n"), 0) << errors;
}

} // namespace
} // namespace standin::test
