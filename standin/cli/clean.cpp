// `standin clean`: per scene, one removal run through the plug-in's dialog
// for each plug-in asked for (as a person would: open, choose Remove Plugin,
// the kind, the scope, the check boxes and the identifier, press Process,
// with the warning off), a report of every node that went and every object
// that moved up instead, named from the run's own undo step and checked
// against the scene, a re-scan of the result, and the cleaned scene written
// atomically.
//
// A batch over many scenes is meant to be left running overnight:
// - Each scene is cleaned by a worker (a process of its own where the system
//   has them, even for one scene), which writes its text, its error lines and its
//   part of the report into files of a private work folder; the batch copies
//   them out in argument order. Nothing of a scene's nodes stays in the
//   batch's memory.
// - Before a worker replaces or writes any file it records what it is about
//   to do (the file, its backup, the checksums before and after) in its work
//   folder and, with --report, in the journal beside the report
//   (REPORT.journal, one JSON line a record, written through to the disk).
//   So whatever ends the batch (Ctrl-C, a kill, out of memory, a crashed
//   worker), what is on disk names every scene that was rewritten; a worker
//   that dies after its save is recorded from what the disk holds.
// - SIGINT and SIGTERM let the scenes in hand finish or abandon cleanly, then
//   the report is written and the batch ends with 130 / 143.
#include "clean/failure.h"
#include "cli/clean_listing.h"
#include "cli/clean_report.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/jobs.h"
#include "cli/progress.h"
#include "cli/support.h"
#include "core/breach.h"
#include "core/checksum.h"
#include "core/work_folder.h"
#include "host/ox_dialog.h"
#include "platform/platform.h"
#include "runtime/host.h"
#include "runtime/runtime.h"
#include "scene/plugin_kinds.h"
#include "scene/world.h"
#include "script/script.h"
#include "ui/gui.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using clean::ExitClass;
using clean::Failed;
using clean::Failure;
using clean::Result;
using platform::FsPath;
using platform::Utf8Path;

constexpr const char* kReportFormat = "standin-clean/1";
constexpr const char* kJournalFormat = "standin-clean-journal/1";
// A batch's work folder: this and six characters (core/work_folder.h).
constexpr const char* kWorkPrefix = ".standin-clean-";
// A model in memory costs about this many times its file (bench/RESULTS.md).
constexpr uint64_t kModelPerFileByte = 9;

// The scopes the dialog offers per plug-in kind.
bool ScopeOffered(int32_t type, int32_t scope) {
  const KindRow* row = RowOfDialogKind(type);
  return row != nullptr && scope >= 0 && scope < 32 && (row->scopes & OX_SCOPE_BIT(scope)) != 0;
}

std::string Now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

// ---- the batch ------------------------------------------------------------------

// Why a scene is not cleaned, found before any work.
struct Problem {
  Failed failed;
  std::string unread; // its file could not be read: the system's reason alone
};

struct Batch {
  std::vector<SceneInput> scenes;
  std::vector<SkippedInput> skipped;
  std::vector<Problem> problems; // per scene: why it is not cleaned, found before any work
  fs::path base;                 // --out-dir keeps the folders below this one
  WorkFolder work;               // the private work folder, removed with the batch
  int journal = -1;              // the journal, open for appending; -1: none
  std::string journalPath;
  int journalFailure = 0; // errno of the first record the batch could not add
  std::string started;
  // Where the batch ran (the recorded paths are as typed, relative to it) and
  // the real folders of its inputs: restore resolves against the one and
  // puts back nothing outside the others.
  std::string ranIn;
  std::vector<std::string> folders;
  // The SHA-256 of each scene read and written: for the report, the journal
  // and a worker that dies after its save (Recovered); a lone scene without
  // --report has no use for them.
  bool checksums = false;
};

fs::path Absolute(const std::string& path) {
  std::error_code ec;
  return fs::absolute(FsPath(path), ec).lexically_normal();
}

// The deepest folder that holds every scene.
fs::path CommonFolder(const std::vector<SceneInput>& scenes) {
  fs::path base;
  bool first = true;
  for (const SceneInput& scene : scenes) {
    const fs::path folder = Absolute(scene.path).parent_path();
    if (first) {
      base = folder;
      first = false;
      continue;
    }
    fs::path common;
    auto a = base.begin(), b = folder.begin();
    for (; a != base.end() && b != folder.end() && *a == *b; ++a, ++b)
      common /= *a;
    base = common;
  }
  return base;
}

// Each folder named and the folder of each scene, where they really are (no
// symbolic link on the way), none inside another.
std::vector<std::string> BatchFolders(const CleanOptions& o, const std::vector<SceneInput>& scenes) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const std::string& named : o.scenes)
    if (fs::is_directory(FsPath(named), ec))
      found.push_back(fs::weakly_canonical(Absolute(named), ec));
  for (const SceneInput& scene : scenes)
    found.push_back(fs::weakly_canonical(Absolute(scene.path), ec).parent_path());
  std::sort(found.begin(), found.end());
  std::vector<std::string> folders;
  fs::path last;
  for (const fs::path& folder : found)
    if (folders.empty() || !IsWithin(last, folder)) {
      folders.push_back(Utf8Path(folder));
      last = folder;
    }
  return folders;
}

std::string OutputOf(const CleanOptions& o, const Batch& batch, size_t i) {
  const std::string& scene = batch.scenes[i].path;
  if (o.inPlace)
    return scene;
  if (!o.output.empty())
    return o.output;
  if (!o.outDir.empty())
    return platform::Utf8GenericPath(FsPath(o.outDir) / Absolute(scene).lexically_relative(batch.base));
  return {};
}

std::string JournalOf(const std::string& report) {
  return report + ".journal";
}

// Refusals of the whole batch (exit 2, nothing done): the options, and an
// output or report that would land on an input or a backup.
std::string ArgumentChecks(const CleanOptions& o, const Batch& batch) {
  if (!o.missing && o.ids.empty())
    return "say which plug-ins to remove: --id N (repeatable) or --missing (see 'standin census')";
  if (o.type && !ScopeOffered(*o.type, o.scope))
    return "--scope " + std::to_string(o.scope) + " is not offered for --type " + DialogKindName(*o.type) +
           " (the dialog offers " + OfferedScopes(*o.type) + ")";
  if (!o.type && o.scope != 0)
    return "--scope " + std::to_string(o.scope) + " needs --type: the dialog offers other scopes per kind";
  if (o.keepLayerShaders && o.type && *o.type != OX_KIND_SHADER)
    return "--keep-layer-shaders applies to --type shader only";
  const size_t count = batch.scenes.size();
  const bool many = count > 1;
  if (count == 0)
    return "no scene to clean" + std::string(batch.skipped.empty() ? " (no *.json file in the folders named)"
                                                                   : " (see the notes above)");
  if (!o.output.empty() && many)
    return "-o names one output file; with " + std::to_string(count) +
           " scenes use --out-dir DIR or --in-place";
  if (o.inPlace && (!o.output.empty() || !o.outDir.empty()))
    return "--in-place writes over each scene; it does not go with -o or --out-dir";
  if (!o.dryRun && !o.inPlace && o.output.empty() && o.outDir.empty())
    return std::string("say where the cleaned scene") + (many ? "s go" : " goes") + ": " +
           (many ? "" : "-o OUT.json, ") + "--out-dir DIR or --in-place (or --dry-run to write nothing)";
  std::error_code ec;
  if (!o.outDir.empty() && fs::exists(FsPath(o.outDir), ec) && !fs::is_directory(FsPath(o.outDir), ec))
    return "--out-dir " + o.outDir + " is not a folder";
  // Nothing is ever written onto an input or onto a backup of ours.
  auto landsOnInput = [&](const std::string& path) -> std::string {
    for (const SceneInput& scene : batch.scenes)
      if (SameFile(path, scene.path))
        return scene.path;
    return {};
  };
  if (!o.report.empty()) {
    if (const std::string scene = landsOnInput(o.report); !scene.empty())
      return "--report " + o.report + " would write over the scene " + scene;
    if (const std::string of = BackupOf(o.report); !of.empty())
      return "--report " + o.report + " is named as a backup of " + of +
             "; nothing is ever written onto a backup's name";
    if (!o.output.empty() && SameFile(o.output, o.report))
      return "--report " + o.report + " is also where the scene " + batch.scenes[0].path +
             " would be written";
    platform::FileFacts facts;
    if (platform::FactsOfPath(JournalOf(o.report), facts))
      return "the journal of an earlier run that did not finish, " + JournalOf(o.report) +
             ", is there: it names the scenes that run rewrote. Read it ('standin restore " + o.report +
             " --dry-run' reads it too), then move it away";
  }
  if (!o.output.empty()) {
    if (SameFile(o.output, batch.scenes[0].path))
      return "-o " + o.output + " would write over the scene " + batch.scenes[0].path +
             "; add --in-place to replace it (the scene as it was is then kept as " +
             FreeBackupName(batch.scenes[0].path) + ")";
    platform::FileFacts there;
    if (const std::string of = BackupOf(o.output); !of.empty())
      return "-o " + o.output + " is named as a backup of " + of + " (" +
             (platform::FactsOfPath(o.output, there)
                  ? "the file there is kept as it is"
                  : "--in-place keeps the scene as it was under such a name") +
             "); nothing is ever written onto a backup's name";
  }
  return {};
}

