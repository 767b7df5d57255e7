// The sub-commands of `standin`, each answering the exit status:
// 0 done, 1 a script line failed, a run left work undone or found nothing to
// do, or the validator reported a breach, 2 bad arguments, an unreadable
// scene, an unwritable output or an unusable module. Each sub-command's help
// says what its statuses mean for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadArguments = 2;

int Run(const std::string& scene, const std::string& script, const std::string& module);

enum class CensusFormat { Text, Json, Csv };
struct CensusOptions {
  std::vector<std::string> scenes;
  CensusFormat format = CensusFormat::Text;
  bool quiet = false; // no progress lines
  unsigned jobs = 0;  // files at a time; 0: one per core
};
int Census(const CensusOptions& options);

struct CleanOptions {
  std::vector<std::string> scenes;
  std::string output; // -o: one scene only
  std::string outDir; // --out-dir: same file names there
  std::string report; // --report: the json report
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
  unsigned jobs = 0;   // files at a time; 0: one per core
};
int Clean(const CleanOptions& options);

struct UiOptions {
  std::string scene;
  std::string module;
  bool lineMode = false; // the plain line mode even in a terminal
};
int Ui(const UiOptions& options);

} // namespace standin::cli
