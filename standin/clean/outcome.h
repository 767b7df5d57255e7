// What the clean of one scene answers the batch: small, whatever the scene
// holds (its listing, error lines and report part stay in the work folder).
// A worker process hands it back packed (Pack); in the batch's own process it
// is passed as it is.
#pragma once

#include "clean/failure.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace standin::clean {

// The first lines of a scene's runs, as `clean -n` prints them (escaped text,
// without the listing's indentation), and how many more there are: what the
// report's page shows of a dry run.
struct Preview {
  bool made = false; // the runs ran through (the scene may still have failed on what they found)
  size_t removed = 0, movedUp = 0;
  std::vector<std::string> gone; // per run its headline, its nodes, its re-scan when some are left
  size_t goneCut = 0;
  std::vector<std::string> moves; // "A/B -> B (moves up)"
  size_t movesCut = 0;
};

struct Outcome {
  Failure failure = Failure::None; // None: it did not fail
  bool changed = false;            // not failed: nodes went (or would, in a dry run)
  std::string error;               // why it failed, one line
  std::string note;                // something a reader of the report must know
  bool held = false;               // it held an instance of an id asked for
  bool copyLater = false;          // unchanged, to be copied to its output once some scene changed
  bool textLost = false;           // its listing (stdout, stderr) could not be kept in the work folder
  bool runsLost = false;           // nor its part of the report
  std::string lostWhy;             // the system's reason
  bool read = false;               // its census was read: it says which ids it holds
  size_t removed = 0, movedUp = 0;
  std::string written, backup, before, after;          // the files written, the checksums read and written
  std::set<int32_t> found;                             // ids asked for that it holds (as the kind asked)
  std::set<std::pair<std::string, int32_t>> elsewhere; // ids asked for, met as another kind
  std::optional<Preview> preview;                      // Options::preview
};

constexpr Result ResultOf(const Outcome& outcome) {
  if (outcome.failure != Failure::None)
    return Result::Failed;
  return outcome.changed ? Result::Changed : Result::Unchanged;
}

// The outcome as a worker hands it back, and read back in the batch (the
// same executable: an answer it cannot read is its worker's failure).
std::string Pack(const Outcome& outcome);
Outcome Unpack(const std::string& packed);

} // namespace standin::clean
