// The seam on Windows: UTF-8 paths become UTF-16 for the system's wide
// calls (the narrow ones would read them in the ANSI code page), `\` and `/`
// both separate, and the module is loaded with LoadLibraryW.
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace standin::platform {
namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty())
    return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty())
    return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                        nullptr);
  return utf8;
}

// The system's reason for the last failed call, as errno would give it.
void SetErrnoFromLastError() {
  switch (::GetLastError()) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_NETPATH: errno = ENOENT; break;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION: errno = EACCES; break;
  case ERROR_WRITE_PROTECT: errno = EROFS; break;
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS: errno = EEXIST; break;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
  case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
  default: errno = EIO; break;
  }
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The length of the root that `path` starts with: "C:\" 3, "C:" 2, "\" or
// "/" 1, "\\server\share\" up to its last separator; 0 for a relative path.
size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsSeparator(path[at]))
        ++at;
      if (at < path.size())
        ++at;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

} // namespace

// ---- the process ----------------------------------------------------------------

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void PassStandardStreamsUnchanged() {
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

void ReportFileSizeLimitAsError() {} // Windows has no such limit

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0)
      return {};
    if (size < path.size()) {
      path.resize(size);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

bool IsTerminal(int fd) {
  return ::_isatty(fd) != 0;
}

int ProcessId() {
  return static_cast<int>(::GetCurrentProcessId());
}

bool ProcessIsGone(int pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr)
    return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process; not "access denied"
  DWORD code = 0;
  const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  ::CloseHandle(process);
  return ended;
}

// ---- file names -----------------------------------------------------------------

std::filesystem::path FsPath(std::string_view path) {
  return std::filesystem::path(Wide(path));
}

std::string Utf8Path(const std::filesystem::path& path) {
  return Utf8(path.native());
}

std::string FolderOfPath(std::string_view path) {
  const size_t root = RootLength(path);
  size_t end = path.size();
  while (end > root && IsSeparator(path[end - 1])) // trailing separators
    --end;
  while (end > root && !IsSeparator(path[end - 1])) // the last name
    --end;
  while (end > root && IsSeparator(path[end - 1])) // the separators before it
    --end;
  if (end == 0)
    return ".";
  return std::string(path.substr(0, end));
}

std::string JoinFileName(std::string_view folder, std::string_view name) {
  if (folder.empty() || RootLength(name) > 0)
    return std::string(name);
  std::string joined(folder);
  if (!IsSeparator(joined.back()) && joined.back() != ':' && !name.empty())
    joined.push_back('\\');
  joined.append(name);
  return joined;
}

// ---- files ----------------------------------------------------------------------

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

int OpenForReading(const std::string& path) {
  return ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateNewFile(const std::string& path) {
  // Windows follows no symbolic link on a create with CREATE_NEW: an
  // existing name, link or not, is refused.
  return ::_wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

long long ReadSome(int fd, char* buffer, size_t size) {
  const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return ::_read(fd, buffer, chunk);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
    const int n = ::_write(fd, bytes.data(), chunk);
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CloseDescriptor(int fd) {
  return ::_close(fd) == 0;
}

std::FILE* StreamOnCopy(int fd, const char* mode) {
  const int own = ::_dup(fd);
  if (own < 0)
    return nullptr;
  std::FILE* stream = ::_fdopen(own, mode);
  if (stream == nullptr) {
    const int failure = errno;
    ::_close(own);
    errno = failure;
  }
  return stream;
}

bool TakePermissions(int, const std::string&) {
  return true; // a new file takes its folder's access rules
}

bool SyncToDisk(int fd) {
  return ::_commit(fd) == 0;
}

bool RemoveFile(const std::string& path) {
  return ::_wunlink(Wide(path).c_str()) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  SetErrnoFromLastError();
  return false;
}

LinkResult HardLink(const std::string& existing, const std::string& name) {
  if (::CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr))
    return LinkResult::Made;
  switch (::GetLastError()) {
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS: return LinkResult::NameTaken;
  case ERROR_INVALID_FUNCTION:
  case ERROR_NOT_SUPPORTED:
  case ERROR_NOT_SAME_DEVICE:
  case ERROR_TOO_MANY_LINKS: return LinkResult::Unsupported;
  default: SetErrnoFromLastError(); return LinkResult::Failed;
  }
}

// ---- the module ------------------------------------------------------------------

void* OpenLibrary(const std::string& path, std::string& error) {
  // No message box when the file or a library it needs is missing: the
  // answer is the error below.
  DWORD previous = 0;
  ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  HMODULE library = ::LoadLibraryW(Wide(path).c_str());
  const DWORD failure = ::GetLastError();
  ::SetThreadErrorMode(previous, nullptr);
  if (library == nullptr) {
    LPWSTR message = nullptr;
    const DWORD size = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, failure, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::string text = size > 0 ? Utf8(std::wstring_view(message, size)) : std::string();
    if (message != nullptr)
      ::LocalFree(message);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
    error = path + ": " + (text.empty() ? "error " + std::to_string(failure) : text);
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
  ::FreeLibrary(static_cast<HMODULE>(library));
}

// ---- worker processes ------------------------------------------------------------

// No fork: files are done one at a time in this process.
bool WorkerProcessesAvailable() {
  return false;
}

int StartWorker(std::FILE*, const std::function<std::string()>&) {
  errno = ENOSYS;
  return -1;
}

WorkerEnd WaitForAnyWorker() {
  return WorkerEnd{};
}

WorkerEnd WaitForWorker(int) {
  return WorkerEnd{};
}

} // namespace standin::platform
