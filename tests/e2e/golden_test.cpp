// Golden scripts: each script in tests/e2e/scripts/ runs through the `standin`
// executable against a fixture scene, with the module of each flavour in a
// plug-in folder of its own, and what it prints must equal NAME.out (and
// NAME.err, empty when absent) exactly. Scenes the script saves are compared
// where a case asks for it (a declined removal and an undone one must give
// back the scene as it was).
//
// ORPHANEX_UPDATE_GOLDEN=1 rewrites the golden files from the configured
// flavour's run; the other flavour is still compared against them. Read
// every rewritten file before committing it.
//
// A new case: write scripts/NAME.script (and a scene in tests/scenes/ if
// none fits), add a row to kGoldenCases (golden_cases.h; the Windows stand-in
// under wine runs them too, tests/wine/), run tests_e2e once with
// ORPHANEX_UPDATE_GOLDEN=1 and check NAME.out line by line. Paths under the
// run's temporary folder print as @TMP@ (the module lies in @TMP@/Orphanex/,
// saved scenes in @TMP@/), the loader's API version as @API@.
#include "e2e/e2e_support.h"
#include "e2e/golden_cases.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

bool Updating() {
  const char* update = std::getenv("ORPHANEX_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

class GoldenTest : public ::testing::TestWithParam<std::tuple<GoldenCase, Flavour>> {};

TEST_P(GoldenTest, PrintsExactlyTheGoldenOutput) {
  const auto& [c, flavour] = GetParam();
  TempDir dir;
  const std::string module = MakePluginFolder(dir, flavour, c.layout);
  const std::string script = ReadFile(ScriptsDir() + c.script + ".script");
  ASSERT_FALSE(script.empty()) << "no script " << c.script;

  const RunResult result = RunScript(SceneFile(c.scene), script, module, dir.path().string());
  const std::string out = Normalise(result.out, dir.path().string(), flavour.api);
  const std::string err = Normalise(result.err, dir.path().string(), flavour.api);
  const std::string outFile = ScriptsDir() + c.name + ".out";
  const std::string errFile = ScriptsDir() + c.name + ".err";

  if (Updating() && std::string(flavour.name) == ORPHANEX_MODULE_FLAVOUR) {
    std::ofstream(outFile, std::ios::binary) << out;
    if (err.empty())
      std::filesystem::remove(errFile);
    else
      std::ofstream(errFile, std::ios::binary) << err;
  }

  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(out, ReadFile(outFile)) << "stdout differs from " << outFile;
  EXPECT_EQ(err, std::filesystem::exists(errFile) ? ReadFile(errFile) : std::string())
      << "stderr differs from " << errFile;
  for (const auto& [a, b] : c.sameScenes) {
    const std::string first = ReadFile(dir / a), second = ReadFile(dir / b);
    EXPECT_FALSE(first.empty()) << a << " was not saved";
    EXPECT_EQ(first, second) << a << " and " << b << " differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenTest,
                         ::testing::Combine(::testing::ValuesIn(kGoldenCases),
                                            ::testing::ValuesIn(BothFlavours())),
                         [](const ::testing::TestParamInfo<GoldenTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

} // namespace
} // namespace e2e
