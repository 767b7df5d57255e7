/*
 * Counts every number the report page shows: totals over the scenes, plug-ins per kind, one matrix
 * row per read scene that misses something, and per-folder tallies. SummarisePlugins builds
 * ReportData::plugins, whose order fixes the matrix columns that RowOf finds by id. SceneRows and
 * Folders walk data.scenes in the same order with the same test, so a folder's `rows` entries are
 * places in ProjectFigures::rows. FolderEnd splits a path at its last separator for FolderOf and
 * FileOf.
 */
#include "cli/page/figures.h"

#include "cli/support.h"
#include "platform/platform.h"
#include "scene/plugin_kinds.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace standin::cli {

namespace {

ProjectTotals CountTotals(const std::vector<ReportScene>& scenes) {
  ProjectTotals t;
  t.scenes = scenes.size();
  for (const ReportScene& s : scenes) {
    // Unreadable scenes count only in `scenes` and `unreadable`, and are left out of every later
    // total.
    if (!s.read) {
      ++t.unreadable;
      continue;
    }
    ++t.read;
    if (!s.missing.empty())
      ++t.withMissing;
    // Dry-run figures come only from removable scenes; a made run with an error counts both as
    // made and as found.
    if (!s.removable)
      continue;
    ++t.removable;
    const DryRun& run = s.dryRun;
    ++(run.made ? t.dryRunsMade : t.dryRunsFailed);
    if (run.made && !run.error.empty())
      ++t.dryRunsFound;
    t.removed += run.removed;
    t.movedUp += run.movedUp;
  }
  // The guard keeps a project with no scene read from dividing by zero. Example: 3 of 8 read
  // scenes with missing plug-ins is 37.5, which lround makes 38.
  if (t.read > 0)
    t.percentWithMissing =
        static_cast<unsigned>(std::lround(100.0 * static_cast<double>(t.withMissing) / t.read));
  return t;
}

std::vector<std::pair<CensusKind, size_t>> PluginsPerKind(const std::vector<ReportPlugin>& plugins) {
  std::map<CensusKind, size_t> perKind;
  for (const ReportPlugin& plugin : plugins)
    for (const CensusKind kind : plugin.kinds)
      ++perKind[kind];
  // The map keeps kinds in their ordering, so the vector comes out in CensusKind order with absent
  // kinds left out.
  return {perKind.begin(), perKind.end()};
}

SceneRow RowOf(size_t index, const ReportScene& s, const std::map<int32_t, size_t>& columns) {
  SceneRow row;
  row.scene = index;
  std::set<int32_t> seen;
  std::map<size_t, size_t> nodes; // per column
  for (const MissingType& m : s.missing) {
    // An id missing as two kinds appears twice in `missing`; `seen` lists it once, while the nodes
    // of both kinds add up in the same column.
    if (seen.insert(m.id).second)
      row.ids.push_back(m.id);
    row.nodes += m.count;
    if (const auto column = columns.find(m.id); column != columns.end())
      nodes[column->second] += m.count;
  }
  // Iterating the map yields cells in rising column order, which MatrixRow's single pass depends
  // on; zero counts are dropped so those cells stay blank.
  for (const auto& [column, count] : nodes)
    if (count > 0)
      row.cells.push_back({column, count});
  row.onlyMaterials = std::all_of(s.missing.begin(), s.missing.end(),
                                  [](const MissingType& m) { return m.kind == CensusKind::Material; });
  return row;
}

std::vector<SceneRow> SceneRows(const ReportData& data) {
  std::map<int32_t, size_t> columns;
  for (size_t c = 0; c < data.plugins.size(); ++c)
    columns[data.plugins[c].id] = c;
  std::vector<SceneRow> rows;
  for (size_t i = 0; i < data.scenes.size(); ++i)
    if (data.scenes[i].read && !data.scenes[i].missing.empty())
      rows.push_back(RowOf(i, data.scenes[i], columns));
  return rows;
}

// Rows are in the order read, so the scenes with missing plug-ins take the
// rows one after another.
std::vector<FolderFigures> Folders(const std::vector<ReportScene>& scenes) {
  std::vector<FolderFigures> folders;
  std::map<std::string, size_t> index;
  size_t row = 0;
  for (const ReportScene& s : scenes) {
    const std::string path = FolderOf(s.path);
    const auto [at, fresh] = index.emplace(path, folders.size());
    // A folder is placed when first met, which gives the order first read; later scenes of that
    // folder add to it even when other folders came between.
    if (fresh)
      folders.push_back(FolderFigures{path, 0, 0, 0, {}});
    FolderFigures& folder = folders[at->second];
    ++folder.scenes;
    if (!s.read)
      ++folder.unreadable;
    else if (s.missing.empty())
      ++folder.clean;
    else
      folder.rows.push_back(row++);
  }
  return folders;
}

} // namespace