// Every scene looked at before any work, so that every problem is named at
// once: one that cannot be read, an output that cannot be written, lands on
// another input or a backup, or collides with another scene's; in place, a
// scene this runner may not rewrite.
void PreCheck(const CleanOptions& o, Batch& batch) {
  batch.problems.assign(batch.scenes.size(), Problem());
  std::map<std::string, size_t> targets;     // normal path -> scene
  std::map<platform::FileId, size_t> inputs; // every input, by identity: no scene is another's output
  for (size_t i = 0; i < batch.scenes.size(); ++i)
    if (platform::FileFacts facts; platform::FactsOfPath(batch.scenes[i].path, facts))
      inputs.emplace(facts.id, i);
  for (size_t i = 0; i < batch.scenes.size(); ++i) {
    const SceneInput& scene = batch.scenes[i];
    Problem& found = batch.problems[i];
    const auto unread = [&found](std::string reason) {
      found.failed = {Failure::Unreadable, "cannot read scene: " + reason};
      found.unread = std::move(reason);
    };
    const auto refused = [&found](std::string error) { found.failed = {Failure::Refused, std::move(error)}; };
    if (!scene.error.empty()) {
      found.failed = {Failure::Unreadable, scene.error};
      continue;
    }
    platform::FileFacts facts;
    if (!platform::FactsOfPath(scene.path, facts)) {
      unread(std::strerror(errno));
      continue;
    }
    if (!facts.regular) {
      unread(facts.folder ? "is a directory" : "is not a regular file");
      continue;
    }
    if (o.dryRun)
      continue;
    const std::string target = OutputOf(o, batch, i);
    if (!o.inPlace) {
      if (platform::FileFacts out; platform::FactsOfPath(target, out))
        if (const auto it = inputs.find(out.id); it != inputs.end()) {
          refused("its output " + target + " would write over the scene " + batch.scenes[it->second].path);
          continue;
        }
      if (const std::string of = BackupOf(target); !of.empty()) {
        refused("its output " + target + " is named as a backup of " + of +
                "; nothing is ever written onto a backup's name");
        continue;
      }
      if (!o.report.empty() && SameFile(target, o.report)) {
        refused("its output " + target + " is the report");
        continue;
      }
      const std::string key = Utf8Path(Absolute(target));
      if (const auto [it, fresh] = targets.emplace(key, i); !fresh) {
        refused("its output " + target + " is also the output of " + batch.scenes[it->second].path);
        continue;
      }
    } else if (!o.rewriteProtected) {
      if (const std::string why = platform::WhyNotRewritable(facts); !why.empty()) {
        refused("not rewritten in place: " + why + " (--rewrite-protected rewrites it all the same)");
        continue;
      }
    }
    if (const std::string why = CheckWritable(target, !o.outDir.empty()); !why.empty())
      refused("cannot write " + target + ": " + why);
  }
}

// ---- the journal ----------------------------------------------------------------

// One record, one write (appended: whole lines, whichever process appends),
// written through to the disk. False with errno.
bool Record(int fd, const Json& record) {
  return platform::AppendWhole(fd, Compact(record) + '\n') && platform::SyncFile(fd);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool sync) {
  const int fd = platform::OpenForWriting(path);
  if (fd < 0)
    return false;
  bool ok = platform::WriteAll(fd, bytes);
  if (ok && sync)
    ok = platform::SyncFile(fd);
  const int failure = errno;
  platform::CloseDescriptor(fd);
  errno = failure;
  return ok;
}

std::string WorkFile(const Batch& batch, size_t i, const char* what) {
  return platform::JoinFileName(batch.work.path(), std::to_string(i) + what);
}

// ---- one scene ------------------------------------------------------------------

struct Target {
  CensusKind kind = CensusKind::Tag;
  int32_t id = 0;
};

bool Step(const ScriptCommand& command, const char* what, std::string& error) {
  std::string why;
  if (RunScriptCommand(command, why))
    return true;
  error = std::string("the dialog refused ") + what + ": " + why;
  return false;
}

ScriptCommand Set(int32_t id, double value) {
  ScriptCommand c;
  c.op = ScriptOp::Set;
  c.id = id;
  c.value = value;
  return c;
}

// The removal through the dialog. False with `error` when a step was refused.
bool RemoveThroughDialog(const CleanOptions& o, const Target& target, std::string& error) {
  ScriptCommand open;
  open.op = ScriptOp::Open;
  ScriptCommand press;
  press.op = ScriptOp::Press;
  press.id = OX_ID_PROCESS;
  const bool shader = target.kind == CensusKind::Shader;
  const bool done = Step(open, "to open", error) &&
                    Step(Set(OX_ID_ACTION, OX_DO_REMOVE), "the action Remove Plugin", error) &&
                    Step(Set(OX_ID_PLUGIN_TYPE, RowOf(target.kind).dialogKind), "the plug-in type", error) &&
                    Step(Set(OX_ID_SCOPE, o.scope), "the scope", error) &&
                    Step(Set(OX_ID_WARN, 0), "to switch the warning off", error) &&
                    Step(Set(OX_ID_KEEP_LAYER_SHADERS, shader && o.keepLayerShaders ? 1 : 0),
                         "the layer shader option", error) &&
                    Step(Set(OX_ID_PLUGIN_ID, target.id), "the plug-in id", error);
  if (!done)
    return false;
  // The field could clamp the identifier into limits: then another plug-in
  // would be removed.
  for (const ElementInfo& e : OpenDialogElements())
    if (e.id == OX_ID_PLUGIN_ID && e.value != static_cast<double>(target.id)) {
      error = "the dialog's Plugin ID field does not take " + std::to_string(target.id);
      return false;
    }
  return Step(press, "Process", error);
}

// Every node of the scene by kind and id, and apart those a removal can
// reach (the others stay whatever a run does: CensusEntry::beyondReach).
struct SceneCounts {
  Counts all, reachable;
};
SceneCounts CensusCounts() {
  SceneCounts counts;
  for (const CensusEntry& entry : standin::Census()) {
    const KindId key{CensusKindName(entry.kind), entry.typeId};
    counts.all[key] = entry.count;
    counts.reachable[key] = entry.count - entry.beyondReach;
  }
  return counts;
}

// What one scene's work answers the batch: small, whatever the scene holds
// (its text, error lines and report part are in the work folder). Handed
// back from a worker process packed (Pack); in this process as it is.
struct Outcome {
  Failure failure = Failure::None; // None: it did not fail
  bool changed = false;            // not failed: nodes went (or would, in a dry run)
  std::string error;               // why it failed, one line
  std::string note;                // something a reader of the report must know
  bool held = false;               // it held an instance of an id asked for
  bool copyLater = false;
  bool textLost = false; // its listing (stdout, stderr) could not be kept in the work folder
  bool runsLost = false; // nor its part of the report
  std::string lostWhy;   // the system's reason
  bool read = false;     // its census was read: it says which ids it holds
  size_t removed = 0, movedUp = 0;
  std::string written, backup, before, after;
  std::set<int32_t> found;                             // ids asked for that it holds (as the kind asked)
  std::set<std::pair<std::string, int32_t>> elsewhere; // ids asked for, met as another kind
};

