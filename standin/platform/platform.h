// The stand-in's one seam to the operating system. Each function is named by
// what it does; posix.cpp and windows.cpp implement them and the build picks
// one, so no other file of the stand-in asks which system it runs on.
//
// Paths are UTF-8 std::strings everywhere in the stand-in, as they come from
// the command line, scenes and scripts; only this seam speaks the system's
// own form (UTF-16 on Windows). A function that fails sets errno, so that the
// caller can say why with std::strerror(errno).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::platform {

// ---- the process ----------------------------------------------------------------

// The command line's arguments in UTF-8 (on Windows read again as UTF-16, as
// argv holds them in the ANSI code page).
std::vector<std::string> Arguments(int argc, char** argv);
// Standard input, output and error carry bytes as they are: no "\n" turned
// into "\r\n" (csv's own "\r\n" would double), UTF-8 shown as such.
void PassStandardStreamsUnchanged();
// A file-size limit (ulimit -f) makes a write fail with EFBIG instead of
// ending the process.
void ReportFileSizeLimitAsError();
// This executable's own path, or empty when the system does not say.
std::string ExecutablePath();
// True when the stream with this descriptor (0, 1, 2) is a terminal.
bool IsTerminal(int fd);
// The number of the running process.
int ProcessId();
// True when no process with this number runs any more.
bool ProcessIsGone(int pid);

// ---- file names -----------------------------------------------------------------

// A UTF-8 path as the file system's own path, and back.
std::filesystem::path FsPath(std::string_view path);
std::string Utf8Path(const std::filesystem::path& path);
// The folder part of `path`, as POSIX dirname says it ("a/b" -> "a", "b" ->
// ".", "/" -> "/"); on Windows `\` separates too and a drive stays ("C:\x" ->
// "C:\").
std::string FolderOfPath(std::string_view path);
// `name` inside `folder` with the system's separator; an absolute `name`
// stands alone.
std::string JoinFileName(std::string_view folder, std::string_view name);

// ---- files ----------------------------------------------------------------------

// std::fopen of a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);
// A descriptor for reading, or -1.
int OpenForReading(const std::string& path);
// A new file only this user may read and write, never through a symbolic
// link; -1 (EEXIST) when the name is taken.
int CreateNewFile(const std::string& path);
// read(2) with EINTR retried: bytes read, 0 at the end, -1 on an error.
long long ReadSome(int fd, char* buffer, size_t size);
bool WriteAll(int fd, std::string_view bytes);
bool CloseDescriptor(int fd);
// A stream of its own on a copy of `fd` (closing it leaves `fd` open).
std::FILE* StreamOnCopy(int fd, const char* mode);
// Gives `fd` the permissions of the file `like` (when it is there) or those
// of a new file; nothing to do where files have no POSIX modes.
bool TakePermissions(int fd, const std::string& like);
// The file's bytes are on the disk.
bool SyncToDisk(int fd);
bool RemoveFile(const std::string& path);
// Renames `from` over `to`, replacing it in one step.
bool RenameOver(const std::string& from, const std::string& to);
enum class LinkResult {
  Made,
  NameTaken,   // `name` exists
  Unsupported, // the file system has no hard links
  Failed,      // errno says why
};
// A second name (hard link) for an existing file.
LinkResult HardLink(const std::string& existing, const std::string& name);

// ---- the module ------------------------------------------------------------------

// Loads the shared library at the (absolute) UTF-8 `path`; null with `error`.
void* OpenLibrary(const std::string& path, std::string& error);
// An exported function's or object's address, or null.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// ---- worker processes ------------------------------------------------------------

// True when work can run in worker processes (a copy of this one).
bool WorkerProcessesAvailable();
// Runs `work` in a worker whose answer goes to `answer` (a temporary file
// this process reads once the worker ended well). The worker's number, or -1
// (errno says why).
int StartWorker(std::FILE* answer, const std::function<std::string()>& work);
struct WorkerEnd {
  int worker = -1;     // -1: no worker was left to wait for
  bool ok = false;     // it ended with its answer written
  std::string failure; // else why not ("its process ended by signal 9 (Killed)")
};
// Waits for any worker / for this one to end.
WorkerEnd WaitForAnyWorker();
WorkerEnd WaitForWorker(int worker);

} // namespace standin::platform
