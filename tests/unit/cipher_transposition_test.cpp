#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "cipher/transposition.h"

namespace mv5::cipher {
namespace {

using Table = std::array<std::int16_t, kLineSize + 1>;

KeyBank test_bank() {
  KeyBank bank;
  const std::int32_t keys[] = {271828182, 314159265, -161803398, 141421356, 173205080, 99};
  for (std::int32_t k : keys) bank.KEYS[++bank.NSIZE] = k;
  return bank;
}

bool same_keys(const KeyBank& x, const KeyBank& y) {
  return x.NSIZE == y.NSIZE && std::equal(x.KEYS, x.KEYS + kMaxKeys + 1, y.KEYS);
}

Table table_of(const Transposition& t) {
  Table out;
  std::copy(t.POSTAB, t.POSTAB + kLineSize + 1, out.begin());
  return out;
}

Table identity() {
  Table out{};
  for (int i = 1; i <= kLineSize; ++i) out[i] = static_cast<std::int16_t>(i);
  return out;
}

// What a reshuffle of n positions does to `table`, with the draws the bank gives next: for
// J = 1..n, R drawn in 1..n, then POSTAB(R) and POSTAB(J) exchanged.
Table reshuffled(Table table, KeyBank bank, std::int16_t KIND, int n) {
  NullNoticeSink null;
  std::int16_t R = 0;
  for (int J = 1; J <= n; ++J) {
    RANDJ1(bank, static_cast<std::int16_t>(n), R, KIND, null);
    std::swap(table[R], table[J]);
  }
  return table;
}

// Number of draws (0..limit) that take `from` to `to`, or -1 when none does.
int draws_between(KeyBank from, const KeyBank& to, std::int16_t KIND, int limit) {
  NullNoticeSink null;
  std::int16_t R = 0;
  for (int n = 0; n <= limit; ++n) {
    if (same_keys(from, to)) return n;
    RANDJ1(from, 1, R, KIND, null);
  }
  return -1;
}

bool is_permutation_of_positions(const Transposition& t, int n) {
  std::vector<bool> seen(n + 1, false);
  for (int i = 1; i <= n; ++i) {
    const int p = t.POSTAB[i];
    if (p < 1 || p > n || seen[p]) return false;
    seen[p] = true;
  }
  return true;
}

// Calls SHUFFL once per length; returns the 1-based numbers of the calls that reshuffled, and
// checks that each reshuffle is exactly NCHAR draws from the table the rules say it starts from.
std::vector<int> reshuffling_calls(const std::vector<int>& lengths, std::int16_t NSHUF,
                                   bool from_identity_expected_on_every_reshuffle = false) {
  Transposition t;
  KeyBank bank = test_bank();
  std::int16_t KIND = 2;
  NullNoticeSink null;
  std::vector<int> calls;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const auto n = static_cast<std::int16_t>(lengths[i]);
    const KeyBank before = bank;
    const Table table_before = table_of(t);
    SHUFFL(t, bank, NSHUF, KIND, n, null);
    EXPECT_TRUE(is_permutation_of_positions(t, n)) << "call " << i + 1;
    if (same_keys(before, bank)) {
      EXPECT_EQ(table_of(t), table_before) << "call " << i + 1;
      continue;
    }
    calls.push_back(static_cast<int>(i + 1));
    EXPECT_EQ(draws_between(before, bank, KIND, n), n) << "call " << i + 1;
    if (from_identity_expected_on_every_reshuffle) {
      const Table expected = reshuffled(identity(), before, KIND, n);
      EXPECT_TRUE(std::equal(expected.begin() + 1, expected.begin() + n + 1, t.POSTAB + 1))
          << "call " << i + 1;
    }
  }
  return calls;
}

TEST(CipherTransposition, FirstCallStartsFromTheIdentityOnAllEntries) {
  Transposition t;
  KeyBank bank = test_bank();
  const KeyBank before = bank;
  std::int16_t KIND = 3;
  NullNoticeSink null;
  SHUFFL(t, bank, 5, KIND, 12, null);
  EXPECT_EQ(table_of(t), reshuffled(identity(), before, 3, 12));
  for (int i = 13; i <= kLineSize; ++i) ASSERT_EQ(t.POSTAB[i], i);
  EXPECT_EQ(t.SHCNT, 0);
  EXPECT_EQ(t.SHLEN, 12);
}

TEST(CipherTransposition, LengthChangesRestartFromTheIdentity) {
  // NSHUF larger than the number of calls: only changes of length reshuffle.
  EXPECT_EQ(reshuffling_calls({10, 12, 10, 12, 12, 12, 10}, 50, true),
            (std::vector<int>{1, 2, 3, 4, 7}));
}

TEST(CipherTransposition, ReshuffleEveryNshufthCallOfARun) {
  struct Row {
    std::int16_t NSHUF;
    std::vector<int> calls;
  };
  const std::vector<int> ten(10, 9);
  const Row rows[] = {
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {3, {1, 4, 7, 10}},
      {-3, {1, 4, 7, 10}},  // a negative NSHUF acts as its magnitude
      {4, {1, 5, 9}},
      {20, {1}},
      {32767, {1}},
      {-32768, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.NSHUF);
    EXPECT_EQ(reshuffling_calls(ten, row.NSHUF), row.calls);
  }
}

TEST(CipherTransposition, ReshuffleGoesOnFromTheCurrentOrder) {
  Transposition t;
  KeyBank bank = test_bank();
  std::int16_t KIND = 1;
  NullNoticeSink null;
  SHUFFL(t, bank, 1, KIND, 16, null);
  for (int call = 2; call <= 5; ++call) {
    const Table expected = reshuffled(table_of(t), bank, KIND, 16);
    SHUFFL(t, bank, 1, KIND, 16, null);
    EXPECT_EQ(table_of(t), expected) << call;
    EXPECT_NE(table_of(t), reshuffled(identity(), bank, KIND, 16));
  }
}

TEST(CipherTransposition, NegativeNshufGivesTheSameTablesAsItsMagnitude) {
  Transposition tp, tn;
  KeyBank bp = test_bank(), bn = test_bank();
  std::int16_t kp = 3, kn = 3;
  NullNoticeSink null;
  for (int n : {7, 7, 7, 7, 7, 7, 7, 9, 9, 9, 9}) {
    SHUFFL(tp, bp, 3, kp, static_cast<std::int16_t>(n), null);
    SHUFFL(tn, bn, -3, kn, static_cast<std::int16_t>(n), null);
    ASSERT_EQ(table_of(tp), table_of(tn));
    ASSERT_TRUE(same_keys(bp, bn));
  }
}

TEST(CipherTransposition, TenThousandAndFirstCallOfARunRestartsFromTheFullIdentity) {
  // A length-20 record first, so that entries 11..20 hold a shuffled order that only the restart
  // of the whole table can clear; then 10001 records of length 10 with NSHUF 7.
  Transposition t;
  KeyBank bank = test_bank();
  std::int16_t KIND = 8;  // folded to 3 by the first draw
  NullNoticeSink null;
  const KeyBank start = bank;
  SHUFFL(t, bank, 7, KIND, 20, null);
  const Table after_twenty = table_of(t);
  const Table id = identity();
  ASSERT_FALSE(std::equal(after_twenty.begin() + 11, after_twenty.begin() + 21, id.begin() + 11));

  std::vector<int> calls;
  for (int call = 1; call <= 10001; ++call) {
    const std::int32_t selector = bank.KEYS[1];
    const KeyBank before = bank;
    SHUFFL(t, bank, 7, KIND, 10, null);
    if (bank.KEYS[1] != selector) calls.push_back(call);
    if (call == 10000) {
      EXPECT_EQ(t.SHCNT, 9999);
      // Entries above the length are untouched by a run of shorter records.
      for (int i = 11; i <= 20; ++i) ASSERT_EQ(t.POSTAB[i], after_twenty[i]);
    }
    if (call == 10001) {
      EXPECT_EQ(t.SHCNT, 0);
      EXPECT_EQ(table_of(t), reshuffled(identity(), before, KIND, 10));
    }
  }
  std::vector<int> expected;
  for (int call = 1; call <= 9997; call += 7) expected.push_back(call);
  expected.push_back(10001);
  EXPECT_EQ(calls, expected);
  // 20 draws for the first record, then 10 for each of the 1430 reshuffles.
  EXPECT_EQ(KIND, 3);
  KeyBank reference = start;
  std::int16_t R = 0, kind = 8;
  for (int i = 0; i < 20 + 10 * 1430; ++i) RANDJ1(reference, 1, R, kind, null);
  EXPECT_TRUE(same_keys(reference, bank));
}

TEST(CipherTransposition, ShortRecordsDoNotCallShufflThroughTheRecordCipher) {
  // Lengths 10, 1, 10 with NSHUF 2: the third record is the second call of a run of length 10
  // and is not reshuffled, so it makes only the 10 draws of its character pass.
  CipherSetup setup;
  setup.NSHUF = 2;
  setup.TRANSP = 'Y';
  CipherState state;
  state.KIND = 1;
  KeyBank bank = test_bank();
  NullNoticeSink null;
  struct Row {
    std::string record;
    int draws;
  };
  const Row rows[] = {{"ABCDEFGHIJ", 20}, {"K", 1}, {"LMNOPQRSTU", 10}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record);
    std::vector<unsigned char> line(row.record.begin(), row.record.end());
    const KeyBank before = bank;
    CIPREC(line.data(), static_cast<std::int16_t>(line.size()), setup, state, bank, null);
    EXPECT_EQ(draws_between(before, bank, state.KIND, 40), row.draws);
  }
  EXPECT_EQ(state.trans.SHCNT, 1);
  EXPECT_EQ(state.trans.SHLEN, 10);
}

