// The fast record cipher against CIPREC, record by record: the transformed record, the key
// bank, KIND, R, the position table with its counters, and every notice in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "notice_recorder.h"

namespace mv5::cipher {
namespace {

struct Case {
  const char* name;
  std::int16_t KIND;
  char TRANSP;
  std::int16_t LOCODE, HICODE, NSHUF;
  std::vector<std::int32_t> keys;
  int records;
  int max_length;  // records of 0..max_length characters
  int equal_runs;  // 0: random lengths; n: runs of n records of one length
};

// A case by its name in test listings and failures, not as a dump of its bytes (which hold heap
// addresses).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr std::int32_t kTop = 2147483647;

// Keys that meet every reset: zero, negative, the modulus, zero halves, halves equal to the
// moduli of RANDJ4, negative halves, a half of -32768.
const std::vector<std::int32_t> kResetting = {0,
                                              -5,
                                              kTop,
                                              65536 * 7,
                                              12345,
                                              32749 + 65536 * 3,
                                              -1,
                                              1 + 65536 * 32717,
                                              static_cast<std::int32_t>(0x8000FFFFu),
                                              1,
                                              static_cast<std::int32_t>(0x80008000u),
                                              99991,
                                              314159};
// Keys whose halves are all non-zero, many of them negative: a bank that kind 2 draws from its
// tables from the first record on.
const std::vector<std::int32_t> kNegativeHalves = {-1,
                                                   static_cast<std::int32_t>(0x80008000u),
                                                   static_cast<std::int32_t>(0x8000FFFFu),
                                                   static_cast<std::int32_t>(0xFFFF0001u),
                                                   static_cast<std::int32_t>(0x7FFF8001u),
                                                   static_cast<std::int32_t>(0x80037FFFu),
                                                   0x00010001,
                                                   0x7FFF7FFF};
const std::vector<std::int32_t> kPlain = {1234567891, 987654321, 555555555,  2000000001,
                                          31415926,   27182818,  1618033988, 141421356};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 2, 3, 0, -4, 4, 8, 9}) {
    for (char transp : {'Y', 'N'}) {
      out.push_back({"plain keys", kind, transp, 32, 126, 7, kPlain, 3000, 80, 0});
    }
    out.push_back({"resetting keys", kind, 'Y', 32, 126, 3, kResetting, 1500, 80, 0});
    out.push_back({"negative halves", kind, 'Y', 32, 126, 5, kNegativeHalves, 1500, 80, 0});
  }
  for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 2, 3}) {
    // The stand-in 63 below the range, above it, and a range holding codes 10 and 13.
    out.push_back({"range 65..90", kind, 'Y', 65, 90, 1, kPlain, 1500, 80, 0});
    out.push_back({"range 32..50", kind, 'Y', 32, 50, 2, kPlain, 1500, 80, 0});
    out.push_back({"range 100..110", kind, 'Y', 100, 110, 2, kPlain, 1000, 80, 0});
    out.push_back({"range 0..255", kind, 'Y', 0, 255, 5, kPlain, 1500, 200, 0});
    out.push_back({"range 7..7", kind, 'N', 7, 7, 1, kPlain, 500, 80, 0});
    out.push_back({"three keys", kind, 'Y', 32, 126, 7, {11, 22, 33}, 1500, 80, 0});
    out.push_back({"NSHUF 0", kind, 'Y', 32, 126, 0, kPlain, 500, 80, 0});
    out.push_back({"NSHUF -3", kind, 'Y', 32, 126, -3, kPlain, 500, 80, 0});
    out.push_back({"long coded records", kind, 'Y', 14, 255, 4, kPlain, 300, 512, 0});
    // Past the 10000th record of a run of equal length.
    out.push_back({"equal lengths", kind, 'Y', 32, 126, 7, kPlain, 25000, 12, 12000});
  }
  return out;
}

KeyBank bank_of(const std::vector<std::int32_t>& keys) {
  KeyBank bank;
  for (std::int32_t k : keys) bank.KEYS[++bank.NSIZE] = k;
  return bank;
}

