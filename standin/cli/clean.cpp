// `standin clean`: the clean engine (clean/batch.h) over the scenes named,
// shown on the terminal: each scene's listing (with -q its one line) on
// stdout in argument order, its error lines on stderr, the progress line, the
// ids no scene holds and, over many scenes, a summary.
#include "clean/batch.h"
#include "cli/commands.h"
#include "cli/support.h"
#include "cli/terminal/progress.h"
#include "platform/platform.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

namespace standin::cli {
namespace {

using clean::Failure;
using clean::Result;
using platform::FsPath;

constexpr const char* kSpeaker = "standin clean";

// What was asked for, as a person reads it.
std::string AskedFor(const CleanOptions& options, const std::vector<int32_t>& ids) {
  if (options.missing) { // what --missing takes: never a material, nor type id 0
    const std::string kinds =
        options.type ? DialogKindName(*options.type) : "tag, shader, object or videopost";
    return (kinds[0] == 'o' ? "an " : "a ") + kinds +
           " of a plug-in that its registry does not know, where Orphanex can reach it";
  }
  std::string list;
  for (size_t i = 0; i < ids.size(); ++i)
    list += (i == 0 ? "" : i + 1 == ids.size() ? " or " : ", ") + std::to_string(ids[i]);
  return std::string("an instance of ") +
         (options.type ? std::string(DialogKindName(*options.type)) + " " : "") + "plug-in " + list;
}

// Copies a worker's file to a stream (its own error lines painted on a
// terminal).
void CopyOut(const std::string& path, std::ostream& to, bool paint) {
  std::ifstream in(FsPath(path), std::ios::binary);
  const std::string own = std::string(kSpeaker) + ": ";
  std::string line;
  while (std::getline(in, line))
    to << (paint ? Paint(line, "31", line.rfind(own, 0) == 0) : line) << '\n';
}

// A scene's outcome in one line, as -q prints it.
std::string OutcomeLine(const CleanOptions& options, const std::string& name, const clean::SceneDone& scene) {
  const clean::Outcome& outcome = scene.outcome;
  if (outcome.failure != Failure::None)
    return name + ": failed: " + ErrorText(outcome.error);
  if (!outcome.held && scene.ran)
    return name + ": nothing to remove";
  const std::string kept = outcome.backup.empty() ? ""
                                                  : " (the scene as it was before this run is kept as " +
                                                        OneLine(outcome.backup) + ")";
  return name + ": " + (options.dryRun ? "would remove " : "removed ") + CountOf(outcome.removed, "node") +
         (outcome.movedUp > 0 ? std::string("; ") + (options.dryRun ? "would move up " : "moved up ") +
                                    CountOf(outcome.movedUp, "object")
                              : "") +
         (options.dryRun             ? "; dry run: nothing written"
          : !outcome.written.empty() ? "; saved " + OneLine(outcome.written) + kept
                                     : "");
}

// The words for ids asked for that no scene read holds (or, with --missing,
// for a project with nothing missing); empty when there is nothing to say.
std::string AbsentText(const CleanOptions& options, const clean::BatchEnd& end) {
  const clean::Totals& totals = end.totals;
  if (!totals.anyRead || end.stop != 0 || totals.moduleUnusable || (end.absent.empty() && totals.held))
    return {};
  std::string hint;
  for (const auto& [kind, id] : totals.elsewhere)
    hint += (hint.empty() ? "" : ", ") + std::to_string(id) + " is a " + kind;
  const bool nothingWritten = totals.written == 0 && !options.dryRun;
  const bool someUnread = !totals.failed.empty();
  return std::string("no scene ") + (someUnread ? "that was read " : "") + "holds " +
         AskedFor(options, options.missing ? std::vector<int32_t>() : end.absent) +
         (nothingWritten ? "; nothing written." : ".") +
         (hint.empty() ? "" : " (" + hint + ": drop --type or name that kind.)") +
         " 'standin census SCENE...' lists the plug-ins each scene carries.";
}

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : ", ") + names[i];
  return list;
}

