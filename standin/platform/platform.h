// The stand-in's one seam to the operating system: everything it asks of the
// system beyond the C++ library. One small function a question, named by what
// it does and grouped below by what it is about; the types are our own, so
// that posix.cpp and windows.cpp implement the same header and the build
// picks one. No other file of the stand-in asks which system it runs on.
//
// Paths are UTF-8 std::strings everywhere in the stand-in, as they come from
// the command line, scenes and scripts; only this seam speaks the system's
// own form (UTF-16 on Windows): a std::filesystem::path is made with FsPath
// and read back with Utf8Path, never from a std::string directly.
//
// Descriptors are the C runtime's `int` file descriptors. Every function that
// can fail answers false (or -1, or an empty value) and leaves the system's
// reason in `errno`, so that callers keep it in their messages.
//
// Where Windows differs (what a caller sees, not how it is done):
// - stop requests are Ctrl-C and Ctrl-Break, named so, ending with 130 / 143;
// - a file's "mode" is its read-only attribute; owner, group and access
//   control lists are not kept by a rewrite (the new file has the folder's
//   inherited permissions and belongs to the runner);
// - a file held open (a lock too) cannot be replaced by a rename;
// - there are no worker processes: work runs in this process, in turn.
#pragma once

#include <cstddef>
#include <cstdint>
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
void KeepRunningPastFileSizeLimit();
// This executable's own path, or empty when the system does not say.
std::string ExecutablePath();
// The descriptors of standard output and error.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;
// True when the stream with this descriptor is a terminal.
bool IsTerminal(int descriptor);
// The cells a terminal gives the character `code` (wcwidth under the
// locale): 2 for CJK and most emoji, 0 for a combining mark; -1 when it does
// not know it. Windows has no such measure: always -1.
int TerminalCells(uint32_t code);
// This process's id.
int ProcessId();
// Memory this process could use now without swapping: the system's available
// memory, less what a container limit leaves. 0 when unknown.
uint64_t AvailableMemory();
// Where temporary files go (TMPDIR or /tmp; on Windows the user's TEMP).
std::string TemporaryFolder();
// Ends this process at once, as a crash or the out-of-memory killer would:
// no clean-up, no exit handlers (a test's fault seam).
[[noreturn]] void EndAtOnce();

// ---- stop requests ---------------------------------------------------------------

// After CatchStopRequests, a SIGINT or SIGTERM (on Windows Ctrl-C or
// Ctrl-Break) only records itself, so that the work in hand can end cleanly
// (a wait it interrupts returns early); a second one ends the process at
// once. StopRequested answers the first one's number (0: none).
void CatchStopRequests();
int StopRequested();
// Makes StopRequested answer `signal` as if it had come (a worker told by
// its parent).
void RequestStop(int signal);
// "SIGINT", "SIGTERM" (Windows: "Ctrl-C", "Ctrl-Break"); the exit status a
// shell gives a process it ended (128 + the number: 130, 143; the same on
// Windows, so that a farm's scripts branch alike).
std::string StopName(int signal);
int StopExitStatus(int signal);

// ---- file names -----------------------------------------------------------------

// A UTF-8 path as the file system's own path, and back: the names joined
// with the system's separator (`\` on Windows), as a person there types them.
std::filesystem::path FsPath(std::string_view path);
std::string Utf8Path(const std::filesystem::path& path);
// The same with `/` between the names: a key that sorts alike on every
// system.
std::string Utf8GenericPath(const std::filesystem::path& path);
// Whether `c` separates names in a path: `/`, and on Windows `\` too (where
// no file name can hold it).
bool IsPathSeparator(char c);
// The folder part of `path`, as POSIX dirname says it ("a/b" -> "a", "b" ->
// ".", "/" -> "/"); on Windows `\` separates too and a drive stays ("C:\x" ->
// "C:\").
std::string FolderOfPath(std::string_view path);
// `name` inside `folder` with the system's separator; an absolute `name`
// stands alone.
std::string JoinFileName(std::string_view folder, std::string_view name);

// ---- file identity and facts -----------------------------------------------------

// One file, whatever name reaches it (hard or symbolic links): device and
// inode; on Windows the volume's serial number and the file index.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// What a file is, as far as a batch must keep or check it.
struct FileFacts {
  FileId id;
  bool regular = false;
  bool folder = false;
  uint64_t size = 0;
  uint32_t mode = 0;  // permission bits (07777); Windows: 0444 read-only, else 0666
  uint32_t owner = 0; // Windows: 0, not looked at
  uint32_t group = 0;
  uint64_t links = 0; // hard links
  int64_t accessedNs = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0; // status change: any write or rename touches it
};

// Facts of the file `path` leads to (symbolic links followed). False when
// there is none (errno: ENOENT, EACCES, ...).
bool FactsOfPath(const std::string& path, FileFacts& facts);
// Facts of an open file.
bool FactsOfFile(int descriptor, FileFacts& facts);
// Facts of `path` when it is itself a folder (a symbolic link is not
// followed) that belongs to this user; false for anything else. Windows: a
// folder that is no link or junction (owners are not looked at).
bool FactsOfOwnFolder(const std::string& path, FileFacts& facts);
// True when `a`, read at one time, and `b`, read later, are the same file
// with the same content as far as the system can tell without reading it:
// same identity, size, modification and status-change times.
bool UnchangedSince(const FileFacts& a, const FileFacts& b);

