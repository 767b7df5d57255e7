// `standin restore REPORT.json`: puts back every scene a clean batch
// rewrote in place, from the backups its report (or, for a batch that did not
// finish, its journal) names. The record is a file anyone may have edited, so
// it is only believed where the disk bears it out: a scene is put back only
// when it lies within the folders the batch was given, is a scene, is still
// what the batch wrote, and its backup is its own (NAME.bak or NAME.bak.N
// beside it) and still what the batch read (both by their SHA-256, recorded
// by the batch); both must be regular files reached without a symbolic link.
// Otherwise that scene is refused, by name and reason, and the others go on.
// The record's paths are as the batch was given them, relative to the folder
// it ran in (which it records), so restore reads them the same from any
// folder.
#include "cli/commands.h"
#include "cli/commands/table.h"
#include "cli/support.h"
#include "core/checksum.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::FsPath;
using platform::Utf8Path;

// A scene the batch replaced, and with what (paths as recorded).
struct Rewrite {
  std::string name; // how messages name it: its path, or where it sits in the record
  std::string file, written, backup, before, after;
  std::string unreadable; // set: the entry itself cannot be read, and why
};

// What the record says of the batch: the folder its paths are relative to
// and the folders its scenes lie in.
struct Batch {
  fs::path ranIn;
  std::vector<fs::path> folders;
  bool recorded = false; // false: a record of a version that said neither
};

// What a JSON value is, as a person reads it.
std::string KindOf(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null: return "null";
  case Json::value_t::boolean: return "true or false";
  case Json::value_t::string: return "a text";
  case Json::value_t::array: return "a list";
  case Json::value_t::object: return "an object";
  default: return "a number";
  }
}

// The text `key` of an entry into `out` (absent or null: left empty); false
// with why when it is something else.
bool Text(const Json& entry, const char* key, std::string& out, std::string& why) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null())
    return true;
  if (it->is_string()) {
    out = it->get<std::string>();
    return true;
  }
  why = std::string("its \"") + key + "\" is " + KindOf(*it) + ", not " +
        (std::string_view(key).rfind("checksum", 0) == 0 ? "a checksum" : "a file name");
  return false;
}

// One entry of the record (an object by now) as a rewrite; `where` names it
// until its file is known.
Rewrite Entry(const Json& entry, const std::string& where) {
  Rewrite r;
  r.name = where;
  std::string why;
  if (!Text(entry, "file", r.file, why) || !Text(entry, "written", r.written, why) ||
      !Text(entry, "backup", r.backup, why) || !Text(entry, "checksumBefore", r.before, why) ||
      !Text(entry, "checksumAfter", r.after, why)) {
    r.unreadable = why;
    if (!r.file.empty())
      r.name = r.file;
    return r;
  }
  const std::string& target = r.written.empty() ? r.file : r.written;
  if (target.empty())
    r.unreadable = "it names no file";
  else
    r.name = target;
  return r;
}

// The folders the record names; false with `error` when it says them wrongly.
bool ReadBatch(const Json& record, Batch& batch, std::string& error) {
  std::error_code ec;
  const auto ranIn = record.find("ranIn");
  if (ranIn == record.end()) {
    // A record of a version that did not say: the current folder, as then.
    batch.ranIn = fs::current_path(ec);
    batch.folders = {fs::weakly_canonical(batch.ranIn, ec)};
    return true;
  }
  batch.recorded = true;
  if (ranIn->is_string())
    batch.ranIn = FsPath(ranIn->get<std::string>()).lexically_normal();
  if (!ranIn->is_string() || !batch.ranIn.is_absolute()) {
    error = "its \"ranIn\" is not the absolute path of a folder";
    return false;
  }
  const auto folders = record.find("folders");
  if (folders == record.end() || !folders->is_array()) {
    error = "its \"folders\" is not a list of folders";
    return false;
  }
  for (const Json& folder : *folders) {
    const fs::path path = folder.is_string() ? FsPath(folder.get<std::string>()) : fs::path();
    if (!path.is_absolute()) {
      error = "its \"folders\" holds something that is not the absolute path of a folder";
      return false;
    }
    batch.folders.push_back(path.lexically_normal());
  }
  return true;
}

