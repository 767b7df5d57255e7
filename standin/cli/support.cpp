#include "cli/support.h"

#include "cli/commands.h"
#include "core/breach.h"
#include "core/escape.h"
#include "core/output.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

namespace standin::cli {

namespace fs = std::filesystem;
using platform::FsPath;
using platform::Utf8Path;

std::string OneLine(std::string_view text) {
  return EscapeControls(text);
}

std::string ErrorText(std::string_view text) {
  return Shorten(EscapeControls(text));
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(FsPath(path), ec)) {
    error = "is a directory";
    return false;
  }
  FILE* file = platform::OpenFile(path, "rb");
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

using platform::WriteAll;

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

const char kTempMark[] = ".standin-";

fs::path TempFor(const fs::path& target, int pid) {
  return FolderOf(target) /
         FsPath("." + Utf8Path(target.filename()) + kTempMark + std::to_string(pid) + ".tmp");
}

// Removes the temporary files of `target` whose process is gone (a killed
// run). One whose process still runs is another run's, and stays.
void RemoveLeftovers(const fs::path& target) {
  const std::string prefix = "." + Utf8Path(target.filename()) + kTempMark;
  std::error_code ec;
  fs::directory_iterator entries(FolderOf(target), ec);
  if (ec)
    return;
  std::vector<fs::path> stale;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const std::string name = Utf8Path(entries->path().filename());
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
      continue;
    const int pid = std::stoi(digits);
    if (pid != platform::ProcessId() && platform::ProcessIsGone(pid))
      stale.push_back(entries->path());
  }
  for (const fs::path& file : stale)
    platform::RemoveFile(Utf8Path(file));
}

// Opens this process's temporary file for `target`; a file of that name is
// one an earlier process with this id left, and is reused.
int OpenTemp(const fs::path& temp) {
  platform::RemoveFile(Utf8Path(temp));
  return platform::CreateNewFile(Utf8Path(temp));
}

} // namespace

bool RealTarget(const std::string& path, std::string& real, std::string& error) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(FsPath(path), ec);
  if (!fs::is_symlink(link)) {
    real = path;
    return true;
  }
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
    while (!folder.empty() && !fs::is_directory(folder, ec))
      folder =
          folder.has_parent_path() && folder.parent_path() != folder ? folder.parent_path() : fs::path(".");
  }
  // Tried for real: access() says yes to root on any file system.
  const fs::path probe = TempFor(folder / FsPath(real).filename(), platform::ProcessId());
  const int fd = OpenTemp(probe);
  if (fd < 0)
    return std::strerror(errno);
  platform::CloseDescriptor(fd);
  platform::RemoveFile(Utf8Path(probe));
  return {};
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  return WriteFileAtomically(
      path, [bytes](int fd) { return WriteAll(fd, bytes); }, error);
}

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error) {
  const int in = platform::OpenForReading(from);
  if (in < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool ok = WriteFileAtomically(
      to,
      [in](int fd) {
        std::vector<char> buffer(size_t(1) << 20);
        for (;;) {
          const long long got = platform::ReadSome(in, buffer.data(), buffer.size());
          if (got <= 0)
            return got == 0;
          if (!WriteAll(fd, std::string_view(buffer.data(), size_t(got))))
            return false;
        }
      },
      error);
  platform::CloseDescriptor(in);
  return ok;
}

bool SaveSceneAtomically(const std::string& path, const SaveOptions& options, std::string& error) {
  return WriteFileAtomically(
      path,
      [&](int fd) {
        std::FILE* file = platform::StreamOnCopy(fd, "wb"); // the stream closes its own copy
        if (file == nullptr)
          return false;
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
  if (FsPath(path).filename().empty()) {
    error = "not a file name";
    return false;
  }
  if (!RealTarget(path, real, error))
    return false;
  const fs::path target = FsPath(real);
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    error = "is a directory";
    return false;
  }
  RemoveLeftovers(target);
  const fs::path temp = TempFor(target, platform::ProcessId());
  const int fd = OpenTemp(temp);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = write(fd) && platform::TakePermissions(fd, real) && platform::SyncToDisk(fd);
  int failure = ok ? 0 : errno;
  if (!platform::CloseDescriptor(fd) && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && !platform::RenameOver(Utf8Path(temp), real)) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    platform::RemoveFile(Utf8Path(temp));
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
    const platform::LinkResult linked = platform::HardLink(real, backup);
    if (linked == platform::LinkResult::Made)
      return true;
    if (linked == platform::LinkResult::NameTaken)
      continue;
    if (linked == platform::LinkResult::Failed) {
      error = std::strerror(errno);
      return false;
    }
    if (bytes.empty() && !ReadFileBytes(real, bytes, error))
      return false;
    const int fd = platform::CreateNewFile(backup);
    if (fd < 0 && errno == EEXIST)
      continue;
    const bool ok =
        fd >= 0 && WriteAll(fd, bytes) && platform::TakePermissions(fd, real) && platform::SyncToDisk(fd);
    const int failure = errno;
    if (fd >= 0)
      platform::CloseDescriptor(fd);
    if (!ok) {
      if (fd >= 0)
        platform::RemoveFile(backup);
      error = std::strerror(failure);
    }
    return ok;
  }
  error = "no free backup name";
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::path pathA = FsPath(a), pathB = FsPath(b);
  if (fs::exists(pathA, ec) && fs::exists(pathB, ec))
    return fs::equivalent(pathA, pathB, ec);
  const fs::path left = fs::weakly_canonical(fs::absolute(pathA, ec), ec);
  const fs::path right = fs::weakly_canonical(fs::absolute(pathB, ec), ec);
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
                                          CensusKind::Videopost};
  return kKinds[pluginKind];
}

int32_t PluginKindOf(CensusKind kind) {
  switch (kind) {
  case CensusKind::Tag: return 0;
  case CensusKind::Shader: return 1;
  case CensusKind::Object: return 2;
  case CensusKind::Videopost: return 3;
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
  return platform::IsTerminal(fd);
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