Result ResultOf(const Outcome& f) {
  if (f.failure != Failure::None)
    return Result::Failed;
  return f.changed ? Result::Changed : Result::Unchanged;
}

void to_json(Json& j, const Outcome& f) {
  Json elsewhere = Json::array();
  for (const auto& [kind, id] : f.elsewhere)
    elsewhere.push_back(Json{{"kind", kind}, {"id", id}});
  j = Json{{"failure", static_cast<int>(f.failure)},
           {"changed", f.changed},
           {"error", f.error},
           {"note", f.note},
           {"held", f.held},
           {"copyLater", f.copyLater},
           {"textLost", f.textLost},
           {"runsLost", f.runsLost},
           {"lostWhy", f.lostWhy},
           {"read", f.read},
           {"removed", f.removed},
           {"movedUp", f.movedUp},
           {"written", f.written},
           {"backup", f.backup},
           {"before", f.before},
           {"after", f.after},
           {"found", f.found},
           {"elsewhere", elsewhere}};
}

// What a worker process hands back: MessagePack keeps names' bytes.
std::string Pack(const Outcome& f) {
  const std::vector<uint8_t> bytes = Json::to_msgpack(Json(f));
  return std::string(bytes.begin(), bytes.end());
}

// The same executable packed it: the failure's value is one of the rows'.
void from_json(const Json& j, Outcome& f) {
  const int failure = j.at("failure").get<int>();
  f.failure = failure >= 0 && failure < static_cast<int>(std::size(clean::kFailureRows))
                  ? static_cast<Failure>(failure)
                  : Failure::Worker; // an answer that cannot be read is no answer
  f.changed = j.at("changed");
  f.error = j.at("error");
  f.note = j.at("note");
  f.held = j.at("held");
  f.copyLater = j.at("copyLater");
  f.textLost = j.at("textLost");
  f.runsLost = j.at("runsLost");
  f.lostWhy = j.at("lostWhy");
  f.read = j.at("read");
  f.removed = j.at("removed");
  f.movedUp = j.at("movedUp");
  f.written = j.at("written");
  f.backup = j.at("backup");
  f.before = j.at("before");
  f.after = j.at("after");
  f.found = j.at("found").get<std::set<int32_t>>();
  for (const Json& e : j.at("elsewhere"))
    f.elsewhere.emplace(e.at("kind"), e.at("id"));
}

// A worker's texts until they go to the work folder.
struct Texts {
  std::string out, err, runs;
};

// The plug-ins to remove, from the scene's census, in the dialog's kind
// order; notes the ids asked for that it holds, and those that occur only as
// another kind. What was asked for but no removal can take is never a target,
// and is said once in `untouched` (a line a reason): unknown material types
// (Orphanex removes tags, shaders, objects and videoposts, never materials)
// and type id 0 (no plug-in's: the dialog reads 0 as none).
std::vector<Target> TargetsOf(const CleanOptions& o, const std::vector<CensusEntry>& census, Outcome& f,
                              std::string& untouched) {
  std::vector<Target> targets;
  std::string materials, untyped, beyond;
  for (const CensusEntry& entry : census) {
    const bool kindOk = !o.type || RowOf(entry.kind).dialogKind == *o.type;
    const bool asked = o.missing ? !entry.known : std::count(o.ids.begin(), o.ids.end(), entry.typeId) > 0;
    if (asked && kindOk && entry.typeId == kNoPluginType) {
      untyped += (untyped.empty() ? "" : ", ") + CountOf(entry.count, entry.kind);
      continue;
    }
    if (asked && kindOk && entry.kind == CensusKind::Material) {
      materials += (materials.empty() ? "" : ", ") + CountOf(entry.count, entry.kind) + " of plug-in " +
                   std::to_string(entry.typeId);
      continue;
    }
    if (asked && kindOk && entry.beyondReach > 0)
      beyond += (beyond.empty() ? "" : ", ") + CountOf(entry.beyondReach, entry.kind) + " of plug-in " +
                std::to_string(entry.typeId);
    if (asked && kindOk && entry.count > entry.beyondReach) {
      targets.push_back({entry.kind, entry.typeId});
      f.found.insert(entry.typeId);
    } else if (asked && !kindOk && !o.missing) {
      f.elsewhere.emplace(CensusKindName(entry.kind), entry.typeId);
    }
  }
  if (!materials.empty())
    untouched += "  left as they are: " + materials + " (Orphanex cannot remove materials)\n";
  if (!beyond.empty())
    untouched += "  left as they are: " + beyond + " " + kBeyondReachWhy + "\n";
  if (!untyped.empty())
    untouched += "  left as they are: " + untyped + " of type id 0 (no plug-in's: 0 means none)\n";
  std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    return KindOrder(a.kind) != KindOrder(b.kind) ? KindOrder(a.kind) < KindOrder(b.kind) : a.id < b.id;
  });
  return targets;
}

// Test seam: STANDIN_TEST_FAULT=kill-after-save ends a worker (on Windows the
// batch: platform.h) at once right after it replaced its file, as a crash or
// the out-of-memory killer would.
bool FaultAsked(const char* fault) {
  const char* asked = std::getenv("STANDIN_TEST_FAULT");
  return asked != nullptr && std::strcmp(asked, fault) == 0;
}

// What a scene's work says and did, until the worker writes it out: its
// opening lines ("nothing to remove"), its error lines, the nodes its runs
// named (spooled) and, once the runs ran to their end, its result.
struct SceneWork {
  SceneWork(const std::string& stem, bool text, bool json) : listing(stem, text, json) {}
  std::string out, err;
  NodeListing listing;
  SceneResult result;
  bool listed = false; // `result` is complete: the listing and the runs are written from it
};

// Counts per kind and id as nodes stream past: the kinds are the undo
// step's own texts, so the last key matches by pointer most of the time.
class Tally {
public:
  void Add(const char* kind, int32_t id) {
    if (last_ >= entries_.size() || entries_[last_].kind != kind || entries_[last_].id != id) {
      last_ = 0;
      while (last_ < entries_.size() && (entries_[last_].kind != kind || entries_[last_].id != id))
        ++last_;
      if (last_ == entries_.size())
        entries_.push_back({kind, id, 0});
    }
    ++entries_[last_].count;
  }
  void Into(Counts& counts) const {
    for (const Entry& e : entries_)
      counts[KindId{e.kind, e.id}] += e.count;
  }

private:
  struct Entry {
    const char* kind;
    int32_t id;
    size_t count;
  };
  std::vector<Entry> entries_;
  size_t last_ = 0;
};

