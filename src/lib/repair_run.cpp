// A damaged coded file's text decoded place by place: where it turns to noise, the tries that
// put the decoder back in step, and the one kept.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cipher/jump.h"
#include "lib/repair.h"
#include "run/noise.h"
#include "run/noise_watch.h"

namespace marvesk5::detail::mending {

// The lines decoded from one line on: the states kept every so many lines, the text with where
// each line starts in it, the line the decode stopped before, and where the watch found the text
// turn to noise (or that it is noise from the first line on).
struct Decoded {
  std::vector<std::pair<std::size_t, State>> kept;
  std::vector<std::size_t> starts;
  std::string rest;
  std::size_t stop = 0;
  mv5::run::NoiseOnset onset;
  bool from_start = false;
};

Repairer::Repairer(const Job& job, CodedLines lines, std::uint64_t header_lines,
                   const RepairOptions& options)
    : setup_(mv5::run::cipher_setup(job.ctx->cfg, 'D')),
      LOCODE_(job.ctx->cfg.LOCODE),
      HICODE_(job.ctx->cfg.HICODE),
      coded_(std::move(lines)),
      lines_(coded_.lines),
      header_lines_(header_lines),
      options_(options),
      stop_(job.ctx->stop) {
  coded_.bind();
  start_.bank = job.ctx->bank;
  start_.cipher = job.ctx->cipher;
  for (const CodedLine& c : lines_) {
    if (c.n > 80) longest_ = mv5::kLineSize;
  }
}

void Repairer::run(std::string& text, Repair& out) {
  State cur = start_;
  std::size_t pos = 0;
  std::uint64_t written = 0;
  for (;;) {
    // The caller's stop is asked at each place: the run then writes nothing.
    if (mv5::run::stop_asked(stop_)) return;
    Decoded dec;
    if (!decode_from(cur, pos, dec)) return;
    std::vector<std::pair<std::size_t, State>>& kept = dec.kept;
    std::vector<std::size_t>& starts = dec.starts;
    std::string& rest = dec.rest;
    const std::size_t stop = dec.stop;
    const mv5::run::NoiseOnset& onset = dec.onset;
    const bool from_start = dec.from_start;
    if (!onset.found && !from_start) {
      if (!first_only) mend_swaps(rest, starts, pos, lines_.size(), kept, out);
      text += rest;
      written += lines_.size() - pos;
      break;
    }
    // From the start, the place may be any of the first lines, too short to tell alone.
    const std::size_t found_at = from_start ? std::min(pos + kLinesBefore, stop > 0 ? stop - 1 : 0)
                                            : pos + static_cast<std::size_t>(onset.line) - 1;
    out.needed = true;
    RepairPlace place;
    // The watch may place the noise late where a block holds much of both (short lines): the
    // place where the lines themselves turn to noise is tried first.
    std::vector<std::size_t> places = {found_at};
    if (!from_start) {
      const std::size_t earlier = noise_begins(rest, starts, pos, found_at);
      if (earlier + kLinesBefore < found_at) places.insert(places.begin(), earlier);
    }
    Attempt tried = attempt(places.front(), pos, stop, kept, rest, starts);
    if (tried.best.after.z < kTextZ && places.size() > 1) {
      tried = attempt(places.back(), pos, stop, kept, rest, starts);
    }
    const std::size_t L = tried.L;
    const std::size_t lo = tried.lo;
    const std::vector<State>& at = tried.at;
    Try& best = tried.best;
    place.coded_line = (from_start ? pos : L) + 1 + header_lines_;
    place.chi_limit = mv5::run::noise_chi_limit(HICODE_ - LOCODE_ + 1);
    if (best.after.z < kTextZ) {
      unmended(dec, L, pos, place, text, written);
      out.complete = false;
      out.places.push_back(std::move(place));
      break;
    }
    if (!first_only) mend_swaps(rest, starts, pos, best.q, kept, out);
    text += rest.substr(0, starts[best.q - pos]);
    written += best.q - pos;
    const State& s = at[best.q - lo];
    const int before_len =
        s.cipher.trans.SHLEN == mv5::cipher::rules::kNoTable ? 0 : s.cipher.trans.SHLEN;
    mended_place(tried, before_len, place, text, written);
    out.places.push_back(std::move(place));
    if (first_only) {
      out.lines_written = written;
      return;
    }
    // Go on from the place, in step again: the lines the try wrote itself are taken as they
    // are.
    const std::size_t own = best.guess == Guess::kSwapped ? 2 : best.guess == Guess::kCount ? 1 : 0;
    std::size_t own_end = 0;
    for (std::size_t i = 0; i < own; ++i) own_end = best.window.find('\n', own_end) + 1;
    text += best.window.substr(0, own_end);
    written += own;
    cur = assumed(best, s);
    pos = best.guess == Guess::kAdded ? best.q + 1 : best.q + own;
    if (out.places.size() >= kMostPlaces) {
      out.complete = false;
      write_rest(cur, pos, text, written);
      break;
    }
  }
  out.lines_written = written;
}

// The lines from pos on decoded from the state cur.
bool Repairer::decode_from(const State& cur, std::size_t pos, Decoded& dec) const {
  // Decode the rest, keeping the state every so many lines, and watch where it turns.
  // Once the text has been noise for long, the place is behind: what follows is decoded
  // again once it is mended.
  std::vector<std::pair<std::size_t, State>>& kept = dec.kept;
  std::vector<std::size_t>& starts = dec.starts;
  std::string& rest = dec.rest;
  mv5::run::NoiseWatch watch(LOCODE_, HICODE_);
  if (pos == 0 && stream_at_ % mv5::run::kWatchBlock != 0) {
    // The blocks fall where they fell for the whole file's decode.
    watch.begin_placed();
    watch.end_placed(stream_at_ % mv5::run::kWatchBlock);
  }
  std::size_t& stop = dec.stop;
  stop = lines_.size();
  {
    Decoder d(setup_, cur);
    std::size_t watched = 0;
    for (std::size_t i = pos; i < lines_.size(); ++i) {
      if ((i - pos) % kKeepEvery == 0) {
        if (mv5::run::stop_asked(stop_)) return false;
        kept.emplace_back(i, d.state());
        watch.add(std::string_view(rest).substr(watched));
        watched = rest.size();
        if (watched - watch.text_end() > kNoiseLongEnough) {
          stop = i;
          break;
        }
      }
      starts.push_back(rest.size());
      d.line(lines_[i], rest);
      rest += "\r\n";
    }
    watch.add(std::string_view(rest).substr(watched));
  }
  starts.push_back(rest.size());
  watch.finish();
  dec.onset = watch.onset();
  const mv5::run::NoiseOnset& onset = dec.onset;
  // Noise from the first line on: a line lost before it, or other keys or settings.
  dec.from_start =
      !onset.found &&
      (stop < lines_.size() || mv5::run::noise_test(watch.counts(), LOCODE_, HICODE_).verdict ==
                                   mv5::run::NoiseVerdict::kNoise);
  return true;
}

// Not mended: the rest as it decodes, after a marked gap.
void Repairer::unmended(const Decoded& dec, std::size_t L, std::size_t pos, RepairPlace& place,
                        std::string& text, std::uint64_t& written) const {
  const std::vector<std::pair<std::size_t, State>>& kept = dec.kept;
  const std::vector<std::size_t>& starts = dec.starts;
  const std::string& rest = dec.rest;
  const std::size_t stop = dec.stop;
  const bool from_start = dec.from_start;
  const mv5::run::NoiseTest after = dec.onset.after;
  const std::size_t gap = from_start ? pos : L;
  text += rest.substr(0, starts[gap - pos]);
  written += gap - pos;
  text += mark_line(options_.mark, "?") + "\r\n";
  place.text_line = ++written;
  text += rest.substr(starts[gap - pos]);
  written += stop - gap;
  Decoder d(setup_, kept.back().second);
  std::string scratch;
  for (std::size_t i = kept.back().first; i < stop; ++i) d.line(lines_[i], scratch);
  for (std::size_t i = stop; i < lines_.size(); ++i) {
    d.line(lines_[i], text);
    text += "\r\n";
    ++written;
  }
  place.found = from_start
                    ? "the text is noise from coded line " + std::to_string(place.coded_line) +
                          " on and no try mends it: wrong keys, key order or settings?"
                    : "the text could not be put back in step before coded line " +
                          std::to_string(place.coded_line);
  place.chi_square = after.chi_square;
}

// The place's explanations, those of the simplest try that gives its lines first, which
// becomes the best: the one gone on from; the gap marked where lines were lost.
void Repairer::mended_place(Attempt& tried, int before_len, RepairPlace& place, std::string& text,
                            std::uint64_t& written) const {
  Try& best = tried.best;
  std::vector<Try>& equal = tried.equal;
  equal.insert(equal.begin(), best);
  std::stable_sort(equal.begin(), equal.end(), [](const Try& a, const Try& b) {
    return std::make_tuple(a.guess, a.n, a.m) < std::make_tuple(b.guess, b.n, b.m);
  });
  best = equal.front();
  for (const Try& t : equal) {
    for (std::string& e : explain(t, before_len)) {
      bool known = false;
      for (const std::string& was : place.explanations) known = known || was == e;
      if (!known) place.explanations.push_back(std::move(e));
    }
  }
  place.found = place.explanations.front();
  const bool lost =
      best.guess != Guess::kAdded && best.guess != Guess::kSwapped && best.guess != Guess::kCount;
  if (lost) {
    place.lines_lost = 2;
    for (const std::string& e : place.explanations) {
      if (e.rfind("one line", 0) == 0) place.lines_lost = 1;
    }
    text += mark_line(options_.mark, std::to_string(place.lines_lost)) + "\r\n";
    place.text_line = ++written;
  }
  place.mended = true;
  place.chi_square = best.after.chi_square;
}

// The lines from pos on as they decode from the state cur.
void Repairer::write_rest(const State& cur, std::size_t pos, std::string& text,
                          std::uint64_t& written) const {
  Decoder rest_d(setup_, cur);
  for (std::size_t i = pos; i < lines_.size(); ++i) {
    rest_d.line(lines_[i], text);
    text += "\r\n";
    ++written;
  }
}

}  // namespace marvesk5::detail::mending
