// Console, file names and opening files with the system.
#include "core/texts.h"
#include "runtime/support.h"

namespace standin::test {
namespace {

// A trailing slash is dropped before the parent is taken; the root stays "/", and a bare name or
// the empty path gives ".".
TEST(FileNames, Directory) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/plugins/Orphanex/Orphanex.so", "/opt/plugins/Orphanex"},
      {"/Orphanex.so", "/"},
      {"Orphanex.so", "."},
      {"plugins/Orphanex/", "plugins"},
      {"/", "/"},
      {"", "."},
  };
  for (const auto& [path, folder] : cases)
    EXPECT_EQ(DirectoryOf(path), folder) << path;
}

// The folder and name are joined with one slash and never two; an empty folder gives the name
// alone, an absolute name replaces the folder, and an empty name leaves the folder.
TEST(FileNames, Join) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/opt/Orphanex", "res", "/opt/Orphanex/res"},
      {"/opt/Orphanex/", "Orphanex.pdf", "/opt/Orphanex/Orphanex.pdf"},
      {"/", "res", "/res"},
      {"", "res", "res"},
      {"/opt", "/abs/file", "/abs/file"},
      {"/opt", "", "/opt"},
  };
  for (const auto& [folder, name, joined] : cases)
    EXPECT_EQ(JoinPath(folder, name), joined) << folder << " + " << name;
}

class FileAreaTest : public RuntimeTest {
protected:
  const OxFileArea* files() const { return AreaOf<OxFileArea>(tables(), OX_AREA_FILE); }
  const OxConsoleArea* console() const { return AreaOf<OxConsoleArea>(tables(), OX_AREA_CONSOLE); }
  // Reads a returned text and releases it, for results the test does not keep.
  static std::string Take(OxText* text) {
    std::string value = TextValue(text, "test");
    ReleaseText(text, "test");
    return value;
  }
};

// directory and join answer new texts that the caller releases; passing an already released text
// answers null and counts one breach.
TEST_F(FileAreaTest, AreaFunctionsAnswerNewTexts) {
  OxText* path = NewText("/opt/Orphanex/Orphanex.so");
  OxText* pdf = NewText("Orphanex.pdf");
  OxText* folder = files()->directory(path);
  EXPECT_EQ(TextValue(folder, "test"), "/opt/Orphanex");
  EXPECT_EQ(Take(files()->join(folder, pdf)), "/opt/Orphanex/Orphanex.pdf");
  EXPECT_EQ(Take(files()->join(nullptr, pdf)), "Orphanex.pdf") << "the empty text is a valid folder";
  for (OxText* text : {path, pdf, folder})
    ReleaseText(text, "test");
  EXPECT_EQ(BreachCount(), 0u);
  EXPECT_EQ(files()->directory(path), nullptr) << "released: stale";
  EXPECT_EQ(BreachCount(), 1u);
}

// Each call is recorded and printed, even a repeat of the same path; the text is released before
// the checks, so the records hold copies.
TEST_F(FileAreaTest, OpenWithSystemRecordsAndPrintsOnly) {
  OxText* pdf = NewText("/opt/Orphanex/Orphanex.pdf");
  EXPECT_TRUE(files()->openWithSystem(pdf));
  EXPECT_TRUE(files()->openWithSystem(pdf));
  ReleaseText(pdf, "test");
  EXPECT_EQ(OpenedFiles(), (std::vector<std::string>(2, "/opt/Orphanex/Orphanex.pdf")));
  EXPECT_EQ(printed, (std::vector<std::string>(2, "open-file: /opt/Orphanex/Orphanex.pdf")));
}

// A newline is printed as backslash-n so each write stays one line, and null prints an empty line;
// the stale write adds only a breach line, making four in all.
TEST_F(FileAreaTest, ConsoleLinesAreOneLineEach) {
  OxText* text = NewText("Tarnwick Software: Orphanex successfully loaded.");
  OxText* twoLines = NewText("first\nsecond");
  console()->write(text);
  console()->write(twoLines);
  console()->write(nullptr);
  ReleaseText(text, "test");
  ReleaseText(twoLines, "test");
  console()->write(text); // stale: a breach, nothing written
  EXPECT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[0], "console: Tarnwick Software: Orphanex successfully loaded.");
  EXPECT_EQ(printed[1], "console: first\\nsecond");
  EXPECT_EQ(printed[2], "console: ");
  EXPECT_EQ(printed[3].rfind("breach: ConsoleWrite: ", 0), 0u);
  EXPECT_EQ(LastBreach(), standin::BreachId::StaleHandle);
}

} // namespace
} // namespace standin::test
