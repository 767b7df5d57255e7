/*
 * Writes files through a locked temporary file beside the target, which is synced, given the
 * replaced file's mode and owner, and renamed over the target, so readers see the old or the new
 * file whole. Each write first removes temporary files for the same target whose lock nobody
 * holds, which are the ones killed runs left. AtomicFile holds the open descriptor, the resolved
 * target and the temporary name from Open until Commit or Discard. WriteFileAtomically and
 * CopyFileAtomically each run one such write. Backups are hard links or copies under NAME.bak and
 * NAME.bak.N, and IsBackupNameOf and BackupOf recognise those names again.
 */
#include "core/atomic_file.h"

#include "platform/platform.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

namespace standin {

namespace fs = std::filesystem;
using platform::FsPath;
using platform::Utf8Path;
using platform::WriteAll;

namespace {

// A bare file name has no parent path, so "." keeps the temporary file in the current folder,
// beside its target.
fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

const char kTempMark[] = ".standin-";

// For target "/a/notes.txt" and pid 42 this gives "/a/.notes.txt.standin-42.tmp", in the same
// folder so that the later rename stays within one file system.
fs::path TempFor(const fs::path& target, int pid) {
  return FolderOf(target) /
         FsPath("." + Utf8Path(target.filename()) + kTempMark + std::to_string(pid) + ".tmp");
}

// Removes the temporary files of `target` that no live writer holds: each
// writer keeps its file locked while it is open, and a lock ends with its
// process, so one that can be locked is a killed run's. (A process id is no
// proof: the id of a killed run may belong to any process by now.)
void RemoveLeftovers(const fs::path& target) {
  const std::string prefix = "." + Utf8Path(target.filename()) + kTempMark;
  std::error_code ec;
  fs::directory_iterator entries(FolderOf(target), ec);
  if (ec)
    return;
  // The names are gathered first and removed afterwards, so the folder does not change while the
  // directory iteration is still running.
  std::vector<std::string> candidates;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const std::string name = Utf8Path(entries->path().filename());
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    // Only names of the form prefix, 1 to 10 digits, ".tmp" are taken. The size test guarantees at
    // least one character between the prefix and ".tmp", and any other file that merely starts
    // with the prefix is left alone.
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (!digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos)
      candidates.push_back(name);
  }
  for (const std::string& name : candidates) {
    const std::string path = Utf8Path(FolderOf(target) / FsPath(name));
    const int fd = platform::OpenToInspect(path);
    if (fd < 0)
      continue;
    // A held lock means a live writer and the file stays. The id comparison makes sure the name
    // still refers to the file that was locked, so a file created again under that name after the
    // open is not removed. Closing the descriptor releases the lock in every case.
    platform::FileFacts held, named;
    // Still the file of that name, and nobody holds it: removed under the lock.
    if (platform::TryLockFile(fd) && platform::FactsOfFile(fd, held) && held.regular &&
        platform::FactsOfPath(path, named) && held.id == named.id)
      platform::RemoveFile(path);
    platform::CloseDescriptor(fd);
  }
}

// Opens and locks this process's temporary file for a target. A file of that
// name is one an earlier process with this id left, and is replaced. Between
// the open and the lock another run's clean-up could take the name away: the
// lock is then on a file no longer there, and the open is tried again.
int OpenTemp(const std::string& temp) {
  // Each attempt first removes any file of this exact name, then creates it anew and checks that
  // the locked descriptor is still the file at that name. A failed create returns at once with the
  // system's errno.
  for (int attempt = 0; attempt < 8; ++attempt) {
    platform::RemoveFile(temp);
    const int fd = platform::CreateNewFile(temp);
    if (fd < 0)
      return -1;
    platform::FileFacts held, named;
    if (platform::TryLockFile(fd) && platform::FactsOfFile(fd, held) && platform::FactsOfPath(temp, named) &&
        held.id == named.id)
      return fd;
    platform::CloseDescriptor(fd);
  }
  // Eight attempts all lost to other runs' clean-up; EBUSY gives SystemReason a reason to report.
  errno = EBUSY;
  return -1;
}

} // namespace

