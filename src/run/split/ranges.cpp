#include "run/split/ranges.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/rules.h"
#include "files/coded_record.h"
#include "files/line_tap.h"
#include "format.h"
#include "recio/lines.h"
#include "run/noise_watch.h"
#include "run/record_output.h"
#include "run/split/block_plan.h"
#include "run/split/parallel.h"
#include "run/split/range_lines.h"
#include "run/split/state_merge.h"
#include "run/split/workers.h"
#include "run/stage_times.h"

namespace mv5::run {

using recio::IoResult;

namespace {

// The bytes a range's cutting reads at a time, and the output a segment writes at a time.
constexpr std::size_t kReadPiece = 1 << 17;
constexpr std::size_t kOutPiece = 1 << 18;
// Ranges of less than this are not worth a task of their own; sixteen ranges a thread, so that a
// thread the system puts aside for a while holds up no more than its share (four a thread took
// 1.22 x the time, the threads idle at the end; 32 took 1.19 x, each range's start paid again).
constexpr std::uint64_t kMinRange = 1 << 18;
constexpr std::uint64_t kRangesPerThread = 16;
// The room for the lengths the surveys keep, two bytes a line: the lines of some 300 MiB of
// text of 40 characters a line. The ranges that find none left are cut again.
constexpr std::int64_t kKeptBytes = std::int64_t{16} << 20;

// The sizes a run takes; tests take small ones, to cross many ranges and pieces.
struct Sizes {
  std::uint64_t range = 0;  // 0: by the threads
  std::size_t read = kReadPiece;
  std::size_t out = kOutPiece;
  std::int64_t kept = kKeptBytes;  // the room for the lengths the surveys keep
};

// The steps of a run, timed under MV5_STAGE_TIMES=1 (run/stage_times.h).
enum Step : std::uint8_t { kStart, kSurvey, kPlan, kTransform };

// What the first cut of a range found. Each survey is written at every line by the thread that
// cuts its range: one to a cache line of its own, so that the threads do not take the lines
// from one another (beside each other in a vector, some ranges' surveys shared a line with
// their neighbours', which made the survey take up to twice the processor time, depending on
// where the allocations of the run fell).
struct alignas(64) Survey {
  std::uint64_t from = 0, to = 0;
  bool usable = true;  // no Ctrl-Z at a line start, no damaged coded line, no read error
  std::uint64_t records = 0, out = 0;
  // The records before the range's first change of length: those of 2 characters or more all of
  // length L (0: none), `same` of them; their draws but the reshuffles', which depend on the
  // counters the range begins with.
  std::int16_t L = 0;
  std::uint64_t same = 0;
  std::uint64_t head_records = 0, head_out = 0, head_draws = 0;
  bool head_passes = false;
  // From the first change of length on, where there is one: all known.
  bool changes = false;
  std::uint64_t change_at = 0;  // the place of its line
  std::uint64_t draws = 0;
  Counters end;  // after the range
  int touched = 0;
  bool reshuffles = false, passes = false;
  // The line tap's part, told the lines from `seen_from` on.
  std::unique_ptr<files::LinePart> seen;
  // Each line's length, for the transformation to read the lines again without cutting them.
  LineLengths lengths;
};

// What the tasks of a transformation wait for: segments counted, keys stepped. A task that waits
// sleeps, so that it holds no processor that the tasks it waits for could use.
class Progress final : public StepWatch {
 public:
  Progress(std::size_t segments, std::size_t steppers)
      : counted_(segments, false), reached_(steppers, 0) {}
  void counted(std::size_t k) {
    {
      const std::lock_guard<std::mutex> lock(m_);
      counted_[k] = true;
      while (first_uncounted_ < counted_.size() && counted_[first_uncounted_]) ++first_uncounted_;
    }
    changed_.notify_all();
  }
  // Until segments 0..n-1 are counted.
  void wait_counted_below(std::size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return first_uncounted_ >= n; });
  }
  void wait_counted(std::size_t k) override {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return counted_[k]; });
  }
  void keys_set(std::size_t task, std::size_t k) override {
    {
      const std::lock_guard<std::mutex> lock(m_);
      reached_[task] = k + 1;
    }
    changed_.notify_all();
  }
  // Until every stepping task has set segment k's first keys.
  void wait_keys(std::size_t k) {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] {
      return std::all_of(reached_.begin(), reached_.end(), [&](std::size_t r) { return r > k; });
    });
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<bool> counted_;
  std::size_t first_uncounted_ = 0;
  std::vector<std::size_t> reached_;
};

