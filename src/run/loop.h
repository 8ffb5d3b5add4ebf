// What every record loop returns and how record_loop may run; shared by the loops, which
// otherwise know nothing of each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "recio/errors.h"
#include "recio/lines.h"
#include "recio/transfer.h"

namespace mv5::files {
class LineTap;
}

namespace mv5::run {

class NoiseWatch;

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

// What a loop in one thread tells and asks as it reads: the bytes it has consumed, told to the
// progress every 64 KiB and at the end (a bar redrawn ten times a second needs no more), and the
// caller's stop request, asked every MiB (progress and stop may be null).
class ReadWatch {
 public:
  ReadWatch(ProgressCount* progress, StopRequest* stop) : progress_(progress), stop_(stop) {
    if (progress_ == nullptr && stop_ == nullptr) next_ = kNever;
  }
  // Before the record at `offset` is read: false where the caller stops the run.
  [[nodiscard]] bool go_on(std::uint64_t offset) { return offset < next_ || check(offset); }
  void end(std::uint64_t offset) { progress_at(progress_, offset); }

 private:
  static constexpr std::uint64_t kTellEvery = 1 << 16;
  static constexpr std::uint64_t kAskEvery = 1 << 20;
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  bool check(std::uint64_t offset) {
    if (stop_ != nullptr && offset >= next_ask_) {
      if (stop_->asked()) return false;
      next_ask_ = offset + kAskEvery;
    }
    progress_at(progress_, offset);
    next_ = progress_ != nullptr ? offset + kTellEvery : next_ask_;
    return true;
  }
  ProgressCount* progress_;
  StopRequest* stop_;
  std::uint64_t next_ = 0, next_ask_ = 0;
};

struct LoopResult {
  recio::IoResult io;      // ok when the input ended normally
  bool on_output = false;  // the failure was in writing
};

// What the caller hands a record loop, as it opened it: the input, the output and what watches
// them. The loops know their input and output from this alone; record_loop picks the loop from
// it (run/records.cpp).
struct LoopInput {
  recio::RecordSource* records = nullptr;  // the records one by one: always given
  // Where the records are exactly the lines a reader cuts by the file line rules: the reader,
  // which a loop may then drive itself (LineReader::held(), take_back()).
  recio::LineReader* lines = nullptr;
  // Where those lines are read from a descriptor: its bytes (a regular file read whole can be
  // read at any place).
  recio::FdSource* file = nullptr;
  // Where a tap between those bytes and the reader watches the lines: the tap.
  files::LineTap* tap = nullptr;
};

struct LoopOutput {
  recio::RecordSink* records = nullptr;  // the records in order: always given
  // The buffer that `records` puts its records into, where a record laid out with its line end
  // may go into it directly (a file's or a stream's output buffer; not one flushed at each
  // record, nor one that writes other line ends).
  recio::BufferedSink* buffer = nullptr;
  // Where the output is a regular file that takes pieces written at their places.
  recio::PlacedSink* placed = nullptr;
  // The echoes, as ctx.cfg asks for them (null: none).
  recio::RecordSink* echo = nullptr;
};

struct LoopPlan {
  LoopInput in;
  LoopOutput out;
  // Told every byte of the output in order, with its line ends, whatever loop runs (the noise
  // test of a decoding; null: none).
  NoiseWatch* counts = nullptr;
  // Told the input's bytes the loop has consumed (null: no one asks). The caller's stop request
  // is the run context's.
  ProgressCount* progress = nullptr;
};

// The plan of records one by one from `in` to `out` (and echoes to echo), with no more known.
inline LoopPlan plan_of(recio::RecordSource& in, recio::RecordSink& out,
                        recio::RecordSink* echo = nullptr, recio::LineReader* lines = nullptr) {
  LoopPlan p;
  p.in.records = &in;
  p.in.lines = lines != nullptr && lines->file_rules() ? lines : nullptr;
  p.out.records = &out;
  p.out.echo = echo;
  return p;
}

// How the record loop may run; none of it changes what it writes.
struct LoopOptions {
  int threads = 0;  // threads for the keystream; 0 (or more than there are): the cores this process
                    // may run on
  std::int64_t input_size = -1;  // the input's size in bytes when known, else -1
};

}  // namespace mv5::run
