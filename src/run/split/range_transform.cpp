// The range loop's last step: the keys of each segment, its lines transformed, and its output
// put at its place.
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
#include "run/split/range_run.h"
#include "run/split/state_merge.h"
#include "run/split/workers.h"
#include "run/stage_times.h"

namespace mv5::run::ranges {

using recio::IoResult;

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

}  // namespace mv5::run::ranges
