#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "cipher/transposition.h"
#include "notice_recorder.h"

namespace mv5::cipher {
namespace {

KeyBank bank_of(std::initializer_list<std::int32_t> keys) {
  KeyBank bank;
  for (std::int32_t k : keys) bank.KEYS[++bank.NSIZE] = k;
  return bank;
}

bool same_keys(const KeyBank& x, const KeyBank& y) {
  return x.NSIZE == y.NSIZE && std::equal(x.KEYS, x.KEYS + kMaxKeys + 1, y.KEYS);
}

// Number of draws (0..limit) that take `from` to `to`, or -1 when none does. The bank moves on
// the same way whatever the range, so draws of every range are counted alike.
int draws_between(KeyBank from, const KeyBank& to, std::int16_t KIND, int limit) {
  NullNoticeSink null;
  std::int16_t R = 0;
  for (int n = 0; n <= limit; ++n) {
    if (same_keys(from, to)) return n;
    RANDJ1(from, 1, R, KIND, null);
  }
  return -1;
}

CipherSetup setup_for(char MODE, char TRANSP, std::int16_t LOCODE, std::int16_t HICODE,
                      std::int16_t NSHUF) {
  CipherSetup s;
  s.MODE = MODE;
  s.TRANSP = TRANSP;
  s.LOCODE = LOCODE;
  s.HICODE = HICODE;
  s.NRANGE = static_cast<std::int16_t>(HICODE - LOCODE + 1);
  s.NRANG2 = static_cast<std::int16_t>(2 * s.NRANGE);
  s.NSHUF = NSHUF;
  return s;
}

// One side of a run: the setup, the state that links its records, and its own key bank.
struct Side {
  CipherSetup setup;
  CipherState state;
  KeyBank bank;

