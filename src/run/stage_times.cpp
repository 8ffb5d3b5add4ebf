/*
 * Charges wall and processor time to numbered stages and prints those that ran when the object is
 * destroyed. done() charges the span since the last mark and moves the mark, which is plain data,
 * so one thread must call it; add() touches only atomics and may be called from many.
 */
#include "run/stage_times.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace mv5::run {

namespace {

// The processor time of the whole process so far, every thread's, in nanoseconds.
std::int64_t cpu_now() {
  struct rusage u;
  if (::getrusage(RUSAGE_SELF, &u) != 0) return 0;
  // User and system time are summed in microseconds, then scaled: 1.5 s gives 1500000000. With
  // several threads busy it can exceed the wall time.
  return (static_cast<std::int64_t>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 +
          u.ru_utime.tv_usec + u.ru_stime.tv_usec) *
         1000;
}

}  // namespace

bool StageTimes::wanted() { return std::getenv("MV5_STAGE_TIMES") != nullptr; }

std::int64_t StageTimes::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The slots are sized once, as their atomics cannot be moved. Names are kept as pointers and must
// outlive the object.
StageTimes::StageTimes(const char* loop, std::initializer_list<const char*> stages)
    : on_(wanted()), loop_(loop), slots_(stages.size()) {
  std::size_t k = 0;
  for (const char* s : stages) slots_[k++].name = s;
  if (on_) {
    at_ = now();
    cpu_at_ = cpu_now();
  }
}

void StageTimes::done(std::size_t stage) {
  if (!on_) return;
  const std::int64_t t = now();
  const std::int64_t c = cpu_now();
  Slot& s = slots_[stage];
  s.wall += t - at_;
  s.timed = true;
  // The mark -1 is replaced by 0 first, or it would count as a nanosecond.
  s.cpu = (s.cpu < 0 ? 0 : s.cpu) + (c - cpu_at_);
  at_ = t;
  cpu_at_ = c;
}

StageTimes::~StageTimes() {
  if (!on_) return;
  for (const Slot& s : slots_) {
    if (!s.timed) continue;
    const double wall = static_cast<double>(s.wall.load()) * 1e-9;
    // Stages timed through add() alone have no processor time to print.
    if (s.cpu < 0) {
      (void)std::fprintf(stderr, "%s %-16s %8.3f s\n", loop_, s.name, wall);
    } else {
      (void)std::fprintf(stderr, "%s %-16s %8.3f s, processor %8.3f s\n", loop_, s.name, wall,
                         static_cast<double>(s.cpu) * 1e-9);
    }
  }
}

void tell_loop(const char* loop, const char* why) {
  if (StageTimes::wanted()) (void)std::fprintf(stderr, "loop %s: %s\n", loop, why);
}

}  // namespace mv5::run
