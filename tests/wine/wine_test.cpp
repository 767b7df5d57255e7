// The Windows module run by the Windows stand-in: standin.exe under wine
// loads Orphanex.xdl64 and must print, byte for byte, what the Linux
// stand-in prints with the Linux module of the same flavour: every golden
// script, every example, and the command line's census, clean, run and ui on
// the same files. What a Windows host prints differently is undone only where
// named: paths below a run's folder printed as Windows paths (AsLinuxPaths),
// and --out-dir's files joined with `\`. Then what only Windows shows: UTF-8
// paths with spaces and non-ASCII names as the system's UTF-16 ones, the help
// file's path handed to the host, identifiers typed beyond 32 bits.
//
// Run by scripts/wine-test.sh (not by ctest: it needs wine and the mingw
// build). A new case for both systems: a row in kSameOnBoth.
#include "e2e/golden_cases.h"
#include "wine/wine_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wine {
namespace {

namespace fs = std::filesystem;
using e2e::TempDir;

std::string Source(const std::string& name) {
  return std::string(ORPHANEX_SOURCE_DIR) + "/" + name;
}

TEST(WineSetUp, TheWindowsBuildIsThere) {
  ASSERT_FALSE(WindowsBuild().empty()) << "run scripts/wine-test.sh (it sets ORPHANEX_WINDOWS_BUILD)";
  for (const e2e::Flavour& flavour : WindowsFlavours())
    EXPECT_TRUE(fs::is_regular_file(flavour.module)) << flavour.module;
  EXPECT_TRUE(fs::is_regular_file(fs::path(WindowsBuild()) / "standin.exe"));
}

// ---- the golden scripts -----------------------------------------------------------

class GoldenUnderWine : public ::testing::TestWithParam<std::tuple<e2e::GoldenCase, e2e::Flavour>> {};

TEST_P(GoldenUnderWine, PrintsTheLinuxGoldenOutput) {
  const auto& [c, flavour] = GetParam();
  TempDir dir;
  const std::string module = e2e::MakePluginFolder(dir, flavour, c.layout);
  const std::string script = e2e::ReadFile(e2e::ScriptsDir() + c.script + ".script");
  ASSERT_FALSE(script.empty()) << "no script " << c.script;

  const RunResult result =
      RunWindows({"run", WindowsPath(e2e::SceneFile(c.scene)), "-", "--module", WindowsPath(module)},
                 dir.path().string(), script);
  // Named difference: the help file's path (open-file:) is a Windows path.
  auto asGolden = [&](const std::string& text) {
    return e2e::Normalise(AsLinuxPaths(text, dir.path()), dir.path().string(), flavour.api);
  };
  const std::string errFile = e2e::ScriptsDir() + c.name + ".err";
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(asGolden(result.out), e2e::ReadFile(e2e::ScriptsDir() + c.name + ".out"));
  EXPECT_EQ(asGolden(result.err), fs::exists(errFile) ? e2e::ReadFile(errFile) : std::string());
  for (const auto& [a, b] : c.sameScenes) {
    const std::string first = e2e::ReadFile(dir / a), second = e2e::ReadFile(dir / b);
    EXPECT_FALSE(first.empty()) << a << " was not saved";
    EXPECT_EQ(first, second) << a << " and " << b << " differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenUnderWine,
                         ::testing::Combine(::testing::ValuesIn(e2e::kGoldenCases),
                                            ::testing::ValuesIn(WindowsFlavours())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// ---- the examples, as the README runs them -------------------------------------------

// From the repository's root with relative paths and each build's own module
// beside its executable: the output must be the same bytes.
TEST(ExamplesUnderWine, PrintWhatLinuxPrints) {
  size_t scripts = 0;
  for (const auto& entry : fs::directory_iterator(Source("examples"))) {
    if (entry.path().extension() != ".script")
      continue;
    ++scripts;
    const std::string script = "examples/" + entry.path().filename().string();
    SCOPED_TRACE(script);
    const std::vector<std::string> args = {"run", "examples/studio.json", script};
    const RunResult onLinux = RunLinux(args, ORPHANEX_SOURCE_DIR);
    const RunResult onWindows = RunWindows(args, ORPHANEX_SOURCE_DIR);
    EXPECT_EQ(onLinux.status, 0) << onLinux.err;
    EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.err;
    EXPECT_EQ(onWindows.out, onLinux.out);
    EXPECT_EQ(onWindows.err, onLinux.err);
  }
  EXPECT_GE(scripts, 4u) << "the walk-through and one per kind of plug-in";
}

// ---- the command line on the same files ----------------------------------------------

// Every row runs in two fresh folders holding studio.json (the example),
// tags.json (a test scene) and broken.json; stdout, stderr, the status and
// every file in the folder afterwards must be equal.
struct SameOnBoth {
  const char* name;
  std::vector<std::string> args;
  std::string input = "";
  // Named differences, undone in the Windows run's stdout and files: a
  // Windows text and the Linux one it stands for.
  std::vector<std::pair<std::string, std::string>> windowsPrints = {};
};

// --out-dir's files are joined with the system's separator: `saved
// cleaned\studio.json`, and in the report "written": "cleaned\\studio.json"
// (undone in that order).
const std::pair<std::string, std::string> kOutDirJoinedInJson = {"cleaned\\\\", "cleaned/"};
const std::pair<std::string, std::string> kOutDirJoined = {"cleaned\\", "cleaned/"};

const SameOnBoth kSameOnBoth[] = {
    // census reads the files itself (no module): text, json and csv (its
    // CRLF line ends pass unchanged), an unreadable scene among others.
    {"census_text", {"census", "studio.json"}},
    {"census_json", {"census", "--format", "json", "studio.json", "broken.json", "tags.json"}},
    {"census_csv", {"census", "--format", "csv", "studio.json", "tags.json"}},
    {"census_missing_file", {"census", "missing.json"}},
    // -j on Windows does the files one at a time: the same output.
    {"census_jobs", {"census", "-j", "2", "tags.json", "studio.json"}},
    // clean through the module: the removal, the report of what went, the
    // written scene, the backup beside an in-place scene.
    {"clean_dry_run", {"clean", "studio.json", "--missing", "-n"}},
    {"clean_output", {"clean", "studio.json", "--id", "1057311", "-o", "out.json"}},
    {"clean_pretty",
     {"clean", "tags.json", "--id", "1057311", "--type", "tag", "-o", "out.json", "--pretty"}},
    {"clean_in_place", {"clean", "studio.json", "--id", "1049012", "--type", "object", "--in-place"}},
    {"clean_out_dir_report",
     {"clean", "studio.json", "tags.json", "broken.json", "--missing", "--out-dir", "cleaned", "--report",
      "report.json", "-j", "2"},
     "",
     {kOutDirJoinedInJson, kOutDirJoined}},
    {"clean_nothing_to_do", {"clean", "studio.json", "--id", "5", "-o", "out.json"}},
    // run: saving, and a failing line.
    {"run_save_undo",
     {"run", "tags.json", "-"},
     "open\nset 5008 2\nset 1005 1057311\nanswer yes\npress 1002\nsave removed.json\nundo\nsave undone.json\n"
     "show scene\n"},
    {"run_failing_line", {"run", "studio.json", "-"}, "open\nset 1005 1057311\npress 1002\nchoose 99\n"},
    // ui: the line mode (the only one on Windows) read from a pipe.
    {"ui_line_mode",
     {"ui", "studio.json"},
     "set 1005 1057311\npress 1002\nchoose 1\nshow selection\nundo\nquit\n"},
    {"version", {"--version"}},
};

void PrintTo(const SameOnBoth& c, std::ostream* os) {
  *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<SameOnBoth> {
protected:
  static void Lay(const TempDir& dir) {
    fs::copy_file(Source("examples/studio.json"), dir / "studio.json");
    fs::copy_file(e2e::SceneFile("e2e_tags.json"), dir / "tags.json");
    dir.Write("broken.json", "{\"objects\": [");
  }
};

TEST_P(CommandLine, SameOnBoth) {
  const SameOnBoth& c = GetParam();
  TempDir linuxDir, windowsDir;
  Lay(linuxDir);
  Lay(windowsDir);
  const RunResult onLinux = RunLinux(c.args, linuxDir.path().string(), c.input);
  RunResult onWindows = RunWindows(c.args, windowsDir.path().string(), c.input);
  auto undo = [&](std::string text) {
    for (const auto& [windowsText, linuxText] : c.windowsPrints)
      e2e::ReplaceAll(text, windowsText, linuxText);
    return text;
  };
  EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.err;
  EXPECT_EQ(undo(onWindows.out), onLinux.out);
  EXPECT_EQ(onWindows.err, onLinux.err);
  std::vector<std::pair<std::string, std::string>> windowsFiles = FilesBelow(windowsDir.path());
  for (auto& [name, bytes] : windowsFiles)
    bytes = undo(bytes);
  EXPECT_EQ(windowsFiles, FilesBelow(linuxDir.path())) << "the files written differ";
}

INSTANTIATE_TEST_SUITE_P(Runs, CommandLine, ::testing::ValuesIn(kSameOnBoth),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what only Windows shows -----------------------------------------------------------

// The plug-in folder of `flavour` at `folder` (a copy of the built one).
std::string InstallAt(const fs::path& folder, const e2e::Flavour& flavour) {
  const fs::path built = fs::path(flavour.module).parent_path();
  fs::create_directories(folder / "res");
  fs::copy_file(flavour.module, folder / "Orphanex.xdl64");
  fs::copy_file(built / "Orphanex.pdf", folder / "Orphanex.pdf");
  for (const char* file : {"strings.str", "Orphanex32x32.png"})
    fs::copy_file(built / "res" / file, folder / "res" / file);
  return (folder / "Orphanex.xdl64").string();
}

// UTF-8 on the command line, UTF-16 inside: a module, a scene, a script and
// a saved scene whose paths hold spaces and letters beyond ASCII (and beyond
// Latin-1, which a byte-for-byte reading of UTF-8 would still pass).
TEST(WindowsPaths, NonAsciiNamesWithSpacesReachTheSystemAsTheyAre) {
  TempDir dir;
  const fs::path plugins = dir.path() / "Plug-ins für Straße 東京" / "Orphanex";
  const std::string module = InstallAt(plugins, WindowsFlavours()[0]);
  const fs::path scenes = dir.path() / "Szenen mit Leerzeichen";
  fs::create_directories(scenes);
  fs::copy_file(Source("examples/studio.json"), scenes / "Studio ✓ é.json");
  const std::string script =
      dir.Write("Skript 1 ü.script", "open\nset 1005 1057311\nset 5008 1\npress 1002\n"
                                     "show list\nmenu 5002\nsave Gespeichert 東京.json\n");

  const RunResult result = RunWindows(
      {"run", WindowsPath(scenes / "Studio ✓ é.json"), WindowsPath(script), "--module", WindowsPath(module)},
      dir.path().string());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("\nVase | Drift Dynamics.1\n"), std::string::npos)
      << "the scene was read and the module loaded from its folder:\n"
      << result.out;
  // The module built the help file's path from the one the host handed it,
  // through the host's own file-name calls: a Windows path, UTF-8 intact.
  const std::string helpFile = WindowsPath(plugins / "Orphanex.pdf");
  EXPECT_NE(result.out.find("\nopen-file: " + helpFile + "\n"), std::string::npos)
      << "expected open-file: " << helpFile << " in\n"
      << result.out;
  EXPECT_TRUE(fs::is_regular_file(plugins / "Orphanex.pdf"));
  // `save` wrote the scene under its UTF-8 name, relative to the folder.
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "Gespeichert 東京.json"));

  // The same through the Linux host: the same lines, the paths aside.
  TempDir twin;
  const fs::path twinPlugins = twin.path() / "Orphanex";
  e2e::MakePluginFolder(twin, e2e::BothFlavours()[0], e2e::Layout::Complete);
  const std::string twinScript = twin.Write("script", e2e::ReadFile(script));
  const RunResult onLinux =
      RunLinux({"run", Source("examples/studio.json"), twinScript, "--module",
                (twinPlugins / fs::path(e2e::BothFlavours()[0].module).filename()).string()},
               twin.path().string());
  ASSERT_EQ(onLinux.status, 0) << onLinux.err;
  std::string windowsOut = AsLinuxPaths(result.out, plugins);
  e2e::ReplaceAll(windowsOut, plugins.string(), "@PLUGINS@");
  std::string linuxOut = onLinux.out;
  e2e::ReplaceAll(linuxOut, twinPlugins.string(), "@PLUGINS@");
  EXPECT_EQ(windowsOut, linuxOut);
  EXPECT_EQ(e2e::ReadFile(dir / "Gespeichert 東京.json"), e2e::ReadFile(twin / "Gespeichert 東京.json"));
}

// census prints each scene's name as it was given; clean writes to a UTF-8
// output name and reports it.
TEST(WindowsPaths, CensusAndCleanNameNonAsciiFilesAsGiven) {
  TempDir dir;
  const fs::path scene = dir.path() / "Aufnahme 01 – Straße.json";
  fs::copy_file(Source("examples/studio.json"), scene);
  const RunResult census = RunWindows({"census", WindowsPath(scene)}, dir.path().string());
  ASSERT_EQ(census.status, 0) << census.err;
  EXPECT_EQ(census.out.rfind(WindowsPath(scene) + "\n", 0), 0u) << census.out;

  const RunResult clean = RunWindows({"clean", "Aufnahme 01 – Straße.json", "--id", "1036221", "-o",
                                      "gereinigt ✓.json", "--report", "Bericht ü.json"},
                                     dir.path().string());
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_NE(clean.out.find("saved gereinigt ✓.json\n"), std::string::npos) << clean.out;
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "gereinigt ✓.json"));
  EXPECT_NE(e2e::ReadFile(dir / "Bericht ü.json").find("\"written\": \"gereinigt ✓.json\""),
            std::string::npos);
  EXPECT_EQ(FilesBelow(dir.path()).size(), 3u) << "no temporary file left beside the outputs";
}

TEST(WindowsPaths, AModuleThatCannotBeLoadedIsNamedWithItsPath) {
  TempDir dir;
  const std::string missing = WindowsPath(dir.path() / "Kein Modul ü" / "Orphanex.xdl64");
  const RunResult result =
      RunWindows({"run", WindowsPath(Source("examples/studio.json")), "-", "--module", missing},
                 dir.path().string(), "open\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("standin run: cannot load module: " + missing + ": ", 0), 0u) << result.err;
  EXPECT_EQ(result.out, "");
}

// A path written with `/` from the root (on Windows: of the current drive) is
// a file, not a Windows-style `/option`.
TEST(WindowsPaths, APathFromTheRootIsNotAnOption) {
  TempDir dir;
  const RunResult result = RunWindows({"census", Source("examples/studio.json")}, dir.path().string());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind(Source("examples/studio.json") + "\n", 0), 0u) << result.out;
}

// The identifier field holds up to +-1e18; the Windows module keeps the
// identifier's 32 bits as the Linux one does: truncated toward zero, beyond
// the range the nearer bound. A path through a 32-bit `long` (LLP64) or a
// plain cast would show here as 0 or -2147483648.
TEST(WindowsIdentifiers, OutOfRangeSaturatesToTheNearerBound) {
  struct Typed {
    const char* value;
    const char* identifier;
  };
  const Typed kTyped[] = {
      {"2147483647.9", "2147483647"},     // the top itself, truncated
      {"2147483648", "2147483647"},       // one beyond: the top, not the bottom
      {"4294967296", "2147483647"},       // 2^32: 0 if cut to 32 bits
      {"4294967297.5", "2147483647"},     // 2^32 + 1: 1 if cut to 32 bits
      {"1e18", "2147483647"},             // the field's top
      {"-2147483648.9", "-2147483648"},   // the bottom itself, truncated
      {"-2147483649", "-2147483648"},     // one below
      {"-4294967296", "-2147483648"},     // -2^32: 0 if cut to 32 bits
      {"-1e18", "-2147483648"},           // the field's bottom
      {"9007199254740993", "2147483647"}, // beyond a double's integers
      {"-0.5", "0"},                      // toward zero
  };
  std::string script = "open\nset 5008 1\n";
  for (const Typed& typed : kTyped)
    script += std::string("set 1005 ") + typed.value + "\npress 1002\nshow list\n";
  TempDir dir;
  const std::string module = e2e::MakePluginFolder(dir, WindowsFlavours()[0], e2e::Layout::Complete);
  const RunResult result =
      RunWindows({"run", WindowsPath(e2e::SceneFile("e2e_tags.json")), "-", "--module", WindowsPath(module)},
                 dir.path().string(), script);
  ASSERT_EQ(result.status, 0) << result.err;
  size_t at = 0;
  for (const Typed& typed : kTyped) {
    SCOPED_TRACE(typed.value);
    const std::string row = std::string("\nTag plugin ") + typed.identifier + " not found. | \n";
    const size_t found = result.out.find(row, at);
    ASSERT_NE(found, std::string::npos) << "expected" << row << "after offset " << at << " in\n"
                                        << result.out;
    at = found + row.size();
  }
}

// What the help says only on Windows: -j and the ui's full screen.
TEST(WindowsHelp, SaysWhatThisBuildDoesNot) {
  TempDir dir;
  const RunResult clean = RunWindows({"clean", "--help"}, dir.path().string());
  EXPECT_EQ(clean.status, 0);
  EXPECT_NE(clean.out.find("does one file at a time whatever N is"), std::string::npos) << clean.out;
  const RunResult ui = RunWindows({"ui", "--help"}, dir.path().string());
  EXPECT_EQ(ui.status, 0);
  EXPECT_NE(ui.out.find("This build has no full screen"), std::string::npos) << ui.out;
  EXPECT_EQ(ui.out.find("Tab / Shift-Tab"), std::string::npos) << "no keys of a screen it does not have";
}

} // namespace
} // namespace wine
