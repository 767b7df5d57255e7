// What the stand-in asks of the operating system beyond the C++ library:
// file identity and facts, owner and mode, locks, durable writes, stop
// requests (Ctrl-C, a polite kill) and the memory a batch may use. One small
// function a question, named by what it does; the types here are our own, so
// that another system implements the same header (posix.cpp is the POSIX one).
//
// Descriptors are the C runtime's `int` file descriptors. Every function that
// can fail answers false (or an empty value) and leaves the system's reason
// in `errno`, so that callers keep it in their messages.
#pragma once

#include <cstdint>
#include <string>

namespace standin::platform {

// One file, whatever name reaches it (hard or symbolic links).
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
  uint32_t mode = 0; // permission bits (07777)
  uint32_t owner = 0;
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
// True when `a`, read at one time, and `b`, read later, are the same file
// with the same content as far as the system can tell without reading it:
// same identity, size, modification and status-change times.
bool UnchangedSince(const FileFacts& a, const FileFacts& b);

// Whether this runner may rewrite the file in place without taking it from
// its owner: it has a write permission bit this runner would use, and this
// runner is its owner or may give a new file the same owner. Empty when it
// may; else why not ("it is read-only (mode 0444)", "it belongs to user 1001").
std::string WhyNotRewritable(const FileFacts& facts);

// Gives the open file the mode of `like` and, where the runner may, its
// owner and group. Mode failures answer false; an owner that cannot be kept
// is not one (the runner's own then stays), `ownerKept` says which.
bool KeepModeAndOwner(int descriptor, const FileFacts& like, bool& ownerKept);
// Gives the open file the access and modification times of `like`.
bool KeepTimes(int descriptor, const FileFacts& like);

// The mode a new file gets here (0666 less the umask).
uint32_t NewFileMode();

// Writes what the file holds through to the disk.
bool SyncFile(int descriptor);
// The same for a folder's entries (after a rename or a new file in it);
// file systems that cannot answer true.
bool SyncFolder(const std::string& folder);

// An exclusive lock on an open file, held until it is closed or this process
// ends, however it ends (so a lock never outlives its holder). Answers false
// at once when another open file holds it (errno EWOULDBLOCK).
bool TryLockFile(int descriptor);

// Stop requests: after CatchStopRequests, a SIGINT or SIGTERM (or the system's
// equivalents) only records itself, so that the work in hand can end cleanly
// (a wait or a read it interrupts returns early); a second one ends the
// process at once. StopRequested answers the first one's number (0: none).
void CatchStopRequests();
int StopRequested();
// Makes StopRequested answer `signal` as if it had come (a worker told by
// its parent).
void RequestStop(int signal);
// "SIGINT", "SIGTERM"; the exit status a shell gives a process it ended
// (128 + the number: 130, 143).
std::string StopName(int signal);
int StopExitStatus(int signal);
// Sends the stop request `signal` to process `process` (a worker).
void SendStop(int process, int signal);
// A file-size limit makes writes fail (EFBIG) instead of ending the process.
void KeepRunningPastFileSizeLimit();

// Memory this process could use now without swapping: the system's available
// memory, less what a container limit leaves. 0 when unknown.
uint64_t AvailableMemory();

// This process's id.
int ProcessId();

// True when the stream with this descriptor (0, 1, 2) is a terminal.
bool IsTerminal(int fd);

} // namespace standin::platform
