// The seam on Windows: UTF-8 paths become UTF-16 for the system's wide
// calls (the narrow ones would read them in the ANSI code page), `\` and `/`
// both separate, files are opened so that they can still be renamed over or
// removed while open (as on POSIX), and the module is loaded with
// LoadLibraryW. There is no fork: work that POSIX gives to worker processes
// runs in this process.
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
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
  case ERROR_DIRECTORY: errno = ENOTDIR; break;
  case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
  case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
  case ERROR_INVALID_PARAMETER: errno = EINVAL; break;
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

HANDLE HandleOf(int descriptor) {
  const intptr_t handle = ::_get_osfhandle(descriptor);
  if (handle == -1) {
    errno = EBADF;
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(handle);
}

// A descriptor on a file opened by CreateFileW. Every open shares delete
// too, so that the file can be removed or renamed while it is open (the
// atomic writer removes or renames its own open temporary file); handles
// are not inherited.
int Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int crtFlags) {
  HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return -1;
  }
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), crtFlags);
  if (descriptor < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return descriptor;
}

// FILETIME counts 100 ns from 1601; ours count ns from 1970.
constexpr int64_t kEpochDifference = 116444736000000000; // in 100 ns

int64_t Nanoseconds(int64_t fileTime) {
  return (fileTime - kEpochDifference) * 100;
}

FILETIME FileTimeOf(int64_t ns) {
  const uint64_t ticks = static_cast<uint64_t>(ns / 100 + kEpochDifference);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

bool FactsOfHandle(HANDLE handle, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    SetErrnoFromLastError();
    return false;
  }
  facts.id = {info.dwVolumeSerialNumber,
              (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.folder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0 &&
                  ::GetFileType(handle) == FILE_TYPE_DISK;
  facts.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  facts.owner = 0;
  facts.group = 0;
  facts.links = info.nNumberOfLinks;
  facts.accessedNs = Nanoseconds(Ticks(info.ftLastAccessTime));
  facts.modifiedNs = Nanoseconds(Ticks(info.ftLastWriteTime));
  // The change time moves with any write or rename, as st_ctime does.
  FILE_BASIC_INFO basic{};
  facts.changedNs = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                        ? Nanoseconds(basic.ChangeTime.QuadPart)
                        : facts.modifiedNs;
  return true;
}

bool SetReadOnly(HANDLE handle, bool readOnly) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    SetErrnoFromLastError();
    return false;
  }
  DWORD attributes = basic.FileAttributes;
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes == basic.FileAttributes)
    return true;
  FILE_BASIC_INFO change{}; // times 0: left as they are
  change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) {
    SetErrnoFromLastError();
    return false;
  }
  return true;
}

std::atomic<int> g_stop{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int signal;
  switch (event) {
  case CTRL_C_EVENT: signal = SIGINT; break;
  case CTRL_BREAK_EVENT: signal = SIGTERM; break; // what a script sends another console program to stop it
  default: return FALSE;                          // closing the console, logging off: the system's way
  }
  int none = 0;
  if (!g_stop.compare_exchange_strong(none, signal))
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(StopExitStatus(signal))); // asked twice
  return TRUE;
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

void KeepRunningPastFileSizeLimit() {} // Windows has no such limit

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

bool IsTerminal(int descriptor) {
  return ::_isatty(descriptor) != 0;
}

int TerminalCells(uint32_t) {
  return -1;
}

int ProcessId() {
  return static_cast<int>(::GetCurrentProcessId());
}

uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status))
    return 0;
  return status.ullAvailPhys;
}

std::string TemporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD size = ::GetTempPathW(MAX_PATH + 1, path);
  if (size == 0 || size > MAX_PATH)
    return ".";
  std::string folder = Utf8(std::wstring_view(path, size));
  while (folder.size() > 3 && IsSeparator(folder.back()))
    folder.pop_back();
  return folder;
}

void EndAtOnce() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  std::_Exit(137);
}

// ---- stop requests ---------------------------------------------------------------

void CatchStopRequests() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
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
  case SIGINT: return "Ctrl-C";
  case SIGTERM: return "Ctrl-Break";
  default: return "signal " + std::to_string(signal);
  }
}

int StopExitStatus(int signal) {
  return 128 + signal;
}

// ---- file names -----------------------------------------------------------------

std::filesystem::path FsPath(std::string_view path) {
  return std::filesystem::path(Wide(path));
}

std::string Utf8Path(const std::filesystem::path& path) {
  return Utf8(path.native());
}

std::string Utf8GenericPath(const std::filesystem::path& path) {
  return Utf8(path.generic_wstring());
}