// A segment's bytes and where its output goes.
struct Task {
  std::uint64_t from = 0, to = 0;
  // Its lines by the surveys': from line first_line of range first_range to line end_line of
  // range last_range (not included).
  std::size_t first_range = 0, first_line = 0, last_range = 0, end_line = 0;
  std::uint64_t records = 0;
  std::uint64_t out_at = 0, out_end = 0;  // from the first placed byte
  LoopResult result;
};

// A change of length resets the table whatever the counters were; these stand for any of them.
constexpr Counters kAfterAnyLength{0, 0};

class RangeRun {
 public:
  RangeRun(RunContext& ctx, const recio::FdSource& file, recio::PlacedSink& sink,
           NoiseWatch* counts, ProgressCount* progress, int threads, const Sizes& sizes,
           StageTimes& times)
      : times_(times),
        ctx_(ctx),
        setup_(cipher_setup(ctx.cfg, ctx.MODE)),
        file_(file),
        sink_(sink),
        counts_(counts),
        progress_(progress),
        threads_(threads),
        sizes_(sizes),
        workers_(static_cast<std::size_t>(threads - 1)),
        reads_(sizes.read),
        writes_(sizes.out + files::fast::kRecordRoom + RecordShape::kLineEnd),
        room_(sizes.kept) {
    shape_.coded = ctx.MODE == 'E';
    every_ = cipher::rules::reshuffle_every(setup_.NSHUF);
    kind_ = jump_kind(ctx.cipher.KIND);
  }

  // Cut [from, to) in ranges and survey them; false where the blocked loop must take the run.
  bool survey(std::uint64_t from, std::uint64_t to, files::LineTap* tap, std::uint64_t seen_from);
  // The segments from the surveys.
  void plan();
  // The keys, the transformation and the output; the run's state after it.
  LoopResult transform();
  std::uint64_t records() const { return records_; }
  std::vector<Survey>& surveys() { return surveys_; }

 private:
  void survey_one(Survey& s, std::uint64_t seen_from);
  // The runs of segments that a task transforms one after the other, each segment's bank
  // going on from the one before: their first segments, and S. One segment a run, so that a
  // thread that the system puts aside holds up no more than one segment; with two threads, two
  // runs, which halve the uses counted (a run's first segment needs the uses of the segments
  // before it, the others none).
  std::vector<std::size_t> segment_runs() const;
  // Segment k, its bank jumped to from the counts, or `after_last`: as segment k - 1 left it.
  void transform_one(std::size_t k, std::uint64_t base, bool after_last);
  // The lines of task k by the lengths kept, where every range it reads kept them.
  std::optional<KeptLines> kept_lines(const Task& t);
  template <typename Lines>
  void transform_lines(Task& t, Segment& s, cipher::FastCipher& cipher, Lines& lines,
                       std::uint64_t base);

  StageTimes& times_;
  RunContext& ctx_;
  const cipher::CipherSetup setup_;
  const recio::FdSource& file_;
  recio::PlacedSink& sink_;
  // Told each piece put out at its place in the output from the first placed byte on, which it
  // counts from where its bytes in order stand (place_shift_ = base - counts_->next()).
  NoiseWatch* counts_;
  std::uint64_t place_shift_ = 0;
  ProgressCount* progress_;  // told each segment's bytes once it is put out
  const int threads_;
  const Sizes sizes_;
  RecordShape shape_;
  int every_ = 1;
  int kind_ = 1;
  Workers workers_;
  Buffers reads_, writes_;
  std::atomic<std::int64_t> room_;  // for the lengths kept
  std::vector<Survey> surveys_;
  std::vector<Task> tasks_;
  std::vector<Segment> segments_;
  std::uint64_t records_ = 0, out_ = 0;
};

