// The report page's figures, counted from scenes without rendering a page:
// totals, folders, and each scene's row of the matrix. To add a case, add a
// row to kCases: the scenes (a path's folder is up to its last '/'), then
// what is expected. A row's cells name plug-ins by column, the plug-ins'
// order in SummarisePlugins: most scenes, then most nodes, then lowest id.
// Every case is also held to the rule the page's filter relies on: the rows'
// cells add up to the plug-ins table.
#include "cli/page/figures.h"
#include "cli/page/html.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <set>

namespace standin::cli {

// What a failed comparison prints.
void PrintTo(const MatrixCell& c, std::ostream* out) {
  *out << "{column " << c.column << ": " << c.nodes << "}";
}
// These PrintTo overloads sit in standin::cli, the namespace of the types, so gtest finds them by
// argument-dependent lookup and prints readable values when an EXPECT_EQ below fails.
void PrintTo(const SceneRow& r, std::ostream* out) {
  *out << "{scene " << r.scene << ", ids";
  for (const int32_t id : r.ids)
    *out << " " << id;
  *out << ", cells";
  for (const MatrixCell& c : r.cells)
    *out << " " << c.column << ":" << c.nodes;
  *out << ", nodes " << r.nodes << (r.onlyMaterials ? ", only materials}" : "}");
}
void PrintTo(const FolderFigures& f, std::ostream* out) {
  *out << "{'" << f.path << "': " << f.scenes << " scenes, " << f.clean << " clean, " << f.unreadable
       << " unreadable, rows";
  for (const size_t row : f.rows)
    *out << " " << row;
  *out << "}";
}
void PrintTo(const ProjectTotals& t, std::ostream* out) {
  *out << "{scenes " << t.scenes << ", read " << t.read << ", unreadable " << t.unreadable
       << ", with missing " << t.withMissing << " (" << t.percentWithMissing << "%), removable "
       << t.removable << ", dry runs made " << t.dryRunsMade << " failed " << t.dryRunsFailed << " found "
       << t.dryRunsFound << ", removed " << t.removed << ", moved up " << t.movedUp << "}";
}

} // namespace standin::cli

