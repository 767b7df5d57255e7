#include "cli/jobs.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

namespace standin::cli {

unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

bool JobsRunInProcesses() {
  return platform::WorkerProcessesAvailable();
}

namespace {

std::string ReadAll(FILE* file) {
  std::string bytes;
  std::rewind(file);
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  return bytes;
}

JobResult Finished(const platform::WorkerEnd& end, FILE* answer) {
  JobResult result;
  if (end.ok) {
    result.ok = true;
    result.data = ReadAll(answer);
  } else {
    result.failure = end.failure;
  }
  std::fclose(answer);
  return result;
}

} // namespace

void ForEachInOrder(size_t count, unsigned jobs, const std::function<std::string(size_t)>& work,
                    const std::function<bool(size_t, const JobResult&)>& done) {
  if (jobs <= 1 || count <= 1 || !JobsRunInProcesses()) {
    for (size_t i = 0; i < count; ++i) {
      JobResult result;
      result.ok = true;
      result.data = work(i);
      if (!done(i, result))
        return;
    }
    return;
  }
  std::map<int, std::pair<size_t, FILE*>> running; // worker -> its file's index and answer
  std::map<size_t, JobResult> finished;
  size_t next = 0, reported = 0;
  bool stopped = false;
  while (reported < count && !stopped) {
    while (next < count && running.size() < jobs) {
      FILE* answer = std::tmpfile();
      std::cout.flush();
      std::cerr.flush();
      const size_t index = next;
      const int worker = answer != nullptr ? platform::StartWorker(answer, [&] { return work(index); }) : -1;
      if (worker < 0) {
        JobResult failed;
        failed.failure = std::string("no process could be started for it: ") + std::strerror(errno);
        if (answer != nullptr)
          std::fclose(answer);
        finished.emplace(next++, failed);
        break;
      }
      running.emplace(worker, std::make_pair(next++, answer));
    }
    if (!running.empty() && finished.count(reported) == 0) {
      const platform::WorkerEnd end = platform::WaitForAnyWorker();
      if (end.worker < 0)
        break;
      const auto it = running.find(end.worker);
      if (it == running.end())
        continue;
      finished.emplace(it->second.first, Finished(end, it->second.second));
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
  for (auto& [worker, run] : running) { // only after a stop: wait, drop the answers
    platform::WaitForWorker(worker);
    std::fclose(run.second);
  }
}

} // namespace standin::cli
