// platform.h on POSIX systems (Linux first: /proc and cgroup files for
// memory; elsewhere the portable calls answer what they can).
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

void SendStop(int process, int signal) {
  ::kill(static_cast<pid_t>(process), signal);
}

void KeepRunningPastFileSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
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

int ProcessId() {
  return static_cast<int>(::getpid());
}

bool IsTerminal(int fd) {
  return ::isatty(fd) != 0;
}

} // namespace standin::platform
