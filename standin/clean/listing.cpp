/*
 * Lists a scene's nodes without holding them in memory. NodeListing sends each node to four Spools
 * (text and JSON, nodes and moved-up nodes), writing only those enabled. Each Spool is a file
 * written to its end, then read back part by part, with one part per run closed by EndRun.
 * WriteSceneText and WriteSceneRuns walk the scene's runs in order and copy run i's parts between
 * their own lines, so runs must be added and copied in the same order. A spool keeps its first
 * errno; a Write answering false stops a copy.
 */
#include "clean/listing.h"

#include "cli/support.h"
#include "platform/platform.h"

#include <cerrno>
#include <vector>

namespace standin::clean {

using cli::CountOf;
using cli::OneLine;

// The file is only opened by the first non-empty Add, so a spool never written leaves no file to
// remove.
Spool::~Spool() {
  if (file_ != nullptr) {
    std::fclose(file_);
    platform::RemoveFile(path_);
  }
}

void Spool::Add(std::string_view text) {
  // After the first failure the spool takes nothing more, and empty text never opens the file.
  if (!ok_ || text.empty())
    return;
  if (file_ == nullptr) {
    file_ = platform::OpenFile(path_, "wb");
    if (file_ == nullptr) {
      Fail();
      return;
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    Fail();
  written_ += text.size();
}

void Spool::Fail() {
  ok_ = false;
  // Only the first failure's errno is kept; EIO is used when errno is 0.
  if (failure_ == 0)
    failure_ = errno != 0 ? errno : EIO;
}

bool Spool::CopyPart(size_t part, const Write& out) {
  // Reading is sequential from read_, so each part is copied once and in order; parts_[part] is
  // that part's end offset. With ends {120, 120, 300}, part 0 copies bytes 0 to 119, part 1
  // returns true at once, and part 2 copies bytes 120 to 299.
  if (!ok_ || part >= parts_.size())
    return false;
  const uint64_t end = parts_[part];
  // An empty part needs no file. This includes a spool never opened, where end and read_ are both
  // 0.
  if (end == read_)
    return true;
  if (!reading_) {
    // Written to its end, then read from its start.
    const bool closed = std::fclose(file_) == 0;
    // The first copy closes the written file and reopens it for reading; a failed close counts as
    // a failure.
    file_ = closed ? platform::OpenFile(path_, "rb") : nullptr;
    reading_ = true;
    if (file_ == nullptr) {
      Fail();
      return false;
    }
  }
  std::vector<char> buffer(size_t(1) << 16);
  while (read_ < end) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - read_));
    const size_t got = std::fread(buffer.data(), 1, want, file_);
    // A read that stops short of the recorded end is a failure: errno from the stream if it has an
    // error, else EIO for a file that ended early.
    if (got == 0) {
      errno = std::ferror(file_) ? errno : EIO;
      Fail();
      return false;
    }
    read_ += got;
    // A Write answering false stops the copy without marking the spool failed.
    if (!out(std::string_view(buffer.data(), got)))
      return false;
  }
  return true;
}

// firstLinesOfRuns_ starts with one entry so that Add can use back() for the first run.
NodeListing::NodeListing(const std::string& stem, bool text, bool json, bool firstLines)
    : text_(text), json_(json), firstLines_(firstLines), firstLinesOfRuns_(1),
      textNodes_(stem + ".text-nodes"), textMoves_(stem + ".text-moves"), jsonNodes_(stem + ".json-nodes"),
      jsonMoves_(stem + ".json-moves") {}

void NodeListing::Add(const StepNode& node) {
  const bool move = node.change == StepChange::MovedUp;
  if (text_) {
    if (move) {
      textMoves_.Add(NodeLine(node));
    } else {
      // For object and tag rows, NodeLine is told whether the row has the same non-zero object as
      // the row just before. Any other kind resets lastObject_ to 0, so only consecutive rows
      // match.
      const bool object = std::string_view(node.kind) == "object" || std::string_view(node.kind) == "tag";
      textNodes_.Add(NodeLine(node, object && node.object != 0 && node.object == lastObject_));
      lastObject_ = object ? node.object : 0;
    }
  }
  if (json_) {
    Spool& spool = move ? jsonMoves_ : jsonNodes_;
    size_t& count = move ? moves_ : nodes_;
    // The first node of a run in each JSON spool gets no leading comma; EndRun resets both counts.
    spool.Add(count++ == 0 ? "\n    " : ",\n    ");
    spool.Add(NodeJsonLine(node));
  }
  if (firstLines_) {
    FirstLines& lines = firstLinesOfRuns_.back();
    std::vector<std::string>& list = move ? lines.moves : lines.nodes;
    // Every node is counted, but each list keeps only its first kPreviewLines lines, with trailing
    // newlines and the first two characters removed.
    ++(move ? lines.moveCount : lines.nodeCount);
    if (list.size() < kPreviewLines) {
      std::string line = NodeLine(node);
      while (!line.empty() && line.back() == '\n')
        line.pop_back();
      list.push_back(line.substr(std::min<size_t>(2, line.size())));
    }
  }
}

void NodeListing::EndRun() {
  // Every spool ends a part, even one not written, so part i of each spool stays run i.
  for (Spool* spool : {&textNodes_, &textMoves_, &jsonNodes_, &jsonMoves_})
    spool->EndPart();
  lastObject_ = 0;
  nodes_ = moves_ = 0;
  firstLinesOfRuns_.emplace_back();
}

bool NodeListing::Ok() const {
  return Failure() == 0;
}

