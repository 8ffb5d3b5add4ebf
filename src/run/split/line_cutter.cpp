// The blocked loop's line cutter: a file's lines cut into blocks by the workers side by side,
// the next piece of the input read ahead while they cut.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "files/coded_record.h"
#include "format.h"
#include "run/split/blocks.h"
#include "run/split/uninit.h"

namespace mv5::run {

using recio::IoResult;

namespace {

constexpr std::size_t kKept = recio::LineReader::kMaxKept;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

void room(Block& b, std::size_t in, std::size_t out) {
  if (b.in_size < in) {
    b.in = uninitialized_array<unsigned char>(in);
    b.in_size = in;
  }
  if (b.out_size < out) {
    b.out = uninitialized_array<char>(out);
    b.out_size = out;
  }
}

}  // namespace

// Written at every line by the worker that cuts it: a cache line of its own, beside the other
// parts in their vector.
struct alignas(64) LineCutter::Part {
  enum class Stop : std::uint8_t { kNone, kCtrlZ, kFull, kFailed, kPartial };
  std::size_t from = 0, to = 0;  // the line starts it owns lie in [from, to)
  std::size_t budget = 0;        // record characters plus 16 per record, at most
  std::size_t in_at = 0;         // its room in the block's input: in_room bytes
  std::size_t in_room = 0;
  std::vector<BlockRecord> records;  // `in` in the block's input, `out` from the part's first
  std::size_t in_used = 0, out_used = 0;
  Stop stop = Stop::kNone;
  std::size_t next = 0;          // the line start after its lines, or where it stopped
  std::size_t last_end = kNone;  // the line end of its last line read (have_: none)
  files::LineEnd last_kind = files::LineEnd::kNone;  // and how that line ended
  bool cr_at_end = false;  // its last line ends in a carriage return at the data's end
  IoResult failure;
  // The tap's part, and the line start after the last line told to it (kNone: none was).
  std::unique_ptr<files::LinePart> seen;
  std::size_t seen_to = kNone;
};

LineCutter::LineCutter(recio::LineReader& lines, files::LineTap* tap, std::size_t block_bytes,
                       RecordShape shape, Workers& workers, int parts)
    : lines_(lines),
      tap_(tap),
      split_tap_(tap_ != nullptr && tap_->observer().part() != nullptr),
      source_(tap_ != nullptr ? tap_->inner() : *lines.held().source),
      block_bytes_(block_bytes),
      chunk_max_(block_bytes / 2 + 1),
      chunk_min_(block_bytes / 64 + 1),
      chunk_(block_bytes / 16 + 1),
      shape_(shape),
      workers_(workers),
      parts_(parts > 1 ? static_cast<std::size_t>(parts) : 1),
      part_(parts_) {
  const recio::LineReader::Held h = lines.held();
  raw_size_ = std::max(chunk_max_ + kKept + 64, h.unread.size() + 64);
  lead_ = kKept + 64;
  buf_[0] = uninitialized_array<char>(lead_ + raw_size_);
  raw_ = buf_[0].get();
  std::memcpy(raw_, h.unread.data(), h.unread.size());
  have_ = h.unread.size();
  base_ = h.offset;
  consumed_ = h.offset + have_;
  number_ = h.line_number;
  skip_lf_ = h.skip_lf;
  end_ = h;
  end_.unread = {};
  after_ = end_;
  if (h.ended || h.error != 0) source_end_ = 3;  // the reader had already stopped
  // The reader's bytes went through the tap as it read them.
  told_ = consumed_;
  if (split_tap_) {
    for (Part& p : part_) p.seen = tap_->observer().part();
  }
}

void LineCutter::hold_for_tap() {
  const std::size_t from = index(told_);
  if (from >= have_) return;
  held_[fill_].assign(raw_ + from, have_ - from);
  filled_ = true;
  told_ = position(have_);
}

void LineCutter::tell_held() {
  if (ready_ < 0) return;
  std::string& h = held_[ready_];
  tap_->see(h.data(), h.size());
  h.clear();
  ready_ = -1;
}

void LineCutter::step_done() {
  if (!filled_) return;
  tell_held();  // (when no tell_held() ran in the step)
  ready_ = fill_;
  fill_ ^= 1;
  filled_ = false;
}

void LineCutter::tell_tap(std::size_t to) {
  if (tap_ == nullptr) return;
  const std::size_t from = index(told_);
  if (from >= to) return;
  tap_->see(raw_ + from, to - from);
  told_ = position(to);
}

std::size_t LineCutter::tap_line_start() {
  if (!split_tap_) return kNone;
  const char* const raw = raw_;
  std::size_t i = index(told_);
  while (i < have_ && !tap_->at_line_start() && !tap_->stopped()) {
    // Up to the next line end, with the line feed after a carriage return.
    const auto j =
        static_cast<std::size_t>(recio::LineScanner::line_start_after(raw + i, raw + have_) - raw);
    tell_tap(j);
    i = j;
  }
  return tap_->at_line_start() ? i : kNone;
}

LineCutter::~LineCutter() {
  if (!ahead_thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(ahead_m_);
    ahead_stop_ = true;
  }
  ahead_cv_.notify_all();
  ahead_thread_.join();
}

void LineCutter::fill() {
  const std::size_t want = partial_only_ ? have_ + chunk_ : std::max(chunk_, have_);
  const std::size_t target = std::min(want, raw_size_);
  wait_ahead();
  take_ahead(target);
  while (have_ < target && source_end_ == 0) {
    const long got = source_.read(raw_ + have_, target - have_);
    if (got < 0) {
      source_end_ = 2;
      errno_ = errno != 0 ? errno : EIO;
    } else if (got == 0) {
      // (A regular file that shrank while it was read is a read error of the source itself.)
      source_end_ = 1;
    } else {
      have_ += static_cast<std::size_t>(got);
      consumed_ += static_cast<std::uint64_t>(got);
    }
  }
}

void LineCutter::start_ahead() {
  if (source_end_ != 0 || ahead_end_ != 0) return;
  if (ahead_ == nullptr) {
    std::unique_ptr<char[]>& other = buf_[cur_ ^ 1];
    if (!other) other = uninitialized_array<char>(lead_ + raw_size_);
    ahead_ = other.get() + lead_;
  }
  if (ahead_at_ > 0) {
    // What the last piece read ahead left, to the front.
    std::memmove(ahead_, ahead_ + ahead_at_, ahead_have_ - ahead_at_);
    ahead_have_ -= ahead_at_;
    ahead_at_ = 0;
  }
  ahead_want_ = std::min(chunk_, chunk_max_);
  if (ahead_have_ >= ahead_want_) return;
  {
    const std::lock_guard<std::mutex> lock(ahead_m_);
    ahead_asked_ = true;
  }
  if (!ahead_thread_.joinable()) {
    try {
      ahead_thread_ = std::thread([this] { serve_ahead(); });
    } catch (const std::system_error&) {
      read_ahead();  // no thread: read here, as before
      const std::lock_guard<std::mutex> lock(ahead_m_);
      ahead_asked_ = false;
      return;
    }
  }
  ahead_cv_.notify_one();
}

void LineCutter::wait_ahead() {
  std::unique_lock<std::mutex> lock(ahead_m_);
  ahead_cv_.wait(lock, [this] { return !ahead_asked_; });
}

void LineCutter::serve_ahead() {
  std::unique_lock<std::mutex> lock(ahead_m_);
  for (;;) {
    ahead_cv_.wait(lock, [this] { return ahead_asked_ || ahead_stop_; });
    if (ahead_stop_) return;
    lock.unlock();
    read_ahead();
    lock.lock();
    ahead_asked_ = false;
    ahead_cv_.notify_all();
  }
}

void LineCutter::read_ahead() {
  const std::size_t want = ahead_want_;
  while (ahead_have_ < want && ahead_end_ == 0) {
    const long got = source_.read(ahead_ + ahead_have_, want - ahead_have_);
    if (got < 0) {
      ahead_end_ = 2;
      ahead_errno_ = errno != 0 ? errno : EIO;
    } else if (got == 0) {
      ahead_end_ = 1;
    } else {
      ahead_have_ += static_cast<std::size_t>(got);
    }
  }
}

void LineCutter::take_ahead(std::size_t target) {
  if (ahead_at_ < ahead_have_ && have_ < target) {
    if (ahead_at_ == 0 && have_ <= lead_) {
      // The bytes not cut go in front of those read ahead, whose buffer becomes raw_'s: all of
      // them are taken (the room past raw_ is raw_size_ and more), and the buffer left takes the
      // next piece read ahead.
      const std::size_t n = ahead_have_;
      char* const to = ahead_ - have_;
      std::memcpy(to, raw_, have_);
      raw_ = to;
      cur_ ^= 1;
      ahead_ = nullptr;
      have_ += n;
      consumed_ += n;
      ahead_at_ = n;
    } else {
      const std::size_t n = std::min(ahead_have_ - ahead_at_, target - have_);
      std::memcpy(raw_ + have_, ahead_ + ahead_at_, n);
      have_ += n;
      consumed_ += n;
      ahead_at_ += n;
    }
  }
  if (ahead_at_ < ahead_have_) return;
  ahead_at_ = ahead_have_ = 0;
  if (ahead_end_ != 0 && source_end_ == 0) {
    source_end_ = ahead_end_;
    errno_ = ahead_errno_;
  }
  ahead_end_ = 0;
}

void LineCutter::tell_ahead(std::string* unread, bool now) {
  wait_ahead();
  const std::size_t n = ahead_have_ - ahead_at_;
  if (n == 0) return;
  const char* const rest = ahead_ + ahead_at_;
  if (tap_ != nullptr) {
    // After the bytes read before them: a tap that takes its lines one by one is told those a
    // step later, and these with them.
    if (split_tap_ || now) {
      tap_->see(rest, n);
    } else {
      held_[fill_].append(rest, n);
      filled_ = true;
    }
    told_ += n;
  }
  if (unread != nullptr) unread->append(rest, n);
  consumed_ += n;
  ahead_at_ = ahead_have_ = 0;
}

void LineCutter::cut_part(Part& p, std::size_t stop, bool last_data, std::size_t seen_from) {
  using Stop = Part::Stop;
  using What = recio::LineScanner::What;
  const char* const raw = raw_;
  const char* const data_end = raw + have_;
  p.records.clear();
  p.in_used = p.out_used = 0;
  p.stop = Stop::kNone;
  p.last_end = kNone;
  p.cr_at_end = false;
  p.seen_to = kNone;
  std::size_t s = p.from;
  if (&p != &part_[0]) {
    // The first line start at or after the cut.
    s = static_cast<std::size_t>(recio::LineScanner::line_start_after(raw + p.from - 1, data_end) -
                                 raw);
  }
  const bool coded_in = !shape_.coded;  // a plain output is made from coded records
  recio::LineScanner scan;
  while (s < stop) {
    const recio::LineScanner::Step line = scan.step(raw + s, data_end, last_data);
    if (line.what == What::kCtrlZ) {
      p.stop = Stop::kCtrlZ;
      break;
    }
    if (line.what != What::kLine) {
      p.stop = Stop::kPartial;
      break;
    }
    const auto ei = static_cast<std::size_t>(line.begin + line.n - raw);  // where it ends
    // A record's characters are at most its line's bytes (a plain line's at most 80), but for a
    // coded line whose record is cut short, which its count fills up with blanks.
    if (!p.records.empty() &&
        (p.in_used + 16 * (p.records.size() + 1) > p.budget || p.in_used + kLineSize > p.in_room)) {
      p.stop = Stop::kFull;
      break;
    }
    const std::string_view kept(line.begin, line.keep);
    BlockRecord rec;
    unsigned char* const LINE = b_in_ + p.in_at + p.in_used;
    if (coded_in) {
      IoResult r = files::fast::read_coded(kept, LINE, rec.NCHAR);
      if (!r.ok()) {
        p.stop = Stop::kFailed;
        p.failure = r;
        p.last_end = ei;
        p.last_kind = line.end;
        break;
      }
    } else {
      rec.NCHAR = files::fast::read_plain(kept, LINE);
    }
    rec.in = static_cast<std::uint32_t>(p.in_at + p.in_used);
    rec.out = static_cast<std::uint32_t>(p.out_used);
    p.in_used += rec.NCHAR > 0 ? static_cast<std::size_t>(rec.NCHAR) : 0;
    p.out_used += shape_.line_size(rec.NCHAR);
    p.records.push_back(rec);
    p.last_end = ei;
    p.last_kind = line.end;
    const bool cr_at_end = line.end == files::LineEnd::kCr && line.next == data_end;
    // A line whose end is known (a carriage return's next byte read) is told to the tap's part,
    // as the tap would have been told it.
    if (s >= seen_from && line.end != files::LineEnd::kNone && !cr_at_end) {
      p.seen->line(kept.substr(0, files::LineTap::kKept), line.end, line.n);
      p.seen_to = static_cast<std::size_t>(line.next - raw);
    }
    s = static_cast<std::size_t>(line.next - raw);
    p.cr_at_end = cr_at_end;
  }
  p.next = s;
}

std::size_t LineCutter::plan_parts(std::size_t begin, std::size_t span, std::size_t& in_total) {
  const std::size_t P = std::clamp<std::size_t>(span / chunk_min_, 1, parts_);
  in_total = 0;
  for (std::size_t k = 0; k < P; ++k) {
    Part& p = part_[k];
    p.from = begin + span * k / P;
    p.to = begin + span * (k + 1) / P;
    p.budget = 2 * (p.to - p.from) + kLineSize;
    p.in_at = in_total;
    // Room for the characters of the lines that begin in the part: their bytes and the last
    // line's record.
    p.in_room = (p.to - p.from) + 2 * std::size_t{kLineSize};
    in_total += p.in_room;
  }
  return P;
}

void LineCutter::set_after(Block& b, std::size_t used) {
  // Where a reader stands after the block's last line.
  std::size_t last_end = kNone;
  files::LineEnd last_kind = files::LineEnd::kNone;
  for (std::size_t k = used; k-- > 0;) {
    if (!part_[k].records.empty()) {
      last_end = part_[k].last_end;
      last_kind = part_[k].last_kind;
      break;
    }
  }
  if (last_end != kNone) {
    b.after = {};
    b.after.line_number = number_;
    if (last_end == have_) {
      b.after.offset = consumed_;
      b.after.ended = true;
    } else {
      b.after.offset = position(last_end) + 1;
      b.after.skip_lf = recio::LineScanner::lf_may_follow(last_kind);
    }
    after_ = b.after;
  } else {
    b.after = after_;
  }
}

bool LineCutter::ended(Block& b, const Part& q) {
  using Stop = Part::Stop;
  // How the block ends.
  end_ = {};
  end_.line_number = number_;
  end_.offset = consumed_;
  if (q.stop == Stop::kCtrlZ) {
    tell_tap(have_);
    tell_ahead(nullptr, false);
    b.end = IoResult::End();
    end_.offset = position(q.next);
    end_.ended = true;
    source_end_ = 3;
    return true;
  }
  if (q.stop == Stop::kFailed) {
    tell_tap(have_);
    b.end = q.failure;
    end_.line_number = ++number_;
    if (q.last_end == have_) {
      end_.ended = true;
    } else {
      end_.offset = position(q.last_end) + 1;
      end_.skip_lf = recio::LineScanner::lf_may_follow(q.last_kind);
      unread_.assign(raw_ + q.last_end + 1, have_ - q.last_end - 1);
      tell_ahead(&unread_, false);
      end_.unread = unread_;
    }
    source_end_ = 3;
    return true;
  }
  const std::size_t next = q.next;
  if (next >= have_ || q.stop == Stop::kPartial) {
    if (source_end_ == 1 && next >= have_) {
      tell_tap(have_);
      if (split_tap_) tap_->see_end();
      end_held_ = tap_ != nullptr && !split_tap_;
      b.end = IoResult::End();
      end_.ended = true;
      source_end_ = 3;
      return true;
    }
    if (source_end_ == 2) {
      tell_tap(have_);
      b.end = IoResult::System(errno_);
      end_.error = errno_;
      source_end_ = 3;
      return true;
    }
  }

  return false;
}

void LineCutter::keep_rest(const Part& q, bool full, std::size_t records, std::size_t out) {
  using Stop = Part::Stop;
  const std::size_t next = q.next;
  // The bytes not cut go to the front, an over-long line's first kMaxKept of them only; the tap
  // is told what leaves.
  const std::size_t rest = have_ - std::min(next, have_);
  tell_tap(q.stop == Stop::kPartial && rest > kKept ? have_ : std::min(next, have_));
  if (next >= gap_at_ || gap_at_ == kNone) {
    base_ += (gap_at_ == kNone ? 0 : gap_) + next;
    gap_at_ = kNone;
    gap_ = 0;
  } else {
    base_ += next;
    gap_at_ -= next;
  }
  std::memmove(raw_, raw_ + (have_ - rest), rest);
  have_ = rest;
  partial_only_ = q.stop == Stop::kPartial;
  if (partial_only_ && have_ > kKept) {
    have_ = kKept;
    gap_at_ = kKept;
    gap_ = consumed_ - base_ - kKept;
  }
  skip_lf_ = rest == 0 && q.cr_at_end;
  // Smaller pieces when the parts run out of room (many short lines), larger again after.
  if (full) {
    chunk_ = std::max(chunk_min_, chunk_ / 2);
  } else if (records * 16 + out < block_bytes_ / 2) {
    chunk_ = std::min(chunk_max_, chunk_ * 2);
  }
}

void LineCutter::take_seen(std::size_t parts, std::size_t used) {
  // In file order; the lines of parts after the last one used are cut again with the next block.
  for (std::size_t k = 0; k < parts; ++k) {
    Part& p = part_[k];
    if (p.seen_to == kNone) continue;
    if (k < used) {
      tap_->observer().take(*p.seen);
      told_ = position(p.seen_to);
    } else {
      p.seen = tap_->observer().part();
    }
  }
}

void LineCutter::read(Block& b) {
  using Stop = Part::Stop;
  b.records.clear();
  b.pieces = 0;
  b.segments.clear();
  b.in_used = b.out_used = 0;
  b.end = IoResult::Ok();
  if (source_end_ == 3) {
    // Nothing more to cut: the reader had stopped, or the input ended in an earlier block.
    b.end = end_.error != 0 ? IoResult::System(end_.error) : IoResult::End();
    b.after = end_;
    return;
  }
  fill();
  // The next piece is read while this one is cut and put together, and while the next block
  // waits for its room in the ring.
  start_ahead();
  std::size_t begin = 0;
  if (skip_lf_ && have_ > 0) {
    begin = static_cast<std::size_t>(recio::LineScanner::after_cr(raw_, raw_ + have_) - raw_);
    skip_lf_ = false;
  }
  const std::size_t stop =
      source_end_ != 0 || partial_only_ ? have_ : std::min(have_, begin + chunk_);
  const bool last_data = source_end_ == 1 && stop == have_;

  // The parts, and their room in the block's input, in proportion to their bytes.
  const std::size_t span = stop - begin;
  // A tap that takes its lines one by one is told the bytes read later, beside the next block's
  // reading (tell_held()): they are kept for it, in one of two buffers in turn.
  if (tap_ != nullptr && !split_tap_) hold_for_tap();
  std::size_t in_total = 0;
  const std::size_t P = plan_parts(begin, span, in_total);
  room(b, in_total, 0);
  b_in_ = b.in.get();
  const std::size_t seen_from = tap_line_start();
  auto cut = [&](std::size_t k) { cut_part(part_[k], part_[k].to, last_data, seen_from); };
  workers_.run(P, cut, true);

  // The parts in file order, up to the first that stopped before its end.
  std::size_t used = 0, records = 0, out = 0;
  bool full = false;
  while (used < P) {
    const Part& p = part_[used++];
    records += p.records.size();
    out += p.out_used;
    if (p.stop != Stop::kNone) break;
  }
  const Part& q = part_[used - 1];
  for (std::size_t k = 0; k < used; ++k) full = full || part_[k].stop == Stop::kFull;
  if (seen_from != kNone) take_seen(P, used);
  room(b, 0, out);
  b.out_used = out;
  b.in_used = in_total;
  number_ += records;

  set_after(b, used);
  // The parts' records go with the block, to be put one after the other by the next stage
  // (gather_records()): a copy of some 16 bytes a record costs less than waking the workers
  // for it, and the reading is a stage that the others wait on.
  if (b.piece.size() < used) b.piece.resize(used);
  for (std::size_t k = 0; k < used; ++k) {
    b.piece[k].records.swap(part_[k].records);
    b.piece[k].out = part_[k].out_used;
  }
  b.pieces = used;

  if (ended(b, q)) return;

  keep_rest(q, full, records, out);
}

void LineCutter::give_back(const recio::LineReader::Held* after) {
  // The tap is told every byte read, as it would have been had the reader read through it.
  wait_ahead();
  step_done();
  tell_held();
  if (end_held_) tap_->see_end();
  if (source_end_ != 3) {
    tell_tap(have_);
    tell_ahead(nullptr, true);
    if (tap_ != nullptr && source_end_ == 1) tap_->see_end();
  }
  if (after != nullptr) {
    recio::LineReader::Held h = *after;
    h.ended = true;
    lines_.take_back(h);
    return;
  }
  lines_.take_back(end_);
}

}  // namespace mv5::run
