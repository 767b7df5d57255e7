#include "cli/support.h"

#include "cli/commands.h"
#include "core/breach.h"
#include "core/escape.h"
#include "core/output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace standin::cli {

namespace fs = std::filesystem;

std::string OneLine(std::string_view text) {
  return EscapeText(text);
}

std::string ErrorText(std::string_view text) {
  return Shorten(EscapeText(text));
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    error = "is a directory";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(readErrno);
    return false;
  }
  return true;
}

bool LoadScene(const std::string& path, std::string& error) {
  return LoadSceneFile(path, error); // streamed: the file's text is never held whole
}

// ---- writing files ------------------------------------------------------------

namespace {

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

const char kTempMark[] = ".standin-";

fs::path TempFor(const fs::path& target, pid_t pid) {
  return FolderOf(target) / ("." + target.filename().string() + kTempMark + std::to_string(pid) + ".tmp");
}

// Removes the temporary files of `target` whose process is gone (a killed
// run). One whose process still runs is another run's, and stays.
void RemoveLeftovers(const fs::path& target) {
  const std::string prefix = "." + target.filename().string() + kTempMark;
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (dir == nullptr)
    return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
      stale.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : stale)
    ::unlink((FolderOf(target) / name).c_str());
}

// Opens this process's temporary file for `target`; a file of that name is
// one an earlier process with this id left, and is reused.
int OpenTemp(const fs::path& temp) {
  ::unlink(temp.c_str());
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

bool RealTarget(const std::string& path, std::string& real, std::string& error) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  if (!fs::is_symlink(link)) {
    real = path;
    return true;
  }
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) {
    error = "is a symbolic link that leads to no file (" + ec.message() + "); not writing through it";
    return false;
  }
  real = resolved.string();
  return true;
}

std::string CheckWritable(const std::string& path, bool folderMayBeMissing) {
  std::string real, error;
  if (fs::path(path).filename().empty())
    return "not a file name";
  if (!RealTarget(path, real, error))
    return error;
  std::error_code ec;
  const fs::file_status status = fs::status(real, ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status))
      return "is a directory";
    if (!fs::is_regular_file(status))
      return "is not a regular file";
  }
  fs::path folder = FolderOf(real);
  if (!fs::is_directory(folder, ec)) {
    if (fs::exists(folder, ec))
      return "the folder " + folder.string() + " is not a folder";
    if (!folderMayBeMissing)
      return "the folder " + folder.string() + " does not exist";
    while (!folder.empty() && !fs::is_directory(folder, ec))
      folder =
          folder.has_parent_path() && folder.parent_path() != folder ? folder.parent_path() : fs::path(".");
  }
  // Tried for real: access() says yes to root on any file system.
  const fs::path probe = TempFor(folder / fs::path(real).filename(), ::getpid());
  const int fd = OpenTemp(probe);
  if (fd < 0)
    return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  return WriteFileAtomically(
      path, [bytes](int fd) { return WriteAll(fd, bytes); }, error);
}

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool ok = WriteFileAtomically(
      to,
      [in](int fd) {
        std::vector<char> buffer(size_t(1) << 20);
        for (;;) {
          const ssize_t got = ::read(in, buffer.data(), buffer.size());
          if (got < 0 && errno == EINTR)
            continue;
          if (got <= 0)
            return got == 0;
          if (!WriteAll(fd, std::string_view(buffer.data(), size_t(got))))
            return false;
        }
      },
      error);
  ::close(in);
  return ok;
}

bool SaveSceneAtomically(const std::string& path, const SaveOptions& options, std::string& error) {
  return WriteFileAtomically(
      path,
      [&](int fd) {
        const int own = ::dup(fd); // the stream closes its own descriptor
        std::FILE* file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
        if (file == nullptr) {
          if (own >= 0)
            ::close(own);
          return false;
        }
        std::string why;
        const bool saved = SaveSceneTo(file, why, nullptr, options);
        const int saveErrno = errno;
        const bool closed = std::fclose(file) == 0;
        if (!saved)
          errno = saveErrno;
        return saved && closed;
      },
      error);
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                         std::string& error) {
  std::string real;
  if (fs::path(path).filename().empty()) {
    error = "not a file name";
    return false;
  }
  if (!RealTarget(path, real, error))
    return false;
  const fs::path target(real);
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    error = "is a directory";
    return false;
  }
  RemoveLeftovers(target);
  const fs::path temp = TempFor(target, ::getpid());
  const int fd = OpenTemp(temp);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat existing {};
  const mode_t mode = ::stat(real.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
  bool ok = write(fd) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && ::rename(temp.c_str(), real.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = std::strerror(failure);
    if (failure == EFBIG)
      error += " (the file size limit, ulimit -f, is below the file's size)";
  }
  return ok;
}

