/*
 * Runs numbered items either in this process, in turn, or in worker processes, and delivers each
 * result to the done callback strictly in index order. In the process path, each started worker is
 * tracked by its id together with its index, answer file and memory cost. Finished results wait in
 * a map by index until every earlier index has been handed on. Starting stops on a stop request or
 * when done answers false, and what still runs is then waited for.
 */
#include "cli/jobs.h"

#include "core/atomic_file.h"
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
  // hardware_concurrency answers 0 when the count is unknown, so the default is then one job.
  return cores == 0 ? 1 : cores;
}

bool JobsRunInProcesses() {
  return platform::WorkerProcessesAvailable();
}

namespace {

struct Running {
  size_t index = 0;
  FILE* answer = nullptr;
  uint64_t cost = 0;
};

std::string ReadAll(FILE* file) {
  std::string bytes;
  // Reads from the start, whatever position the file was left at.
  std::rewind(file);
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  return bytes;
}

JobResult Finished(const platform::WorkerEnd& end, FILE* answer) {
  JobResult result;
  result.ok = end.ok;
  result.signalled = end.signalled;
  result.outOfMemory = end.outOfMemory;
  result.answerLost = end.answerLost;
  if (end.answerLost != 0) // with the hint the system's words lack (ulimit -f)
    result.failure =
        "its result could not be handed back through a temporary file: " + SystemReason(end.answerLost);
  result.failure = end.failure;
  if (end.ok)
    result.data = ReadAll(answer);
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
  // Runs in this process when not isolating and only one job or one item would run, when there are
  // no items, or when no worker process can be started: count 5 with jobs 4 uses processes, and
  // isolate with count 1 does too.
  if ((!plan.isolate && (jobs <= 1 || count <= 1)) || count == 0 || !JobsRunInProcesses()) {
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
  std::map<int, Running> running; // worker -> its item
  std::map<size_t, JobResult> finished;
  size_t next = 0, reported = 0;
  uint64_t load = 0; // the memory the running items need
  bool stopped = false, told = false;
  auto stopNow = [&] { return stopped || platform::StopRequested() != 0; };
  while (reported < next || (!stopNow() && next < count)) {
    while (!stopNow() && next < count && running.size() < jobs) {
      const uint64_t cost = plan.cost ? plan.cost(next) : 0;
      // The memory bound only holds back an item while another runs: with memory 100, one running
      // item of cost 60 blocks a next one of cost 50 (110 > 100), but a lone item of cost 150
      // starts.
      if (plan.memory > 0 && !running.empty() && load + cost > plan.memory)
        break; // waits for memory: one ends first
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
      running.emplace(worker, Running{next++, answer, cost});
      load += cost;
    }
    if (stopNow() && !told) {
      // Those running finish or abandon their file cleanly.
      told = true;
      const int signal = platform::StopRequested();
      if (signal != 0)
        for (const auto& [worker, run] : running)
          platform::SendStop(worker, signal);
    }
    if (!running.empty() && finished.count(reported) == 0) {
      const platform::WorkerEnd end = platform::WaitForAnyWorker();
      if (end.worker < 0) {
        if (end.interrupted)
          continue; // a stop request: told above, then waited for
        break;
      }
      const auto it = running.find(end.worker);
      if (it == running.end())
        continue;
      finished.emplace(it->second.index, Finished(end, it->second.answer));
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