bool RangeRun::survey(std::uint64_t from, std::uint64_t to, files::LineTap* tap,
                      std::uint64_t seen_from) {
  const std::uint64_t span = to - from;
  std::uint64_t n = 1;
  if (sizes_.range != 0) {
    n = span / sizes_.range + 1;
  } else {
    n = std::min<std::uint64_t>(static_cast<std::uint64_t>(threads_) * kRangesPerThread,
                                span / kMinRange + 1);
  }
  std::vector<std::uint64_t> starts{from};
  for (std::uint64_t k = 1; k < n; ++k) {
    const std::uint64_t cut = from + span * k / n;
    const std::uint64_t s = line_start_after(file_, std::max(cut, starts.back() + 1), to);
    if (s >= to) break;
    if (s > starts.back()) starts.push_back(s);
  }
  surveys_.resize(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    Survey& s = surveys_[k];
    s.from = starts[k];
    s.to = k + 1 < starts.size() ? starts[k + 1] : to;
    if (tap != nullptr) s.seen = tap->observer().part();
  }
  // A range left unsurveyed when the caller stops the run leaves the run to the blocked loop,
  // which stops at once.
  auto one = [&](std::size_t k) {
    if (!stop_asked(ctx_.stop)) survey_one(surveys_[k], seen_from);
  };
  // (On two processors the survey ran on one 8 runs in 10 without it.)
  workers_.spread();
  workers_.run(surveys_.size(), one);
  for (const Survey& s : surveys_) {
    if (!s.usable) return false;
  }
  return true;
}

void RangeRun::survey_one(Survey& s, std::uint64_t seen_from) {
  RangeLines lines(file_, s.from, s.to, reads_);
  unsigned char rec[files::fast::kRecordRoom];
  const bool coded_in = !shape_.coded;
  Counters c = kAfterAnyLength;
  while (lines.next()) {
    const std::string_view line = lines.line();
    std::int16_t n = 0;
    // Only the length: the transform builds the record where it goes out.
    if (coded_in) {
      if (!files::fast::read_coded_count(line, rec, n).ok()) {
        s.usable = false;
        return;
      }
    } else {
      n = files::fast::plain_length(line);
    }
    const std::size_t out = shape_.line_size(n);
    ++s.records;
    s.out += out;
    if (s.lengths.kept()) (void)s.lengths.add({lines.length(), lines.end()}, room_);
    if (s.seen && lines.start() >= seen_from) {
      s.seen->line(line.substr(0, files::LineTap::kKept), lines.end(), lines.length());
    }
    if (!s.changes && n >= 2 && s.L != 0 && n != s.L) {
      s.changes = true;
      s.change_at = lines.start();
    }
    if (!s.changes) {
      ++s.head_records;
      s.head_out += out;
      if (n >= 1) {
        s.head_passes = true;
        s.head_draws += static_cast<std::uint64_t>(n);
      }
      if (n >= 2) {
        if (s.L == 0) s.L = n;
        ++s.same;
      }
      continue;
    }
    if (n < 1) continue;
    s.passes = true;
    std::uint64_t d = static_cast<std::uint64_t>(n);
    if (n >= 2) {
      const cipher::rules::CounterStep step =
          cipher::rules::step_counters(c.SHCNT, c.SHLEN, n, every_);
      s.touched = std::max(s.touched, step.reset);
      if (step.reshuffles) {
        d += static_cast<std::uint64_t>(n);
        s.reshuffles = true;
      }
    }
    s.draws += d;
  }
  // A Ctrl-Z at a line start is left to the blocked loop, which reports it as one thread does.
  if (lines.error() != 0 || lines.ctrl_z()) s.usable = false;
  s.end = c;
}

