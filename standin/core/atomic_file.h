// Writing files so that no reader ever sees a part of one and no original is
// ever lost: every file the stand-in writes (a cleaned scene, `save` in
// scripts and the ui, a report, a backup) goes through here.
//
// A write goes to a temporary file beside its target, `.NAME.standin-PID.tmp`,
// locked by its writer for as long as it is open; it is written through to
// the disk and renamed over the target, which readers then see whole or not
// at all. A temporary file whose lock nobody holds is a killed run's, and the
// next write to that target removes it (a process id can be reused; a lock
// cannot outlive its holder). Errors carry the system's reason ("No space
// left on device", "File too large (the file size limit, ulimit -f, ...)").
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace standin {

// The system's reason for `errno` value `error`, with a hint where the
// reason alone misleads (EFBIG: the ulimit -f limit).
std::string SystemReason(int error);

// The file a write to `path` lands in: `path`, or for a symbolic link the file
// it leads to (a link is written through, never replaced by a regular file).
// False with a reason for a link that leads nowhere.
bool RealTarget(const std::string& path, std::string& real, std::string& error);

// Checks, before any work, that `path` can be written: the file it lands in
// is a regular file or not there yet, and its folder exists and takes a new
// file (tried for real, so the reason is the system's: "Permission denied",
// "Read-only file system"). With `folderMayBeMissing` the nearest existing
// folder above is tried instead. Empty, or why not.
std::string CheckWritable(const std::string& path, bool folderMayBeMissing = false);

// One atomic write, for writers that produce their file piece by piece.
// Destroyed without Commit, it removes its temporary file.
class AtomicFile {
public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Opens (and locks) the temporary file for `path`, first removing the
  // temporary files killed runs left for it.
  bool Open(const std::string& path, std::string& error);
  int Descriptor() const { return fd_; }
  // Writes all of `bytes`; false with errno set.
  bool Write(std::string_view bytes);
  // Writes the file through to the disk, gives it the mode and, where the
  // runner may, the owner and group of the file it replaces (a new file:
  // 0666 less the umask), calls `lastCheck` (false with a reason: nothing is
  // replaced) and renames it over the target. False with a reason.
  bool Commit(std::string& error, const std::function<bool(std::string& why)>& lastCheck = {});
  // Whether Commit kept the replaced file's owner (false when the runner
  // may not give a file away).
  bool OwnerKept() const { return ownerKept_; }
  const std::string& Target() const { return target_; }
  const std::string& Temporary() const { return temp_; }

private:
  void Discard();
  int fd_ = -1;
  std::string target_, temp_;
  bool ownerKept_ = true;
};

// The whole file in one atomic write.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);
// The content written by `write` to the temporary file's descriptor (false:
// failed, errno says why).
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                         std::string& error);
// A copy of `from`, streamed, never held whole in memory.
bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error);

// Keeps the file `path` lands in under the first free name of NAME.bak,
// NAME.bak.2, NAME.bak.3, ... beside it: a hard link (the same file, so its
// times, mode and owner are the original's), or where the file system has
// none a copy given the original's mode, owner (where the runner may) and
// times. Never replaces an existing file. Answers that name.
bool KeepBackup(const std::string& path, std::string& backup, std::string& error);

// The name KeepBackup would give the backup of `path` now: the first of
// NAME.bak, NAME.bak.2, ... that is not taken.
std::string FreeBackupName(const std::string& path);

// True when `name` is one that KeepBackup gives a backup of `scene` (file
// names, no folders): SCENE.bak or SCENE.bak.N.
bool IsBackupNameOf(const std::string& scene, const std::string& name);

// When `path` is named as one of our backups of a file beside it
// (SCENE.bak, SCENE.bak.N with SCENE there), that file's path; else empty.
std::string BackupOf(const std::string& path);

// True when both name the same existing file, or the same path once made
// absolute and normal (for a file not yet there).
bool SameFile(const std::string& a, const std::string& b);

} // namespace standin