// The batch in one line: "summary: 3 files: 1 changed, ...".
std::string SummaryLine(const CleanOptions& options, const clean::BatchEnd& end) {
  const clean::Totals& totals = end.totals;
  std::string summary = "summary: " + CountOf(end.count, "file") + ": " + std::to_string(totals.changed) +
                        " changed, " + std::to_string(totals.unchanged) + " unchanged, " +
                        std::to_string(totals.failed.size()) + " failed";
  if (!totals.failed.empty())
    summary += " (" + NameList(totals.failed) + ")";
  if (!totals.stopped.empty())
    summary += ", " + std::to_string(totals.stopped.size()) + " stopped unchanged (" +
               NameList(totals.stopped) + ")";
  if (const size_t notReached = end.count - end.reached; notReached > 0)
    summary += ", " + std::to_string(notReached) + " not reached";
  summary +=
      std::string("; ") + (options.dryRun ? "would remove " : "removed ") + CountOf(totals.removed, "node");
  if (totals.movedUp > 0)
    summary += std::string("; ") + (options.dryRun ? "would move up " : "moved up ") +
               CountOf(totals.movedUp, "object");
  summary += options.dryRun        ? "; dry run: nothing written"
             : totals.written == 0 ? "; nothing written"
                                   : "; " + CountOf(totals.written, "file") + " written";
  if (end.stop != 0)
    summary += "; stopped by " + platform::StopName(end.stop);
  return summary;
}

// The batch on the terminal.
class Terminal final : public clean::Listener {
public:
  explicit Terminal(const CleanOptions& options)
      : o_(options), colour_(ColourWanted(platform::kStandardError)) {}

  void Say(std::string_view line) override {
    progress_.reset();
    std::cerr << kSpeaker << ": " << line << '\n';
  }

  void Started(const std::vector<clean::SceneInput>& scenes) override {
    uint64_t bytes = 0;
    for (const clean::SceneInput& scene : scenes)
      bytes += scene.size;
    progress_.emplace("clean", scenes.size(), bytes, o_.quiet);
  }

  // Its progress line, its error lines and its listing (or, with -q, its
  // one line). A scene whose listing could not be kept is said in its one
  // line, its error on stderr.
  void Done(const clean::SceneDone& scene) override {
    const clean::Outcome& outcome = scene.outcome;
    const std::string name = OneLine(scene.input.path);
    progress_->Done(scene.index, name, scene.input.size);
    progress_->Clear(); // what the scene has to say goes above the line
    const bool failed = outcome.failure != Failure::None;
    if (scene.ran && !outcome.textLost && !scene.refusedBefore)
      CopyOut(scene.files.Errors(), std::cerr, colour_);
    else if (!scene.answered || (outcome.textLost && failed))
      std::cerr << Paint(std::string(kSpeaker) + ": " + name + ": " +
                             ErrorText(outcome.error.empty() ? outcome.note : outcome.error),
                         "31", colour_)
                << '\n';
    if (o_.quiet || (scene.ran && outcome.textLost))
      std::cout << OutcomeLine(o_, name, scene) << '\n';
    else if (scene.ran)
      CopyOut(scene.files.Listing(), std::cout, false);
    else if (ResultOf(outcome) == Result::Changed)
      std::cout << name << ": saved " << OneLine(outcome.written)
                << (outcome.backup.empty()
                        ? ""
                        : " (the scene as it was before this run is kept as " + OneLine(outcome.backup) + ")")
                << "; " << OneLine(outcome.note) << '\n';
    if (outcome.textLost || outcome.runsLost)
      std::cerr << kSpeaker << ": " << name << ": its " << (outcome.textLost ? "listing" : "nodes")
                << " could not be kept in the work folder " << OneLine(scene.workFolder) << ": "
                << OneLine(outcome.lostWhy)
                << (outcome.runsLost && !o_.report.empty()
                        ? "; the report records its result without its nodes"
                        : "; its result is above")
                << '\n';
    std::cout.flush();
    std::cerr.flush();
    progress_->Show();
  }

  void Copied(const std::string& scene, const std::string& target) override {
    progress_.reset();
    std::cout << OneLine(scene) << ": copied unchanged to " << OneLine(target) << '\n';
  }

  void Ended(const clean::BatchEnd& end) override {
    progress_.reset();
    // Nothing missing is a clean project, not a fault.
    if (const std::string absent = AbsentText(o_, end); !absent.empty()) {
      if (o_.missing)
        std::cout << "nothing to remove: " << absent << '\n';
      else
        std::cerr << kSpeaker << ": " << absent << '\n';
    }
    if (end.count > 1 || end.stop != 0)
      std::cout << SummaryLine(o_, end) << '\n';
    std::cout.flush();
  }

private:
  const CleanOptions& o_;
  bool colour_;
  std::optional<Progress> progress_;
};

} // namespace

int Clean(const CleanOptions& options) {
  Terminal terminal(options);
  return clean::RunBatch(options, terminal);
}

} // namespace standin::cli
