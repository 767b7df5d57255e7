// `standin clean`: per scene, one removal run through the plug-in's dialog
// for each plug-in asked for (as a person would: open, choose Remove Plugin,
// the kind, the scope, the check boxes and the identifier, press Process,
// with the warning off), a report of every node that went and every object
// that moved up instead, named from the run's own undo step and checked
// against the scene, a re-scan of the result, and the cleaned scene written
// atomically. Files run in parallel processes with -j (cli/jobs.h).
#include "cli/clean_report.h"
#include "cli/commands.h"
#include "cli/jobs.h"
#include "cli/support.h"
#include "core/breach.h"
#include "platform/platform.h"
#include "runtime/host.h"
#include "scene/world.h"
#include "script/script.h"
#include "ui/gui.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using platform::FsPath;

// Element ids of the dialog.
constexpr int32_t kProcess = 1002;
constexpr int32_t kPluginId = 1005;
constexpr int32_t kPluginType = 5006;
constexpr int32_t kScope = 5007;
constexpr int32_t kAction = 5008;
constexpr int32_t kWarn = 5009;
constexpr int32_t kKeepLayerShaders = 5010;
constexpr int32_t kActionRemove = 2;

constexpr const char* kReportFormat = "standin-clean/1";

// The scopes the dialog offers per plug-in kind.
bool ScopeOffered(int32_t type, int32_t scope) {
  static const std::vector<int32_t> kScopes[] = {{0, 1, 2}, {0, 2}, {0, 1, 2}, {0}};
  return type >= 0 && type <= 3 &&
         std::find(kScopes[type].begin(), kScopes[type].end(), scope) != kScopes[type].end();
}

std::string OutputOf(const CleanOptions& o, const std::string& scene) {
  if (o.inPlace)
    return scene;
  if (!o.output.empty())
    return o.output;
  if (!o.outDir.empty())
    return platform::Utf8Path(FsPath(o.outDir) / FsPath(scene).filename());
  return {};
}

std::string ArgumentChecks(const CleanOptions& o) {
  if (!o.missing && o.ids.empty())
    return "say which plug-ins to remove: --id N (repeatable) or --missing (see 'standin census')";
  if (o.type && !ScopeOffered(*o.type, o.scope))
    return "--scope " + std::to_string(o.scope) + " is not offered for --type " + kKindNames[*o.type] +
           " (the dialog offers " +
           (*o.type == 1   ? "0 and 2"
            : *o.type == 3 ? "only 0"
                           : "0, 1 and 2") +
           ")";
  if (!o.type && o.scope != 0)
    return "--scope " + std::to_string(o.scope) + " needs --type: the dialog offers other scopes per kind";
  if (o.keepLayerShaders && o.type && *o.type != 1)
    return "--keep-layer-shaders applies to --type shader only";
  const bool many = o.scenes.size() > 1;
  if (!o.output.empty() && many)
    return "-o names one output file; with " + std::to_string(o.scenes.size()) +
           " scenes use --out-dir DIR or --in-place";
  if (o.inPlace && (!o.output.empty() || !o.outDir.empty()))
    return "--in-place writes over each scene; it does not go with -o or --out-dir";
  if (!o.dryRun && !o.inPlace && o.output.empty() && o.outDir.empty())
    return std::string("say where the cleaned scene") + (many ? "s go" : " goes") + ": " +
           (many ? "" : "-o OUT.json, ") + "--out-dir DIR or --in-place (or --dry-run to write nothing)";
  std::error_code ec;
  if (!o.outDir.empty() && fs::exists(FsPath(o.outDir), ec) && !fs::is_directory(FsPath(o.outDir), ec))
    return "--out-dir " + o.outDir + " is not a folder";
  // The same scene twice would clean the cleaned file and lose the original.
  for (size_t i = 0; i < o.scenes.size(); ++i)
    for (size_t j = i + 1; j < o.scenes.size(); ++j)
      if (SameFile(o.scenes[i], o.scenes[j]))
        return "the scene " + o.scenes[j] + " is named twice";
  if (!o.report.empty())
    for (const std::string& scene : o.scenes)
      if (SameFile(o.report, scene))
        return "--report " + o.report + " would write over the scene " + scene;
  if (o.inPlace || (o.dryRun && o.output.empty() && o.outDir.empty()))
    return {};
  std::map<std::string, std::string> targets; // output -> input
  for (const std::string& scene : o.scenes) {
    const std::string out = OutputOf(o, scene);
    if (SameFile(out, scene))
      return (!o.output.empty() ? "-o " : "--out-dir ") + (o.output.empty() ? o.outDir : o.output) +
             " would write over the scene " + scene +
             "; add --in-place to replace it (the original is kept as " + scene + ".bak)";
    if (!o.report.empty() && SameFile(out, o.report))
      return "--report " + o.report + " is also where the scene " + scene + " would be written";
    for (const auto& [other, from] : targets)
      if (SameFile(out, other))
        return "the scenes " + from + " and " + scene + " would both be written to " + out;
    targets.emplace(out, scene);
  }
  return {};
}

