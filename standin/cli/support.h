// What the sub-commands share: reading scenes, writing files so that no
// half-written file is ever seen and no original is ever lost, escaped text
// for the terminal, plug-in kinds, colour.
#pragma once

#include "core/atomic_file.h"
#include "scene/plugin_kinds.h"
#include "scene/world.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::cli {

// A raw path, or a line around paths (our reasons and notes, a typed
// command), escaped for one line of output: EscapePath (core/escape.h), so
// that a Windows path prints as typed.
std::string OneLine(std::string_view text);
// Any other raw text (a script line, a system's or a scene's error) quoted in
// an error: EscapeText, cut to a readable length.
std::string ErrorText(std::string_view text);

// The whole file. False with `error` ("is a directory", the system's reason)
// otherwise.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error);

// Reads the scene into a new active document. False with a one-line error
// (the key/path inside the file for scene errors; the file is not named).
bool LoadScene(const std::string& path, std::string& error);

// ---- writing files ------------------------------------------------------------
// RealTarget, CheckWritable, WriteFileAtomically, CopyFileAtomically,
// KeepBackup, BackupOf and SameFile: core/atomic_file.h. A scene is saved
// through the same writer by SaveSceneFile (scene/world.h).

// True when `path` is `folder` or lies below it, name by name (both absolute
// and normal: "/a/bc" is not within "/a/b").
bool IsWithin(const std::filesystem::path& folder, const std::filesystem::path& path);

// ---- plug-in kinds ------------------------------------------------------------

// The kinds' names and codes are their rows' (scene/plugin_kinds.h).

// The dialog's kind (OxPluginKind) named `name` in any case ("Tag", "tag");
// nothing else (not "0", not "material").
std::optional<int32_t> ParsePluginKind(std::string_view name);
// The name of the dialog's kind `code`: "tag", ...
const char* DialogKindName(int32_t code);
// The scopes the dialog offers for the kind `code`, as a person reads them:
// "0, 1 and 2", "0 and 2", "only 0".
std::string OfferedScopes(int32_t code);
// "1 tag", "3 shaders"
std::string CountOf(size_t count, std::string_view kind);
std::string CountOf(size_t count, CensusKind kind);
// The name shown for a type over many scenes (census totals, the page):
// of the names each scene's nodes carry most (CensusEntry::nodeName), the one most scenes
// carry, then the one on the most nodes, then the first in byte order. One
// big scene's odd name never outvotes the name the rest of a project uses.
class NameVote {
public:
  // One scene's name for the type and the nodes that carry it.
  void Add(const std::string& name, size_t nodes) {
    if (name.empty())
      return;
    Votes& votes = votes_[name];
    ++votes.scenes;
    votes.nodes += nodes;
  }
  std::string Winner() const {
    const std::pair<const std::string, Votes>* best = nullptr;
    for (const auto& entry : votes_) // byte order: the first of equals stays
      if (best == nullptr || entry.second.scenes > best->second.scenes ||
          (entry.second.scenes == best->second.scenes && entry.second.nodes > best->second.nodes))
        best = &entry;
    return best != nullptr ? best->first : std::string();
  }

private:
  struct Votes {
    size_t scenes = 0, nodes = 0;
  };
  std::map<std::string, Votes> votes_;
};

// Why nodes beyond the walk's reach stay (CensusEntry::beyondReach), said
// after their count wherever they are named.
inline constexpr const char* kBeyondReachWhy =
    "(held in a reflectance channel's own slot, which Orphanex never reads: it reads that channel "
    "through the material's reflectance layers)";

// ---- arguments ------------------------------------------------------------------

// Edits (insert, delete, replace, swap two neighbours) from `a` to `b`.
size_t EditDistance(std::string_view a, std::string_view b);
// "unknown sub-command 'clena'; did you mean 'clean'? (...)", or empty when
// `word` is one of `known` or an option.
std::string UnknownSubCommand(std::string_view word, const std::vector<std::string>& known);

// ---- status and output ----------------------------------------------------------

// Exit status `status`, or 1 when it is 0 and the validator reported breaches
// (then one line on stderr says so).
int WithBreaches(int status);

// Colour for the stream `fd` only when it is a terminal, NO_COLOR is unset
// or empty, and TERM is not "dumb".
bool ColourWanted(int fd);
// `text` in the SGR style `style` ("1;31" bold red) when `on`.
std::string Paint(std::string_view text, const char* style, bool on);

// While alive, what the host prints goes to `sink`; with `quiet`, only the
// module's message boxes and `breach:` lines, and with `errorsOnly` only the
// breaches.
class HostPrintsTo {
public:
  HostPrintsTo(std::function<void(std::string_view)> sink, bool quiet, bool errorsOnly);
  ~HostPrintsTo();
  HostPrintsTo(const HostPrintsTo&) = delete;
  HostPrintsTo& operator=(const HostPrintsTo&) = delete;
};

} // namespace standin::cli