// Whether this runner may rewrite the file in place without taking it from
// its owner: it has a write permission bit this runner would use, and this
// runner is its owner or may give a new file the same owner. Empty when it
// may; else why not ("it is read-only (mode 0444)", "it belongs to user
// 1001"). Windows: only the read-only attribute is asked about.
std::string WhyNotRewritable(const FileFacts& facts);

// Gives the open file the mode of `like` and, where the runner may, its
// owner and group. Mode failures answer false; an owner that cannot be kept
// is not one (the runner's own then stays), `ownerKept` says which. Windows:
// the read-only attribute is the mode, and no owner is given (`ownerKept`
// stays true: owners are not looked at there).
bool KeepModeAndOwner(int descriptor, const FileFacts& like, bool& ownerKept);
// Gives the open file the access and modification times of `like`.
bool KeepTimes(int descriptor, const FileFacts& like);
// The mode a new file gets here (0666 less the umask).
uint32_t NewFileMode();
// Whether files here have owners that a rewrite keeps (false on Windows).
bool FilesHaveOwners();

// ---- files ----------------------------------------------------------------------

// std::fopen of a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);
// A descriptor for reading, or -1. On Windows too the file can still be
// removed or renamed while it is open (but see OpenFilesCanBeReplaced).
int OpenForReading(const std::string& path);
// A descriptor for reading a file found by name that may not be ours: a
// symbolic link is not followed, a pipe is not waited on. -1 when it cannot
// be opened so.
int OpenToInspect(const std::string& path);
// A new file only this user may read and write, never through a symbolic
// link; -1 (EEXIST) when the name is taken.
int CreateNewFile(const std::string& path);
// The same, every write appended at its end (a journal).
int CreateNewLog(const std::string& path);
// A private file, made or emptied (a worker's files in the work folder).
int OpenForWriting(const std::string& path);
// A new folder only this user may use, named `prefix` and six characters
// more, in `parent`; its path, or empty.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);
// read(2) with EINTR retried: bytes read, 0 at the end, -1 on an error.
long long ReadSome(int descriptor, char* buffer, size_t size);
// All of `bytes`, in as many writes as it takes.
bool WriteAll(int descriptor, std::string_view bytes);
// `bytes` in one write, so that appends by several processes to one log never
// interleave inside a record; one cut short is written on, so that a failure
// carries the system's own reason (EFBIG, ENOSPC).
bool AppendWhole(int descriptor, std::string_view bytes);
bool CloseDescriptor(int descriptor);
// A stream of its own on a copy of `descriptor` (closing it leaves
// `descriptor` open).
std::FILE* StreamOnCopy(int descriptor, const char* mode);
// Writes what the file holds through to the disk.
bool SyncFile(int descriptor);
// The same for a folder's entries (after a rename or a new file in it);
// file systems that cannot answer true (Windows: the rename writes through).
bool SyncFolder(const std::string& folder);
// An exclusive lock on an open file, held until it is closed or this process
// ends, however it ends (so a lock never outlives its holder), and not shared
// with the file's other opens. Answers false at once when another open file
// holds it (errno EWOULDBLOCK). It keeps no one from reading or writing the
// file: it only answers other TryLockFile calls.
bool TryLockFile(int descriptor);
// A lock says nothing of who holds it. A run of ours that locks a file marks
// it too (held, like the lock, until the descriptor is closed), so that a
// lock another program holds is told apart from ours: MarkedAsOurs answers
// whether another open of the file holds the mark. Windows: TryLockFile's
// lock is itself the mark (one byte far beyond the file's end, which no other
// program locks).
bool MarkAsOurs(int descriptor);
bool MarkedAsOurs(int descriptor);
bool RemoveFile(const std::string& path);
// Renames `from` over `to`, replacing it in one step (Windows: through to the
// disk, and over a read-only `to` too).
bool RenameOver(const std::string& from, const std::string& to);
// Whether RenameOver can replace a file that this process (a lock of its
// own too) or another holds open: true on POSIX; false on Windows, where an
// open file is never replaced, so a lock on it must end before the rename.
bool OpenFilesCanBeReplaced();
enum class LinkResult {
  Made,
  NameTaken,   // `name` exists
  Unsupported, // no hard link can be made here (the file system, another device)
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
// Whether this program, with the libraries it was linked with, has the
// exported function `name` (the ui asks which curses library it has).
bool ProgramHasSymbol(const char* name);

// ---- worker processes ------------------------------------------------------------

// True when work can run in worker processes (a copy of this one); false on
// Windows, where the work runs in this process, in turn.
bool WorkerProcessesAvailable();
// Runs `work` in a worker whose answer goes to `answer` (a temporary file
// this process reads once the worker ended well). Out of memory that its work
// cannot catch (an allocation that fails where no exception may pass, as in a
// call from the module) ends the worker as such, never as a crash. The worker's number, or -1
// (errno says why).
int StartWorker(std::FILE* answer, const std::function<std::string()>& work);
struct WorkerEnd {
  int worker = -1;          // -1: none ended (none left, or `interrupted`)
  bool interrupted = false; // a stop request came while it waited
  bool ok = false;          // it ended with its answer written
  bool signalled = false;   // it was ended by a signal
  bool outOfMemory = false; // it ran out of memory where its work could not catch it
  int answerLost = 0;       // errno: it did its work, but its answer could not be written
  std::string failure;      // else why not ("its process ended by signal 9 (Killed)")
};
// Waits for any worker to end; returns early when a stop request comes.
WorkerEnd WaitForAnyWorker();
// Sends the stop request `signal` to a worker.
void SendStop(int worker, int signal);

} // namespace standin::platform