// The removal runs of a loaded scene, one per target, each named from its
// own undo step into `listing` as the nodes come, and cross-checked against
// the scene: the objects that changed parent are those the step says moved
// up, and what the steps record as gone is what the scene lost, node for
// node. Fills the runs and counts of `result`; answers a breach when a check
// failed (nothing is to be written) and Interrupted at a stop request.
Failed RemoveAll(const CleanOptions& o, const std::vector<Target>& targets, NodeListing& listing,
                 SceneResult& result) {
  const StepNaming naming = listing.Wanted() ? StepNaming::Full : StepNaming::CountsOnly;
  const Counts start = CensusCounts().all;
  Counts before = CensusCounts().reachable; // what the next run can reach as it begins
  Counts recorded;                          // every node the runs' undo steps say went
  std::map<const OxNode*, KindId> moved;    // every object they say moved up instead
  Parents parents = ObjectParents();        // before the next run
  std::string error;
  for (const Target& target : targets) {
    if (platform::StopRequested() != 0)
      return {Failure::Interrupted, "stopped by " + platform::StopName(platform::StopRequested()) +
                                        " during the removal; the scene is as it was"};
    RunResult run;
    run.kind = CensusKindName(target.kind);
    run.id = target.id;
    if (&target != &targets.front())
      before = CensusCounts().reachable;
    run.found = CountIn(before, run.kind, target.id);
    const size_t stepsBefore = UndoStepCount();
    const bool ran = RemoveThroughDialog(o, target, error);
    CheckUndoBrackets();
    if (!ran)
      return {Failure::Breach,
              run.kind + " " + std::to_string(target.id) + ": " + error + "; nothing written"};
    std::set<const OxNode*> claimed;
    Tally gone, movedUp;
    for (size_t step = stepsBefore; step < UndoStepCount(); ++step)
      ForEachUndoStepNode(step, naming, [&](const StepNode& node) {
        listing.Add(node);
        if (node.change == StepChange::MovedUp) {
          movedUp.Add(node.kind, node.type);
          ++run.movedUp;
          moved[node.node] = KindId{node.kind, node.type};
          claimed.insert(node.node);
          return;
        }
        gone.Add(node.kind, node.type);
        if (node.type == target.id && run.kind == node.kind)
          ++run.removed;
      });
    listing.EndRun();
    gone.Into(run.perKind);
    gone.Into(recorded);
    movedUp.Into(run.movedPerKind);
    // A claim the scene does not bear out is no report.
    const std::set<const OxNode*> changedParent = NewParents(parents);
    if (&target != &targets.back()) {
      parents = Parents(); // one image at a time
      parents = ObjectParents();
    }
    if (changedParent != claimed)
      return {Failure::Breach, run.kind + " " + std::to_string(target.id) + ": " +
                                   CountOf(changedParent.size(), "object") +
                                   " of the scene moved but the undo step records " +
                                   CountOf(claimed.size(), "move") + " up; nothing written"};
    result.runs.push_back(std::move(run));
  }
  const SceneCounts after = CensusCounts();
  for (RunResult& run : result.runs)
    run.left = CountIn(after.reachable, run.kind, run.id);
  Counts lost;
  for (const auto& [key, count] : start)
    if (const size_t now = CountIn(after.all, key.kind, key.id); now < count)
      lost[key] = count - now;
  if (lost != recorded)
    return {Failure::Breach,
            "the scene lost " + (lost.empty() ? std::string("nothing") : PerKindAndId(lost)) +
                " but the undo steps record " +
                (recorded.empty() ? std::string("nothing") : PerKindAndId(recorded)) + "; nothing written"};
  // An object moved up in one run and removed (or moved again) in a later one
  // is counted once, and only when it is still there.
  for (const auto& [node, key] : moved)
    if (IsLiveNode(node))
      ++result.movedUp[key];
  result.removed = std::move(recorded);
  for (const auto& [key, count] : result.removed)
    result.removedCount += count;
  for (const auto& [key, count] : result.movedUp)
    result.movedUpCount += count;
  return {};
}

// The cleaned scene written atomically to its target: just before the
// rename, the scene is checked to be the one this run read, its backup made
// and what is about to happen recorded on disk. Fills `f` and `result`.
void SaveCleaned(const CleanOptions& o, const Batch& batch, size_t index, const platform::FileFacts& read,
                 int& lock, Outcome& f, SceneResult& result) {
  const std::string& scene = batch.scenes[index].path;
  const std::string target = OutputOf(o, batch, index);
  result.save = SceneResult::Save::NotSaved;
  if (platform::StopRequested() != 0) {
    result.notSaved = "stopped by " + platform::StopName(platform::StopRequested()) + " before it was saved";
    f.failure = Failure::Interrupted;
    return;
  }
  std::error_code ec;
  if (!o.outDir.empty())
    fs::create_directories(FsPath(target).parent_path(), ec);
  AtomicFile out;
  std::string backup, error;
  bool ok = out.Open(target, error);
  if (ok) {
    // The stream closes its own copy of the descriptor.
    std::FILE* file = platform::StreamOnCopy(out.Descriptor(), "wb");
    std::string why;
    ok = file != nullptr && SaveSceneTo(file, why, nullptr, {.pretty = o.pretty});
    const int saveErrno = errno;
    if (file != nullptr)
      ok = std::fclose(file) == 0 && ok;
    if (!ok)
      error = SystemReason(saveErrno);
  }
  if (ok && batch.checksums)
    ok = ChecksumOfFile(out.Temporary(), f.after, error);
  bool checkFailed = false;
  if (ok)
    ok = out.Commit(error, [&](std::string& why) {
      checkFailed = true;
      platform::FileFacts now;
      if (o.inPlace && (!platform::FactsOfPath(scene, now) || !platform::UnchangedSince(read, now))) {
        why = "the scene changed on disk since this run read it (another program wrote it); nothing "
              "replaced";
        return false;
      }
      if (o.inPlace && !KeepBackup(scene, backup, why)) {
        why = "cannot keep a backup: " + why + "; nothing replaced";
        return false;
      }
      const Json intent{{"event", "replacing"},       {"file", scene},
                        {"written", out.Target()},    {"backup", backup.empty() ? Json() : Json(backup)},
                        {"checksumBefore", f.before}, {"checksumAfter", f.after}};
      if (!WriteWholeFile(WorkFile(batch, index, ".saving"), Compact(intent) + '\n', true) ||
          (batch.journal >= 0 && !Record(batch.journal, intent))) {
        why = "cannot record what this run is about to write (" + SystemReason(errno) + "); nothing replaced";
        return false;
      }
      // Where an open file cannot be replaced (Windows), the lock ends
      // here: a run that takes it now reads the scene this one replaces,
      // and that run's own check above then refuses.
      if (!platform::OpenFilesCanBeReplaced() && lock >= 0) {
        platform::CloseDescriptor(lock);
        lock = -1;
      }
      checkFailed = false;
      return true;
    });
  if (!ok) {
    if (!backup.empty())
      platform::RemoveFile(backup);
    result.notSaved =
        checkFailed ? ErrorText(error) : "cannot write " + OneLine(target) + ": " + ErrorText(error);
    f.failure = checkFailed ? Failure::Refused : Failure::Write;
    return;
  }
  result.save = SceneResult::Save::Saved;
  f.written = result.written = target;
  f.backup = result.backup = backup;
  if (batch.journal >= 0)
    Record(batch.journal, Json{{"event", "replaced"}, {"file", scene}, {"written", out.Target()}});
  if (FaultAsked("kill-after-save"))
    platform::EndAtOnce();
  if (!out.OwnerKept())
    f.note = "its owner could not be kept (this user may not give a file away): it now belongs to this user";
  if (o.inPlace && read.links > 1)
    f.note += std::string(f.note.empty() ? "" : "; ") + "its other " + CountOf(read.links - 1, "hard link") +
              " (other names of the same file) still lead to the scene as it was";
  result.note = f.note;
}