bool IsReportFormat(const Json& record, const char* prefix) {
  const auto format = record.find("format");
  return format != record.end() && format->is_string() && format->get<std::string>().rfind(prefix, 0) == 0;
}

// The report's entries without their runs (a report can list millions of
// nodes; none of them is needed here).
bool ReadReport(const std::string& path, std::vector<Rewrite>& rewrites, size_t& others, Batch& batch,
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
  if (report.is_discarded() || !report.is_object() || !IsReportFormat(report, "standin-clean/") ||
      !report.contains("files") || !report["files"].is_array()) {
    error = "not a report of 'standin clean' (no \"format\": \"standin-clean/1\" with its files)";
    return false;
  }
  if (!ReadBatch(report, batch, error))
    return false;
  size_t n = 0;
  for (const Json& file : report["files"]) {
    const std::string where = "entry " + std::to_string(++n) + " of the report's files";
    if (!file.is_object()) {
      rewrites.push_back({where, {}, {}, {}, {}, {}, "it is " + KindOf(file) + ", not an object"});
      continue;
    }
    // Read whole before anything is made of it: an entry that cannot be
    // read is refused, with or without a backup.
    Rewrite rewrite = Entry(file, where);
    const auto backup = file.find("backup");
    if (rewrite.unreadable.empty() && (backup == file.end() || backup->is_null())) {
      // No backup: unchanged, failed, or written elsewhere (its input never
      // changed). Nothing to put back.
      others += rewrite.written.empty() ? 0 : 1;
      continue;
    }
    rewrites.push_back(std::move(rewrite));
  }
  return true;
}

// The journal: what each worker was about to replace; whether it did is for
// the disk to say.
bool ReadJournal(const std::string& path, std::vector<Rewrite>& rewrites, size_t& others, Batch& batch,
                 std::string& error) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) {
    error = SystemReason(errno);
    return false;
  }
  std::string line;
  size_t n = 0;
  std::map<std::string, size_t> at; // file -> its rewrite
  while (std::getline(in, line)) {
    const Json record = Json::parse(line, nullptr, false);
    if (++n == 1) {
      if (record.is_discarded() || !record.is_object() || !IsReportFormat(record, "standin-clean-journal/")) {
        error = "not a journal of 'standin clean'";
        return false;
      }
      if (!ReadBatch(record, batch, error))
        return false;
      continue;
    }
    // A line is whole only with its newline: a write cut by a kill or a
    // file-size limit can end in a record that reads as whole but was
    // refused, so the scene was never replaced.
    if (in.eof() || record.is_discarded())
      continue;
    const std::string where = "line " + std::to_string(n) + " of the journal";
    if (!record.is_object()) {
      rewrites.push_back({where, {}, {}, {}, {}, {}, "it is " + KindOf(record) + ", not a record"});
      continue;
    }
    const auto event = record.find("event");
    if (event == record.end() || !event->is_string()) {
      rewrites.push_back({where, {}, {}, {}, {}, {}, "it says no \"event\""});
      continue;
    }
    if (*event != "replacing")
      continue;
    const Rewrite rewrite = Entry(record, where);
    if (!rewrite.unreadable.empty()) {
      rewrites.push_back(rewrite);
      continue;
    }
    const auto backup = record.find("backup");
    if (backup == record.end() || backup->is_null()) {
      ++others; // an output elsewhere (-o, --out-dir) replaced
      continue;
    }
    // A later record of the same scene is the one that counts.
    if (const auto [it, fresh] = at.emplace(rewrite.file, rewrites.size()); fresh)
      rewrites.push_back(rewrite);
    else
      rewrites[it->second] = rewrite;
  }
  if (n == 0) {
    error = "the journal is empty";
    return false;
  }
  return true;
}

// Where a scene and its backup really are, once checked to be ours to
// touch.
struct Place {
  std::string scene, backup; // real paths: no symbolic link on the way
};

