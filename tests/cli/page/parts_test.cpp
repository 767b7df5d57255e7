// The report's pure pieces: the progress line's text, HTML escaping and shell
// quoting, the plug-ins summed over scenes, and the reading of a clean report
// that keeps a few lines of each list whatever the report holds. To add a
// case, add a row to the table of its rule.
#include "cli/page/html.h"
#include "cli/page/model.h"
#include "cli/support.h"
#include "cli/terminal/progress.h"

#include <gtest/gtest.h>

namespace standin::test {
namespace {

using namespace standin::cli;

TEST(ReportParts, ProgressLine) {
  struct Case {
    const char* rule;
    size_t done, count;
    uint64_t bytesDone, bytes;
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {"no estimate in the first second", 1, 10, 100, 1000, 0.5,
       "census: 1/10 scenes, 100 B of 1.0 KB in 0:00"},
      {"what is left goes by bytes", 1, 10, 250'000'000, 1'000'000'000, 30,
       "census: 1/10 scenes, 250 MB of 1.0 GB in 0:30, about 1:30 left"},
      {"by scenes when no size is known", 5, 10, 0, 0, 60,
       "census: 5/10 scenes, 0 B of 0 B in 1:00, about 1:00 left"},
      {"none left at the end", 10, 10, 1000, 1000, 3725, "census: 10/10 scenes, 1.0 KB of 1.0 KB in 1:02:05"},
      {"nothing done yet: no estimate", 0, 10, 0, 1000, 5, "census: 0/10 scenes, 0 B of 1.0 KB in 0:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ProgressText("census", c.done, c.count, c.bytesDone, c.bytes, c.seconds), c.text);
    EXPECT_LT(ProgressText("dry runs", c.done, 10000, c.bytesDone, c.bytes, 359999).size(), 80u)
        << "fits an 80-column terminal";
  }
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0 B"},        {999, "999 B"},      {1000, "1.0 KB"},    {9949, "9.9 KB"},
      {12'345, "12 KB"}, {999'499, "999 KB"}, {999'500, "1.0 MB"}, {9'800'000'000, "9.8 GB"}};
  for (const auto& [bytes, text] : sizes)
    EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(ReportParts, HtmlAndShell) {
  struct Case {
    const char* rule;
    std::string raw;
    std::string shown; // ShownText
    std::string word;  // ShellWord
  };
  const Case cases[] = {
      {"plain stays", "seq010/sh010.json", "seq010/sh010.json", "seq010/sh010.json"},
      {"markup is text", "<script>x</script>", "&lt;script&gt;x&lt;/script&gt;", "'<script>x</script>'"},
      {"quotes cannot end an attribute", "a\"b'c", "a&quot;b&#39;c", "'a\"b'\\''c'"},
      {"a reference is not read as one", "&amp;", "&amp;amp;", "'&amp;'"},
      {"controls and bidi as every output escapes them", "a\nb\xe2\x80\xae", "a\\nb\\u202e",
       "'a\nb\xe2\x80\xae'"},
      {"a space needs quotes", "my shot.json", "my shot.json", "'my shot.json'"},
      {"the empty word is quoted", "", "", "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ShownText(c.raw), c.shown);
    EXPECT_EQ(ShellWord(c.raw), c.word);
  }
  EXPECT_EQ(Thousands(0), "0");
  EXPECT_EQ(Thousands(999), "999");
  EXPECT_EQ(Thousands(1000), "1,000");
  EXPECT_EQ(Thousands(1234567), "1,234,567");
}

TEST(ReportParts, PluginsSummedOverScenes) {
  auto scene = [](std::vector<MissingType> missing) {
    ReportScene s;
    s.read = true;
    s.missing = std::move(missing);
    return s;
  };
  const std::vector<ReportScene> scenes = {
      scene({{CensusKind::Tag, 7, 2, "Wobble", 2},
             {CensusKind::Shader, 7, 1, "Grain", 1},
             {CensusKind::Object, 9, 5, "Cloud", 5}}),
      scene({{CensusKind::Tag, 7, 40, "Wobble.1", 40}}),
      scene({{CensusKind::Tag, 7, 1, "Wobble", 1}}),
      scene({{CensusKind::Material, 3, 8, "Velvet", 8}}),
      scene({}),
  };
  const std::vector<ReportPlugin> plugins = SummarisePlugins(scenes);
  ASSERT_EQ(plugins.size(), 3u);
  EXPECT_EQ(plugins[0].id, 7) << "most scenes first";
  EXPECT_EQ(plugins[0].scenes, 3u) << "an id missing as two kinds in one scene counts that scene once";
  EXPECT_EQ(plugins[0].nodes, 44u) << "nodes of every kind";
  EXPECT_EQ(plugins[0].kinds, (std::vector<CensusKind>{CensusKind::Tag, CensusKind::Shader}))
      << "dialog order";
  EXPECT_EQ(plugins[0].nodeName, "Wobble") << "the name most scenes carry, not that of the biggest";
  EXPECT_EQ(plugins[1].id, 3) << "then most nodes";
  EXPECT_TRUE(plugins[1].materialOnly);
  EXPECT_FALSE(plugins[0].materialOnly);
}

// The name shown for an id over many scenes: the one most scenes carry, then
// the one on the most nodes, then the first in byte order.
TEST(ReportParts, TheNameShownIsTheOneMostScenesCarry) {
  struct Case {
    const char* rule;
    std::vector<std::pair<std::string, size_t>> scenes; // each scene's name and the nodes carrying it
    std::string shown;
  };
  const Case cases[] = {
      {"most scenes beat one big scene",
       {{"L97440", 100000}, {"Ivy Grower", 3}, {"Ivy Grower", 1}},
       "Ivy Grower"},
      {"then the most nodes", {{"A", 1}, {"B", 3}}, "B"},
      {"then the first in byte order", {{"b", 2}, {"B", 2}, {"a", 2}}, "B"},
      {"a scene with no named node has no vote", {{"", 9}, {"", 9}, {"Z", 1}}, "Z"},
      {"no name at all", {{"", 1}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    NameVote vote;
    for (const auto& [name, nodes] : c.scenes)
      vote.Add(name, nodes);
    EXPECT_EQ(vote.Winner(), c.shown);
  }
}

// A dry run that found a fault (the module broke the host's rules, or left
// instances) is shown on its scene and counted in the figure.
TEST(ReportParts, ADryRunThatFoundAFaultIsShownAndCounted) {
  ReportData data;
  ReportScene scene;
  scene.path = "p/a.json";
  scene.read = true;
  scene.missing.push_back({CensusKind::Shader, 1060007, 2, "G", 0});
  scene.removable = true;
  scene.dryRun.made = true;
  scene.dryRun.error = "instances left after the removal";
  scene.dryRun.removed = 1;
  data.scenes.push_back(scene);
  data.plugins = SummarisePlugins(data.scenes);
  const std::string page = RenderReportHtml(data);
  EXPECT_NE(page.find("<p class=err>The dry run found: instances left after the removal</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"pill err\">instances left after the removal</span>"), std::string::npos);
  EXPECT_NE(page.find("in 1 scene it found a fault"), std::string::npos) << "the figure says so";
}

} // namespace
} // namespace standin::test
