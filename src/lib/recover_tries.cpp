// The tries of the search for lost settings: each decodes a part of the files under one set of
// settings and scores how far what comes back is from noise.
#include "lib/recover_tries.h"

#include <algorithm>
#include <thread>

#include "format.h"
#include "lib/internal.h"

namespace marvesk5::detail::recovery {

Settings settings_of(const Search& s, const Trial& t) {
  Settings out;
  out.kind = t.kind;
  out.transpose = t.transpose;
  out.low_code = t.low;
  out.high_code = t.high;
  out.header = s.header;
  out.hash_check = s.hash_check;
  out.reshuffle = t.reshuffle;
  out.key_file = true;
  out.echo_in = out.echo_out = false;
  return out;
}

// The coded text of file f up to record `records` (all of it for npos), header included.
std::string_view prefix_of(const CodedText& f, std::size_t records) {
  if (records >= f.records.size()) return f.all;
  if (records == 0) return f.all.substr(0, f.body);
  return f.all.substr(0, f.ends[records - 1]);
}

std::size_t records_within(const CodedText& f, std::uint64_t bytes) {
  const auto it = std::upper_bound(f.ends.begin(), f.ends.end(), static_cast<std::size_t>(bytes));
  return static_cast<std::size_t>(it - f.ends.begin());
}

// The first record of each file at which a reshuffle interval of n first reshuffles where a
// longer one would not: the (n + 1)-th record of a run of one length (npos: none).
std::size_t first_extra_reshuffle(const CodedText& f, int n) {
  int run = 0, length = -1;
  for (std::size_t i = 0; i < f.records.size(); ++i) {
    const int NCHAR = f.records[i].NCHAR;
    if (NCHAR < 2) continue;
    run = NCHAR == length ? run + 1 : 0;
    length = NCHAR;
    if (run == n) return i;
  }
  return std::string::npos;
}

// Whether a try with a short reshuffle interval still decodes to something other than noise in
// the lines after its first extra reshuffle, where it parts from the longer intervals: a wrong
// interval turns to noise there, and is not worth decoding further.
bool alive_after_parting(Search& s, const Keys& keys, const Tried& t) {
  constexpr std::uint64_t kWindowChars = 2000;
  const Settings settings = settings_of(s, t.trial);
  Options options;
  options.threads = 1;
  options.quiet = true;
  run::CharCounts counts;
  bool parted = false;
  for (const CodedText& f : s.files) {
    const std::size_t at = first_extra_reshuffle(f, t.trial.reshuffle);
    if (at == std::string::npos) continue;
    parted = true;
    std::size_t end = at;
    for (std::uint64_t chars = 0; end < f.records.size() && chars < kWindowChars; ++end) {
      chars += static_cast<std::uint64_t>(std::max<int>(f.records[end].NCHAR, 0));
    }
    std::string plain;
    if (!decode(prefix_of(f, end), plain, settings, keys, options).ok()) return false;
    // One line of text for each record: those from the parting on.
    std::size_t from = 0;
    for (std::size_t line = 0; line < at && from != std::string::npos; ++line) {
      from = plain.find('\n', from);
      if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) continue;
    counts.add(reinterpret_cast<const unsigned char*>(plain.data()) + from, plain.size() - from);
  }
  if (!parted) return true;
  counts.of[mv5::kCodeCR] = counts.of[mv5::kCodeLF] = 0;
  return run::noise_test(counts, t.trial.low, t.trial.high).verdict != run::NoiseVerdict::kNoise;
}

// Decode each file's first `records(f)` records under the try, and score what comes back.
void score_try(Search& s, const Keys& keys, Tried& t,
               const std::function<std::size_t(const CodedText&)>& records, bool keep) {
  const Settings settings = settings_of(s, t.trial);
  Options options;
  options.threads = 1;
  options.quiet = true;
  run::CharCounts counts;
  std::string kept;
  for (const CodedText& f : s.files) {
    std::string plain;
    if (!decode(prefix_of(f, records(f)), plain, settings, keys, options).ok()) {
      t.score = -1;
      t.verdict = run::NoiseVerdict::kNoise;
      return;
    }
    counts.add(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    if (keep) kept += plain + '\f';
  }
  // The line ends that decoding writes are no characters of the text.
  counts.of[mv5::kCodeCR] = counts.of[mv5::kCodeLF] = 0;
  t.score = text_score(counts.of, t.trial.low, t.trial.high);
  t.verdict = run::noise_test(counts, t.trial.low, t.trial.high).verdict;
  t.plain = std::move(kept);
}

void parallel(int threads, std::size_t n, const std::function<void(std::size_t)>& f,
              const Search& s) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) {
      if (s.cancelled()) return;
      f(i);
    }
  };
  const int t = std::max(1, std::min<int>(threads, static_cast<int>(n)));
  std::vector<std::thread> pool;
  for (int i = 1; i < t; ++i) pool.emplace_back(work);
  work();
  for (std::thread& th : pool) th.join();
}