std::string SystemReason(int error) {
  std::string text = std::strerror(error);
  if (error == EFBIG)
    text += " (the file size limit, ulimit -f, is below the file's size)";
  return text;
}

bool RealTarget(const std::string& path, std::string& real, std::string& error) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(FsPath(path), ec);
  // When the path does not exist, symlink_status sets ec and reports no link, so a new file is
  // written at `path` itself.
  if (!fs::is_symlink(link)) {
    real = path;
    return true;
  }
  // canonical follows the whole chain of links, so the file a link to a link leads to is the one
  // written.
  const fs::path resolved = fs::canonical(FsPath(path), ec);
  if (ec) {
    error = "is a symbolic link that leads to no file (" + ec.message() + "); not writing through it";
    return false;
  }
  real = Utf8Path(resolved);
  return true;
}

std::string CheckWritable(const std::string& path, bool folderMayBeMissing) {
  std::string real, error;
  if (FsPath(path).filename().empty())
    return "not a file name";
  if (!RealTarget(path, real, error))
    return error;
  std::error_code ec;
  const fs::file_status status = fs::status(FsPath(real), ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status))
      return "is a directory";
    if (!fs::is_regular_file(status))
      return "is not a regular file";
  }
  fs::path folder = FolderOf(FsPath(real));
  if (!fs::is_directory(folder, ec)) {
    if (fs::exists(folder, ec))
      return "the folder " + Utf8Path(folder) + " is not a folder";
    if (!folderMayBeMissing)
      return "the folder " + Utf8Path(folder) + " does not exist";
    // Walks up to the nearest existing folder. Where a path has no usable parent, including a root
    // whose parent is itself, it ends at ".", so the loop always stops.
    while (!folder.empty() && !fs::is_directory(folder, ec))
      folder =
          folder.has_parent_path() && folder.parent_path() != folder ? folder.parent_path() : fs::path(".");
  }
  // Tried for real: access() says yes to root on any file system.
  const std::string probe = Utf8Path(TempFor(folder / FsPath(real).filename(), platform::ProcessId()));
  // The probe uses this process's temporary name and is removed while its lock is still held. The
  // reason given is the errno of the failed create, or EBUSY.
  const int fd = OpenTemp(probe);
  if (fd < 0)
    return "its folder " + Utf8Path(folder) + " takes no new file: " + std::strerror(errno);
  platform::RemoveFile(probe);
  platform::CloseDescriptor(fd);
  return {};
}

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Discard() {
  // fd_ is set to -1 afterwards, so a second call, including the one from the destructor after a
  // failed Commit, does nothing.
  if (fd_ >= 0) {
    platform::RemoveFile(temp_); // while the lock is held: no one else's file
    platform::CloseDescriptor(fd_);
    fd_ = -1;
  }
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
  // Any earlier uncommitted temporary file of this object is dropped before a new target is taken.
  Discard();
  if (FsPath(path).filename().empty()) {
    error = "not a file name";
    return false;
  }
  if (!RealTarget(path, target_, error))
    return false;
  std::error_code ec;
  if (fs::is_directory(FsPath(target_), ec)) {
    error = "is a directory";
    return false;
  }
  // Leftovers are cleared before this run's own temporary file exists, so only files from other
  // process ids can be matched.
  RemoveLeftovers(FsPath(target_));
  temp_ = Utf8Path(TempFor(FsPath(target_), platform::ProcessId()));
  fd_ = OpenTemp(temp_);
  if (fd_ < 0) {
    error = SystemReason(errno);
    return false;
  }
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return WriteAll(fd_, bytes);
}

