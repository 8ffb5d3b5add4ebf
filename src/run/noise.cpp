#include "run/noise.h"

#include <cmath>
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

int noise_empty_limit(std::uint64_t chars, int codes) {
  const double K = codes;
  // The expected number of empty codes bounds the chance that any is empty: once it is below
  // kNoiseAlpha, noise leaves none.
  const double expected_empty = K * std::exp(static_cast<double>(chars) * std::log1p(-1.0 / K));
  if (expected_empty <= kNoiseAlpha) return 0;
  // Here chars < K * ln(K / kNoiseAlpha), a few thousand: the occupancy distribution step by step,
  // p[m] the chance that m codes are seen.
  std::vector<double> p(static_cast<std::size_t>(codes) + 1, 0.0);
  p[0] = 1.0;
  for (std::uint64_t t = 0; t < chars; ++t) {
    const int top = t + 1 < static_cast<std::uint64_t>(codes) ? static_cast<int>(t + 1) : codes;
    for (int m = top; m >= 1; --m) {
      p[static_cast<std::size_t>(m)] = p[static_cast<std::size_t>(m)] * (m / K) +
                                       p[static_cast<std::size_t>(m) - 1] * ((K - m + 1) / K);
    }
    p[0] = 0.0;
  }
  // The smallest e with P(empty > e) <= kNoiseAlpha; empty = codes - seen.
  double tail = 0;
  for (int seen = 0; seen <= codes; ++seen) {
    // tail = P(seen < this seen) = P(empty > codes - seen)
    if (tail + p[static_cast<std::size_t>(seen)] > kNoiseAlpha) return codes - seen;
    tail += p[static_cast<std::size_t>(seen)];
  }
  return 0;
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
  t.verdict = t.chi_square <= t.chi_limit && t.empty_codes <= t.empty_limit ? NoiseVerdict::kNoise
                                                                            : NoiseVerdict::kText;
  return t;
}

std::string noise_text(const NoiseTest& t) {
  if (t.verdict != NoiseVerdict::kNoise) return {};
  return "the " + std::to_string(t.chars) + " decoded characters are spread evenly over the " +
         std::to_string(t.codes) +
         " codes of the range, as decoding with other keys, another generator kind or another "
         "character range gives";
}

}  // namespace mv5::run
