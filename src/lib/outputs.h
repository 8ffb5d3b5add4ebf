// The outputs of the library's runs: records put out as bytes, flushed one by one, counted for
// the noise test; the progress and notices relayed to the caller's callbacks.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "cipher/notice.h"
#include "format.h"
#include "lib/internal.h"
#include "lib/watch.h"
#include "recio/units.h"
#include "run/loop.h"

namespace marvesk5::detail {

static_assert(static_cast<int>(cipher::Notice::kRandj3Reset) ==
              static_cast<int>(NoticeKind::kRandj3Reset));
static_assert(static_cast<int>(cipher::Notice::kRandj1ZeroSeed) ==
              static_cast<int>(NoticeKind::kRandj1ZeroSeed));

// Records written, each with CR LF, to bytes that are not a file unit's.
class BytesOutput final : public recio::InPlaceSink {
 public:
  explicit BytesOutput(recio::ByteSink& sink) : buffer_(sink, 1 << 16) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    buffer_.put(record);
    buffer_.put(mv5::kLineEnd);
    return status();
  }
  bool takes_laid_out_records() const override { return true; }
  [[nodiscard]] IoResult put_laid_out(std::string_view records) override {
    buffer_.put(records);
    return status();
  }
  char* room(std::size_t n) override { return buffer_.room(n + mv5::kLineEnd.size()); }
  [[nodiscard]] IoResult put_room(std::size_t size) override {
    char* const at = buffer_.room(0);
    if (at == nullptr) return status();
    std::memcpy(at + size, mv5::kLineEnd.data(), mv5::kLineEnd.size());
    buffer_.commit(size + mv5::kLineEnd.size());
    return IoResult::Ok();
  }
  [[nodiscard]] IoResult flush() { return buffer_.flush() ? IoResult::Ok() : status(); }
  [[nodiscard]] IoResult finish() { return flush(); }

 private:
  IoResult status() const {
    return buffer_.error() == 0 ? IoResult::Ok() : IoResult::System(buffer_.error());
  }
  recio::BufferedSink buffer_;
};

// Drop what was written: a file unit's named output stays as it was; bytes already put out to a
// stream stay there, what is buffered is not put out.
inline void abandon_output(recio::FileUnit& out) { out.abandon(); }
inline void abandon_output(BytesOutput&) {}

// Each record put out at once: a terminal shows it as it is made.
template <typename Out>
class FlushEachRecord final : public recio::RecordSink {
 public:
  explicit FlushEachRecord(Out& out) : out_(out) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    IoResult r = out_.put_record(record);
    return r.ok() ? out_.flush() : r;
  }

 private:
  Out& out_;
};

// The records of a run as the loop takes them, telling the progress after each one and asking
// the caller's stop request every MiB of input. A loop that reads the file's lines itself asks
// the stop request on its own and tells the progress through the run's ProgressCount.
template <typename In>
class WatchedSource final : public recio::RecordSource {
 public:
  // progress: tell options.progress, of the input's size.
  WatchedSource(In& in, const Options& options, bool progress, run::StopRequest* stop)
      : in_(in),
        progress_(progress ? &options.progress : nullptr),
        total_(static_cast<std::uint64_t>(in.input_size())),
        stop_(stop) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    if (stop_ != nullptr && in_.offset() >= next_ask_) {
      if (stop_->asked()) return IoResult::System(ECANCELED);
      next_ask_ = in_.offset() + kAskEvery;
    }
    IoResult r = in_.next_record(record);
    // Told every kTellEvery bytes and at the end: a bar redrawn ten times a second needs no
    // more, and a call for each record costs a loop in one thread some 7 % of its time.
    if (progress_ != nullptr && (in_.offset() >= next_tell_ || !r.ok())) {
      (*progress_)(in_.offset(), total_);
      next_tell_ = in_.offset() + kTellEvery;
    }
    return r;
  }
  recio::LineReader* file_lines() override { return in_.file_lines(); }

 private:
  static constexpr std::uint64_t kAskEvery = 1 << 20;
  static constexpr std::uint64_t kTellEvery = 1 << 16;
  In& in_;
  const std::function<void(std::uint64_t, std::uint64_t)>* progress_;
  std::uint64_t total_;
  run::StopRequest* stop_;
  std::uint64_t next_ask_ = 0;
  std::uint64_t next_tell_ = 0;
};