// Every output checked before any work: a problem found after an hour of
// cleaning is a problem found too late.
std::string OutputChecks(const CleanOptions& o) {
  auto check = [](const std::string& path, bool folderMayBeMissing) -> std::string {
    const std::string why = CheckWritable(path, folderMayBeMissing);
    return why.empty() ? why : "cannot write " + path + ": " + why;
  };
  if (!o.report.empty())
    if (std::string why = check(o.report, false); !why.empty())
      return why;
  if (o.dryRun)
    return {};
  for (const std::string& scene : o.scenes) {
    // A scene that cannot be read is reported in its turn; the others go on.
    if (std::error_code ec; o.inPlace && !fs::exists(FsPath(scene), ec))
      continue;
    if (std::string why = check(OutputOf(o, scene), !o.outDir.empty()); !why.empty())
      return why;
  }
  return {};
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
  press.id = kProcess;
  const bool shader = target.kind == CensusKind::Shader;
  const bool done =
      Step(open, "to open", error) && Step(Set(kAction, kActionRemove), "the action Remove Plugin", error) &&
      Step(Set(kPluginType, PluginKindOf(target.kind)), "the plug-in type", error) &&
      Step(Set(kScope, o.scope), "the scope", error) &&
      Step(Set(kWarn, 0), "to switch the warning off", error) &&
      Step(Set(kKeepLayerShaders, shader && o.keepLayerShaders ? 1 : 0), "the layer shader option", error) &&
      Step(Set(kPluginId, target.id), "the plug-in id", error);
  if (!done)
    return false;
  // The field could clamp the identifier into limits: then another plug-in
  // would be removed.
  for (const ElementInfo& e : OpenDialogElements())
    if (e.id == kPluginId && e.value != static_cast<double>(target.id)) {
      error = "the dialog's Plugin ID field does not take " + std::to_string(target.id);
      return false;
    }
  return Step(press, "Process", error);
}

Counts CensusCounts() {
  Counts counts;
  for (const CensusEntry& entry : standin::Census())
    counts[KindId{CensusKindName(entry.kind), entry.typeId}] = entry.count;
  return counts;
}

// What one scene's work answers, handed back (from another process with -j)
// as MessagePack.
struct FileOutcome {
  int status = kDone;
  std::string result = "unchanged"; // "changed", "unchanged", "failed"
  bool held = false;                // it held an instance of an id asked for
  bool moduleUnusable = false;
  bool unreadable = false;
  bool copyLater = false;                              // unchanged: a copy is due when any scene changes
  std::string out, err;                                // its report lines, its error and host lines
  std::set<std::pair<std::string, int32_t>> elsewhere; // ids asked for, met as another kind
  size_t removed = 0;
  size_t movedUp = 0; // objects kept that moved up into a removed one's place
  Counts removedPerKind;
  Json entry;
};