// Where a rewrite's scene and backup are, or why restore may not touch them.
std::string Locate(const Rewrite& r, const Batch& batch, Place& place) {
  fs::path scene = (batch.ranIn / FsPath(r.written.empty() ? r.file : r.written)).lexically_normal();
  const fs::path backup = (batch.ranIn / FsPath(r.backup)).lexically_normal();
  if (!scene.has_filename())
    return "it names no file";
  // A scene reached through a symbolic link was written through it: the
  // scene is the file it leads to, its backup beside that file.
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(scene, ec))) {
    scene = fs::canonical(scene, ec);
    if (ec)
      return "it is a symbolic link that leads to no file";
  }
  // Where the folder really is: a symbolic link on the way must not lead out.
  const fs::path folder = fs::weakly_canonical(scene.parent_path(), ec);
  bool within = false;
  for (const fs::path& root : batch.folders)
    within = within || IsWithin(root, folder);
  if (ec || !within)
    return std::string("it lies outside ") +
           (batch.recorded ? "the folders the batch was given (the report's \"folders\")"
                           : "the current folder (a report of an older version does not say where the batch "
                             "ran: run restore from a folder that holds its scenes)") +
           "; restore touches nothing else";
  if (backup.parent_path() != scene.parent_path() ||
      !IsBackupNameOf(Utf8Path(scene.filename()), Utf8Path(backup.filename())))
    return "its backup " + r.backup + " is not a backup of it (a backup is NAME.bak or NAME.bak.N beside it)";
  place.scene = Utf8Path(folder / scene.filename());
  place.backup = Utf8Path(folder / backup.filename());
  return {};
}

// Opens a file of the record to be read: a regular file reached without a
// symbolic link, never waited on (a pipe, a device). -1 with why not.
int OpenChecked(const std::string& path, platform::FileFacts& facts, std::string& why) {
  const int fd = platform::OpenToInspect(path);
  if (fd < 0) {
    why = errno == ELOOP ? "it is a symbolic link (restore never writes or reads through one)"
                         : "cannot read it: " + SystemReason(errno);
    return -1;
  }
  if (!platform::FactsOfFile(fd, facts) || !facts.regular) {
    why = facts.folder ? "it is a folder" : "it is not a regular file (a device, a pipe or the like)";
    platform::CloseDescriptor(fd);
    return -1;
  }
  return fd;
}

// Reads the open file `fd` to its end, each piece to `into`, and answers its
// SHA-256 in `hex`. False with errno.
bool ReadThrough(int fd, std::string& hex, const std::function<bool(std::string_view)>& into = {}) {
  Checksum sum;
  std::vector<char> buffer(size_t(1) << 20);
  for (;;) {
    const long long got = platform::ReadSome(fd, buffer.data(), buffer.size());
    if (got < 0)
      return false;
    if (got == 0)
      break;
    const std::string_view piece(buffer.data(), static_cast<size_t>(got));
    sum.Add(piece);
    if (into && !into(piece))
      return false;
  }
  hex = sum.Hex();
  return true;
}

// The file a located scene is, when there is one to open.
bool IdentityOf(const std::string& path, platform::FileId& id) {
  const int fd = platform::OpenToInspect(path);
  if (fd < 0)
    return false;
  platform::FileFacts facts;
  const bool ok = platform::FactsOfFile(fd, facts);
  platform::CloseDescriptor(fd);
  id = facts.id;
  return ok;
}

