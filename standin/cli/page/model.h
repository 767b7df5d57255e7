// What `standin report` found over a project, as plain values: computed by
// report.cpp (the census of each scene, the dry runs of clean --missing),
// counted by figures.h and rendered by html.cpp. Names and
// paths are kept as they are (raw bytes); the renderer escapes them.
#pragma once

#include "cli/commands.h"
#include "scene/world.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin::cli {

// One missing plug-in type in one scene: census's UNKNOWN row.
struct MissingType {
  CensusKind kind = CensusKind::Tag;
  int32_t id = 0;
  size_t count = 0;
  std::string nodeName;     // the name its nodes carry most often
  size_t nodeNameCount = 0; // the nodes that carry it
  size_t beyondReach = 0;   // of count, the nodes no removal can reach (CensusEntry)
};

// What `clean --missing -n` said of one scene.
struct DryRun {
  bool made = false;  // the dry run ran through (it may still have found a fault: `error`)
  std::string error;  // why it did not, or what it found wrong (one line)
  size_t removed = 0; // nodes that would go, all kinds
  size_t movedUp = 0; // objects kept that would move up into a removed one's place
  // As `clean -n` prints them (escaped text), cut: the first lines of each
  // list and how many more there are.
  std::vector<std::string> moves; // "A/B -> B (moves up)"
  size_t movesCut = 0;
  std::vector<std::string> gone; // per run a headline, then its nodes; re-scan lines
  size_t goneCut = 0;
};

struct ReportScene {
  std::string path;
  uint64_t size = 0;
  bool read = false;
  std::string error;                // not read: why
  std::vector<MissingType> missing; // in census order: kind, then id
  bool removable = false;           // it holds a missing plug-in's node clean --missing can take
  DryRun dryRun;                    // when removable
};

// One missing plug-in id over the project (all its kinds together).
struct ReportPlugin {
  int32_t id = 0;
  std::vector<CensusKind> kinds; // in census order
  std::string nodeName;          // the one most scenes carry (NameVote)
  size_t scenes = 0;             // scenes that carry it and do not know it
  size_t nodes = 0;
  bool materialOnly = false; // only materials: clean --missing leaves it
  size_t beyondReach = 0;    // of nodes, those no removal can reach: they stay
};

struct ReportNote {
  std::string path;
  std::string reason;
};

struct ReportData {
  std::vector<std::string> named; // what was asked for: paths, and "--files-from FILE"
  std::vector<std::string> arguments;
  std::string version;
  std::string made; // UTC, ISO 8601
  uint64_t bytes = 0;
  std::vector<ReportScene> scenes; // in the order read: named files, then each folder sorted
  std::vector<ReportNote> passedOver;
  std::vector<ReportNote> sameFile;  // another name of a scene read: `reason` names it
  std::vector<ReportPlugin> plugins; // by scenes affected, then nodes, then id
  std::string dryRunNote;            // said once when the dry runs did not all run (an unusable module)
};

inline constexpr size_t kLinesShown = kReportLinesShown;

} // namespace standin::cli
