// The range loop's first step: each range cut and surveyed, and the segments planned from the
// surveys.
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

}  // namespace mv5::run::ranges
