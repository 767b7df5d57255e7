/*
 * Writes the batch's json report to an AtomicFile. It writes a header, then one entry per reached
 * scene (its Outcome fields, with the worker's spooled runs part copied in), then the skipped and
 * unreached inputs and a summary. The first failed write stops all later writes and keeps its
 * errno. The report is committed only when every write worked. After a commit the journal is
 * removed; otherwise it is named in the error line.
 */
#include "clean/report_json.h"

#include "clean/nodes.h"
#include "cli/commands.h"
#include "cli/support.h"
#include "core/atomic_file.h"
#include "platform/platform.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace standin::clean {

using cli::ErrorText;
using cli::OneLine;

// UTC time in ISO 8601 form, to the second; the 32-byte buffer holds its 20 characters and the
// NUL.
std::string Now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

namespace {

// A scene's entry up to its runs.
std::string EntryHead(const std::string& file, const Outcome& outcome,
                      const std::vector<std::string>& alsoNamed) {
  Json head{{"file", file}, {"result", clean::NameOf(ResultOf(outcome))}};
  if (!outcome.error.empty())
    head["error"] = outcome.error;
  if (outcome.failure == Failure::Interrupted)
    head["interrupted"] = true;
  if (!outcome.written.empty())
    head["written"] = outcome.written;
  if (!outcome.backup.empty())
    head["backup"] = outcome.backup;
  if (!outcome.before.empty())
    head["checksumBefore"] = outcome.before;
  if (!outcome.after.empty())
    head["checksumAfter"] = outcome.after;
  if (!alsoNamed.empty())
    head["alsoNamed"] = alsoNamed;
  if (!outcome.note.empty())
    head["note"] = outcome.note;
  std::string text = Compact(head);
  // Compact closes the object with '}'; dropping it leaves the entry open for ", " and the runs
  // part, and WriteReport closes it with "}".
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
  // The loop ends at end of file (0), on a read error (negative), or when a write fails (break,
  // leaving got positive).
  while ((got = platform::ReadSome(in, buffer.data(), buffer.size())) > 0)
    if (!into.Write(std::string_view(buffer.data(), static_cast<size_t>(got))))
      break;
  // errno is kept across the close so that the caller sees the reason for the read or write
  // failure.
  const int failure = errno;
  platform::CloseDescriptor(in);
  errno = failure;
  // True only when the file was read to its end and every write worked.
  return got == 0;
}

} // namespace

int WriteReport(const ReportInput& input, int status, Journal& journal,
                const std::function<void(std::string_view)>& say) {
  const Options& options = input.options;
  const Gathered& batch = input.gathered;
  const std::vector<SceneEntry>& entries = input.entries;
  const size_t reached = input.reached;
  const Totals& totals = input.totals;
  const int stop = input.stop;
  const size_t count = batch.scenes.size();
  const size_t notReached = count - reached;
  std::string lost; // the scenes whose nodes are not in it
  for (size_t i = 0; i < reached; ++i)
    if (entries[i].outcome.runsLost)
      lost += (lost.empty() ? "" : ", ") + OneLine(batch.scenes[i].path);
  // A scene whose runs part was lost turns a full success into kPartlyDone.
  if (!lost.empty() && status == cli::kDone)
    status = cli::kPartlyDone; // the record is not whole
  AtomicFile report;
  std::string error;
  bool ok = report.Open(options.report, error);
  int failure = 0; // the system's reason for the first write that failed
  // Only the first failure's errno is kept; after that ok stays false.
  const auto keep = [&](bool written) {
    if (ok && !written)
      failure = errno;
    ok = ok && written;
  };
  // After a failure, !ok short-circuits, so no further write is tried.
  const auto put = [&](const std::string& text) { keep(!ok || report.Write(text)); };
  // Every value goes through Compact(Json(...)), so strings are escaped; "interrupted" is null
  // when stop is 0.
  put("{\"format\": " + Compact(Json(kReportFormat)) +
      ", \"dryRun\": " + (options.dryRun ? "true" : "false") +
      ",\n \"tool\": \"standin\", \"version\": " + Compact(Json(options.version)) +
      ", \"started\": " + Compact(Json(batch.started)) + ", \"ended\": " + Compact(Json(Now())) +
      ", \"interrupted\": " + (stop != 0 ? Compact(Json(platform::StopName(stop))) : "null") +
      ",\n \"arguments\": " + Compact(Json(options.arguments)) + ",\n \"ranIn\": " +
      Compact(Json(batch.ranIn)) + ", \"folders\": " + Compact(Json(batch.folders)) + ",\n \"files\": [");
  for (size_t i = 0; i < reached && ok; ++i) {
    const SceneEntry& entry = entries[i];
    // A copy, so the note can be extended without changing entries.
    Outcome head = entry.outcome;
    if (head.runsLost)
      head.note += (head.note.empty() ? "" : "; ") + std::string("its nodes could not be kept (") +
                   head.lostWhy + "): not listed";
    put((i == 0 ? "\n  " : ",\n  ") + EntryHead(batch.scenes[i].path, head, batch.scenes[i].alsoNamed));
    platform::FileFacts facts;
    const std::string runs = input.files[i].Runs();
    // The part is copied only for a scene that ran, whose part was kept and whose runs file exists
    // with content; otherwise the entry closes on its head alone.
    if (entry.ran && !head.runsLost && platform::FactsOfPath(runs, facts) && facts.size > 0) {
      put(", ");
      keep(!ok || CopyFileInto(runs, report));
    }
    put("}");
    // The runs file is removed once its entry is handled, whether or not it was copied.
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
      Compact(Json{{"changed", totals.changed},
                   {"unchanged", totals.unchanged},
                   {"failed", totals.failed.size()},
                   {"removed", totals.removed},
                   {"movedUp", totals.movedUp},
                   {"written", totals.written},
                   {"stopped", totals.stopped.size()},
                   {"skipped", batch.skipped.size()},
                   {"notReached", notReached},
                   {"exitStatus", status}}) +
      "}\n");
  // An error set by Open is kept; otherwise the saved errno is turned into text.
  if (!ok && error.empty())
    error = SystemReason(failure);
  // Commit is tried only when every write worked.
  if (!ok || !report.Commit(error)) {
    // Nothing of it is in place (it goes to a temporary file until whole);
    // what each scene did is above, on stdout and stderr.
    std::string kept;
    // What is said about the journal depends on whether it recorded everything.
    if (journal.Open())
      kept = journal.Failure() == 0
                 ? "; the journal " + OneLine(journal.Path()) + " keeps the record ('standin restore " +
                       OneLine(options.report) + "' reads it)"
                 : "; the journal " + OneLine(journal.Path()) +
                       " names every scene rewritten, with its backup, but not every outcome (" +
                       SystemReason(journal.Failure()) + "); each scene's outcome is above";
    say("cannot write the report " + OneLine(options.report) + ": " + ErrorText(error) + kept);
    if (status == cli::kDone)
      status = cli::kPartlyDone;
    return status;
  }
  if (!lost.empty()) {
    // Whole and readable, every scene's result in it, but not every node.
    say("the report " + OneLine(options.report) + " lists no nodes for " + lost +
        ": they could not be kept (said above)");
  }
  // Reached only after a successful commit, so the journal stays whenever the report failed.
  journal.Remove(); // the report says all the journal said
  return status;
}

} // namespace standin::clean
