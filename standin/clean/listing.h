// What `standin clean` did to one scene, apart from how it is written, and
// the two writers of it: the text listing and the report's part (format
// standin-clean/1, res/formats/clean-report.txt). The nodes a run names go
// to spool files of the work folder as they are known, never held: one scene
// can name ten million. The writers copy them into place once the scene's
// result (counts, re-scan, save) is known.
#pragma once

#include "clean/nodes.h"
#include "clean/options.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::clean {

// Where a writer's bytes go; false when they could not be written.
using Write = std::function<bool(std::string_view)>;

// Text appended to a file as it is known, in parts, and read back once,
// part after part. The file is made on the first byte and removed with the
// spool.
class Spool {
public:
  explicit Spool(std::string path) : path_(std::move(path)) {}
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Add(std::string_view text);
  // The bytes added since the last part end are one part.
  void EndPart() { parts_.push_back(written_); }
  // Part `part` into `out`; parts are read in order, each once.
  bool CopyPart(size_t part, const Write& out);
  bool Ok() const { return ok_; }
  // The system's reason for the first failure (errno), 0 while all is well.
  int Failure() const { return failure_; }

private:
  void Fail();
  std::string path_;
  std::FILE* file_ = nullptr;
  bool reading_ = false;
  bool ok_ = true;
  int failure_ = 0;
  uint64_t written_ = 0, read_ = 0;
  std::vector<uint64_t> parts_;
};

// What a scene's removal runs name, node by node: the text lines (unless the
// listing is not shown) and the report's entries (with --report), deletions
// and moves apart, as the listing and the report put them.
class NodeListing {
public:
  // `stem`: the work files' path without their ending; what is kept: the
  // text lines, the report's entries, the first lines of each list (in
  // memory: at most kPreviewLines of each a run).
  NodeListing(const std::string& stem, bool text, bool json, bool firstLines = false);
  // Whether the nodes need their names at all.
  bool Wanted() const { return text_ || json_ || firstLines_; }
  void Add(const StepNode& node);
  void EndRun();
  bool Ok() const;
  int Failure() const; // errno of the first spool that failed, or 0

  bool CopyText(size_t run, const Write& out);
  bool CopyNodesJson(size_t run, const Write& out) { return jsonNodes_.CopyPart(run, out); }
  bool CopyMovesJson(size_t run, const Write& out) { return jsonMoves_.CopyPart(run, out); }

  // A run's first lines of each list, as `clean -n` prints them without the
  // listing's indentation, and how many lines each list has.
  struct FirstLines {
    std::vector<std::string> nodes, moves;
    size_t nodeCount = 0, moveCount = 0;
  };
  const FirstLines& FirstLinesOf(size_t run) const { return firstLinesOfRuns_.at(run); }

private:
  bool text_, json_, firstLines_;
  std::vector<FirstLines> firstLinesOfRuns_; // the run going on at the back
  Spool textNodes_, textMoves_, jsonNodes_, jsonMoves_;
  uint32_t lastObject_ = 0; // the object the last text line named
  size_t nodes_ = 0, moves_ = 0;
};

// What one removal run of a scene did; its nodes are in the listing.
struct RunResult {
  std::string kind;
  int32_t id = 0;
  size_t found = 0, removed = 0, movedUp = 0;
  size_t left = 0; // instances of the plug-in the re-scan found
  Counts perKind, movedPerKind;
};

// Why instances were left after a run.
enum class LeftReason { None, KeptInLayers, OutsideScope, NotReached };

// What the clean of one scene did, once its runs and its save are over.
struct SceneResult {
  std::string name; // the scene as printed
  bool dryRun = false, inPlace = false;
  int scope = 0;
  bool keepLayerShaders = false;
  std::vector<RunResult> runs;
  Counts removed, movedUp; // over the runs; moved up: those still there
  size_t removedCount = 0, movedUpCount = 0;
  std::string untouched; // lines: what was asked for that no removal can take
  enum class Save { DryRun, Unchanged, Saved, NotSaved } save = Save::DryRun;
  std::string written, backup, note; // Saved
  std::string notSaved;              // NotSaved: why
};

LeftReason WhyLeft(const SceneResult& scene, const RunResult& run);

// The text listing of a scene: a block per run (headline, nodes, counts,
// re-scan), then what was written.
bool WriteSceneText(const SceneResult& scene, NodeListing& listing, const Write& out);
// The scene's runs in its report entry: `"runs": [...], "removed": [...],
// "movedUp": [...]`.
bool WriteSceneRuns(const SceneResult& scene, NodeListing& listing, const Write& out);

} // namespace standin::clean