bool AtomicFile::Commit(std::string& error, const std::function<bool(std::string& why)>& lastCheck) {
  if (fd_ < 0) {
    error = "nothing to write";
    return false;
  }
  platform::FileFacts existing;
  // The facts of the file being replaced are read before any change, so its mode and owner can be
  // carried over to the new file.
  const bool replaces = platform::FactsOfPath(target_, existing);
  bool ok = platform::SyncFile(fd_);
  // errno is saved right after each failing call, because Discard's remove and close could change
  // it before SystemReason reads it.
  int failure = ok ? 0 : errno;
  if (ok) {
    if (replaces) {
      ok = platform::KeepModeAndOwner(fd_, existing, ownerKept_);
    } else {
      platform::FileFacts mine;
      ok = platform::FactsOfFile(fd_, mine);
      // A new file gets NewFileMode instead of the mode the temporary file was created with.
      mine.mode = platform::NewFileMode();
      ok = ok && platform::KeepModeAndOwner(fd_, mine, ownerKept_);
    }
    failure = ok ? 0 : errno;
  }
  if (!ok) {
    error = SystemReason(failure);
    Discard();
    return false;
  }
  // lastCheck runs when the file is complete on disk, so a refusal at this point leaves the target
  // untouched and only removes the temporary file.
  if (lastCheck && !lastCheck(error)) {
    Discard();
    return false;
  }
  if (!platform::RenameOver(temp_, target_)) {
    error = SystemReason(errno);
    Discard();
    return false;
  }
  platform::CloseDescriptor(fd_); // the lock ends with it
  fd_ = -1;
  // Syncing the folder makes the rename itself reach the disk, not only the file's contents.
  platform::SyncFolder(Utf8Path(FolderOf(FsPath(target_))));
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  return WriteFileAtomically(
      path, [bytes](int fd) { return WriteAll(fd, bytes); }, error);
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                         std::string& error) {
  AtomicFile file;
  if (!file.Open(path, error))
    return false;
  // On failure the local AtomicFile's destructor removes the temporary file, and errno from
  // `write` becomes the reason.
  if (!write(file.Descriptor())) {
    error = SystemReason(errno);
    return false;
  }
  return file.Commit(error);
}

namespace {

bool CopyInto(int in, int out) {
  // The 1 MiB buffer is reused for every read. A read of 0 means end of input and success, and a
  // negative read means failure.
  std::vector<char> buffer(size_t(1) << 20);
  for (;;) {
    const long long got = platform::ReadSome(in, buffer.data(), buffer.size());
    if (got <= 0)
      return got == 0;
    if (!WriteAll(out, std::string_view(buffer.data(), size_t(got))))
      return false;
  }
}

} // namespace

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error) {
  // The source is opened before the write, so an unreadable source fails before any temporary file
  // exists. It is closed whatever the outcome.
  const int in = platform::OpenForReading(from);
  if (in < 0) {
    error = SystemReason(errno);
    return false;
  }
  const bool ok = WriteFileAtomically(
      to, [in](int fd) { return CopyInto(in, fd); }, error);
  platform::CloseDescriptor(in);
  return ok;
}

namespace {

constexpr int kBackupNames = 10000; // NAME.bak, NAME.bak.2 ... NAME.bak.9999

std::string BackupName(const std::string& path, int n) {
  // For "x" this gives "x.bak" at 1 and "x.bak.3" at 3; no "x.bak.1" is ever made.
  return path + (n == 1 ? std::string(".bak") : ".bak." + std::to_string(n));
}

} // namespace

bool IsBackupNameOf(const std::string& scene, const std::string& name) {
  // "x.bak" is accepted at once. For "x.bak.02" from_chars reads 2, but BackupName gives
  // "x.bak.2", so it is rejected, and "x.bak." fails to parse with nothing after the dot.
  if (name.rfind(scene + ".bak", 0) != 0)
    return false;
  const std::string_view rest = std::string_view(name).substr(scene.size() + 4);
  if (rest.empty())
    return true;
  int n = 0;
  const char* end = rest.data() + rest.size();
  const auto [stop, error] = std::from_chars(rest.data() + 1, end, n);
  // Only a name BackupName gives: no sign, no leading zero, ".1" is ".bak".
  return rest[0] == '.' && error == std::errc() && stop == end && n >= 2 && n < kBackupNames &&
         BackupName(scene, n) == name;
}