  // Runs CIPREC on the first nchar characters of buffer; the rest stands beyond NCHAR.
  std::string run(std::string buffer, std::size_t nchar, NoticeSink& sink) {
    auto* line = reinterpret_cast<unsigned char*>(buffer.data());
    CIPREC(line, static_cast<std::int16_t>(nchar), setup, state, bank, sink);
    return buffer;
  }
  std::string run(const std::string& record, NoticeSink& sink) {
    return run(record, record.size(), sink);
  }
  std::string run(const std::string& record) {
    NullNoticeSink null;
    return run(record, record.size(), null);
  }
};

Side side(char MODE, char TRANSP, std::int16_t LOCODE, std::int16_t HICODE, std::int16_t NSHUF,
          std::int16_t KIND, const KeyBank& bank) {
  Side s{setup_for(MODE, TRANSP, LOCODE, HICODE, NSHUF), {}, bank};
  s.state.KIND = KIND;
  return s;
}

const KeyBank kBank = bank_of({20240604, 1234567, -7654321, 99999999, 31337, 2000000000});

TEST(CipherRecord, KnownAnswerOneCharacter) {
  // By hand, kind 3, keys 1, 65537, 196610, range 32..126 (NRANGE 95, NRANG2 190). A record of
  // one character does not call SHUFFL, so it makes one draw: the selector 1 -> 16807 chooses
  // p = 2, RANDJ4 on halves 1 and 1 gives p + q = 182 + 180 = 362, R = 362 mod 95 + 1 = 78.
  // Encoding 'A' (65): c = 33, s = 33 + 190 + 78 = 301, m = 301 mod 95 = 16, code 48 ('0').
  // Decoding '0': c = 16, s = 16 + 190 - 78 = 128, m = 33, code 65.
  const KeyBank bank = bank_of({1, 65537, 196610});
  Side enc = side('E', 'Y', 32, 126, 1, 3, bank);
  Side dec = side('D', 'Y', 32, 126, 1, 3, bank);
  EXPECT_EQ(enc.run("A"), "0");
  EXPECT_EQ(enc.state.R, 78);
  EXPECT_EQ(dec.run("0"), "A");
  EXPECT_EQ(dec.state.R, 78);
}

TEST(CipherRecord, KnownAnswerRecords) {
  // Kind 7 (folded to 2), TRANSP on, NSHUF 3, range 32..126. The keys include one with a zero
  // half (b), one with a zero half (a), a zero key and the modulus of RANDJ3. The coded text was
  // worked out apart from this code, from the same rules.
  const KeyBank bank = bank_of({123456789, -987654321, 42, 2147483647, 0, 65536});
  struct Row {
    std::string plain, coded;
  };
  const Row rows[] = {
      {"HELLO, WORLD", "06RT52rup$]n"},
      {"The quick brown fox", "C,b4lQaD+KVr<k#e5B="},
      {"HELLO, WORLD", "(.htJP!YlDAi"},
      {"x", "="},
      {"", ""},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       R"(^ pPT8(/!cq^'gk?O#"$(BHffbg1Ie[vt&18t]^OEkA -MWrVAz4?|Uz|fx>C-9V'T[}p7Ri|,pW{\s;)"},
  };
  const KeyBank final_bank =
      bank_of({2028121113, 769417029, 1370500619, 1756507622, 1356747118, 581771371});
  const std::vector<Seen> notices = {{Notice::kRandj2ResetB, 0, 0},
                                     {Notice::kRandj2ResetA, 0, 0},
                                     {Notice::kRandj1ZeroSeed, 5, 6},
                                     {Notice::kRandj2ResetA, 0, 0},
                                     {Notice::kRandj2ResetB, 0, 0}};
  for (char MODE : {'E', 'D'}) {
    SCOPED_TRACE(MODE);
    Side s = side(MODE, 'Y', 32, 126, 3, 7, bank);
    RecordingSink sink;
    for (const Row& row : rows) {
      const std::string& in = MODE == 'E' ? row.plain : row.coded;
      const std::string& out = MODE == 'E' ? row.coded : row.plain;
      EXPECT_EQ(s.run(in, sink), out);
    }
    EXPECT_EQ(s.state.KIND, 2);
    EXPECT_EQ(s.state.R, 18);
    EXPECT_TRUE(same_keys(s.bank, final_bank));
    EXPECT_EQ(sink.seen, notices);
  }
}

TEST(CipherRecord, EncodeThenDecodeRestoresRandomRecords) {
  struct Range {
    std::int16_t lo, hi;
  };
  // Ranges that hold neither 10 nor 13, from one code to all codes above 13.
  const Range ranges[] = {{32, 126}, {65, 90}, {0, 9}, {14, 255}, {11, 12}, {200, 200}, {48, 57}};
  std::mt19937 rng(1986);
  std::uniform_int_distribution<std::int32_t> any_key(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  for (int config = 0; config < 120; ++config) {
    const Range range = ranges[config % std::size(ranges)];
    const auto KIND = static_cast<std::int16_t>(pick(0, 9));
    const char TRANSP = pick(0, 1) ? 'Y' : 'N';
    const auto NSHUF = static_cast<std::int16_t>(pick(1, 20) * (pick(0, 4) == 0 ? -1 : 1));
    KeyBank bank;
    bank.NSIZE = static_cast<std::int16_t>(pick(3, 12));
    for (int i = 1; i <= bank.NSIZE; ++i) {
      const int special = pick(0, 15);
      bank.KEYS[i] = special == 0 ? 0 : special == 1 ? 2147483647 : any_key(rng);
    }
    SCOPED_TRACE(testing::Message()
                 << "config " << config << ": range " << range.lo << ".." << range.hi << " KIND "
                 << KIND << " TRANSP " << TRANSP << " NSHUF " << NSHUF << " NSIZE " << bank.NSIZE);
    // 63 comes back for codes outside the range only when 63 is in it.
    const bool question_in_range = range.lo <= 63 && 63 <= range.hi;
    Side enc = side('E', TRANSP, range.lo, range.hi, NSHUF, KIND, bank);
    Side dec = side('D', TRANSP, range.lo, range.hi, NSHUF, KIND, bank);
    int length = 0;
    for (int record = 0; record < 40; ++record) {
      // Runs of equal length, so that the reshuffle interval matters, and lengths up to the
      // longest coded record.
      if (pick(0, 2) != 0) length = pick(0, 6) == 0 ? pick(0, kLineSize) : pick(0, 80);
      std::string plain(static_cast<std::size_t>(length), ' ');
      std::string expected = plain;
      for (int j = 0; j < length; ++j) {
        int c = pick(range.lo, range.hi);
        int back = c;
        if (question_in_range && pick(0, 20) == 0) {
          do c = pick(0, 255);
          while (c == 10 || c == 13 || (c >= range.lo && c <= range.hi));
          back = 63;
        }
        plain[j] = static_cast<char>(c);
        expected[j] = static_cast<char>(back);
      }
      // Positions past NCHAR must never move.
      const std::string tail = "\x01\x02tail";
      NullNoticeSink null;
      std::string coded = enc.run(plain + tail, plain.size(), null);
      ASSERT_EQ(coded.substr(plain.size()), tail);
      coded.resize(plain.size());
      for (char ch : coded) {
        const int c = static_cast<unsigned char>(ch);
        ASSERT_TRUE(c >= range.lo && c <= range.hi) << c;
      }
      std::string decoded = dec.run(coded + tail, coded.size(), null);
      ASSERT_EQ(decoded.substr(coded.size()), tail);
      decoded.resize(coded.size());
      ASSERT_EQ(decoded, expected) << "record " << record;
      ASSERT_TRUE(same_keys(enc.bank, dec.bank));
      ASSERT_EQ(enc.state.KIND, dec.state.KIND);
      ASSERT_EQ(enc.state.R, dec.state.R);
    }
    // KIND above 3 was folded by the first draw, on both sides alike.
    EXPECT_EQ(enc.state.KIND, KIND > 3 ? KIND % 3 + 1 : KIND);
  }
}

TEST(CipherRecord, DrawsPerRecord) {
  // NSHUF 2, range 32..126: first the NCHAR draws of a reshuffle when there is one, then one
  // draw per position up to the first code 13 or 10. Codes outside the range still cost a draw.
  struct Row {
    std::string record;
    int draws;
  };
  const Row rows[] = {
      {"", 0},             // no SHUFFL, no pass
      {"A", 1},            // no SHUFFL for one character
      {"AB", 2 + 2},       // first call of the run: reshuffle
      {"CD", 2},           // second call of a run of length 2
      {"EF", 2 + 2},       // third: 2 is a multiple of NSHUF
      {"ABC\nXY", 6 + 3},  // a change of length reshuffles; the pass stops at the line feed
      {"\rABCDE", 0},      // second call of the run; the pass stops at once
      {std::string("A\tB\xff\x00"
                   "D",
                   6),
       6 + 6},        // third call; codes outside the range
      {"Q", 1},       // does not end the run of length 6
      {"xyzxyz", 6},  // fourth call of the run
  };
  // A decoder with TRANSP on exchanges positions before its pass, which moves the line ends of
  // these made-up records; real coded records have their line ends moved back (see below).
  struct Mode {
    char MODE, TRANSP;
  };
  for (Mode mode : {Mode{'E', 'N'}, Mode{'E', 'Y'}, Mode{'D', 'N'}}) {
    for (const std::int16_t kind : std::initializer_list<std::int16_t>{1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << mode.MODE << mode.TRANSP << " KIND " << kind);
      Side s = side(mode.MODE, mode.TRANSP, 32, 126, 2, kind, kBank);
      for (const Row& row : rows) {
        const KeyBank before = s.bank;
        s.run(row.record);
        EXPECT_EQ(draws_between(before, s.bank, s.state.KIND, 20), row.draws)
            << testing::PrintToString(row.record);
      }
    }
  }
}

TEST(CipherRecord, LineFeedEndsThePassAndStaysUncoded) {
  const std::string plain = "ABCD\nEFGHIJK";
  ASSERT_EQ(plain.size(), 12u);
  for (char TRANSP : {'N', 'Y'}) {
    SCOPED_TRACE(TRANSP);
    Side enc = side('E', TRANSP, 32, 126, 4, 2, kBank);
    Side dec = side('D', TRANSP, 32, 126, 4, 2, kBank);
    const KeyBank before = enc.bank;
    std::string coded = enc.run(plain);
    // 12 draws of the first reshuffle, then positions 1 to 4.
    EXPECT_EQ(draws_between(before, enc.bank, 2, 40), 12 + 4);
    // With the exchange undone, positions 5 to 12 stand uncoded.
    if (TRANSP == 'Y') SWAPLN(enc.state.trans, reinterpret_cast<unsigned char*>(coded.data()), 12);
    EXPECT_EQ(coded.substr(4), plain.substr(4));
    EXPECT_NE(coded.substr(0, 4), plain.substr(0, 4));
    if (TRANSP == 'Y') SWAPLN(enc.state.trans, reinterpret_cast<unsigned char*>(coded.data()), 12);
    EXPECT_EQ(dec.run(coded), plain);
    EXPECT_TRUE(same_keys(enc.bank, dec.bank));
  }
}

TEST(CipherRecord, CodesOutsideTheRangeComeBackAsTheirStandIn) {
  struct Row {
    std::int16_t lo, hi;
    std::string plain, decoded;
  };
  const Row rows[] = {
      // A tab is below 32..126: encoded as if it were 63, decoded as a question mark.
      {32, 126, "A\tB", "A?B"},
      {32, 126, std::string("\x7f\xff\x00z", 4), "???z"},
      // A blank is below 65..90 and so is 63: decoding gives 65 + (63 - 65 + 52) mod 26 = 89, Y.
      {65, 90, "HELLO WORLD", "HELLOYWORLD"},
  };
  for (char TRANSP : {'N', 'Y'}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << TRANSP << " " << row.plain);
      Side enc = side('E', TRANSP, row.lo, row.hi, 3, 3, kBank);
      Side enc_mark = side('E', TRANSP, row.lo, row.hi, 3, 3, kBank);
      Side dec = side('D', TRANSP, row.lo, row.hi, 3, 3, kBank);
      const std::string coded = enc.run(row.plain);
      // Outside the range, every code is coded exactly as 63 would be.
      std::string as_63 = row.plain;
      for (char& ch : as_63) {
        const int c = static_cast<unsigned char>(ch);
        if (c < row.lo || c > row.hi) ch = '?';
      }
      EXPECT_EQ(enc_mark.run(as_63), coded);
      EXPECT_EQ(dec.run(coded), row.decoded);
    }
  }
}

TEST(CipherRecord, DamagedCodedCharacterCostsItsDrawAndNothingElse) {
  const std::string records[] = {"FIRST RECORD", "SECOND ONE", "THIRD"};
  Side enc = side('E', 'Y', 32, 126, 1, 2, kBank);
  Side dec = side('D', 'Y', 32, 126, 1, 2, kBank);
  std::string coded[3];
  for (int i = 0; i < 3; ++i) coded[i] = enc.run(records[i]);
  // Replace one coded character of the first record by a code outside the range.
  std::string damaged = coded[0];
  damaged[3] = '\x05';
  const std::string decoded = dec.run(damaged);
  int differing = 0;
  for (std::size_t j = 0; j < decoded.size(); ++j) differing += decoded[j] != records[0][j];
  EXPECT_EQ(differing, 1);
  EXPECT_EQ(dec.run(coded[1]), records[1]);
  EXPECT_EQ(dec.run(coded[2]), records[2]);
}

TEST(CipherRecord, EncoderSubstitutesFirstAndTransposesLast) {
  // The same draws with and without TRANSP: the transposed coded record is the plain coded
  // record with SWAPLN applied under the table of that record.
  const std::string records[] = {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "xy", "The end."};
  Side with = side('E', 'Y', 32, 126, 2, 1, kBank);
  Side without = side('E', 'N', 32, 126, 2, 1, kBank);
  Side lower = side('E', 'y', 32, 126, 2, 1, kBank);  // only the upper-case letter is on
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    const std::string transposed = with.run(record);
    std::string expected = without.run(record);
    EXPECT_EQ(lower.run(record), expected);
    SWAPLN(with.state.trans, reinterpret_cast<unsigned char*>(expected.data()),
           static_cast<std::int16_t>(expected.size()));
    EXPECT_EQ(transposed, expected);
  }
}

TEST(CipherRecord, EmptyRangeLeavesTheRecordAlone) {
  Side s = side('E', 'Y', 100, 99, 1, 1, kBank);
  EXPECT_EQ(s.run("ABC"), "ABC");
  EXPECT_TRUE(same_keys(s.bank, kBank));
}

}  // namespace
}  // namespace mv5::cipher