bool IsPathSeparator(char c) {
  return IsSeparator(c);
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

// ---- file identity and facts -----------------------------------------------------

bool FactsOfPath(const std::string& path, FileFacts& facts) {
  // Folders open only with backup semantics; links are followed.
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  const bool ok = FactsOfHandle(handle, facts);
  const int failure = errno;
  ::CloseHandle(handle);
  errno = failure;
  return ok;
}

bool FactsOfFile(int descriptor, FileFacts& facts) {
  const HANDLE handle = HandleOf(descriptor);
  return handle != INVALID_HANDLE_VALUE && FactsOfHandle(handle, facts);
}

bool FactsOfOwnFolder(const std::string& path, FileFacts& facts) {
  // The name itself, not where a link or junction leads.
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return false;
  HANDLE handle = ::CreateFileW(
      Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  const bool ok = FactsOfHandle(handle, facts) && facts.folder;
  ::CloseHandle(handle);
  return ok;
}

bool UnchangedSince(const FileFacts& a, const FileFacts& b) {
  return a.id == b.id && a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

std::string WhyNotRewritable(const FileFacts& facts) {
  // Owners and access control lists are not looked at: a rewrite could not
  // keep them (platform.h, top).
  if ((facts.mode & 0222) == 0)
    return "it is read-only (its read-only attribute is set)";
  return {};
}

bool KeepModeAndOwner(int descriptor, const FileFacts& like, bool& ownerKept) {
  ownerKept = true;
  const HANDLE handle = HandleOf(descriptor);
  return handle != INVALID_HANDLE_VALUE && SetReadOnly(handle, (like.mode & 0222) == 0);
}

bool KeepTimes(int descriptor, const FileFacts& like) {
  const HANDLE handle = HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  const FILETIME accessed = FileTimeOf(like.accessedNs), modified = FileTimeOf(like.modifiedNs);
  if (::SetFileTime(handle, nullptr, &accessed, &modified))
    return true;
  SetErrnoFromLastError();
  return false;
}

uint32_t NewFileMode() {
  return 0666;
}

bool FilesHaveOwners() {
  return false;
}

// ---- files ----------------------------------------------------------------------

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

int OpenForReading(const std::string& path) {
  return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_RDONLY);
}

int OpenToInspect(const std::string& path) {
  return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, _O_RDONLY);
}

int CreateNewFile(const std::string& path) {
  // CREATE_NEW follows no symbolic link: an existing name, link or not, is
  // refused. Read access too: the writer looks at its own file's facts.
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
}

int CreateNewLog(const std::string& path) {
  return Open(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, _O_APPEND);
}

int OpenForWriting(const std::string& path) {
  return Open(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint64_t seed = ::GetTickCount64() ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    const std::string path = JoinFileName(parent, name);
    if (::CreateDirectoryW(Wide(path).c_str(), nullptr))
      return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      SetErrnoFromLastError();
      return {};
    }
  }
  errno = EEXIST;
  return {};
}

long long ReadSome(int descriptor, char* buffer, size_t size) {
  const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return ::_read(descriptor, buffer, chunk);
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
    const int n = ::_write(descriptor, bytes.data(), chunk);
    if (n < 0)
      return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool AppendWhole(int descriptor, std::string_view bytes) {
  if (bytes.size() > (1u << 30)) {
    errno = EFBIG;
    return false;
  }
  const int n = ::_write(descriptor, bytes.data(), static_cast<unsigned>(bytes.size()));
  if (n == static_cast<int>(bytes.size()))
    return true;
  if (n < 0)
    return false;
  // Cut short: the rest, written on, fails with the system's own reason.
  return WriteAll(descriptor, bytes.substr(static_cast<size_t>(n)));
}

bool CloseDescriptor(int descriptor) {
  return ::_close(descriptor) == 0;
}

std::FILE* StreamOnCopy(int descriptor, const char* mode) {
  const int own = ::_dup(descriptor);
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

bool SyncFile(int descriptor) {
  const HANDLE handle = HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  if (::FlushFileBuffers(handle))
    return true;
  SetErrnoFromLastError();
  return false;
}

bool SyncFolder(const std::string&) {
  return true; // a folder cannot be flushed here; renames are made with MOVEFILE_WRITE_THROUGH
}

bool TryLockFile(int descriptor) {
  // Windows's locks are on byte ranges and keep other opens from reading and
  // writing what they cover: the lock is on one byte far beyond any file's
  // end, which no read or write reaches. It is the handle's (another open of
  // the same file cannot take it) and ends with it or with the process.
  const HANDLE handle = HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x40000000; // byte 2^62
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return true;
  const DWORD failure = ::GetLastError();
  if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING)
    errno = EWOULDBLOCK;
  else
    SetErrnoFromLastError();
  return false;
}

bool MarkAsOurs(int) {
  return true; // TryLockFile's lock is the mark
}

bool MarkedAsOurs(int) {
  return true;
}

bool RemoveFile(const std::string& path) {
  if (::DeleteFileW(Wide(path).c_str()))
    return true;
  SetErrnoFromLastError();
  return false;
}

bool OpenFilesCanBeReplaced() {
  return false;
}

bool RenameOver(const std::string& from, const std::string& to) {
  const std::wstring source = Wide(from), target = Wide(to);
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(source.c_str(), target.c_str(), kFlags))
    return true;
  if (::GetLastError() == ERROR_ACCESS_DENIED) {
    // A read-only target (a rewrite asked for all the same) is not replaced
    // by MoveFileExW: it loses the attribute first and gets it back if the
    // rename still fails.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly)
      ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (readOnly && ::MoveFileExW(source.c_str(), target.c_str(), kFlags))
      return true;
    const DWORD failure = ::GetLastError();
    if (readOnly)
      ::SetFileAttributesW(target.c_str(), attributes);
    ::SetLastError(failure);
  }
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

bool ProgramHasSymbol(const char* name) {
  return ::GetProcAddress(::GetModuleHandleW(nullptr), name) != nullptr;
}

// ---- worker processes ------------------------------------------------------------

// No fork: the work runs in this process, in turn (cli/jobs.h).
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

void SendStop(int, int) {}

} // namespace standin::platform
