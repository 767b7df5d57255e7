// A clean batch over many scenes, meant to be left running overnight:
// - The inputs are gathered (files, folders, --files-from) and every scene
//   looked at before any work, so that every problem is named at once.
// - Each scene is cleaned by a worker (a process of its own where the system
//   has them, even for one scene: clean/scene_clean.h), which writes its
//   texts into files of a private work folder; the batch hands them to its
//   caller in argument order. Nothing of a scene's nodes stays in the batch's
//   memory.
// - With --report, the journal (clean/journal.h) names every scene rewritten
//   whatever ends the batch, and the report (clean/report_json.h) is written
//   at the end from what the batch kept and the workers' parts.
// - SIGINT and SIGTERM let the scenes in hand finish or abandon cleanly, then
//   the report is written and the batch ends with 130 / 143.
//
// The batch prints nothing: what it has to say goes to its Listener, which
// words and shows it (`standin clean` on its streams, the report on its page).
#pragma once

#include "clean/inputs.h"
#include "clean/options.h"
#include "clean/outcome.h"
#include "clean/scene_clean.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin::clean {

// What the batch counts over its scenes, as each one's outcome comes in.
struct Totals {
  size_t changed = 0, unchanged = 0, removed = 0, movedUp = 0, written = 0;
  bool moduleUnusable = false;      // a scene failed as every one would: no more are started
  bool fault = false;               // a breach or instances left
  std::vector<std::string> failed;  // the scenes that failed, as printed
  std::vector<std::string> stopped; // those a stop request left as they were
  std::set<int32_t> found;          // ids asked for that some scene holds
  std::set<std::pair<std::string, int32_t>> elsewhere; // ids asked for, met as another kind
  bool held = false, anyRead = false;

  // `name` as it is printed.
  void Add(const Options& options, const Outcome& outcome, const std::string& name);
};

// What the batch gathered before any work; the report and the journal
// record it.
struct Gathered {
  std::vector<SceneInput> scenes;
  std::vector<SkippedInput> skipped;
  std::string started; // UTC, ISO 8601
  // Where the batch ran (the recorded paths are as typed, relative to it) and
  // the real folders of its inputs: restore resolves against the one and
  // puts back nothing outside the others.
  std::string ranIn;
  std::vector<std::string> folders;
};

// What the batch keeps of each scene (its nodes stay in the work folder).
struct SceneEntry {
  Outcome outcome;
  bool ran = false;  // its worker ran: its report part is in the work folder
  bool here = false; // it ran in this process: `outcome` is its own, not handed back
};

// One scene done, as the batch hands it to its Listener. Its work files are
// removed once the Listener is done with them.
struct SceneDone {
  size_t index = 0;
  const SceneInput& input;
  const Outcome& outcome;
  bool ran = false;           // its worker ran: its texts are in `files`
  bool answered = false;      // its worker answered (else its outcome is what the disk says)
  bool refusedBefore = false; // a problem found before any work, said then (Listener::Say)
  const WorkFiles& files;
  const std::string& workFolder;
};

// How the batch ended, before its report is written.
struct BatchEnd {
  size_t count = 0, reached = 0; // the scenes, and those started (all done)
  int stop = 0;                  // the stop request that ended it (platform.h), 0: none
  const Totals& totals;
  std::vector<int32_t> absent; // ids asked for that no scene read holds
  int status = 0;              // the exit status so far (cli/commands.h's)
};

class Listener {
public:
  virtual ~Listener() = default;
  // A line of the batch's own, for stderr, without the speaker's name: a
  // refusal of the batch, a note on its inputs, a problem found before any
  // work, a report that cannot be written.
  virtual void Say(std::string_view line) = 0;
  // The scenes gathered, before any work.
  virtual void Started(const std::vector<SceneInput>& scenes) = 0;
  // Each scene as it is done, in input order.
  virtual void Done(const SceneDone& scene) = 0;
  // An unchanged scene copied to its output (once some scene changed).
  virtual void Copied(const std::string& scene, const std::string& target) = 0;
  // The scenes are done; the report is written after this.
  virtual void Ended(const BatchEnd& end) = 0;
};

// Runs the batch; answers its exit status: 130/143 stopped; 2 nothing done
// (refused, an unusable module, no scene could be cleaned); 1 an id in no
// scene, instances left, a breach; 3 some scenes failed (or the report could
// not be written whole), the others were done; 0 all done.
int RunBatch(const Options& options, Listener& listener);

// The exit status of a batch that got to its scenes, from what it counted.
int ExitStatus(const Totals& totals, int stop, const std::vector<int32_t>& absent);

} // namespace standin::clean