void RangeRun::plan() {
  Counters c{ctx_.cipher.trans.SHCNT, ctx_.cipher.trans.SHLEN};
  // A segment holds two key banks of 4 KiB, wiped where they go: a vector grown segment by
  // segment moved and wiped them all again at each growth (3 ms for 200 ranges, in one thread).
  segments_.reserve(surveys_.size() + 1);
  tasks_.reserve(surveys_.size() + 1);
  // The first segment goes on from the run's exact state and table.
  segments_.emplace_back();
  tasks_.emplace_back();
  segments_.back().SHCNT = c.SHCNT;
  segments_.back().SHLEN = c.SHLEN;
  segments_.back().touched = kLineSize;
  tasks_.back().from = surveys_.front().from;
  for (const Survey& r : surveys_) {
    // The records before the range's first change of length belong to the segment under way;
    // their counters are stepped here, from those the ranges before leave.
    Segment& s = segments_.back();
    Task& t = tasks_.back();
    for (std::uint64_t i = 0; i < r.same; ++i) {
      const cipher::rules::CounterStep step =
          cipher::rules::step_counters(c.SHCNT, c.SHLEN, r.L, every_);
      s.touched = std::max(s.touched, step.reset);
      if (step.reshuffles) {
        s.draws += static_cast<std::uint64_t>(r.L);
        s.reshuffles = true;
      }
    }
    s.draws += r.head_draws;
    s.passes = s.passes || r.head_passes;
    t.records += r.head_records;
    out_ += r.head_out;
    records_ += r.head_records;
    if (!r.changes) continue;
    const auto k = static_cast<std::size_t>(&r - surveys_.data());
    t.to = r.change_at;
    t.out_end = out_;
    t.last_range = k;
    t.end_line = static_cast<std::size_t>(r.head_records);
    Segment& next = segments_.emplace_back();
    Task& u = tasks_.emplace_back();
    next.SHCNT = c.SHCNT;
    next.SHLEN = c.SHLEN;
    next.touched = r.touched;
    next.reshuffles = r.reshuffles;
    next.passes = r.passes;
    next.draws = r.draws;
    u.from = r.change_at;
    u.first_range = k;
    u.first_line = static_cast<std::size_t>(r.head_records);
    u.out_at = out_;
    u.records = r.records - r.head_records;
    out_ += r.out - r.head_out;
    records_ += u.records;
    c = r.end;
  }
  tasks_.back().to = surveys_.back().to;
  tasks_.back().out_end = out_;
  tasks_.back().last_range = surveys_.size() - 1;
  tasks_.back().end_line = static_cast<std::size_t>(surveys_.back().records);
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    segments_[k].first = k;
    segments_[k].last = k + 1;
    segments_[k].draw_begin = at;
    at += segments_[k].draws;
  }
}

LoopResult RangeRun::transform() {
  cipher::KeyBank& bank = ctx_.bank;
  cipher::CipherState& state = ctx_.cipher;
  start_segments(segments_, bank, state);
  std::uint64_t base = 0;
  if (!sink_.begin_placed(base)) return {IoResult::System(errno != 0 ? errno : EIO), true};
  if (counts_ != nullptr) {
    place_shift_ = base - counts_->next();
    counts_->begin_placed();
  }
  // One batch of tasks, taken in this order, each waiting only for tasks before it: the uses of
  // each segment counted (the last one's only for kind 2, whose keys are stepped through it);
  // kind 2's keys stepped one use at a time, each key's chain through all the segments in one
  // task, a segment once its uses are counted; the segments transformed in runs (below), a run
  // from segment k once the segments before it are counted (kind 2: once every key is stepped
  // to it).
  const std::size_t S = segments_.size();
  const std::vector<std::size_t> runs = segment_runs();
  const std::size_t counts = kind_ == 2 ? S : runs[runs.size() - 2];
  // (The stepping tasks hold their threads until the chains end: half the threads at most, so
  // that the others transform what the chains have passed.)
  const std::size_t steppers =
      kind_ == 2 ? key_tasks(bank, std::max<std::size_t>(1, static_cast<std::size_t>(threads_) / 2))
                 : 0;
  Progress progress(S, steppers);
  cipher::KeyBank after;
  const std::int32_t selector = bank.KEYS[1];
  // When the caller stops the run, the tasks not yet begun say they are done without doing
  // anything, so that no task waits for them, and no segment is transformed.
  auto one = [&](std::size_t i) {
    if (i < counts) {
      if (!stop_asked(ctx_.stop)) count_segment(segments_[i], selector, bank.NSIZE);
      progress.counted(i);
      return;
    }
    i -= counts;
    if (i < steppers) {
      if (stop_asked(ctx_.stop)) {
        progress.keys_set(i, S - 1);
      } else {
        step_keys_task(segments_, bank, after, i, steppers, &progress);
      }
      return;
    }
    const std::size_t first = runs[i - steppers], end = runs[i - steppers + 1];
    if (kind_ == 2) {
      progress.wait_keys(first);
    } else {
      progress.wait_counted_below(first);
    }
    for (std::size_t k = first; k < end; ++k) {
      if (stop_asked(ctx_.stop)) {
        tasks_[k].result = {IoResult::System(ECANCELED), false};
        return;
      }
      transform_one(k, base, k > first);
      if (!tasks_[k].result.io.ok()) return;
    }
  };
  workers_.run(counts + steppers + runs.size() - 1, one);
  times_.done(kTransform);
  for (const Task& t : tasks_) {
    if (!t.result.io.ok()) return t.result;
  }
  // Records from file lines never hold a code 10 or 13, which alone makes a pass end early, so
  // every segment made the draws of its plan; one read by the kept lengths that does is a line
  // end that came into a line after the survey, a file that changed.
  if (!as_planned(segments_, bank.KEYS[1])) return {IoResult::System(EIO), false};
  merge_segments(segments_, bank, state);
  if (counts_ != nullptr) counts_->end_placed(base + out_ - place_shift_);
  if (IoResult r = sink_.end_placed(base + out_); !r.ok()) return {r, true};
  return {};
}

