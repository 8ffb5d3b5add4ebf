// The key bank through the dialogue: the ten-column key field at the keyboard and in a key
// file, the hash count in the header, the limits of the bank, and the end of console input while
// keys are typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue_support.h"

using namespace mv5test;

namespace {

const std::string kPlain = "Keys stand right-aligned in ten columns.\r\n\r\nx\r\n";
const std::string kName = "File name missing or blank - Please enter name ";
const std::string kStop = "Stop - Program terminated.";
const std::vector<std::int32_t> kOtherKeys = {987654321, 555555555, 31415926};

Settings keyboard() {
  Settings s;
  s.KEYFIL = "N";
  return s;
}

// Encode plain.txt with the keys typed as given (then a zero); the coded file, or "" on failure.
Outcome encode_typed(const std::vector<std::string>& keys, std::string* coded) {
  Dialogue d(keyboard());
  d.dir.write("plain.txt", kPlain);
  std::vector<std::string> answers = {""};
  answers.insert(answers.end(), keys.begin(), keys.end());
  answers.insert(answers.end(), {"0", "E", "plain.txt", "coded.mv5"});
  Outcome o = d.answer(answers);
  if (coded) *coded = d.dir.exists("coded.mv5") ? d.dir.read("coded.mv5") : "";
  return o;
}

// Encode plain.txt with a key file of these bytes.
Outcome encode_with_key_file(const std::string& keys, std::string* coded, Settings s = {}) {
  Dialogue d(s);
  d.dir.write("plain.txt", kPlain);
  d.dir.write("keys.txt", keys);
  Outcome o = d.encode();
  if (coded) *coded = d.dir.exists("coded.mv5") ? d.dir.read("coded.mv5") : "";
  return o;
}

// A key typed at the keyboard counts blanks as zeros, its last digit in column 10: the same
// coded file comes out as with the key's value right-aligned in a key file.
TEST(DialogueKeys, TypedKeyFieldReadsRightAligned) {
  struct Case {
    const char* typed;
    std::int32_t value;
  };
  const Case cases[] = {
      {"1", 1000000000},
      {"2", 2000000000},
      {"21", 2100000000},
      {"    123456", 123456},
      {"  00000042", 42},
      {"     +4242", 4242},
      {"123456789012", 1234567890},  // the columns after the tenth are ignored
      {"12 4", 1204000000},          // an inner blank is a zero too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> typed = {c.typed};
    std::vector<std::int32_t> values = {c.value};
    for (std::int32_t k : kOtherKeys) {
      typed.push_back(typed_key(k));
      values.push_back(k);
    }
    std::string by_keyboard, by_file;
    Outcome k = encode_typed(typed, &by_keyboard);
    ASSERT_EQ(k.status, 0) << k.out;
    Outcome f = encode_with_key_file(key_file(values), &by_file);
    ASSERT_EQ(f.status, 0) << f.out;
    EXPECT_EQ(by_keyboard, by_file);
  }
}

// A digit from 3 to 9 typed from column 1 becomes a ten-digit number beyond 32 bits: the
// conversion error, reported at that read, status 2, and no output.
TEST(DialogueKeys, TypedKeyThatIsNoUsableNumberEndsWithTheConversionError) {
  for (const char* typed : {"3", "4", "5", "6", "7", "8", "9", "22", "x", "         -"}) {
    SCOPED_TRACE(typed);
    Dialogue d(keyboard());
    d.dir.write("plain.txt", kPlain);
    const Snapshot before = snapshot(d.dir);
    std::vector<std::string> lines;
    Outcome o = d.answer({"", "        77", typed, "0", "E", "plain.txt", "coded.mv5"});
    ASSERT_TRUE(ended_with_error_report(o, "Data format", "console", 1274, &lines));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "+........+");
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(snapshot(d.dir), before);
  }
}

// In a key file, "21" alone on a line is 2100000000; "22" does not fit 32 bits. Every line is a
// key, zero and negative values included.
TEST(DialogueKeys, KeyFileLinesReadRightAligned) {
  std::string from_short, from_full;
  ASSERT_EQ(encode_with_key_file("21\r\n" + key_file(kOtherKeys), &from_short).status, 0);
  ASSERT_EQ(encode_with_key_file(key_file({2100000000}) + key_file(kOtherKeys), &from_full).status,
            0);
  EXPECT_EQ(from_short, from_full);

  Dialogue d;
  d.dir.write("keys.txt", key_file(kOtherKeys) + "22\r\n");
  d.dir.write("plain.txt", kPlain);
  const Snapshot before = snapshot(d.dir);
  Outcome o = d.encode();
  EXPECT_TRUE(ended_with_error_report(o, "Data format", "keys.txt", 1274));
  EXPECT_EQ(snapshot(d.dir), before);

  std::string coded;
  Outcome z = encode_with_key_file(key_file({7, 0, -5}), &coded);
  ASSERT_EQ(z.status, 0) << z.out;
  EXPECT_NE(z.out.find("\r\nKEYS FOUND=   3\r\n"), std::string::npos);
  EXPECT_EQ(file_lines(coded)[0], " $MARVESK5 V6.2 APR-86;  HASHED=  2  $END HEADER");
}

