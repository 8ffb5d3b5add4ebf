#include "run/noise.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace mv5::run {

void CharCounts::add_spread(const unsigned char* p, std::size_t n) {
  // 32-bit tallies hold a piece of up to 2^32 bytes each; pieces of 1 GiB keep well within.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (n > 0) {
    const std::size_t m = n < kPiece ? n : kPiece;
    std::uint32_t t[4][256] = {};
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
      ++t[0][p[i]];
      ++t[1][p[i + 1]];
      ++t[2][p[i + 2]];
      ++t[3][p[i + 3]];
    }
    for (; i < m; ++i) ++t[0][p[i]];
    for (int c = 0; c < 256; ++c) of[c] += std::uint64_t{t[0][c]} + t[1][c] + t[2][c] + t[3][c];
    p += m;
    n -= m;
  }
}

namespace {

// The standard normal quantile of 1 - kNoiseAlpha (kNoiseAlpha = 1e-6).
constexpr double kNoiseZ = 4.753424308822899;

}  // namespace

double noise_chi_limit(int codes) {
  // Wilson-Hilferty: (X / df)^(1/3) is close to normal with mean 1 - 2/(9 df) and variance
  // 2/(9 df), far into the tails, for every df met here (1..255).
  const double df = codes - 1;
  const double v = 2.0 / (9.0 * df);
  const double c = 1.0 - v + kNoiseZ * std::sqrt(v);
  return df * c * c * c;
}

namespace {

// The expected number of codes that `chars` characters spread evenly over `codes` codes leave
// empty. It bounds the chance that any is empty: once it is below kNoiseAlpha, noise leaves none.
double expected_empty(std::uint64_t chars, int codes) {
  const double K = codes;
  return K * std::exp(static_cast<double>(chars) * std::log1p(-1.0 / K));
}

// The occupancy distribution of characters falling evenly on `codes` codes, one character at a
// time: p[m] is the chance that m codes are seen.
class Occupancy {
 public:
  explicit Occupancy(int codes)
      : codes_(codes), K_(codes), p_(static_cast<std::size_t>(codes) + 1, 0.0) {
    p_[0] = 1.0;
  }
  void add() {
    const int top =
        chars_ + 1 < static_cast<std::uint64_t>(codes_) ? static_cast<int>(chars_ + 1) : codes_;
    for (int m = top; m >= 1; --m) {
      const auto i = static_cast<std::size_t>(m);
      p_[i] = p_[i] * (m / K_) + p_[i - 1] * ((K_ - m + 1) / K_);
    }
    p_[0] = 0.0;
    ++chars_;
  }
  std::uint64_t chars() const { return chars_; }
  // The smallest e with P(empty > e) <= kNoiseAlpha; empty = codes - seen.
  int empty_limit() const {
    double tail = 0;  // P(seen < this seen) = P(empty > codes - seen)
    for (int seen = 0; seen <= codes_; ++seen) {
      if (tail + p_[static_cast<std::size_t>(seen)] > kNoiseAlpha) return codes_ - seen;
      tail += p_[static_cast<std::size_t>(seen)];
    }
    return 0;
  }

 private:
  int codes_;
  double K_;
  std::vector<double> p_;
  std::uint64_t chars_ = 0;
};

}  // namespace

int noise_empty_limit(std::uint64_t chars, int codes) {
  if (expected_empty(chars, codes) <= kNoiseAlpha) return 0;
  // Here chars < K * ln(K / kNoiseAlpha), a few thousand: the distribution step by step.
  Occupancy occupancy(codes);
  while (occupancy.chars() < chars) occupancy.add();
  return occupancy.empty_limit();
}

std::uint64_t noise_least_chars(int codes) {
  if (codes < 2) return UINT64_MAX;
  // Worked out once a range width, at the first verdict that needs it.
  static std::array<std::atomic<std::uint64_t>, 257> known{};
  std::atomic<std::uint64_t>& slot = known[static_cast<std::size_t>(codes)];
  if (const std::uint64_t n = slot.load(std::memory_order_relaxed); n != 0) return n;
  Occupancy occupancy(codes);
  while (occupancy.chars() < kNoiseMinChars) occupancy.add();
  // The limit falls as the characters grow; the first count at which noise leaves fewer than
  // kNoiseGap codes empty but with kNoiseAlpha.
  while (expected_empty(occupancy.chars(), codes) > kNoiseAlpha &&
         occupancy.empty_limit() >= kNoiseGap) {
    occupancy.add();
  }
  slot.store(occupancy.chars(), std::memory_order_relaxed);
  return occupancy.chars();
}

NoiseTest noise_test(const CharCounts& counts, int LOCODE, int HICODE) {
  NoiseTest t;
  t.codes = HICODE - LOCODE + 1;
  for (int c = LOCODE; c <= HICODE; ++c) {
    t.chars += counts.of[c];
    if (counts.of[c] == 0) ++t.empty_codes;
  }
  if (t.codes < 2 || t.chars < kNoiseMinChars) return t;
  const double expected = static_cast<double>(t.chars) / t.codes;
  double sum = 0;
  for (int c = LOCODE; c <= HICODE; ++c) {
    const double d = static_cast<double>(counts.of[c]) - expected;
    sum += d * d;
  }
  t.chi_square = sum / expected;
  t.chi_limit = noise_chi_limit(t.codes);
  t.empty_limit = noise_empty_limit(t.chars, t.codes);
  if (t.chi_square > t.chi_limit || t.empty_codes > t.empty_limit) {
    t.verdict = NoiseVerdict::kText;
  } else if (t.empty_codes >= kNoiseGap) {
    // As noise is, but also as a text that leaves out kNoiseGap codes of the range: too few.
    t.verdict = NoiseVerdict::kTooFew;
  } else {
    t.verdict = NoiseVerdict::kNoise;
  }
  return t;
}

std::string noise_text(const NoiseTest& t) {
  if (t.verdict != NoiseVerdict::kNoise) return {};
  return "the " + std::to_string(t.chars) + " decoded characters are spread evenly over the " +
         std::to_string(t.codes) +
         " codes of the range, as decoding with other keys, another generator kind or another "
         "character range gives";
}

std::string too_few_text(const NoiseTest& t) {
  if (t.verdict != NoiseVerdict::kTooFew) return {};
  if (t.codes < 2) return "a range of one code cannot tell noise from text";
  return "too few characters to tell noise from text (" + std::to_string(t.chars) + " of the " +
         std::to_string(noise_least_chars(t.codes)) + " needed)";
}

}  // namespace mv5::run
