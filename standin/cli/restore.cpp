// `standin restore REPORT.json`: puts back every scene a clean batch
// rewrote in place, from the backups its report (or, for a batch that did not
// finish, its journal) names. Each scene is put back only when it is still
// what the batch wrote and its backup is still what the batch read (both by
// their SHA-256, recorded by the batch); otherwise that scene is refused, by
// name and reason, and the others go on. The record's paths are as the batch
// was given them, relative to the folder it ran in (which it records), so
// restore reads them the same from any folder.
#include "cli/commands.h"
#include "cli/support.h"
#include "core/checksum.h"
#include "platform/platform.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::FsPath;
using platform::Utf8Path;

// A scene the batch replaced, and with what (paths as recorded).
struct Rewrite {
  std::string file, written, backup, before, after;
};

// The folder the record's paths are relative to: the one the batch ran in,
// or, for a record of a version that did not say, the current one. False
// with `error` when the record says it wrongly.
bool FolderRanIn(const Json& record, fs::path& ranIn, std::string& error) {
  std::error_code ec;
  if (!record.contains("ranIn")) {
    ranIn = fs::current_path(ec);
    return true;
  }
  const Json& value = record["ranIn"];
  if (value.is_string())
    ranIn = FsPath(value.get<std::string>());
  if (!value.is_string() || !ranIn.is_absolute()) {
    error = "its \"ranIn\" is not the absolute path of a folder";
    return false;
  }
  ranIn = ranIn.lexically_normal();
  return true;
}

// The report's entries without their runs (a report can list millions of
// nodes; none of them is needed here).
bool ReadReport(const std::string& path, std::vector<Rewrite>& rewrites, size_t& others, fs::path& ranIn,
                std::string& error) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) {
    error = SystemReason(errno);
    return false;
  }
  const Json report = Json::parse(
      in,
      [](int depth, Json::parse_event_t event, Json& parsed) {
        return !(event == Json::parse_event_t::key && depth == 3 && parsed == "runs");
      },
      false);
  if (report.is_discarded() || !report.is_object() || !report.contains("files") ||
      report.value("format", "").rfind("standin-clean/", 0) != 0) {
    error = "not a report of 'standin clean' (no \"format\": \"standin-clean/1\" with its files)";
    return false;
  }
  if (!FolderRanIn(report, ranIn, error))
    return false;
  for (const Json& file : report["files"]) {
    if (!file.is_object())
      continue;
    if (!file.contains("backup") || !file["backup"].is_string()) {
      others += file.contains("written") ? 1 : 0;
      continue;
    }
    rewrites.push_back({file.value("file", ""), file.value("written", ""), file.value("backup", ""),
                        file.value("checksumBefore", ""), file.value("checksumAfter", "")});
  }
  return true;
}

// The journal: what each worker was about to replace; whether it did is for
// the disk to say.
bool ReadJournal(const std::string& path, std::vector<Rewrite>& rewrites, size_t& others, fs::path& ranIn,
                 std::string& error) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) {
    error = SystemReason(errno);
    return false;
  }
  std::string line;
  bool first = true;
  std::map<std::string, size_t> at; // file -> its rewrite
  while (std::getline(in, line)) {
    const Json record = Json::parse(line, nullptr, false);
    if (first &&
        (record.is_discarded() || record.value("format", "").rfind("standin-clean-journal/", 0) != 0)) {
      error = "not a journal of 'standin clean'";
      return false;
    }
    if (first && !FolderRanIn(record, ranIn, error))
      return false;
    first = false;
    if (record.is_discarded() || record.value("event", "") != "replacing")
      continue; // a line cut by the kill
    if (!record.contains("backup") || !record["backup"].is_string()) {
      ++others;
      continue;
    }
    const Rewrite rewrite{record.value("file", ""), record.value("written", ""), record.value("backup", ""),
                          record.value("checksumBefore", ""), record.value("checksumAfter", "")};
    if (const auto [it, fresh] = at.emplace(rewrite.file, rewrites.size()); fresh)
      rewrites.push_back(rewrite);
    else
      rewrites[it->second] = rewrite;
  }
  if (first) {
    error = "the journal is empty";
    return false;
  }
  return true;
}

// A recorded path where it is: relative ones below the folder the batch ran in.
std::string Resolved(const fs::path& ranIn, const std::string& recorded) {
  return Utf8Path((ranIn / FsPath(recorded)).lexically_normal());
}