std::vector<std::size_t> RangeRun::segment_runs() const {
  const std::size_t S = segments_.size();
  std::vector<std::size_t> runs;
  if (threads_ == 2 && kind_ != 2 && S > 1) {
    // Two runs of about as many draws: the second needs the uses of the first counted, the
    // first none.
    std::uint64_t all = 0;
    for (const Segment& s : segments_) all += s.draws;
    std::size_t b = 1;
    for (std::uint64_t d = segments_[0].draws; b + 1 < S && 2 * d < all; ++b) {
      d += segments_[b].draws;
    }
    return {0, b, S};
  }
  for (std::size_t k = 0; k <= S; ++k) runs.push_back(k);
  return runs;
}

void RangeRun::transform_one(std::size_t k, std::uint64_t base, bool after_last) {
  Task& t = tasks_[k];
  Segment& s = segments_[k];
  if (after_last) {
    s.bank = segments_[k - 1].bank;  // as the segment before left it
  } else if (k > 0) {
    jump_to_segment(segments_, k, ctx_.bank, kind_);
  }
  NoNotices none;
  auto cipher = std::make_unique<cipher::FastCipher>(setup_, s.state, s.bank, none);
  if (std::optional<KeptLines> kept = kept_lines(t)) {
    transform_lines(t, s, *cipher, *kept, base);
  } else {
    RangeLines lines(file_, t.from, t.to, reads_);
    transform_lines(t, s, *cipher, lines, base);
  }
}

std::optional<KeptLines> RangeRun::kept_lines(const Task& t) {
  std::vector<KeptLines::Run> runs;
  for (std::size_t r = t.first_range; r <= t.last_range; ++r) {
    const Survey& v = surveys_[r];
    if (!v.lengths.kept()) return std::nullopt;
    KeptLines::Run run;
    run.lengths = &v.lengths;
    run.first = r == t.first_range ? t.first_line : 0;
    run.end = r == t.last_range ? t.end_line : v.lengths.size();
    if (run.end > run.first) runs.push_back(run);
  }
  return std::optional<KeptLines>(std::in_place, file_, t.from, t.to, std::move(runs), reads_);
}

template <typename Lines>
void RangeRun::transform_lines(Task& t, Segment& s, cipher::FastCipher& cipher, Lines& lines,
                               std::uint64_t base) {
  const Buffers::Lease out(writes_);
  const bool coded_in = !shape_.coded;
  std::size_t used = 0;
  std::uint64_t at = base + t.out_at;
  std::uint64_t records = 0;
  auto put = [&]() {
    const std::string_view piece(out.get(), used);
    if (counts_ != nullptr) counts_->add_at(piece, at - place_shift_);
    IoResult r = sink_.put_placed(piece, at);
    at += used;
    used = 0;
    return r;
  };
  while (lines.next()) {
    const std::string_view line = lines.line();
    char* const rec = out.get() + used;
    auto* const chars = reinterpret_cast<unsigned char*>(rec + shape_.chars_at());
    std::int16_t n = 0;
    // The first cut met no Ctrl-Z and no damaged line here: one now is a file that changed.
    if (coded_in) {
      if (!files::fast::read_coded(line, chars, n).ok()) break;
    } else {
      n = files::fast::read_plain(line, chars);
    }
    cipher.transform(chars, n);
    shape_.lay_out_line(rec, n);
    used += shape_.line_size(n);
    ++records;
    if (used >= sizes_.out) {
      if (IoResult r = put(); !r.ok()) {
        t.result = {r, true};
        return;
      }
      // A segment can be the whole file: the caller's stop is asked at each piece put out.
      if (stop_asked(ctx_.stop)) {
        t.result = {IoResult::System(ECANCELED), false};
        return;
      }
    }
  }
  if (used > 0) {
    if (IoResult r = put(); !r.ok()) {
      t.result = {r, true};
      return;
    }
  }
  s.selector_end = s.bank.KEYS[1];
  if (progress_ != nullptr) progress_->add(t.to - t.from);
  if (lines.error() != 0) {
    t.result = {IoResult::System(lines.error()), false};
  } else if (records != t.records || at != base + t.out_end) {
    t.result = {IoResult::System(EIO), false};  // the file changed between the two cuts
  }
}

}  // namespace