bool KeepBackup(const std::string& path, std::string& backup, std::string& error) {
  std::string real;
  if (!RealTarget(path, real, error))
    return false;
  std::string bytes; // read only when the file system has no hard links
  for (int n = 1; n < 10000; ++n) {
    backup = real + (n == 1 ? std::string(".bak") : ".bak." + std::to_string(n));
    if (::link(real.c_str(), backup.c_str()) == 0)
      return true;
    if (errno == EEXIST)
      continue;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) {
      error = std::strerror(errno);
      return false;
    }
    if (bytes.empty() && !ReadFileBytes(real, bytes, error))
      return false;
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
      continue;
    struct stat original {};
    const bool ok = fd >= 0 && WriteAll(fd, bytes) && ::stat(real.c_str(), &original) == 0 &&
                    ::fchmod(fd, original.st_mode & 07777) == 0 && ::fsync(fd) == 0;
    const int failure = errno;
    if (fd >= 0)
      ::close(fd);
    if (!ok) {
      if (fd >= 0)
        ::unlink(backup.c_str());
      error = std::strerror(failure);
    }
    return ok;
  }
  error = "no free backup name";
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec))
    return fs::equivalent(a, b, ec);
  const fs::path left = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path right = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return left == right;
}

// ---- plug-in kinds ------------------------------------------------------------

std::optional<int32_t> ParsePluginKind(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  for (int32_t kind = 0; kind < 4; ++kind)
    if (lower == kKindNames[kind])
      return kind;
  return std::nullopt;
}

CensusKind CensusKindOf(int32_t pluginKind) {
  static constexpr CensusKind kKinds[] = {CensusKind::Tag, CensusKind::Shader, CensusKind::Object,
                                          CensusKind::Videopost, CensusKind::Material};
  return kKinds[pluginKind];
}

int32_t PluginKindOf(CensusKind kind) {
  switch (kind) {
  case CensusKind::Tag: return 0;
  case CensusKind::Shader: return 1;
  case CensusKind::Object: return 2;
  case CensusKind::Videopost: return 3;
  case CensusKind::Material: return 4; // no kind of the dialog's: only ever listed
  }
  return 0;
}

std::string CountOf(size_t count, std::string_view kind) {
  return std::to_string(count) + " " + std::string(kind) + (count == 1 ? "" : "s");
}

std::string CountOf(size_t count, CensusKind kind) {
  return CountOf(count, CensusKindName(kind));
}

// ---- arguments ------------------------------------------------------------------

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string UnknownSubCommand(std::string_view word, const std::vector<std::string>& known) {
  if (word.empty() || word[0] == '-')
    return {};
  std::string nearest, names;
  size_t best = SIZE_MAX;
  for (size_t i = 0; i < known.size(); ++i) {
    if (word == known[i])
      return {};
    if (const size_t d = EditDistance(word, known[i]); d < best) {
      best = d;
      nearest = known[i];
    }
    names += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i];
  }
  std::string text = "unknown sub-command '" + ErrorText(word) + "'";
  // Close enough to be a slip, not another word.
  if (best <= 2 && best < word.size())
    text += "; did you mean '" + nearest + "'?";
  return text + " ('standin --help' lists " + names + ")";
}

// ---- status and output ----------------------------------------------------------

int WithBreaches(int status) {
  const size_t breaches = BreachCount();
  if (breaches == 0 || status != kDone)
    return status;
  std::cerr << "standin: " << breaches << (breaches == 1 ? " contract breach" : " contract breaches")
            << " reported\n";
  return kFailed;
}

bool ColourWanted(int fd) {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && noColour[0] != '\0')
    return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0)
    return false;
  return ::isatty(fd) != 0;
}

std::string Paint(std::string_view text, const char* style, bool on) {
  if (!on)
    return std::string(text);
  return std::string("\033[") + style + "m" + std::string(text) + "\033[0m";
}

HostPrintsTo::HostPrintsTo(std::function<void(std::string_view)> sink, bool quiet, bool errorsOnly) {
  SetPrintSink([sink = std::move(sink), quiet, errorsOnly](std::string_view line) {
    const bool breach = line.rfind("breach: ", 0) == 0;
    const bool message = line.rfind("message(", 0) == 0;
    if (breach || (!errorsOnly && (!quiet || message)))
      sink(line);
  });
}

HostPrintsTo::~HostPrintsTo() {
  SetPrintSink({});
}

} // namespace standin::cli
