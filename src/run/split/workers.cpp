#include "run/split/workers.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace mv5::run {

Workers::Workers(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t k = 0; k < threads; ++k) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the run is only slower
    }
  }
}

Workers::~Workers() {
  {
    const std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Workers::spread() {
  const std::size_t n = threads_.size() + 1;
  if (n < 2) return;
  std::mutex m;
  std::condition_variable all_came;
  std::size_t came = 0;
  // One deadline for all: where a thread does not come, the calls the caller makes in its place
  // wait no longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
  auto meet = [&](std::size_t) {
    std::unique_lock<std::mutex> lock(m);
    if (++came == n) {
      all_came.notify_all();
      return;
    }
    all_came.wait_until(lock, deadline, [&] { return came == n; });
  };
  run(n, meet);
}

Workers::Batch* Workers::take(std::size_t& k) {
  if (waiting_.empty()) return nullptr;
  Batch* const batch = waiting_.front();
  k = batch->next++;
  if (batch->next == batch->n) waiting_.pop_front();
  return batch;
}

void Workers::call(Batch& batch, std::size_t k) {
  try {
    batch.call(batch.fn, k);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(m_);
    if (!batch.error) batch.error = std::current_exception();
  }
}

void Workers::run(Batch& batch) {
  if (batch.n == 0) return;
  if (batch.n > 1) {
    {
      const std::lock_guard<std::mutex> lock(m_);
      if (batch.first) {
        waiting_.push_front(&batch);
      } else {
        waiting_.push_back(&batch);
      }
    }
    // One thread woken for each call, not all of them for any batch: those woken with nothing
    // left to take would only go back to sleep, and on a busy machine the wake-ups cost more
    // than the calls of a small batch.
    for (std::size_t k = 1; k < batch.n; ++k) work_.notify_one();
  }
  call(batch, 0);
  std::unique_lock<std::mutex> lock(m_);
  // The calls no thread has taken yet are made here.
  while (batch.next < batch.n) {
    const std::size_t k = batch.next++;
    if (batch.next == batch.n) {
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &batch));
    }
    lock.unlock();
    call(batch, k);
    lock.lock();
    ++batch.returned;
  }
  batch.all_returned.wait(lock, [&] { return batch.returned == batch.n; });
  if (batch.error) std::rethrow_exception(batch.error);
}

void Workers::serve() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (stop_) return;
    std::size_t k = 0;
    Batch* const batch = take(k);
    lock.unlock();
    call(*batch, k);
    lock.lock();
    // Notified under the lock: the caller cannot see the last call return, and leave with the
    // batch's frame, before this thread is done with the batch.
    if (++batch->returned == batch->n) batch->all_returned.notify_one();
  }
}

}  // namespace mv5::run