namespace {

FileRange no_range(const char* why) {
  FileRange r;
  r.why_not = why;
  return r;
}

}  // namespace

FileRange file_range(const LoopInput& in) {
  FileRange r;
  const recio::LineReader::Held h = in.lines->held();
  if (h.ended || h.error != 0 || h.source == nullptr) return no_range("the input has ended");
  const recio::FdSource& file = *in.file;
  // The bytes from the reader's place to the end of the file's complete lines, by their places
  // in the file: the reader counts from where it began, which standard input need not have
  // found at the file's start.
  const off_t here = ::lseek(file.fd(), 0, SEEK_CUR);
  const std::uint64_t read = h.offset + h.unread.size();
  if (here < 0 || static_cast<std::uint64_t>(here) < read) return no_range("no place in the file");
  r.origin = static_cast<std::uint64_t>(here) - read;
  r.read_to = r.origin + read;
  r.from = r.origin + h.offset;
  if (h.skip_lf) r.from = after_cr(file, r.from);
  struct stat st;
  if (::fstat(file.fd(), &st) != 0 || st.st_size < 0) return no_range("no size");
  r.to = complete_lines_end(file, r.from, static_cast<std::uint64_t>(st.st_size));
  if (r.to <= r.from || r.to < r.read_to) return no_range("no complete lines left");
  if (in.tap == nullptr) return r;
  // The lines the tap has seen, as the reader read them, are not told again; the rest of the
  // line it stands in is told it first.
  r.seen_from = tap_line_start(file, *in.tap, r.read_to, r.to);
  if (r.seen_from >= r.to) return no_range("the tap stands in the last line");
  r.rest.resize(static_cast<std::size_t>(r.seen_from - r.read_to));
  if (!r.rest.empty() &&
      file.read_at(r.rest.data(), r.rest.size(), r.read_to) != static_cast<long>(r.rest.size())) {
    return no_range("the tap's line could not be read");
  }
  return r;
}

RangeOutcome range_loop(RunContext& ctx, const LoopPlan& plan, const FileRange& range, int threads,
                        std::size_t range_bytes, std::int64_t kept_room) {
  assert(parallel_serves(ctx) && range.why_not == nullptr && threads > 1);
  StageTimes times("ranges", {"start", "survey", "plan", "transform"});
  recio::LineReader& lines = *plan.in.lines;
  const recio::LineReader::Held h = lines.held();
  recio::FdSource& file = *plan.in.file;
  files::LineTap* const tap = plan.in.tap;
  Sizes sizes;
  if (range_bytes != 0) {
    sizes.range = range_bytes;
    sizes.read = std::max<std::size_t>(16, range_bytes / 3);
    sizes.out = std::max<std::size_t>(16, range_bytes / 2);
  }
  if (kept_room >= 0) sizes.kept = kept_room;
  RangeRun run(ctx, file, *plan.out.placed, plan.counts, plan.progress, threads, sizes, times);
  times.done(kStart);
  if (!run.survey(range.from, range.to, tap, range.seen_from)) {
    RangeOutcome declined;
    declined.why_not = "the survey met a Ctrl-Z at a line start, a damaged line or a read error";
    return declined;
  }
  times.done(kSurvey);
  if (tap != nullptr) {
    // The tap is told the rest of the line it stands in, then each range's lines in order.
    tap->see(range.rest.data(), range.rest.size());
    for (Survey& s : run.surveys()) tap->observer().take(*s.seen);
  }
  run.plan();
  times.done(kPlan);
  // The segments' bytes are told as each is put out, after those the reader had read.
  progress_at(plan.progress, range.from - range.origin);
  RangeOutcome outcome;
  outcome.taken = true;
  outcome.result = run.transform();
  // A read that found the file shorter is told as the reader tells it.
  if (!outcome.result.io.ok() && !outcome.result.on_output) (void)file.check_shrank();
  // The reader goes on after the last line cut (a failed run stops here too).
  recio::LineReader::Held back;
  back.source = h.source;
  back.offset = range.to - range.origin;
  back.line_number = h.line_number + run.records();
  if (!file.go_to(range.to)) {
    if (outcome.result.io.ok()) outcome.result = {IoResult::System(errno), false};
    back.offset = range.read_to - range.origin;
  }
  lines.take_back(back);
  return outcome;
}

}  // namespace mv5::run