namespace standin::test {
namespace {

using namespace standin::cli;
using K = CensusKind;

// A dry run that ran. A non-empty found is kept in error, which on a run that was made counts as a
// fault found, not a failure.
DryRun Made(size_t removed, size_t movedUp, std::string found = "") {
  DryRun run;
  run.made = true;
  run.removed = removed;
  run.movedUp = movedUp;
  run.error = std::move(found);
  return run;
}

// made stays false and error holds why, so the run counts as failed.
DryRun Failed(std::string why) {
  DryRun run;
  run.error = std::move(why);
  return run;
}

// A scene read; clean --missing removes from it what is not a material nor
// beyond reach, as the survey decides.
ReportScene Read(std::string path, std::vector<MissingType> missing, DryRun run = {}) {
  // Removable when any non-material entry has more nodes than lie beyond reach. For example,
  // Missing(K::Tag, 11, 2, 2) gives 2 > 2, which is false, so that entry alone is not removable.
  ReportScene s;
  s.path = std::move(path);
  s.read = true;
  for (const MissingType& m : missing)
    s.removable = s.removable || (m.kind != K::Material && m.count > m.beyondReach);
  s.missing = std::move(missing);
  // The run is kept only on a removable scene. A removable scene given no run keeps a default one
  // that was not made, and it counts as failed: the second case's three removable scenes give
  // dryRunsFailed 3.
  if (s.removable)
    s.dryRun = std::move(run);
  return s;
}

ReportScene Unreadable(std::string path) {
  ReportScene s;
  s.path = std::move(path);
  s.error = "invalid JSON";
  return s;
}

MissingType Missing(K kind, int32_t id, size_t count, size_t beyondReach = 0) {
  // The name is "Node " followed by the id, and the fifth field repeats count.
  return {kind, id, count, "Node " + std::to_string(id), count, beyondReach};
}

struct Case {
  const char* rule;
  std::vector<ReportScene> scenes;
  ProjectTotals totals;
  std::vector<SceneRow> rows;
  std::vector<FolderFigures> folders;
  std::vector<std::pair<CensusKind, size_t>> perKind;
  // How many folders hold no scene with a missing plug-in, and how many scenes those folders hold.
  size_t cleanFolders = 0, cleanFolderScenes = 0;
};

// A row reads {scene index among all scenes, ids, cells {column, nodes}, nodes, only materials}.
// In the first case, id 9 has 5 nodes and id 7 has 2 + 1 = 3, both in one scene, so 9 takes column
// 0 and 7 column 1. That gives cells {0,5},{1,3}, which sum to 8.
const Case kCases[] = {
    {"an id missing as two kinds in one scene is listed once, its nodes in one cell",
     {Read("p/a.json", {Missing(K::Tag, 7, 2), Missing(K::Shader, 7, 1), Missing(K::Object, 9, 5)},
           Made(8, 0))},
     {.scenes = 1,
      .read = 1,
      .withMissing = 1,
      .percentWithMissing = 100,
      .removable = 1,
      .dryRunsMade = 1,
      .removed = 8},
     {{0, {7, 9}, {{0, 5}, {1, 3}}, 8, false}},
     {{"p/", 1, 0, 0, {0}}},
     {{K::Object, 1}, {K::Tag, 1}, {K::Shader, 1}},
     0,
     0},

    {"folders in the order first read, each counting its clean and unreadable scenes",
     {Read("a/1.json", {Missing(K::Tag, 7, 1)}), Read("b/2.json", {}), Unreadable("a/3.json"),
      Read("a/4.json", {}), Read("top.json", {Missing(K::Tag, 7, 4)}),
      Read("b/c/5.json", {Missing(K::Tag, 8, 1)})},
     {.scenes = 6,
      .read = 5,
      .unreadable = 1,
      .withMissing = 3,
      .percentWithMissing = 60,
      .removable = 3,
      .dryRunsFailed = 3},
     {{0, {7}, {{0, 1}}, 1, false}, {4, {7}, {{0, 4}}, 4, false}, {5, {8}, {{1, 1}}, 1, false}},
     {{"a/", 3, 1, 1, {0}}, {"b/", 1, 1, 0, {}}, {"", 1, 0, 0, {1}}, {"b/c/", 1, 0, 0, {2}}},
     {{K::Tag, 2}},
     1,
     1},

    {"dry runs made, failed, or made and found a fault; materials and what is beyond reach are not removable",
     {Read("x/1.json", {Missing(K::Tag, 7, 2)}, Made(2, 1)),
      Read("x/2.json", {Missing(K::Object, 9, 3)}, Failed("cannot load module")),
      Read("x/3.json", {Missing(K::Shader, 7, 1)}, Made(1, 0, "instances left after the removal")),
      Read("x/4.json", {Missing(K::Material, 3, 8)}), Read("x/5.json", {Missing(K::Tag, 11, 2, 2)})},
     {.scenes = 5,
      .read = 5,
      .withMissing = 5,
      .percentWithMissing = 100,
      .removable = 3,
      .dryRunsMade = 2,
      .dryRunsFailed = 1,
      .dryRunsFound = 1,
      .removed = 3,
      .movedUp = 1},
     {{0, {7}, {{0, 2}}, 2, false},
      {1, {9}, {{2, 3}}, 3, false},
      {2, {7}, {{0, 1}}, 1, false},
      {3, {3}, {{1, 8}}, 8, true},
      {4, {11}, {{3, 2}}, 2, false}},
     {{"x/", 5, 0, 0, {0, 1, 2, 3, 4}}},
     {{K::Object, 1}, {K::Tag, 2}, {K::Shader, 1}, {K::Material, 1}},
     0,
     0},

    {"a share of the scenes read is rounded; a big count stays a number",
     {Read("s/1.json", {Missing(K::Tag, 7, 2739)}), Read("s/2.json", {}),
      Read("s/3.json", {Missing(K::Tag, 7, 1)})},
     {.scenes = 3, .read = 3, .withMissing = 2, .percentWithMissing = 67, .removable = 2, .dryRunsFailed = 2},
     {{0, {7}, {{0, 2739}}, 2739, false}, {2, {7}, {{0, 1}}, 1, false}},
     {{"s/", 3, 1, 0, {0, 1}}},
     {{K::Tag, 1}},
     0,
     0},

    {"nothing missing: every folder is a clean one, unreadable scenes and all",
     {Read("a/1.json", {}), Read("b/2.json", {}), Unreadable("b/3.json")},
     {.scenes = 3, .read = 2, .unreadable = 1},
     {},
     {{"a/", 1, 1, 0, {}}, {"b/", 2, 1, 1, {}}},
     {},
     2,
     3},
};

ReportData DataOf(const Case& c) {
  ReportData data;
  data.scenes = c.scenes;
  // The plug-ins table is built from the same scenes, which fixes the column order the rows' cells
  // refer to.
  data.plugins = SummarisePlugins(data.scenes);
  return data;
}

TEST(ReportFigures, CountedOnceFromTheScenes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rule);
    const ReportData data = DataOf(c);
    const ProjectFigures f = CountFigures(data);
    EXPECT_EQ(f.totals, c.totals);
    EXPECT_EQ(f.rows, c.rows) << "a row per scene read that carries a missing plug-in, in the order read";
    EXPECT_EQ(f.folders, c.folders);
    EXPECT_EQ(f.pluginsPerKind, c.perKind) << "ids per kind, in the kinds' order";
    EXPECT_EQ(f.cleanFolders, c.cleanFolders);
    EXPECT_EQ(f.cleanFolderScenes, c.cleanFolderScenes);
    // anyMaterialOnly must agree with the plug-ins table itself rather than with a value in the
    // case.
    EXPECT_EQ(f.anyMaterialOnly, std::any_of(data.plugins.begin(), data.plugins.end(),
                                             [](const ReportPlugin& p) { return p.materialOnly; }));
  }
}

