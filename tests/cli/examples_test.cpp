// Every example a user is shown is run: the lines under "Examples:" in each
// sub-command's --help, and in the README the lines of the code block after
// "Examples:" and every `$ standin ...` transcript line. They run in order in
// one scratch folder laid out as they expect (examples/, scenes/, project/,
// shot010.json), through /bin/sh, with `standin` on the PATH. Each must end
// with status 0, or with the status the README shows after it (`$ echo $?`).
//
// To add an example: write it in the help or the README; if it needs a file
// the scratch folder lacks, add it to Scratch() below.
#include "cli_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;

struct Shown {
  std::string command;
  int status = 0;
};

// The scratch folder the examples expect.
void Scratch(const CliDir& dir) {
  fs::copy(std::string(ORPHANEX_SOURCE_DIR) + "/examples", dir / "examples", fs::copy_options::recursive);
  const std::string studio = ReadFile(Example("studio.json"));
  dir.Write("shot010.json", studio);
  dir.Write("scenes/shot010.json", studio);
  dir.Write("scenes/shot020.json", studio);
  dir.Write("scenes/empty.json", "{\"objects\": []}");
  dir.Write("project/seq010/sh010.json", studio);
  dir.Write("project/seq020/sh010.json", studio);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "build/default");
  fs::create_symlink(ORPHANEX_STANDIN_PATH, dir / "bin/standin");
  fs::create_symlink(ORPHANEX_STANDIN_PATH, dir / "build/default/standin");
}

int RunShell(const std::string& command, const CliDir& dir, std::string& output) {
  const std::string line = "cd '" + dir.path() + "' && export PATH='" + dir.path() + "/bin':\"$PATH\" && (" +
                           command + ") </dev/null >'" + dir.path() + "/.stdout' 2>&1";
  const int raw = std::system(line.c_str());
  output = ReadFile(dir / ".stdout");
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<Shown> HelpExamples(const std::string& help) {
  std::vector<Shown> examples;
  std::istringstream in(help);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == "Examples:") {
      inside = true;
      continue;
    }
    if (inside && line.empty())
      break;
    if (inside)
      examples.push_back({line.substr(line.find_first_not_of(' '))});
  }
  return examples;
}

std::vector<Shown> ReadmeExamples() {
  std::ifstream in(std::string(ORPHANEX_SOURCE_DIR) + "/README.md");
  std::vector<Shown> examples;
  std::string line, previous;
  bool block = false, examplesBlock = false, echo = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      block = !block;
      examplesBlock = block && previous == "Examples:";
      previous = line;
      continue;
    }
    previous = line;
    if (!block)
      continue;
    if (echo) { // the line after `$ echo $?`: the status of the command before it
      examples.back().status = std::atoi(line.c_str());
      echo = false;
      continue;
    }
    if (line == "$ echo $?") {
      echo = !examples.empty();
      continue;
    }
    if (line.rfind("$ ", 0) == 0 && line.find("standin ") != std::string::npos)
      examples.push_back({line.substr(2)});
    else if (examplesBlock && line.find("standin ") != std::string::npos)
      examples.push_back({line.substr(0, line.find("   #"))});
  }
  return examples;
}

void RunAll(const std::vector<Shown>& examples, const CliDir& dir) {
  for (const Shown& example : examples) {
    SCOPED_TRACE(example.command);
    std::string output;
    EXPECT_EQ(RunShell(example.command, dir, output), example.status) << output;
  }
}

TEST(Examples, EveryHelpExampleRuns) {
  for (const std::string command : {"run", "ui", "census", "clean", "report", "restore"}) {
    SCOPED_TRACE(command);
    CliDir dir;
    Scratch(dir);
    const CliResult help = RunStandin({command, "--help"}, dir);
    const std::vector<Shown> examples = HelpExamples(help.out);
    EXPECT_GE(examples.size(), 2u) << "each help shows examples";
    RunAll(examples, dir);
  }
}

TEST(Examples, EveryReadmeExampleRuns) {
  CliDir dir;
  Scratch(dir);
  const std::vector<Shown> examples = ReadmeExamples();
  EXPECT_GE(examples.size(), 10u);
  RunAll(examples, dir);
}

} // namespace
} // namespace standin::test
