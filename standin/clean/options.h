// What a clean batch is asked to do: the scenes, which plug-ins go, where
// the cleaned scenes are written, and what the batch keeps of its work. The
// command line fills it (`standin clean`), and so does the report for its dry
// runs; nothing here says how the outcome is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin::clean {

// A preview keeps this many lines of each list (Options::preview).
inline constexpr size_t kPreviewLines = 40;

struct Options {
  std::vector<std::string> scenes;    // files and folders
  std::string filesFrom;              // --files-from: a list of them ("-": standard input)
  bool nulSeparated = false;          // -0: that list is NUL-separated
  bool includeBackups = false;        // SCENE.json.bak named as an input is cleaned as a scene
  bool rewriteProtected = false;      // --in-place also rewrites read-only scenes and other users'
  bool strict = false;                // a problem file found before any work refuses the whole batch
  std::vector<std::string> arguments; // the command line, for the report
  std::string version;                // the tool's, for the report
  std::string output;                 // -o: one scene only
  std::string outDir;                 // --out-dir: same file names there
  std::string report;                 // --report: the json report
  bool inPlace = false;
  bool dryRun = false;
  bool verbose = false;
  bool quiet = false; // stderr: errors only
  std::string module;
  std::vector<int32_t> ids;
  bool missing = false;        // every id the scene's registry does not know
  std::optional<int32_t> type; // plug-in kind: 0 tag, 1 shader, 2 object, 3 videopost; none: every kind
  int32_t scope = 0;
  bool keepLayerShaders = false;
  bool pretty = false; // --pretty: indented; compact by default
  unsigned jobs = 0;   // files at a time; 0: one per core, as memory allows
  // Each scene's first lines of what would go and what would move up
  // (Outcome::preview, for the report's page).
  bool preview = false;
  // The name a scene's error lines are said in ("standin clean").
  std::string speaker = "standin clean";
};

} // namespace standin::clean
