// `standin report`: one HTML page over a project. Every scene is read once as
// it streams (the census's reader: no model, memory independent of its size);
// only the scenes that hold a missing plug-in clean removes then go through
// the clean engine's dry run (clean --missing -n: clean/batch.h), whose
// previews name what would go and what would move up. What was found is a
// ReportData (report_model.h); the page is rendered from it (html.h)
// and written atomically.
#include "clean/batch.h"
#include "clean/inputs.h"
#include "cli/commands.h"
#include "cli/jobs.h"
#include "cli/page/html.h"
#include "cli/page/model.h"
#include "cli/support.h"
#include "cli/terminal/progress.h"
#include "core/atomic_file.h"
#include "platform/platform.h"
#include "scene/world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace standin::cli {

namespace {

namespace fs = std::filesystem;

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  return text;
}

// One scene's census, from a worker: its missing types only, as MessagePack
// (which keeps a name's bytes as they are).
std::string SurveyScene(const std::string& path) {
  nlohmann::json out;
  std::string error;
  std::vector<CensusEntry> entries;
  if (!CensusSceneFile(path, entries, error)) {
    out["error"] = error;
  } else {
    out["missing"] = nlohmann::json::array();
    for (const CensusEntry& e : entries)
      if (!e.known && e.typeId != kNoPluginType)
        out["missing"].push_back(
            {static_cast<int>(e.kind), e.typeId, e.count, e.nodeName, e.beyondReach, e.nodeNameCount});
  }
  const std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(out);
  return std::string(bytes.begin(), bytes.end());
}

void TakeSurvey(const JobResult& job, ReportScene& scene) {
  if (!job.ok) {
    scene.error = job.failure;
    return;
  }
  const nlohmann::json survey = nlohmann::json::from_msgpack(job.data);
  if (survey.contains("error")) {
    scene.error = survey["error"].get<std::string>();
    return;
  }
  scene.read = true;
  for (const nlohmann::json& m : survey["missing"]) {
    MissingType type;
    type.kind = static_cast<CensusKind>(m[0].get<int>());
    type.id = m[1];
    type.count = m[2];
    type.nodeName = m[3].get<std::string>();
    type.beyondReach = m[4];
    type.nodeNameCount = m[5];
    scene.removable = scene.removable || (type.kind != CensusKind::Material && type.count > type.beyondReach);
    scene.missing.push_back(std::move(type));
  }
  // Census order: the dialog's kinds, then the id.
  std::stable_sort(
      scene.missing.begin(), scene.missing.end(), [](const MissingType& a, const MissingType& b) {
        return KindOrder(a.kind) != KindOrder(b.kind) ? KindOrder(a.kind) < KindOrder(b.kind) : a.id < b.id;
      });
}

constexpr const char* kSpeaker = "standin report";

// The dry runs of the scenes that need one, as the clean engine hands them
// over: each scene's preview onto its section of the page, its error lines on
// stderr in the report's own name, its progress line.
class DryRuns final : public clean::Listener {
public:
  DryRuns(ReportData& data, const std::vector<size_t>& scenes, Progress& progress)
      : data_(data), scenes_(scenes), progress_(progress) {}

  void Say(std::string_view line) override {
    progress_.Clear();
    std::cerr << kSpeaker << ": " << line << '\n';
    progress_.Show();
    if (firstError_.empty())
      firstError_ = std::string(line);
  }
  void Started(const std::vector<clean::SceneInput>&) override {}
  void Done(const clean::SceneDone& done) override {
    ReportScene& scene = data_.scenes[scenes_[done.index]];
    const clean::Outcome& outcome = done.outcome;
    const std::string name = OneLine(scene.path);
    const bool failed = outcome.failure != clean::Failure::None;
    progress_.Done(done.index, name, scene.size);
    progress_.Clear();
    if (done.ran && !outcome.textLost && !done.refusedBefore)
      CopyLines(done.files.Errors());
    else if (!done.answered || (outcome.textLost && failed))
      std::cerr << kSpeaker << ": " << name << ": " << ErrorText(outcome.error) << '\n';
    if (outcome.textLost)
      std::cerr << kSpeaker << ": " << name
                << ": its error lines could not be kept in the temporary folder: " << OneLine(outcome.lostWhy)
                << '\n';
    progress_.Show();
    DryRun& run = scene.dryRun;
    if (outcome.preview) {
      const clean::Preview& preview = *outcome.preview;
      run.made = preview.made;
      run.removed = preview.removed;
      run.movedUp = preview.movedUp;
      run.gone = preview.gone;
      run.goneCut = preview.goneCut;
      run.moves = preview.moves;
      run.movesCut = preview.movesCut;
    }
    if (failed) {
      run.error = outcome.error;
      if (firstError_.empty())
        firstError_ = outcome.error;
    }
  }
  void Copied(const std::string&, const std::string&) override {}
  void Ended(const clean::BatchEnd&) override {}

