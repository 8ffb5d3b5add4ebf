// Kind 2's keys jumped along RANDJ2's long cycle against RANDJ2 stepped one use at a time: the
// table of marks walked again, and keys on the cycle, off it, on another cycle, and keys that
// meet no mark or meet one too late to gain, alone and side by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "cipher/generators.h"
#include "cipher/jump.h"
#include "cipher/randj2_cycle.h"
#include "cipher/randj2_marks.h"
#include "cipher/rules.h"
#include "notice_recorder.h"

namespace mv5::cipher {
namespace {

using randj2_cycle::kLength;
using randj2_cycle::kMarks;
using randj2_cycle::marked;
using randj2_cycle::place_of;

constexpr std::int32_t kSmallestOnCycle = 0x000105b6;

// RANDJ2 itself, m times; every seed it passes goes to `seen` when given.
std::int32_t stepped(std::int32_t key, std::uint64_t m,
                     std::vector<std::uint32_t>* seen = nullptr) {
  RecordingSink sink;
  std::int16_t result = 0;
  for (std::uint64_t s = 0; s < m; ++s) {
    RANDJ2(key, 95, result, sink);
    if (seen != nullptr) seen->push_back(static_cast<std::uint32_t>(key));
  }
  EXPECT_TRUE(sink.seen.empty());
  return key;
}

TEST(Randj2Cycle, MarksAreTheCycleWalkedOnce) {
  RecordingSink sink;
  std::int16_t result = 0;
  std::int32_t seed = kSmallestOnCycle;
  std::size_t next = 0;
  for (std::uint32_t place = 0; place < kLength; ++place) {
    if (place > 0) {
      ASSERT_NE(seed, kSmallestOnCycle) << "back at the start after " << place;
    }
    if (marked(static_cast<std::uint32_t>(seed))) {
      ASSERT_LT(next, std::size(kMarks));
      EXPECT_EQ(kMarks[next].seed, static_cast<std::uint32_t>(seed)) << "mark " << next;
      EXPECT_EQ(kMarks[next].place, place) << "mark " << next;
      EXPECT_EQ(place_of(static_cast<std::uint32_t>(seed)), place);
      ++next;
    }
    RANDJ2(seed, 95, result, sink);
  }
  EXPECT_EQ(seed, kSmallestOnCycle);
  EXPECT_EQ(next, std::size(kMarks));
  EXPECT_TRUE(sink.seen.empty());
}

// The step on 16-bit halves against RANDJ2's rules, over every half and every sum a step can see.
TEST(Randj2Cycle, TheStepOnHalvesIsTheRulesStep) {
  for (std::int32_t u = 1; u <= rules::kRandj2MaxDoubled + 2; ++u) {
    const std::int32_t half = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
    ASSERT_EQ(randj2_cycle::doubled_part(u), rules::randj2_double(rules::randj2_part(half))) << u;
  }
  for (std::int32_t d = 2; d <= rules::kRandj2MaxSum + 4; ++d) {
    const std::int32_t f = d > rules::kRandj2SumFold ? d - rules::kRandj2SumFold : d;
    for (std::int32_t a : {1, d / 2, d - 1}) {
      if (a < 1 || d - a < 1) continue;
      ASSERT_EQ(randj2_cycle::folded_double(a, d - a), rules::randj2_double(f))
          << a << " + " << d - a;
    }
  }
}

struct Case {
  std::string what;
  std::int32_t key;
  std::uint64_t m;
  std::int32_t want;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  const auto last = static_cast<std::int32_t>(kMarks[std::size(kMarks) - 1].seed);
  const std::uint64_t to_end = kLength - kMarks[std::size(kMarks) - 1].place;
  c.push_back(
      {"a mark, jumped past the cycle's end", last, to_end + 5000, stepped(last, to_end + 5000)});
  const auto tenth = static_cast<std::int32_t>(kMarks[10].seed);
  // The cycle's length is the walk above's.
  c.push_back({"a mark, twice around the cycle and on", tenth, 2 * std::uint64_t{kLength} + 3000,
               stepped(tenth, 3000)});
  c.push_back(
      {"on the cycle between marks", stepped(tenth, 77), 400000, stepped(tenth, 77 + 400000)});
  {
    // Off the cycle: this key meets marked seeds of its own way before the cycle takes it.
    const std::int32_t key = 1234567891;
    std::vector<std::uint32_t> seen;
    const std::int32_t want = stepped(key, 800000, &seen);
    int marked_off = 0;
    for (std::size_t i = 0; i < 700000; ++i) {
      if (marked(seen[i]) && place_of(seen[i]) < 0) ++marked_off;
    }
    EXPECT_GT(marked_off, 0);
    EXPECT_LT(place_of(seen[700000 - 1]), 0);
    c.push_back({"off the cycle, then on it", key, 800000, want});
  }
  {
    // From just past a mark, fewer steps than the gap to the next one.
    std::size_t i = 0;
    while (kMarks[i + 1].place - kMarks[i].place < 2000) ++i;
    const std::int32_t key = stepped(static_cast<std::int32_t>(kMarks[i].seed), 1);
    std::vector<std::uint32_t> seen;
    const std::int32_t want = stepped(key, 1500, &seen);
    for (std::uint32_t s : seen) EXPECT_FALSE(marked(s));
    c.push_back({"meets no mark", key, 1500, want});
    // Three steps before the next mark, with seven more after it: the walk from it is no shorter.
    const std::uint64_t gap = kMarks[i + 1].place - kMarks[i].place;
    const std::int32_t near = stepped(static_cast<std::int32_t>(kMarks[i].seed), gap - 3);
    c.push_back({"meets a mark too late to gain", near, 10, stepped(near, 10)});
  }
  // Another cycle, of two seeds.
  c.push_back({"a cycle of two", 0x1b2760f7, 100001, stepped(0x1b2760f7, 1)});
  EXPECT_EQ(stepped(0x1b2760f7, 2), 0x1b2760f7);
  c.push_back({"no use", tenth, 0, tenth});
  c.push_back({"one use", tenth, 1, stepped(tenth, 1)});
  return c;
}

TEST(Randj2Cycle, KeysJumpedAreKeysStepped) {
  const std::vector<Case> all = cases();
  for (const Case& c : all) EXPECT_EQ(randj2_after(c.key, c.m), c.want) << c.what;
  // Side by side, every case in every lane, beside the cases that follow it.
  for (std::size_t n = 2; n <= kRandj2Side; n += 2) {
    for (std::size_t first = 0; first < all.size(); ++first) {
      std::int32_t keys[kRandj2Side];
      std::uint64_t m[kRandj2Side];
      for (std::size_t i = 0; i < n; ++i) {
        const Case& c = all[(first + i) % all.size()];
        keys[i] = c.key;
        m[i] = c.m;
      }
      randj2_after(keys, m, n);
      for (std::size_t i = 0; i < n; ++i) {
        const Case& c = all[(first + i) % all.size()];
        EXPECT_EQ(keys[i], c.want) << c.what << ", lane " << i << " of " << n;
      }
    }
  }
}

}  // namespace
}  // namespace mv5::cipher