// ---------------------------------------------------------------------------------------------
// SWAPLN

std::string swapped(std::string record, std::initializer_list<std::int16_t> postab) {
  Transposition t;
  std::int16_t i = 0;
  for (std::int16_t p : postab) t.POSTAB[++i] = p;
  auto* line = reinterpret_cast<unsigned char*>(record.data());
  SWAPLN(t, line, static_cast<std::int16_t>(record.size()));
  return record;
}

TEST(CipherTransposition, SwaplnExchangesPairs) {
  struct Row {
    std::string record;
    std::initializer_list<std::int16_t> postab;
    std::string expected;
  };
  const Row rows[] = {
      // Length 2 always exchanges the two characters, whatever order the table holds.
      {"AB", {1, 2}, "BA"},
      {"AB", {2, 1}, "BA"},
      // Length 3: POSTAB(1) and POSTAB(2) are exchanged; the character at POSTAB(3) stays.
      {"ABC", {1, 2, 3}, "BAC"},
      {"ABC", {3, 1, 2}, "CBA"},
      {"ABC", {2, 3, 1}, "ACB"},
      // H = 2: pairs (POSTAB(1), POSTAB(3)) and (POSTAB(2), POSTAB(4)).
      {"ABCD", {4, 1, 2, 3}, "CDAB"},
      {"ABCDE", {5, 3, 1, 4, 2}, "EBDCA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record);
    EXPECT_EQ(swapped(row.record, row.postab), row.expected);
  }
}

TEST(CipherTransposition, SwaplnTwiceRestoresAnyRecord) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any_length(2, kLineSize);
  std::uniform_int_distribution<int> any_code(0, 255);
  Transposition t;
  KeyBank bank = test_bank();
  std::int16_t KIND = 2;
  NullNoticeSink null;
  for (int round = 0; round < 200; ++round) {
    const int n = round < 4 ? 2 + round : any_length(rng);
    SHUFFL(t, bank, 1, KIND, static_cast<std::int16_t>(n), null);
    unsigned char line[kLineSize + 8];
    for (unsigned char& c : line) c = static_cast<unsigned char>(any_code(rng));
    unsigned char original[sizeof line];
    std::memcpy(original, line, sizeof line);
    SWAPLN(t, line, static_cast<std::int16_t>(n));
    // Each pair is exchanged and nothing past NCHAR moves.
    const int H = n / 2;
    for (int I = 1; I <= H; ++I) {
      ASSERT_EQ(line[t.POSTAB[I] - 1], original[t.POSTAB[H + I] - 1]);
      ASSERT_EQ(line[t.POSTAB[H + I] - 1], original[t.POSTAB[I] - 1]);
    }
    if (n % 2 == 1) {
      ASSERT_EQ(line[t.POSTAB[n] - 1], original[t.POSTAB[n] - 1]);
    }
    ASSERT_EQ(std::memcmp(line + n, original + n, sizeof line - n), 0);
    SWAPLN(t, line, static_cast<std::int16_t>(n));
    ASSERT_EQ(std::memcmp(line, original, sizeof line), 0) << "length " << n;
  }
}

}  // namespace
}  // namespace mv5::cipher
