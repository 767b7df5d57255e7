// Running the `standin` executable from a test: its arguments as a vector (no
// shell), standard input from a string, and what it wrote and answered; a
// scratch folder; the module installed in it as a user would have it.
#pragma once

#include "support/files.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace standin::test {

class CliDir {
public:
  CliDir() : dir_("standin-cli-"), path_(dir_.path().string()) {}
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& content) const {
    return dir_.Write(name, content);
  }
  // Every file below the folder (relative paths), the runner's own files aside.
  std::set<std::string> Files() const;
  // The module with its resources, as installed: answers the module's path.
  std::string InstallModule() const;

private:
  test_support::TempDir dir_;
  std::string path_;
};

struct CliResult {
  int status = -1; // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The argument vector that starts the `standin` executable with `args`.
class StandinArgv {
public:
  explicit StandinArgv(const std::vector<std::string>& args);
  StandinArgv(const StandinArgv&) = delete;
  StandinArgv& operator=(const StandinArgv&) = delete;
  // Null-terminated, as execv and posix_spawn take it.
  char** data() { return pointers_.data(); }

private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// How the program is started, beyond its arguments.
struct RunSettings {
  std::vector<std::string> env; // NAME=VALUE added to (or replacing in) the test's environment
  long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes; -1: as the test's
  bool inDir = false;           // started in the scratch folder (relative names)
  long memoryLimit = -1;        // RLIMIT_AS in bytes; -1: as the test's
};

CliResult RunStandin(const std::vector<std::string>& args, const CliDir& dir, const std::string& input = "",
                     const RunSettings& settings = {});

// The same, started and left running in a process group of its own, so that
// a test can signal the batch and its workers as a terminal or a kill would.
class StandinProcess {
public:
  StandinProcess(const std::vector<std::string>& args, const CliDir& dir, const RunSettings& settings = {});
  ~StandinProcess(); // kills what still runs
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;
  // Sends `signal` to the whole group (the batch and its workers).
  void SignalGroup(int signal);
  // Waits for the end: the exit status (-1 when ended by a signal), outputs.
  CliResult Wait();

private:
  const CliDir& dir_;
  int pid_ = -1;
  bool waited_ = false;
};

using test_support::ReadFile;
size_t Lines(const std::string& text);

// A scene file (JSON) of `depth` nested objects "N" (type 5140) above one
// object "Leaf" carrying one tag "T" (type 1057311).
std::string DeepChainScene(size_t depth);

// The bundled examples.
std::string Example(const std::string& name);

} // namespace standin::test
