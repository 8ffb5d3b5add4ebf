// MV5_STAGE_TIMES=1 in the environment: the seconds each stage of a record loop took, written to
// the standard error stream when the loop ends, and which loop the run chose and why. For
// measuring only; nothing else changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mv5::run {

class StageTimes {
 public:
  // `loop` begins each line written; the stages are named in the order of their numbers.
  StageTimes(const char* loop, std::initializer_list<const char*> stages);
  StageTimes(const StageTimes&) = delete;
  StageTimes& operator=(const StageTimes&) = delete;
  ~StageTimes();

  static bool wanted();
  bool on() const { return on_; }
  static std::int64_t now();  // nanoseconds of a steady clock
  // Stages that many threads run at once: the time since `since` added to the stage's.
  void add(std::size_t stage, std::int64_t since) {
    slots_[stage].wall += now() - since;
    slots_[stage].timed.store(true, std::memory_order_relaxed);
  }
  // Stages that follow one another: the one that ends now took the wall and processor time
  // since the last one ended (or since the times began).
  void done(std::size_t stage);

 private:
  struct Slot {
    const char* name = "";
    std::atomic<std::int64_t> wall{0};
    std::atomic<bool> timed{false};  // the stage ran
    std::int64_t cpu = -1;           // -1: not measured
  };
  bool on_;
  const char* loop_;
  std::vector<Slot> slots_;
  std::int64_t at_ = 0, cpu_at_ = 0;
};

// Times the scope it lives in as one stage, when the times are on.
class StageTimer {
 public:
  StageTimer(StageTimes& t, std::size_t stage)
      : t_(t), stage_(stage), at_(t.on() ? StageTimes::now() : 0) {}
  ~StageTimer() {
    if (t_.on()) t_.add(stage_, at_);
  }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  StageTimes& t_;
  std::size_t stage_;
  std::int64_t at_;
};

// The loop a run chose and why, told when the times are wanted.
void tell_loop(const char* loop, const char* why);

}  // namespace mv5::run
