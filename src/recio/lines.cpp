/*
 * Moves bytes between descriptors or strings and buffers, and cuts what is read into lines.
 * LineReader::next() takes lines from its buffer and calls refill() on the source when the buffer
 * runs out; BufferedSink gathers small writes and hands them to its sink in large pieces. Both
 * keep their first error as an errno and do no more I/O after it. A line may be a view into the
 * read buffer, so it lasts only until the next read.
 */
#include "recio/lines.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format.h"

namespace mv5::recio {

const char* next_line_end(const char* p, const char* stop) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Only whole groups of sixteen are loaded, so nothing at or past stop is read; the plain loop
  // below takes the rest.
  for (; stop - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    // Bit i of hits stands for byte i, so the lowest set bit is the first line end: "ab\r\n" sets
    // bits 2 and 3, and the count of trailing zeros is 2.
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < stop; ++p) {
    if (*p == '\r' || *p == '\n') return p;
  }
  return stop;
}

FdSource::FdSource(int fd, bool owned, std::uint64_t limit)
    : fd_(fd), owned_(owned), limit_(limit) {
  struct stat st;
  // Pipes and terminals keep size_at_start_ at -1, which turns the check for shrinking off.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_at_start_ = st.st_size;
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
    : source_(source), rules_(rules), buf_(buffer_size) {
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

namespace {}  // namespace

LineReader::Status LineReader::next() {
  // The common case first: a file line that ends within the buffer, no longer than what is
  // kept. Nothing is changed unless it applies; everything else takes the general way below.
  if (rules_ == LineRules::kFile && error_ == 0 && !ended_) {
    std::size_t p = pos_;
    // p is a local copy, so the general way still finds the line feed unskipped if this way does
    // not apply.
    if (skip_lf_ && p < end_ && buf_[p] == '\n') ++p;
    if (p < end_ && buf_[p] != static_cast<char>(kCodeCtrlZ)) {
      const char* const begin = buf_.data() + p;
      const char* const stop = buf_.data() + end_;
      const char* const hit = next_line_end(begin, stop);
      const auto n = static_cast<std::size_t>(hit - begin);
      if (hit < stop && n <= kMaxKept) {
        line_ = std::string_view(begin, n);
        length_ = n;
        pos_ = p + n + 1;
        // With "ab\r\ncd\n" the first call stops at pos_ 3 with skip_lf_ set; the second skips the
        // line feed, returns "cd" and leaves pos_ at 7.
        skip_lf_ = *hit == '\r';
        ++number_;
        return Status::kOk;
      }
    }
  }
  if (error_ != 0) return Status::kError;
  if (ended_) return Status::kEnd;
  if (pos_ == end_ && !refill()) {
    if (error_ != 0) return Status::kError;
    ended_ = true;
    return Status::kEnd;
  }
  // Tested after the refill, since the line feed of a CR LF pair may be the first byte of the next
  // buffer.
  if (skip_lf_) {
    skip_lf_ = false;
    if (buf_[pos_] == '\n') {
      ++pos_;
      // Data that ends in CR LF ends here, without an empty line after it.
      if (pos_ == end_ && !refill()) {
        if (error_ != 0) return Status::kError;
        ended_ = true;
        return Status::kEnd;
      }
    }
  }
  // Only at the start of a line; further on, a Ctrl-Z is an ordinary byte. It is not consumed, so
  // offset() stays on it.
  if (rules_ == LineRules::kFile && buf_[pos_] == static_cast<char>(kCodeCtrlZ)) {
    ended_ = true;
    return Status::kEnd;
  }

  kept_.clear();
  length_ = 0;
  bool in_buffer = true;  // the line so far is buf_[start, pos_) and nothing was kept
  std::size_t start = pos_;
  char last = '\0';  // the last byte of the line so far, kept or not
  for (;;) {
    const char* p = buf_.data() + pos_;
    const char* stop = buf_.data() + end_;
    // File lines end at the next carriage return or line feed; console lines at a line feed.
    const char* hit;
    if (rules_ == LineRules::kFile) {
      hit = next_line_end(p, stop);
    } else {
      const void* q = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
      hit = q != nullptr ? static_cast<const char*>(q) : stop;
    }
    std::size_t n = static_cast<std::size_t>(hit - p);
    length_ += n;
    if (n > 0) last = p[n - 1];
    if (hit < stop) {
      if (in_buffer) {
        line_ = std::string_view(buf_.data() + start, (pos_ - start) + n);
      } else {
        // Appends only what still fits: with 4000 bytes kept and 500 more, 96 are added, while
        // length_ counts all 4500.
        kept_.append(p, std::min(n, kMaxKept - std::min(kMaxKept, kept_.size())));
        line_ = kept_;
      }
      if (line_.size() > kMaxKept) line_ = line_.substr(0, kMaxKept);
      pos_ += n + 1;
      if (*hit == '\r') skip_lf_ = true;
      break;
    }
    // The line goes on past the buffer: keep what fits and read on.
    if (in_buffer) {
      // Copied before refill() overwrites the buffer that holds the start of the line.
      kept_.assign(buf_.data() + start, std::min(pos_ - start + n, kMaxKept));
      in_buffer = false;
    } else {
      kept_.append(p, std::min(n, kMaxKept - std::min(kMaxKept, kept_.size())));
    }
    pos_ = end_;
    if (!refill()) {
      if (error_ != 0) return Status::kError;
      ended_ = true;  // a last line without a line end
      line_ = kept_;
      break;
    }
  }
  if (rules_ == LineRules::kConsole && last == '\r') {
    // The CR of a CR LF typed line end is no part of the line, however long the line is.
    --length_;
    // The CR is in line_ only if it was kept: "abc\r" drops from 4 bytes to 3, but of 5000 bytes
    // and a CR the 4096 kept stay as they are.
    if (line_.size() > length_) line_.remove_suffix(1);
  }
  ++number_;
  return Status::kOk;
}

LineReader::Held LineReader::held() const {
  Held h;
  h.source = &source_;
  h.unread = std::string_view(buf_.data() + pos_, end_ - pos_);
  h.offset = offset();
  h.line_number = number_;
  h.skip_lf = skip_lf_;
  h.ended = ended_;
  h.error = error_;
  return h;
}

void LineReader::take_back(const Held& at) {
  // A view from held() points into buf_ and is never longer than it, so this resize cannot pull
  // the bytes away from under it.
  if (buf_.size() < at.unread.size()) buf_.resize(at.unread.size());
  // An empty view may hold no address at all, which memmove must not be given.
  if (!at.unread.empty()) std::memmove(buf_.data(), at.unread.data(), at.unread.size());
  pos_ = 0;
  end_ = at.unread.size();
  // Makes offset() give at.offset again: 24 unread bytes at offset 1000 set consumed_ to 1024, and
  // 1024 - 24 is 1000.
  consumed_ = at.offset + end_;
  number_ = at.line_number;
  skip_lf_ = at.skip_lf;
  ended_ = at.ended;
  error_ = at.error;
}

}  // namespace mv5::recio
