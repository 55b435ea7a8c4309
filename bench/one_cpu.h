// Every thread of this process on one CPU for a while: the paired day-query benchmarks compare a
// call that crosses threads (client, server worker) with a bare query on the benchmark's thread.
// On a virtual machine shared with other work the CPUs run at different speeds from moment to
// moment, so the same work timed on two threads can differ by half; on one CPU both sides get the
// same CPU, and the wire cannot gain from running anything in parallel either.
#pragma once

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class OneCpu {
 public:
  // Moves every thread of the process (and so the threads they start later) to the CPU the
  // calling thread runs on now. Processes started earlier (a database server) keep their CPUs.
  OneCpu() {
    cpu_ = sched_getcpu();
    if (cpu_ < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
      cpu_ = -1;
      return;
    }
    while (const dirent* entry = readdir(tasks)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      cpu_set_t had;
      if (tid <= 0 || sched_getaffinity(tid, sizeof had, &had) != 0) continue;
      if (sched_setaffinity(tid, sizeof one, &one) == 0) saved_.emplace_back(tid, had);
    }
    closedir(tasks);
  }
  ~OneCpu() {
    for (const auto& [tid, had] : saved_) sched_setaffinity(tid, sizeof had, &had);
  }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

  // The CPU, or -1 when the kernel told none.
  int cpu() const { return cpu_; }

 private:
  int cpu_ = -1;
  std::vector<std::pair<pid_t, cpu_set_t>> saved_;
};

}  // namespace bench
