// The seam on Linux and other POSIX systems: paths are bytes, handed on as
// they are; memory is read from /proc and the cgroup files (elsewhere the
// portable calls answer what they can).
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <libgen.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace standin::platform {

namespace {

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec Timespec(int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

void Fill(const struct stat& s, FileFacts& facts) {
  facts.id = {static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino)};
  facts.regular = S_ISREG(s.st_mode);
  facts.folder = S_ISDIR(s.st_mode);
  facts.size = static_cast<uint64_t>(s.st_size);
  facts.mode = static_cast<uint32_t>(s.st_mode & 07777);
  facts.owner = static_cast<uint32_t>(s.st_uid);
  facts.group = static_cast<uint32_t>(s.st_gid);
  facts.links = static_cast<uint64_t>(s.st_nlink);
  facts.accessedNs = Nanoseconds(s.st_atim);
  facts.modifiedNs = Nanoseconds(s.st_mtim);
  facts.changedNs = Nanoseconds(s.st_ctim);
}

bool InGroup(gid_t group) {
  if (group == ::getegid())
    return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == group)
      return true;
  return false;
}

std::string Octal(uint32_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

std::atomic<int> g_stop{0};

extern "C" void OnStop(int signal) {
  int none = 0;
  if (!g_stop.compare_exchange_strong(none, signal)) {
    // Asked twice: end now, the way the signal ends a process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

// A worker hears a stop twice when it comes from a terminal (the whole group
// gets Ctrl-C, and the batch passes it on): it keeps the first and ends its
// scene cleanly. Ending at once is the batch's to decide.
extern "C" void OnWorkerStop(int signal) {
  int none = 0;
  g_stop.compare_exchange_strong(none, signal);
}

// A worker's exit status when it ran out of memory where no exception may
// pass (std::terminate with a std::bad_alloc in flight).
constexpr int kWorkerOutOfMemory = 97;
// A worker whose answer could not be written exits with this plus errno
// (when errno is below 32: EFBIG, ENOSPC, EIO, ...), so that the reason
// reaches the batch.
constexpr int kWorkerAnswerLost = 64;

[[noreturn]] void WorkerTerminate() {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      std::_Exit(kWorkerOutOfMemory);
    } catch (...) {
    }
  }
  std::abort();
}

// A number from a line "Key:   123 kB" of /proc/meminfo, in bytes.
uint64_t MemInfo(const char* key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  uint64_t value = 0;
  std::string unit;
  while (in >> name >> value) {
    std::getline(in, unit);
    if (name == key)
      return value * (unit.find("kB") != std::string::npos ? 1024 : 1);
  }
  return 0;
}

// The first number in a small file ("max" or missing: 0).
uint64_t NumberIn(const char* path) {
  std::ifstream in(path);
  uint64_t value = 0;
  return in >> value ? value : 0;
}

} // namespace

// ---- the process ----------------------------------------------------------------

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PassStandardStreamsUnchanged() {}

void KeepRunningPastFileSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

bool IsTerminal(int descriptor) {
  return ::isatty(descriptor) != 0;
}

int TerminalCells(uint32_t code) {
  return ::wcwidth(static_cast<wchar_t>(code));
}

int ProcessId() {
  return static_cast<int>(::getpid());
}

uint64_t AvailableMemory() {
  uint64_t available = MemInfo("MemAvailable:");
  // A container's limit (cgroup v2, then v1) can be far below the machine's.
  const uint64_t limit = NumberIn("/sys/fs/cgroup/memory.max");
  const uint64_t used = NumberIn("/sys/fs/cgroup/memory.current");
  if (limit > 0 && limit > used && (available == 0 || limit - used < available))
    available = limit - used;
  const uint64_t limitV1 = NumberIn("/sys/fs/cgroup/memory/memory.limit_in_bytes");
  const uint64_t usedV1 = NumberIn("/sys/fs/cgroup/memory/memory.usage_in_bytes");
  if (limitV1 > 0 && limitV1 > usedV1 && limitV1 < (uint64_t(1) << 60) &&
      (available == 0 || limitV1 - usedV1 < available))
    available = limitV1 - usedV1;
  return available;
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

void EndAtOnce() {
  std::raise(SIGKILL);
  std::_Exit(137);
}

// ---- stop requests ---------------------------------------------------------------

void CatchStopRequests() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no SA_RESTART: a wait returns early with EINTR
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int StopRequested() {
  return g_stop.load();
}

void RequestStop(int signal) {
  int none = 0;
  g_stop.compare_exchange_strong(none, signal);
}

std::string StopName(int signal) {
  switch (signal) {
  case SIGINT: return "SIGINT";
  case SIGTERM: return "SIGTERM";
  default: return "signal " + std::to_string(signal);
  }
}

int StopExitStatus(int signal) {
  return 128 + signal;
}

// ---- file names -----------------------------------------------------------------

std::filesystem::path FsPath(std::string_view path) {
  return std::filesystem::path(path);
}

std::string Utf8Path(const std::filesystem::path& path) {
  return path.string();
}

std::string Utf8GenericPath(const std::filesystem::path& path) {
  return path.generic_string();
}

bool IsPathSeparator(char c) {
  return c == '/';
}

std::string FolderOfPath(std::string_view path) {
  std::string copy(path);
  return ::dirname(copy.data()); // dirname may write into its argument
}

std::string JoinFileName(std::string_view folder, std::string_view name) {
  if (folder.empty() || (!name.empty() && name.front() == '/'))
    return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/' && !name.empty())
    joined.push_back('/');
  joined.append(name);
  return joined;
}

// ---- file identity and facts -----------------------------------------------------

bool FactsOfPath(const std::string& path, FileFacts& facts) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0)
    return false;
  Fill(s, facts);
  return true;
}

