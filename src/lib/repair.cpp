// A coded file damaged inside, decoded with the decoder put back in step wherever the text turns
// to noise.
//
// What makes it mendable: the draws of a record follow from its count alone (and the position
// table's counters), never from its characters. After a lost line the decoder is behind by the
// draws of one record of unknown length; after an added one, ahead by one record. Replaying a
// record of each length that was not read, or skipping one that was, at each line just before
// the place where the text turns to noise, brings it back in step: the try after which the lines
// read most like text is kept.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/jump.h"
#include "cipher/record_cipher.h"
#include "files/coded_record.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/watch.h"
#include "recio/units.h"
#include "run/noise.h"
#include "run/noise_watch.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace {

// Lines before the place found that may hold the damage (and after it, where it may be found
// early), and lines after it that a try is judged on.
constexpr std::size_t kLinesBefore = 12;
constexpr std::size_t kLinesJudged = 16;
constexpr std::size_t kLinesPast = 4;
// A try whose lines stand this many standard deviations of noise above an even spread is text.
constexpr double kTextZ = 12;
// For check's try: the coded lines read after the place found, and the text decoded before it
// (some blocks of the watch, for it to find the place again).
constexpr std::uint64_t kLinesAfterPlace = 300;
constexpr std::size_t kTextBeforePlace = 3 * mv5::run::kWatchBlock;

// A coded line as the decoder takes it: count many characters (blanks beyond the line's end),
// or all the line's where it holds more. The characters of all the lines are kept in one string.
struct CodedLine {
  const char* chars = nullptr;  // set once every line is read (CodedLines::bind())
  std::uint64_t at = 0;         // where they begin in CodedLines::chars
  std::uint16_t size = 0;
  std::int16_t n = 0;
  std::int16_t len = 0;  // the characters on the line after its count field
};

struct CodedLines {
  std::string chars;
  std::vector<CodedLine> lines;

  // Add a coded line read as well as it can be: by its count where the count is a number of
  // 0..512, else by its length. Returns what is wrong with it, empty when nothing.
  std::string add(std::string_view line) {
    CodedLine c;
    std::string damage;
    unsigned char buf[mv5::kLineSize];
    std::int16_t n = 0;
    const std::size_t rest = line.size() > 3 ? line.size() - 3 : 0;
    c.len = static_cast<std::int16_t>(rest < mv5::kLineSize ? rest : mv5::kLineSize);
    c.at = chars.size();
    if (mv5::files::fast::read_coded(line, buf, n).ok()) {
      c.n = n < 0 ? std::int16_t{0} : n;
      const std::size_t want = 3 + static_cast<std::size_t>(c.n);
      if (line.size() > want) {
        damage = "longer than 3 + its count of " + std::to_string(c.n);
        chars.append(line.substr(3, static_cast<std::size_t>(c.len)));
      } else {
        chars.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(c.n));
      }
    } else {
      c.n = c.len;
      chars.append(line.substr(line.size() > 3 ? 3 : line.size(), static_cast<std::size_t>(c.n)));
      damage = "its count is not a number of 0 to 512: decoded by its length";
    }
    c.size = static_cast<std::uint16_t>(chars.size() - c.at);
    lines.push_back(c);
    return damage;
  }
  // Once every line is read: where each line's characters are.
  void bind() {
    for (CodedLine& c : lines) c.chars = chars.data() + c.at;
  }
};

// The count a coded line is decoded by.
std::int16_t count_of(std::string_view line) {
  unsigned char buf[mv5::kLineSize];
  std::int16_t n = 0;
  if (mv5::files::fast::read_coded(line, buf, n).ok()) return n < 0 ? std::int16_t{0} : n;
  const std::size_t rest = line.size() > 3 ? line.size() - 3 : 0;
  return static_cast<std::int16_t>(rest < mv5::kLineSize ? rest : mv5::kLineSize);
}

class NoNotices final : public mv5::cipher::NoticeSink {
 public:
  void notice(mv5::cipher::Notice, std::int16_t, std::int16_t) override {}
};

// The decoder's state between records.
struct State {
  mv5::cipher::KeyBank bank;
  mv5::cipher::CipherState cipher;
};

