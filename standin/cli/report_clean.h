// The report's one tie to `standin clean`: the dry runs of `clean --missing
// -n` over the scenes that hold a missing plug-in, read back from the report
// clean writes (standin-clean/1, a stable format), never from clean's
// internals. When clean's insides change, this file is the one to look at.
#pragma once

#include "cli/report_model.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::cli {

struct DryRunRequest {
  std::vector<std::string> scenes;
  std::string module;
  unsigned jobs = 0;   // as clean's -j; 0: clean's default
  std::string work;    // a private folder for the list of scenes and clean's report
  std::string version; // the tool's
};

// Runs `standin clean --missing -n` over the scenes (in this process, its
// workers as clean makes them) and fills `results[i]` for `scenes[i]`.
// `sceneDone(i)` is called as each scene is done, in order; each line clean
// writes to stderr (its errors) goes to `errorLine`; clean's stdout is not
// wanted. Answers clean's exit status.
int RunDryRuns(const DryRunRequest& request, std::vector<DryRun>& results,
               const std::function<void(size_t)>& sceneDone,
               const std::function<void(std::string_view)>& errorLine);

// Reads a standin-clean/1 report as it streams, keeping of each file entry
// only what a DryRun holds (kLinesShown lines of each list, and counts):
// memory stays small whatever the report holds. `entry(i, file, dryRun)` is
// called for the i-th file entry. False with `error` when it is no such
// report.
bool ReadCleanReport(const std::string& path,
                     const std::function<void(size_t, const std::string&, DryRun&&)>& entry,
                     std::string& error);

} // namespace standin::cli
