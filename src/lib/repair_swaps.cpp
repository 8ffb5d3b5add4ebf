// Two lines swapped mended where only they decode as noise, where the noise found begins by the
// lines themselves, and the state a try leaves the decoder in.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/repair.h"
#include "run/noise.h"

namespace marvesk5::detail::mending {

namespace {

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

}  // namespace

std::size_t Repairer::noise_begins(const std::string& rest, const std::vector<std::size_t>& starts,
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

void Repairer::mend_swaps(std::string& rest, std::vector<std::size_t>& starts, std::size_t pos,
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
      place.found = "for " + plural(x - j, "line", "lines") + " only, then text again: " + swapped;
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

State Repairer::assumed(const Try& t, const State& s) const {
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

}  // namespace marvesk5::detail::mending