std::vector<ReportPlugin> SummarisePlugins(const std::vector<ReportScene>& scenes) {
  struct Sum {
    ReportPlugin plugin;
    NameVote names;
    bool onlyMaterials = true;
  };
  std::map<int32_t, Sum> sums;
  for (const ReportScene& scene : scenes) {
    // Per id in this scene (all its kinds): each name its kinds carry most,
    // with their nodes; one vote a scene for each.
    std::map<int32_t, std::map<std::string, size_t>> inScene;
    for (const MissingType& m : scene.missing) {
      Sum& sum = sums[m.id];
      sum.plugin.id = m.id;
      if (std::find(sum.plugin.kinds.begin(), sum.plugin.kinds.end(), m.kind) == sum.plugin.kinds.end())
        sum.plugin.kinds.push_back(m.kind);
      sum.plugin.nodes += m.count;
      sum.plugin.beyondReach += m.beyondReach;
      sum.onlyMaterials = sum.onlyMaterials && m.kind == CensusKind::Material;
      // Names are pooled per id within the scene first, so a scene whose id is missing as several
      // kinds adds its names and its one count toward `scenes` only once.
      inScene[m.id][m.nodeName] += m.nodeNameCount;
    }
    for (const auto& [id, names] : inScene) {
      Sum& sum = sums[id];
      ++sum.plugin.scenes;
      for (const auto& [name, nodes] : names)
        sum.names.Add(name, nodes);
    }
  }
  std::vector<ReportPlugin> plugins;
  for (auto& [id, sum] : sums) {
    sum.plugin.materialOnly = sum.onlyMaterials;
    sum.plugin.nodeName = sum.names.Winner();
    std::sort(sum.plugin.kinds.begin(), sum.plugin.kinds.end(),
              [](CensusKind a, CensusKind b) { return KindOrder(a) < KindOrder(b); });
    plugins.push_back(std::move(sum.plugin));
  }
  // The map yields ids in rising order, and the last comparison also breaks ties by id, so the
  // order is fully fixed.
  std::stable_sort(plugins.begin(), plugins.end(), [](const ReportPlugin& a, const ReportPlugin& b) {
    if (a.scenes != b.scenes)
      return a.scenes > b.scenes;
    if (a.nodes != b.nodes)
      return a.nodes > b.nodes;
    return a.id < b.id;
  });
  return plugins;
}

size_t FolderEnd(const std::string& path) {
  // Scans from the end; the result is the index just past the separator. Example: "a/b/c.json"
  // gives 4, so FolderOf is "a/b/" and FileOf "c.json"; with no separator FolderOf is empty and
  // FileOf the whole path.
  for (size_t at = path.size(); at > 0; --at)
    if (platform::IsPathSeparator(path[at - 1]))
      return at;
  return std::string::npos;
}

std::string FolderOf(const std::string& path) {
  const size_t end = FolderEnd(path);
  return end == std::string::npos ? std::string() : path.substr(0, end);
}

std::string FileOf(const std::string& path) {
  const size_t end = FolderEnd(path);
  return end == std::string::npos ? path : path.substr(end);
}

ProjectFigures CountFigures(const ReportData& data) {
  ProjectFigures figures;
  figures.totals = CountTotals(data.scenes);
  figures.pluginsPerKind = PluginsPerKind(data.plugins);
  figures.anyMaterialOnly = std::any_of(data.plugins.begin(), data.plugins.end(),
                                        [](const ReportPlugin& plugin) { return plugin.materialOnly; });
  figures.rows = SceneRows(data);
  figures.folders = Folders(data.scenes);
  // A folder whose scenes are all unreadable also counts as clean here, since it has no rows.
  for (const FolderFigures& folder : figures.folders)
    if (folder.rows.empty()) {
      ++figures.cleanFolders;
      figures.cleanFolderScenes += folder.scenes;
    }
  return figures;
}

} // namespace standin::cli