void to_json(Json& j, const FileOutcome& f) {
  Json elsewhere = Json::array();
  for (const auto& [kind, id] : f.elsewhere)
    elsewhere.push_back(Json{{"kind", kind}, {"id", id}});
  j = Json{{"status", f.status},
           {"result", f.result},
           {"held", f.held},
           {"module", f.moduleUnusable},
           {"unreadable", f.unreadable},
           {"copyLater", f.copyLater},
           {"out", f.out},
           {"err", f.err},
           {"elsewhere", elsewhere},
           {"removed", f.removed},
           {"movedUp", f.movedUp},
           {"perKind", CountsJson(f.removedPerKind)},
           {"entry", f.entry}};
}

void from_json(const Json& j, FileOutcome& f) {
  f.status = j.at("status");
  f.result = j.at("result");
  f.held = j.at("held");
  f.moduleUnusable = j.at("module");
  f.unreadable = j.at("unreadable");
  f.copyLater = j.at("copyLater");
  f.out = j.at("out");
  f.err = j.at("err");
  for (const Json& e : j.at("elsewhere"))
    f.elsewhere.emplace(e.at("kind"), e.at("id"));
  f.removed = j.at("removed");
  f.movedUp = j.at("movedUp");
  for (const Json& e : j.at("perKind"))
    f.removedPerKind[KindId{e.at("kind"), e.at("id")}] = e.at("count");
  f.entry = j.at("entry");
}

// The plug-ins to remove from the loaded scene, in the dialog's kind order;
// notes the ids asked for that occur only as another kind.
std::vector<Target> TargetsOf(const CleanOptions& o, FileOutcome& f) {
  std::vector<Target> targets;
  for (const CensusEntry& entry : standin::Census()) {
    const bool kindOk = !o.type || PluginKindOf(entry.kind) == *o.type;
    const bool asked = o.missing ? !entry.known : std::count(o.ids.begin(), o.ids.end(), entry.typeId) > 0;
    if (asked && kindOk && entry.count > 0)
      targets.push_back({entry.kind, entry.typeId});
    else if (asked && !kindOk && !o.missing)
      f.elsewhere.emplace(CensusKindName(entry.kind), entry.typeId);
  }
  std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    return PluginKindOf(a.kind) != PluginKindOf(b.kind) ? PluginKindOf(a.kind) < PluginKindOf(b.kind)
                                                        : a.id < b.id;
  });
  return targets;
}

