// The stable formats are described once (standin/cli/formats/*.txt): the
// --help texts print that text, and the README quotes it word for word.
#include "cli/options/help.h"
#include "platform/platform.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace standin::test {
namespace {

// Reads the whole file in binary so the texts compare byte for byte; a file that cannot be opened
// gives an empty string, which the callers' ASSERT_FALSE catches.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Swaps every {SIGINT} and {SIGTERM} placeholder for the given names.
std::string Replaced(std::string text, const std::string& sigint, const std::string& sigterm) {
  for (const auto& [what, with] :
       {std::pair<std::string, std::string>{"{SIGINT}", sigint}, {"{SIGTERM}", sigterm}})
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
  return text;
}

TEST(Formats, TheHelpAndTheReadmeSayWhatTheOneDescriptionSays) {
  const std::string readme = Contents(ORPHANEX_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const std::string name : {"census", "clean-report"}) {
    SCOPED_TRACE(name);
    const std::string source = Contents(ORPHANEX_SOURCE_DIR "/standin/cli/formats/" + name + ".txt");
    ASSERT_FALSE(source.empty());
    // The help names each stop request the way this system names it.
    EXPECT_EQ(cli::FormatDescription(name),
              Replaced(source, platform::StopName(SIGINT), platform::StopName(SIGTERM)))
        << "the help prints the description, the stop requests named as this system names them";
    const std::string open = "<!-- format: " + name + " -->\n```text\n";
    const size_t start = readme.find(open);
    ASSERT_NE(start, std::string::npos) << "the README quotes it";
    // The quoted section runs from just after the marker and opening fence to the closing fence
    // that comes before the end marker.
    const size_t end = readme.find("```\n<!-- end of format -->", start);
    ASSERT_NE(end, std::string::npos);
    // The README uses the plain names SIGINT and SIGTERM, so it reads the same on every system.
    EXPECT_EQ(readme.substr(start + open.size(), end - start - open.size()),
              Replaced(source, "SIGINT", "SIGTERM"))
        << "the README's section is the description, word for word";
  }
  // With an indent, each line starts with it; here the text's first line begins "  Order
  // everywhere".
  EXPECT_EQ(cli::FormatDescription("census", "  ").rfind("  Order everywhere", 0), 0u)
      << "indented for the help";
  // An unknown format name gives an empty description.
  EXPECT_EQ(cli::FormatDescription("no such format"), "");
}

} // namespace
} // namespace standin::test
