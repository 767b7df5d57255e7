// What the sub-commands share: reading scenes, writing files so that no
// half-written file is ever seen and no original is ever lost, escaped text
// for the terminal, plug-in kinds, colour.
#pragma once

#include "scene/world.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::cli {

// Raw `text` (a file name, a script line, a reason) escaped for one line of
// output: EscapeText (core/escape.h, which also has the name rule).
std::string OneLine(std::string_view text);
// The same for a text quoted in an error, cut to a readable length.
std::string ErrorText(std::string_view text);

// The whole file. False with `error` ("is a directory", the system's reason)
// otherwise.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error);

// Reads the scene into a new active document. False with a one-line error
// (the key/path inside the file for scene errors; the file is not named).
bool LoadScene(const std::string& path, std::string& error);

// ---- writing files ------------------------------------------------------------

// The file a write to `path` lands in: `path`, or for a symbolic link the file
// it leads to (a link is written through, never replaced by a regular file).
// False with a reason for a link that leads nowhere.
bool RealTarget(const std::string& path, std::string& real, std::string& error);

// Checks, before any work, that `path` can be written: the file it lands in
// is a regular file or not there yet, and its folder exists and takes a new
// file (tried for real, so the reason is the system's: "Permission denied",
// "Read-only file system"). With `folderMayBeMissing` the nearest existing
// folder above is tried instead. Empty, or why not.
std::string CheckWritable(const std::string& path, bool folderMayBeMissing = false);

// Writes `bytes` to a temporary file beside the file `path` lands in and
// renames it over that file: readers see the old file or the new one, never
// a part. The new file keeps the mode of the file it replaces (new files:
// 0666 less the umask). The temporary file is `.NAME.standin-PID.tmp`; it is
// removed on every failure, and one that a killed run left (its process is
// gone) is removed by the next write to that file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);
// The same with the content written by `write` to the temporary file's
// descriptor (false: failed, errno says why).
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                         std::string& error);
// A copy of `from`, streamed; the active document, saved as it is written:
// neither is held whole in memory.
bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error);
bool SaveSceneAtomically(const std::string& path, const SaveOptions& options, std::string& error);

// Keeps the file `path` lands in under the first free name of NAME.bak,
// NAME.bak.2, NAME.bak.3, ... beside it (a hard link, or a copy where the
// file system has none); never replaces an existing file. Answers that name.
bool KeepBackup(const std::string& path, std::string& backup, std::string& error);

// True when both name the same existing file, or the same path once made
// absolute and normal (for a file not yet there).
bool SameFile(const std::string& a, const std::string& b);

// ---- plug-in kinds ------------------------------------------------------------

// The plug-in kinds in the dialog's order and their names on the command line
// (the dialog calls videoposts "Post Effect").
inline constexpr const char* kKindNames[] = {"tag", "shader", "object", "videopost"};
// A kind's name in any case ("Tag", "tag"); nothing else (not "0").
std::optional<int32_t> ParsePluginKind(std::string_view name);
CensusKind CensusKindOf(int32_t pluginKind); // 0 tag, 1 shader, 2 object, 3 videopost, 4 material
int32_t PluginKindOf(CensusKind kind);
// "1 tag", "3 shaders"
std::string CountOf(size_t count, std::string_view kind);
std::string CountOf(size_t count, CensusKind kind);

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