// The hash count as the header carries it: a running sum in 32 bits that wraps, with a
// truncating remainder by 997 at each step, so negative keys can make it negative and the order
// of the keys can matter. With HASHCK other than "Y" it is 0.
TEST(DialogueKeys, HashCountInTheHeader) {
  struct Case {
    std::vector<std::int32_t> keys;
    const char* HASHCK;
    const char* hash;
  };
  const Case cases[] = {
      // 2147483647 mod 997 = 482; 482 + 2147483647 wraps to -2147483167, whose truncating
      // remainder is -2; then -2 + 1 = -1. Without the wrap it would be 965.
      {{2147483647, 2147483647, 1}, "Y", " -1"},
      {{996, 1, -1}, "Y", " -1"},  // 996, 0, -1
      {{996, -1, 1}, "Y", "996"},  // 996, 995, 996: the same keys in another order
      {{1, 1, -100}, "Y", "-98"},
      {{500, 497, 997, 1994}, "Y", "  0"},  // a sum that is a multiple of 997
      {{42, 1000, 2000}, "Y", " 51"},       // 42, 45, 51
      {{996, 1, -1}, "N", "  0"},
      {{996, 1, -1}, "y", "  0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + c.HASHCK);
    Settings s;
    s.HASHCK = c.HASHCK;
    std::string coded;
    Outcome o = encode_with_key_file(key_file(c.keys), &coded, s);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(file_lines(coded)[0],
              std::string(" $MARVESK5 V6.2 APR-86;  HASHED=") + c.hash + "  $END HEADER");
  }
}

// A hash count below -99 does not fit the header's three columns: encoding with a header is
// refused before anything is written; without a header, or when decoding, it is no problem here.
TEST(DialogueKeys, HashCountBelowMinus99IsRefusedWhenEncodingWithAHeader) {
  const std::string keys = key_file({1, 1, -200});  // 1, 2, -198
  Dialogue d;
  d.dir.write("keys.txt", keys);
  d.dir.write("plain.txt", kPlain);
  d.dir.write("coded.mv5", "what was here before\r\n");
  const Snapshot before = snapshot(d.dir);
  Outcome o = d.encode();
  EXPECT_EQ(last_lines(o.out, 4),
            (std::vector<std::string>{
                kName, "*** HASH COUNT        -198 DOES NOT FIT THE 3 COLUMNS OF THE HEADER",
                "    USE POSITIVE KEYS, OR SET LINE 6 OF \"config.mv5\" TO N", kStop}));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(snapshot(d.dir), before);

  Settings no_header;
  no_header.HEADER = "N";
  std::string coded;
  Outcome n = encode_with_key_file(keys, &coded, no_header);
  EXPECT_EQ(n.status, 0) << n.out;
  EXPECT_EQ(file_lines(coded).size(), 3u);
}

// The bank holds 999 keys: the 1000th, typed or in a key file, is refused when it is read.
TEST(DialogueKeys, ThousandthKeyIsRefused) {
  std::vector<std::string> typed;
  std::vector<std::int32_t> values;
  for (int i = 1; i <= 999; ++i) {
    typed.push_back(typed_key(1000 + i));
    values.push_back(1000 + i);
  }
  const std::string kTooMany =
      "*** TOO MANY KEYS: THE KEY BANK HOLDS AT MOST 999; USE A SHORTER KEY LIST";
  {
    Outcome o = encode_typed(typed, nullptr);
    EXPECT_EQ(o.status, 0) << last_lines(o.out, 5)[0];
    EXPECT_NE(o.out.find("\r\nKEYS FOUND= 999\r\n"), std::string::npos);
    Outcome f = encode_with_key_file(key_file(values), nullptr);
    EXPECT_EQ(f.status, 0);
    EXPECT_NE(f.out.find("\r\nKEYS FOUND= 999\r\n"), std::string::npos);
  }
  typed.push_back(typed_key(5));
  values.push_back(5);
  {
    std::string coded = "unchanged";
    Outcome o = encode_typed(typed, &coded);
    EXPECT_EQ(last_lines(o.out, 4), (std::vector<std::string>{"+........+", "", kTooMany, kStop}));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(coded, "");
  }
  {
    std::string coded = "unchanged";
    Outcome f = encode_with_key_file(key_file(values), &coded);
    EXPECT_EQ(last_lines(f.out, 3), (std::vector<std::string>{kName, kTooMany, kStop}));
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(coded, "");
  }
}

// A key file may hold fewer than three keys, which cannot be drawn from: refused right after
// the "KEYS FOUND=" line, status 1.
TEST(DialogueKeys, FewerThanThreeKeysAreRefused) {
  struct Case {
    std::string keys;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"", {"KEYS FOUND=   0", "*** ONLY 0 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE"}},
      {key_file({5}),
       {"KEYS FOUND=   1", "*** ONLY 1 KEY FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE"}},
      {key_file({5, 6}),
       {"KEYS FOUND=   2", "*** ONLY 2 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Dialogue d;
    d.dir.write("keys.txt", c.keys);
    d.dir.write("plain.txt", kPlain);
    const Snapshot before = snapshot(d.dir);
    Outcome o = d.encode();
    std::vector<std::string> expected = {kName, ""};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    expected.push_back(kStop);
    EXPECT_EQ(last_lines(o.out, expected.size()), expected);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(snapshot(d.dir), before);
  }
  std::string coded;
  EXPECT_EQ(encode_with_key_file(key_file({5, 6, 7}), &coded).status, 0);
}

// The end of console input while keys are typed: with four keys or more it stands for the zero
// and the run goes on (here to the direction, where it ends); with fewer the run ends at once
// with the end-of-file report, without the notice.
TEST(DialogueKeys, EndOfConsoleInputDuringTheKeys) {
  const std::string kNotice = "AT LEAST 4 KEYS MUST BE ENTERED; ADD MORE";
  struct Case {
    std::vector<std::string> typed;
    std::vector<std::string> before_report;  // the last screen lines before the report
  };
  const Case cases[] = {
      {{}, {"+........+", ""}},
      {{"        11", "        22", "        33"}, {"+........+", ""}},
      {{"        11", "0", "        22"}, {"+........+", "", kNotice, ""}},
      {{"        11", "        22", "        33", "        44"},
       {"", "KEYS FOUND=   4", "", "Encode or Decode (\"E\" or \"D\") a file:", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    Dialogue d(keyboard());
    std::vector<std::string> answers = {""};
    answers.insert(answers.end(), c.typed.begin(), c.typed.end());
    Outcome o = d.answer(answers);
    std::vector<std::string> lines;
    ASSERT_TRUE(ended_with_error_report(o, "Data format", "console", 1276, &lines));
    ASSERT_GE(lines.size(), c.before_report.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.before_report.size()),
                                       lines.end()),
              c.before_report);
    EXPECT_EQ(o.out.find(kNotice) != std::string::npos, c.before_report.size() == 4);
  }
}

// A key file may hold zeros. The first draw that picks a zero key writes the zero-seed lines,
// the chosen position and NSIZE in twelve columns each, and the generator's reset notice; a zero
// selector key is reset with its notice at the first draw. Kind 1, keys 5, 0, 0: the selector
// seed 5 becomes 84035, which picks position 2 + floor(84035 * 2 / 2147483647) = 2; then
// 1412376245, which picks 2 + 1 = 3.
TEST(DialogueKeys, ZeroKeysInAKeyFileShowTheirNotices) {
  const std::string kZero = "* RANDJ1 ZERO SEED SELECTED /SYSTEM ERROR/";
  const std::string kReset = "* RANDJ3 SEED VALUE OF ZERO; Reset OK";
  struct Case {
    std::vector<std::int32_t> keys;
    std::string notices;
  };
  const Case cases[] = {
      {{5, 0, 0},
       crlf({kZero, "*        JTEMP=           2  JSIZE=           3", kReset, kZero,
             "*        JTEMP=           3  JSIZE=           3", kReset})},
      {{0, 5, 6}, crlf({kReset})},
      {{5, 6, 7}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Dialogue d;
    d.dir.write("keys.txt", key_file(c.keys));
    d.dir.write("plain.txt", kPlain);
    for (bool encoding : {true, false}) {
      Outcome o = encoding ? d.encode() : d.decode();
      ASSERT_EQ(o.status, 0) << o.out;
      const std::string from = kName + "\r\n";
      const std::string to = " \r\n    *** End of Program MARVESK5 ***";
      const std::size_t a = o.out.rfind(from);
      const std::size_t b = o.out.find(to);
      ASSERT_NE(a, std::string::npos);
      ASSERT_NE(b, std::string::npos);
      EXPECT_EQ(o.out.substr(a + from.size(), b - a - from.size()), c.notices);
    }
    EXPECT_EQ(d.dir.read("back.txt"), kPlain);
  }
}

}  // namespace
