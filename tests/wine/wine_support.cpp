/*
 * Runs the command-line program natively or under wine for end-to-end tests, and maps paths
 * between the two. Run writes the input to a file in the working directory, quotes each argument
 * for a POSIX shell, and hands the line to e2e::RunCommand with that file as standard input,
 * removing the file afterwards. WindowsPath gives a Linux path its Z: drive form. AsLinuxPaths and
 * WithSlashesAfter turn such paths in output back, so it can be compared with a native run.
 * FilesBelow lists a folder's files with their contents in a fixed order.
 */
#include "wine/wine_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace wine {
namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Single quotes make the shell take every byte literally. A quote inside closes them, adds an
// escaped quote, then reopens, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const std::string& input) {
  // Input goes through a file rather than a pipe; with no input the program reads an empty file.
  const std::string in = (fs::path(cwd) / ".stdin").string();
  std::ofstream(in, std::ios::binary) << input;
  std::string line = program;
  for (const std::string& arg : args)
    line += " " + Quote(arg);
  RunResult result = e2e::RunCommand(line + " <" + Quote(in), cwd);
  fs::remove(in);
  return result;
}

} // namespace

std::string WindowsBuild() {
  return Env("ORPHANEX_WINDOWS_BUILD");
}

std::vector<e2e::Flavour> WindowsFlavours() {
  const fs::path build = WindowsBuild();
  // Built once from the first call's build folder. The statics keep the strings alive, so the
  // returned c_str pointers stay valid after the call.
  static const std::string win = (build / "Orphanex.xdl64").string();
  static const std::string mac = (build / "flavour-mac" / "Orphanex.xdl64").string();
  return {{"win", win.c_str(), OX_API_VERSION_WIN}, {"mac", mac.c_str(), OX_API_VERSION_MAC}};
}

std::string WindowsPath(const fs::path& linuxPath) {
  // The Linux root is reached as drive Z:, so /tmp/x becomes Z:\tmp\x once the slashes are turned.
  std::string path = "Z:" + fs::absolute(linuxPath).lexically_normal().string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

RunResult RunLinux(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
  return Run(Quote(ORPHANEX_STANDIN_PATH), args, cwd, input);
}

RunResult RunWindows(const std::vector<std::string>& args, const std::string& cwd, const std::string& input,
                     const std::string& environment) {
  // wine reads the command line (and file names) in the locale's encoding:
  // UTF-8, whatever the test's own locale.
  return Run("LC_ALL=C.UTF-8 " + (environment.empty() ? "" : environment + " ") +
                 Quote(Env("ORPHANEX_WINE")) + " " +
                 Quote((fs::path(WindowsBuild()) / "standin.exe").string()),
             args, cwd, input);
}

// Doubles each backslash, giving a Windows path as it appears inside a JSON string.
std::string AsJson(const std::string& path) {
  std::string printed;
  for (char c : path)
    printed += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return printed;
}

std::string AsLinuxPaths(std::string text, const fs::path& linuxFolder) {
  const std::string onWindows = WindowsPath(linuxFolder);
  const std::string onLinux = fs::absolute(linuxFolder).lexically_normal().string();
  // The search resumes after the inserted Linux path, so the replaced text is never searched
  // again.
  for (size_t at = text.find(onWindows); at != std::string::npos;
       at = text.find(onWindows, at + onLinux.size()))
    text.replace(at, onWindows.size(), onLinux);
  return WithSlashesAfter(text, onLinux);
}

// After each occurrence of start followed by a backslash, turns backslashes into slashes up to a
// space, newline or quote. A doubled backslash, as in JSON, becomes one slash.
std::string WithSlashesAfter(std::string text, const std::string& start) {
  for (size_t at = text.find(start + '\\'); at != std::string::npos; at = text.find(start + '\\', at + 1))
    for (size_t i = at + start.size();
         i < text.size() && text[i] != ' ' && text[i] != '\n' && text[i] != '"' && text[i] != '\''; ++i)
      if (text[i] == '\\')
        text.replace(i, i + 1 < text.size() && text[i + 1] == '\\' ? 2 : 1, "/");
  return text;
}

std::vector<std::pair<std::string, std::string>> FilesBelow(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.emplace_back(entry.path().lexically_relative(folder).generic_string(),
                         e2e::ReadFile(entry.path().string()));
  // Sorting by relative path removes the directory iteration order, so two trees with the same
  // files compare equal.
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace wine
