/*
 * Checks RANDJ1 draw by draw: it advances the selector KEYS(1), picks one other key from the new
 * selector value, and runs the generator chosen by KIND on that key to give R. A test usually
 * copies the bank, draws once, recomputes the chosen position from the advanced selector, and
 * compares old and new keys. KIND and the bank carry over from draw to draw, so the order of draws
 * matters. Notices written on the way are caught in a recording sink or dropped in a null one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "cipher/generators.h"
#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "notice_recorder.h"

namespace mv5::cipher {
namespace {

constexpr std::int64_t kModulus = 2147483647;

// The increment comes before the store, so keys fill slots 1 to NSIZE and slot 0 stays unused. The
// list must not hold more than kMaxKeys keys, as nothing here checks it.
KeyBank bank_of(std::initializer_list<std::int32_t> keys) {
  KeyBank bank;
  for (std::int32_t k : keys) bank.KEYS[++bank.NSIZE] = k;
  return bank;
}

// The position a draw chooses, from the advanced selector seed s: 2 + floor(s (NSIZE-1) / M).
int chosen_position(std::int32_t s, int NSIZE) {
  // The product needs 64 bits, since s can be close to 2^31. With s = 1622650073 and NSIZE = 5 it
  // is 6490600292, the quotient is 3 and the position is 5. Because s stays below the modulus, the
  // quotient never reaches NSIZE - 1, so the result stays within 2..NSIZE.
  return static_cast<int>(2 + static_cast<std::int64_t>(s) * (NSIZE - 1) / kModulus);
}

bool same_keys(const KeyBank& x, const KeyBank& y) {
  if (x.NSIZE != y.NSIZE) return false;
  // Slot 0 and the slots past NSIZE are compared too, so a stray write outside the keys in use
  // also counts as a difference.
  for (int i = 0; i <= kMaxKeys; ++i) {
    if (x.KEYS[i] != y.KEYS[i]) return false;
  }
  return true;
}

TEST(CipherKeyBank, KnownAnswers) {
  // By hand, kind 3, keys 1, 65537 (halves 1 and 1), 196610 (halves 2 and 3):
  // draw 1: selector 1 -> 16807, j = floor(16807*2/M)+1 = 1, p = 2; RANDJ4 on 1/1: p=182,
  //         q=180, new key 180*65536+182 = 11796662, R = 362 mod 1000 + 1 = 363.
  // draw 2: selector 16807 -> 282475249, j = floor(0.26)+1 = 1, p = 2; RANDJ4 on 182/180:
  //         p=33124 -> 375, q=32400, new key 32400*65536+375 = 2123366775, R = 65524 mod 1000 + 1.
  // draw 3: selector -> 1622650073, j = floor(1.51)+1 = 2, p = 3; RANDJ4 on 2/3: p=364, q=540,
  //         new key 540*65536+364 = 35389804, R = 904 mod 1000 + 1.
  struct Row {
    // Keys and R as they stand after the draw. Each row starts from the bank the row before it
    // left, so rows cannot be reordered or removed alone.
    std::int32_t k1, k2, k3;
    std::int16_t R;
  };
  const Row rows[] = {{16807, 11796662, 196610, 363},
                      {282475249, 2123366775, 196610, 525},
                      {1622650073, 2123366775, 35389804, 905}};
  KeyBank bank = bank_of({1, 65537, 196610});
  std::int16_t KIND = 3, R = 0;
  RecordingSink sink;
  for (const Row& row : rows) {
    RANDJ1(bank, 1000, R, KIND, sink);
    EXPECT_EQ(bank.KEYS[1], row.k1);
    EXPECT_EQ(bank.KEYS[2], row.k2);
    EXPECT_EQ(bank.KEYS[3], row.k3);
    EXPECT_EQ(R, row.R);
  }
  EXPECT_EQ(KIND, 3);
  EXPECT_TRUE(sink.seen.empty());
}

TEST(CipherKeyBank, TouchesOnlySelectorAndChosenKey) {
  std::mt19937 rng(7);
  // Starting at 1 keeps zero out: a zero selector would be reset first, and would then not equal
  // 16807 times its old value.
  std::uniform_int_distribution<std::int32_t> any_key(1, std::numeric_limits<std::int32_t>::max());
  NullNoticeSink null;
  for (const std::int16_t NSIZE : std::initializer_list<std::int16_t>{3, 4, 7, 999}) {
    for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "NSIZE " << NSIZE << " KIND " << kind);
      KeyBank bank;
      // Keys past NSIZE, and the unused slot 0, must stay as they are.
      for (int i = 0; i <= kMaxKeys; ++i) bank.KEYS[i] = any_key(rng);
      bank.NSIZE = NSIZE;
      std::set<int> chosen;
      std::int16_t KIND = kind, R = 0;
      // Small banks get enough draws to reach every position. With 999 keys, 300 draws cannot
      // cover 998 positions, so coverage is not checked there.
      const int draws = NSIZE <= 7 ? 3000 : 300;
      for (int draw = 0; draw < draws; ++draw) {
        const KeyBank before = bank;
        RANDJ1(bank, 100, R, KIND, null);
        // KEYS(1) is always advanced by the selector generator, RANDJ3.
        ASSERT_EQ(bank.KEYS[1], before.KEYS[1] * std::int64_t{16807} % kModulus);
        // Read after the draw, because the choice uses the selector's advanced value, not the one
        // in before.
        const int p = chosen_position(bank.KEYS[1], NSIZE);
        ASSERT_GE(p, 2);
        ASSERT_LE(p, NSIZE);
        chosen.insert(p);
        for (int i = 0; i <= kMaxKeys; ++i) {
          if (i != 1 && i != p) {
            ASSERT_EQ(bank.KEYS[i], before.KEYS[i]) << "key " << i;
          }
        }
        ASSERT_GE(R, 1);
        ASSERT_LE(R, 100);
      }
      if (NSIZE <= 7) {
        // Position 1 belongs to the selector and is never chosen, so 7 keys leave 6 positions.
        EXPECT_EQ(chosen.size(), static_cast<std::size_t>(NSIZE - 1));
      }
    }
  }
}

TEST(CipherKeyBank, KindSelectsTheGeneratorAndIsFolded) {
  using Generator = void (*)(std::int32_t&, std::int16_t, std::int16_t&, NoticeSink&);
  struct Row {
    std::int16_t kind;
    std::int16_t folded;
    Generator generator;
  };
  // A KIND above 3 becomes KIND mod 3 + 1: 5 gives 2 + 1 = 3, and 32767 gives 1 + 1 = 2. Values
  // from 1 to 3 stay, and zero or negative values also stay but run RANDJ3.
  const Row rows[] = {
      {1, 1, RANDJ3},   {2, 2, RANDJ2},   {3, 3, RANDJ4},           {4, 2, RANDJ2},
      {5, 3, RANDJ4},   {6, 1, RANDJ3},   {7, 2, RANDJ2},           {8, 3, RANDJ4},
      {9, 1, RANDJ3},   {10, 2, RANDJ2},  {32767, 2, RANDJ2},       {0, 0, RANDJ3},
      {-1, -1, RANDJ3}, {-4, -4, RANDJ3}, {-32768, -32768, RANDJ3},
  };
  NullNoticeSink null;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    KeyBank bank = bank_of({987654321, 123456789, 55555555, 1111111111});
    std::int16_t KIND = row.kind, R = 0;
    for (int draw = 0; draw < 5; ++draw) {
      const KeyBank before = bank;
      RANDJ1(bank, 977, R, KIND, null);
      // Holds from the first draw on, since a folded value lies in 1..3 and is not changed again.
      EXPECT_EQ(KIND, row.folded);
      const int p = chosen_position(bank.KEYS[1], bank.NSIZE);
      // Replays the expected generator on a copy of the old key with the same range, so both the
      // new key and R must match.
      std::int32_t seed = before.KEYS[p];
      std::int16_t expected_R = 0;
      row.generator(seed, 977, expected_R, null);
      EXPECT_EQ(bank.KEYS[p], seed);
      EXPECT_EQ(R, expected_R);
    }
  }
}

TEST(CipherKeyBank, FewerThanThreeKeysChangesNothing) {
  for (const std::int16_t NSIZE : std::initializer_list<std::int16_t>{0, 1, 2}) {
    SCOPED_TRACE(NSIZE);
    KeyBank bank = bank_of({11, 22, 33});
    // Lowers the count but leaves three keys stored, so a draw made despite the count would show
    // up as a changed key.
    bank.NSIZE = NSIZE;
    const KeyBank before = bank;
    // A draw would fold 7 to 2 and bring R into 1..50, so both values reveal any work done before
    // the refusal.
    std::int16_t KIND = 7, R = 1234;
    RecordingSink sink;
    RANDJ1(bank, 50, R, KIND, sink);
    // The second call shows that the notice is written on every refused call, not just once.
    RANDJ1(bank, 50, R, KIND, sink);
    EXPECT_EQ(R, 1234);
    EXPECT_EQ(KIND, 7);
    EXPECT_TRUE(same_keys(bank, before));
    const Seen too_few{Notice::kRandj1TooFewKeys, 0, 0};
    EXPECT_EQ(sink.seen, (std::vector<Seen>{too_few, too_few}));
  }
}

TEST(CipherKeyBank, ModulusKeyUnderKindOneIsReportedAtItsSecondUse) {
  // Both generator seeds are the modulus: the first use of each makes it 0 silently with R = 1;
  // the next use of a zeroed key writes the two zero-seed lines and RANDJ3's reset notice.
  KeyBank bank = bank_of({42, 2147483647, 2147483647});
  std::int16_t KIND = 1, R = 0;
  int silent_zeroings = 0, reported = 0;
  for (int draw = 0; draw < 12; ++draw) {
    SCOPED_TRACE(draw);
    const KeyBank before = bank;
    // A new sink for each draw, so that seen holds the notices of this draw alone.
    RecordingSink sink;
    RANDJ1(bank, 500, R, KIND, sink);
    const int p = chosen_position(bank.KEYS[1], 3);
    if (before.KEYS[p] == 2147483647) {
      ++silent_zeroings;
      EXPECT_TRUE(sink.seen.empty());
      EXPECT_EQ(bank.KEYS[p], 0);
      EXPECT_EQ(R, 1);
    } else if (before.KEYS[p] == 0) {
      ++reported;
      const std::vector<Seen> three_lines = {
          {Notice::kRandj1ZeroSeed, static_cast<std::int16_t>(p), 3}, {Notice::kRandj3Reset, 0, 0}};
      EXPECT_EQ(sink.seen, three_lines);
      // The reset value advanced once: 314159265 * 16807 mod M.
      EXPECT_EQ(bank.KEYS[p], 1559962529);
    } else {
      EXPECT_TRUE(sink.seen.empty());
    }
  }
  // Once for each of the two keys: results are residues below the modulus, so a key that has left
  // it cannot return.
  EXPECT_EQ(silent_zeroings, 2);
  EXPECT_GE(reported, 1);
}

TEST(CipherKeyBank, NoticesComeInTheOrderOfTheDraw) {
  // A zero selector resets first, then the zero chosen key is reported, then the generator resets
  // both of its halves, (a) before (b).
  struct Row {
    std::int16_t kind;
    Notice a, b;
  };
  // Kind 1 has no row because RANDJ3 works on a single seed, with one reset notice instead of two.
  for (const Row& row : {Row{2, Notice::kRandj2ResetA, Notice::kRandj2ResetB},
                         Row{3, Notice::kRandj4ResetA, Notice::kRandj4ResetB}}) {
    SCOPED_TRACE(row.kind);
    KeyBank bank = bank_of({0, 0, 0, 0, 0});
    std::int16_t KIND = row.kind, R = 0;
    RecordingSink sink;
    RANDJ1(bank, 10, R, KIND, sink);
    const int p = chosen_position(bank.KEYS[1], 5);
    const std::vector<Seen> expected = {{Notice::kRandj3Reset, 0, 0},
                                        {Notice::kRandj1ZeroSeed, static_cast<std::int16_t>(p), 5},
                                        {row.a, 0, 0},
                                        {row.b, 0, 0}};
    EXPECT_EQ(sink.seen, expected);
  }
}

TEST(CipherKeyBank, BankStatesDoNotDependOnTheRanges) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<std::int32_t> any_key(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
  std::uniform_int_distribution<int> any_range(1, 32767);
  NullNoticeSink null;
  for (const std::int16_t kind : std::initializer_list<std::int16_t>{-2, 0, 1, 2, 3, 4, 8, 9}) {
    SCOPED_TRACE(kind);
    KeyBank a;
    a.NSIZE = 9;
    for (int i = 1; i <= a.NSIZE; ++i) a.KEYS[i] = any_key(rng);
    KeyBank b = a;
    // Each bank needs its own KIND, because RANDJ1 writes the folded value back.
    std::int16_t kind_a = kind, kind_b = kind, Ra = 0, Rb = 0;
    for (int draw = 0; draw < 2000; ++draw) {
      const auto range_a = static_cast<std::int16_t>(any_range(rng));
      // Every odd draw on b uses range 1, where R can only be 1. The keys must still move as they
      // do in a, which is what lets other tests count draws by replaying them with range 1.
      const auto range_b = static_cast<std::int16_t>(draw % 2 ? 1 : any_range(rng));
      RANDJ1(a, range_a, Ra, kind_a, null);
      RANDJ1(b, range_b, Rb, kind_b, null);
      ASSERT_TRUE(same_keys(a, b)) << "draw " << draw;
      ASSERT_EQ(kind_a, kind_b);
      ASSERT_GE(Ra, 1);
      ASSERT_LE(Ra, range_a);
      ASSERT_GE(Rb, 1);
      ASSERT_LE(Rb, range_b);
    }
  }
}

TEST(CipherKeyBank, WipeZeroesEveryKey) {
  KeyBank bank = bank_of({5, -6, 7, 2147483647});
  // This slot lies past NSIZE, which is 4, so clearing only the keys in use would not pass.
  bank.KEYS[kMaxKeys] = 99;
  bank.wipe();
  for (int i = 0; i <= kMaxKeys; ++i) ASSERT_EQ(bank.KEYS[i], 0) << i;
}

}  // namespace
}  // namespace mv5::cipher
