#include "cli/jobs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace standin::cli {

unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

namespace {

struct Running {
  size_t index = 0;
  FILE* answer = nullptr;
};

bool WriteAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadAll(FILE* file) {
  std::string bytes;
  std::rewind(file);
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  return bytes;
}

JobResult Finished(int status, FILE* answer) {
  JobResult result;
  if (WIFSIGNALED(status)) {
    result.failure = std::string("its process ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                     strsignal(WTERMSIG(status)) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failure =
        "its process ended without a result (status " + std::to_string(WEXITSTATUS(status)) + ")";
  } else {
    result.ok = true;
    result.data = ReadAll(answer);
  }
  std::fclose(answer);
  return result;
}

} // namespace

void ForEachInOrder(size_t count, unsigned jobs, const std::function<std::string(size_t)>& work,
                    const std::function<bool(size_t, const JobResult&)>& done) {
  if (jobs <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      JobResult result;
      result.ok = true;
      result.data = work(i);
      if (!done(i, result))
        return;
    }
    return;
  }
  std::map<pid_t, Running> running;
  std::map<size_t, JobResult> finished;
  size_t next = 0, reported = 0;
  bool stopped = false;
  while (reported < count && !stopped) {
    while (next < count && running.size() < jobs) {
      FILE* answer = std::tmpfile();
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      const pid_t pid = answer != nullptr ? ::fork() : -1;
      if (pid == 0) {
        const std::string data = work(next);
        ::_exit(WriteAll(::fileno(answer), data) ? 0 : 3);
      }
      if (pid < 0) {
        JobResult failed;
        failed.failure = std::string("no process could be started for it: ") + std::strerror(errno);
        if (answer != nullptr)
          std::fclose(answer);
        finished.emplace(next++, failed);
        break;
      }
      running.emplace(pid, Running{next++, answer});
    }
    if (!running.empty() && finished.count(reported) == 0) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR)
          continue;
        break;
      }
      const auto it = running.find(pid);
      if (it == running.end())
        continue;
      finished.emplace(it->second.index, Finished(status, it->second.answer));
      running.erase(it);
    }
    // Hand on what is complete, in order.
    while (!stopped && finished.count(reported) != 0) {
      const JobResult result = std::move(finished[reported]);
      finished.erase(reported);
      if (!done(reported++, result))
        stopped = true;
    }
  }
  for (auto& [pid, run] : running) { // only after a stop: wait, drop the answers
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::fclose(run.answer);
  }
}

} // namespace standin::cli