// Puts one scene back. Empty, or why not.
std::string PutBack(const Rewrite& recorded, const fs::path& ranIn, bool dryRun, bool& needed) {
  needed = true;
  Rewrite r = recorded;
  r.backup = Resolved(ranIn, r.backup);
  const std::string target = Resolved(ranIn, r.written.empty() ? r.file : r.written);
  int lock = platform::OpenForReading(target);
  if (lock < 0)
    return "cannot read it: " + SystemReason(errno);
  struct Close {
    int& fd;
    ~Close() {
      if (fd >= 0)
        platform::CloseDescriptor(fd);
    }
  } close{lock};
  if (!platform::TryLockFile(lock))
    return "a run is cleaning it now (it holds its lock)";
  platform::FileFacts seen;
  std::string now, error;
  if (!platform::FactsOfPath(target, seen) || !ChecksumOfFile(target, now, error))
    return "cannot read it: " + (error.empty() ? SystemReason(errno) : error);
  if (now == r.before) {
    needed = false;
    return {}; // never replaced (the batch stopped first), or put back already
  }
  if (now != r.after)
    return "it changed since the batch wrote it (its checksum is not the one recorded); left as it is";
  std::string backupSum;
  if (!ChecksumOfFile(r.backup, backupSum, error))
    return "its backup " + recorded.backup + " cannot be read: " + error;
  if (backupSum != r.before)
    return "its backup " + recorded.backup +
           " is not the scene as it was before the batch (its checksum differs)";
  if (dryRun)
    return {};
  platform::FileFacts backupFacts;
  const int in = platform::OpenForReading(r.backup);
  if (in < 0 || !platform::FactsOfFile(in, backupFacts)) {
    if (in >= 0)
      platform::CloseDescriptor(in);
    return "its backup " + recorded.backup + " cannot be read: " + SystemReason(errno);
  }
  AtomicFile out;
  bool ok = out.Open(target, error);
  std::vector<char> buffer(size_t(1) << 20);
  while (ok) {
    const long long got = platform::ReadSome(in, buffer.data(), buffer.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = out.Write(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  if (!ok && error.empty())
    error = SystemReason(errno);
  platform::CloseDescriptor(in);
  // The scene as it was, times included.
  ok = ok && platform::KeepTimes(out.Descriptor(), backupFacts);
  ok = ok && out.Commit(error, [&](std::string& why) {
    platform::FileFacts still;
    if (platform::FactsOfPath(target, still) && platform::UnchangedSince(seen, still)) {
      if (!platform::OpenFilesCanBeReplaced()) { // Windows: the lock ends before the rename
        platform::CloseDescriptor(lock);
        lock = -1;
      }
      return true;
    }
    why = "it changed while it was being put back; left as it is";
    return false;
  });
  return ok ? std::string() : "cannot write it: " + error;
}

} // namespace

int Restore(const RestoreOptions& o) {
  std::string path = o.report, error;
  platform::FileFacts facts;
  bool journal = path.size() > 8 && path.compare(path.size() - 8, 8, ".journal") == 0;
  if (!journal && !platform::FactsOfPath(path, facts) && platform::FactsOfPath(path + ".journal", facts)) {
    path += ".journal";
    journal = true;
    std::cerr << "standin restore: " << OneLine(o.report) << " was never written (the batch did not finish); "
              << "reading its journal " << OneLine(path) << '\n';
  }
  std::vector<Rewrite> rewrites;
  size_t others = 0;
  fs::path ranIn;
  if (!(journal ? ReadJournal(path, rewrites, others, ranIn, error)
                : ReadReport(path, rewrites, others, ranIn, error))) {
    std::cerr << "standin restore: cannot read " << OneLine(path) << ": " << ErrorText(error)
              << "; nothing done\n";
    return kBadArguments;
  }
  const bool colour = ColourWanted(platform::kStandardError);
  size_t restored = 0, untouched = 0;
  std::vector<std::string> refused;
  for (const Rewrite& r : rewrites) {
    bool needed = false;
    const std::string why = PutBack(r, ranIn, o.dryRun, needed);
    const std::string name = OneLine(r.written.empty() ? r.file : r.written);
    if (!why.empty()) {
      refused.push_back(name);
      std::cerr << Paint("standin restore: " + name + ": not restored: " + ErrorText(why), "31", colour)
                << '\n';
    } else if (!needed) {
      ++untouched;
      if (!o.quiet)
        std::cout << name << ": already the scene as it was before the batch; nothing to do\n";
    } else {
      ++restored;
      std::cout << name << ": " << (o.dryRun ? "would be restored" : "restored") << " from "
                << OneLine(r.backup) << " (the scene as it was before the batch"
                << (o.dryRun ? ")" : "; the backup is kept)") << '\n';
    }
  }
  std::cout << "restore: " << CountOf(restored, "scene") << (o.dryRun ? " would be restored" : " restored")
            << ", " << refused.size() << " refused";
  if (!refused.empty()) {
    std::cout << " (";
    for (size_t i = 0; i < refused.size(); ++i)
      std::cout << (i == 0 ? "" : ", ") << refused[i];
    std::cout << ")";
  }
  std::cout << ", " << untouched << " as they were";
  if (others > 0)
    std::cout << "; " << CountOf(others, "scene")
              << " written elsewhere (-o, --out-dir) left alone: their inputs "
              << "were never changed";
  std::cout << '\n';
  if (journal)
    std::cout << "the journal " << OneLine(path)
              << " stays: move it away before the next run with that report\n";
  if (refused.empty())
    return kDone;
  return restored + untouched > 0 ? kPartlyDone : kBadArguments;
}

} // namespace standin::cli
