// The exact integer arithmetic of the fast keystream against plain division and against the
// floating point steps of RANDJ3.
//
// Each routine is monotone in its argument, and so is the floor it replaces; two monotone
// functions that agree on the first and the last argument of every interval on which the floor
// is constant agree everywhere. The breakpoint tests below check exactly those arguments, which
// covers every argument of the domain, not a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "cipher/fast_math.h"
#include "cipher/fast_selector.h"
#include "cipher/generators.h"
#include "cipher/jump.h"
#include "cipher/notice.h"

namespace mv5::cipher::fast {
namespace {

constexpr std::uint64_t M = kModulus;

// RANDJ3 in 64-bit floating point, step by step as the format defines it.
void randj3_float(std::int32_t& seed, std::int16_t range, std::int16_t& result) {
  double x = static_cast<double>(seed) * 16807.0;
  x = x - 2147483647.0 * std::trunc(x / 2147483647.0);
  const float r = static_cast<float>(range);
  result = static_cast<std::int16_t>(std::trunc((x / 2147483647.0) * r) + 1);
  seed = static_cast<std::int32_t>(x);
}

TEST(FastpathMath, Step16807AgreesWithTheRemainderAtTheEdgesAndOnASample) {
  std::mt19937_64 rng(7);
  std::vector<std::uint32_t> seeds = {0, 1, 2, 127773, 127774, 2147483646, 2147483647};
  // Seeds whose product lands just below, on and above a multiple of the modulus.
  for (std::uint64_t j = 1; j < 16807; j += 97) {
    const std::uint64_t s = (j * M) / 16807;
    for (std::uint64_t d : {s - 1, s, s + 1}) {
      if (d <= M) seeds.push_back(static_cast<std::uint32_t>(d));
    }
  }
  for (int i = 0; i < 200000; ++i) seeds.push_back(static_cast<std::uint32_t>(rng() % (M + 1)));
  for (std::uint32_t s : seeds) {
    ASSERT_EQ(step16807(s), (std::uint64_t{s} * 16807) % M) << s;
  }
}

TEST(FastpathMath, MulmodAndPowmodAgreeWithRepeatedSteps) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    const auto a = static_cast<std::uint32_t>(rng() % M);
    const auto b = static_cast<std::uint32_t>(rng() % M);
    ASSERT_EQ(mulmod(a, b), (std::uint64_t{a} * b) % M);
  }
  EXPECT_EQ(mulmod(static_cast<std::uint32_t>(M - 1), static_cast<std::uint32_t>(M - 1)), 1u);
  std::uint32_t s = 123456789;
  std::uint32_t stepped = s;
  for (std::uint64_t n = 0; n < 3000; ++n) {
    ASSERT_EQ(mulmod(powmod(kMultiplier, n), s), stepped) << n;
    stepped = step16807(stepped);
  }
  // The published check of the minimal standard generator: seed 1 after 10000 steps.
  EXPECT_EQ(powmod(kMultiplier, 10000), 1043618065u);
}

TEST(FastpathMath, ScaleIsTheExactFloorAtEveryBreakpoint) {
  // floor(s * r / M) steps up at s = ceil(j * M / r), j = 1..r-1; checking both sides of every
  // step, and both ends of 0..M-1, covers every seed. Ranges: every record length and character
  // range (1..512), every selector range (NSIZE - 1 up to 998), and the top of the contract.
  std::vector<std::uint32_t> ranges;
  for (std::uint32_t r = 1; r <= 1024; ++r) ranges.push_back(r);
  for (std::uint32_t r : {4095u, 16384u, 32766u, 32767u}) ranges.push_back(r);
  for (std::uint32_t r : ranges) {
    const Scale scale = Scale::of(r);
    ASSERT_EQ(scale(0), 0u);
    ASSERT_EQ(scale(static_cast<std::uint32_t>(M - 1)), r - 1) << r;
    ASSERT_EQ(scale(static_cast<std::uint32_t>(M)), r) << r;  // the seed 2^31-1 before its step
    for (std::uint64_t j = 1; j < r; ++j) {
      const std::uint64_t first = (j * M + r - 1) / r;  // first seed with floor = j
      ASSERT_EQ(scale(static_cast<std::uint32_t>(first)), j) << r << " " << j;
      ASSERT_EQ(scale(static_cast<std::uint32_t>(first - 1)), j - 1) << r << " " << j;
    }
  }
}

