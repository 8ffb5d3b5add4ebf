// Whether decoded characters look like noise: what decoding gives under keys, a kind or a
// character range other than those of the encoding run.
//
// Under the wrong keystream each decoded code is the plain code shifted by the difference of two
// unrelated draws, so it is spread evenly over the NRANGE codes LOCODE..HICODE whatever the
// plain text was. Real texts are not: they use some codes far more than others and leave many
// unused. Two tests of the even spread, each at a tail probability of kNoiseAlpha, decide:
// - the chi-square statistic against NRANGE equal expectations, with its limit from the
//   chi-square distribution of NRANGE - 1 degrees of freedom (Wilson-Hilferty);
// - the number of codes of the range never seen, with its limit from the exact distribution of
//   empty cells when the characters fall evenly (the occupancy distribution).
// The characters are noise when both stay within their limits, so that noise is missed with a
// probability of at most 2 * kNoiseAlpha; a real text is taken for noise only when it is spread
// almost evenly over almost every code of the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mv5::run {

// Fewer characters than this are too few to tell.
inline constexpr std::uint64_t kNoiseMinChars = 200;
// Tail probability of each of the two tests under even spread.
inline constexpr double kNoiseAlpha = 1e-6;

// One count per character code; the record loops add each decoded character.
struct CharCounts {
  std::uint64_t of[256] = {};

  void add(unsigned char c) { ++of[c]; }
  void add(const unsigned char* p, std::size_t n) {
    if (n < kSpread) {
      for (std::size_t i = 0; i < n; ++i) ++of[p[i]];
      return;
    }
    add_spread(p, n);
  }
  void add(const CharCounts& other) {
    for (int c = 0; c < 256; ++c) of[c] += other.of[c];
  }

 private:
  // From this many bytes on, four tallies in turn, so that a run of one code does not wait on
  // its own count at every byte.
  static constexpr std::size_t kSpread = 1024;
  void add_spread(const unsigned char* p, std::size_t n);
};

enum class NoiseVerdict : std::uint8_t {
  kTooFew,  // fewer than kNoiseMinChars characters in the range, or a range of one code
  kText,    // not spread evenly: a text
  kNoise,   // spread evenly over the range
};

struct NoiseTest {
  std::uint64_t chars = 0;  // characters counted within LOCODE..HICODE
  int codes = 0;            // NRANGE
  double chi_square = 0;    // against equal expectations
  double chi_limit = 0;     // the largest value that noise reaches but with kNoiseAlpha
  int empty_codes = 0;      // codes of the range never seen
  int empty_limit = 0;      // the most that noise leaves empty but with kNoiseAlpha
  NoiseVerdict verdict = NoiseVerdict::kTooFew;
};

// Test the counts of the codes LOCODE..HICODE (0 <= LOCODE <= HICODE <= 255); codes outside the
// range, which decoding never gives, take no part.
[[nodiscard]] NoiseTest noise_test(const CharCounts& counts, int LOCODE, int HICODE);

// The chi-square limit for `codes` codes (2 or more) at the tail probability kNoiseAlpha.
[[nodiscard]] double noise_chi_limit(int codes);
// The empty-code limit for `chars` characters over `codes` codes at kNoiseAlpha.
[[nodiscard]] int noise_empty_limit(std::uint64_t chars, int codes);

// A sentence for a verdict of noise, empty for the others.
std::string noise_text(const NoiseTest& t);

}  // namespace mv5::run