// Puts the backup's own file back under `target`: a new name for it (a hard
// link beside the target, named as a temporary file of ours so that a killed
// run's is cleared) renamed over the target, so the scene is again the file
// its other hard links lead to, in one step. Made, Unsupported (no hard
// links here: nothing done), or Failed with `error`.
platform::LinkResult LinkBack(const std::string& backup, const platform::FileFacts& checked,
                              const std::string& target, const std::function<bool(std::string&)>& lastCheck,
                              std::string& error) {
  const fs::path path = FsPath(target);
  const std::string temp =
      Utf8Path(path.parent_path() / FsPath("." + Utf8Path(path.filename()) + ".standin-" +
                                           std::to_string(platform::ProcessId()) + ".tmp"));
  platform::RemoveFile(temp); // this process's name: a killed one's with the same id
  const platform::LinkResult linked = platform::HardLink(backup, temp);
  if (linked == platform::LinkResult::Unsupported)
    return linked;
  if (linked != platform::LinkResult::Made) {
    error = SystemReason(linked == platform::LinkResult::NameTaken ? EEXIST : errno);
    return platform::LinkResult::Failed;
  }
  // Still the file that was checked (a link changes only its status time).
  platform::FileFacts now;
  bool ok = platform::FactsOfPath(temp, now) && now.id == checked.id && now.size == checked.size &&
            now.modifiedNs == checked.modifiedNs;
  if (!ok)
    error = "its backup changed while it was being put back; left as it is";
  ok = ok && lastCheck(error);
  if (ok && !platform::RenameOver(temp, target)) {
    error = SystemReason(errno);
    ok = false;
  }
  if (!ok) {
    platform::RemoveFile(temp);
    return platform::LinkResult::Failed;
  }
  platform::SyncFolder(platform::FolderOfPath(target));
  return platform::LinkResult::Made;
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0)
      platform::CloseDescriptor(fd);
  }
};

// Puts one scene back. Empty, or why not; `links` says how many other
// names lead to it again (put back as the very file the batch replaced).
std::string PutBack(const Rewrite& r, const Place& place, bool dryRun, bool& needed, uint64_t& links) {
  needed = true;
  links = 0;
  const std::string& target = place.scene;
  std::string why;
  platform::FileFacts seen;
  Descriptor lock{OpenChecked(target, seen, why)};
  if (lock.fd < 0)
    return why;
  if (!platform::TryLockFile(lock.fd))
    return platform::MarkedAsOurs(lock.fd) ? "a run is cleaning it now (it holds its lock)"
                                           : "another program holds a lock on it (it is in use)";
  std::string now;
  if (!ReadThrough(lock.fd, now))
    return "cannot read it: " + SystemReason(errno);
  if (now == r.before) {
    needed = false;
    return {}; // never replaced (the batch stopped first), or put back already
  }
  if (now != r.after)
    return "it changed since the batch wrote it (its checksum is not the one recorded); left as it is";
  // What the batch wrote is a scene: a record that names anything else was
  // not written by a batch.
  std::vector<CensusEntry> census;
  std::string error;
  if (!CensusSceneFile(target, census, error))
    return "it is not a scene: " + error + "; left as it is";
  const std::string backupName = "its backup " + r.backup;
  platform::FileFacts backupFacts;
  Descriptor in{OpenChecked(place.backup, backupFacts, why)};
  if (in.fd < 0)
    return backupName + ": " + why;
  const std::string notBefore =
      backupName + " is not the scene as it was before the batch (its checksum differs)";
  std::string backupSum;
  if (dryRun) {
    if (!ReadThrough(in.fd, backupSum))
      return backupName + " cannot be read: " + SystemReason(errno);
    return backupSum == r.before ? std::string() : notBefore;
  }
  // Nothing is replaced unless the scene is still what was checked.
  const std::function<bool(std::string&)> lastCheck = [&](std::string& reason) {
    platform::FileFacts still;
    if (platform::FactsOfPath(target, still) && platform::UnchangedSince(seen, still)) {
      if (!platform::OpenFilesCanBeReplaced()) { // Windows: the lock ends before the rename
        platform::CloseDescriptor(lock.fd);
        lock.fd = -1;
      }
      return true;
    }
    reason = "it changed while it was being put back; left as it is";
    return false;
  };
  // The scene had other hard links: they, and its backup (a hard link the
  // batch made), still lead to the file it replaced. That very file goes
  // back, so that they are one file again. (A clean never writes into a
  // file: a new one is renamed over it, so nothing is ever half-written.)
  if (backupFacts.links > 1) {
    if (!ReadThrough(in.fd, backupSum))
      return backupName + " cannot be read: " + SystemReason(errno);
    if (backupSum != r.before)
      return notBefore;
    const platform::LinkResult linked = LinkBack(place.backup, backupFacts, target, lastCheck, error);
    if (linked == platform::LinkResult::Made) {
      links = backupFacts.links;
      return {};
    }
    if (linked == platform::LinkResult::Failed)
      return "cannot write it: " + error;
    // No hard links here: a copy, from the backup read again.
    platform::CloseDescriptor(in.fd);
    in.fd = OpenChecked(place.backup, backupFacts, why);
    if (in.fd < 0)
      return backupName + ": " + why;
  }
  // The backup is read once, checked as it is copied: what is put back is
  // what was checked.
  AtomicFile out;
  if (!out.Open(target, error))
    return "cannot write it: " + error;
  bool written = true;
  if (!ReadThrough(in.fd, backupSum, [&](std::string_view piece) { return written = out.Write(piece); }))
    return written ? backupName + " cannot be read: " + SystemReason(errno)
                   : "cannot write it: " + SystemReason(errno);
  if (backupSum != r.before)
    return notBefore;
  // The scene as it was, times included.
  bool ok = platform::KeepTimes(out.Descriptor(), backupFacts);
  if (!ok)
    error = SystemReason(errno);
  ok = ok && out.Commit(error, lastCheck);
  return ok ? std::string() : "cannot write it: " + error;
}

} // namespace