void expect_same_state(const CipherState& a, const CipherState& b, const KeyBank& ka,
                       const KeyBank& kb) {
  ASSERT_TRUE(std::equal(ka.KEYS, ka.KEYS + kMaxKeys + 1, kb.KEYS));
  ASSERT_EQ(a.KIND, b.KIND);
  ASSERT_EQ(a.R, b.R);
  ASSERT_EQ(a.trans.SHCNT, b.trans.SHCNT);
  ASSERT_EQ(a.trans.SHLEN, b.trans.SHLEN);
  ASSERT_EQ(a.trans.R, b.trans.R);
  ASSERT_TRUE(std::equal(a.trans.POSTAB, a.trans.POSTAB + kLineSize + 1, b.trans.POSTAB));
}

// One test per case, so that the cases run side by side.
class FastpathCipherCase : public ::testing::TestWithParam<Case> {};

TEST_P(FastpathCipherCase, TransformsEveryRecordAsCiprecDoes) {
  const Case& c = GetParam();
  for (char MODE : {'E', 'D'}) {
    SCOPED_TRACE(std::string(c.name) + " KIND " + std::to_string(c.KIND) + " TRANSP " + c.TRANSP +
                 " MODE " + MODE);
    CipherSetup setup;
    setup.MODE = MODE;
    setup.TRANSP = c.TRANSP;
    setup.LOCODE = c.LOCODE;
    setup.HICODE = c.HICODE;
    setup.NRANGE = static_cast<std::int16_t>(c.HICODE - c.LOCODE + 1);
    setup.NRANG2 = static_cast<std::int16_t>(2 * setup.NRANGE);
    setup.NSHUF = c.NSHUF;
    KeyBank ref_bank = bank_of(c.keys);
    KeyBank fast_bank = ref_bank;
    ASSERT_TRUE(FastCipher::serves(setup, fast_bank));
    CipherState ref_state;
    ref_state.KIND = c.KIND;
    CipherState fast_state = ref_state;
    RecordingSink ref_sink, fast_sink;
    FastCipher fast(setup, fast_state, fast_bank, fast_sink);

    std::mt19937 rng(static_cast<unsigned>(c.KIND * 131 + c.LOCODE * 7 + MODE));
    int length = 0;
    for (int rec = 0; rec < c.records; ++rec) {
      if (c.equal_runs == 0 || rec % c.equal_runs == 0) {
        length = static_cast<int>(rng() % static_cast<unsigned>(c.max_length + 1));
      }
      unsigned char a[kLineSize], b[kLineSize];
      for (int i = 0; i < kLineSize; ++i) {
        // Mostly codes of the range, some outside it, now and then 10 or 13.
        const auto pick = static_cast<unsigned>(rng() % 100);
        int code =
            pick < 90 ? c.LOCODE +
                            static_cast<int>(rng() % static_cast<unsigned>(c.HICODE - c.LOCODE + 1))
                      : static_cast<int>(rng() % 256);
        if (pick == 99 && rng() % 8 == 0) code = rng() % 2 != 0 ? 10 : 13;
        a[i] = static_cast<unsigned char>(code);
      }
      std::memcpy(b, a, sizeof a);
      const auto NCHAR = static_cast<std::int16_t>(length);
      CIPREC(a, NCHAR, setup, ref_state, ref_bank, ref_sink);
      fast.transform(b, NCHAR);
      ASSERT_EQ(std::string(a, a + kLineSize), std::string(b, b + kLineSize)) << "record " << rec;
      ASSERT_EQ(ref_sink.seen.size(), fast_sink.seen.size()) << "record " << rec;
      ASSERT_TRUE(ref_sink.seen == fast_sink.seen) << "record " << rec;
      expect_same_state(ref_state, fast_state, ref_bank, fast_bank);
      if (HasFatalFailure()) return;
    }
    if (c.keys == kResetting) {
      EXPECT_FALSE(ref_sink.seen.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fastpath, FastpathCipherCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return "case" + std::to_string(param.index);
                         });

// Records of the given lengths through CIPREC and the fast cipher side by side, both directions:
// mostly codes of the range (records without codes below 14 take the draws in lanes where the
// processor has them), some outside it, now and then a 10 or a 13.
// Adds the notices seen to *notices.
void expect_as_ciprec(const char* what, std::int16_t KIND, char TRANSP, std::int16_t LOCODE,
                      std::int16_t HICODE, const std::vector<std::int32_t>& keys,
                      const std::vector<int>& lengths, std::size_t* notices = nullptr) {
  for (char MODE : {'E', 'D'}) {
    SCOPED_TRACE(std::string(what) + " KIND " + std::to_string(KIND) + " TRANSP " + TRANSP +
                 " range " + std::to_string(LOCODE) + ".." + std::to_string(HICODE) + " MODE " +
                 MODE);
    CipherSetup setup;
    setup.MODE = MODE;
    setup.TRANSP = TRANSP;
    setup.LOCODE = LOCODE;
    setup.HICODE = HICODE;
    setup.NRANGE = static_cast<std::int16_t>(HICODE - LOCODE + 1);
    setup.NRANG2 = static_cast<std::int16_t>(2 * setup.NRANGE);
    setup.NSHUF = 3;
    KeyBank ref_bank = bank_of(keys);
    KeyBank fast_bank = ref_bank;
    CipherState ref_state;
    ref_state.KIND = KIND;
    CipherState fast_state = ref_state;
    RecordingSink ref_sink, fast_sink;
    FastCipher fast(setup, fast_state, fast_bank, fast_sink);
    std::mt19937 rng(static_cast<unsigned>(KIND * 977 + LOCODE * 31 + HICODE + MODE));
    for (std::size_t rec = 0; rec < lengths.size(); ++rec) {
      unsigned char a[kLineSize], b[kLineSize];
      for (unsigned char& code : a) {
        const auto pick = static_cast<unsigned>(rng() % 100);
        int c = pick < 95 ? LOCODE + static_cast<int>(rng() % static_cast<unsigned>(setup.NRANGE))
                          : static_cast<int>(rng() % 256);
        if (pick == 99 && rng() % 8 == 0) c = rng() % 2 != 0 ? 10 : 13;
        code = static_cast<unsigned char>(c);
      }
      std::memcpy(b, a, sizeof a);
      const auto NCHAR = static_cast<std::int16_t>(lengths[rec]);
      CIPREC(a, NCHAR, setup, ref_state, ref_bank, ref_sink);
      fast.transform(b, NCHAR);
      ASSERT_EQ(std::string(a, a + kLineSize), std::string(b, b + kLineSize))
          << "record " << rec << " of " << NCHAR;
      ASSERT_TRUE(ref_sink.seen == fast_sink.seen) << "record " << rec;
      expect_same_state(ref_state, fast_state, ref_bank, fast_bank);
      if (::testing::Test::HasFatalFailure()) return;
      if (notices != nullptr) *notices += ref_sink.seen.size();
      ref_sink.seen.clear();
      fast_sink.seen.clear();
    }
  }
}

// n keys of 1..2^31-2, counted from a start with a step, so that no two are alike.
std::vector<std::int32_t> keys_of(int n, std::uint32_t start) {
  std::vector<std::int32_t> keys;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
    keys.push_back(static_cast<std::int32_t>((start + i * 7654321u) % 2147483646u + 1));
  }
  return keys;
}

TEST(FastpathCipher, EveryLengthOfRecordAsCiprecDoes) {
  // Every length 0..512 twice (the second round through a bank that every key has used), over
  // banks of 3 keys, of 9 keys (eight generator keys, the most the lanes count a key a lane),
  // of 10, of 999, and one that meets every reset.
  std::vector<int> lengths;
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n <= kLineSize; ++n) lengths.push_back(n);
  }
  const std::vector<std::pair<const char*, std::vector<std::int32_t>>> banks = {
      {"3 keys", {11, 22, 33}},       {"9 keys", keys_of(9, 1000003)},
      {"10 keys", keys_of(10, 77)},   {"999 keys", keys_of(kMaxKeys, 12345)},
      {"resetting keys", kResetting},
  };
  for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 2, 3, 7}) {
    for (const auto& [what, keys] : banks) {
      for (char transp : {'Y', 'N'}) {
        std::size_t notices = 0;
        expect_as_ciprec(what, kind, transp, 32, 126, keys, lengths, &notices);
        if (HasFatalFailure()) return;
        if (keys == kResetting) {
          EXPECT_NE(notices, 0u) << kind;
        }
      }
    }
  }
}

