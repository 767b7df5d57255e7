#include "clean/scene_clean.h"

#include "clean/listing.h"
#include "clean/nodes.h"
#include "clean/preview.h"
#include "cli/support.h"
#include "core/breach.h"
#include "core/checksum.h"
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <set>

namespace standin::clean {

using cli::CountOf;
using cli::ErrorText;
using cli::HostPrintsTo;
using cli::kBeyondReachWhy;
using cli::LoadScene;
using cli::OneLine;

bool ScopeOffered(int32_t type, int32_t scope) {
  const KindRow* row = RowOfDialogKind(type);
  return row != nullptr && scope >= 0 && scope < 32 && (row->scopes & OX_SCOPE_BIT(scope)) != 0;
}

namespace {

namespace fs = std::filesystem;
using platform::FsPath;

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
bool RemoveThroughDialog(const Options& options, const Target& target, std::string& error) {
  ScriptCommand open;
  open.op = ScriptOp::Open;
  ScriptCommand press;
  press.op = ScriptOp::Press;
  press.id = OX_ID_PROCESS;
  const bool shader = target.kind == CensusKind::Shader;
  const bool done = Step(open, "to open", error) &&
                    Step(Set(OX_ID_ACTION, OX_DO_REMOVE), "the action Remove Plugin", error) &&
                    Step(Set(OX_ID_PLUGIN_TYPE, RowOf(target.kind).dialogKind), "the plug-in type", error) &&
                    Step(Set(OX_ID_SCOPE, options.scope), "the scope", error) &&
                    Step(Set(OX_ID_WARN, 0), "to switch the warning off", error) &&
                    Step(Set(OX_ID_KEEP_LAYER_SHADERS, shader && options.keepLayerShaders ? 1 : 0),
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

// The plug-ins to remove, from the scene's census, in the dialog's kind
// order; notes the ids asked for that it holds, and those that occur only as
// another kind. What was asked for but no removal can take is never a target,
// and is said once in `untouched` (a line a reason): unknown material types
// (Orphanex removes tags, shaders, objects and videoposts, never materials)
// and type id 0 (no plug-in's: the dialog reads 0 as none).
std::vector<Target> TargetsOf(const Options& options, const std::vector<CensusEntry>& census,
                              Outcome& outcome, std::string& untouched) {
  std::vector<Target> targets;
  std::string materials, untyped, beyond;
  for (const CensusEntry& entry : census) {
    const bool kindOk = !options.type || RowOf(entry.kind).dialogKind == *options.type;
    const bool asked =
        options.missing ? !entry.known : std::count(options.ids.begin(), options.ids.end(), entry.typeId) > 0;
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
      outcome.found.insert(entry.typeId);
    } else if (asked && !kindOk && !options.missing) {
      outcome.elsewhere.emplace(CensusKindName(entry.kind), entry.typeId);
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
  SceneWork(const std::string& stem, bool text, bool json, bool firstLines)
      : listing(stem, text, json, firstLines) {}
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
Failed RemoveAll(const Options& options, const std::vector<Target>& targets, NodeListing& listing,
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
    const bool ran = RemoveThroughDialog(options, target, error);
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
void SaveCleaned(const Options& options, const SceneTask& task, const platform::FileFacts& read, int& lock,
                 Outcome& outcome, SceneResult& result) {
  const std::string& scene = task.scene;
  const std::string& target = task.target;
  result.save = SceneResult::Save::NotSaved;
  if (platform::StopRequested() != 0) {
    result.notSaved = "stopped by " + platform::StopName(platform::StopRequested()) + " before it was saved";
    outcome.failure = Failure::Interrupted;
    return;
  }
  std::error_code ec;
  if (!options.outDir.empty())
    fs::create_directories(FsPath(target).parent_path(), ec);
  AtomicFile out;
  std::string backup, error;
  bool ok = out.Open(target, error);
  if (ok) {
    // The stream closes its own copy of the descriptor.
    std::FILE* file = platform::StreamOnCopy(out.Descriptor(), "wb");
    std::string why;
    ok = file != nullptr && SaveSceneTo(file, why, nullptr, {.pretty = options.pretty});
    const int saveErrno = errno;
    if (file != nullptr)
      ok = std::fclose(file) == 0 && ok;
    if (!ok)
      error = SystemReason(saveErrno);
  }
  if (ok && task.checksums)
    ok = ChecksumOfFile(out.Temporary(), outcome.after, error);
  bool checkFailed = false;
  if (ok)
    ok = out.Commit(error, [&](std::string& why) {
      checkFailed = true;
      platform::FileFacts now;
      if (options.inPlace && (!platform::FactsOfPath(scene, now) || !platform::UnchangedSince(read, now))) {
        why = "the scene changed on disk since this run read it (another program wrote it); nothing "
              "replaced";
        return false;
      }
      if (options.inPlace && !KeepBackup(scene, backup, why)) {
        why = "cannot keep a backup: " + why + "; nothing replaced";
        return false;
      }
      const Json intent = IntentRecord({scene, out.Target(), backup, outcome.before, outcome.after});
      if (!WriteWholeFile(task.files.Saving(), Compact(intent) + '\n', true) ||
          (task.journal != nullptr && !task.journal->Record(intent))) {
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
    outcome.failure = checkFailed ? Failure::Refused : Failure::Write;
    return;
  }
  result.save = SceneResult::Save::Saved;
  outcome.written = result.written = target;
  outcome.backup = result.backup = backup;
  if (task.journal != nullptr)
    task.journal->Record(Json{{"event", "replaced"}, {"file", scene}, {"written", out.Target()}});
  if (FaultAsked("kill-after-save"))
    platform::EndAtOnce();
  if (!out.OwnerKept())
    outcome.note =
        "its owner could not be kept (this user may not give a file away): it now belongs to this user";
  if (options.inPlace && read.links > 1)
    outcome.note += std::string(outcome.note.empty() ? "" : "; ") + "its other " +
                    CountOf(read.links - 1, "hard link") +
                    " (other names of the same file) still lead to the scene as it was";
  result.note = outcome.note;
}

// The scene as its run holds it: in place, locked for the whole run (a
// second run on it at the same time fails on it instead of losing one run's
// removals), and its facts as read.
struct HeldScene {
  int lock = -1;
  platform::FileFacts read;
  HeldScene() = default;
  ~HeldScene() {
    if (lock >= 0)
      platform::CloseDescriptor(lock);
  }
  HeldScene(const HeldScene&) = delete;
  HeldScene& operator=(const HeldScene&) = delete;
};

// Takes the scene for its run (and its checksum when wanted).
Failed Hold(const Options& options, const SceneTask& task, HeldScene& held, std::string& checksum) {
  const std::string& scene = task.scene;
  if (options.inPlace && !options.dryRun) {
    held.lock = platform::OpenForReading(scene);
    if (held.lock < 0)
      return {Failure::Unreadable, "cannot read scene: " + SystemReason(errno)};
    if (!platform::TryLockFile(held.lock))
      return {Failure::Refused,
              platform::MarkedAsOurs(held.lock)
                  ? "another run is cleaning this scene now (it holds its lock); not cleaned"
                  : "another program holds a lock on it (it is in use); not cleaned"};
    platform::MarkAsOurs(held.lock);
  }
  if (!platform::FactsOfPath(scene, held.read))
    return {Failure::Unreadable, "cannot read scene: " + SystemReason(errno)};
  std::string error;
  if (task.checksums && !ChecksumOfFile(scene, checksum, error))
    return {Failure::Unreadable, "cannot read scene: " + error};
  return {};
}

// The listing's line of a scene that holds nothing to remove.
std::string NothingToRemove(const Options& options, const std::string& name, const std::string& untouched) {
  return name + ": nothing to remove (" +
         (!untouched.empty() ? std::string("nothing that Orphanex can remove")
          : options.missing  ? std::string("its registry knows every plug-in it uses")
                             : "none of the ids asked for") +
         ")\n" + untouched;
}

// The verdict once the runs and the save are over: a save that failed,
// instances left (for want of memory, or not reached), or the result.
void Judge(const Options& options, const std::string& name, bool changed, bool outOfMemory, SceneWork& work,
           Outcome& outcome) {
  const SceneResult& result = work.result;
  bool left = false;
  for (const RunResult& run : result.runs)
    if (WhyLeft(result, run) == LeftReason::NotReached) {
      if (!outOfMemory)
        work.err += options.speaker + ": " + name + ": " + CountOf(run.left, run.kind) + " of plug-in " +
                    std::to_string(run.id) + " left after the removal\n";
      left = true;
    }
  if (!options.dryRun && !changed)
    outcome.copyLater = !options.inPlace;
  if (result.save == SceneResult::Save::NotSaved) { // SaveCleaned said why in `outcome.failure`
    outcome.error = result.notSaved + (options.inPlace ? "; the scene is as it was" : "");
    work.err += options.speaker + ": " + name + ": " + outcome.error + '\n';
    return;
  }
  if (left && outOfMemory) {
    outcome.failure = Failure::Memory;
    outcome.copyLater = false;
    const bool saved = changed && result.save == SceneResult::Save::Saved;
    outcome.error = std::string(RowOf(Failure::Memory).words) +
                    (saved ? "; some instances are left" : "; the scene is as it was");
    // Nothing went: what the stopped removal had found is no listing.
    work.listed = saved;
    work.err += options.speaker + ": " + name + ": " + outcome.error + '\n';
    return;
  }
  if (left) {
    outcome.failure = Failure::Left;
    outcome.error = RowOf(Failure::Left).words;
    return;
  }
  outcome.changed = changed;
}

// The one run of a scene: census, removal, checks, save. Its texts and
// result go to `work`; answers what the batch keeps.
Outcome CleanScene(const Options& options, const SceneTask& task, SceneWork& work) {
  Outcome outcome;
  const std::string& scene = task.scene;
  const std::string name = OneLine(scene);
  auto fail = [&](Failed failed) {
    work.err += options.speaker + ": " + name + ": " + ErrorText(failed.error) + '\n';
    outcome.failure = failed.failure;
    outcome.error = std::move(failed.error);
    return outcome;
  };
  auto unreadable = [&](const std::string& error) {
    work.err += options.speaker + ": cannot read scene " + name + ": " + ErrorText(error) + '\n';
    outcome.failure = Failure::Unreadable;
    outcome.error = "cannot read scene: " + error;
    return outcome;
  };
  if (task.problem) // named before any work
    return fail(task.problem);

  HeldScene held;
  if (Failed failed = Hold(options, task, held, outcome.before))
    return fail(std::move(failed));
  std::string error;

  // The census first: a scene that holds nothing to remove is never loaded.
  std::vector<CensusEntry> census;
  if (!CensusSceneFile(scene, census, error))
    return unreadable(error);
  outcome.read = true;
  SceneResult& result = work.result;
  const std::vector<Target> targets = TargetsOf(options, census, outcome, result.untouched);
  census.clear();
  census.shrink_to_fit();
  outcome.held = !targets.empty();
  if (targets.empty()) {
    work.out += NothingToRemove(options, name, result.untouched);
    outcome.copyLater = !options.inPlace && !options.dryRun;
    return outcome;
  }
  if (platform::StopRequested() != 0)
    return fail({Failure::Interrupted, "stopped by " + platform::StopName(platform::StopRequested()) +
                                           " before it was loaded; the scene is as it was"});

  const size_t breachesBefore = BreachCount();
  const size_t memoryRefusalsBefore = HostMemoryRefusals();
  // Before the host: what it prints while it goes is the file's too.
  HostPrintsTo prints([&work](std::string_view line) { work.err += std::string(line) + '\n'; },
                      !options.verbose, options.quiet);
  Host host;
  if (!LoadScene(scene, error)) // streamed: the file's text is never held whole
    return unreadable(error);
  if (!host.LoadModule(options.module))
    return fail({Failure::Module, host.Error()});
  result.name = name;
  result.dryRun = options.dryRun;
  result.inPlace = options.inPlace;
  result.scope = options.scope;
  result.keepLayerShaders = options.keepLayerShaders;
  if (Failed failed = RemoveAll(options, targets, work.listing, result))
    return fail(std::move(failed));
  host.Unload(); // the scene stays until `host` ends: it is saved below
  if (const size_t breaches = BreachCount() - breachesBefore; breaches > 0)
    return fail({Failure::Breach, std::to_string(breaches) +
                                      (breaches == 1 ? " contract breach" : " contract breaches") +
                                      " during the removal; nothing written"});
  outcome.removed = result.removedCount;
  outcome.movedUp = result.movedUpCount;
  const bool changed = outcome.removed + outcome.movedUp > 0;

  // The save, before any text: what is printed says what happened.
  if (options.dryRun)
    result.save = SceneResult::Save::DryRun;
  else if (!changed)
    result.save = SceneResult::Save::Unchanged;
  else
    SaveCleaned(options, task, held.read, held.lock, outcome, result);
  work.listed = true;
  // A host call the module made that ran out of memory was refused, and the
  // module stopped as for any refusal: what it left is memory's doing.
  Judge(options, name, changed, HostMemoryRefusals() > memoryRefusalsBefore, work, outcome);
  return outcome;
}

// Writes a scene's listing and report part into the work folder. What
// cannot be kept (a full disk) is marked in `f` with the system's reason: the
// batch then shows the scene's outcome in a line of its own and leaves its
// runs out of the report, which stays whole.
void WriteListing(const Options& options, const WorkFiles& files, SceneWork& work, Outcome& outcome) {
  int failure = 0;
  const auto kept = [&failure](bool ok) {
    if (!ok && failure == 0)
      failure = errno != 0 ? errno : EIO;
    return ok;
  };
  bool textOk = kept(WriteWholeFile(files.Errors(), work.err, false));
  bool runsOk = true;
  for (const bool runs : {false, true}) {
    bool& ok = runs ? runsOk : textOk;
    errno = 0;
    std::FILE* file = platform::OpenFile(runs ? files.Runs() : files.Listing(), "wb");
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
      if (runs && !options.report.empty())
        ok = kept(WriteSceneRuns(work.result, work.listing, write)) && ok;
      else if (!runs && !options.quiet)
        ok = kept(WriteSceneText(work.result, work.listing, write)) && ok;
    }
    ok = kept(std::fclose(file) == 0) && ok;
  }
  runsOk = runsOk || options.report.empty();
  if (textOk && runsOk)
    return;
  outcome.textLost = !textOk;
  outcome.runsLost = !runsOk;
  const int spool = work.listing.Failure();
  outcome.lostWhy = SystemReason(spool != 0 ? spool : failure != 0 ? failure : EIO);
}

// A worker: the scene's run, its texts into the work folder. Running out of
// memory fails this scene only.
} // namespace

Outcome CleanSceneInWorker(const Options& options, const SceneTask& task) {
  Outcome outcome;
  std::optional<SceneWork> work;
  const std::string& stem = task.files.stem;
  try {
    work.emplace(stem, !options.quiet, !options.report.empty(), options.preview);
    outcome = CleanScene(options, task, *work);
  } catch (const std::bad_alloc&) {
    outcome = Outcome();
    outcome.failure = Failure::Memory;
    outcome.error = std::string(clean::RowOf(Failure::Memory).words) + "; the scene is as it was";
    work.reset();
    work.emplace(stem, false, false, false);
    work->err += options.speaker + ": " + OneLine(task.scene) + ": " + outcome.error + '\n';
  }
  // A listing that cannot be kept loses the listing, never the result.
  WriteListing(options, task.files, *work, outcome);
  if (options.preview) {
    outcome.preview = work->listed ? PreviewOf(work->result, work->listing) : Preview();
    // A scene that had nothing to remove was looked at all the same.
    outcome.preview->made = work->listed || outcome.failure == Failure::None;
  }
  return outcome;
}

// A worker that ended without an outcome: what the disk says it did.
Outcome Recovered(const SceneTask& task, const cli::JobResult& job) {
  const std::string failure = job.outOfMemory ? clean::RowOf(Failure::Memory).words : job.failure;
  Outcome outcome;
  outcome.failure = job.outOfMemory ? Failure::Memory : Failure::Worker;
  outcome.error = failure + "; it had not begun to write anything";
  std::ifstream in(FsPath(task.files.Saving()));
  std::string line;
  if (!std::getline(in, line))
    return outcome;
  const Json intent = Json::parse(line, nullptr, false);
  if (intent.is_discarded())
    return outcome;
  outcome.before = intent.value("checksumBefore", "");
  const std::string written = intent.value("written", "");
  const std::string after = intent.value("checksumAfter", "");
  std::string now, error;
  if (ChecksumOfFile(written, now, error) && now == after) {
    outcome.failure = Failure::None;
    outcome.changed = true;
    outcome.error.clear();
    outcome.written = written;
    outcome.backup = intent["backup"].is_string() ? intent["backup"].get<std::string>() : "";
    outcome.after = after;
    outcome.note =
        failure + " after it saved the scene: the file was written, but what it removed is not listed";
    return outcome;
  }
  outcome.error =
      failure + " while it was saving; " + written +
      (now == outcome.before ? " is as it was" : " holds neither what it read nor what it was writing");
  return outcome;
}

} // namespace standin::clean
