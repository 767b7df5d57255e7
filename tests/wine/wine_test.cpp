// The Windows module run by the Windows stand-in: standin.exe under wine
// loads Orphanex.xdl64 and must print, byte for byte, what the Linux
// stand-in prints with the Linux module of the same flavour: every golden
// script, every example, and the command line's census, clean, run and ui on
// the same files. What a Windows host prints differently is undone only where
// named: paths below a run's folder printed as Windows paths (AsLinuxPaths),
// and the paths the host joins itself (a folder's scenes, --out-dir's files)
// joined with `\`. Then what only Windows shows: UTF-8
// paths with spaces and non-ASCII names as the system's UTF-16 ones, the help
// file's path handed to the host, identifiers typed beyond 32 bits.
//
// Run by scripts/wine-test.sh (not by ctest: it needs wine and the mingw
// build). A new case for both systems: a row in kSameOnBoth.
#include "e2e/golden_cases.h"
#include "wine/wine_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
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
  const auto api = flavour.api; // clang 14 lambdas cannot capture a structured binding
  auto asGolden = [&](const std::string& text) {
    return e2e::Normalise(AsLinuxPaths(text, dir.path()), dir.path().string(), api);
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

// Every row runs in two fresh folders (Lay) and, where it has one, runs its
// second command after the first in the same folder; stdout, stderr, the
// status of each and every file in the folder afterwards must be equal.
struct SameOnBoth {
  const char* name;
  std::vector<std::string> args;
  std::string input = "";
  // Named differences, undone in the Windows run's output and files: a
  // Windows text and the Linux one it stands for.
  std::vector<std::pair<std::string, std::string>> windowsPrints = {};
  std::vector<std::string> then = {}; // a second command, after the first
};

// A read-only scene is named by what the system has: a mode on Linux, the
// read-only attribute on Windows.
const std::pair<std::string, std::string> kReadOnlyAttribute = {
    "it is read-only (its read-only attribute is set)", "it is read-only (mode 0444)"};

// The scenes of a project, for the batch rows: two shots whose files have
// one name (--out-dir keeps their folders apart), a scene at the top, a
// hidden file and a file that is no scene (both passed over by the walk).
const char* const kProjectScenes[] = {"project/seq010/sh010/shot.json", "project/seq020/sh010/shot.json",
                                      "project/studio.json"};

// Where the host joins names itself (the scenes a walk finds, --out-dir's
// files): joined with `\` on Windows, from these starts.
const char* const kJoinedBelow[] = {"project", "project/seq010", "cleaned"};

const SameOnBoth kSameOnBoth[] = {
    // census reads the files itself (no module): text, json and csv (its
    // CRLF line ends pass unchanged), an unreadable scene among others.
    {"census_text", {"census", "studio.json"}},
    {"census_json", {"census", "--format", "json", "studio.json", "broken.json", "tags.json"}},
    {"census_csv", {"census", "--format", "csv", "studio.json", "tags.json"}},
    {"census_missing_file", {"census", "missing.json"}},
    // -j on Windows does the files one at a time: the same output.
    {"census_jobs", {"census", "-j", "2", "tags.json", "studio.json"}},
    // A folder: its scenes found in the same order.
    {"census_folder", {"census", "--format", "json", "project"}},
    // --files-from: a name a line from a file, NUL-separated from stdin.
    {"census_files_from", {"census", "--files-from", "list.txt"}},
    {"census_files_from_stdin",
     {"census", "--files-from", "-", "-0"},
     std::string("tags.json\0studio.json\0", 22)},
    // clean through the module: the removal, the report of what went, the
    // written scene, the backup beside an in-place scene.
    {"clean_dry_run", {"clean", "studio.json", "--missing", "-n"}},
    {"clean_output", {"clean", "studio.json", "--id", "1057311", "-o", "out.json"}},
    {"clean_pretty",
     {"clean", "tags.json", "--id", "1057311", "--type", "tag", "-o", "out.json", "--pretty"}},
    {"clean_in_place", {"clean", "studio.json", "--id", "1049012", "--type", "object", "--in-place"}},
    // A batch with a report: an unreadable scene among them is named and
    // the others are done (exit status 3); the journal and the work folder
    // are gone once the report is written.
    {"clean_out_dir_report",
     {"clean", "studio.json", "tags.json", "broken.json", "--missing", "--out-dir", "cleaned", "--report",
      "report.json", "-j", "2"}},
    {"clean_nothing_to_do", {"clean", "studio.json", "--id", "5", "-o", "out.json"}},
    // A folder as the argument: --out-dir keeps the folders below it, the
    // report's folder is made.
    {"clean_folder_out_dir",
     {"clean", "project", "--missing", "--out-dir", "cleaned", "--report", "reports/clean.json"}},
    {"clean_files_from", {"clean", "--files-from", "list.txt", "--missing", "-n", "-q"}},
    // In place with a report, then restore from it: every scene back from
    // its backup, checked by the checksums the report records.
    {"clean_in_place_then_restore",
     {"clean", "project", "--missing", "--in-place", "--report", "report.json", "-q"},
     "",
     {},
     {"restore", "report.json"}},
    // Partly done (exit status 3): a read-only scene is not rewritten, a
    // broken one cannot be read, the third is cleaned in place.
    {"clean_partly_done",
     {"clean", "studio.json", "locked.json", "broken.json", "--missing", "--in-place"},
     "",
     {kReadOnlyAttribute}},
    // Asked for all the same: a read-only scene is replaced (Windows: over
    // its read-only attribute) and stays read-only.
    {"clean_rewrite_protected", {"clean", "locked.json", "--missing", "--in-place", "--rewrite-protected"}},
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

// The times a clean report and its journal record ("started", "ended") are
// each run's own: set to one value in both runs' output and files.
std::string WithoutRunTimes(const std::string& text) {
  static const std::regex kTime("\"(started|ended)\": \"[0-9TZ:-]+\"");
  return std::regex_replace(text, kTime, "\"$1\": \"TIME\"");
}

// Where each run happened (a report's "ranIn" and "folders") is its own:
// the run's folder reads RUN in both runs' files, and the folders below it
// are written with Linux separators.
std::string WithoutRunFolder(std::string text, const fs::path& folder) {
  std::string windows = "Z:" + folder.generic_string();
  e2e::ReplaceAll(windows, "/", "\\\\");
  e2e::ReplaceAll(text, windows, "RUN");
  e2e::ReplaceAll(text, folder.generic_string(), "RUN");
  static const std::regex kPlaces("\"(ranIn|folders)\": (\"[^\"]*\"|\\[[^\\]]*\\])");
  std::string out;
  std::sregex_iterator end;
  size_t done = 0;
  for (std::sregex_iterator m(text.begin(), text.end(), kPlaces); m != end; ++m) {
    std::string place = m->str();
    e2e::ReplaceAll(place, "\\\\", "/");
    out += text.substr(done, m->position() - done) + place;
    done = m->position() + m->length();
  }
  return out + text.substr(done);
}

class CommandLine : public ::testing::TestWithParam<SameOnBoth> {
protected:
  static void Lay(const TempDir& dir) {
    fs::copy_file(Source("examples/studio.json"), dir / "studio.json");
    fs::copy_file(e2e::SceneFile("e2e_tags.json"), dir / "tags.json");
    dir.Write("broken.json", "{\"objects\": [");
    fs::copy_file(Source("examples/studio.json"), dir / "locked.json");
    fs::permissions(dir / "locked.json",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* scene : kProjectScenes) {
      fs::create_directories(fs::path(dir / scene).parent_path());
      fs::copy_file(Source("examples/studio.json"), dir / scene);
    }
    dir.Write("project/.hidden.json", "{}");
    dir.Write("project/notes.txt", "not a scene");
    dir.Write("list.txt", "studio.json\nproject/seq010\n");
  }
};

TEST_P(CommandLine, SameOnBoth) {
  const SameOnBoth& c = GetParam();
  TempDir linuxDir, windowsDir;
  Lay(linuxDir);
  Lay(windowsDir);
  auto undo = [&](std::string text) {
    for (const auto& [windowsText, linuxText] : c.windowsPrints)
      e2e::ReplaceAll(text, windowsText, linuxText);
    for (const char* start : kJoinedBelow)
      text = WithSlashesAfter(text, start);
    return WithoutRunTimes(text);
  };
  std::vector<std::vector<std::string>> commands = {c.args};
  if (!c.then.empty())
    commands.push_back(c.then);
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.front());
    const RunResult onLinux = RunLinux(args, linuxDir.path().string(), c.input);
    const RunResult onWindows = RunWindows(args, windowsDir.path().string(), c.input);
    EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.err;
    EXPECT_EQ(undo(onWindows.out), WithoutRunTimes(onLinux.out));
    EXPECT_EQ(undo(onWindows.err), WithoutRunTimes(onLinux.err));
  }
  std::vector<std::pair<std::string, std::string>> windowsFiles = FilesBelow(windowsDir.path());
  std::vector<std::pair<std::string, std::string>> linuxFiles = FilesBelow(linuxDir.path());
  for (auto& [name, bytes] : windowsFiles) {
    bytes = WithoutRunFolder(undo(bytes), windowsDir.path());
    // A run that ended leaves no journal, work folder or temporary file.
    EXPECT_EQ(name.find(".journal"), std::string::npos) << name;
    EXPECT_EQ(name.find(".standin-"), std::string::npos) << name;
  }
  for (auto& [name, bytes] : linuxFiles)
    bytes = WithoutRunFolder(WithoutRunTimes(bytes), linuxDir.path());
  EXPECT_EQ(windowsFiles, linuxFiles) << "the files written differ";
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
  EXPECT_NE(e2e::ReadFile(dir / "Bericht ü.json").find("\"written\":\"gereinigt ✓.json\""),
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

// A path prints as typed: its `\` separators are not doubled as a name's
// backslash is, and the paths the host joins itself (a folder's scenes,
// --out-dir's files, the help file) are joined with `\`. In every output: a
// line, an error, a csv cell, a script's error, the host's open-file, the
// page's folders (split at `\`).
TEST(WindowsPaths, PrintAsTyped) {
  TempDir dir;
  fs::create_directories(dir.path() / "scene dir");
  fs::copy_file(Source("examples/studio.json"), dir.path() / "scene dir" / "s.json");
  fs::create_directories(dir.path() / "proj" / "sub");
  fs::copy_file(Source("examples/studio.json"), dir / "proj/b.json");
  fs::copy_file(Source("examples/studio.json"), dir / "proj/sub/a.json");
  dir.Write("bad.script", "bogus\n");
  const std::string module = e2e::MakePluginFolder(dir, WindowsFlavours()[0], e2e::Layout::Complete);
  const std::string at = WindowsPath(dir.path()), scene = at + "\\scene dir\\s.json";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string where; // "out", "err" or a file the command wrote
    std::string shown;
  };
  const Case cases[] = {
      {"a typed path", {"census", scene}, "", "out", scene + "\n"},
      {"a typed path in an error",
       {"census", at + "\\scene dir\\none.json"},
       "",
       "err",
       "cannot read scene " + at + "\\scene dir\\none.json: "},
      {"a typed path in a csv cell", {"census", "--format", "csv", scene}, "", "out", "," + scene + ","},
      {"a script's path in its error",
       {"run", scene, at + "\\bad.script"},
       "",
       "err",
       at + "\\bad.script:1: "},
      {"a folder's scenes, joined with \\",
       {"census", at + "\\proj"},
       "",
       "out",
       "\n" + at + "\\proj\\sub\\a.json\n"},
      {"a relative folder's scenes", {"census", "--format", "csv", "proj"}, "", "out", ",proj\\sub\\a.json,"},
      {"--out-dir's files",
       {"clean", "proj", "--missing", "--out-dir", "cleaned"},
       "",
       "out",
       "saved cleaned\\sub\\a.json"},
      {"the ui's saved scene",
       {"ui", scene},
       "save " + at + "\\saved.json\nquit\n",
       "out",
       "saved " + at + "\\saved.json\n"},
      {"the help file handed to the host",
       {"run", scene, "-", "--module", WindowsPath(module)},
       "open\nmenu 5002\n",
       "out",
       "\nopen-file: " + WindowsPath(fs::path(module).parent_path() / "Orphanex.pdf") + "\n"},
      {"the page's folders",
       {"report", at + "\\proj", "-o", "page.html"},
       "",
       "page.html",
       "<span class=fn>" + at + "\\proj\\sub\\</span>"},
      {"the page's file names", {"report", "proj", "-o", "page.html"}, "", "page.html", "\">a.json</a></th>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult result = RunWindows(c.args, dir.path().string(), c.input);
    const std::string text = c.where == "out"   ? result.out
                             : c.where == "err" ? result.err
                                                : e2e::ReadFile(dir / c.where);
    EXPECT_NE(text.find(c.shown), std::string::npos) << "expected " << c.shown << " in\n"
                                                     << text << result.err;
    if (c.where == "out" || c.where == "err") { // (the page's script has its own)
      EXPECT_EQ(text.find("\\\\"), std::string::npos) << "no doubled backslash in\n" << text;
    }
  }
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

// What the help says only on Windows: -j, what a rewrite keeps, the stop
// requests' names, and the ui's full screen.
TEST(WindowsHelp, SaysWhatThisBuildDoesNot) {
  TempDir dir;
  const RunResult clean = RunWindows({"clean", "--help"}, dir.path().string());
  EXPECT_EQ(clean.status, 0);
  const char* const kCleanSays[] = {
      "one file at a time in its one process, whatever N is", // -j
      "but a crash ends the\nbatch",                          // no worker processes
      "keeps the scene's read-only attribute (not its owner", // what a rewrite keeps
      "also rewrite scenes that are read-only\n",             // --rewrite-protected
      "Ctrl-C or Ctrl-Break lets the",                        // stop requests
      "stopped by Ctrl-C / Ctrl-Break",                       // their exit statuses
  };
  for (const char* text : kCleanSays)
    EXPECT_NE(clean.out.find(text), std::string::npos) << "clean --help should say: " << text << "\n"
                                                       << clean.out;
  EXPECT_EQ(clean.out.find("SIGTERM"), std::string::npos) << "no POSIX signal names on Windows";
  const RunResult ui = RunWindows({"ui", "--help"}, dir.path().string());
  EXPECT_EQ(ui.status, 0);
  EXPECT_NE(ui.out.find("This build has no full screen"), std::string::npos) << ui.out;
  EXPECT_EQ(ui.out.find("Tab / Shift-Tab"), std::string::npos) << "no keys of a screen it does not have";
}

// A batch that dies right after it replaced a scene (the test seam stands in
// for a crash; on Windows the scenes run in the batch's own process, so the
// batch ends with it): the journal beside the report names the scene it
// rewrote and its backup, and restore puts that scene back from it.
TEST(WindowsBatch, AKilledBatchLeavesItsJournalAndRestoreReadsIt) {
  TempDir dir;
  fs::copy_file(Source("examples/studio.json"), dir / "studio.json");
  fs::copy_file(Source("examples/studio.json"), dir / "later.json");
  const std::string original = e2e::ReadFile(dir / "studio.json");
  const RunResult killed =
      RunWindows({"clean", "studio.json", "later.json", "--missing", "--in-place", "--report", "report.json"},
                 dir.path().string(), "", "STANDIN_TEST_FAULT=kill-after-save");
  EXPECT_NE(killed.status, 0) << "the batch ended at once";
  EXPECT_FALSE(fs::exists(dir / "report.json")) << "no report: the batch never got to it";
  const std::string journal = e2e::ReadFile(dir / "report.json.journal");
  EXPECT_NE(journal.find("\"event\":\"replacing\",\"file\":\"studio.json\""), std::string::npos) << journal;
  EXPECT_NE(journal.find("\"backup\":\"studio.json.bak\""), std::string::npos) << journal;
  EXPECT_NE(e2e::ReadFile(dir / "studio.json"), original) << "the scene was rewritten before the end";
  EXPECT_EQ(e2e::ReadFile(dir / "studio.json.bak"), original);
  EXPECT_EQ(e2e::ReadFile(dir / "later.json"), original) << "the next scene was never reached";

  const RunResult restored = RunWindows({"restore", "report.json"}, dir.path().string());
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_NE(restored.err.find("was never written (the batch did not finish); reading its journal"),
            std::string::npos)
      << restored.err;
  EXPECT_NE(restored.out.find("studio.json: restored from studio.json.bak"), std::string::npos)
      << restored.out;
  EXPECT_EQ(e2e::ReadFile(dir / "studio.json"), original) << "the scene as it was before the batch";
}

} // namespace
} // namespace wine