// n keys whose halves are both 1..32716, below the moduli of RANDJ4: a bank that kinds 1 and 3
// draw from in lanes from the first record on.
std::vector<std::int32_t> reduced_keys_of(int n, std::uint32_t start) {
  std::vector<std::int32_t> keys;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
    const std::uint32_t a = 1 + (start + i * 7919u) % 32716u;
    const std::uint32_t b = 1 + (start * 3u + i * 104729u) % 32716u;
    keys.push_back(static_cast<std::int32_t>((b << 16) | a));
  }
  return keys;
}

TEST(FastpathCipher, EveryBankSizeAroundTheLanesAsCiprecDoes) {
  // Banks of 2 to 10 generator keys (the lanes hold up to eight keys in one vector and count four
  // bits a key), over records of the lengths around a step of eight draws and of sixteen codes,
  // a reshuffle's draws ending inside a step or on its edge, and long records whose counts pass
  // fifteen a key. The ranges of 11, 15, 30 and 63 codes, and the records of 11, 15, 22 and 30,
  // are among those whose remainders kind 3's lanes find from a quotient one too large.
  std::vector<int> lengths;
  for (int round = 0; round < 3; ++round) {
    for (int n : {0,  1,  2,  3,  7,  8,  9,  11,  15,  16,  17, 22, 23, 24,
                  25, 30, 31, 32, 33, 80, 81, 255, 511, 512, 4,  5,  6}) {
      lengths.push_back(n);
    }
  }
  const std::pair<std::int16_t, std::int16_t> ranges[] = {{32, 126}, {0, 255}, {60, 70},
                                                          {50, 64},  {40, 69}, {20, 82}};
  for (int generators = 2; generators <= 10; ++generators) {
    const auto start = 4242u + static_cast<std::uint32_t>(generators);
    for (const auto& keys :
         {keys_of(generators + 1, start), reduced_keys_of(generators + 1, start)}) {
      for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 3}) {
        for (char transp : {'Y', 'N'}) {
          const std::string what = std::to_string(generators) + " generator keys";
          for (const auto& [LOCODE, HICODE] : ranges) {
            expect_as_ciprec(what.c_str(), kind, transp, LOCODE, HICODE, keys, lengths);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST(FastpathCipher, EveryWidthOfRangeAsCiprecDoes) {
  // Ranges of every width 1..256, the stand-in 63 inside some and outside others; records of
  // lengths up to 512, and a bank of few keys and one of many.
  std::vector<int> lengths;
  lengths.reserve(24);
  for (int i = 0; i < 24; ++i) lengths.push_back((i * 97 + 5) % (kLineSize + 1));
  for (int width = 1; width <= 256; ++width) {
    const auto LOCODE = static_cast<std::int16_t>(width * 37 % (257 - width));
    const auto HICODE = static_cast<std::int16_t>(LOCODE + width - 1);
    for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 3}) {
      expect_as_ciprec("width", kind, 'Y', LOCODE, HICODE,
                       width % 2 == 0 ? kPlain : keys_of(40, 99), lengths);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FastpathCipher, Kind2DrawsEveryHalfAsRandj2Does) {
  // A kind-2 bank without zero halves is drawn from tables indexed by each half's 16 bits:
  // every pattern 1..65535 in each half, negative ones among them, on the first draw of a
  // one-character record (both generator keys alike, so whichever is chosen draws it).
  CipherSetup setup;
  setup.MODE = 'E';
  for (const std::int16_t LOCODE : std::initializer_list<std::int16_t>{32, 0}) {
    setup.LOCODE = LOCODE;
    setup.NRANGE = static_cast<std::int16_t>(setup.HICODE - LOCODE + 1);
    setup.NRANG2 = static_cast<std::int16_t>(2 * setup.NRANGE);
    KeyBank ref_bank = bank_of({1234567, 0x10001, 0x10001});
    KeyBank fast_bank = ref_bank;
    CipherState ref_state, fast_state;
    ref_state.KIND = fast_state.KIND = 2;
    RecordingSink ref_sink, fast_sink;
    FastCipher fast(setup, fast_state, fast_bank, fast_sink);
    for (int high = 0; high < 2; ++high) {
      for (std::uint32_t h = 1; h < 65536; ++h) {
        const std::uint32_t other = h * 7919 % 65535 + 1;
        const std::uint32_t u = high != 0 ? (h << 16) | other : (other << 16) | h;
        for (KeyBank* bank : {&ref_bank, &fast_bank}) {
          bank->KEYS[2] = bank->KEYS[3] = static_cast<std::int32_t>(u);
        }
        unsigned char a[1] = {'a'}, b[1] = {'a'};
        CIPREC(a, 1, setup, ref_state, ref_bank, ref_sink);
        fast.transform(b, 1);
        ASSERT_EQ(a[0], b[0]) << std::hex << u;
        ASSERT_TRUE(std::equal(ref_bank.KEYS, ref_bank.KEYS + 4, fast_bank.KEYS)) << std::hex << u;
        ASSERT_EQ(ref_state.R, fast_state.R) << std::hex << u;
      }
    }
    EXPECT_TRUE(ref_sink.seen.empty());
    EXPECT_TRUE(fast_sink.seen.empty());
  }
}

TEST(FastpathCipher, ABankPutBackFromAnEarlierStateIsLookedAtAgain) {
  // A search puts back the state a run had before its first records, where some keys still
  // need their first use to reduce them (halves above 32767, the modulus itself), after the fast
  // cipher has found the bank clean. Told of it, it draws as CIPREC does from there.
  for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 2, 3}) {
    SCOPED_TRACE("KIND " + std::to_string(kind));
    CipherSetup setup;
    setup.MODE = 'D';
    setup.TRANSP = 'Y';
    setup.LOCODE = 32;
    setup.HICODE = 126;
    setup.NRANGE = 95;
    setup.NRANG2 = 190;
    setup.NSHUF = 3;
    const KeyBank start = bank_of({1234567891, static_cast<std::int32_t>(0x9F3A8001u), kTop - 1,
                                   static_cast<std::int32_t>(0xC0017FFEu), 2000000001, 99991});
    CipherState begun;
    begun.KIND = kind;
    KeyBank fast_bank = start;
    CipherState fast_state = begun;
    RecordingSink fast_sink, ref_sink;
    FastCipher fast(setup, fast_state, fast_bank, fast_sink);
    unsigned char line[kLineSize];
    for (int rec = 0; rec < 600; ++rec) {
      std::memset(line, 'e', sizeof line);
      fast.transform(line, static_cast<std::int16_t>(20 + rec % 40));
    }
    fast_bank = start;
    fast_state = begun;
    fast.bank_replaced();
    KeyBank ref_bank = start;
    CipherState ref_state = begun;
    for (int rec = 0; rec < 50; ++rec) {
      unsigned char a[kLineSize], b[kLineSize];
      std::memset(a, 'A' + rec % 26, sizeof a);
      std::memcpy(b, a, sizeof a);
      const auto NCHAR = static_cast<std::int16_t>(30 + rec % 50);
      CIPREC(a, NCHAR, setup, ref_state, ref_bank, ref_sink);
      fast.transform(b, NCHAR);
      ASSERT_EQ(std::string(a, a + kLineSize), std::string(b, b + kLineSize)) << "record " << rec;
      expect_same_state(ref_state, fast_state, ref_bank, fast_bank);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FastpathCipher, ServesOnlyWhatItCanDoExactly) {
  CipherSetup setup;
  KeyBank bank = bank_of({1, 2, 3});
  EXPECT_TRUE(FastCipher::serves(setup, bank));
  KeyBank two = bank_of({1, 2});
  EXPECT_FALSE(FastCipher::serves(setup, two));
  CipherSetup wide = setup;
  wide.LOCODE = -1;
  wide.NRANGE = static_cast<std::int16_t>(wide.HICODE - wide.LOCODE + 1);
  wide.NRANG2 = static_cast<std::int16_t>(2 * wide.NRANGE);
  EXPECT_FALSE(FastCipher::serves(wide, bank));
  CipherSetup underived = setup;
  underived.NRANGE = 0;
  EXPECT_FALSE(FastCipher::serves(underived, bank));
  CipherSetup other_mode = setup;
  other_mode.MODE = 'X';
  EXPECT_FALSE(FastCipher::serves(other_mode, bank));
}

}  // namespace
}  // namespace mv5::cipher
