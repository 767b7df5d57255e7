// The --report file (format standin-clean/1, cli/formats/clean-report.txt):
// streamed together at the end of a batch from what the batch kept of each
// scene and the runs each worker wrote into the work folder, written
// atomically: whole or not there.
#pragma once

#include "clean/batch.h"
#include "clean/journal.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::clean {

struct ReportInput {
  const Options& options;
  const Gathered& gathered;
  const std::vector<SceneEntry>& entries;
  const std::vector<WorkFiles>& files;
  size_t reached = 0; // the scenes started, all done
  const Totals& totals;
  int stop = 0; // the stop request that ended the batch, 0: none
};

// Writes the report and, once it is whole, removes the journal (it says all
// the journal said). Answers the exit status, which a report that cannot be
// written whole (or only without some scene's nodes) turns from 0 to 3; each
// failure is said through `say`. Each scene's part is removed from the work
// folder as it is copied.
int WriteReport(const ReportInput& input, int status, Journal& journal,
                const std::function<void(std::string_view)>& say);

// The present time, UTC, ISO 8601.
std::string Now();

} // namespace standin::clean
