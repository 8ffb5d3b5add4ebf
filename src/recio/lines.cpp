#include "recio/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format.h"

namespace mv5::recio {

namespace {

#ifdef F_SETPIPE_SZ
constexpr int kPipeBytes = 1 << 20;
#endif

}  // namespace

FdSource::FdSource(int fd, bool owned, std::uint64_t limit)
    : fd_(fd), owned_(owned), limit_(limit) {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return;
  if (S_ISREG(st.st_mode)) size_at_start_ = st.st_size;
#ifdef F_SETPIPE_SZ
  // A pipe of the default 64 KiB wakes this reader and the writer every 64 KiB; a larger one
  // lets both run longer at a time. Where the system refuses, the pipe stays as it is.
  if (S_ISFIFO(st.st_mode) && limit_ == 0) (void)::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
#endif
}

FdSource::~FdSource() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool FdSource::became_shorter() const {
  if (size_at_start_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  // The position catches a file that grew before it was cut: 100 bytes at the start, read up to
  // 300, then cut to 200 is not below 100 but is below 300.
  return st.st_size < size_at_start_ || (at >= 0 && st.st_size < at);
}

long FdSource::read(char* buf, std::size_t n) {
  // Both failures stick, and errno is set again for each later call.
  if (over_limit_ || shrank_) {
    errno = over_limit_ ? EFBIG : EIO;
    return -1;
  }
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    total_ += static_cast<std::uint64_t>(got);
    // Exactly limit_ bytes are allowed. The read that passes it fails as a whole, though its bytes
    // are already in buf.
    if (limit_ > 0 && total_ > limit_) {
      over_limit_ = true;
      errno = EFBIG;
      return -1;
    }
    if (got == 0 && became_shorter()) {
      shrank_ = true;
      errno = EIO;
      return -1;
    }
    return static_cast<long>(got);
  }
}

long FdSource::read_at(char* buf, std::size_t n, std::uint64_t at) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, buf, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

bool FdSource::go_to(std::uint64_t at) {
  if (::lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0) return false;
  // The limit in read() then counts from the start of the file, not from the bytes really read.
  total_ = at;
  return true;
}

long StringSource::read(char* buf, std::size_t n) {
  std::size_t take = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, take);
  pos_ += take;
  return static_cast<long>(take);
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool FdSink::write(const char* p, std::size_t n) { return write_all(fd_, p, n); }

BufferedSink::BufferedSink(ByteSink& sink, std::size_t capacity) : sink_(sink), buf_(capacity) {}

void BufferedSink::put_through(std::string_view s) {
  total_ += s.size();
  if (error_ != 0 || s.empty()) return;
  if (s.size() > buf_.size() - used_) {
    if (!flush()) return;
    // A piece as large as the whole buffer goes straight to the sink. The flush above has already
    // written the earlier bytes, so the order holds.
    if (s.size() >= buf_.size()) {
      if (!sink_.write(s.data(), s.size())) error_ = errno ? errno : EIO;
      return;
    }
  }
  std::memcpy(buf_.data() + used_, s.data(), s.size());
  used_ += s.size();
}

void BufferedSink::put(char c) {
  if (used_ == buf_.size() && !flush()) return;
  if (error_ != 0) return;
  buf_[used_++] = c;
  ++total_;
}

bool BufferedSink::flush() {
  if (error_ == 0 && used_ > 0 && !sink_.write(buf_.data(), used_)) error_ = errno ? errno : EIO;
  // The buffer is emptied after a failure too: the bytes in it are dropped, and error_ tells of
  // it.
  used_ = 0;
  return error_ == 0;
}

LineReader::LineReader(ByteSource& source, LineRules rules, std::size_t buffer_size)
    : source_(source), rules_(rules), buf_(buffer_size), scan_(rules) {
  kept_.reserve(kMaxKept);
}

// Overwrites the buffer from its start, so it is called only when pos_ has reached end_ and
// whatever is still needed of the current line has been copied to kept_.
bool LineReader::refill() {
  if (error_ != 0) return false;
  long got = source_.read(buf_.data(), buf_.size());
  if (got < 0) {
    error_ = errno ? errno : EIO;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  consumed_ += end_;
  return got > 0;
}

template <bool kTell>
LineReader::Status LineReader::cut() {
  using What = LineScanner::What;
  bool last = false;    // the source has ended
  bool copied = false;  // the line began in an earlier buffer: what is kept of it is in kept_
  for (;;) {
    // The step settles the end of a told line's CR when it has a byte to look at or the data
    // ends.
    const bool resolves = kTell && cr_open_ && (pos_ < end_ || last);
    const LineScanner::Step s = scan_.step(buf_.data() + pos_, buf_.data() + end_, last);
    pos_ = static_cast<std::size_t>(s.next - buf_.data());
    if (resolves) {
      cr_open_ = false;
      listener_->resolved(s.lf_taken);
    }
    switch (s.what) {
      case What::kLine:
        if (copied) {
          kept_.append(s.begin, s.keep);
          if (kept_.size() > s.length) kept_.resize(static_cast<std::size_t>(s.length));
          line_ = kept_;
        } else {
          line_ = std::string_view(s.begin, s.keep);
        }
        length_ = s.length;
        ++number_;
        if (s.end == LineEnd::kNone) ended_ = true;
        if (kTell) {
          // A last line without a line end is the source's to tell only once it saw the end.
          if (offset() > told_from_ || ended_) listener_->line(line_, s.end, length_, s.cr_open);
          if (ended_) listener_->ended(false);
          cr_open_ = s.cr_open;
        }
        return Status::kOk;
      case What::kMore:
        if (scan_.inside_line()) {
          if (!copied) kept_.clear();
          kept_.append(s.begin, s.keep);
          copied = true;
        }
        if (!refill()) {
          if (error_ != 0) return Status::kError;
          last = true;
        }
        break;
      case What::kCtrlZ:
      case What::kEnd:
        ended_ = true;
        if (kTell) listener_->ended(s.what == What::kCtrlZ);
        return Status::kEnd;
    }
  }
}

template LineReader::Status LineReader::cut<true>();
template LineReader::Status LineReader::cut<false>();

void LineReader::tell_lines(LineListener& to) {
  listener_ = &to;
  told_from_ = consumed_;
  // A CR at the end of the bytes read, the source waiting for what follows it.
  cr_open_ = scan_.state().cr_open;
}

std::string_view LineReader::stop_telling() {
  listener_ = nullptr;
  cr_open_ = false;
  return std::string_view(buf_.data() + pos_, end_ - pos_);
}

LineReader::Held LineReader::held() const {
  Held h;
  h.source = &source_;
  h.unread = std::string_view(buf_.data() + pos_, end_ - pos_);
  h.offset = offset();
  h.line_number = number_;
  h.skip_lf = scan_.state().cr_open;
  h.ended = ended_;
  h.error = error_;
  return h;
}

void LineReader::take_back(const Held& at) {
  if (buf_.size() < at.unread.size()) buf_.resize(at.unread.size());
  // An empty view may hold no address at all, which memmove must not be given.
  if (!at.unread.empty()) std::memmove(buf_.data(), at.unread.data(), at.unread.size());
  pos_ = 0;
  end_ = at.unread.size();
  consumed_ = at.offset + end_;
  number_ = at.line_number;
  scan_.set_state({at.skip_lf, false});
  ended_ = at.ended;
  error_ = at.error;
}

}  // namespace mv5::recio
