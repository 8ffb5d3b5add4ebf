// Bytes in and out, and the lines of text files and of the console, cut by the rules of
// recio/line_scan.h. A line of any length is read in bounded memory: only its first kMaxKept
// bytes are kept, the rest is skipped as it streams by, since no record layout reaches that far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recio/line_scan.h"

namespace mv5::recio {

// A source of bytes: a file descriptor or a string.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Read up to n bytes; the count, 0 at the end of the data, -1 on an error (errno set).
  virtual long read(char* buf, std::size_t n) = 0;
};

class FdSource final : public ByteSource {
 public:
  // With a limit, reading more than limit bytes in all fails with EFBIG (over_limit() tells).
  explicit FdSource(int fd, bool owned = false, std::uint64_t limit = 0);
  ~FdSource() override;
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;
  // At the end of a regular file that became shorter while it was read (truncated under us),
  // fails with EIO instead (shrank() tells): what was read is then not the whole file.
  long read(char* buf, std::size_t n) override;
  int fd() const { return fd_; }
  // A regular file read without a limit can also be read at any place, from several threads at
  // once, without moving the place read() goes on from.
  bool reads_at() const { return size_at_start_ >= 0 && limit_ == 0; }
  // Up to n bytes at `at` (0 at the end of the file, -1 on an error, errno set).
  long read_at(char* buf, std::size_t n, std::uint64_t at) const;
  // read() goes on from `at`; false on an error (errno set).
  bool go_to(std::uint64_t at);
  // After a read at a place that found the file shorter than it was: whether it shrank, which
  // shrank() tells from then on.
  bool check_shrank() {
    if (!shrank_ && became_shorter()) shrank_ = true;
    return shrank_;
  }
  bool over_limit() const { return over_limit_; }
  bool shrank() const { return shrank_; }

 private:
  bool became_shorter() const;

  int fd_;
  bool owned_;
  std::uint64_t limit_;
  std::uint64_t total_ = 0;
  long long size_at_start_ = -1;  // of a regular file; -1 for anything else
  bool over_limit_ = false;
  bool shrank_ = false;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string data) : data_(std::move(data)) {}
  long read(char* buf, std::size_t n) override;

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// A sink of bytes: a file descriptor or a string.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Write all n bytes; false on an error (errno set).
  [[nodiscard]] virtual bool write(const char* p, std::size_t n) = 0;
};

// Write all n bytes to fd, again after an interruption; false on an error (errno set).
[[nodiscard]] bool write_all(int fd, const char* p, std::size_t n);

class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  [[nodiscard]] bool write(const char* p, std::size_t n) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class StringSink final : public ByteSink {
 public:
  [[nodiscard]] bool write(const char* p, std::size_t n) override {
    data.append(p, n);
    return true;
  }
  std::string data;
};

// Buffers writes to a sink; the first error sticks and is kept in error() (an errno).
class BufferedSink {
 public:
  explicit BufferedSink(ByteSink& sink, std::size_t capacity = 1 << 16);
  // Inline for what fits in the buffer, the common case of a record and its line end.
  void put(std::string_view s) {
    // An empty view (which may hold no address, and memcpy must not be given one) wraps round to
    // the largest size and takes the way below.
    if (error_ == 0 && s.size() - 1 < buf_.size() - used_) {
      std::memcpy(buf_.data() + used_, s.data(), s.size());
      used_ += s.size();
      total_ += s.size();
      return;
    }
    put_through(s);
  }
  // Room for n bytes at the end of what is buffered (the buffer written out first when they do
  // not fit), or null when n is larger than the buffer or a write has failed. Bytes written out
  // stay in the buffer as they were until a later room is written over them.
  char* room(std::size_t n) {
    if (error_ != 0) return nullptr;
    if (n > buf_.size() - used_ && (n > buf_.size() || !flush())) return nullptr;
    return buf_.data() + used_;
  }
  // The first n bytes of room() hold what is to be written.
  void commit(std::size_t n) {
    used_ += n;
    total_ += n;
  }
  // n bytes were written past the buffer, straight to the file (after a flush()).
  void count_written(std::uint64_t n) { total_ += n; }
  void put(char c);
  // Write out what is buffered; false once any write failed.
  [[nodiscard]] bool flush();
  int error() const { return error_; }
  std::uint64_t bytes_written() const { return total_; }