class Decoder {
 public:
  Decoder(const mv5::cipher::CipherSetup& setup, const State& from) : setup_(setup), s_(from) {
    if (mv5::cipher::FastCipher::serves(setup_, s_.bank)) {
      fast_ = std::make_unique<mv5::cipher::FastCipher>(setup_, s_.cipher, s_.bank, none_);
    }
  }
  // Start again from another state of the same run. The fast cipher keeps nothing of the bank
  // between records but whether it can still meet a reset, which it is told to look at again.
  void restart(const State& from) {
    s_ = from;
    if (fast_) fast_->bank_replaced();
  }
  // Decode one coded line, appending its text.
  void line(const CodedLine& c, std::string& out) { line_as(c, c.n, out); }
  // The same, with the line taken as a record of n characters (blanks beyond its end).
  void line_as(const CodedLine& c, std::int16_t n, std::string& out) {
    const std::size_t have = std::min<std::size_t>(c.size, static_cast<std::size_t>(n));
    std::memcpy(buf_, c.chars, have);
    std::memset(buf_ + have, ' ', static_cast<std::size_t>(n) - have);
    run(n);
    out.append(reinterpret_cast<const char*>(buf_), static_cast<std::size_t>(n));
  }
  // The draws of a record of n characters that was not read.
  void phantom(std::int16_t n) {
    const unsigned char stand_in = setup_.LOCODE <= 'A' && 'A' <= setup_.HICODE
                                       ? 'A'
                                       : static_cast<unsigned char>(setup_.LOCODE);
    std::memset(buf_, stand_in, static_cast<std::size_t>(n));
    run(n);
  }
  const State& state() const { return s_; }

 private:
  void run(std::int16_t n) {
    if (fast_) {
      fast_->transform(buf_, n);
    } else {
      mv5::cipher::CIPREC(buf_, n, setup_, s_.cipher, s_.bank, none_);
    }
  }
  mv5::cipher::CipherSetup setup_;
  State s_;
  NoNotices none_;
  std::unique_ptr<mv5::cipher::FastCipher> fast_;
  unsigned char buf_[mv5::kLineSize];
};

// A state whose next record of two or more characters starts the table again, whatever its
// length: the table the lines lost left behind is then of no account.
State table_reset(const State& s) {
  State r = s;
  r.cipher.trans.SHCNT = mv5::cipher::rules::kNoTable;
  r.cipher.trans.SHLEN = mv5::cipher::rules::kNoTable;
  return r;
}

// How far the characters are from an even spread over the range, in standard deviations of
// noise (the collision form of the chi-square test), and the chi-square statistic it stands for.
struct Score {
  std::uint64_t n = 0;
  double z = 0;
  double chi_square = 0;
};

Score score_of(const std::uint64_t* counts, int LOCODE, int HICODE) {
  const double K = HICODE - LOCODE + 1;
  Score s;
  double same = 0;
  for (int k = LOCODE; k <= HICODE; ++k) {
    s.n += counts[k];
    same += 0.5 * static_cast<double>(counts[k]) * (static_cast<double>(counts[k]) - 1);
  }
  if (s.n < 2 || K < 2) return s;
  const double pairs = 0.5 * static_cast<double>(s.n) * (static_cast<double>(s.n) - 1);
  const double excess = same - pairs / K;
  s.z = excess / std::sqrt(pairs / K * (1 - 1 / K));
  s.chi_square = (K - 1) + 2 * excess * K / static_cast<double>(s.n);
  return s;
}

