#include "cli/jobs.h"

#include "platform/platform.h"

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
  uint64_t cost = 0;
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
    result.signalled = true;
    result.failure = std::string("its process ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                     strsignal(WTERMSIG(status)) + ")";
    if (WTERMSIG(status) == SIGKILL)
      result.failure += ", perhaps the system's out-of-memory killer";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failure = "its process ended without handing back a result (status " +
                     std::to_string(WEXITSTATUS(status)) + ")";
  } else {
    result.ok = true;
    result.data = ReadAll(answer);
  }
  std::fclose(answer);
  return result;
}

} // namespace

size_t ForEachInOrder(size_t count, unsigned jobs, const std::function<std::string(size_t)>& work,
                      const std::function<bool(size_t, const JobResult&)>& done) {
  JobPlan plan;
  plan.jobs = jobs;
  return ForEachInOrder(count, plan, work, done);
}

size_t ForEachInOrder(size_t count, const JobPlan& plan, const std::function<std::string(size_t)>& work,
                      const std::function<bool(size_t, const JobResult&)>& done) {
  const unsigned jobs = plan.jobs == 0 ? 1 : plan.jobs;
  if ((jobs <= 1 && !plan.isolate) || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      if (platform::StopRequested() != 0)
        return i;
      JobResult result;
      result.ok = true;
      result.data = work(i);
      if (!done(i, result))
        return i + 1;
    }
    return count;
  }
  std::map<pid_t, Running> running;
  std::map<size_t, JobResult> finished;
  size_t next = 0, reported = 0;
  uint64_t load = 0; // the memory the running items need
  bool stopped = false, told = false;
  auto stopNow = [&] { return stopped || platform::StopRequested() != 0; };
  while (reported < next || (!stopNow() && next < count)) {
    while (!stopNow() && next < count && running.size() < jobs) {
      const uint64_t cost = plan.cost ? plan.cost(next) : 0;
      if (plan.memory > 0 && !running.empty() && load + cost > plan.memory)
        break; // waits for memory: one ends first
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
      running.emplace(pid, Running{next++, answer, cost});
      load += cost;
    }
    if (stopNow() && !told) {
      // Those running finish or abandon their file cleanly.
      told = true;
      const int signal = platform::StopRequested();
      if (signal != 0)
        for (const auto& [pid, run] : running)
          platform::SendStop(pid, signal);
    }
    if (!running.empty() && finished.count(reported) == 0) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR)
          continue; // a stop request: told above, then waited for
        break;
      }
      const auto it = running.find(pid);
      if (it == running.end())
        continue;
      finished.emplace(it->second.index, Finished(status, it->second.answer));
      load -= it->second.cost;
      running.erase(it);
    }
    // Hand on what is complete, in order.
    while (finished.count(reported) != 0) {
      const JobResult result = std::move(finished[reported]);
      finished.erase(reported);
      if (!done(reported++, result))
        stopped = true;
    }
    if (running.empty() && finished.count(reported) == 0 && reported < next)
      break; // cannot happen: every started item finishes
  }
  return next;
}

} // namespace standin::cli