bool FactsOfFile(int descriptor, FileFacts& facts) {
  struct stat s {};
  if (::fstat(descriptor, &s) != 0)
    return false;
  Fill(s, facts);
  return true;
}

bool FactsOfOwnFolder(const std::string& path, FileFacts& facts) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::geteuid())
    return false;
  Fill(s, facts);
  return true;
}

bool UnchangedSince(const FileFacts& a, const FileFacts& b) {
  return a.id == b.id && a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

std::string WhyNotRewritable(const FileFacts& facts) {
  if ((facts.mode & 0222) == 0)
    return "it is read-only (mode " + Octal(facts.mode) + ")";
  const uid_t self = ::geteuid();
  if (self == 0)
    return {}; // may write it and give the new file the same owner
  if (facts.owner != self)
    return "it belongs to user " + std::to_string(facts.owner) +
           ", and a rewrite by this user would take it from them";
  if ((facts.mode & 0200) == 0)
    return "it is read-only for its owner (mode " + Octal(facts.mode) + ")";
  return {};
}

bool KeepModeAndOwner(int descriptor, const FileFacts& like, bool& ownerKept) {
  ownerKept = true;
  struct stat now {};
  if (::fstat(descriptor, &now) != 0)
    return false;
  if (now.st_uid != like.owner || now.st_gid != like.group) {
    if (::fchown(descriptor, like.owner, like.group) != 0) {
      // Not allowed to give the file away: at least its group, where this
      // user is in it.
      ownerKept = false;
      if (now.st_gid != like.group && InGroup(like.group))
        (void)::fchown(descriptor, static_cast<uid_t>(-1), like.group);
    }
  }
  // After the owner: a change of owner may clear set-id bits.
  return ::fchmod(descriptor, like.mode) == 0;
}

bool KeepTimes(int descriptor, const FileFacts& like) {
  const timespec times[2] = {Timespec(like.accessedNs), Timespec(like.modifiedNs)};
  return ::futimens(descriptor, times) == 0;
}

uint32_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool FilesHaveOwners() {
  return true;
}

// ---- files ----------------------------------------------------------------------

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenToInspect(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

int CreateNewFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CreateNewLog(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int OpenForWriting(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
  std::string name = JoinFileName(parent, prefix + "XXXXXX");
  return ::mkdtemp(name.data()) != nullptr ? name : std::string();
}

long long ReadSome(int descriptor, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, size);
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool AppendWhole(int descriptor, std::string_view bytes) {
  ssize_t n;
  while ((n = ::write(descriptor, bytes.data(), bytes.size())) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(bytes.size()))
    return true;
  if (n < 0)
    return false;
  // Cut short: the rest, written on, fails with the system's own reason
  // (EFBIG at a file-size limit, ENOSPC on a full disk) or ends the record.
  return WriteAll(descriptor, bytes.substr(static_cast<size_t>(n)));
}

bool CloseDescriptor(int descriptor) {
  return ::close(descriptor) == 0;
}

std::FILE* StreamOnCopy(int descriptor, const char* mode) {
  const int own = ::dup(descriptor);
  if (own < 0)
    return nullptr;
  std::FILE* stream = ::fdopen(own, mode);
  if (stream == nullptr) {
    const int failure = errno;
    ::close(own);
    errno = failure;
  }
  return stream;
}

bool SyncFile(int descriptor) {
  return ::fsync(descriptor) == 0;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int failure = errno;
  ::close(fd);
  errno = failure;
  return ok;
}

bool TryLockFile(int descriptor) {
  // flock: held by the open file, released when its last descriptor closes
  // or the process ends, and not shared with the file's other opens.
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

namespace {

// The mark: a shared lock of the open file (not the process, so that it is
// not shared with the file's other opens) on a byte no read or write reaches.
struct flock MarkRange(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(1) << 62;
  range.l_len = 1;
  return range;
}

} // namespace

bool MarkAsOurs(int descriptor) {
  struct flock range = MarkRange(F_RDLCK);
  return ::fcntl(descriptor, F_OFD_SETLK, &range) == 0;
}

bool MarkedAsOurs(int descriptor) {
  struct flock range = MarkRange(F_WRLCK);
  return ::fcntl(descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool OpenFilesCanBeReplaced() {
  return true;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

LinkResult HardLink(const std::string& existing, const std::string& name) {
  if (::link(existing.c_str(), name.c_str()) == 0)
    return LinkResult::Made;
  if (errno == EEXIST)
    return LinkResult::NameTaken;
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV)
    return LinkResult::Unsupported;
  return LinkResult::Failed;
}

// ---- the module ------------------------------------------------------------------

void* OpenLibrary(const std::string& path, std::string& error) {
  ::dlerror();
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* message = ::dlerror();
    error = message != nullptr ? message : path;
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  return ::dlsym(library, name);
}

void CloseLibrary(void* library) {
  ::dlclose(library);
}

bool ProgramHasSymbol(const char* name) {
  return ::dlsym(RTLD_DEFAULT, name) != nullptr;
}

// ---- worker processes ------------------------------------------------------------

bool WorkerProcessesAvailable() {
  return true;
}

int StartWorker(std::FILE* answer, const std::function<std::string()>& work) {
  std::fflush(nullptr);
  // Stops wait until the worker has its own handler: with the batch's, a
  // stop the batch heard just before the fork and then passed on would count
  // as the second and end the worker by the signal.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stops, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction action {};
    action.sa_handler = OnWorkerStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::set_terminate(WorkerTerminate);
    const std::string data = work();
    if (WriteAll(::fileno(answer), data))
      ::_exit(0);
    ::_exit(errno > 0 && errno < 32 ? kWorkerAnswerLost + errno : 3);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return pid < 0 ? -1 : static_cast<int>(pid);
}

WorkerEnd WaitForAnyWorker() {
  WorkerEnd end;
  int status = 0;
  const pid_t pid = ::waitpid(-1, &status, 0);
  if (pid < 0) {
    end.interrupted = errno == EINTR; // a stop request (no SA_RESTART)
    return end;
  }
  end.worker = static_cast<int>(pid);
  if (WIFSIGNALED(status)) {
    end.signalled = true;
    end.failure = std::string("its process ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
    if (WTERMSIG(status) == SIGKILL)
      end.failure += ", perhaps the system's out-of-memory killer";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kWorkerOutOfMemory) {
    end.outOfMemory = true;
    end.failure = "out of memory";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) > kWorkerAnswerLost &&
             WEXITSTATUS(status) < kWorkerAnswerLost + 32) {
    end.answerLost = WEXITSTATUS(status) - kWorkerAnswerLost;
    end.failure = std::string("its result could not be handed back through a temporary file: ") +
                  std::strerror(end.answerLost);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    end.failure = "its process ended without handing back a result (status " +
                  std::to_string(WEXITSTATUS(status)) + ")";
  } else {
    end.ok = true;
  }
  return end;
}

void SendStop(int worker, int signal) {
  ::kill(static_cast<pid_t>(worker), signal);
}

} // namespace standin::platform
