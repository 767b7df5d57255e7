// The seam on Linux and other POSIX systems: paths are bytes, handed on as
// they are.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace standin::platform {

// ---- the process ----------------------------------------------------------------

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PassStandardStreamsUnchanged() {}

void ReportFileSizeLimitAsError() {
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

bool IsTerminal(int fd) {
  return ::isatty(fd) != 0;
}

int ProcessId() {
  return static_cast<int>(::getpid());
}

bool ProcessIsGone(int pid) {
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// ---- file names -----------------------------------------------------------------

std::filesystem::path FsPath(std::string_view path) {
  return std::filesystem::path(path);
}

std::string Utf8Path(const std::filesystem::path& path) {
  return path.string();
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

// ---- files ----------------------------------------------------------------------

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int CreateNewFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

long long ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CloseDescriptor(int fd) {
  return ::close(fd) == 0;
}

std::FILE* StreamOnCopy(int fd, const char* mode) {
  const int own = ::dup(fd);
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

bool TakePermissions(int fd, const std::string& like) {
  struct stat existing {};
  mode_t mode;
  if (::stat(like.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  return ::fchmod(fd, mode) == 0;
}

bool SyncToDisk(int fd) {
  return ::fsync(fd) == 0;
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

LinkResult HardLink(const std::string& existing, const std::string& name) {
  if (::link(existing.c_str(), name.c_str()) == 0)
    return LinkResult::Made;
  if (errno == EEXIST)
    return LinkResult::NameTaken;
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK)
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

// ---- worker processes ------------------------------------------------------------

namespace {

WorkerEnd Ended(pid_t pid, int status) {
  WorkerEnd end;
  end.worker = static_cast<int>(pid);
  if (WIFSIGNALED(status)) {
    end.failure = std::string("its process ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    end.failure = "its process ended without a result (status " + std::to_string(WEXITSTATUS(status)) + ")";
  } else {
    end.ok = true;
  }
  return end;
}

WorkerEnd Wait(pid_t which) {
  int status = 0;
  pid_t pid;
  while ((pid = ::waitpid(which, &status, 0)) < 0 && errno == EINTR) {
  }
  if (pid < 0)
    return WorkerEnd{};
  return Ended(pid, status);
}

} // namespace

bool WorkerProcessesAvailable() {
  return true;
}

int StartWorker(std::FILE* answer, const std::function<std::string()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string data = work();
    ::_exit(WriteAll(::fileno(answer), data) ? 0 : 3);
  }
  return pid < 0 ? -1 : static_cast<int>(pid);
}

WorkerEnd WaitForAnyWorker() {
  return Wait(-1);
}

WorkerEnd WaitForWorker(int worker) {
  return Wait(static_cast<pid_t>(worker));
}

} // namespace standin::platform
