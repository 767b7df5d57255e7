// The sub-commands of `standin`, each answering the exit status:
// 0 done, 1 a script line failed, a run left work undone or found nothing to
// do, or the validator reported a breach, 2 bad arguments, an unreadable
// scene, an unwritable output or an unusable module, 3 (clean, census,
// restore over many files) partly done: the files named failed, the others
// were done; 130 / 143 stopped by SIGINT / SIGTERM. Each sub-command's help
// says what its statuses mean for it.
#pragma once

#include "clean/options.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadArguments = 2;
inline constexpr int kPartlyDone = 3;

struct RunOptions {
  std::string scene;
  std::string script; // "-": standard input
  std::string module;
  bool editArea = true; // false: a host without the edit area, as an older one is
};
int Run(const RunOptions& options);

enum class CensusFormat { Text, Json, Csv };
struct CensusOptions {
  std::vector<std::string> scenes; // files and folders
  std::string filesFrom;           // --files-from: a list of them ("-": standard input)
  bool nulSeparated = false;       // -0: that list is NUL-separated
  CensusFormat format = CensusFormat::Text;
  bool quiet = false; // no progress lines
  unsigned jobs = 0;  // files at a time; 0: one per core
};
int Census(const CensusOptions& options);

// What to clean and how: the clean engine's options (clean/options.h).
using CleanOptions = clean::Options;
int Clean(const CleanOptions& options);

struct ReportOptions {
  std::vector<std::string> scenes;    // files and folders
  std::string filesFrom;              // --files-from: a list of them ("-": standard input)
  bool nulSeparated = false;          // -0: that list is NUL-separated
  std::string output;                 // -o: the page
  std::vector<std::string> arguments; // the command line, for the page
  std::string version;                // the tool's, for the page
  std::string module;                 // for the dry runs
  bool quiet = false;                 // stderr: errors only
  unsigned jobs = 0;                  // files at a time; 0: one per core
};
int Report(const ReportOptions& options);
// A scene's section on the page shows this many lines of each list, then how
// many more there are.
inline constexpr size_t kReportLinesShown = clean::kPreviewLines;

struct RestoreOptions {
  std::string report; // a clean report, or the journal of a run that did not finish
  bool dryRun = false;
  bool quiet = false;
};
int Restore(const RestoreOptions& options);

struct UiOptions {
  std::string scene;
  std::string module;
  bool lineMode = false; // the plain line mode even in a terminal
  bool editArea = true;  // false: a host without the edit area, as an older one is
};
int Ui(const UiOptions& options);

} // namespace standin::cli
