// What every record loop returns and how record_loop may run; shared by the loops, which
// otherwise know nothing of each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "recio/errors.h"

namespace mv5::run {

// A caller's request to stop a run early, asked between pieces of work from any of the run's
// threads, one call at a time; once it has said yes it stays yes without asking again.
class StopRequest {
 public:
  explicit StopRequest(std::function<bool()> ask) : ask_(std::move(ask)) {}
  [[nodiscard]] bool asked() {
    if (stopped_.load(std::memory_order_acquire)) return true;
    const std::lock_guard<std::mutex> lock(m_);
    if (!stopped_.load(std::memory_order_relaxed) && ask_ && ask_()) {
      stopped_.store(true, std::memory_order_release);
    }
    return stopped_.load(std::memory_order_relaxed);
  }
  // Whether it has said yes, without asking.
  [[nodiscard]] bool stopped() const { return stopped_.load(std::memory_order_acquire); }

 private:
  std::function<bool()> ask_;
  std::mutex m_;
  std::atomic<bool> stopped_{false};
};

// Whether the run's caller asks it to stop (stop may be null: never).
inline bool stop_asked(StopRequest* stop) { return stop != nullptr && stop->asked(); }

// The bytes of the input a run has consumed, told to the caller as the loops read them: a loop
// that reads the file itself tells where it stands (at) or what a piece of it added (add), from
// any of the run's threads, one call at a time; what is told never goes back.
class ProgressCount {
 public:
  explicit ProgressCount(std::function<void(std::uint64_t)> tell) : tell_(std::move(tell)) {}
  void at(std::uint64_t done) {
    const std::lock_guard<std::mutex> lock(m_);
    base_ = done;
    added_ = 0;
    told(done);
  }
  void add(std::uint64_t n) {
    const std::lock_guard<std::mutex> lock(m_);
    added_ += n;
    told(base_ + added_);
  }

 private:
  void told(std::uint64_t done) {
    if (done <= told_) return;
    told_ = done;
    tell_(done);
  }
  std::function<void(std::uint64_t)> tell_;
  std::mutex m_;
  std::uint64_t base_ = 0, added_ = 0, told_ = 0;
};

// Where a loop stands in the input, told when the caller wants to know (progress may be null).
inline void progress_at(ProgressCount* progress, std::uint64_t done) {
  if (progress != nullptr) progress->at(done);
}

struct LoopResult {
  recio::IoResult io;      // ok when the input ended normally
  bool on_output = false;  // the failure was in writing
};

// How the record loop may run; none of it changes what it writes.
struct LoopOptions {
  int threads = 0;  // threads for the keystream; 0 (or more than there are): the cores this process
                    // may run on
  std::int64_t input_size = -1;  // the input's size in bytes when known, else -1
};

}  // namespace mv5::run
