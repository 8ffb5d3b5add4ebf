#include "run/records.h"

#include <sched.h>

#include <cstdint>
#include <thread>

#include "run/fast_loop.h"
#include "run/parallel.h"

namespace mv5::run {

namespace {

// Below this input size the threads cost more than they save (their start, the first touch of
// the blocks' buffers, a pipeline of stages over one or two blocks): at 2 MiB they ran even
// with one thread, at 3 MiB in three quarters of its time.
constexpr std::int64_t kThreadsPay = 3 << 20;

// Split work costs some half as much again as one thread's in all (the uses counted, the lines
// cut into a block and copied out of it, the handing over between stages), so it pays only with
// three cores or more to run it on: on two, threads run no faster than one thread.
constexpr int kCoresThatPay = 3;

// The processors this process may run on (taskset, cgroups' cpusets), not those of the machine.
int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const auto n = static_cast<int>(std::thread::hardware_concurrency());
  return n > 0 ? n : 1;
}

}  // namespace

LoopResult record_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices,
                       const LoopOptions& options) {
  const int cores = usable_cores();
  int threads = options.threads;
  if (threads <= 0 || threads > cores) threads = cores;
  const bool small = options.input_size >= 0 && options.input_size < kThreadsPay;
  if (threads > 1 && cores >= kCoresThatPay && !small && parallel_serves(ctx)) {
    return parallel_loop(ctx, in, out, echo, threads);
  }
  return fast_loop(ctx, in, out, echo, notices);
}

}  // namespace mv5::run