TEST(FastpathMath, ScaleAgreesWithTheFloatingPointStepsOfRandj3) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 300000; ++i) {
    std::int32_t seed = static_cast<std::int32_t>(1 + rng() % (M - 1));
    const auto range = static_cast<std::int16_t>(1 + rng() % 32767);
    std::int32_t reference = seed;
    std::int16_t expected = 0;
    randj3_float(reference, range, expected);
    const std::uint32_t next = step16807(static_cast<std::uint32_t>(seed));
    ASSERT_EQ(static_cast<std::int32_t>(next), reference) << seed;
    ASSERT_EQ(static_cast<std::int16_t>(Scale::of(static_cast<std::uint32_t>(range))(next) + 1),
              expected)
        << seed << " " << range;
  }
}

TEST(FastpathMath, ReciprocalIsTheExactQuotientOverEachDomainItServes) {
  // floor(a / d) steps up at the multiples of d; both sides of each, over the domains of the
  // uses: sums below 2^24 by divisors up to 512, counters below 2^14 by divisors up to 2^15.
  struct Domain {
    std::uint32_t below;
    std::uint32_t max_divisor;
    std::uint32_t divisor_step;
  };
#ifdef __OPTIMIZE__
  const Domain domains[] = {{1u << 24, 512, 1}, {1u << 14, 32768, 1}};
#else
  // Unoptimized (sanitizer) builds walk every 17th divisor of the first domain, in seconds.
  const Domain domains[] = {{1u << 24, 512, 17}, {1u << 14, 32768, 1}};
#endif
  for (const Domain& dom : domains) {
    for (std::uint32_t d = 1; d <= dom.max_divisor; d += dom.divisor_step) {
      const Reciprocal rec = Reciprocal::of(d);
      ASSERT_EQ(rec.quotient(dom.below - 1), (dom.below - 1) / d) << d;
      for (std::uint32_t a = d; a < dom.below; a += d) {
        ASSERT_EQ(rec.quotient(a), a / d) << a << " " << d;
        ASSERT_EQ(rec.quotient(a - 1), (a - 1) / d) << a << " " << d;
      }
    }
  }
  EXPECT_EQ(Reciprocal::of(95).remainder(11862015), 11862015u % 95);
}

TEST(FastpathMath, SelectorDrawsMadeAheadAreTheDrawsOneByOne) {
  // The vector path (where the machine has it) against RANDJ3's step and scaling, draw by draw,
  // from seeds at the edges and at random, for every count up to a record's 1024 draws.
  std::mt19937_64 rng(17);
  std::vector<std::uint32_t> starts = {
      1, 2, 16807, 127773, static_cast<std::uint32_t>(M - 2), static_cast<std::uint32_t>(M - 1)};
  for (int i = 0; i < 200; ++i) starts.push_back(static_cast<std::uint32_t>(1 + rng() % (M - 1)));
  std::uint32_t seeds[1028], positions[1028];
  std::uint64_t wide[1028];
  for (std::uint32_t start : starts) {
    for (int NSIZE : {3, 4, 9, 100, 998, 999}) {
      const int n = static_cast<int>(1 + rng() % 1024);
      select_positions(start, n, NSIZE, seeds, positions);
      select_positions_wide(start, n, NSIZE, wide);
      std::uint32_t s = start;
      for (int i = 0; i < n; ++i) {
        s = static_cast<std::uint32_t>(std::uint64_t{s} * 16807 % M);
        ASSERT_EQ(seeds[i], s) << start << " " << i;
        ASSERT_EQ(positions[i], 2 + static_cast<std::uint64_t>(s) * (NSIZE - 1) / M) << start;
        ASSERT_EQ(wide[i], positions[i]) << start << " " << i;
      }
      ASSERT_EQ(seed_after(start, n), s) << start << " " << n;
    }
  }
}