  // What the first scene that failed said (or the batch, before any work).
  const std::string& FirstError() const { return firstError_; }

private:
  // A worker's error lines onto stderr.
  static void CopyLines(const std::string& path) {
    std::ifstream in(platform::FsPath(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
      std::cerr << line << '\n';
  }

  ReportData& data_;
  const std::vector<size_t>& scenes_; // the dry runs' scenes in data_.scenes
  Progress& progress_;
  std::string firstError_;
};

// The dry runs of `clean --missing -n` over `needed` (indexes into
// data.scenes), in this process and its workers; answers clean's status.
int RunDryRuns(const ReportOptions& o, ReportData& data, const std::vector<size_t>& needed) {
  clean::Options dry;
  for (const size_t i : needed)
    dry.scenes.push_back(data.scenes[i].path);
  dry.includeBackups = true; // the report reads every scene the census read
  dry.missing = true;
  dry.dryRun = true;
  dry.quiet = true;
  dry.preview = true;
  dry.module = o.module;
  dry.jobs = o.jobs;
  dry.version = o.version;
  dry.speaker = kSpeaker;
  uint64_t bytes = 0;
  for (const size_t i : needed)
    bytes += data.scenes[i].size;
  Progress progress("dry runs", needed.size(), bytes, o.quiet);
  DryRuns runs(data, needed, progress);
  const int status = clean::RunBatch(dry, runs);
  for (const size_t i : needed)
    if (DryRun& run = data.scenes[i].dryRun; !run.made && run.error.empty())
      run.error = "no dry run" + (runs.FirstError().empty() ? "" : ": " + runs.FirstError());
  return status;
}

} // namespace

int Report(const ReportOptions& o) {
  const auto say = [&](const std::string& text) { std::cerr << kSpeaker << ": " << text << '\n'; };
  ReportData data;
  data.made = NowUtc();
  data.version = o.version;
  data.arguments = o.arguments;
  data.named = o.scenes;
  if (!o.filesFrom.empty())
    data.named.push_back("--files-from " + o.filesFrom);

  // The scenes, as census and clean gather them (backups read as what they are).
  std::vector<clean::SceneInput> inputs;
  std::vector<clean::SkippedInput> skipped;
  {
    clean::InputRequest request;
    request.named = o.scenes;
    request.filesFrom = o.filesFrom;
    request.nulSeparated = o.nulSeparated;
    request.includeBackups = true;
    request.notScenes.push_back(o.output);
    std::string error;
    if (!clean::GatherScenes(request, inputs, skipped, error)) {
      say(ErrorText(error) + "; nothing written");
      return kBadArguments;
    }
  }
  for (const clean::SkippedInput& s : skipped) {
    if (!o.quiet)
      say("note: " + OneLine(s.path) + " is passed over: " + OneLine(s.reason));
    data.passedOver.push_back({s.path, s.reason});
  }
  for (const clean::SceneInput& input : inputs)
    for (const std::string& other : input.alsoNamed) {
      if (!o.quiet)
        say("note: " + OneLine(other) + " is the same file as " + OneLine(input.path) + "; read once");
      data.sameFile.push_back({other, input.path});
    }
  if (inputs.empty()) {
    say("no scene to read (name scene files or folders, or --files-from); nothing written");
    return kBadArguments;
  }
  // The page is never written over a scene, and a page that cannot be
  // written is said before any work.
  for (const clean::SceneInput& input : inputs)
    if (SameFile(o.output, input.path)) {
      say("-o " + OneLine(o.output) + " would write over the scene " + OneLine(input.path) +
          "; nothing written");
      return kBadArguments;
    }
  if (const std::string why = CheckWritable(o.output, true); !why.empty()) {
    say("cannot write " + OneLine(o.output) + ": " + ErrorText(why) + "; nothing written");
    return kBadArguments;
  }
  platform::CatchStopRequests();
  const auto stopped = [&]() {
    const int stop = platform::StopRequested();
    say("stopped by " + platform::StopName(stop) + "; nothing written");
    return platform::StopExitStatus(stop);
  };

  // Every scene once, streamed.
  data.scenes.resize(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    data.scenes[i].path = inputs[i].path;
    data.scenes[i].size = inputs[i].size;
    data.bytes += inputs[i].size;
  }
  {
    Progress progress("report", inputs.size(), data.bytes, o.quiet);
    ForEachInOrder(
        inputs.size(), o.jobs == 0 ? DefaultJobs() : o.jobs,
        [&](size_t i) { return inputs[i].error.empty() ? SurveyScene(inputs[i].path) : std::string(); },
        [&](size_t i, const JobResult& job) {
          ReportScene& scene = data.scenes[i];
          progress.Done(i, OneLine(scene.path), scene.size);
          if (!inputs[i].error.empty())
            scene.error = inputs[i].error;
          else
            TakeSurvey(job, scene);
          if (!scene.read) {
            progress.Clear();
            say((job.answerLost != 0 ? "scene " + OneLine(scene.path) + ": "
                                     : "cannot read scene " + OneLine(scene.path) + ": ") +
                ErrorText(scene.error));
          }
          progress.Show();
          return true;
        });
  }
  if (platform::StopRequested() != 0)
    return stopped();
  const size_t unreadable = static_cast<size_t>(
      std::count_if(data.scenes.begin(), data.scenes.end(), [](const ReportScene& s) { return !s.read; }));
  if (unreadable == data.scenes.size()) {
    say(std::string(unreadable == 1 ? "the scene could not be read" : "no scene could be read") +
        "; nothing written");
    return kBadArguments;
  }

  // The dry runs, of the scenes that need one.
  std::vector<size_t> needed;
  for (size_t i = 0; i < data.scenes.size(); ++i)
    if (data.scenes[i].read && data.scenes[i].removable)
      needed.push_back(i);
  const int cleanStatus = needed.empty() ? kDone : RunDryRuns(o, data, needed);
  if (platform::StopRequested() != 0)
    return stopped();
  data.plugins = SummarisePlugins(data.scenes);
  const ProjectFigures figures = CountFigures(data);
  const ProjectTotals& t = figures.totals;
  if (t.dryRunsFailed == needed.size() && t.dryRunsFailed > 0)
    data.dryRunNote = "No dry run could be made (" + data.scenes[needed[0]].dryRun.error +
                      "): the counts of what clean --missing would remove are missing from this page.";
  const std::string page = RenderReportHtml(data, figures);
  std::error_code ec;
  if (const fs::path parent = fs::path(o.output).parent_path(); !parent.empty())
    fs::create_directories(parent, ec);
  std::string error;
  if (!WriteFileAtomically(o.output, page, error)) {
    say("cannot write " + OneLine(o.output) + ": " + ErrorText(error));
    return kBadArguments;
  }

  std::cout << OneLine(o.output) << ": " << CountOf(t.read, "scene") << " read"
            << (t.unreadable > 0 ? " (" + std::to_string(t.unreadable) + " could not be)" : "") << ", "
            << t.withMissing << " with missing plug-ins, "
            << CountOf(data.plugins.size(), "missing plug-in id") << "; clean --missing would remove "
            << CountOf(t.removed, "node") << " and move up " << CountOf(t.movedUp, "object");
  if (t.dryRunsFailed > 0)
    std::cout << " (" << t.dryRunsFailed << " dry " << (t.dryRunsFailed == 1 ? "run" : "runs") << " failed)";
  if (t.dryRunsFound > 0)
    std::cout << " (in " << CountOf(t.dryRunsFound, "scene") << " the dry run found a fault)";
  std::cout << "; " << SizeText(page.size()) << " written\n";

  // 1 a dry run found a fault (the module broke the host's rules, or
  // instances would be left); 3 some scenes could not be read or dry-run
  // (named); 0 all done.
  if (cleanStatus == kFailed)
    return kFailed;
  return t.unreadable > 0 || t.dryRunsFailed > 0 ? kPartlyDone : kDone;
}

} // namespace standin::cli
