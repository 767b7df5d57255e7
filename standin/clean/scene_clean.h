// The clean of one scene, as a person would do it through the plug-in's
// dialog: for each plug-in asked for, open it, choose Remove Plugin, the
// kind, the scope, the check boxes and the identifier, press Process (the
// warning off). Every node that went and every object that moved up instead
// is named from the run's own undo step and checked against the scene; the
// scene is re-scanned, and the cleaned scene written atomically.
//
// A scene's work runs in a worker (a process of its own where the system has
// them): it writes the scene's listing, its error lines and its part of the
// report into the work folder, and answers the batch a small Outcome.
#pragma once

#include "clean/failure.h"
#include "clean/journal.h"
#include "clean/options.h"
#include "clean/outcome.h"
#include "cli/jobs.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin::clean {

// A scene's files in the work folder, named from its place in the batch.
struct WorkFiles {
  std::string stem;                                       // the path without an ending
  std::string Errors() const { return stem + ".err"; }    // its error lines (stderr)
  std::string Listing() const { return stem + ".out"; }   // its listing (stdout)
  std::string Runs() const { return stem + ".runs"; }     // its runs in the report
  std::string Saving() const { return stem + ".saving"; } // what it was about to replace
};

// One scene of the batch, as its worker is given it.
struct SceneTask {
  std::string scene;  // its path, as named
  std::string target; // where the cleaned scene goes (-o, --out-dir, in place); empty in a dry run
  Failed problem;     // found before any work: it is not cleaned, and this is why
  WorkFiles files;
  bool checksums = false;           // the SHA-256 of what it reads and writes are wanted
  const Journal* journal = nullptr; // with --report: what it is about to replace is recorded there too
};

// The scopes the dialog offers per plug-in kind.
bool ScopeOffered(int32_t type, int32_t scope);

// The scene's run: census, removal, checks, save. Its texts go to its work
// files (a listing that cannot be kept loses the listing, never the
// result); running out of memory fails this scene only.
Outcome CleanSceneInWorker(const Options& options, const SceneTask& task);

// A worker that ended without an outcome: what the disk says it did.
Outcome Recovered(const SceneTask& task, const cli::JobResult& job);

} // namespace standin::clean
