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
//
// Short texts need one care more. A text written in an alphabet of nearly the whole range
// (85-symbol encodings, lists of random passwords) is spread almost evenly over the codes it
// uses, and until there are enough characters, noise leaves as many codes empty as such a text
// never uses. While the codes left empty could be those of an alphabet that leaves out
// kNoiseGap codes of the range, the verdict is that there are too few characters to tell; from
// noise_least_chars() on, the empty codes of noise are fewer than that and every count is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mv5::run {

// Fewer characters than this are too few to tell.
inline constexpr std::uint64_t kNoiseMinChars = 200;
// The codes of the range that the closest real texts leave unused: the 85-symbol encodings of
// bytes leave out eight of the 95 printable codes with their marks ("<~", "~>" and "z"), ten
// without them, as lists of random passwords over 85 symbols do.
inline constexpr int kNoiseGap = 8;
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
  kTooFew,  // too few characters to tell: fewer than kNoiseMinChars in the range, a range of
            // one code, or spread as noise is while leaving kNoiseGap codes or more empty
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
// The least number of characters from which every count over `codes` codes gets a verdict of
// text or noise (442 for the 95 printable codes); UINT64_MAX for a range of one code.
[[nodiscard]] std::uint64_t noise_least_chars(int codes);

// A sentence for a verdict of noise, empty for the others.
std::string noise_text(const NoiseTest& t);
// A sentence for a verdict of too few characters, empty for the others.
std::string too_few_text(const NoiseTest& t);

}  // namespace mv5::run