// The one run of a scene: census, removal, checks, save. Its texts and
// result go to `work`; answers what the batch keeps.
Outcome CleanScene(const CleanOptions& o, const Batch& batch, size_t index, SceneWork& work) {
  Outcome f;
  const std::string& scene = batch.scenes[index].path;
  const std::string name = OneLine(scene);
  auto fail = [&](Failed failed) {
    work.err += "standin clean: " + name + ": " + ErrorText(failed.error) + '\n';
    f.failure = failed.failure;
    f.error = std::move(failed.error);
    return f;
  };
  auto unreadable = [&](const std::string& error) {
    work.err += "standin clean: cannot read scene " + name + ": " + ErrorText(error) + '\n';
    f.failure = Failure::Unreadable;
    f.error = "cannot read scene: " + error;
    return f;
  };
  if (const Failed& problem = batch.problems[index].failed) // named before any work
    return fail(problem);

  // In place, the scene is locked for the whole run: a second run on it at
  // the same time fails on it instead of losing one run's removals.
  int lock = -1;
  struct CloseLock {
    int& fd;
    ~CloseLock() {
      if (fd >= 0)
        platform::CloseDescriptor(fd);
    }
  } closeLock{lock};
  if (o.inPlace && !o.dryRun) {
    lock = platform::OpenForReading(scene);
    if (lock < 0)
      return fail({Failure::Unreadable, "cannot read scene: " + SystemReason(errno)});
    if (!platform::TryLockFile(lock))
      return fail(
          {Failure::Refused, platform::MarkedAsOurs(lock)
                                 ? "another run is cleaning this scene now (it holds its lock); not cleaned"
                                 : "another program holds a lock on it (it is in use); not cleaned"});
    platform::MarkAsOurs(lock);
  }
  platform::FileFacts read;
  if (!platform::FactsOfPath(scene, read))
    return fail({Failure::Unreadable, "cannot read scene: " + SystemReason(errno)});
  std::string error;
  if (batch.checksums && !ChecksumOfFile(scene, f.before, error))
    return fail({Failure::Unreadable, "cannot read scene: " + error});

  // The census first: a scene that holds nothing to remove is never loaded.
  std::vector<CensusEntry> census;
  if (!CensusSceneFile(scene, census, error))
    return unreadable(error);
  f.read = true;
  SceneResult& result = work.result;
  const std::vector<Target> targets = TargetsOf(o, census, f, result.untouched);
  census.clear();
  census.shrink_to_fit();
  f.held = !targets.empty();
  if (targets.empty()) {
    work.out += name + ": nothing to remove (" +
                (!result.untouched.empty() ? std::string("nothing that Orphanex can remove")
                 : o.missing               ? std::string("its registry knows every plug-in it uses")
                                           : "none of the ids asked for") +
                ")\n" + result.untouched;
    f.copyLater = !o.inPlace && !o.dryRun;
    return f;
  }
  if (platform::StopRequested() != 0)
    return fail({Failure::Interrupted, "stopped by " + platform::StopName(platform::StopRequested()) +
                                           " before it was loaded; the scene is as it was"});

  const size_t breachesBefore = BreachCount();
  const size_t memoryRefusalsBefore = HostMemoryRefusals();
  // Before the host: what it prints while it goes is the file's too.
  HostPrintsTo prints([&work](std::string_view line) { work.err += std::string(line) + '\n'; }, !o.verbose,
                      o.quiet);
  Host host;
  if (!LoadScene(scene, error)) // streamed: the file's text is never held whole
    return unreadable(error);
  if (!host.LoadModule(o.module))
    return fail({Failure::Module, host.Error()});
  result.name = name;
  result.dryRun = o.dryRun;
  result.inPlace = o.inPlace;
  result.scope = o.scope;
  result.keepLayerShaders = o.keepLayerShaders;
  if (Failed failed = RemoveAll(o, targets, work.listing, result))
    return fail(std::move(failed));
  host.Unload(); // the scene stays until `host` ends: it is saved below
  if (const size_t breaches = BreachCount() - breachesBefore; breaches > 0)
    return fail({Failure::Breach, std::to_string(breaches) +
                                      (breaches == 1 ? " contract breach" : " contract breaches") +
                                      " during the removal; nothing written"});
  f.removed = result.removedCount;
  f.movedUp = result.movedUpCount;
  const bool changed = f.removed + f.movedUp > 0;

  // The save, before any text: what is printed says what happened.
  if (o.dryRun)
    result.save = SceneResult::Save::DryRun;
  else if (!changed)
    result.save = SceneResult::Save::Unchanged;
  else
    SaveCleaned(o, batch, index, read, lock, f, result);
  work.listed = true;
  // A host call the module made that ran out of memory was refused, and the
  // module stopped as for any refusal: what it left is memory's doing.
  const bool outOfMemory = HostMemoryRefusals() > memoryRefusalsBefore;
  bool left = false;
  for (const RunResult& run : result.runs)
    if (WhyLeft(result, run) == LeftReason::NotReached) {
      if (!outOfMemory)
        work.err += "standin clean: " + name + ": " + CountOf(run.left, run.kind) + " of plug-in " +
                    std::to_string(run.id) + " left after the removal\n";
      left = true;
    }
  if (!o.dryRun && !changed)
    f.copyLater = !o.inPlace;
  if (result.save == SceneResult::Save::NotSaved) { // SaveCleaned said why in `f.failure`
    f.error = result.notSaved + (o.inPlace ? "; the scene is as it was" : "");
    work.err += "standin clean: " + name + ": " + f.error + '\n';
    return f;
  }
  if (left && outOfMemory) {
    f.failure = Failure::Memory;
    f.copyLater = false;
    const bool saved = changed && result.save == SceneResult::Save::Saved;
    f.error = std::string(clean::RowOf(Failure::Memory).words) +
              (saved ? "; some instances are left" : "; the scene is as it was");
    // Nothing went: what the stopped removal had found is no listing.
    work.listed = saved;
    work.err += "standin clean: " + name + ": " + f.error + '\n';
    return f;
  }
  if (left) {
    f.failure = Failure::Left;
    f.error = clean::RowOf(Failure::Left).words;
    return f;
  }
  f.changed = changed;
  return f;
}

// Writes a scene's listing and report part into the work folder. What
// cannot be kept (a full disk) is marked in `f` with the system's reason: the
// batch then shows the scene's outcome in a line of its own and leaves its
// runs out of the report, which stays whole.
void WriteListing(const CleanOptions& o, const Batch& batch, size_t index, SceneWork& work, Outcome& f) {
  int failure = 0;
  const auto kept = [&failure](bool ok) {
    if (!ok && failure == 0)
      failure = errno != 0 ? errno : EIO;
    return ok;
  };
  bool textOk = kept(WriteWholeFile(WorkFile(batch, index, ".err"), work.err, false));
  bool runsOk = true;
  for (const bool runs : {false, true}) {
    bool& ok = runs ? runsOk : textOk;
    errno = 0;
    std::FILE* file = platform::OpenFile(WorkFile(batch, index, runs ? ".runs" : ".out"), "wb");
    if (!kept(file != nullptr)) {
      ok = false;
      continue;
    }
    const Write write = [file](std::string_view bytes) {
      return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    };
    if (!runs)
      ok = kept(write(work.out)) && ok;
    if (work.listed) {
      if (runs && !o.report.empty())
        ok = kept(WriteSceneRuns(work.result, work.listing, write)) && ok;
      else if (!runs && !o.quiet)
        ok = kept(WriteSceneText(work.result, work.listing, write)) && ok;
    }
    ok = kept(std::fclose(file) == 0) && ok;
  }
  runsOk = runsOk || o.report.empty();
  if (textOk && runsOk)
    return;
  f.textLost = !textOk;
  f.runsLost = !runsOk;
  const int spool = work.listing.Failure();
  f.lostWhy = SystemReason(spool != 0 ? spool : failure != 0 ? failure : EIO);
}

// A worker: the scene's run, its texts into the work folder. Running out of
// memory fails this scene only.
Outcome Worker(const CleanOptions& o, const Batch& batch, size_t index) {
  Outcome f;
  std::optional<SceneWork> work;
  const std::string stem = WorkFile(batch, index, "");
  try {
    work.emplace(stem, !o.quiet, !o.report.empty());
    f = CleanScene(o, batch, index, *work);
  } catch (const std::bad_alloc&) {
    f = Outcome();
    f.failure = Failure::Memory;
    f.error = std::string(clean::RowOf(Failure::Memory).words) + "; the scene is as it was";
    work.reset();
    work.emplace(stem, false, false);
    work->err += "standin clean: " + OneLine(batch.scenes[index].path) + ": " + f.error + '\n';
  }
  // A listing that cannot be kept loses the listing, never the result.
  WriteListing(o, batch, index, *work, f);
  return f;
}

// A worker that ended without an outcome: what the disk says it did.
Outcome Recovered(const Batch& batch, size_t index, const JobResult& job) {
  const std::string failure = job.outOfMemory ? clean::RowOf(Failure::Memory).words : job.failure;
  Outcome f;
  f.failure = job.outOfMemory ? Failure::Memory : Failure::Worker;
  f.error = failure + "; it had not begun to write anything";
  std::ifstream in(FsPath(WorkFile(batch, index, ".saving")));
  std::string line;
  if (!std::getline(in, line))
    return f;
  const Json intent = Json::parse(line, nullptr, false);
  if (intent.is_discarded())
    return f;
  f.before = intent.value("checksumBefore", "");
  const std::string written = intent.value("written", "");
  const std::string after = intent.value("checksumAfter", "");
  std::string now, error;
  if (ChecksumOfFile(written, now, error) && now == after) {
    f.failure = Failure::None;
    f.changed = true;
    f.error.clear();
    f.written = written;
    f.backup = intent["backup"].is_string() ? intent["backup"].get<std::string>() : "";
    f.after = after;
    f.note = failure + " after it saved the scene: the file was written, but what it removed is not listed";
    return f;
  }
  f.error = failure + " while it was saving; " + written +
            (now == f.before ? " is as it was" : " holds neither what it read nor what it was writing");
  return f;
}

// ---- the report -----------------------------------------------------------------

// What the batch keeps of each scene (its nodes stay in the work folder).
struct Entry {
  Outcome outcome;
  bool ran = false;  // its worker ran: its report part is in the work folder
  bool here = false; // it ran in this process: `outcome` is its own, not handed back
};

