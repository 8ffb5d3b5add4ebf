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

namespace {

// Lines before the place found that may hold the damage (and after it, where it may be found
// early), and lines after it that a try is judged on.
constexpr std::size_t kLinesBefore = 12;
constexpr std::size_t kLinesJudged = 16;
constexpr std::size_t kLinesPast = 4;
// A try whose lines stand this many standard deviations of noise above an even spread is text.
constexpr double kTextZ = 12;

// How well a text's neighbouring characters follow one another as in the text before the
// place: a try whose lines hold the right characters in another order (a table of positions out
// of step, which changes no count) scores lower.
class Pairs {
 public:
  explicit Pairs(std::string_view before) : of_(std::size_t{256} * 256, 0) {
    for (std::size_t i = 1; i < before.size(); ++i) {
      ++of_[std::size_t{static_cast<unsigned char>(before[i - 1])} * 256 +
            static_cast<unsigned char>(before[i])];
      ++first_[static_cast<unsigned char>(before[i - 1])];
    }
  }
  double score(std::string_view text) const {
    double s = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      const std::size_t a = static_cast<unsigned char>(text[i - 1]);
      const std::size_t b = static_cast<unsigned char>(text[i]);
      s += std::log((of_[a * 256 + b] + 0.01) / (first_[a] + 2.56));
    }
    return s;
  }

