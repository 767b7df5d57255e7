// Work over many files, each file in its own process when more than one job
// runs at a time (or when asked to isolate them): the stand-in host is one
// host per process, so parallel files need processes, and a file that takes
// its process down (out of memory, a crash) takes only itself. Results come
// back in argument order, whatever order the processes end in, so `-j 4`
// prints exactly what `-j 1` prints. Where the system has no worker
// processes (Windows) every item runs in this process, in turn: the same
// results, but an item that takes the process down takes the batch with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace standin::cli {

// The number of cores (at least 1): the default of -j.
unsigned DefaultJobs();
// False where no worker process can be started and every item runs in this
// process, in turn, whatever -j says (Windows).
bool JobsRunInProcesses();

// What one file's work answered: its own result text, or why there is none
// (its process died: a signal, an exit without a result).
struct JobResult {
  bool ok = false;
  std::string data;
  std::string failure;
  bool signalled = false;   // its process was ended by a signal
  bool outOfMemory = false; // it ran out of memory where its work could not catch it
  int answerLost = 0;       // errno: it did its work, but its answer could not be handed back
};

struct JobPlan {
  unsigned jobs = 1;    // at most this many at a time
  bool isolate = false; // a process for each item even one at a time, even a lone one
  // Memory the items running at once may need together (0: no bound), and
  // what one needs; one item runs whatever it needs.
  uint64_t memory = 0;
  std::function<uint64_t(size_t)> cost;
};

// Calls `work(i)` for i in [0, count) and `done(i, result)` in order of i,
// each as soon as every earlier one is done. Without processes (one job and
// no isolation, or !JobsRunInProcesses()) the work runs in this process;
// else in worker processes, each handing its answer back
// through a temporary file. `done` answering false, or a stop request
// (platform.h), starts no new work: what runs is told to stop (a stop
// request), waited for and handed on. Answers how many items were started,
// all of which got their `done` call (those after them got none).
// Nothing may hold a host while this starts workers; `work` must not print.
size_t ForEachInOrder(size_t count, const JobPlan& plan, const std::function<std::string(size_t)>& work,
                      const std::function<bool(size_t, const JobResult&)>& done);
// The same with `jobs` at a time and no other bound.
size_t ForEachInOrder(size_t count, unsigned jobs, const std::function<std::string(size_t)>& work,
                      const std::function<bool(size_t, const JobResult&)>& done);

} // namespace standin::cli