std::string EntryHead(const std::string& file, const Outcome& f, const std::vector<std::string>& alsoNamed) {
  Json head{{"file", file}, {"result", clean::NameOf(ResultOf(f))}};
  if (!f.error.empty())
    head["error"] = f.error;
  if (f.failure == Failure::Interrupted)
    head["interrupted"] = true;
  if (!f.written.empty())
    head["written"] = f.written;
  if (!f.backup.empty())
    head["backup"] = f.backup;
  if (!f.before.empty())
    head["checksumBefore"] = f.before;
  if (!f.after.empty())
    head["checksumAfter"] = f.after;
  if (!alsoNamed.empty())
    head["alsoNamed"] = alsoNamed;
  if (!f.note.empty())
    head["note"] = f.note;
  std::string text = Compact(head);
  text.pop_back(); // the entry goes on with its runs
  return text;
}

// A worker's part copied into the report; false with errno, never a part cut
// short in silence.
bool CopyFileInto(const std::string& path, AtomicFile& into) {
  const int in = platform::OpenForReading(path);
  if (in < 0)
    return false;
  std::vector<char> buffer(size_t(1) << 20);
  long long got;
  while ((got = platform::ReadSome(in, buffer.data(), buffer.size())) > 0)
    if (!into.Write(std::string_view(buffer.data(), static_cast<size_t>(got))))
      break;
  const int failure = errno;
  platform::CloseDescriptor(in);
  errno = failure;
  return got == 0;
}

std::string AskedFor(const CleanOptions& o, const std::vector<int32_t>& ids) {
  if (o.missing) { // what --missing takes: never a material, nor type id 0
    const std::string kinds = o.type ? DialogKindName(*o.type) : "tag, shader, object or videopost";
    return (kinds[0] == 'o' ? "an " : "a ") + kinds +
           " of a plug-in that its registry does not know, where Orphanex can reach it";
  }
  std::string list;
  for (size_t i = 0; i < ids.size(); ++i)
    list += (i == 0 ? "" : i + 1 == ids.size() ? " or " : ", ") + std::to_string(ids[i]);
  return std::string("an instance of ") + (o.type ? std::string(DialogKindName(*o.type)) + " " : "") +
         "plug-in " + list;
}

// Copies a worker's file to a stream (the error lines painted on a terminal).
void CopyOut(const std::string& path, std::ostream& to, bool paint) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    to << (paint ? Paint(line, "31", line.rfind("standin clean: ", 0) == 0) : line) << '\n';
}

// What the batch counts over its scenes, as each one's outcome comes in.
struct Totals {
  size_t changed = 0, unchanged = 0, removed = 0, movedUp = 0, written = 0;
  bool moduleUnusable = false;
  bool oneFault = false; // a breach or instances left
  std::vector<std::string> failed, stopped;
  std::set<int32_t> found;                             // ids asked for that some scene holds
  std::set<std::pair<std::string, int32_t>> elsewhere; // ids asked for, met as another kind
  bool held = false, anyRead = false;

  void Add(const CleanOptions& o, const Outcome& f, const std::string& name) {
    held = held || f.held;
    anyRead = anyRead || f.read;
    found.insert(f.found.begin(), f.found.end());
    elsewhere.insert(f.elsewhere.begin(), f.elsewhere.end());
    removed += f.written.empty() && !o.dryRun ? 0 : f.removed;
    movedUp += f.written.empty() && !o.dryRun ? 0 : f.movedUp;
    written += f.written.empty() ? 0 : 1;
    switch (clean::ClassOf(f.failure)) {
    case ExitClass::None: ++(f.changed ? changed : unchanged); return;
    case ExitClass::Stopped: stopped.push_back(name); return; // left as it was: not a fault of the scene
    case ExitClass::Fault: oneFault = true; break;
    case ExitClass::Unusable: moduleUnusable = true; break;
    case ExitClass::SceneFailed: break;
    }
    failed.push_back(name);
  }
};

// The inputs gathered and every problem found before any work named on
// stderr; false when the batch is refused (nothing done).
bool Gather(const CleanOptions& o, Batch& batch) {
  batch.started = Now();
  {
    InputRequest request;
    request.named = o.scenes;
    request.filesFrom = o.filesFrom;
    request.nulSeparated = o.nulSeparated;
    request.includeBackups = o.includeBackups;
    if (!o.outDir.empty())
      request.notBelow.push_back(o.outDir);
    if (!o.report.empty())
      request.notScenes.push_back(o.report);
    std::string error;
    if (!GatherScenes(request, batch.scenes, batch.skipped, error)) {
      std::cerr << "standin clean: " << ErrorText(error) << "; nothing done\n";
      return false;
    }
  }
  for (const SkippedInput& skipped : batch.skipped)
    std::cerr << "standin clean: note: " << OneLine(skipped.path)
              << " is passed over: " << OneLine(skipped.reason) << '\n';
  batch.base = CommonFolder(batch.scenes);
  {
    std::error_code ec;
    batch.ranIn = Utf8Path(fs::current_path(ec));
    batch.folders = BatchFolders(o, batch.scenes);
  }
  if (const std::string problem = ArgumentChecks(o, batch); !problem.empty()) {
    std::cerr << "standin clean: " << OneLine(problem) << "; nothing done\n";
    return false;
  }
  const size_t count = batch.scenes.size();
  for (const SceneInput& scene : batch.scenes)
    for (const std::string& other : scene.alsoNamed)
      std::cerr << "standin clean: note: " << OneLine(other) << " is the same file as " << OneLine(scene.path)
                << "; cleaned once\n";
  if (!o.report.empty())
    if (const std::string why = CheckWritable(o.report, true); !why.empty()) {
      std::cerr << "standin clean: cannot write " << OneLine(o.report) << ": " << ErrorText(why)
                << "; nothing done\n";
      return false;
    }
  PreCheck(o, batch);
  size_t problems = 0;
  for (size_t i = 0; i < count; ++i)
    if (const Problem& problem = batch.problems[i]; problem.failed) {
      ++problems;
      // One scene: its one line says it all. Several: each names its scene.
      const std::string name = OneLine(batch.scenes[i].path);
      const std::string ending = count == 1 ? "; nothing done" : "";
      if (!problem.unread.empty())
        std::cerr << "standin clean: cannot read scene " << name << ": " << ErrorText(problem.unread)
                  << ending << '\n';
      else
        std::cerr << "standin clean: " << (count == 1 ? "" : name + ": ") << ErrorText(problem.failed.error)
                  << ending << '\n';
    }
  if (problems == count && count == 1)
    return false;
  if (problems > 0 && (o.strict || problems == count)) {
    std::cerr << "standin clean: "
              << (problems == count ? "no scene can be cleaned"
                                    : "--strict: " + CountOf(problems, "scene") + " cannot be cleaned")
              << "; nothing done\n";
    return false;
  }

  return true;
}

// The private work folder and, with --report, the journal's first line;
// false when either cannot be made (nothing done).
bool OpenWork(const CleanOptions& o, Batch& batch) {
  // The work folder beside the report (the same disk as the record), else in
  // the temporary folder.
  {
    std::string folder;
    if (!o.report.empty()) {
      std::error_code ec;
      const fs::path parent = FsPath(o.report).parent_path();
      if (!parent.empty())
        fs::create_directories(parent, ec); // --report creates its folder, as --out-dir does
      folder = parent.empty() ? "." : Utf8Path(parent);
    } else {
      folder = platform::TemporaryFolder();
    }
    // What killed runs left there goes first; a live run's folder stays.
    ReclaimWorkFolders(folder, kWorkPrefix);
    if (!batch.work.Make(folder, kWorkPrefix)) {
      std::cerr << "standin clean: cannot make a work folder in " << OneLine(folder) << ": "
                << SystemReason(errno) << "; nothing done\n";
      return false;
    }
  }
  if (!o.report.empty() && !o.dryRun) {
    batch.journalPath = JournalOf(o.report);
    batch.journal = platform::CreateNewLog(batch.journalPath);
    const Json header{{"format", kJournalFormat}, {"report", o.report},       {"tool", "standin"},
                      {"version", o.version},     {"started", batch.started}, {"arguments", o.arguments},
                      {"ranIn", batch.ranIn},     {"folders", batch.folders}};
    if (batch.journal < 0 || !Record(batch.journal, header)) {
      std::cerr << "standin clean: cannot write the journal " << OneLine(batch.journalPath) << ": "
                << SystemReason(errno) << "; nothing done\n";
      if (batch.journal >= 0)
        platform::RemoveFile(batch.journalPath);
      return false;
    }
    platform::SyncFolder(platform::FolderOfPath(batch.journalPath));
  }

  return true;
}

