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
