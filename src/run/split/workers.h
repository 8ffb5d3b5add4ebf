// The threads of a run, started once when it starts and kept until it ends, so that no stage
// starts and joins a thread per block or per segment.
//
// run(n, fn) calls fn(0), ..., fn(n - 1) at once: fn(0) in the calling thread, the others in
// the pool's threads as they come free, and those that no thread has taken when the caller is
// done with its own in the calling thread too; it returns when all have returned. Any number of
// threads may call run() at the same time, a task included (a stage of the run that splits its
// own work): a caller waits only for calls of its own batch that some thread is already making,
// so nesting cannot deadlock, and a pool that the system gave fewer threads, or none, only runs
// slower.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mv5::run {

class Workers {
 public:
  // A pool of up to `threads` threads (fewer when the system gives fewer).
  explicit Workers(std::size_t threads);
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  // The threads the pool has (besides the callers of run()).
  std::size_t size() const { return threads_.size(); }

  // An exception that a call throws is thrown again from run() once every call of the batch has
  // returned (the first one, when several throw); the other calls are made all the same.
  // `first`: the batch's calls are taken before those of the batches waiting already (a stage
  // that the others wait on).
  // Every thread of the pool and the caller running at once for a moment: each waits until all
  // have come or a millisecond has passed. A pool's threads woken from the caller's processor
  // may be queued behind it there while other processors idle, for tens of milliseconds on a
  // machine of few processors; a thread woken by the last to come is put on an idle one. For
  // the start of a run whose first stage gives every thread work at once.
  void spread();

  template <typename F>
  void run(std::size_t n, F& fn, bool first = false) {
    Batch batch;
    batch.call = [](void* f, std::size_t k) { (*static_cast<F*>(f))(k); };
    batch.fn = &fn;
    batch.n = n;
    batch.first = first;
    run(batch);
  }

 private:
  // One run() call's tasks; it lives in the caller's frame until all of them have returned.
  struct Batch {
    void (*call)(void*, std::size_t) = nullptr;
    void* fn = nullptr;
    std::size_t n = 0;
    bool first = false;
    std::size_t next = 1;  // the next call not taken; fn(0) is the caller's
    std::size_t returned =
        1;  // calls returned; fn(0) counts from the start, as the caller waits after it
    std::condition_variable all_returned;
    std::exception_ptr error;  // the first exception a call threw, under the lock
  };

  void run(Batch& batch);
  void serve();
  // Make call k of the batch, keeping what it throws.
  void call(Batch& batch, std::size_t k);
  // The next call of the front batch, under the lock: the batch, or null when none waits.
  Batch* take(std::size_t& k);

  std::mutex m_;
  std::condition_variable work_;
  std::deque<Batch*> waiting_;  // batches with calls not taken yet, oldest first
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mv5::run