int NodeListing::Failure() const {
  // The failure of the first spool in this fixed order is the one answered.
  for (const Spool* spool : {&textNodes_, &textMoves_, &jsonNodes_, &jsonMoves_})
    if (spool->Failure() != 0)
      return spool->Failure();
  return 0;
}

bool NodeListing::CopyText(size_t run, const Write& out) {
  return textNodes_.CopyPart(run, out) && textMoves_.CopyPart(run, out);
}

// Checked in order: a shader left under --keep-layer-shaders is put down to layers before a scope
// is, and a scope before the removal not reaching them.
LeftReason WhyLeft(const SceneResult& scene, const RunResult& run) {
  if (run.left == 0)
    return LeftReason::None;
  if (scene.keepLayerShaders && run.kind == "shader")
    return LeftReason::KeptInLayers;
  if (scene.scope != 0)
    return LeftReason::OutsideScope;
  return LeftReason::NotReached;
}

bool WriteSceneText(const SceneResult& scene, NodeListing& listing, const Write& out) {
  // Saved or Unchanged gives "removed", a dry run "would remove", and NotSaved "would have
  // removed".
  const bool tookPlace = scene.save == SceneResult::Save::Saved || scene.save == SceneResult::Save::Unchanged;
  const char* verb = scene.dryRun ? "would remove" : tookPlace ? "removed" : "would have removed";
  const char* moveVerb = scene.dryRun ? "would move up" : tookPlace ? "moved up" : "would have moved up";
  bool ok = true;
  // Once a write fails, put and the copies do nothing more; ok carries the failure out.
  auto put = [&](const std::string& text) { ok = ok && out(text); };
  for (size_t i = 0; i < scene.runs.size() && ok; ++i) {
    const RunResult& run = scene.runs[i];
    const std::string id = std::to_string(run.id);
    put(scene.name + ": " + verb + " " + std::to_string(run.removed) + " of " + CountOf(run.found, run.kind) +
        " of plug-in " + id + '\n');
    // Run i's spooled lines follow its head line, which needs the runs in the order the listing's
    // EndRun closed them.
    ok = ok && listing.CopyText(i, out);
    // The per-kind line is only written when the run met more than one kind and id.
    if (run.perKind.size() > 1)
      put(std::string("  ") + verb + " per kind and id: " + PerKindAndId(run.perKind) + '\n');
    if (run.movedUp > 0)
      put(std::string("  ") + moveVerb + " instead of going: " + PerKindAndId(run.movedPerKind) + '\n');
    if (run.left == 0) {
      put("  re-scan: no " + run.kind + " of plug-in " + id + " left\n");
      continue;
    }
    put("  re-scan: " + CountOf(run.left, run.kind) + " of plug-in " + id + " left");
    switch (WhyLeft(scene, run)) {
    case LeftReason::KeptInLayers: put(" (--keep-layer-shaders keeps those inside layer shaders)\n"); break;
    case LeftReason::OutsideScope:
      put(" (outside the selection that --scope " + std::to_string(scene.scope) + " works on)\n");
      break;
    default: put(" (the removal did not reach them)\n"); break;
    }
  }
  put(scene.untouched);
  // Totals over all runs are only written when there is more than one run.
  if (scene.runs.size() > 1) {
    put("  in all: " + std::string(verb) + " " + CountOf(scene.removedCount, "node") + ": " +
        PerKindAndId(scene.removed) + '\n');
    if (scene.movedUpCount > 0)
      put("  in all: " + std::string(moveVerb) + " " + CountOf(scene.movedUpCount, "object") + ": " +
          PerKindAndId(scene.movedUp) + '\n');
  }
  switch (scene.save) {
  case SceneResult::Save::DryRun: put("  dry run: nothing written\n"); break;
  case SceneResult::Save::Unchanged:
    if (scene.inPlace)
      put("  unchanged: not written\n");
    break;
  case SceneResult::Save::Saved:
    put("  saved " + OneLine(scene.written) +
        (scene.inPlace ? " (the scene as it was before this run is kept as " + OneLine(scene.backup) + ")"
                       : std::string()) +
        '\n');
    if (!scene.note.empty())
      put("  note: " + OneLine(scene.note) + '\n');
    break;
  case SceneResult::Save::NotSaved:
    put("  not saved: " + scene.notSaved + (scene.inPlace ? "; the scene is as it was" : "") + '\n');
    break;
  }
  return ok;
}

bool WriteSceneRuns(const SceneResult& scene, NodeListing& listing, const Write& out) {
  bool ok = out("\"runs\": [");
  auto put = [&](const std::string& text) { ok = ok && out(text); };
  for (size_t i = 0; i < scene.runs.size() && ok; ++i) {
    const RunResult& run = scene.runs[i];
    std::string head = Compact(Json{{"kind", run.kind},
                                    {"id", run.id},
                                    {"found", run.found},
                                    {"removed", run.removed},
                                    {"movedUp", run.movedUp},
                                    {"left", run.left}});
    // Compact's text of the object ends in '}', which is dropped so that nodes and moves can
    // follow; "]}" below closes it again.
    head.pop_back(); // the run's object goes on with its nodes
    put((i == 0 ? "\n   " : ",\n   ") + head + ", \"nodes\": [");
    ok = ok && listing.CopyNodesJson(i, out);
    put("], \"moves\": [");
    ok = ok && listing.CopyMovesJson(i, out);
    put("]}");
  }
  // Closes the runs array and adds the scene's totals; the enclosing object is left to the caller.
  put("], \"removed\": " + Compact(CountsJson(scene.removed)) +
      ", \"movedUp\": " + Compact(CountsJson(scene.movedUp)));
  return ok;
}

} // namespace standin::clean
