#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "cipher/generators.h"
#include "cipher/notice.h"
#include "format.h"

namespace mv5::cipher {
namespace {

class RecordingSink final : public NoticeSink {
 public:
  void notice(Notice n, std::int16_t, std::int16_t) override { seen.push_back(n); }
  std::vector<Notice> seen;
};

using Generator = void (*)(std::int32_t&, std::int16_t, std::int16_t&, NoticeSink&);

// A seed from its halves: (a) the low 16 bits, (b) the high 16 bits, each as signed 16-bit.
std::int32_t seed_of(std::int16_t a, std::int16_t b) {
  const std::uint32_t u = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16) |
                          static_cast<std::uint16_t>(a);
  return static_cast<std::int32_t>(u);
}

struct Step {
  std::int32_t seed;
  std::int16_t result;
};

Step step(Generator g, std::int32_t seed, std::int16_t range, RecordingSink& sink) {
  std::int16_t result = -999;
  g(seed, range, result, sink);
  return {seed, result};
}

Step step(Generator g, std::int32_t seed, std::int16_t range) {
  RecordingSink sink;
  const Step s = step(g, seed, range, sink);
  EXPECT_TRUE(sink.seen.empty());
  return s;
}

// ---------------------------------------------------------------------------------------------
// RANDJ3

TEST(CipherGenerators, Randj3PublishedMinimalStandardCheck) {
  // The first values from seed 1 and the check value after 10000 steps.
  const std::int32_t first[] = {16807, 282475249, 1622650073, 984943658, 1144108930};
  std::int32_t seed = 1;
  std::int16_t result = 0;
  RecordingSink sink;
  for (std::int32_t expected : first) {
    RANDJ3(seed, 100, result, sink);
    EXPECT_EQ(seed, expected);
  }
  for (int i = 5; i < 10000; ++i) RANDJ3(seed, 32767, result, sink);
  EXPECT_EQ(seed, 1043618065);
  EXPECT_TRUE(sink.seen.empty());
}

TEST(CipherGenerators, Randj3KnownAnswers) {
  // By hand: 1 * 16807 = 16807; 16807 * 100 / 2147483647 < 1, so the result is 1.
  // 16807 * 16807 = 282475249 < 2^31 - 1; 282475249 * 100 / 2147483647 = 13.15..., result 14.
  // 282475249 * 16807 = 4747561509943 = 2210 * 2147483647 + 1622650073;
  // 1622650073 * 100 / 2147483647 = 75.56..., result 76.
  struct Row {
    std::int32_t seed;
    std::int16_t range;
    Step expected;
  };
  const Row rows[] = {
      {1, 100, {16807, 1}},
      {16807, 100, {282475249, 14}},
      {282475249, 100, {1622650073, 76}},
      {282475249, 1, {1622650073, 1}},
      // 16807 * 2147483647 is a multiple of the modulus: new seed 0 and result 1, silently.
      {2147483647, 32767, {0, 1}},
      // 739806647 * 16807 = 2147483646 (mod 2^31 - 1), the largest new seed: the top of the range.
      {739806647, 32767, {2147483646, 32767}},
      {739806647, 2, {2147483646, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seed);
    const Step got = step(RANDJ3, row.seed, row.range);
    EXPECT_EQ(got.seed, row.expected.seed);
    EXPECT_EQ(got.result, row.expected.result);
  }
}

TEST(CipherGenerators, Randj3ResetsSeedsBelowOne) {
  // 314159265 * 16807 mod (2^31 - 1) = 1559962529.
  const std::int32_t reset_next = 1559962529;
  for (std::int32_t seed : {0, -1, -5, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(seed);
    RecordingSink sink;
    const Step got = step(RANDJ3, seed, 1000, sink);
    EXPECT_EQ(got.seed, reset_next);
    EXPECT_EQ(sink.seen, std::vector<Notice>{Notice::kRandj3Reset});
    const Step from_reset = step(RANDJ3, kResetRANDJ3, 1000);
    EXPECT_EQ(got.seed, from_reset.seed);
    EXPECT_EQ(got.result, from_reset.result);
  }
}

TEST(CipherGenerators, Randj3ModulusSeedResetsAtTheSecondCall) {
  RecordingSink sink;
  std::int32_t seed = 2147483647;
  std::int16_t result = 0;
  RANDJ3(seed, 32767, result, sink);
  EXPECT_EQ(seed, 0);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(sink.seen.empty());
  RANDJ3(seed, 32767, result, sink);
  EXPECT_EQ(sink.seen, std::vector<Notice>{Notice::kRandj3Reset});
  EXPECT_EQ(seed, 1559962529);
}

TEST(CipherGenerators, Randj3MatchesTheFloatingPointSteps) {
  // The generator is defined in 64-bit floating point; the integer form must agree with it.
  auto float_form = [](std::int32_t seed, std::int16_t range) {
    double x = static_cast<double>(seed) * 16807.0;
    x = x - 2147483647.0 * std::trunc(x / 2147483647.0);
    const double scaled = (x / 2147483647.0) * static_cast<double>(static_cast<float>(range));
    return Step{static_cast<std::int32_t>(x), static_cast<std::int16_t>(std::trunc(scaled) + 1)};
  };
  std::mt19937 rng(16807);
  std::uniform_int_distribution<std::int32_t> any_seed(1, 2147483647);
  std::uniform_int_distribution<int> any_range(1, 32767);
  NullNoticeSink null;
  for (int i = 0; i < 200000; ++i) {
    // Every eighth seed gives the largest new seed, whose scaled value lies just below the range.
    const std::int32_t seed = i % 8 == 0 ? 739806647 : any_seed(rng);
    const auto range = static_cast<std::int16_t>(i % 3 == 0 ? 32767 : any_range(rng));
    const Step expected = float_form(seed, range);
    std::int32_t s = seed;
    std::int16_t result = 0;
    RANDJ3(s, range, result, null);
    ASSERT_EQ(s, expected.seed) << seed;
    ASSERT_EQ(result, expected.result) << seed << " " << range;
  }
}

// ---------------------------------------------------------------------------------------------
// RANDJ2

struct HalvesRow {
  const char* what;
  std::int16_t a, b;          // halves of the seed
  std::int16_t new_a, new_b;  // halves of the new seed
  std::int16_t result;        // with range 1000
  std::vector<Notice> notices;
};

void check_halves(Generator g, const std::vector<HalvesRow>& rows) {
  for (const HalvesRow& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingSink sink;
    const Step got = step(g, seed_of(row.a, row.b), 1000, sink);
    EXPECT_EQ(got.seed, seed_of(row.new_a, row.new_b));
    EXPECT_EQ(got.result, row.result);
    EXPECT_EQ(sink.seen, row.notices);
  }
}

TEST(CipherGenerators, Randj2Steps) {
  // Worked by hand, in the order of the steps: a and b after the sign rule, doubled and reduced
  // once by 32767; d = a + b; c = d, less 32768 when above it, doubled and reduced; the new seed
  // has half (a) = b and half (b) = c; the result is d mod 1000 + 1.
  check_halves(
      RANDJ2,
      {
          // a=2, b=2; d=4; c=8.
          {"halves 1 and 1", 1, 1, 2, 8, 5, {}},
          // -1 takes part as 2 (4 after doubling), 1 as 1: a=4, b=2; d=6; c=12.
          {"half (a) -1", -1, 1, 2, 12, 7, {}},
          // a=2, b=4; d=6; c=12.
          {"half (b) -1", 1, -1, 4, 12, 7, {}},
          // a=4, b=4; d=8; c=16.
          {"both halves -1", -1, -1, 4, 16, 9, {}},
          // -32768 takes part as 32769: a=65538-32767=32771, b=10; d=32781; c=13, then 26.
          {"half (a) -32768", -32768, 5, 10, 26, 782, {}},
          // 32767 doubles to 65534 and is reduced once, back to 32767: d=65534; c=32766, then
          // 32765.
          {"halves equal to the reduction 32767", 32767, 32767, 32767, 32765, 535, {}},
          // a=2, b=32766; d=32768 is not reduced (only above 32768); c=65536-32767=32769, which
          // reads back as the negative half -32767.
          {"new half (b) above 32767", 1, 16383, 32766, -32767, 769, {}},
          // a=b=32769 -> 32771 each; d=65542; c=32774, then 65548-32767=32781 = -32755 as a half.
          {"both halves -32768", -32768, -32768, -32765, -32755, 543, {}},
          // Reset values 12345 and 23456: a=24690, b=46912-32767=14145; d=38835; c=6067, then
          // 12134.
          {"zero seed", 0, 0, 14145, 12134, 836, {Notice::kRandj2ResetA, Notice::kRandj2ResetB}},
          // a=10, b=14145; d=14155; c=28310.
          {"half (b) zero", 5, 0, 14145, 28310, 156, {Notice::kRandj2ResetB}},
          // a=24690, b=10; d=24700; c=49400-32767=16633.
          {"half (a) zero", 0, 5, 10, 16633, 701, {Notice::kRandj2ResetA}},
      });
}

TEST(CipherGenerators, Randj2NegativeHalfFromTheStepBeforeIsTakenAsMagnitudePlusOne) {
  // 1/16383 gives a new half (b) of 32769, stored as -32767; the next step takes it as 32768.
  const Step first = step(RANDJ2, seed_of(1, 16383), 1000);
  ASSERT_LT(first.seed, 0);
  // a=32766 -> 65532-32767=32765; b=32768 -> 65536-32767=32769; d=65534; c=32766 -> 32765.
  const Step second = step(RANDJ2, first.seed, 1000);
  EXPECT_EQ(second.seed, seed_of(-32767, 32765));
  EXPECT_EQ(second.result, 535);
}

// ---------------------------------------------------------------------------------------------
// RANDJ4

TEST(CipherGenerators, Randj4Steps) {
  // By hand: p = 182 a, new half (a) = p mod 32749; q = 180 b, new half (b) = q mod 32717;
  // the result is (p + q) mod 1000 + 1.
  check_halves(
      RANDJ4,
      {
          // p=182, q=180; 362.
          {"halves 1 and 1", 1, 1, 182, 180, 363, {}},
          // A negative half is its bare magnitude, without adding one: the same as 1 and 1.
          {"halves -1 and -1", -1, -1, 182, 180, 363, {}},
          // p=182*32749=5960318, a multiple of 32749: the new half (a) is 0. q=900.
          {"half (a) equal to its modulus", 32749, 5, 0, 900, 219, {}},
          {"half (a) minus its modulus", -32749, 5, 0, 900, 219, {}},
          // p=910; q=180*32717=5889060, a multiple of 32717.
          {"half (b) equal to its modulus", 5, 32717, 910, 0, 971, {}},
          {"half (b) minus its modulus", 5, -32717, 910, 0, 971, {}},
          // p=5960500 = 182 (mod 32749): the same new halves as 1 and 1 but another result, since
          // the result is formed from the products before their reduction.
          {"result from the unreduced products", 32750, 1, 182, 180, 681, {}},
          // p=182*32768=5963776 -> 3458; q=180*32768=5898240 -> 9180; 11862016.
          {"both halves -32768", -32768, -32768, 3458, 9180, 17, {}},
          // Reset values 13579 and 24680: p=2471378 -> 15203; q=4442400 -> 25605; 6913778.
          {"zero seed", 0, 0, 15203, 25605, 779, {Notice::kRandj4ResetA, Notice::kRandj4ResetB}},
          // p=2471378 -> 15203; q=1260; 2472638.
          {"half (a) zero", 0, 7, 15203, 1260, 639, {Notice::kRandj4ResetA}},
          // p=1274; q=4442400 -> 25605; 4443674.
          {"half (b) zero", 7, 0, 1274, 25605, 675, {Notice::kRandj4ResetB}},
      });
}

TEST(CipherGenerators, Randj4HalfEqualToItsModulusResetsAtTheNextStep) {
  struct Row {
    std::int16_t a, b;
    Notice notice;
  };
  for (const Row& row :
       {Row{32749, 5, Notice::kRandj4ResetA}, Row{5, 32717, Notice::kRandj4ResetB}}) {
    const Step first = step(RANDJ4, seed_of(row.a, row.b), 1000);
    RecordingSink sink;
    step(RANDJ4, first.seed, 1000, sink);
    EXPECT_EQ(sink.seen, std::vector<Notice>{row.notice});
  }
}

// ---------------------------------------------------------------------------------------------
// All three

struct NamedGenerator {
  const char* name;
  Generator g;
};
const NamedGenerator kGenerators[] = {{"RANDJ3", RANDJ3}, {"RANDJ2", RANDJ2}, {"RANDJ4", RANDJ4}};

TEST(CipherGenerators, ResultInRangeAndNewSeedIndependentOfRange) {
  std::mt19937 rng(20240604);
  std::uniform_int_distribution<std::int32_t> any_seed(std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max());
  std::uniform_int_distribution<int> any_range(1, 32767);
  NullNoticeSink null;
  for (const NamedGenerator& gen : kGenerators) {
    SCOPED_TRACE(gen.name);
    for (int i = 0; i < 20000; ++i) {
      const std::int32_t seed = any_seed(rng);
      const auto range = static_cast<std::int16_t>(i % 4 == 0 ? 32767 : any_range(rng));
      std::int32_t s1 = seed, s2 = seed;
      std::int16_t r1 = 0, r2 = 0;
      gen.g(s1, range, r1, null);
      gen.g(s2, 1, r2, null);
      ASSERT_GE(r1, 1) << seed << " " << range;
      ASSERT_LE(r1, range) << seed << " " << range;
      ASSERT_EQ(r2, 1) << seed;
      ASSERT_EQ(s1, s2) << seed;
    }
  }
}

TEST(CipherGenerators, RangeBelowOneActsAsOne) {
  for (const NamedGenerator& gen : kGenerators) {
    SCOPED_TRACE(gen.name);
    for (std::int16_t range :
         {std::int16_t{0}, std::int16_t{-1}, std::numeric_limits<std::int16_t>::min()}) {
      for (std::int32_t seed : {123456789, 2147483647, 1000000007}) {
        const Step got = step(gen.g, seed, range);
        const Step one = step(gen.g, seed, 1);
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.seed, one.seed);
      }
    }
  }
}

}  // namespace
}  // namespace mv5::cipher