class NoticeRelay final : public cipher::NoticeSink {
 public:
  explicit NoticeRelay(const Options& options) : options_(options) {}
  void notice(cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override {
    if (options_.quiet || !options_.notices) return;
    Notice out{static_cast<NoticeKind>(n), cipher::notice_text(n), 0, 0};
    if (n == cipher::Notice::kRandj1ZeroSeed) {
      out.position = JTEMP;
      out.key_count = JSIZE;
    }
    options_.notices(out);
  }

 private:
  const Options& options_;
};

// The decoding sink: counts each byte it is given for the noise test (the line ends fall outside
// the range, so they need not be told apart) and forwards it, with LF alone as the line end when
// asked. Records built in place stay in place with CR LF; with LF they come through put_record.
template <typename Out>
class CountingOutput final : public recio::InPlaceSink, public recio::PlacedSink {
 public:
  CountingOutput(Out& out, Watch& watch, bool lf) : out_(out), along_(watch.along), lf_(lf) {}
  // Placed writes come from several threads: each piece is counted on its own and its counts
  // added under a lock. With LF alone as the line end the output is not the laid-out records, so
  // it takes no placed writes.
  recio::PlacedSink* placed() override {
    inner_placed_ = lf_ ? nullptr : out_.placed();
    return inner_placed_ != nullptr ? this : nullptr;
  }
  // The watch counts places from the first byte this sink was given.
  [[nodiscard]] bool begin_placed(std::uint64_t& at) override {
    if (!inner_placed_->begin_placed(at)) return false;
    place_shift_ = at - along_.next();
    along_.begin_placed();
    return true;
  }
  [[nodiscard]] IoResult put_placed(std::string_view bytes, std::uint64_t at) override {
    along_.add_at(bytes, at - place_shift_);
    return inner_placed_->put_placed(bytes, at);
  }
  [[nodiscard]] IoResult end_placed(std::uint64_t end) override {
    along_.end_placed(end - place_shift_);
    return inner_placed_->end_placed(end);
  }
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    count(record);
    along_.add(mv5::kLineEnd);
    if (!lf_) return out_.put_record(record);
    line_.assign(record);
    line_ += '\n';
    return out_.put_laid_out(line_);
  }
  bool takes_laid_out_records() const override { return out_.takes_laid_out_records(); }
  char* room(std::size_t n) override { return lf_ ? nullptr : (room_ = out_.room(n)); }
  [[nodiscard]] IoResult put_room(std::size_t size) override {
    IoResult r = out_.put_room(size);
    // The room holds the record and its line end now.
    if (r.ok()) count(std::string_view(room_, size + mv5::kLineEnd.size()));
    return r;
  }
  [[nodiscard]] IoResult put_laid_out(std::string_view records) override {
    count(records);
    if (!lf_) return out_.put_laid_out(records);
    // Decoded text holds no CR: each one is a line end's.
    line_.clear();
    for (char c : records) {
      if (c != '\r') line_ += c;
    }
    return out_.put_laid_out(line_);
  }
  [[nodiscard]] IoResult flush() { return out_.flush(); }
  [[nodiscard]] IoResult finish() { return out_.finish(); }
  Out& inner() { return out_; }

 private:
  void count(std::string_view s) { along_.add(s); }

  Out& out_;
  run::NoiseWatch& along_;
  bool lf_;
  recio::PlacedSink* inner_placed_ = nullptr;
  std::uint64_t place_shift_ = 0;
  char* room_ = nullptr;
  std::string line_;
};

template <typename Out>
void abandon_output(CountingOutput<Out>& out) {
  abandon_output(out.inner());
}

// Nothing is kept.
class NullSink final : public recio::ByteSink {
 public:
  [[nodiscard]] bool write(const char*, std::size_t) override { return true; }
};

}  // namespace marvesk5::detail