// The uses counted without positions against the positions made one by one and tallied: draws
// that land on the last seed below each key's share and on its first seed, in every lane of a step
// and in the draws after the last whole step, for every bank size of the lanes' counter and the
// first beyond it; and long runs from random seeds.
TEST(FastpathMath, UsesCountedAreThePositionsTallied) {
  const std::uint32_t inverse = powmod(kMultiplier, M - 2);  // undoes one draw
  auto tallied = [](std::uint32_t s, std::uint64_t n, int NSIZE) {
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(NSIZE) + 1, 0);
    std::vector<std::uint32_t> positions(static_cast<std::size_t>(n + 8));
    select_positions_scalar(s, static_cast<int>(n), NSIZE, nullptr, positions.data());
    for (std::uint64_t i = 0; i < n; ++i) ++counts[positions[i]];
    return counts;
  };
  auto counted = [](std::uint32_t s, std::uint64_t n, int NSIZE, std::uint32_t& after) {
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(NSIZE) + 1, 0);
    after = count_positions(s, n, NSIZE, counts.data());
    return counts;
  };
  for (int NSIZE = 3; NSIZE <= kMaxCountedKeys + 1; ++NSIZE) {
    const auto k = static_cast<std::uint64_t>(NSIZE - 1);
    for (std::uint64_t q = 1; q < k; ++q) {
      const std::uint64_t edge = (q * M + k - 1) / k;  // the first seed of share q
      for (std::uint64_t seed : {edge - 1, edge}) {
        for (int draw = 1; draw <= 9; ++draw) {
          // The start from which draw `draw` makes `seed`.
          std::uint32_t s = static_cast<std::uint32_t>(seed);
          for (int j = 0; j < draw; ++j) s = mulmod(s, inverse);
          for (std::uint64_t n : {std::uint64_t{8}, std::uint64_t{9}, std::uint64_t{17}}) {
            std::uint32_t after = 0;
            EXPECT_EQ(counted(s, n, NSIZE, after), tallied(s, n, NSIZE))
                << "NSIZE " << NSIZE << ", share " << q << ", seed " << seed << " at draw " << draw
                << " of " << n;
            EXPECT_EQ(after, seed_after(s, static_cast<int>(n)));
          }
        }
      }
    }
  }
  std::mt19937 rng(5);
  for (int NSIZE : {3, 8, 9, 16, 17, 40}) {
    for (std::uint64_t n : {0, 1, 7, 1000, 100003}) {
      const std::uint32_t s = 1 + static_cast<std::uint32_t>(rng() % (M - 1));
      std::uint32_t after = 0;
      EXPECT_EQ(counted(s, n, NSIZE, after), tallied(s, n, NSIZE))
          << "NSIZE " << NSIZE << ", " << n;
      EXPECT_EQ(after, mulmod(powmod(kMultiplier, n), s));
    }
  }
}

}  // namespace
}  // namespace mv5::cipher::fast

namespace mv5::cipher {
namespace {

class NoNotice final : public NoticeSink {
 public:
  void notice(Notice, std::int16_t, std::int16_t) override { ADD_FAILURE() << "a notice"; }
};

// Kind 2's keys stepped side by side, as the threads step them, against RANDJ2 as written, one
// use at a time: one to four keys, equal and unequal counts, none.
TEST(FastpathMath, Randj2KeysSteppedSideBySideAreRandj2StepByStep) {
  std::mt19937 rng(11);
  const std::vector<std::vector<std::uint64_t>> counts = {{0},
                                                          {1},
                                                          {5000},
                                                          {3, 3},
                                                          {0, 700},
                                                          {1000, 999, 1001},
                                                          {2, 0, 4096, 17},
                                                          {800, 800, 800, 800}};
  for (const std::vector<std::uint64_t>& m : counts) {
    std::int32_t keys[kRandj2Side], want[kRandj2Side];
    for (std::size_t i = 0; i < m.size(); ++i) {
      // No zero half, as the threads' banks hold.
      const auto lo = static_cast<std::uint32_t>(1 + rng() % 65535);
      const auto hi = static_cast<std::uint32_t>(1 + rng() % 65535);
      keys[i] = want[i] = static_cast<std::int32_t>((hi << 16) | lo);
      NoNotice none;
      std::int16_t result = 0;
      for (std::uint64_t s = 0; s < m[i]; ++s) RANDJ2(want[i], 95, result, none);
    }
    randj2_after(keys, m.data(), m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(keys[i], want[i]) << "lane " << i << " of " << m.size();
    }
  }
}

}  // namespace
}  // namespace mv5::cipher
