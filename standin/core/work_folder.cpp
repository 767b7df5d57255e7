#include "core/work_folder.h"

#include "platform/platform.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace standin {
namespace {

namespace fs = std::filesystem;
using platform::FsPath;
using platform::JoinFileName;

constexpr const char* kOwner = ".owner";
// `.owner` while it is made: it takes its name only once locked, so that a
// run reclaiming meanwhile finds no `.owner` and leaves the folder alone.
constexpr const char* kOwnerBeingMade = ".owner.new";
// MakePrivateFolder's six characters.
constexpr size_t kUniqueLength = 6;

// Removes what `folder` holds but `.owner` (a link as a link), then `.owner`
// once `owner` is closed (Windows keeps an open file), then the folder: a
// removal cut short leaves `.owner` for the next run to finish it.
void RemoveOwned(const std::string& folder, int owner) {
  std::error_code ec;
  std::vector<fs::path> inside;
  for (fs::directory_iterator entries(FsPath(folder), ec); !ec && entries != fs::directory_iterator();
       entries.increment(ec))
    if (entries->path().filename() != kOwner)
      inside.push_back(entries->path());
  for (const fs::path& entry : inside)
    fs::remove_all(entry, ec);
  platform::CloseDescriptor(owner);
  platform::RemoveFile(JoinFileName(folder, kOwner));
  fs::remove(FsPath(folder), ec);
}

} // namespace

bool WorkFolder::Make(const std::string& parent, const std::string& prefix) {
  Remove();
  const std::string folder = platform::MakePrivateFolder(parent, prefix);
  if (folder.empty())
    return false;
  const std::string made = JoinFileName(folder, kOwnerBeingMade);
  const int fd = platform::CreateNewFile(made);
  if (fd >= 0 && platform::TryLockFile(fd) && platform::RenameOver(made, JoinFileName(folder, kOwner))) {
    path_ = folder;
    owner_ = fd;
    return true;
  }
  const int failure = errno;
  if (fd >= 0)
    platform::CloseDescriptor(fd);
  platform::RemoveFile(made);
  std::error_code ec;
  fs::remove(FsPath(folder), ec);
  errno = failure;
  return false;
}

void WorkFolder::Remove() {
  if (path_.empty())
    return;
  RemoveOwned(path_, owner_);
  path_.clear();
  owner_ = -1;
}

size_t ReclaimWorkFolders(const std::string& parent, const std::string& prefix) {
  std::vector<std::string> named;
  std::error_code ec;
  for (fs::directory_iterator entries(FsPath(parent), ec); !ec && entries != fs::directory_iterator();
       entries.increment(ec)) {
    const std::string name = platform::Utf8Path(entries->path().filename());
    if (name.size() == prefix.size() + kUniqueLength && name.compare(0, prefix.size(), prefix) == 0)
      named.push_back(JoinFileName(parent, name));
  }
  size_t reclaimed = 0;
  for (const std::string& folder : named) {
    platform::FileFacts listed;
    if (!platform::FactsOfOwnFolder(folder, listed))
      continue;
    const std::string owner = JoinFileName(folder, kOwner);
    const int fd = platform::OpenToInspect(owner);
    if (fd < 0)
      continue;
    // Locked, and still that folder's `.owner`: another run may have
    // reclaimed the folder between the open and the lock.
    platform::FileFacts held, now, still;
    if (platform::TryLockFile(fd) && platform::FactsOfFile(fd, held) && held.regular &&
        platform::FactsOfPath(owner, now) && now.id == held.id && platform::FactsOfOwnFolder(folder, still) &&
        still.id == listed.id) {
      RemoveOwned(folder, fd);
      ++reclaimed;
    } else {
      platform::CloseDescriptor(fd);
    }
  }
  return reclaimed;
}

} // namespace standin
