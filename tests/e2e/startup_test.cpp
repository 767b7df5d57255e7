// The plug-in's start under conditions a script cannot set up: a host
// allocator that fails, a host older than the flavour, an icon that cannot
// be loaded; then what a person meets afterwards. Also the parts of
// identification that the command line cannot show.
#include "core/breach.h"
#include "e2e/e2e_support.h"
#include "host/ox_dialog.h"
#include "runtime/runtime.h"
#include "scene/world.h"

#include <gtest/gtest.h>
#include <string>

namespace e2e {
namespace {

constexpr int32_t kCommandId = OX_COMMAND_ORPHANEX;
const std::string kLoaded = "console: Tarnwick Software: Orphanex successfully loaded.";
const std::string kFailed = "console: Tarnwick Software: Failed to load Orphanex";
const std::string kNotRegistered = "<script>:1: command 1066888 is not registered\n";

class StartupTest : public ::testing::TestWithParam<Flavour> {};

// With only INIT and MESSAGE among the start steps, START is left to be called by hand once the
// allocator is armed to fail. The module must then print the failure line and not the loaded line,
// register no command and leave no block live. The later runs show that the host itself keeps
// working.
TEST_P(StartupTest, ACommandThatCannotBeAllocatedIsNotRegisteredAndOpenFailsCleanly) {
  Session session;
  standin::LoadOptions options;
  options.startSteps = {{OX_ACTION_INIT, 0}, {OX_ACTION_MESSAGE, 1}};
  ASSERT_TRUE(session.Start(SceneFile("e2e_tags.json"), GetParam().module, options)) << session.error;
  standin::FailAllocationAfter(1); // the command object is the start's first allocation
  EXPECT_EQ(session.host.CallEntry(OX_ACTION_START), 0);
  EXPECT_TRUE(session.Printed(kFailed));
  EXPECT_FALSE(session.Printed(kLoaded));
  EXPECT_EQ(standin::FindCommand(kCommandId), nullptr);
  EXPECT_EQ(standin::LiveBlocks(), 0u);

  // The host goes on; only the command is missing.
  EXPECT_EQ(session.Run("open\n"), 1);
  // Run returns 1 when a script line fails and keeps the runner's message in session.error, so the
  // whole text is compared exactly.
  EXPECT_EQ(session.error, kNotRegistered);
  // A scene query after the failed open still passes, so the host has not been left in a broken
  // state.
  EXPECT_EQ(session.Run("show scene\nexpect Prop [5159]\n"), 0) << session.error;
  // Unloading must release everything. LiveBlocks counts the blocks still held in the host
  // allocator, and BreachCount the host's recorded breaches.
  session.host.Unload();
  EXPECT_EQ(standin::LiveBlocks(), 0u);
  EXPECT_EQ(standin::BreachCount(), 0u);
}

// The host offers one version below the flavour's API. INIT must answer OX_ENTRY_REFUSED, and the
// host must make no further entry call, so Answers holds that one answer.
TEST_P(StartupTest, AHostBelowTheFlavoursVersionIsRefusedAndKeepsRunning) {
  Session session;
  standin::LoadOptions options;
  options.apiVersion = GetParam().api - 1;
  EXPECT_FALSE(session.Start(SceneFile("e2e_tags.json"), GetParam().module, options));
  EXPECT_EQ(session.host.AnswerOf(OX_ACTION_INIT), OX_ENTRY_REFUSED);
  EXPECT_EQ(session.host.Answers().size(), 1u) << "nothing after the refusal";
  EXPECT_TRUE(standin::Commands().empty());
  // Neither console line may appear: the refusal prints nothing of the module's own.
  EXPECT_FALSE(session.Printed(kLoaded));
  EXPECT_FALSE(session.Printed(kFailed));

  EXPECT_EQ(session.Run("open\n"), 1);
  EXPECT_EQ(session.error, kNotRegistered);
  EXPECT_EQ(session.Run("show scene\nexpect Prop [5159]\n"), 0) << session.error;
  EXPECT_EQ(standin::BreachCount(), 0u);
}

// Both broken icon layouts must still register a command named "Orphanex", without an icon and
// without a message. The session must then identify as usual, and unloading must leave no bitmap
// alive.
TEST_P(StartupTest, AnIconThatCannotBeLoadedLeavesTheCommandWithoutIcon) {
  for (const Layout layout : {Layout::NoIcon, Layout::CorruptIcon}) {
    SCOPED_TRACE(layout == Layout::NoIcon ? "no icon" : "corrupt icon");
    TempDir dir;
    const std::string module = MakePluginFolder(dir, GetParam(), layout);
    Session session;
    ASSERT_TRUE(session.Start(SceneFile("e2e_tags.json"), module)) << session.error;
    const standin::RegisteredCommand* command = standin::FindCommand(kCommandId);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->hasIcon);
    EXPECT_EQ(command->name, "Orphanex");
    EXPECT_EQ(session.printed.size(), 2u) << "the loader's line and the module's, no message";
    EXPECT_TRUE(session.Printed(kLoaded));
    EXPECT_EQ(session.Run("open\nset 1005 1057311\npress 1002\nshow list\nexpect Prop | Wobble.3\n"), 0)
        << session.error;
    session.host.Unload();
    // Any bitmap made while the icon load failed must be freed by the unload.
    EXPECT_EQ(standin::LiveBitmaps(), 0u);
    EXPECT_EQ(standin::BreachCount(), 0u);
  }
  // With the icon in place it is registered.
  Session session;
  ASSERT_TRUE(session.Start(SceneFile("e2e_tags.json"), GetParam().module)) << session.error;
  ASSERT_NE(standin::FindCommand(kCommandId), nullptr);
  EXPECT_TRUE(standin::FindCommand(kCommandId)->hasIcon);
}

// The macOS build declares 2025200 and accepts a host of that version; the
// Windows build requires 2025300.
TEST_P(StartupTest, OnlyTheMacFlavourAcceptsApi2025200) {
  // The flavour is told apart by its name. With OX_API_VERSION_MAC offered, only the mac flavour
  // starts and answers INIT with 1. For the other, the script's first line fails with
  // kNotRegistered.
  const bool mac = std::string(GetParam().name) == "mac";
  Session session;
  standin::LoadOptions options;
  options.apiVersion = OX_API_VERSION_MAC;
  EXPECT_EQ(session.Start(SceneFile("e2e_tags.json"), GetParam().module, options), mac) << session.error;
  EXPECT_EQ(session.host.AnswerOf(OX_ACTION_INIT), mac ? 1 : OX_ENTRY_REFUSED);
  EXPECT_EQ(session.Run("open\nset 1005 1057311\npress 1002\nshow list\nexpect Arm | Wobble.1\n"),
            mac ? 0 : 1)
      << session.error;
  if (mac) {
    ASSERT_NE(standin::FindCommand(kCommandId), nullptr);
    // The registered command records the API version that the host offered through the load
    // options.
    EXPECT_EQ(standin::FindCommand(kCommandId)->apiVersion, OX_API_VERSION_MAC);
  } else {
    EXPECT_EQ(session.error, kNotRegistered);
  }
  session.host.Unload();
  EXPECT_EQ(standin::BreachCount(), 0u);
}

// ---- identification ---------------------------------------------------------------

// A registry type code past the name table: scene files cannot hold one.
TEST_P(StartupTest, ARegistryTypePastTheTableIsUnknown) {
  Session session;
  ASSERT_TRUE(session.Start(SceneFile("e2e_registry.json"), GetParam().module)) << session.error;
  // The plug-in is added to the host registry after the start, so only the registry can answer for
  // it. The expected message prints its type as 'Unknown'.
  standin::RegisterPlugin(3039, 39, "Odd One");
  ASSERT_EQ(session.Run("open\nset 5008 0\nset 1005 3039\npress 1002\n"), 0) << session.error;
  EXPECT_TRUE(
      session.Printed("message(48): Plugin 3039 was not found in the scene file,\\nbut is reported by C4D "
                      "as a plugin of type\\n'Unknown' with the name 'Odd One'\\n(but see the manual for "
                      "caveats in this context)."));
  EXPECT_EQ(standin::BreachCount(), 0u);
}

// Identification stops at the first kind that holds the identifier: the scans
// after it leave no trace (no material updated, no further scene change).
TEST_P(StartupTest, IdentificationRunsNoScanAfterTheKindThatAnswered) {
  Session session;
  ASSERT_TRUE(session.Start(SceneFile("e2e_chain.json"), GetParam().module)) << session.error;
  ASSERT_EQ(session.Run("open\n"), 0) << session.error;
  struct Trace {
    size_t changes, updates;
  };
  // run returns the changes in the scene-changed and material-update counters across one script,
  // so each press is measured on its own.
  auto run = [&](const std::string& script) {
    const Trace before{standin::SceneChangedCount(), standin::MaterialUpdateCount()};
    EXPECT_EQ(session.Run(script), 0) << script << session.error;
    return Trace{standin::SceneChangedCount() - before.changes,
                 standin::MaterialUpdateCount() - before.updates};
  };
  // Each list run uses action 1 and a type value appended after "set 5006 ".
  const std::string list = "set 5008 1\nset 5006 ";
  for (const char* id : {"4711", "4712"}) {
    SCOPED_TRACE(id);
    const Trace tags = run(list + "0\nset 1005 " + id + "\npress 1002\n");
    const Trace shaders = run(list + "1\nset 1005 " + id + "\npress 1002\n");
    session.printed.clear();
    // The printed lines are cleared beforehand, so the one line checked below is the
    // identification message alone.
    const Trace identify = run(std::string("set 5008 0\nset 1005 ") + id + "\npress 1002\n");
    ASSERT_EQ(session.printed.size(), 1u);
    if (std::string(id) == "4711") {
      EXPECT_EQ(session.printed[0], "message(48): Plugin 4711 is a Tag plugin with the default name Wobble.");
      // For 4711 identification costs exactly the tag listing's scene changes and no material
      // update, so the shader scan never ran.
      EXPECT_EQ(identify.changes, tags.changes);
      EXPECT_EQ(identify.updates, 0u);
    } else {
      EXPECT_EQ(session.printed[0],
                "message(48): Plugin 4712 is a Shader plugin with the default name Dust.");
      // For 4712 the changes equal the tag and shader listings together and the updates equal the
      // shader listing's, so no later kind was scanned.
      EXPECT_EQ(identify.changes, tags.changes + shaders.changes);
      EXPECT_EQ(identify.updates, shaders.updates);
    }
  }
  EXPECT_EQ(standin::BreachCount(), 0u);
}

// Each instance is named by its flavour alone.
INSTANTIATE_TEST_SUITE_P(Flavours, StartupTest, ::testing::ValuesIn(BothFlavours()),
                         [](const ::testing::TestParamInfo<Flavour>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace e2e
