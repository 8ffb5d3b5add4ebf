// The key field, the key file and the hash count.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "files/keys.h"
#include "files_test_support.h"
#include "recio/errors.h"

namespace mv5::files {
namespace {

using mv5test::LinesSource;

cipher::KeyBank bank_of(const std::vector<std::int32_t>& keys) {
  cipher::KeyBank bank;
  for (std::int32_t k : keys) bank.KEYS[++bank.NSIZE] = k;
  return bank;
}

// One key record read with "(I10)": blanks are zeros, so a key stands right-aligned in columns
// 1-10; the columns after the tenth are ignored.
TEST(FilesKeys, KeyFieldRules) {
  struct Case {
    const char* line;
    std::int32_t value;
    int error = 0;  // the error number, when the field is no key
  };
  constexpr int kBad = recio::kErrConversion;
  const Case cases[] = {
      {"         1", 1},
      {"1", 1000000000},
      {"2", 2000000000},
      {"3", 0, kBad},
      {"9", 0, kBad},
      {"21", 2100000000},
      {"22", 0, kBad},
      {"2147483647", 2147483647},
      {"2147483648", 0, kBad},
      {"0", 0},
      {"    0     ", 0},
      {"", 0},
      {"        -5", -5},
      {"-2", -200000000},       // nine digits after the sign
      {"-9", -900000000},       // a negative key has at most nine digits, so it always fits
      {"         -", 0, kBad},  // a sign alone
      {"         +", 0, kBad},
      {"   12 4   ", 1204000},     // an inner blank is a zero
      {"\t\t\t\t\t\t\t\t\t7", 7},  // tabs count as blanks
      {"1234567890123", 1234567890},
      {"        1,", 1},
      {"12,", 12},  // a comma ends the field early
      {"      x  1", 0, kBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    LinesSource source({c.line});
    std::int32_t key = 12345;
    recio::IoResult r = read_key(source, key);
    if (c.error != 0) {
      EXPECT_TRUE(r.failed());
      EXPECT_EQ(r.number, c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.number;
      EXPECT_EQ(key, c.value);
    }
  }
}

TEST(FilesKeys, KeyFileTakesEveryLineInOrder) {
  LinesSource source({"        17", "         0", "       -42", "", "21", "     99999"});
  cipher::KeyBank bank;
  KeyFileResult r = read_key_file(source, bank);
  ASSERT_TRUE(r.io.ok());
  EXPECT_FALSE(r.too_many);
  ASSERT_EQ(bank.NSIZE, 6);
  const std::int32_t expected[] = {17, 0, -42, 0, 2100000000, 99999};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bank.KEYS[i + 1], expected[i]) << i + 1;

  LinesSource empty({});
  cipher::KeyBank none;
  EXPECT_TRUE(read_key_file(empty, none).io.ok());
  EXPECT_EQ(none.NSIZE, 0);
}

TEST(FilesKeys, KeyFileStopsAtABadLineOrTheThousandthKey) {
  LinesSource bad({"         1", "         2", "22", "         4"});
  cipher::KeyBank bank;
  KeyFileResult r = read_key_file(bad, bank);
  EXPECT_TRUE(r.io.failed());
  EXPECT_EQ(r.io.number, recio::kErrConversion);
  EXPECT_EQ(r.line, 3u);
  EXPECT_EQ(bank.NSIZE, 2);

  for (int n : {999, 1000, 1001}) {
    SCOPED_TRACE(n);
    std::vector<std::string> lines(static_cast<std::size_t>(n), "         7");
    LinesSource many(lines);
    cipher::KeyBank full;
    KeyFileResult m = read_key_file(many, full);
    EXPECT_EQ(m.too_many, n > 999);
    EXPECT_EQ(full.NSIZE, 999);
    if (n > 999) {
      EXPECT_EQ(m.line, 1000u);
      EXPECT_EQ(many.used(), 1000u) << "nothing is read after the 1000th key";
    }
  }
}

// The running sum wraps in 32 bits, and the remainder by 997 keeps the sign of the sum.
TEST(FilesKeys, HashCount) {
  struct Case {
    std::vector<std::int32_t> keys;
    std::int32_t hash;
  };
  const Case cases[] = {
      {{}, 0},
      {{996}, 996},
      {{997}, 0},
      {{12345, 1000000000, 2000000001, 271828}, 110},
      {{500, 497, 997, 1994}, 0},  // the sum is a multiple of 997
      // 2147483647 mod 997 = 482; 482 + 2147483647 wraps to -2147483167, remainder -2; then -1
      {{2147483647, 2147483647, 1}, -1},
      // -1 + -2147483648 wraps to 2147483647, remainder 482
      {{-1, INT32_MIN}, 482},
      {{INT32_MIN, -1}, -484},
      {{996, 1, -1}, -1},   // 996, 0, -1
      {{996, -1, 1}, 996},  // the same keys, another order: 996, 995, 996
      {{1, 1, -200}, -198},
      {{-5}, -5},
      {{-998}, -1},
      {{-997, 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    EXPECT_EQ(hash_count(bank_of(c.keys)), c.hash);
  }
}

TEST(FilesKeys, RefusalTexts) {
  EXPECT_EQ(too_few_keys_text(0), "ONLY 0 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE");
  EXPECT_EQ(too_few_keys_text(1), "ONLY 1 KEY FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE");
  EXPECT_EQ(too_few_keys_text(2), "ONLY 2 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE");
}

}  // namespace
}  // namespace mv5::files
