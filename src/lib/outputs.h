// The outputs of the library's runs: records put out as bytes, flushed one by one, or with LF
// alone as their line end; the notices relayed to the caller's callbacks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cipher/notice.h"
#include "format.h"
#include "lib/internal.h"
#include "lib/watch.h"
#include "recio/transfer.h"
#include "run/loop.h"

namespace marvesk5::detail {

static_assert(static_cast<int>(cipher::Notice::kRandj3Reset) ==
              static_cast<int>(NoticeKind::kRandj3Reset));
static_assert(static_cast<int>(cipher::Notice::kRandj1ZeroSeed) ==
              static_cast<int>(NoticeKind::kRandj1ZeroSeed));

// Records written, each with CR LF, to bytes that are not a file unit's.
class BytesOutput final : public recio::RecordSink {
 public:
  explicit BytesOutput(recio::ByteSink& sink) : buffer_(sink, 1 << 16) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    buffer_.put(record);
    buffer_.put(mv5::kLineEnd);
    return status();
  }
  // Bytes that are whole records, each already followed by its line end.
  [[nodiscard]] IoResult put_laid_out(std::string_view records) {
    buffer_.put(records);
    return status();
  }
  recio::BufferedSink* output_buffer() { return &buffer_; }
  static recio::PlacedSink* placed() { return nullptr; }
  [[nodiscard]] IoResult flush() { return buffer_.flush() ? IoResult::Ok() : status(); }
  [[nodiscard]] IoResult finish() { return flush(); }
  // Drop what was written (a file unit's named output stays as it was): bytes already put out to
  // a stream stay there, what is buffered is not put out.
  void abandon() {}

 private:
  IoResult status() const {
    return buffer_.error() == 0 ? IoResult::Ok() : IoResult::System(buffer_.error());
  }
  recio::BufferedSink buffer_;
};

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

// Records written with LF alone as the line end, where the caller asks for it when decoding.
template <typename Out>
class LfOutput final : public recio::RecordSink {
 public:
  explicit LfOutput(Out& out) : out_(out) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    line_.assign(record);
    line_ += '\n';
    return out_.put_laid_out(line_);
  }
  [[nodiscard]] IoResult flush() { return out_.flush(); }

 private:
  Out& out_;
  std::string line_;
};

// Nothing is kept.
class NullSink final : public recio::ByteSink {
 public:
  [[nodiscard]] bool write(const char*, std::size_t) override { return true; }
};

}  // namespace marvesk5::detail
