#include "run/records.h"

#include <sched.h>

#include <cstdint>
#include <thread>

#include "run/fast_loop.h"
#include "run/split/parallel.h"
#include "run/split/ranges.h"
#include "run/split/state_merge.h"
#include "run/stage_times.h"

namespace mv5::run {

namespace {

// Below this input size the threads cost more than they save (their start, the first touch of
// the blocks' buffers, a pipeline of stages over one or two blocks): at 2 MiB they ran even
// with one thread, at 3 MiB in three quarters of its time.
constexpr std::int64_t kThreadsPay = 3 << 20;

// Split work costs more processor time than one thread's (the uses counted, the lines cut into
// a block, the handing over between stages). With three cores or more the threads always gain.
// With two, kinds 1 and 3 gain from about 12 MiB of known size (measured: 0.89 of one thread's
// time at 12 MiB, 1.02 at 6 MiB, 0.71 at 256 MiB), never kind 2, whose keys are stepped one use
// at a time in a stage of their own (1.10 at 256 MiB); an input of unknown size may be small.
constexpr int kCoresThatPay = 3;
constexpr std::int64_t kThreadsPayOnTwo = 12 << 20;

bool threads_pay(const RunContext& ctx, int cores, std::int64_t input_size) {
  if (cores >= kCoresThatPay) return input_size < 0 || input_size >= kThreadsPay;
  return cores == 2 && input_size >= kThreadsPayOnTwo && jump_kind(ctx.cipher.KIND) != 2;
}

// The processors this process may run on (taskset, cgroups' cpusets), not those of the machine.
// A build without threads (WebAssembly's) has the one core it runs on.
int usable_cores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 1;
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const auto n = static_cast<int>(std::thread::hardware_concurrency());
  return n > 0 ? n : 1;
#endif
}

}  // namespace

LoopResult record_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices,
                       const LoopOptions& options) {
  const int cores = usable_cores();
  int threads = options.threads;
  if (threads <= 0 || threads > cores) threads = cores;
  const char* why = "one thread asked for or usable";
  if (threads > 1) {
    why = "the threads would not pay for this input on these cores";
    if (threads_pay(ctx, cores, options.input_size)) {
      why = "the settings or keys need the keystream drawn in order";
      if (parallel_serves(ctx)) {
        const RangeOutcome ranges = range_loop(ctx, in, out, echo, threads);
        if (!ranges.taken) {
          tell_loop("blocked", ranges.why_not);
          return parallel_loop(ctx, in, out, echo, threads);
        }
        tell_loop("ranges", "a regular file into an output that takes records at their places");
        if (!ranges.result.io.ok()) return ranges.result;
        // What the ranges left: a last line without its line end, what the file grew by.
        why = "what the ranges left";
      }
    }
  }
  tell_loop("one thread", why);
  return fast_loop(ctx, in, out, echo, notices);
}

}  // namespace mv5::run