std::string FreeBackupName(const std::string& path) {
  std::string real, error;
  if (!RealTarget(path, real, error))
    real = path;
  std::error_code ec;
  // symlink_status counts a dangling link as a taken name. When all 9999 names are taken the
  // answer is empty.
  for (int n = 1; n < kBackupNames; ++n)
    if (const std::string name = BackupName(real, n); !fs::exists(fs::symlink_status(FsPath(name), ec)))
      return name;
  return {};
}

bool KeepBackup(const std::string& path, std::string& backup, std::string& error) {
  std::string real;
  if (!RealTarget(path, real, error))
    return false;
  const std::string folder = Utf8Path(FolderOf(FsPath(real)));
  for (int n = 1; n < kBackupNames; ++n) {
    backup = BackupName(real, n);
    // A link that fails only because the name exists moves on to the next n. A real failure stops.
    // Any other result means the file system has no hard links and falls through to a copy under
    // the same name.
    const platform::LinkResult linked = platform::HardLink(real, backup);
    if (linked == platform::LinkResult::Made) {
      platform::SyncFolder(folder);
      return true;
    }
    if (linked == platform::LinkResult::NameTaken)
      continue;
    if (linked == platform::LinkResult::Failed) {
      error = SystemReason(errno);
      return false;
    }
    // No hard links here: a copy that keeps what the original says of itself.
    const int in = platform::OpenForReading(real);
    if (in < 0) {
      error = SystemReason(errno);
      return false;
    }
    const int fd = platform::CreateNewFile(backup);
    // A name taken between tries is skipped as with a link. Any other failure to create is
    // reported by the chain below.
    if (fd < 0 && errno == EEXIST) {
      platform::CloseDescriptor(in);
      continue;
    }
    platform::FileFacts original;
    bool ownerKept = true;
    const bool ok = fd >= 0 && CopyInto(in, fd) && platform::FactsOfFile(in, original) &&
                    platform::KeepModeAndOwner(fd, original, ownerKept) &&
                    platform::KeepTimes(fd, original) && platform::SyncFile(fd);
    // errno is read before the closes below can change it, and a partly written backup is removed
    // so it never passes for a whole one.
    const int failure = errno;
    platform::CloseDescriptor(in);
    if (fd >= 0)
      platform::CloseDescriptor(fd);
    if (!ok) {
      if (fd >= 0)
        platform::RemoveFile(backup);
      error = SystemReason(failure);
      return false;
    }
    platform::SyncFolder(folder);
    return true;
  }
  error = "no free backup name";
  return false;
}

std::string BackupOf(const std::string& path) {
  const std::string name = Utf8Path(FsPath(path).filename());
  size_t end = name.size();
  // ".bak.N": N a number from 2 on.
  const size_t dot = name.rfind('.');
  // The trailing ".N" is stripped only when everything after the last dot is digits. "s.bak.3"
  // leaves "s.bak", then ".bak" is cut to give scene "s". For ".bak" alone, end == 4 leaves no
  // scene name.
  if (dot != std::string::npos && dot + 1 < name.size() &&
      name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    end = dot;
  if (end < 4 || name.compare(end - 4, 4, ".bak") != 0 || end == 4)
    return {};
  const std::string scene = Utf8Path(FsPath(path).parent_path() / FsPath(name.substr(0, end - 4)));
  platform::FileFacts facts;
  // The path is given only when that file exists and is not a folder.
  return platform::FactsOfPath(scene, facts) && !facts.folder ? scene : std::string();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::path pathA = FsPath(a), pathB = FsPath(b);
  // equivalent compares the files themselves, so two links or hard links to one file count as the
  // same.
  if (fs::exists(pathA, ec) && fs::exists(pathB, ec))
    return fs::equivalent(pathA, pathB, ec);
  // When either file is missing, both paths are compared as text after weakly_canonical resolves
  // the parts that do exist.
  const fs::path left = fs::weakly_canonical(fs::absolute(pathA, ec), ec);
  const fs::path right = fs::weakly_canonical(fs::absolute(pathB, ec), ec);
  return left == right;
}

} // namespace standin
