// The range loop's run, shared by its steps: the surveys of the ranges and the segments' plan
// (range_survey.cpp), the transformation of the segments (range_transform.cpp), and the loop
// that drives them (ranges.cpp).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cipher/fast_cipher.h"
#include "files/line_tap.h"
#include "run/noise_watch.h"
#include "run/record_output.h"
#include "run/split/block_plan.h"
#include "run/split/parallel.h"
#include "run/split/range_lines.h"
#include "run/split/state_merge.h"
#include "run/split/workers.h"
#include "run/stage_times.h"

namespace mv5::run::ranges {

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

}  // namespace mv5::run::ranges
