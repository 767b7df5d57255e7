// Work over many files, each file in its own process when more than one job
// runs at a time: the stand-in host is one host per process, so parallel
// files need processes. Results come back in argument order, whatever order
// the processes end in, so `-j 4` prints exactly what `-j 1` prints. Where
// the system has no worker processes (Windows) the files run one at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace standin::cli {

// The number of cores (at least 1): the default of -j.
unsigned DefaultJobs();
// False where -j cannot start processes and every file runs in turn.
bool JobsRunInProcesses();

// What one file's work answered: its own result text, or why there is none
// (its process died: a signal, an exit without a result).
struct JobResult {
  bool ok = false;
  std::string data;
  std::string failure;
};

// Calls `work(i)` for i in [0, count) and `done(i, result)` in order of i,
// each as soon as every earlier one is done. With `jobs` 1 (or one file, or
// where JobsRunInProcesses() is false) the work runs in this process; else in
// up to `jobs` worker processes at a time, each handing its answer back
// through a temporary file. `done` answering false stops new work (what runs
// is waited for; later files get no call). Nothing may hold a host while this
// starts workers; `work` must not print.
void ForEachInOrder(size_t count, unsigned jobs, const std::function<std::string(size_t)>& work,
                    const std::function<bool(size_t, const JobResult&)>& done);

} // namespace standin::cli
