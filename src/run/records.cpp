#include "run/records.h"

#include <sched.h>

#include <cstdint>
#include <thread>

#include "files/line_tap.h"
#include "run/fast_loop.h"
#include "run/stage_times.h"

// A build without threads (WebAssembly's) is made without the split engine (cmake/floors.cmake):
// every run takes the loop of one thread.
#if !defined(MV5_NO_SPLIT_ENGINE)
#include "run/split/parallel.h"
#include "run/split/ranges.h"
#endif

namespace mv5::run {

namespace {

#if !defined(MV5_NO_SPLIT_ENGINE)
// Below this input size the threads cost more than they save (their start, the first touch of
// the blocks' buffers, a pipeline of stages over one or two blocks): at 2 MiB they ran even
// with one thread, at 3 MiB in three quarters of its time.
constexpr std::int64_t kThreadsPay = 3 << 20;

// Split work costs more processor time than one thread's (the uses counted, the lines cut into
// a block, the handing over between stages). With three cores or more the threads always gain.
// With two, every kind gains from about 12 MiB of known size (measured: 0.89 of one thread's
// time at 12 MiB, 1.02 at 6 MiB, 0.71 at 256 MiB; kind 2, whose keys are stepped in a task of
// their own, 0.79 at 12 MiB and 0.69 at 64 MiB since its keys are jumped along RANDJ2's long
// cycle, where it took 1.10 at 256 MiB); an input of unknown size may be small.
constexpr int kCoresThatPay = 3;
constexpr std::int64_t kThreadsPayOnTwo = 12 << 20;

bool threads_pay(int cores, std::int64_t input_size) {
  if (cores >= kCoresThatPay) return input_size < 0 || input_size >= kThreadsPay;
  return cores == 2 && input_size >= kThreadsPayOnTwo;
}
#endif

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

// What the plan and the options say, each fact put so that it holds where the range loop may
// run.
struct Facts {
  bool many_threads = false;    // more than one thread asked for and usable
  bool threads_pay = false;     // for this input on these cores
  bool splits = false;          // the keystream can be split
  bool no_echoes = false;       // nothing must go out record by record beside the output
  bool file_lines = false;      // the records are a file's lines
  bool file_at_places = false;  // read from a regular file read whole
  bool tap_in_parts = false;    // no tap, or one that takes its lines in parts
  bool placed = false;          // the output takes pieces at their places
};

enum class Loop : std::uint8_t { kOneThread, kBlocked, kRanges };

struct Row {
  bool Facts::*holds;
  Loop otherwise;
  const char* why;
};

// Read from the top: the first fact that does not hold picks its loop; where all hold, the range
// loop takes the run.
constexpr Row kChoice[] = {
    {&Facts::many_threads, Loop::kOneThread, "one thread asked for or usable"},
    {&Facts::threads_pay, Loop::kOneThread,
     "the threads would not pay for this input on these cores"},
    {&Facts::splits, Loop::kOneThread, "the settings or keys need the keystream drawn in order"},
    {&Facts::no_echoes, Loop::kBlocked, "echoes, which go out record by record"},
    {&Facts::file_lines, Loop::kBlocked, "records that are not a file's lines"},
    {&Facts::file_at_places, Loop::kBlocked, "not a regular file read whole"},
    {&Facts::tap_in_parts, Loop::kBlocked, "a line tap that takes its lines one by one"},
    {&Facts::placed, Loop::kBlocked, "an output that takes records in order only"},
};
constexpr const char* kRangesWhy =
    "a regular file into an output that takes records at their places";

// The cores and the input size matter only to a build with the split engine.
Facts facts_of(const RunContext& ctx, const LoopPlan& plan, int threads, [[maybe_unused]] int cores,
               [[maybe_unused]] std::int64_t input_size) {
  const LoopInput& in = plan.in;
  const bool echoes = plan.out.echo != nullptr && (ctx.cfg.ECHOIN == 'Y' || ctx.cfg.ECHOUT == 'Y');
  Facts f;
  f.many_threads = threads > 1;
#if !defined(MV5_NO_SPLIT_ENGINE)
  f.threads_pay = threads_pay(cores, input_size);
  f.splits = parallel_serves(ctx);
#endif
  f.no_echoes = !echoes;
  f.file_lines = in.lines != nullptr && in.lines->file_rules();
  f.file_at_places = in.file != nullptr && in.file->reads_at();
  f.tap_in_parts =
      in.tap == nullptr || (!in.tap->stopped() && in.tap->observer().part() != nullptr);
  f.placed = plan.out.placed != nullptr;
  return f;
}

struct Choice {
  Loop loop;
  const char* why;
};

const char* loop_name(Loop loop) {
  switch (loop) {
    case Loop::kOneThread:
      return "one thread";
    case Loop::kBlocked:
      return "blocked";
    case Loop::kRanges:
      return "ranges";
  }
  return "";
}

Choice choose(const Facts& f) {
  for (const Row& row : kChoice) {
    if (!(f.*row.holds)) return {row.otherwise, row.why};
  }
  return {Loop::kRanges, kRangesWhy};
}

}  // namespace

LoopChoice choose_loop(const RunContext& ctx, const LoopPlan& plan, int threads, int cores,
                       std::int64_t input_size) {
  const Choice c = choose(facts_of(ctx, plan, threads, cores, input_size));
  return {loop_name(c.loop), c.why};
}

LoopResult record_loop(RunContext& ctx, const LoopPlan& plan, cipher::NoticeSink& notices,
                       const LoopOptions& options) {
  const int cores = usable_cores();
  int threads = options.threads;
  if (threads <= 0 || threads > cores) threads = cores;
  Choice c = choose(facts_of(ctx, plan, threads, cores, options.input_size));
#if !defined(MV5_NO_SPLIT_ENGINE)
  if (c.loop == Loop::kRanges) {
    // The range loop reads from where the reader stands to the end of the file's complete
    // lines; its survey leaves the run as it was where it meets what the blocked loop reports.
    const FileRange range = file_range(plan.in);
    const RangeOutcome ranges =
        range.why_not == nullptr ? range_loop(ctx, plan, range, threads) : RangeOutcome{};
    if (!ranges.taken) {
      c = {Loop::kBlocked, range.why_not != nullptr ? range.why_not : ranges.why_not};
    } else {
      tell_loop(loop_name(c.loop), c.why);
      if (!ranges.result.io.ok()) return ranges.result;
      // What the ranges left: a last line without its line end, what the file grew by.
      c = {Loop::kOneThread, "what the ranges left"};
    }
  }
#endif
  tell_loop(loop_name(c.loop), c.why);
#if !defined(MV5_NO_SPLIT_ENGINE)
  if (c.loop == Loop::kBlocked) return parallel_loop(ctx, plan, threads);
#endif
  return fast_loop(ctx, plan, notices);
}

}  // namespace mv5::run