// A scene's outcome in one line, as -q prints it.
std::string OutcomeLine(const CleanOptions& o, const std::string& name, const Entry& entry) {
  const Outcome& f = entry.outcome;
  if (f.failure != Failure::None)
    return name + ": failed: " + ErrorText(f.error);
  if (!f.held && entry.ran)
    return name + ": nothing to remove";
  const std::string kept =
      f.backup.empty() ? "" : " (the scene as it was before this run is kept as " + OneLine(f.backup) + ")";
  return name + ": " + (o.dryRun ? "would remove " : "removed ") + CountOf(f.removed, "node") +
         (f.movedUp > 0
              ? std::string("; ") + (o.dryRun ? "would move up " : "moved up ") + CountOf(f.movedUp, "object")
              : "") +
         (o.dryRun             ? "; dry run: nothing written"
          : !f.written.empty() ? "; saved " + OneLine(f.written) + kept
                               : "");
}

// What the batch prints of a scene once its work is in: its progress line,
// its error lines and its listing (or, with -q, its one line). A scene whose
// listing could not be kept is said in its one line, its error on stderr.
void ShowScene(const CleanOptions& o, const Batch& batch, size_t i, const Entry& entry, const JobResult& job,
               bool colour, Progress& progress) {
  const Outcome& f = entry.outcome;
  const std::string name = OneLine(batch.scenes[i].path);
  progress.Done(i, name, batch.scenes[i].size);
  if (o.sceneDone)
    o.sceneDone(i);
  progress.Clear(); // what the scene has to say goes above the line
  const bool listed = entry.ran && !f.textLost;
  if (listed && !batch.problems[i].failed)
    CopyOut(WorkFile(batch, i, ".err"), std::cerr, colour);
  else if (!job.ok || (f.textLost && f.failure != Failure::None))
    std::cerr << Paint("standin clean: " + name + ": " + ErrorText(f.error.empty() ? f.note : f.error), "31",
                       colour)
              << '\n';
  if (o.quiet || (entry.ran && f.textLost))
    std::cout << OutcomeLine(o, name, entry) << '\n';
  else if (entry.ran)
    CopyOut(WorkFile(batch, i, ".out"), std::cout, false);
  else if (ResultOf(f) == Result::Changed)
    std::cout << name << ": saved " << OneLine(f.written)
              << (f.backup.empty()
                      ? ""
                      : " (the scene as it was before this run is kept as " + OneLine(f.backup) + ")")
              << "; " << OneLine(f.note) << '\n';
  if (f.textLost || f.runsLost)
    std::cerr << "standin clean: " << name << ": its " << (f.textLost ? "listing" : "nodes")
              << " could not be kept in the work folder " << OneLine(batch.work.path()) << ": "
              << OneLine(f.lostWhy)
              << (f.runsLost && !o.report.empty() ? "; the report records its result without its nodes"
                                                  : "; its result is above")
              << '\n';
  std::cout.flush();
  std::cerr.flush();
  progress.Show();
  platform::RemoveFile(WorkFile(batch, i, ".out"));
  platform::RemoveFile(WorkFile(batch, i, ".err"));
  if (o.report.empty() || f.runsLost)
    platform::RemoveFile(WorkFile(batch, i, ".runs"));
}

// Unchanged scenes are copied to the output only once some scene had
// something to remove: a mistyped id writes nothing at all.
void CopyUnchanged(const CleanOptions& o, const Batch& batch, std::vector<Entry>& entries, size_t reached,
                   Totals& t) {
  for (size_t i = 0; i < reached; ++i) {
    Outcome& f = entries[i].outcome;
    if (!f.copyLater || ResultOf(f) != Result::Unchanged)
      continue;
    std::string error;
    const std::string target = OutputOf(o, batch, i);
    std::error_code ec;
    if (!o.outDir.empty())
      fs::create_directories(FsPath(target).parent_path(), ec);
    if (CopyFileAtomically(batch.scenes[i].path, target, error)) {
      ++t.written;
      f.written = target;
      f.after = f.before;
      std::cout << OneLine(batch.scenes[i].path) << ": copied unchanged to " << OneLine(target) << '\n';
    } else {
      std::cerr << "standin clean: " << OneLine(batch.scenes[i].path) << ": cannot write " << OneLine(target)
                << ": " << ErrorText(error) << '\n';
      f.failure = Failure::Write;
      f.error = "cannot write " + target + ": " + error;
      --t.unchanged;
      t.failed.push_back(OneLine(batch.scenes[i].path));
    }
  }
}

// The ids asked for that no scene read holds, said on the way.
std::vector<int32_t> SayAbsent(const CleanOptions& o, const Totals& t, int stop) {
  std::vector<int32_t> absent;
  if (!o.missing && t.anyRead)
    for (const int32_t id : o.ids)
      if (t.found.count(id) == 0 && std::find(absent.begin(), absent.end(), id) == absent.end())
        absent.push_back(id);
  const bool nothingWritten = t.written == 0 && !o.dryRun;
  if (t.anyRead && stop == 0 && !t.moduleUnusable && (!absent.empty() || !t.held)) {
    std::string hint;
    for (const auto& [kind, id] : t.elsewhere)
      hint += (hint.empty() ? "" : ", ") + std::to_string(id) + " is a " + kind;
    const bool someUnread = t.failed.size() > 0;
    const std::string text = std::string("no scene ") + (someUnread ? "that was read " : "") + "holds " +
                             AskedFor(o, o.missing ? std::vector<int32_t>() : absent) +
                             (nothingWritten ? "; nothing written." : ".") +
                             (hint.empty() ? "" : " (" + hint + ": drop --type or name that kind.)") +
                             " 'standin census SCENE...' lists the plug-ins each scene carries.";
    // Nothing missing is a clean project, not a fault.
    if (o.missing)
      std::cout << "nothing to remove: " << text << '\n';
    else
      std::cerr << "standin clean: " << text << '\n';
  }

  return absent;
}

int ExitStatus(const Totals& t, int stop, const std::vector<int32_t>& absent) {
  // 130/143 stopped; 2 nothing done; 1 an id in no scene, instances left,
  // a breach; 3 some scenes failed, the others were done; 0 all done.
  int status = kDone;
  const bool noneDone = t.changed + t.unchanged == 0;
  // (a stop's status comes first: the scenes it left are not failures)
  if (stop != 0)
    status = platform::StopExitStatus(stop);
  else if (t.moduleUnusable)
    status = kBadArguments;
  else if (t.oneFault || !absent.empty())
    status = kFailed;
  else if (noneDone && !t.failed.empty())
    status = kBadArguments;
  else if (!t.failed.empty())
    status = kPartlyDone;

  return status;
}

void PrintSummary(const CleanOptions& o, size_t count, size_t reached, const Totals& t, int stop) {
  const size_t notReached = count - reached;
  if (count > 1 || stop != 0) {
    std::string summary = "summary: " + CountOf(count, "file") + ": " + std::to_string(t.changed) +
                          " changed, " + std::to_string(t.unchanged) + " unchanged, " +
                          std::to_string(t.failed.size()) + " failed";
    if (!t.failed.empty()) {
      summary += " (";
      for (size_t i = 0; i < t.failed.size(); ++i)
        summary += (i == 0 ? "" : ", ") + t.failed[i];
      summary += ")";
    }
    if (!t.stopped.empty()) {
      summary += ", " + std::to_string(t.stopped.size()) + " stopped unchanged (";
      for (size_t i = 0; i < t.stopped.size(); ++i)
        summary += (i == 0 ? "" : ", ") + t.stopped[i];
      summary += ")";
    }
    if (notReached > 0)
      summary += ", " + std::to_string(notReached) + " not reached";
    summary += std::string("; ") + (o.dryRun ? "would remove " : "removed ") + CountOf(t.removed, "node");
    if (t.movedUp > 0)
      summary +=
          std::string("; ") + (o.dryRun ? "would move up " : "moved up ") + CountOf(t.movedUp, "object");
    summary += o.dryRun         ? "; dry run: nothing written"
               : t.written == 0 ? "; nothing written"
                                : "; " + CountOf(t.written, "file") + " written";
    if (stop != 0)
      summary += "; stopped by " + platform::StopName(stop);
    std::cout << summary << '\n';
  }
}