 private:
  void put_through(std::string_view s);  // flushes first, or writes s itself when it is large

  ByteSink& sink_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
  int error_ = 0;
  std::uint64_t total_ = 0;
};

// Lines read from a byte source by LineScanner's rules.
// Told the lines a LineReader cuts by the file rules, each as it is cut: a watcher of the bytes
// read (a line tap) takes them so instead of cutting the same lines a second time.
class LineListener {
 public:
  // A line cut: its kept bytes, its end and its full length. With `cr_open` it ended at a CR
  // that was the last byte read so far; resolved() tells, once the next byte is read or the
  // data ends, whether an LF came after it (the end is then CR LF).
  virtual void line(std::string_view kept, LineEnd end, std::uint64_t length, bool cr_open) = 0;
  virtual void resolved(bool lf) = 0;
  // A Ctrl-Z where a line would begin, or the end of the data: no line follows.
  virtual void ended(bool ctrl_z) = 0;

 protected:
  ~LineListener() = default;
};

class LineReader {
 public:
  static constexpr std::size_t kMaxKept = LineScanner::kMaxKept;
  enum class Status : std::uint8_t { kOk, kEnd, kError };

  LineReader(ByteSource& source, LineRules rules, std::size_t buffer_size = 1 << 16);

  // Read the next line; kOk with line(), kEnd at the end of the data, kError with error().
  Status next() {
    if (error_ != 0) return Status::kError;
    if (ended_) return Status::kEnd;
    return listener_ != nullptr ? cut<true>() : cut<false>();
  }
  // The line last read (at most kMaxKept bytes), valid until the next call of next().
  std::string_view line() const { return line_; }
  // Its full length, the bytes skipped included.
  std::uint64_t length() const { return length_; }
  // Number of lines read so far, so the number of line() from 1.
  std::uint64_t line_number() const { return number_; }
  int error() const { return error_; }
  // Bytes consumed from the source so far.
  std::uint64_t offset() const { return consumed_ - (end_ - pos_); }

  // For a record loop that reads file lines itself, in large pieces (run/split/blocks.h): where the
  // reader stands, and the bytes it has read from the source and not consumed yet (valid until
  // the next call). take_back() puts the reader where such a loop stopped, with the bytes it
  // read and did not consume, so that offset(), line_number() and next() go on from there.
  struct Held {
    ByteSource* source = nullptr;
    std::string_view unread;
    std::uint64_t offset = 0;
    std::uint64_t line_number = 0;
    bool skip_lf = false;  // a line feed at the start of `unread` ends the line before
    bool ended = false;
    int error = 0;
  };
  bool file_rules() const { return rules_ == LineRules::kFile; }
  Held held() const;
  void take_back(const Held& at);

  // Tell `to` (file rules only) each line cut from here on whose end lies past the bytes read so
  // far, and the ends; the lines ending in the bytes read so far are the source's to tell, as
  // it saw them. stop_telling() ends that and returns the bytes read and not cut yet. Not while
  // a loop holds the reader (held()).
  void tell_lines(LineListener& to);
  std::string_view stop_telling();

 private:
  bool refill();  // false at the end or on an error
  // next() past its checks, telling listener_ the line or not.
  template <bool kTell>
  Status cut();

  ByteSource& source_;
  LineRules rules_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::string kept_;
  std::string_view line_;
  std::uint64_t length_ = 0;
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;
  LineScanner scan_;
  bool ended_ = false;
  int error_ = 0;
  LineListener* listener_ = nullptr;
  std::uint64_t told_from_ = 0;  // lines ending past this many bytes are told to listener_
  bool cr_open_ = false;         // telling: the line cut last ended at a CR not settled yet
};

}  // namespace mv5::recio