void SetUpRestore(CLI::App& command, CommandLine& line) {
  command.add_option("report", line.restore.report, "The batch's --report file (or its journal)")
      ->type_name("REPORT.json")
      ->required();
  command.add_flag("-n,--dry-run", line.restore.dryRun, "Say what would be put back; change nothing");
}

int StartRestore(CommandLine& line) {
  line.restore.quiet = line.quiet;
  return Restore(line.restore);
}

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
  Batch batch;
  if (!(journal ? ReadJournal(path, rewrites, others, batch, error)
                : ReadReport(path, rewrites, others, batch, error))) {
    std::cerr << "standin restore: cannot read " << OneLine(path) << ": " << ErrorText(error)
              << "; nothing done\n";
    return kBadArguments;
  }
  const bool colour = ColourWanted(platform::kStandardError);
  size_t restored = 0, untouched = 0;
  std::vector<std::string> refused;
  // One scene named twice (a.json and ./a.json, or two hard links) is one
  // scene: put back once, so that a dry run counts what the run does.
  std::map<std::string, std::string> byPlace;
  std::map<platform::FileId, std::string> byFile;
  size_t again = 0;
  for (const Rewrite& r : rewrites) {
    bool needed = false;
    uint64_t links = 0;
    Place place;
    std::string why = r.unreadable;
    if (why.empty())
      why = Locate(r, batch, place);
    const std::string name = OneLine(r.name);
    if (why.empty()) {
      std::string earlier;
      platform::FileId id;
      if (const auto [it, fresh] = byPlace.emplace(place.scene, r.name); !fresh)
        earlier = it->second;
      else if (IdentityOf(place.scene, id))
        if (const auto [same, first] = byFile.emplace(id, r.name); !first)
          earlier = same->second;
      if (!earlier.empty()) {
        ++again;
        if (!o.quiet)
          std::cout << name << ": the same file as " << OneLine(earlier) << ", named before; put back once\n";
        continue;
      }
      why = PutBack(r, place, o.dryRun, needed, links);
    }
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
                << OneLine(r.backup)
                << (links > 0 ? " (the very file the batch replaced: its " + std::to_string(links) +
                                    " other names, the backup among them, are hard links to it again)"
                    : o.dryRun ? " (the scene as it was before the batch)"
                               : " (the scene as it was before the batch; the backup is kept)")
                << '\n';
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
  if (again > 0)
    std::cout << "; " << again << (again == 1 ? " entry names a scene" : " entries name scenes")
              << " named before (put back once)";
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
