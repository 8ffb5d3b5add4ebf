// The tries at a place where the text turns to noise: a line added, lines lost, two lines
// swapped, a count changed, each decoded on and weighed against the best so far.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cipher/jump.h"
#include "lib/repair.h"

namespace marvesk5::detail::mending {

namespace {

// The characters from the place on that a try must first give as text, and how far above
// an even spread (in standard deviations of noise) that is.
constexpr std::size_t kScreenLeast = 48;
constexpr std::size_t kScreenMost = 2048;
constexpr double kScreenWant = 9;
constexpr double kScreenZ = 3;
// Blanks cut from the end of a coded line with a changed count that are looked for.
constexpr int kCutBlanks = 3;
// The text before a place whose pairs of neighbouring characters judge a try's order.
constexpr std::size_t kOrderText = 1 << 15;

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

// The tries at one place, each weighed as it is made: the lines from line lo to line hi are
// each tried as the line just after the damage.
class Tries {
 public:
  Tries(const Repairer& r, std::size_t place, std::size_t from, std::size_t stop,
        const std::vector<std::pair<std::size_t, State>>& kept, const std::string& decoded,
        const std::vector<std::size_t>& line_starts)
      : lines_(r.lines_),
        setup_(r.setup_),
        LOCODE_(r.LOCODE_),
        HICODE_(r.HICODE_),
        longest_(r.longest_),
        first_only(r.first_only),
        L(place),
        pos(from),
        rest(decoded),
        starts(line_starts),
        lo(L - pos > kLinesBefore ? L - kLinesBefore : pos),
        end(std::min(stop, L + kLinesJudged)),
        // The place found may also stand a few lines early, where the text's codes are many and
        // even (base64): the tries go on a little past it.
        hi(std::min(L + kLinesPast, end > 0 ? end - 1 : 0)),
        // The text before the place, for the order of its characters.
        lo_at(starts[lo - pos]),
        order_from(lo_at > kOrderText ? lo_at - kOrderText : 0),
        pairs(std::string_view(rest).substr(order_from, lo_at - order_from)) {
    // The states at lo..hi, from the state kept last before lo.
    std::size_t k = kept.size() - 1;
    while (kept[k].first > lo) --k;
    {
      Decoder d(setup_, kept[k].second);
      std::string scratch;
      for (std::size_t i = kept[k].first; i < lo; ++i) d.line(lines_[i], scratch);
      for (std::size_t q = lo; q <= hi && q < lines_.size(); ++q) {
        at.push_back(d.state());
        d.line(lines_[q], scratch);
      }
    }
    best.score.z = -1e300;
    // How many characters of the text tell it from noise well: fewer where its codes are
    // few and uneven (prose), more where they are many and even (base64).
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
    // One decoder for every try where the states allow it, as a new one costs more than the
    // lines a try decodes.
    restartable = mv5::cipher::jumpable(at.front().bank,
                                        mv5::cipher::rules::generator_of(at.front().cipher.KIND));
    shared = std::make_unique<Decoder>(setup_, at.front());
  }

  Attempt run() {
    for (std::size_t q = lo; q <= hi && q < lines_.size() && !done; ++q) {
      try_at(q);
      add_counts(before, line_of(q));
    }
    Attempt a;
    a.L = L;
    a.lo = lo;
    a.at = std::move(at);
    a.best = std::move(best);
    a.equal = std::move(equal);
    return a;
  }

 private:
  std::string_view line_of(std::size_t i) const {
    return std::string_view(rest).substr(starts[i - pos], starts[i - pos + 1] - starts[i - pos]);
  }
  double ordered(Try& t) const {
    if (t.ordered) return t.order;
    std::string from_lo(rest.substr(lo_at, starts[t.q - pos] - lo_at));
    from_lo += t.window;
    t.order = pairs.score(from_lo);
    t.ordered = true;
    return t.order;
  }
  bool noise(std::string_view chars) const {
    std::uint64_t counts[256] = {};
    add_counts(counts, chars);
    const Score z = score_of(counts, LOCODE_, HICODE_);
    return z.n >= screen_chars && z.z < kScreenZ;
  }
  Decoder& decoder(const State& from) {
    if (restartable) {
      shared->restart(from);
      return *shared;
    }
    single = std::make_unique<Decoder>(setup_, from);
    return *single;
  }
  static Try fresh(std::size_t q, Guess g, int n) {
    Try t;
    t.q = q;
    t.guess = g;
    t.n = n;
    return t;
  }