// The filter sums the cells of the rows it shows into the plug-ins table: with
// every row shown that must give the table's own counts.
TEST(ReportFigures, TheRowsAddUpToThePluginsTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rule);
    const ReportData data = DataOf(c);
    const ProjectFigures f = CountFigures(data);
    // Per-column tallies of the scenes and nodes the rows carry, to be compared with the table.
    std::vector<size_t> scenes(data.plugins.size()), nodes(data.plugins.size());
    for (const SceneRow& row : f.rows) {
      size_t sum = 0, last = 0;
      for (size_t k = 0; k < row.cells.size(); ++k) {
        const MatrixCell& cell = row.cells[k];
        ASSERT_LT(cell.column, data.plugins.size());
        // Columns must strictly increase within a row, so no column appears twice.
        EXPECT_TRUE(k == 0 || cell.column > last) << "a column once, in order";
        EXPECT_GT(cell.nodes, 0u) << "no empty cell is kept";
        last = cell.column;
        ++scenes[cell.column];
        nodes[cell.column] += cell.nodes;
        sum += cell.nodes;
      }
      EXPECT_EQ(sum, row.nodes) << "scene " << row.scene << ": its Nodes column is its cells' sum";
      // No id may be listed twice in a row, even one missing as two kinds.
      EXPECT_EQ(std::set<int32_t>(row.ids.begin(), row.ids.end()).size(), row.ids.size()) << "each id once";
    }
    for (size_t column = 0; column < data.plugins.size(); ++column) {
      EXPECT_EQ(scenes[column], data.plugins[column].scenes) << "plug-in " << data.plugins[column].id;
      EXPECT_EQ(nodes[column], data.plugins[column].nodes) << "plug-in " << data.plugins[column].id;
    }
  }
}

// The page prints a count with separators, but hands the filter the bare
// number it adds up.
TEST(ReportFigures, ACellPrintsWithSeparatorsAndGivesTheFilterTheNumber) {
  ReportData data;
  data.scenes = {Read("s/1.json", {Missing(K::Tag, 7, 2739)})};
  data.plugins = SummarisePlugins(data.scenes);
  const std::string page = RenderReportHtml(data);
  EXPECT_NE(page.find("<td class=c5>2,739</td>"), std::string::npos) << "the cell";
  EXPECT_NE(page.find("<td class=num>2,739</td>"), std::string::npos) << "the scene's Nodes column";
  EXPECT_NE(page.find("data-counts=\"7:2739\""), std::string::npos) << "the number the filter adds up";
  // Passing figures computed beforehand must give the same page as letting RenderReportHtml count
  // them.
  EXPECT_EQ(page, RenderReportHtml(data, CountFigures(data))) << "one page however the figures come";
}

} // namespace
} // namespace standin::test
