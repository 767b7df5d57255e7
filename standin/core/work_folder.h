// A run's private work folder in a place that several runs share (the
// temporary folder, the folder of a report), and the removal of those that
// killed runs left there.
//
// A work folder holds `.owner`, a file its run keeps locked
// (platform::TryLockFile) from before that name appears until the folder is
// removed, in its own process and in the workers it starts (they inherit the
// open file). A lock ends with its holders however they end, so a folder
// whose `.owner` another run can lock is one whose run is gone. A process id
// in the name would prove nothing: ids are reused, and a shared /tmp serves
// other machines' runs too.
//
// Reclaiming removes only what is surely such a folder: a real folder (no
// symbolic link) of this user, named with the prefix, whose `.owner` is a
// regular file that can be locked. Anything else of that name stays: another
// user's folder, a link, a file, a folder without `.owner` (one a run is
// making at this moment, or one that an earlier version left). Links inside
// are removed, never followed.
#pragma once

#include <cstddef>
#include <string>

namespace standin {

class WorkFolder {
public:
  WorkFolder() = default;
  ~WorkFolder() { Remove(); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Makes a new work folder in `parent`, named `prefix` and six characters
  // more; false when it cannot (errno says why).
  bool Make(const std::string& parent, const std::string& prefix);
  // Its path; empty before Make or after Remove.
  const std::string& path() const { return path_; }
  // Removes the folder with all it holds, then ends the lock.
  void Remove();

private:
  std::string path_;
  int owner_ = -1; // `.owner`, open and locked
};

// Removes the work folders named `prefix`... in `parent` whose runs are gone;
// answers how many.
size_t ReclaimWorkFolders(const std::string& parent, const std::string& prefix);

} // namespace standin
