/*
 * Writes the batch's journal. Create makes the file and writes its header line. Record appends
 * each JSON line and syncs it to disk, and Done adds a scene's "done" record while keeping the
 * first failure. Remove deletes the journal once the report says all it said. Failures come back
 * through errno, which is saved around closes so cleanup does not overwrite it.
 */
#include "clean/journal.h"

#include "clean/nodes.h"
#include "platform/platform.h"

#include <cerrno>

namespace standin::clean {

std::string JournalOf(const std::string& report) {
  return report + ".journal";
}

Json IntentRecord(const Intent& intent) {
  // A scene with no backup records JSON null rather than an empty string.
  return Json{{"event", "replacing"},
              {"file", intent.file},
              {"written", intent.written},
              {"backup", intent.backup.empty() ? Json() : Json(intent.backup)},
              {"checksumBefore", intent.checksumBefore},
              {"checksumAfter", intent.checksumAfter}};
}

Journal::~Journal() {
  if (fd_ >= 0)
    platform::CloseDescriptor(fd_);
}

bool Journal::Create(const std::string& path, const JournalHeader& header) {
  path_ = path;
  // Per the header's rule, the journal is never made over one that is already there.
  fd_ = platform::CreateNewLog(path);
  const Json first{{"format", kJournalFormat},  {"report", header.report},   {"tool", "standin"},
                   {"version", header.version}, {"started", header.started}, {"arguments", header.arguments},
                   {"ranIn", header.ranIn},     {"folders", header.folders}};
  if (fd_ < 0 || !Record(first)) {
    // errno is saved before the close and remove, so the caller sees why the create or the header
    // line failed. A journal without its header line is not left behind.
    const int failure = errno;
    if (fd_ >= 0) {
      platform::CloseDescriptor(fd_);
      fd_ = -1;
      platform::RemoveFile(path);
    }
    errno = failure;
    return false;
  }
  // The folder is synced so that the new journal's name is on disk, not only its bytes.
  platform::SyncFolder(platform::FolderOfPath(path));
  return true;
}

// One write (appended: whole lines, whichever process appends), written
// through to the disk.
bool Journal::Record(const Json& record) const {
  // Each record is one line, appended whole and synced before the batch goes on. With no open
  // journal this answers false.
  return fd_ >= 0 && platform::AppendWhole(fd_, Compact(record) + '\n') && platform::SyncFile(fd_);
}

void Journal::Done(const std::string& file, const char* result, const std::string& written,
                   const std::string& backup) {
  if (fd_ < 0)
    return;
  Json done{{"event", "done"}, {"file", file}, {"result", result}};
  if (!written.empty())
    done["written"] = written;
  if (!backup.empty())
    done["backup"] = backup;
  // A failed record does not stop the batch. The first errno is kept (EIO when errno is 0) for the
  // report to say.
  if (!Record(done) && failure_ == 0)
    failure_ = errno != 0 ? errno : EIO;
}

void Journal::Remove() {
  if (fd_ < 0)
    return;
  platform::CloseDescriptor(fd_);
  fd_ = -1;
  platform::RemoveFile(path_);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool sync) {
  const int fd = platform::OpenForWriting(path);
  if (fd < 0)
    return false;
  bool ok = platform::WriteAll(fd, bytes);
  if (ok && sync)
    ok = platform::SyncFile(fd);
  // errno is taken before the close, so a failed write or sync is what the caller sees, not the
  // close's result.
  const int failure = errno;
  platform::CloseDescriptor(fd);
  errno = failure;
  return ok;
}

} // namespace standin::clean