void add_counts(std::uint64_t* counts, std::string_view text) {
  for (const char c : text) ++counts[static_cast<unsigned char>(c)];
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string mark_line(const std::string& mark, const std::string& lost) {
  std::string out = mark;
  for (std::size_t at = out.find("%N"); at != std::string::npos; at = out.find("%N", at)) {
    out.replace(at, 2, lost);
    at += lost.size();
  }
  return out;
}

// What a try assumes happened just before coded line q (or at it).
enum class Guess {
  kAdded,      // line q was not coded there: read, not written
  kLost,       // a line of n characters lost
  kSwapped,    // lines q and q + 1 came in the other order
  kCount,      // line q's count was changed: it stands for n characters
  kPair,       // a line of n characters lost, then one of m (of 1 or of line q's length each)
  kDraws,      // lines lost whose draws number n, the last of another length than line q
  kDrawsThen,  // lines lost whose draws number m, then one of n characters (as long as line q)
};

// One try at a place, and the lines it gives from q on.
struct Try {
  std::size_t q = 0;
  Guess guess = Guess::kLost;
  int n = 0;
  int m = 0;
  bool reset = false;  // the table starts again before the last phantom line
  Score score;
  Score after;       // of the lines from the place found on alone
  double order = 0;  // how well the characters follow one another as in the text before
  bool ordered = false;
  std::string window;  // the lines the try gives from q on
};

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

// Lines judged alone against the text's own spread of codes: each character scored by how much
// likelier its code is in the text than in noise, about +1.5 a character for prose, 0.4 for
// base64, below 0 for noise.
class LineJudge {
 public:
  // From the first stretch of `text` (enough to know it).
  LineJudge(std::string_view text, int LOCODE, int HICODE) {
    std::uint64_t counts[256] = {};
    add_counts(counts, text.substr(0, std::min(text.size(), kModel)));
    std::uint64_t n = 0;
    for (int k = LOCODE; k <= HICODE; ++k) n += counts[k];
    if (n < kLeastText) return;
    const double K = HICODE - LOCODE + 1;
    for (int k = LOCODE; k <= HICODE; ++k) {
      w_[k] = static_cast<float>(std::log((static_cast<double>(counts[k]) + 0.5) /
                                          (static_cast<double>(n) + 0.5 * K) * K));
      coded_[k] = 1;
      typical_ += static_cast<double>(counts[k]) / static_cast<double>(n) * w_[k];
    }
    ready_ = true;
  }
  // Whether the text was long enough to judge lines by.
  bool ready() const { return ready_; }
  // What a character of the text scores on the whole.
  double typical() const { return typical_; }
  // A line's score a character; 0 for a line too short to tell.
  double score(std::string_view line) const {
    float sum = 0;
    std::size_t chars = 0;
    for (const char ch : line) {
      const auto c = static_cast<unsigned char>(ch);
      sum += w_[c];
      chars += coded_[c];
    }
    return chars < kLeastLine ? 0.0 : static_cast<double>(sum) / static_cast<double>(chars);
  }

 private:
  static constexpr std::size_t kModel = 1 << 18;
  static constexpr std::uint64_t kLeastText = 2000;
  static constexpr std::size_t kLeastLine = 8;
  float w_[256] = {};
  std::uint8_t coded_[256] = {};
  double typical_ = 0;
  bool ready_ = false;
};

class Repairer {
 public:
  Repairer(const Job& job, CodedLines lines, std::uint64_t header_lines,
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

  // Start from another state than the file's first (lines_ then begin later in the file).
  void start_from(const State& s) { start_ = s; }
  // Where lines_ begin in the decoded text of the whole file (its bytes before them).
  void stream_at(std::uint64_t at) { stream_at_ = at; }
  // The longest record a lost line is tried as.
  void longest_line(int n) { longest_ = n; }

  // The text, CR LF after each line, and the report's places.
  void run(std::string& text, Repair& out) {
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
      const std::size_t found_at = from_start
                                       ? std::min(pos + kLinesBefore, stop > 0 ? stop - 1 : 0)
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
        place.found = from_start ? "the text is noise from coded line " +
                                       std::to_string(place.coded_line) +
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
      const bool lost = best.guess != Guess::kAdded && best.guess != Guess::kSwapped &&
                        best.guess != Guess::kCount;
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
      const std::size_t own = best.guess == Guess::kSwapped ? 2
                              : best.guess == Guess::kCount ? 1
                                                            : 0;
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

 private:
  // Where the noise found at line L begins by the lines themselves: after the last line before
  // it, of those long enough to tell, that scores as text (L where none before it is noise).
  std::size_t noise_begins(const std::string& rest, const std::vector<std::size_t>& starts,
                           std::size_t pos, std::size_t L) const {
    const LineJudge judge(std::string_view(rest).substr(0, starts[L - pos]), LOCODE_, HICODE_);
    if (!judge.ready()) return L;
    std::size_t begins = L;
    for (std::size_t i = L; i > pos && L - i < kNoiseWalk; --i) {
      const std::string_view line =
          std::string_view(rest).substr(starts[i - 1 - pos], starts[i - pos] - starts[i - 1 - pos]);
      const double s = judge.score(line);
      if (s > 0) break;
      if (s < 0) begins = i - 1;
    }
    return begins;
  }

  // Two lines swapped put the decoder back in step by themselves where each starts the table
  // again (they make the same draws in either order) and so do lines of one length: only they
  // decode as noise. Lines [pos, to) of `rest` (line i from starts[i - pos]) are looked
  // through for a line of noise among text, and the pair it belongs to is decoded the other way
  // round: where both lines are then text and the line after them decodes as before, they
  // are taken so.
  void mend_swaps(std::string& rest, std::vector<std::size_t>& starts, std::size_t pos,
                  std::size_t to, const std::vector<std::pair<std::size_t, State>>& kept,
                  Repair& out) const {
    if (to < pos + 3) return;
    const LineJudge judge(std::string_view(rest).substr(0, starts[to - pos]), LOCODE_, HICODE_);
    if (!judge.ready()) return;
    auto line_score = [&](std::string_view line) { return judge.score(line); };
    const double typical = judge.typical();
    auto line_at = [&](std::size_t i) {
      return std::string_view(rest).substr(starts[i - pos], starts[i - pos + 1] - starts[i - pos]);
    };
    for (std::size_t i = pos; i < to; ++i) {
      if (line_score(line_at(i)) >= 0) continue;
      for (const std::size_t j : {i, i - 1}) {
        if (j < pos || j >= to || j + 2 >= to) continue;
        std::size_t k = kept.size() - 1;
        while (kept[k].first > j) --k;
        Decoder d(setup_, kept[k].second);
        std::string scratch;
        for (std::size_t x = kept[k].first; x < j; ++x) d.line(lines_[x], scratch);
        std::string pair;
        d.line(lines_[j + 1], pair);
        pair += "\r\n";
        const std::size_t second = pair.size();
        d.line(lines_[j], pair);
        pair += "\r\n";
        if (line_score(pair) < kSwapText * typical ||
            line_score(std::string_view(pair).substr(0, second)) < 0 ||
            line_score(std::string_view(pair).substr(second)) < 0 ||
            pair == rest.substr(starts[j - pos], starts[j + 2 - pos] - starts[j - pos])) {
          continue;
        }
        // The lines after the pair decode as before once the table is back in step too; a
        // table reshuffled at another line of a run of one length garbles a few of them first.
        std::string after;
        std::size_t x = j + 2;
        for (; x < to && x < j + 2 + kSwapFollow; ++x) {
          std::string next;
          d.line(lines_[x], next);
          next += "\r\n";
          if (next == line_at(x)) break;
          after += next;
        }
        if (x == to || x == j + 2 + kSwapFollow) continue;
        rest.replace(starts[j - pos], pair.size(), pair);
        rest.replace(starts[j + 2 - pos], after.size(), after);
        starts[j + 1 - pos] = starts[j - pos] + second;
        RepairPlace place;
        place.coded_line = j + 1 + header_lines_;
        const std::string swapped = "two lines swapped at coded lines " +
                                    std::to_string(place.coded_line) + " and " +
                                    std::to_string(place.coded_line + 1);
        place.found =
            "for " + plural(x - j, "line", "lines") + " only, then text again: " + swapped;
        place.explanations.push_back(swapped);
        place.mended = true;
        place.chi_limit = mv5::run::noise_chi_limit(HICODE_ - LOCODE_ + 1);
        std::uint64_t own[256] = {};
        add_counts(own, pair);
        place.chi_square = score_of(own, LOCODE_, HICODE_).chi_square;
        out.needed = true;
        out.places.push_back(std::move(place));
        i = j + 1;
        break;
      }
    }
  }

  // The state after a try's assumption and the lines it wrote itself.
  State assumed(const Try& t, const State& s) const {
    std::string scratch;
    State base = s;
    if (t.guess == Guess::kDraws || t.guess == Guess::kDrawsThen) {
      Decoder walk(setup_, s);
      for (int D = 0; D < (t.guess == Guess::kDraws ? t.n : t.m); ++D) walk.phantom(1);
      base = table_reset(walk.state());
    } else if (t.guess == Guess::kPair && t.reset) {
      base = table_reset(s);
    }
    Decoder d(setup_, base);
    switch (t.guess) {
      case Guess::kAdded:
      case Guess::kDraws:
        break;
      case Guess::kLost:
      case Guess::kDrawsThen:
        d.phantom(static_cast<std::int16_t>(t.n));
        break;
      case Guess::kPair:
        d.phantom(static_cast<std::int16_t>(t.n));
        d.phantom(static_cast<std::int16_t>(t.m));
        break;
      case Guess::kSwapped:
        d.line(lines_[t.q + 1], scratch);
        d.line(lines_[t.q], scratch);
        break;
      case Guess::kCount:
        d.line_as(lines_[t.q], static_cast<std::int16_t>(t.n), scratch);
        break;
    }
    return d.state();
  }

  // What a try stands for, in words: each explanation that makes the same draws and table.
  // `before` is the length of the line before the place that set the table (0: none).
  std::vector<std::string> explain(const Try& t, int before) const {
    const std::string after = " after coded line " + std::to_string(t.q + header_lines_);
    const std::string at = std::to_string(t.q + 1 + header_lines_);
    auto of = [](int n) {
      return plural(static_cast<std::uint64_t>(n), "character", "characters");
    };
    std::vector<std::string> out;
    switch (t.guess) {
      case Guess::kAdded:
        out.push_back("coded line " + at +
                      " added (a line that was not coded there, or one coded twice): left out");
        break;
      case Guess::kLost:
        out.push_back("one line of " + of(t.n) + " lost" + after);
        if (t.n >= 4) {
          out.push_back("two lines lost there whose draws add up alike (" + std::to_string(t.n) +
                        " characters together, each of two or more)");
        }
        break;
      case Guess::kSwapped:
        out.push_back("two lines swapped at coded lines " + at + " and " +
                      std::to_string(t.q + 2 + header_lines_));
        break;
      case Guess::kCount:
        out.push_back("the count of coded line " + at + " was changed: it stands for " + of(t.n) +
                      ", not " + std::to_string(lines_[t.q].n));
        break;
      case Guess::kPair:
        if (t.n == t.m) {
          out.push_back("two lines of " + of(t.n) + " each lost" + after);
        } else {
          out.push_back("two lines lost" + after + ": one of " + of(t.n) + ", then one of " +
                        of(t.m));
        }
        break;
      case Guess::kDraws: {
        // A line of two or more characters makes twice its draws where it starts a run of its
        // length, and as many as its characters where it goes on the run of the line before.
        // The last line lost that set the table is of another length than the next one (m).
        const int D = t.n;
        const int next = t.m;
        if (D == 1 && before != next) out.push_back("one line of 1 character lost" + after);
        const int widest = longest_ == mv5::kLineSize ? mv5::kLineSize : longest_ / 2;
        if (D % 2 == 0 && D / 2 >= 2 && D / 2 <= widest && D / 2 != before && D / 2 != next) {
          out.push_back("one line of " + of(D / 2) + " lost" + after);
        }
        if (D == before && before != next) {
          out.push_back("one line as long as the line before it (" + of(D) + ") lost" + after);
        }
        if (D == 2 && before != next) out.push_back("two lines of 1 character each lost" + after);
        if (D % 2 == 0 && D / 2 >= 4) {
          out.push_back("two lines lost there whose draws add up alike (" + std::to_string(D / 2) +
                        " characters together, each of two or more)");
        }
        if (before >= 2 && D > before && (D - before) % 2 == 0 && (D - before) / 2 >= 2 &&
            (D - before) / 2 != before && (D - before) / 2 != next) {
          out.push_back("two lines lost" + after + ": one as long as the line before them (" +
                        of(before) + "), then one of " + of((D - before) / 2));
        }
        if (D % 2 == 1 && (D - 1) / 2 >= 2 && (D - 1) / 2 != next) {
          out.push_back("two lines lost" + after + ": one of 1 character and one of " +
                        of((D - 1) / 2));
        }
        if (out.empty()) {
          out.push_back("lines lost" + after + " whose draws number " + std::to_string(D));
        }
        break;
      }
      case Guess::kDrawsThen: {
        const std::string then = ", then one of " + of(t.n);
        const int m = t.m;
        if (m % 2 == 0 && m / 2 >= 2 && m / 2 != before && m / 2 != t.n) {
          out.push_back("two lines lost" + after + ": one of " + of(m / 2) + then);
        }
        if (m == before && before != t.n) {
          out.push_back("two lines lost" + after + ": one as long as the line before them (" +
                        of(m) + ")" + then);
        }
        if (m == 1 && before != t.n)
          out.push_back("two lines lost" + after + ": one of 1 character" + then);
        if (out.empty()) {
          out.push_back("lines lost" + after + " whose draws number " + std::to_string(m) + then);
        }
        break;
      }
    }
    return out;
  }

  static constexpr std::size_t kKeepEvery = 512;
  // The share of the text's own score a character that two lines swapped back must reach.
  static constexpr double kSwapText = 0.5;
  // The lines looked back through from the place the watch found.
  static constexpr std::size_t kNoiseWalk = 4096;
  // The lines after a pair swapped back that may decode otherwise than before.
  static constexpr std::size_t kSwapFollow = 64;
  // The characters from the place on that a try must first give as text, and how far above
  // an even spread (in standard deviations of noise) that is.
  static constexpr std::size_t kScreenLeast = 48;
  static constexpr std::size_t kScreenMost = 2048;
  static constexpr double kScreenWant = 9;
  static constexpr double kScreenZ = 3;
  // Blanks cut from the end of a coded line with a changed count that are looked for.
  static constexpr int kCutBlanks = 3;
  // The text before a place whose pairs of neighbouring characters judge a try's order.
  static constexpr std::size_t kOrderText = 1 << 15;
  static constexpr std::size_t kNoiseLongEnough = 1 << 18;
  static constexpr std::size_t kMostPlaces = 64;
  mv5::cipher::CipherSetup setup_;
  int LOCODE_;
  int HICODE_;
  CodedLines coded_;
  const std::vector<CodedLine>& lines_;
  std::uint64_t header_lines_;
  const RepairOptions& options_;

 public:
  bool first_only = false;  // stop at the first place, mended or not

 private:
  mv5::run::StopRequest* stop_;
  State start_;
  std::uint64_t stream_at_ = 0;
  // The longest record tried: two lines of 80 characters lost together make the draws of one of
  // 160 (with a reshuffle each), and a longer line than 80 is no line the encoder wrote.
  int longest_ = 160;
};

void word_report(Repair& r) {
  std::string text;
  std::string json = "{\"needed\": " + std::string(r.needed ? "true" : "false") +
                     ", \"complete\": " + (r.complete ? "true" : "false") +
                     ", \"lines_written\": " + std::to_string(r.lines_written) + ", \"places\": [";
  bool first = true;
  for (const RepairPlace& p : r.places) {
    text += "coded line " + std::to_string(p.coded_line) + ": the text turns to noise; " + p.found;
    if (p.text_line != 0) text += "; marked at text line " + std::to_string(p.text_line);
    if (p.mended) {
      text += "; after the mend the chi-square statistic is " + number(p.chi_square) +
              " (noise stays below " + number(p.chi_limit) + ")";
    }
    text += "\n";
    for (std::size_t i = 1; i < p.explanations.size(); ++i) {
      text += "  or: " + p.explanations[i] + "\n";
    }
    json += std::string(first ? "" : ", ") + "{\"coded_line\": " + std::to_string(p.coded_line) +
            ", \"text_line\": " + std::to_string(p.text_line) +
            ", \"mended\": " + (p.mended ? "true" : "false") +
            ", \"lines_lost\": " + std::to_string(p.lines_lost) +
            ", \"found\": " + json_string(p.found) + ", \"explanations\": [";
    for (std::size_t i = 0; i < p.explanations.size(); ++i) {
      json += (i == 0 ? "" : ", ") + json_string(p.explanations[i]);
    }
    json += "], \"chi_square\": " + number(p.chi_square) +
            ", \"chi_limit\": " + number(p.chi_limit) + "}";
    first = false;
  }
  json += "], \"damaged_lines\": [";
  first = true;
  for (const RepairedLine& l : r.damaged_lines) {
    text += "coded line " + std::to_string(l.coded_line) + " is damaged: " + l.text + "\n";
    json += std::string(first ? "" : ", ") + "{\"coded_line\": " + std::to_string(l.coded_line) +
            ", \"text\": " + json_string(l.text) + "}";
    first = false;
  }
  json += "]}\n";
  r.report = text;
  r.json = json;
}

}  // namespace

namespace detail {

bool first_place_mends(const std::string& path, const Settings& settings, const Keys& keys,
                       const Options& options, std::uint64_t line) {
  Job job(options, path, "", path, "nowhere");
  if (!begin(job, 'D', settings, keys).ok()) return false;
  const std::uint64_t header_lines = job.start.reads_header ? 1 : 0;
  // The counts of the lines up to the place and a few hundred after it (enough noise for the
  // watch), read first alone.
  const std::uint64_t last = line + kLinesAfterPlace;
  std::vector<std::int16_t> counts;
  {
    recio::FileUnit in;
    if (!in.connect_input(path).ok() || !check_before_output(job, in).ok()) return false;
    std::string_view record;
    while (counts.size() < last && in.next_record(record).ok()) counts.push_back(count_of(record));
  }
  // Decoding starts some lines of text before the place, where the table last started again:
  // the state there follows from the number of draws before it, which the bank is jumped by.
  const std::size_t place = std::min<std::size_t>(line > 0 ? line - 1 : 0, counts.size());
  std::size_t from = place;
  for (std::size_t chars = 0; from > 0 && chars < kTextBeforePlace; --from) {
    chars += static_cast<std::size_t>(counts[from - 1]) + 2;
  }
  State start;
  start.bank = job.ctx->bank;
  start.cipher = job.ctx->cipher;
  std::size_t run_from = 0;
  const int kind = mv5::cipher::rules::generator_of(start.cipher.KIND);
  if (from > 0 && mv5::cipher::jumpable(start.bank, kind)) {
    std::int16_t SHCNT = start.cipher.trans.SHCNT;
    std::int16_t SHLEN = start.cipher.trans.SHLEN;
    const int every = mv5::cipher::rules::reshuffle_every(job.ctx->cfg.NSHUF);
    std::uint64_t draws = 0;
    std::uint64_t draws_at_run = 0;
    for (std::size_t i = 0; i < from; ++i) {
      const std::int16_t n = counts[i];
      if (n < 2) {
        draws += static_cast<std::uint64_t>(n);
        continue;
      }
      if (SHCNT == mv5::cipher::rules::kNoTable || n != SHLEN) {
        run_from = i;
        draws_at_run = draws;
      }
      const bool reshuffles = mv5::cipher::rules::step_counters(SHCNT, SHLEN, n, every).reshuffles;
      draws += static_cast<std::uint64_t>(reshuffles ? 2 * n : n);
    }
    if (draws_at_run > 0) {
      std::vector<std::uint32_t> uses(static_cast<std::size_t>(start.bank.NSIZE) + 1, 0);
      start.bank.KEYS[1] =
          mv5::cipher::count_uses(start.bank.KEYS[1], draws_at_run, start.bank.NSIZE, uses.data());
      for (int p = 2; p <= start.bank.NSIZE; ++p) {
        start.bank.KEYS[p] =
            mv5::cipher::key_after(start.bank.KEYS[p], uses[static_cast<std::size_t>(p)], kind);
      }
      start.cipher.KIND = mv5::cipher::rules::fold_kind(start.cipher.KIND);
    }
    start = table_reset(start);
  }
  CodedLines lines;
  {
    recio::FileUnit in;
    if (!in.connect_input(path).ok() || !check_before_output(job, in).ok()) return false;
    std::string_view record;
    for (std::size_t i = 0; i < counts.size() && in.next_record(record).ok(); ++i) {
      if (i >= run_from) (void)lines.add(record);
    }
  }
  Repair out;
  std::string text;
  const RepairOptions repair;
  Repairer repairer(job, std::move(lines), header_lines + run_from, repair);
  repairer.start_from(start);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < run_from; ++i) at += static_cast<std::uint64_t>(counts[i]) + 2;
  repairer.stream_at(at);
  for (const std::int16_t n : counts) {
    if (n > 80) repairer.longest_line(mv5::kLineSize);
  }
  repairer.first_only = true;
  repairer.run(text, out);
  return !out.places.empty() && out.places.front().mended;
}

}  // namespace detail

namespace {

Error run_repair(const std::string& input, const std::string& output, const Settings& settings,
                 const Keys& keys, Repair& out, const Options& options,
                 const RepairOptions& repair) {
  out = Repair{};
  Job job(options, input, output, shown(input, options, "standard input"),
          shown(output, options, "standard output"));
  job.subject_input = subject(input, options, "standard input", "the input");
  job.subject_output = subject(output, options, "standard output", "the output");
  if (Error e = begin(job, 'D', settings, keys); !e.ok()) return e;
  const bool dash = options.dash_is_standard;
  const std::string in_path = !dash && input == "-" ? "./-" : input;
  const std::string out_path = !dash && output == "-" ? "./-" : output;
  recio::FileUnit in;
  if (IoResult r = in.connect_input(in_path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + job.shown_input, input, r);
  }
  const recio::ReadFiles read{in.id(), id_of(keys.origin), id_of(settings.origin)};
  bool exists = false;
  if (Error e = refused(recio::refuse_output(out_path, read, options.force, exists), job);
      !e.ok()) {
    return e;
  }
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  const std::uint64_t header_lines = job.start.reads_header ? 1 : 0;
  CodedLines lines;
  if (in.input_size() > 0) lines.chars.reserve(static_cast<std::size_t>(in.input_size()));
  std::string_view record;
  for (std::uint64_t n = 0;; ++n) {
    if (n % (1 << 14) == 0 && mv5::run::stop_asked(job.ctx->stop)) return cancelled(input);
    IoResult r = in.next_record(record);
    if (r.at_end()) break;
    if (!r.ok()) return failure(Code::kReadFailed, "cannot read " + job.shown_input, input, r);
    if (std::string damage = lines.add(record); !damage.empty()) {
      out.damaged_lines.push_back({lines.lines.size() + header_lines, std::move(damage)});
    }
  }
  std::string text;
  Repairer(job, std::move(lines), header_lines, repair).run(text, out);
  if (mv5::run::stop_asked(job.ctx->stop)) return cancelled(input);
  word_report(out);

  recio::FileUnit put;
  recio::OutputOptions placing;
  placing.replace = options.force;
  placing.sync = options.sync;
  placing.folder_sync_later = options.folder_sync_later;
  placing.new_file_permissions = in.input_permissions();
  if (IoResult r = put.connect_output(out_path, recio::Dash::kStandardStream, placing); !r.ok()) {
    Error e = failure(Code::kOutputOpen, {}, output, r);
    e.message =
        "cannot open the output " + job.shown_output + ": " + recio::output_open_failure(output, r);
    return e;
  }
  const std::string cannot_write = "cannot write " + job.shown_output;
  if (options.eol == LineEnd::kLf) {
    std::string lf;
    lf.reserve(text.size());
    for (const char c : text) {
      if (c != '\r') lf += c;
    }
    text.swap(lf);
  }
  if (IoResult r = put.put_laid_out(text); !r.ok()) {
    put.abandon();
    return failure(Code::kWriteFailed, cannot_write, output, r);
  }
  if (IoResult r = put.finish(); !r.ok()) {
    return failure(Code::kWriteFailed, cannot_write, output, r);
  }
  return {};
}

}  // namespace

Error repair_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, Repair& out, const Options& options,
                  const RepairOptions& repair) {
  return guarded([&] { return run_repair(input, output, settings, keys, out, options, repair); });
}

}  // namespace marvesk5
