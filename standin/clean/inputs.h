// The scenes a census or a clean reads, from what was named: files, folders
// (read recursively for *.json) and --files-from lists. Two names of one file
// (links) are one scene, read once and counted once; backups of ours and
// reports named among the inputs are set aside with a note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin::clean {

struct SceneInput {
  std::string path;                   // as named, or as found below a folder
  std::vector<std::string> alsoNamed; // other names of the same file among the inputs
  uint64_t size = 0;                  // bytes, when it could be looked at
  std::string error;                  // set: it cannot be read at all (a folder that cannot be listed)
};

// A named input that is not read, and why.
struct SkippedInput {
  std::string path;
  std::string reason;
};

struct InputRequest {
  std::vector<std::string> named;
  std::string filesFrom;              // a file listing inputs; "-" for standard input
  bool nulSeparated = false;          // the list is NUL-separated (find -print0), else a name a line
  bool includeBackups = false;        // SCENE.json.bak named as an input is a scene
  std::vector<std::string> notBelow;  // folders a folder walk does not enter (an --out-dir)
  std::vector<std::string> notScenes; // files that are never scenes (the report)
};

// Answers the scenes in a stable order: named files in the order named, each
// folder's scenes sorted by path. False with `error` when the list file cannot
// be read.
bool GatherScenes(const InputRequest& request, std::vector<SceneInput>& scenes,
                  std::vector<SkippedInput>& skipped, std::string& error);

// The lines of a folder walk's rule, for help texts.
inline constexpr const char* kFolderRule =
    "a folder is read recursively for *.json files; names starting with '.' (temporary and work files)\n"
    "are passed over, and so are the reports of earlier runs";

} // namespace standin::clean