namespace {

std::string flag(bool on) { return on ? "Y" : "N"; }

std::string try_text(const Settings& st, int reshuffle_low, int reshuffle_high) {
  std::string nshuf = reshuffle_low == reshuffle_high
                          ? std::to_string(reshuffle_low)
                          : std::to_string(reshuffle_low) + " to " + std::to_string(reshuffle_high);
  return "KIND " + std::to_string(st.kind) + ", TRANSP " + flag(st.transpose) + ", LOCODE " +
         std::to_string(st.low_code) + ", HICODE " + std::to_string(st.high_code) + ", HEADER " +
         flag(st.header) + ", HASHCK " + flag(st.hash_check) + ", NSHUF " + nshuf;
}

}  // namespace

// Whether `other` decodes to noise on the lines where its text differs from the best's: a
// reshuffle interval or a range that is right but for a few lines is told apart there.
bool noise_where_they_differ(const Tried& best, const Tried& other) {
  run::CharCounts mine, theirs;
  std::size_t a = 0, b = 0;
  const std::string& x = best.plain;
  const std::string& y = other.plain;
  while (a < x.size() && b < y.size()) {
    const std::size_t ea = std::min(x.find('\n', a), x.size());
    const std::size_t eb = std::min(y.find('\n', b), y.size());
    const std::string_view la(x.data() + a, ea - a), lb(y.data() + b, eb - b);
    if (la != lb) {
      mine.add(reinterpret_cast<const unsigned char*>(la.data()), la.size());
      theirs.add(reinterpret_cast<const unsigned char*>(lb.data()), lb.size());
    }
    a = ea + 1;
    b = eb + 1;
  }
  mine.of[mv5::kCodeCR] = theirs.of[mv5::kCodeCR] = 0;
  const run::NoiseTest t = run::noise_test(theirs, other.trial.low, other.trial.high);
  if (t.verdict == run::NoiseVerdict::kNoise) return true;
  const double zb = text_score(mine.of, best.trial.low, best.trial.high);
  const double zo = text_score(theirs.of, other.trial.low, other.trial.high);
  // Too few characters for the test: the graded scores, where they stand far apart.
  return t.chars >= 20 && zb >= 4 && zo <= 0.5 * zb - 2;
}

Candidate candidate_of(const Search& s, const Tried& t) {
  Candidate c;
  c.settings = settings_of(s, t.trial);
  c.reshuffle_low = t.trial.reshuffle;
  c.reshuffle_high = t.reshuffle_high;
  // Inside an interval, the default when it is there, else its smallest value.
  c.settings.reshuffle = c.reshuffle_low <= 7 && 7 <= c.reshuffle_high ? 7 : c.reshuffle_low;
  c.score = t.score;
  c.text = try_text(c.settings, c.reshuffle_low, c.reshuffle_high);
  return c;
}

}  // namespace marvesk5::detail::recovery
