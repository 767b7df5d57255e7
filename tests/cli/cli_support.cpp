/*
 * Starts the program under test as a child process for the CLI tests. Its stdin, stdout and stderr
 * go to runner files in the test folder, it gets the test's environment overrides and resource
 * limits, and its exit status and output are read back once it ends. Spawn does the setup and
 * Collect waits for the child and reads the files. RunStandin does both at once, while
 * StandinProcess starts the child in its own process group, so signals reach everything it starts,
 * and kills and reaps that group if Wait was never called. Every run in a folder shares the same
 * three runner files, so runs in one folder must not overlap.
 */
#include "cli_support.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace standin::test {

namespace fs = std::filesystem;

namespace {
// The redirect files of every run; they are left out of Files() so tests see only what the program
// wrote.
const std::set<std::string> kRunnerFiles = {".stdin", ".stdout", ".stderr"};
}

std::set<std::string> CliDir::Files() const {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    // Names are relative and keep subfolders, such as "in/second.json". Directories are left out,
    // so an empty folder does not show.
    const std::string name = fs::relative(entry.path(), path_).string();
    if (!entry.is_directory() && kRunnerFiles.count(name) == 0)
      files.insert(name);
  }
  return files;
}

std::string CliDir::InstallModule() const {
  const fs::path folder = fs::path(path_) / "plugins" / "Orphanex";
  fs::create_directories(folder);
  // Overwriting lets the module be installed twice into one folder.
  fs::copy_file(ORPHANEX_MODULE_PATH, folder / "Orphanex.so", fs::copy_options::overwrite_existing);
  fs::copy(std::string(ORPHANEX_SOURCE_DIR) + "/res", folder / "res",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return (folder / "Orphanex.so").string();
}

size_t Lines(const std::string& text) {
  // Counts newline characters, so a last line without a newline is not counted.
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string DeepChainScene(size_t depth) {
  // Built by loops rather than recursion: depth openings, the leaf, then depth closings. It holds
  // depth + 1 objects, so depth 2 gives N, N and Leaf.
  std::string deep = "{\"objects\": [";
  for (size_t i = 0; i < depth; ++i)
    deep += "{\"name\":\"N\",\"type\":5140,\"children\":[";
  deep += "{\"name\":\"Leaf\",\"type\":5140,\"tags\":[{\"name\":\"T\",\"type\":1057311}]}";
  for (size_t i = 0; i < depth; ++i)
    deep += "]}";
  deep += "]}";
  return deep;
}

std::string Example(const std::string& name) {
  return std::string(ORPHANEX_SOURCE_DIR) + "/examples/" + name;
}

StandinArgv::StandinArgv(const std::vector<std::string>& args) : strings_{ORPHANEX_STANDIN_PATH} {
  strings_.insert(strings_.end(), args.begin(), args.end());
  // The pointers are taken only after every string is in place; growing strings_ afterwards could
  // move them.
  for (std::string& arg : strings_)
    pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

namespace {

// Starts the program with its outputs in the folder's runner files; -1 when
// it could not be started.
pid_t Spawn(const std::vector<std::string>& args, const CliDir& dir, const std::string& input,
            const RunSettings& settings, bool ownGroup) {
  // A fresh stdin file on every call; StandinProcess passes empty input.
  const std::string in = dir.Write(".stdin", input);
  const std::string out = dir / ".stdout", err = dir / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (settings.inDir)
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    // Process group 0 makes the child the leader of a new group whose id is its pid, which is what
    // kill(-pid) then reaches.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  StandinArgv argv(args);
  std::vector<std::string> env;
  // An inherited entry is dropped when its "NAME=" prefix matches an override, and the overrides
  // are then appended. For example, the override "HOME=/x" replaces the inherited HOME.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& set : settings.env)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == set.substr(0, set.find('=') + 1);
    if (!replaced)
      env.push_back(entry);
  }
  env.insert(env.end(), settings.env.begin(), settings.env.end());
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The child takes the limits along at its start; this process writes
  // nothing while it holds them.
  rlimit size{}, memory{};
  getrlimit(RLIMIT_FSIZE, &size);
  getrlimit(RLIMIT_AS, &memory);
  // The limits are saved so that they can be restored right after the spawn, whether it succeeded
  // or not.
  const rlimit keptSize = size, keptMemory = memory;
  if (settings.fileSizeLimit >= 0) {
    // Only the soft limit is changed, and a negative setting leaves the limit as it was.
    size.rlim_cur = static_cast<rlim_t>(settings.fileSizeLimit);
    setrlimit(RLIMIT_FSIZE, &size);
  }
  if (settings.memoryLimit >= 0) {
    memory.rlim_cur = static_cast<rlim_t>(settings.memoryLimit);
    setrlimit(RLIMIT_AS, &memory);
  }
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, ORPHANEX_STANDIN_PATH, &actions, &attributes, argv.data(), envp.data());
  setrlimit(RLIMIT_FSIZE, &keptSize);
  setrlimit(RLIMIT_AS, &keptMemory);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns 0 on success. Any error becomes -1, which Collect treats as "not started".
  return spawned == 0 ? pid : -1;
}

CliResult Collect(pid_t pid, const CliDir& dir) {
  CliResult result;
  // A child that never started is not waited for, and the result is left as default-constructed.
  if (pid < 0)
    return result;
  int raw = 0;
  // The wait is retried when a signal interrupts it, so the status always comes from the child's
  // end.
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and reports -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadFile(dir / ".stdout");
  result.err = ReadFile(dir / ".stderr");
  return result;
}

} // namespace

CliResult RunStandin(const std::vector<std::string>& args, const CliDir& dir, const std::string& input,
                     const RunSettings& settings) {
  // Blocks until the child ends. Its stdout and stderr are then read from the runner files.
  return Collect(Spawn(args, dir, input, settings, false), dir);
}

StandinProcess::StandinProcess(const std::vector<std::string>& args, const CliDir& dir,
                               const RunSettings& settings)
    : dir_(dir), pid_(Spawn(args, dir, "", settings, true)) {}

StandinProcess::~StandinProcess() {
  if (!waited_ && pid_ > 0) {
    // Killing the whole group also stops anything the child started; Collect then reaps it so no
    // zombie is left.
    kill(-pid_, SIGKILL);
    Collect(pid_, dir_);
  }
}

void StandinProcess::SignalGroup(int signal) {
  if (pid_ > 0)
    kill(-pid_, signal);
}

CliResult StandinProcess::Wait() {
  // Set first so that the destructor neither kills nor waits a second time.
  waited_ = true;
  return Collect(pid_, dir_);
}

} // namespace standin::test