  // Lines from `from` to the end of the judged lines after the try's assumption; the try is
  // kept where its lines are most like text, and among tries with the same characters where
  // they follow one another most as in the text before.
  // check asks only whether some try mends the place: the first that does is enough.
  void weigh(Try& t, Decoder& d, std::size_t from, std::size_t from_L) {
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
  }

  // Every try with line q as the first line after the damage.
  void try_at(std::size_t q) {
    const State& s = at[q - lo];
    // The first line from q on that keeps the table, whose length a lost line may share,
    // and the line before q that set it.
    int c = 0;
    for (std::size_t i = q; i < end && c == 0; ++i) {
      if (lines_[i].n >= 2) c = lines_[i].n;
    }
    const int p = s.cipher.trans.SHLEN == mv5::cipher::rules::kNoTable ? 0 : s.cipher.trans.SHLEN;
    added_or_lost(q, s, p, c);
    swapped_or_count(q, s);
    lost_together(q, s, c);
  }

  // Line q added, or one line lost before it.
  void added_or_lost(std::size_t q, const State& s, int p, int c) {
    {
      Try t = fresh(q, Guess::kAdded, 0);
      weigh(t, decoder(s), q + 1, 0);
    }
    // A lost line of another length than both neighbours makes twice its draws and starts
    // the table again, as the draw counts below try it; of those lengths, and of one
    // character, the table stays.
    const int lengths[] = {1, p, c};
    for (std::size_t which = 0; which < 3; ++which) {
      const int n = lengths[which];
      if (n < 1 || (which >= 1 && n == 1) || (which == 2 && n == p)) continue;
      Try t = fresh(q, Guess::kLost, n);
      Decoder& d = decoder(s);
      d.phantom(static_cast<std::int16_t>(n));
      weigh(t, d, q, 0);
    }
  }

  // Lines q and q + 1 swapped, or line q's count changed.
  void swapped_or_count(std::size_t q, const State& s) {
    if (q + 1 < end) {
      Try t = fresh(q, Guess::kSwapped, 0);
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
        Try t = fresh(q, Guess::kCount, n);
        Decoder& d = decoder(s);
        d.line_as(here, static_cast<std::int16_t>(n), t.window);
        t.window += "\r\n";
        weigh(t, d, q + 1, 0);
      }
    }
  }

  // Two lines lost before line q, or lines lost whose draws add up.
  void lost_together(std::size_t q, const State& s, int c) {
    // Two lines lost, each of one character or as long as the line after them: they keep
    // the table the line after them reads, which the draw counts below do not.
    const int lost_pairs[][2] = {{c, c}, {c, 1}, {1, c}, {1, 1}};
    for (const auto& pair : lost_pairs) {
      if (pair[0] < 1 || pair[1] < 1 || (c == 1 && pair[0] != pair[1])) continue;
      for (const bool reset : {false, true}) {
        if (reset && pair[0] == 1 && pair[1] == 1) continue;
        Try t = fresh(q, Guess::kPair, pair[0]);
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
        Try t = fresh(q, Guess::kDraws, D);
        t.m = c;
        weigh(t, decoder(drawn), q, 0);
      }
      if (c >= 2 && D <= longest_) {
        Try t = fresh(q, Guess::kDrawsThen, c);
        t.m = D;
        Decoder& d = decoder(drawn);
        d.phantom(static_cast<std::int16_t>(c));
        weigh(t, d, q, 0);
      }
    }
  }

  const std::vector<CodedLine>& lines_;
  const mv5::cipher::CipherSetup& setup_;
  int LOCODE_;
  int HICODE_;
  int longest_;
  bool first_only;
  std::size_t L;
  std::size_t pos;
  const std::string& rest;
  const std::vector<std::size_t>& starts;
  std::size_t lo;
  std::size_t end;
  std::size_t hi;
  std::size_t lo_at;
  std::size_t order_from;
  const Pairs pairs;
  std::vector<State> at;
  Try best;
  std::vector<Try> equal;
  std::uint64_t before[256] = {};
  std::size_t screen_chars = kScreenMost;
  bool done = false;
  bool restartable = false;
  std::unique_ptr<Decoder> shared;
  std::unique_ptr<Decoder> single;
};

Attempt Repairer::attempt(std::size_t L, std::size_t pos, std::size_t stop,
                          const std::vector<std::pair<std::size_t, State>>& kept,
                          const std::string& rest, const std::vector<std::size_t>& starts) const {
  return Tries(*this, L, pos, stop, kept, rest, starts).run();
}

}  // namespace marvesk5::detail::mending
