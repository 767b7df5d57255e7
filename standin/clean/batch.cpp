#include "clean/batch.h"

#include "clean/journal.h"
#include "clean/report_json.h"
#include "cli/commands.h"
#include "cli/jobs.h"
#include "cli/support.h"
#include "core/atomic_file.h"
#include "core/work_folder.h"
#include "platform/platform.h"
#include "scene/plugin_kinds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace standin::clean {

using cli::CountOf;
using cli::DialogKindName;
using cli::ErrorText;
using cli::IsWithin;
using cli::OfferedScopes;
using cli::OneLine;

namespace {

namespace fs = std::filesystem;
using platform::FsPath;
using platform::Utf8Path;

// A batch's work folder: this and six characters (core/work_folder.h).
constexpr const char* kWorkPrefix = ".standin-clean-";
// A model in memory costs about this many times its file (bench/RESULTS.md).
constexpr uint64_t kModelPerFileByte = 9;

// Why a scene is not cleaned, found before any work.
struct Problem {
  Failed failed;
  std::string unread; // its file could not be read: the system's reason alone
};

struct Batch : Gathered {
  std::vector<Problem> problems; // per scene
  std::vector<WorkFiles> files;  // per scene, in the work folder
  fs::path base;                 // --out-dir keeps the folders below this one
  WorkFolder work;               // the private work folder, removed with the batch
  Journal journal;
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
std::vector<std::string> BatchFolders(const Options& options, const std::vector<SceneInput>& scenes) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const std::string& named : options.scenes)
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

std::string OutputOf(const Options& options, const Batch& batch, size_t i) {
  const std::string& scene = batch.scenes[i].path;
  if (options.inPlace)
    return scene;
  if (!options.output.empty())
    return options.output;
  if (!options.outDir.empty())
    return platform::Utf8Path(FsPath(options.outDir) / Absolute(scene).lexically_relative(batch.base));
  return {};
}

// Refusals of the whole batch (exit 2, nothing done): the options, and an
// output or report that would land on an input or a backup.
std::string ArgumentChecks(const Options& options, const Batch& batch) {
  if (!options.missing && options.ids.empty())
    return "say which plug-ins to remove: --id N (repeatable) or --missing (see 'standin census')";
  if (options.type && !ScopeOffered(*options.type, options.scope))
    return "--scope " + std::to_string(options.scope) + " is not offered for --type " +
           DialogKindName(*options.type) + " (the dialog offers " + OfferedScopes(*options.type) + ")";
  if (!options.type && options.scope != 0)
    return "--scope " + std::to_string(options.scope) +
           " needs --type: the dialog offers other scopes per kind";
  if (options.keepLayerShaders && options.type && *options.type != OX_KIND_SHADER)
    return "--keep-layer-shaders applies to --type shader only";
  const size_t count = batch.scenes.size();
  const bool many = count > 1;
  if (count == 0)
    return "no scene to clean" + std::string(batch.skipped.empty() ? " (no *.json file in the folders named)"
                                                                   : " (see the notes above)");
  if (!options.output.empty() && many)
    return "-o names one output file; with " + std::to_string(count) +
           " scenes use --out-dir DIR or --in-place";
  if (options.inPlace && (!options.output.empty() || !options.outDir.empty()))
    return "--in-place writes over each scene; it does not go with -o or --out-dir";
  if (!options.dryRun && !options.inPlace && options.output.empty() && options.outDir.empty())
    return std::string("say where the cleaned scene") + (many ? "s go" : " goes") + ": " +
           (many ? "" : "-o OUT.json, ") + "--out-dir DIR or --in-place (or --dry-run to write nothing)";
  std::error_code ec;
  if (!options.outDir.empty() && fs::exists(FsPath(options.outDir), ec) &&
      !fs::is_directory(FsPath(options.outDir), ec))
    return "--out-dir " + options.outDir + " is not a folder";
  // Nothing is ever written onto an input or onto a backup of ours.
  auto landsOnInput = [&](const std::string& path) -> std::string {
    for (const SceneInput& scene : batch.scenes)
      if (SameFile(path, scene.path))
        return scene.path;
    return {};
  };
  if (!options.report.empty()) {
    if (const std::string scene = landsOnInput(options.report); !scene.empty())
      return "--report " + options.report + " would write over the scene " + scene;
    if (const std::string of = BackupOf(options.report); !of.empty())
      return "--report " + options.report + " is named as a backup of " + of +
             "; nothing is ever written onto a backup's name";
    if (!options.output.empty() && SameFile(options.output, options.report))
      return "--report " + options.report + " is also where the scene " + batch.scenes[0].path +
             " would be written";
    platform::FileFacts facts;
    if (platform::FactsOfPath(JournalOf(options.report), facts))
      return "the journal of an earlier run that did not finish, " + JournalOf(options.report) +
             ", is there: it names the scenes that run rewrote. Read it ('standin restore " + options.report +
             " --dry-run' reads it too), then move it away";
  }
  if (!options.output.empty()) {
    if (SameFile(options.output, batch.scenes[0].path))
      return "-o " + options.output + " would write over the scene " + batch.scenes[0].path +
             "; add --in-place to replace it (the scene as it was is then kept as " +
             FreeBackupName(batch.scenes[0].path) + ")";
    platform::FileFacts there;
    if (const std::string of = BackupOf(options.output); !of.empty())
      return "-o " + options.output + " is named as a backup of " + of + " (" +
             (platform::FactsOfPath(options.output, there)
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
void PreCheck(const Options& options, Batch& batch) {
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
    if (options.dryRun)
      continue;
    const std::string target = OutputOf(options, batch, i);
    if (!options.inPlace) {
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
      if (!options.report.empty() && SameFile(target, options.report)) {
        refused("its output " + target + " is the report");
        continue;
      }
      const std::string key = Utf8Path(Absolute(target));
      if (const auto [it, fresh] = targets.emplace(key, i); !fresh) {
        refused("its output " + target + " is also the output of " + batch.scenes[it->second].path);
        continue;
      }
    } else if (!options.rewriteProtected) {
      if (const std::string why = platform::WhyNotRewritable(facts); !why.empty()) {
        refused("not rewritten in place: " + why + " (--rewrite-protected rewrites it all the same)");
        continue;
      }
    }
    if (const std::string why = CheckWritable(target, !options.outDir.empty()); !why.empty())
      refused("cannot write " + target + ": " + why);
  }
}
// The inputs gathered and every problem found before any work named on
// stderr; false when the batch is refused (nothing done).
bool Gather(const Options& options, Batch& batch, Listener& listener) {
  const auto say = [&listener](const std::string& line) { listener.Say(line); };
  batch.started = Now();
  {
    InputRequest request;
    request.named = options.scenes;
    request.filesFrom = options.filesFrom;
    request.nulSeparated = options.nulSeparated;
    request.includeBackups = options.includeBackups;
    if (!options.outDir.empty())
      request.notBelow.push_back(options.outDir);
    if (!options.report.empty())
      request.notScenes.push_back(options.report);
    std::string error;
    if (!GatherScenes(request, batch.scenes, batch.skipped, error)) {
      say(ErrorText(error) + "; nothing done");
      return false;
    }
  }
  for (const SkippedInput& skipped : batch.skipped)
    say("note: " + OneLine(skipped.path) + " is passed over: " + OneLine(skipped.reason));
  batch.base = CommonFolder(batch.scenes);
  {
    std::error_code ec;
    batch.ranIn = Utf8Path(fs::current_path(ec));
    batch.folders = BatchFolders(options, batch.scenes);
  }
  if (const std::string problem = ArgumentChecks(options, batch); !problem.empty()) {
    say(OneLine(problem) + "; nothing done");
    return false;
  }
  const size_t count = batch.scenes.size();
  for (const SceneInput& scene : batch.scenes)
    for (const std::string& other : scene.alsoNamed)
      say("note: " + OneLine(other) + " is the same file as " + OneLine(scene.path) + "; cleaned once");
  if (!options.report.empty())
    if (const std::string why = CheckWritable(options.report, true); !why.empty()) {
      say("cannot write " + OneLine(options.report) + ": " + ErrorText(why) + "; nothing done");
      return false;
    }
  PreCheck(options, batch);
  size_t problems = 0;
  for (size_t i = 0; i < count; ++i)
    if (const Problem& problem = batch.problems[i]; problem.failed) {
      ++problems;
      // One scene: its one line says it all. Several: each names its scene.
      const std::string name = OneLine(batch.scenes[i].path);
      const std::string ending = count == 1 ? "; nothing done" : "";
      if (!problem.unread.empty())
        say("cannot read scene " + name + ": " + ErrorText(problem.unread) + ending);
      else
        say((count == 1 ? "" : name + ": ") + ErrorText(problem.failed.error) + ending);
    }
  if (problems == count && count == 1)
    return false;
  if (problems > 0 && (options.strict || problems == count)) {
    say((problems == count ? "no scene can be cleaned"
                           : "--strict: " + CountOf(problems, "scene") + " cannot be cleaned") +
        std::string("; nothing done"));
    return false;
  }

  return true;
}

// The private work folder and, with --report, the journal's first line;
// false when either cannot be made (nothing done).
bool OpenWork(const Options& options, Batch& batch, Listener& listener) {
  // The work folder beside the report (the same disk as the record), else in
  // the temporary folder.
  {
    std::string folder;
    if (!options.report.empty()) {
      std::error_code ec;
      const fs::path parent = FsPath(options.report).parent_path();
      if (!parent.empty())
        fs::create_directories(parent, ec); // --report creates its folder, as --out-dir does
      folder = parent.empty() ? "." : Utf8Path(parent);
    } else {
      folder = platform::TemporaryFolder();
    }
    // What killed runs left there goes first; a live run's folder stays.
    ReclaimWorkFolders(folder, kWorkPrefix);
    if (!batch.work.Make(folder, kWorkPrefix)) {
      listener.Say("cannot make a work folder in " + OneLine(folder) + ": " + SystemReason(errno) +
                   "; nothing done");
      return false;
    }
  }
  if (!options.report.empty() && !options.dryRun) {
    const std::string path = JournalOf(options.report);
    if (!batch.journal.Create(path, {.report = options.report,
                                     .version = options.version,
                                     .started = batch.started,
                                     .ranIn = batch.ranIn,
                                     .arguments = options.arguments,
                                     .folders = batch.folders})) {
      listener.Say("cannot write the journal " + OneLine(path) + ": " + SystemReason(errno) +
                   "; nothing done");
      return false;
    }
  }

  return true;
}

SceneTask TaskOf(const Options& options, const Batch& batch, size_t i) {
  return {.scene = batch.scenes[i].path,
          .target = OutputOf(options, batch, i),
          .problem = batch.problems[i].failed,
          .files = batch.files[i],
          .checksums = batch.checksums,
          .journal = batch.journal.Open() ? &batch.journal : nullptr};
}

// Unchanged scenes are copied to the output only once some scene had
// something to remove: a mistyped id writes nothing at all.
void CopyUnchanged(const Options& options, const Batch& batch, std::vector<SceneEntry>& entries,
                   size_t reached, Totals& totals, Listener& listener) {
  for (size_t i = 0; i < reached; ++i) {
    Outcome& outcome = entries[i].outcome;
    if (!outcome.copyLater || ResultOf(outcome) != Result::Unchanged)
      continue;
    const std::string& scene = batch.scenes[i].path;
    std::string error;
    const std::string target = OutputOf(options, batch, i);
    std::error_code ec;
    if (!options.outDir.empty())
      fs::create_directories(FsPath(target).parent_path(), ec);
    if (CopyFileAtomically(scene, target, error)) {
      ++totals.written;
      outcome.written = target;
      outcome.after = outcome.before;
      listener.Copied(scene, target);
    } else {
      listener.Say(OneLine(scene) + ": cannot write " + OneLine(target) + ": " + ErrorText(error));
      outcome.failure = Failure::Write;
      outcome.error = "cannot write " + target + ": " + error;
      --totals.unchanged;
      totals.failed.push_back(OneLine(scene));
    }
  }
}

// The ids asked for that no scene read holds.
std::vector<int32_t> Absent(const Options& options, const Totals& totals) {
  std::vector<int32_t> absent;
  if (!options.missing && totals.anyRead)
    for (const int32_t id : options.ids)
      if (totals.found.count(id) == 0 && std::find(absent.begin(), absent.end(), id) == absent.end())
        absent.push_back(id);
  return absent;
}

} // namespace

void Totals::Add(const Options& options, const Outcome& outcome, const std::string& name) {
  held = held || outcome.held;
  anyRead = anyRead || outcome.read;
  found.insert(outcome.found.begin(), outcome.found.end());
  elsewhere.insert(outcome.elsewhere.begin(), outcome.elsewhere.end());
  removed += outcome.written.empty() && !options.dryRun ? 0 : outcome.removed;
  movedUp += outcome.written.empty() && !options.dryRun ? 0 : outcome.movedUp;
  written += outcome.written.empty() ? 0 : 1;
  switch (ClassOf(outcome.failure)) {
  case ExitClass::None: ++(outcome.changed ? changed : unchanged); return;
  case ExitClass::Stopped: stopped.push_back(name); return; // left as it was: not a fault of the scene
  case ExitClass::Fault: fault = true; break;
  case ExitClass::Unusable: moduleUnusable = true; break;
  case ExitClass::SceneFailed: break;
  }
  failed.push_back(name);
}

int ExitStatus(const Totals& totals, int stop, const std::vector<int32_t>& absent) {
  // (a stop's status comes first: the scenes it left are not failures)
  if (stop != 0)
    return platform::StopExitStatus(stop);
  if (totals.moduleUnusable)
    return cli::kBadArguments;
  if (totals.fault || !absent.empty())
    return cli::kFailed;
  if (totals.failed.empty())
    return cli::kDone;
  const bool noneDone = totals.changed + totals.unchanged == 0;
  return noneDone ? cli::kBadArguments : cli::kPartlyDone;
}

int RunBatch(const Options& options, Listener& listener) {
  Batch batch;
  if (!Gather(options, batch, listener))
    return cli::kBadArguments;
  if (!OpenWork(options, batch, listener))
    return cli::kBadArguments;
  const size_t count = batch.scenes.size();
  for (size_t i = 0; i < count; ++i)
    batch.files.push_back({platform::JoinFileName(batch.work.path(), std::to_string(i))});

  // Workers: by default one per core, as long as the scenes in hand fit in
  // the memory available (a model costs about 9 times its file); -j forces.
  cli::JobPlan plan;
  plan.jobs = options.jobs == 0 ? cli::DefaultJobs() : options.jobs;
  // A lone scene too: out of memory inside a call from the module ends only
  // its worker, and the batch still records it and leaves no journal behind.
  plan.isolate = true;
  batch.checksums = !options.report.empty() || cli::JobsRunInProcesses();
  if (options.jobs == 0) {
    plan.memory = platform::AvailableMemory();
    plan.cost = [&](size_t i) { return batch.scenes[i].size * kModelPerFileByte; };
  }
  platform::CatchStopRequests();

  std::vector<SceneEntry> entries(count);
  Totals totals;
  const int self = platform::ProcessId();
  listener.Started(batch.scenes);
  const size_t reached = cli::ForEachInOrder(
      count, plan,
      [&](size_t i) {
        Outcome outcome = CleanSceneInWorker(options, TaskOf(options, batch, i));
        if (platform::ProcessId() != self)
          return Pack(outcome);
        entries[i].outcome = std::move(outcome);
        entries[i].here = true;
        return std::string();
      },
      [&](size_t i, const cli::JobResult& job) {
        SceneEntry& entry = entries[i];
        if (job.ok) {
          if (!entry.here)
            entry.outcome = Unpack(job.data);
          entry.ran = true;
        } else {
          entry.outcome = Recovered(TaskOf(options, batch, i), job);
        }
        const Outcome& outcome = entry.outcome;
        const WorkFiles& files = batch.files[i];
        listener.Done({.index = i,
                       .input = batch.scenes[i],
                       .outcome = outcome,
                       .ran = entry.ran,
                       .answered = job.ok,
                       .refusedBefore = bool(batch.problems[i].failed),
                       .files = files,
                       .workFolder = batch.work.path()});
        platform::RemoveFile(files.Listing());
        platform::RemoveFile(files.Errors());
        if (options.report.empty() || outcome.runsLost)
          platform::RemoveFile(files.Runs());
        totals.Add(options, outcome, OneLine(batch.scenes[i].path));
        batch.journal.Done(batch.scenes[i].path, NameOf(ResultOf(outcome)), outcome.written, outcome.backup);
        return !totals.moduleUnusable; // every other scene would fail alike
      });
  const int stop = platform::StopRequested();
  if (totals.held && !options.dryRun && !totals.moduleUnusable && stop == 0)
    CopyUnchanged(options, batch, entries, reached, totals, listener);
  const std::vector<int32_t> absent = Absent(options, totals);
  int status = ExitStatus(totals, stop, absent);
  listener.Ended({.count = count,
                  .reached = reached,
                  .stop = stop,
                  .totals = totals,
                  .absent = absent,
                  .status = status});
  if (!options.report.empty())
    status = WriteReport({.options = options,
                          .gathered = batch,
                          .entries = entries,
                          .files = batch.files,
                          .reached = reached,
                          .totals = totals,
                          .stop = stop},
                         status, batch.journal, [&listener](std::string_view line) { listener.Say(line); });
  return status;
}

} // namespace standin::clean
