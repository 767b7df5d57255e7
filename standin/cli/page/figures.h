// The figures of `standin report`'s page, counted once from a ReportData:
// the totals, each folder's scenes, and per scene that carries a missing
// plug-in its nodes per plug-in (the matrix's row, and what the page's filter
// sums). The page (html.h) only formats these; nothing here is text.
//
// Plain values that refer to the ReportData they were counted from by index
// (a scene by its place in `scenes`, a plug-in by its place in `plugins`), so
// they are only meaningful beside it.
#pragma once

#include "cli/page/model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace standin::cli {

// A plug-in's nodes in one scene: `column` is its place in ReportData::plugins.
struct MatrixCell {
  size_t column = 0;
  size_t nodes = 0;
  bool operator==(const MatrixCell&) const = default;
};

// A scene read that carries a missing plug-in: a row of the matrix and a
// section of the page.
struct SceneRow {
  size_t scene = 0;              // its place in ReportData::scenes
  std::vector<int32_t> ids;      // its missing ids, each once (an id can be missing as two kinds)
  std::vector<MatrixCell> cells; // by column; only plug-ins it carries
  size_t nodes = 0;              // of every missing plug-in
  bool onlyMaterials = false;    // all it misses are materials
  bool operator==(const SceneRow&) const = default;
};

// The scenes listed under one folder: the path up to its last separator
// (FolderOf; "" for the current folder).
struct FolderFigures {
  std::string path;
  size_t scenes = 0, clean = 0, unreadable = 0;
  std::vector<size_t> rows; // its scenes with missing plug-ins: places in ProjectFigures::rows
  bool operator==(const FolderFigures&) const = default;
};

struct ProjectTotals {
  size_t scenes = 0, read = 0, unreadable = 0, withMissing = 0;
  unsigned percentWithMissing = 0; // of the scenes read, rounded
  // The scenes that hold a node clean --missing removes, and their dry runs:
  // made (`dryRunsFound` of them found a fault) or failed.
  size_t removable = 0, dryRunsMade = 0, dryRunsFailed = 0, dryRunsFound = 0;
  size_t removed = 0, movedUp = 0; // nodes the dry runs would remove; objects that would move up
  bool operator==(const ProjectTotals&) const = default;
};

struct ProjectFigures {
  ProjectTotals totals;
  // Missing plug-in ids per kind (an id missing as two kinds counts in both),
  // in CensusKind order; kinds with none are left out.
  std::vector<std::pair<CensusKind, size_t>> pluginsPerKind;
  bool anyMaterialOnly = false;       // a plug-in clean --missing leaves, being materials only
  std::vector<SceneRow> rows;         // in the order read
  std::vector<FolderFigures> folders; // in the order first read
  size_t cleanFolders = 0;            // folders with no scene carrying a missing plug-in...
  size_t cleanFolderScenes = 0;       // ...and the scenes in them
};

// The missing plug-ins over `scenes`, each id once with all its kinds: most
// scenes affected first, then most nodes, then the lowest id. What fills
// ReportData::plugins, whose order is the page's (and the matrix's columns).
std::vector<ReportPlugin> SummarisePlugins(const std::vector<ReportScene>& scenes);

// `data.plugins` must be SummarisePlugins(data.scenes).
ProjectFigures CountFigures(const ReportData& data);

// Where a scene's folder ends in its path: after the last separator (`/`;
// on Windows `\` too), or npos. FolderOf is the path up to there, FileOf
// the rest.
size_t FolderEnd(const std::string& path);
std::string FolderOf(const std::string& path);
std::string FileOf(const std::string& path);

} // namespace standin::cli
