#include "run/split/block_plan.h"

#include "format.h"

namespace mv5::run {

void plan_block(std::span<const BlockRecord> records, const PlanRule& rule, bool single,
                Counters& counters, std::vector<Planned>& notes, std::vector<Segment>& segments) {
  segments.clear();
  const std::size_t count = records.size();
  std::uint64_t total = 0;
  notes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int n = records[i].NCHAR;
    Planned& p = notes[i];
    p.SHCNT = counters.SHCNT;
    p.SHLEN = counters.SHLEN;
    p.resets = 0;
    p.reshuffled = false;
    std::uint64_t d = n >= 1 ? static_cast<std::uint64_t>(n) : 0;
    if (n >= 2) {
      // SHUFFL's counters, step by step.
      const cipher::rules::CounterStep step = cipher::rules::step_counters(
          counters.SHCNT, counters.SHLEN, static_cast<std::int16_t>(n), rule.every);
      p.resets = step.reset;
      if (step.reshuffles) {
        d += static_cast<std::uint64_t>(n);
        p.reshuffled = true;
      }
    }
    p.draws = d;
    total += d;
  }

  // Segments of about equal draws, each after the first beginning at a record that resets the
  // table, so that none needs the table that the one before it leaves. The counts take the
  // character pass to run over the whole record; a code 10 or 13, which no line read by the file
  // line rules holds, would end it early, and the transformation finds that out and starts
  // again.
  int wanted = 1;
  if (rule.threads > 1 && !single) {
    std::uint64_t w = total / rule.min_segment_draws + 1;
    if (w > static_cast<std::uint64_t>(rule.threads)) w = static_cast<std::uint64_t>(rule.threads);
    wanted = static_cast<int>(w);
  }
  const std::uint64_t target = total / static_cast<std::uint64_t>(wanted) + 1;
  std::uint64_t at = 0;
  segments.reserve(static_cast<std::size_t>(wanted));
  for (std::size_t i = 0; i < count; ++i) {
    const Planned& p = notes[i];
    const bool start = i == 0 || (static_cast<int>(segments.size()) < wanted && p.resets != 0 &&
                                  at >= target * segments.size());
    if (start) {
      if (!segments.empty()) segments.back().last = i;
      Segment& s = segments.emplace_back();
      s.first = i;
      s.draw_begin = at;
      s.SHCNT = p.SHCNT;
      s.SHLEN = p.SHLEN;
      // The first segment goes on from the exact table of the run.
      s.touched = i == 0 ? kLineSize : 0;
    }
    Segment& s = segments.back();
    if (p.resets > s.touched) s.touched = p.resets;
    if (p.reshuffled) s.reshuffles = true;
    if (records[i].NCHAR >= 1) s.passes = true;
    s.draws += p.draws;
    at += p.draws;
  }
  if (!segments.empty()) segments.back().last = count;
}

}  // namespace mv5::run