FileOutcome CleanOne(const CleanOptions& o, const std::string& scene) {
  FileOutcome f;
  f.entry["file"] = scene;
  const std::string name = OneLine(scene);
  auto fail = [&](int status, const std::string& error) {
    f.status = std::max(f.status, status);
    f.result = "failed";
    f.err += "standin clean: " + name + ": " + error + '\n';
    f.entry["result"] = "failed";
    f.entry["error"] = error;
    return f;
  };
  auto unreadable = [&](const std::string& error) {
    f.status = kBadArguments;
    f.result = "failed";
    f.unreadable = true;
    f.err += "standin clean: cannot read scene " + name + ": " + ErrorText(error) + '\n';
    f.entry["result"] = "failed";
    f.entry["error"] = "cannot read scene: " + error;
    return f;
  };
  std::string error;
  const size_t breachesBefore = BreachCount();
  // Before the host: what it prints while it goes is the file's too.
  HostPrintsTo prints([&f](std::string_view line) { f.err += std::string(line) + '\n'; }, !o.verbose,
                      o.quiet);
  Host host;
  if (!LoadScene(scene, error)) // streamed: the file's text is never held whole
    return unreadable(error);
  const std::vector<Target> targets = TargetsOf(o, f);
  f.held = !targets.empty();
  const char* verb = o.dryRun ? "would remove" : "removed";
  const char* moveVerb = o.dryRun ? "would move up" : "moved up";
  if (targets.empty()) {
    f.out +=
        name + ": nothing to remove (" +
        (o.missing ? std::string("its registry knows every plug-in it uses") : "none of the ids asked for") +
        ")\n";
    f.entry["result"] = "unchanged";
    f.entry["runs"] = Json::array();
    f.copyLater = !o.inPlace && !o.dryRun;
    return f;
  }
  if (!host.LoadModule(o.module)) {
    f.moduleUnusable = true;
    return fail(kBadArguments, host.Error());
  }

  // One removal run per plug-in; each run's own undo step names what went.
  const Counts start = CensusCounts();
  Json runs = Json::array();
  std::vector<std::string> blocks;
  Counts recorded;                   // every node the runs' undo steps say went
  Counts kept;                       // every object they say moved up instead
  Parents parents = ObjectParents(); // before the next run
  for (const Target& target : targets) {
    const std::string kind = CensusKindName(target.kind);
    const size_t found = CountIn(CensusCounts(), kind, target.id);
    const size_t stepsBefore = UndoStepCount();
    const bool ran = RemoveThroughDialog(o, target, error);
    CheckUndoBrackets();
    if (!ran)
      return fail(kFailed,
                  kind + " " + std::to_string(target.id) + ": " + ErrorText(error) + "; nothing written");
    std::vector<StepNode> nodes;
    for (size_t step = stepsBefore; step < UndoStepCount(); ++step) {
      std::vector<StepNode> more = UndoStepNodes(step);
      nodes.insert(nodes.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    size_t removed = 0;
    Counts perKind, movedPerKind;
    std::string lines, moveLines;
    Json nodesJson = Json::array(), movesJson = Json::array();
    std::set<const OxNode*> claimed;
    for (const StepNode& node : nodes) {
      if (node.change == StepChange::MovedUp) {
        ++movedPerKind[KindId{node.kind, node.type}];
        ++kept[KindId{node.kind, node.type}];
        claimed.insert(node.node);
        moveLines += NodeLine(node);
        movesJson.push_back(NodeJson(node));
        continue;
      }
      ++perKind[KindId{node.kind, node.type}];
      ++recorded[KindId{node.kind, node.type}];
      if (node.kind == kind && node.type == target.id)
        ++removed;
      lines += NodeLine(node);
      nodesJson.push_back(NodeJson(node));
    }
    // The objects under another parent now must be those the step says
    // moved up: a claim the scene does not bear out is no report.
    const std::set<const OxNode*> moved = NewParents(parents);
    if (&target != &targets.back()) {
      parents = Parents(); // one image at a time
      parents = ObjectParents();
    }
    if (moved != claimed)
      return fail(kFailed, kind + " " + std::to_string(target.id) + ": " + CountOf(moved.size(), "object") +
                               " of the scene moved but the undo step records " +
                               CountOf(claimed.size(), "move") + " up; nothing written");
    size_t movedUp = 0;
    for (const auto& [key, count] : movedPerKind)
      movedUp += count;
    std::string block = name + ": " + verb + " " + std::to_string(removed) + " of " + CountOf(found, kind) +
                        " of plug-in " + std::to_string(target.id) + '\n' + lines + moveLines;
    if (perKind.size() > 1)
      block += std::string("  ") + verb + " per kind and id: " + PerKindAndId(perKind) + '\n';
    if (movedUp > 0)
      block += std::string("  ") + moveVerb + " instead of going: " + PerKindAndId(movedPerKind) + '\n';
    blocks.push_back(std::move(block));
    runs.push_back(Json{{"kind", kind},
                        {"id", target.id},
                        {"found", found},
                        {"removed", removed},
                        {"movedUp", movedUp},
                        {"left", 0},
                        {"nodes", std::move(nodesJson)},
                        {"moves", std::move(movesJson)}});
  }
  const Counts after = CensusCounts();
  host.Unload(); // the scene stays until `host` ends: it is saved below

  // What the undo steps record as gone must be what the scene lost, node for
  // node; the objects they moved up are still there and count as kept.
  Counts lost;
  for (const auto& [key, count] : start)
    if (const size_t now = CountIn(after, key.kind, key.id); now < count)
      lost[key] = count - now;
  if (lost != recorded)
    return fail(kFailed, "the scene lost " + (lost.empty() ? std::string("nothing") : PerKindAndId(lost)) +
                             " but the undo steps record " +
                             (recorded.empty() ? std::string("nothing") : PerKindAndId(recorded)) +
                             "; nothing written");
  if (const size_t breaches = BreachCount() - breachesBefore; breaches > 0)
    return fail(kFailed, std::to_string(breaches) +
                             (breaches == 1 ? " contract breach" : " contract breaches") +
                             " during the removal; nothing written");

  // The re-scan: what is left of each plug-in, and why.
  for (size_t i = 0; i < targets.size(); ++i) {
    const std::string kind = CensusKindName(targets[i].kind);
    const std::string id = std::to_string(targets[i].id);
    const size_t left = CountIn(after, kind, targets[i].id);
    runs[i]["left"] = left;
    f.out += blocks[i];
    if (left == 0) {
      f.out += "  re-scan: no " + kind + " of plug-in " + id + " left\n";
      continue;
    }
    f.out += "  re-scan: " + CountOf(left, kind) + " of plug-in " + id + " left";
    if (o.keepLayerShaders && targets[i].kind == CensusKind::Shader) {
      f.out += " (--keep-layer-shaders keeps those inside layer shaders)\n";
    } else if (o.scope != 0) {
      f.out += " (outside the selection that --scope " + std::to_string(o.scope) + " works on)\n";
    } else {
      f.out += " (the removal did not reach them)\n";
      f.err += "standin clean: " + name + ": " + CountOf(left, kind) + " of plug-in " + id +
               " left after the removal\n";
      f.status = kFailed;
    }
  }
  for (const auto& [key, count] : recorded)
    f.removed += count;
  for (const auto& [key, count] : kept)
    f.movedUp += count;
  f.removedPerKind = recorded;
  if (targets.size() > 1) {
    f.out += "  in all: " + std::string(verb) + " " + CountOf(f.removed, "node") + ": " +
             PerKindAndId(recorded) + '\n';
    if (f.movedUp > 0)
      f.out += "  in all: " + std::string(moveVerb) + " " + CountOf(f.movedUp, "object") + ": " +
               PerKindAndId(kept) + '\n';
  }
  const bool changed = f.removed + f.movedUp > 0;
  f.entry["result"] = f.status == kDone ? (changed ? "changed" : "unchanged") : "failed";
  f.result = f.entry["result"];
  f.entry["runs"] = std::move(runs);
  f.entry["removed"] = CountsJson(recorded);
  f.entry["movedUp"] = CountsJson(kept);

  if (o.dryRun) {
    f.out += "  dry run: nothing written\n";
    return f;
  }
  if (!changed) {
    f.copyLater = !o.inPlace;
    if (o.inPlace)
      f.out += "  unchanged: not written\n";
    return f;
  }
  const std::string target = OutputOf(o, scene);
  std::string backup;
  if (o.inPlace && !KeepBackup(scene, backup, error))
    return fail(kBadArguments, "cannot keep a backup: " + ErrorText(error) + "; the scene is left as it was");
  if (!o.outDir.empty()) {
    std::error_code ec;
    fs::create_directories(FsPath(o.outDir), ec);
  }
  if (!SaveSceneAtomically(target, {.pretty = o.pretty}, error)) {
    if (!backup.empty())
      platform::RemoveFile(backup);
    return fail(kBadArguments, "cannot write " + OneLine(target) + ": " + ErrorText(error) +
                                   (o.inPlace ? "; the scene is left as it was" : ""));
  }
  f.entry["written"] = target;
  f.out += "  saved " + OneLine(target);
  if (o.inPlace) {
    f.entry["backup"] = backup;
    f.out += " (the original is kept as " + OneLine(backup) + ")";
  }
  f.out += '\n';
  return f;
}

std::string AskedFor(const CleanOptions& o) {
  if (o.missing)
    return std::string("a plug-in that its registry does not know") +
           (o.type ? std::string(" (of kind ") + kKindNames[*o.type] + ")" : "");
  std::string ids;
  for (size_t i = 0; i < o.ids.size(); ++i)
    ids += (i == 0 ? "" : i + 1 == o.ids.size() ? " or " : ", ") + std::to_string(o.ids[i]);
  return std::string("an instance of ") + (o.type ? std::string(kKindNames[*o.type]) + " " : "") +
         "plug-in " + ids;
}

} // namespace

int Clean(const CleanOptions& o) {
  if (const std::string problem = ArgumentChecks(o); !problem.empty()) {
    std::cerr << "standin clean: " << OneLine(problem) << '\n';
    return kBadArguments;
  }
  if (const std::string problem = OutputChecks(o); !problem.empty()) {
    std::cerr << "standin clean: " << OneLine(problem) << "; nothing done\n";
    return kBadArguments;
  }
  const bool colour = ColourWanted(STDERR_FILENO);
  const size_t count = o.scenes.size();
  std::vector<FileOutcome> outcomes;
  outcomes.reserve(count);
  bool moduleUnusable = false;
  ForEachInOrder(
      count, o.jobs == 0 ? DefaultJobs() : o.jobs,
      [&](size_t i) {
        // MessagePack keeps names' bytes as they are (json would not).
        const std::vector<uint8_t> bytes = Json::to_msgpack(Json(CleanOne(o, o.scenes[i])));
        return std::string(bytes.begin(), bytes.end());
      },
      [&](size_t i, const JobResult& job) {
        FileOutcome f;
        if (job.ok) {
          f = Json::from_msgpack(job.data).get<FileOutcome>();
        } else {
          f.status = kFailed;
          f.result = "failed";
          f.err = "standin clean: " + OneLine(o.scenes[i]) + ": " + job.failure + '\n';
          f.entry = Json{{"file", o.scenes[i]}, {"result", "failed"}, {"error", job.failure}};
        }
        if (count > 1 && !o.quiet)
          std::cerr << "clean: [" << i + 1 << "/" << count << "] " << OneLine(o.scenes[i]) << '\n';
        // The errors in red on a terminal; the host's lines as they are.
        size_t at = 0;
        while (at < f.err.size()) {
          const size_t end = f.err.find('\n', at);
          const std::string line = f.err.substr(at, end - at);
          std::cerr << Paint(line, "31", colour && line.rfind("standin clean: ", 0) == 0) << '\n';
          at = end == std::string::npos ? f.err.size() : end + 1;
        }
        std::cout << f.out;
        std::cout.flush();
        std::cerr.flush();
        moduleUnusable = f.moduleUnusable;
        outcomes.push_back(std::move(f));
        return !moduleUnusable; // every other file would fail alike
      });

  int status = kDone;
  bool held = false, anyRead = false;
  size_t changed = 0, unchanged = 0, written = 0, removed = 0, movedUp = 0;
  std::vector<std::string> failed;
  std::set<std::pair<std::string, int32_t>> elsewhere;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const FileOutcome& f = outcomes[i];
    status = std::max(status, f.status);
    held = held || f.held;
    anyRead = anyRead || !f.unreadable;
    removed += f.removed;
    movedUp += f.movedUp;
    elsewhere.insert(f.elsewhere.begin(), f.elsewhere.end());
    if (f.result == "failed")
      failed.push_back(OneLine(o.scenes[i]));
    else if (f.result == "changed")
      ++changed;
    else
      ++unchanged;
    written += f.entry.contains("written") ? 1 : 0;
  }
  // Unchanged scenes are copied to the output only once some scene had
  // something to remove: a mistyped id writes nothing at all.
  if (held && !o.dryRun && !moduleUnusable)
    for (size_t i = 0; i < outcomes.size(); ++i) {
      FileOutcome& f = outcomes[i];
      if (!f.copyLater)
        continue;
      std::string error;
      const std::string target = OutputOf(o, o.scenes[i]);
      std::error_code ec;
      if (!o.outDir.empty())
        fs::create_directories(FsPath(o.outDir), ec);
      if (CopyFileAtomically(o.scenes[i], target, error)) {
        ++written;
        f.entry["written"] = target;
        std::cout << OneLine(o.scenes[i]) << ": copied unchanged to " << OneLine(target) << '\n';
      } else {
        std::cerr << "standin clean: " << OneLine(o.scenes[i]) << ": cannot write " << OneLine(target) << ": "
                  << ErrorText(error) << '\n';
        status = std::max(status, kBadArguments);
        f.entry["result"] = "failed";
        f.entry["error"] = "cannot write " + target + ": " + error;
        --unchanged;
        failed.push_back(OneLine(o.scenes[i]));
      }
    }
  if (moduleUnusable)
    return kBadArguments;
  if (!held && anyRead) {
    std::string hint;
    for (const auto& [kind, id] : elsewhere)
      hint += (hint.empty() ? "" : ", ") + std::to_string(id) + " is a " + kind;
    const bool someUnread =
        std::any_of(outcomes.begin(), outcomes.end(), [](const auto& f) { return f.unreadable; });
    std::cerr << "standin clean: no scene " << (someUnread ? "that could be read " : "") << "holds "
              << AskedFor(o) << "; nothing written."
              << (hint.empty() ? "" : " (" + hint + ": drop --type or name that kind.)")
              << " 'standin census SCENE...' lists the plug-ins each scene carries.\n";
    status = std::max(status, kFailed);
  }
  if (count > 1) {
    std::string summary = "summary: " + CountOf(count, "file") + ": " + std::to_string(changed) +
                          " changed, " + std::to_string(unchanged) + " unchanged, " +
                          std::to_string(failed.size()) + " failed";
    if (!failed.empty()) {
      summary += " (";
      for (size_t i = 0; i < failed.size(); ++i)
        summary += (i == 0 ? "" : ", ") + failed[i];
      summary += ")";
    }
    summary += std::string("; ") + (o.dryRun ? "would remove " : "removed ") + CountOf(removed, "node");
    if (movedUp > 0)
      summary += std::string("; ") + (o.dryRun ? "would move up " : "moved up ") + CountOf(movedUp, "object");
    summary += o.dryRun       ? "; dry run: nothing written"
               : written == 0 ? "; nothing written"
                              : "; " + CountOf(written, "file") + " written";
    std::cout << summary << '\n';
  }

  if (!o.report.empty()) {
    Json report;
    report["format"] = kReportFormat;
    report["dryRun"] = o.dryRun;
    Json files = Json::array();
    for (const FileOutcome& f : outcomes)
      files.push_back(f.entry);
    report["files"] = std::move(files);
    report["summary"] =
        Json{{"changed", changed}, {"unchanged", unchanged}, {"failed", failed.size()}, {"removed", removed},
             {"movedUp", movedUp}, {"written", written},     {"exitStatus", status}};
    std::string error;
    if (!WriteFileAtomically(o.report, ReportText(report), error)) {
      std::cerr << "standin clean: cannot write the report " << OneLine(o.report) << ": " << ErrorText(error)
                << '\n';
      status = std::max(status, kBadArguments);
    }
  }
  return status;
}

} // namespace standin::cli