 private:
  std::vector<std::uint32_t> of_;
  std::uint32_t first_[256] = {};
};

}  // namespace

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
    // Decode the rest, keeping the state every so many lines, and watch where it turns.
    // Once the text has been noise for long, the place is behind: what follows is decoded
    // again once it is mended.
    std::vector<std::pair<std::size_t, State>> kept;
    std::vector<std::size_t> starts;
    std::string rest;
    mv5::run::NoiseWatch watch(LOCODE_, HICODE_);
    if (pos == 0 && stream_at_ % mv5::run::kWatchBlock != 0) {
      // The blocks fall where they fell for the whole file's decode.
      watch.begin_placed();
      watch.end_placed(stream_at_ % mv5::run::kWatchBlock);
    }
    std::size_t stop = lines_.size();
    {
      Decoder d(setup_, cur);
      std::size_t watched = 0;
      for (std::size_t i = pos; i < lines_.size(); ++i) {
        if ((i - pos) % kKeepEvery == 0) {
          if (mv5::run::stop_asked(stop_)) return;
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
    const mv5::run::NoiseOnset onset = watch.onset();
    // Noise from the first line on: a line lost before it, or other keys or settings.
    const bool from_start =
        !onset.found &&
        (stop < lines_.size() || mv5::run::noise_test(watch.counts(), LOCODE_, HICODE_).verdict ==
                                     mv5::run::NoiseVerdict::kNoise);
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
    // What the tries at one place found: the best, those that give the same lines, and the
    // states the tries started from.
    struct Attempt {
      std::size_t L = 0;
      std::size_t lo = 0;
      std::vector<State> at;
      Try best;
      std::vector<Try> equal;
    };
    auto attempt = [&](const std::size_t L) {
      const std::size_t lo = L - pos > kLinesBefore ? L - kLinesBefore : pos;
      const std::size_t end = std::min(stop, L + kLinesJudged);
      // The place found may also stand a few lines early, where the text's codes are many and
      // even (base64): the tries go on a little past it.
      const std::size_t hi = std::min(L + kLinesPast, end > 0 ? end - 1 : 0);
      // The states at lo..hi, from the state kept last before lo.
      std::size_t k = kept.size() - 1;
      while (kept[k].first > lo) --k;
      std::vector<State> at;
      {
        Decoder d(setup_, kept[k].second);
        std::string scratch;
        for (std::size_t i = kept[k].first; i < lo; ++i) d.line(lines_[i], scratch);
        for (std::size_t q = lo; q <= hi && q < lines_.size(); ++q) {
          at.push_back(d.state());
          d.line(lines_[q], scratch);
        }
      }
      auto line_of = [&](std::size_t i) {
        return std::string_view(rest).substr(starts[i - pos],
                                             starts[i - pos + 1] - starts[i - pos]);
      };
      // The text before the place, for the order of its characters.
      const std::size_t lo_at = starts[lo - pos];
      const std::size_t order_from = lo_at > kOrderText ? lo_at - kOrderText : 0;
      const Pairs pairs(std::string_view(rest).substr(order_from, lo_at - order_from));
      auto ordered = [&](Try& t) {
        if (t.ordered) return t.order;
        std::string from_lo(rest.substr(lo_at, starts[t.q - pos] - lo_at));
        from_lo += t.window;
        t.order = pairs.score(from_lo);
        t.ordered = true;
        return t.order;
      };
      Try best;
      best.score.z = -1e300;
      std::vector<Try> equal;
      std::uint64_t before[256] = {};
      // Lines from `from` to the end of the judged lines after the try's assumption; the try is
      // kept where its lines are most like text, and among tries with the same characters where
      // they follow one another most as in the text before.
      // How many characters of the text tell it from noise well: fewer where its codes are
      // few and uneven (prose), more where they are many and even (base64).
      std::size_t screen_chars = kScreenMost;
      {
        std::uint64_t known[256] = {};
        add_counts(known, std::string_view(rest).substr(order_from, lo_at - order_from));
        const Score told = score_of(known, LOCODE_, HICODE_);
        if (told.n >= 2 && told.z > 0) {
          // z grows as the number of characters (the square root of their pairs).
          const double per = told.z / static_cast<double>(told.n);
          const double want = kScreenWant / per;
          screen_chars = want < kScreenLeast  ? kScreenLeast
                         : want > kScreenMost ? kScreenMost
                                              : static_cast<std::size_t>(want);
        }
      }
      auto noise = [&](std::string_view chars) {
        std::uint64_t counts[256] = {};
        add_counts(counts, chars);
        const Score z = score_of(counts, LOCODE_, HICODE_);
        return z.n >= screen_chars && z.z < kScreenZ;
      };
      // Lines from `from` to the end of the judged lines after the try's assumption; the try is
      // kept where its lines are most like text, and among tries with the same characters where
      // they follow one another most as in the text before.
      // check asks only whether some try mends the place: the first that does is enough.
      bool done = false;
      auto weigh = [&](Try& t, Decoder& d, std::size_t from, std::size_t from_L) {
        if (done) return;
        // A try whose first lines, or whose lines from the place where the text turned, are
        // noise mends nothing, and most are: they are left as soon as that shows.
        bool first = false;
        bool at_L = false;
        for (std::size_t i = from; i < end; ++i) {
          if (i == L) from_L = t.window.size();
          d.line(lines_[i], t.window);
          t.window += "\r\n";
          if (!first && t.window.size() >= screen_chars) {
            first = true;
            if (noise(t.window)) return;
          }
          const std::size_t L_at = std::min(from_L, t.window.size());
          if (!at_L && i >= L && t.window.size() - L_at >= screen_chars) {
            at_L = true;
            if (noise(std::string_view(t.window).substr(L_at))) return;
          }
        }
        std::uint64_t counts[256];
        std::memcpy(counts, before, sizeof counts);
        add_counts(counts, t.window);
        t.score = score_of(counts, LOCODE_, HICODE_);
        std::uint64_t own[256] = {};
        add_counts(own, std::string_view(t.window).substr(std::min(from_L, t.window.size())));
        t.after = score_of(own, LOCODE_, HICODE_);
        done = first_only && t.after.z >= kTextZ;
        if (t.score.z > best.score.z + 1e-9) {
          best = std::move(t);
          equal.clear();
        } else if (t.score.z >= best.score.z - 1e-9) {
          if (t.q == best.q && t.window == best.window) {
            equal.push_back(std::move(t));
          } else if (ordered(t) > ordered(best) + 1e-9) {
            best = std::move(t);
            equal.clear();
          }
        }
      };
      // One decoder for every try where the states allow it, as a new one costs more than the
      // lines a try decodes.
      const bool restartable = mv5::cipher::jumpable(
          at.front().bank, mv5::cipher::rules::generator_of(at.front().cipher.KIND));
      Decoder shared(setup_, at.front());
      std::unique_ptr<Decoder> single;
      auto decoder = [&](const State& from) -> Decoder& {
        if (restartable) {
          shared.restart(from);
          return shared;
        }
        single = std::make_unique<Decoder>(setup_, from);
        return *single;
      };
      for (std::size_t q = lo; q <= hi && q < lines_.size() && !done; ++q) {
        const State& s = at[q - lo];
        // The first line from q on that keeps the table, whose length a lost line may share,
        // and the line before q that set it.
        int c = 0;
        for (std::size_t i = q; i < end && c == 0; ++i) {
          if (lines_[i].n >= 2) c = lines_[i].n;
        }
        const int p =
            s.cipher.trans.SHLEN == mv5::cipher::rules::kNoTable ? 0 : s.cipher.trans.SHLEN;
        auto fresh = [&](Guess g, int n) {
          Try t;
          t.q = q;
          t.guess = g;
          t.n = n;
          return t;
        };
        {
          Try t = fresh(Guess::kAdded, 0);
          weigh(t, decoder(s), q + 1, 0);
        }
        // A lost line of another length than both neighbours makes twice its draws and starts
        // the table again, as the draw counts below try it; of those lengths, and of one
        // character, the table stays.
        const int lengths[] = {1, p, c};
        for (std::size_t which = 0; which < 3; ++which) {
          const int n = lengths[which];
          if (n < 1 || (which >= 1 && n == 1) || (which == 2 && n == p)) continue;
          Try t = fresh(Guess::kLost, n);
          Decoder& d = decoder(s);
          d.phantom(static_cast<std::int16_t>(n));
          weigh(t, d, q, 0);
        }
        if (q + 1 < end) {
          Try t = fresh(Guess::kSwapped, 0);
          Decoder& d = decoder(s);
          std::size_t from_L = 0;
          d.line(lines_[q + 1], t.window);
          t.window += "\r\n";
          if (q + 1 == L) from_L = t.window.size();
          d.line(lines_[q], t.window);
          t.window += "\r\n";
          weigh(t, d, q + 2, from_L);
        }
        // A changed count shows where the line is longer than 3 + its count, or shorter (which
        // blanks cut from a line's end also give): the count it stood for is at least the
        // characters on the line, and a few more where blanks were cut.
        const CodedLine& here = lines_[q];
        if (here.len != here.n) {
          const int top = here.len < here.n ? std::min<int>(here.n - 1, here.len + kCutBlanks)
                                            : here.len + kCutBlanks;
          for (int n = here.len; n <= std::min(top, longest_); ++n) {
            Try t = fresh(Guess::kCount, n);
            Decoder& d = decoder(s);
            d.line_as(here, static_cast<std::int16_t>(n), t.window);
            t.window += "\r\n";
            weigh(t, d, q + 1, 0);
          }
        }
        // Two lines lost, each of one character or as long as the line after them: they keep
        // the table the line after them reads, which the draw counts below do not.
        const int lost_pairs[][2] = {{c, c}, {c, 1}, {1, c}, {1, 1}};
        for (const auto& pair : lost_pairs) {
          if (pair[0] < 1 || pair[1] < 1 || (c == 1 && pair[0] != pair[1])) continue;
          for (const bool reset : {false, true}) {
            if (reset && pair[0] == 1 && pair[1] == 1) continue;
            Try t = fresh(Guess::kPair, pair[0]);
            t.m = pair[1];
            t.reset = reset;
            Decoder& d = decoder(reset ? table_reset(s) : s);
            d.phantom(static_cast<std::int16_t>(t.n));
            d.phantom(static_cast<std::int16_t>(t.m));
            weigh(t, d, q, 0);
          }
        }
        // Lines lost whose draws number 1, 2, ...: one-character records make one draw each
        // and leave the table alone.
        Decoder walk(setup_, s);
        for (int D = 1; D <= 2 * longest_ && !done; ++D) {
          walk.phantom(1);
          const State drawn = table_reset(walk.state());
          {
            Try t = fresh(Guess::kDraws, D);
            t.m = c;
            weigh(t, decoder(drawn), q, 0);
          }
          if (c >= 2 && D <= longest_) {
            Try t = fresh(Guess::kDrawsThen, c);
            t.m = D;
            Decoder& d = decoder(drawn);
            d.phantom(static_cast<std::int16_t>(c));
            weigh(t, d, q, 0);
          }
        }
        add_counts(before, line_of(q));
      }
      Attempt a;
      a.L = L;
      a.lo = lo;
      a.at = std::move(at);
      a.best = std::move(best);
      a.equal = std::move(equal);
      return a;
    };
    // The watch may place the noise late where a block holds much of both (short lines): the
    // place where the lines themselves turn to noise is tried first.
    std::vector<std::size_t> places = {found_at};
    if (!from_start) {
      const std::size_t earlier = noise_begins(rest, starts, pos, found_at);
      if (earlier + kLinesBefore < found_at) places.insert(places.begin(), earlier);
    }
    Attempt tried = attempt(places.front());
    if (tried.best.after.z < kTextZ && places.size() > 1) tried = attempt(places.back());
    const std::size_t L = tried.L;
    const std::size_t lo = tried.lo;
    const std::vector<State>& at = tried.at;
    Try& best = tried.best;
    std::vector<Try>& equal = tried.equal;
    place.coded_line = (from_start ? pos : L) + 1 + header_lines_;
    const mv5::run::NoiseTest after = onset.after;
    place.chi_limit = mv5::run::noise_chi_limit(HICODE_ - LOCODE_ + 1);
    if (best.after.z < kTextZ) {
      // Not mended: the rest as it decodes, after a marked gap.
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
    // The simplest of the tries that give the same lines first: the one gone on from.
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
      Decoder rest_d(setup_, cur);
      for (std::size_t i = pos; i < lines_.size(); ++i) {
        rest_d.line(lines_[i], text);
        text += "\r\n";
        ++written;
      }
      break;
    }
  }
  out.lines_written = written;
}

}  // namespace marvesk5::detail::mending