// The report, streamed together from what the batch kept and the workers'
// parts; answers the exit status, which a report that cannot be written
// whole (or only without some scene's nodes) turns from 0 to 3.
int WriteReport(const CleanOptions& o, Batch& batch, const std::vector<Entry>& entries, size_t reached,
                const Totals& t, int stop, int status) {
  const size_t count = batch.scenes.size();
  const size_t notReached = count - reached;
  std::string lost; // the scenes whose nodes are not in it
  for (size_t i = 0; i < reached; ++i)
    if (entries[i].outcome.runsLost)
      lost += (lost.empty() ? "" : ", ") + OneLine(batch.scenes[i].path);
  if (!lost.empty() && status == kDone)
    status = kPartlyDone; // the record is not whole
  AtomicFile report;
  std::string error;
  bool ok = report.Open(o.report, error);
  int failure = 0; // the system's reason for the first write that failed
  const auto keep = [&](bool written) {
    if (ok && !written)
      failure = errno;
    ok = ok && written;
  };
  const auto put = [&](const std::string& text) { keep(!ok || report.Write(text)); };
  put("{\"format\": " + Compact(Json(kReportFormat)) + ", \"dryRun\": " + (o.dryRun ? "true" : "false") +
      ",\n \"tool\": \"standin\", \"version\": " + Compact(Json(o.version)) +
      ", \"started\": " + Compact(Json(batch.started)) + ", \"ended\": " + Compact(Json(Now())) +
      ", \"interrupted\": " + (stop != 0 ? Compact(Json(platform::StopName(stop))) : "null") +
      ",\n \"arguments\": " + Compact(Json(o.arguments)) + ",\n \"ranIn\": " + Compact(Json(batch.ranIn)) +
      ", \"folders\": " + Compact(Json(batch.folders)) + ",\n \"files\": [");
  for (size_t i = 0; i < reached && ok; ++i) {
    const Entry& entry = entries[i];
    Outcome head = entry.outcome;
    if (head.runsLost)
      head.note += (head.note.empty() ? "" : "; ") + std::string("its nodes could not be kept (") +
                   head.lostWhy + "): not listed";
    put((i == 0 ? "\n  " : ",\n  ") + EntryHead(batch.scenes[i].path, head, batch.scenes[i].alsoNamed));
    platform::FileFacts facts;
    const std::string runs = WorkFile(batch, i, ".runs");
    if (entry.ran && !head.runsLost && platform::FactsOfPath(runs, facts) && facts.size > 0) {
      put(", ");
      keep(!ok || CopyFileInto(runs, report));
    }
    put("}");
    platform::RemoveFile(runs);
  }
  Json skipped = Json::array();
  for (const SkippedInput& s : batch.skipped)
    skipped.push_back(Json{{"file", s.path}, {"reason", s.reason}});
  Json unreached = Json::array();
  for (size_t i = reached; i < count; ++i)
    unreached.push_back(batch.scenes[i].path);
  put("],\n \"skipped\": " + Compact(skipped) + ",\n \"notReached\": " + Compact(unreached) +
      ",\n \"summary\": " +
      Compact(Json{{"changed", t.changed},
                   {"unchanged", t.unchanged},
                   {"failed", t.failed.size()},
                   {"removed", t.removed},
                   {"movedUp", t.movedUp},
                   {"written", t.written},
                   {"stopped", t.stopped.size()},
                   {"skipped", batch.skipped.size()},
                   {"notReached", notReached},
                   {"exitStatus", status}}) +
      "}\n");
  if (!ok && error.empty())
    error = SystemReason(failure);
  if (!ok || !report.Commit(error)) {
    // Nothing of it is in place (it goes to a temporary file until whole);
    // what each scene did is above, on stdout and stderr.
    std::string journal;
    if (batch.journal >= 0)
      journal = batch.journalFailure == 0
                    ? "; the journal " + OneLine(batch.journalPath) + " keeps the record ('standin restore " +
                          OneLine(o.report) + "' reads it)"
                    : "; the journal " + OneLine(batch.journalPath) +
                          " names every scene rewritten, with its backup, but not every outcome (" +
                          SystemReason(batch.journalFailure) + "); each scene's outcome is above";
    std::cerr << "standin clean: cannot write the report " << OneLine(o.report) << ": " << ErrorText(error)
              << journal << '\n';
    if (status == kDone)
      status = kPartlyDone;
    return status;
  }
  if (!lost.empty()) {
    // Whole and readable, every scene's result in it, but not every node.
    std::cerr << "standin clean: the report " << OneLine(o.report) << " lists no nodes for " << lost
              << ": they could not be kept (said above)\n";
  }
  if (batch.journal >= 0) {
    // The report says all the journal said: it is no longer needed.
    platform::CloseDescriptor(batch.journal);
    batch.journal = -1;
    platform::RemoveFile(batch.journalPath);
  }
  return status;
}

} // namespace

int Clean(const CleanOptions& o) {
  Batch batch;
  if (!Gather(o, batch))
    return kBadArguments;
  if (!OpenWork(o, batch))
    return kBadArguments;
  const size_t count = batch.scenes.size();

  // Workers: by default one per core, as long as the scenes in hand fit in
  // the memory available (a model costs about 9 times its file); -j forces.
  JobPlan plan;
  plan.jobs = o.jobs == 0 ? DefaultJobs() : o.jobs;
  // A lone scene too: out of memory inside a call from the module ends only
  // its worker, and the batch still records it and leaves no journal behind.
  plan.isolate = true;
  batch.checksums = !o.report.empty() || JobsRunInProcesses();
  if (o.jobs == 0) {
    plan.memory = platform::AvailableMemory();
    plan.cost = [&](size_t i) { return batch.scenes[i].size * kModelPerFileByte; };
  }
  platform::CatchStopRequests();

  const bool colour = ColourWanted(platform::kStandardError);
  std::vector<Entry> entries(count);
  Totals t;
  const int self = platform::ProcessId();
  uint64_t bytes = 0;
  for (const SceneInput& scene : batch.scenes)
    bytes += scene.size;
  // A caller that shows progress of its own (the report) is told instead.
  Progress progress("clean", count, bytes, o.quiet || o.sceneDone != nullptr);
  const size_t reached = ForEachInOrder(
      count, plan,
      [&](size_t i) {
        Outcome f = Worker(o, batch, i);
        if (platform::ProcessId() != self)
          return Pack(f);
        entries[i].outcome = std::move(f);
        entries[i].here = true;
        return std::string();
      },
      [&](size_t i, const JobResult& job) {
        Entry& entry = entries[i];
        if (job.ok) {
          if (!entry.here)
            entry.outcome = Json::from_msgpack(job.data).get<Outcome>();
          entry.ran = true;
        } else {
          entry.outcome = Recovered(batch, i, job);
        }
        ShowScene(o, batch, i, entry, job, colour, progress);
        t.Add(o, entry.outcome, OneLine(batch.scenes[i].path));
        if (batch.journal >= 0) {
          const Outcome& f = entry.outcome;
          Json done{
              {"event", "done"}, {"file", batch.scenes[i].path}, {"result", clean::NameOf(ResultOf(f))}};
          if (!f.written.empty())
            done["written"] = f.written;
          if (!f.backup.empty())
            done["backup"] = f.backup;
          if (!Record(batch.journal, done) && batch.journalFailure == 0)
            batch.journalFailure = errno != 0 ? errno : EIO;
        }
        return !t.moduleUnusable; // every other scene would fail alike
      });
  progress.Clear();
  const int stop = platform::StopRequested();
  if (t.held && !o.dryRun && !t.moduleUnusable && stop == 0)
    CopyUnchanged(o, batch, entries, reached, t);
  const std::vector<int32_t> absent = SayAbsent(o, t, stop);
  int status = ExitStatus(t, stop, absent);
  if (count > 1 || stop != 0)
    PrintSummary(o, count, reached, t, stop);
  std::cout.flush();
  if (!o.report.empty())
    status = WriteReport(o, batch, entries, reached, t, stop, status);
  if (batch.journal >= 0)
    platform::CloseDescriptor(batch.journal);
  return status;
}

} // namespace standin::cli
