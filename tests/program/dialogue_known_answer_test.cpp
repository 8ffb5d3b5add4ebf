// Known-answer files: a fixed CONFIG.MV5, key file and plain text for each generator kind, with
// transposition on, and the coded file they must give. Encoding must give the coded file byte
// for byte, and decoding it must give the plain text back, so that the coded-file format can
// never drift unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialogue_support.h"

using namespace mv5test;

namespace {

struct KnownAnswer {
  const char* folder;
  const char* notices;  // the keystream's reset notices while encoding, or "" for none
};

const KnownAnswer kCases[] = {
    {"kind1", ""},
    // keys 458752 (low half 0) and 42 (high half 0) meet the fixed reset values of the halves
    {"kind2",
     "RANDJ2 INPUT SEED(a) OF ZERO; Reset OK\r\nRANDJ2 INPUT SEED(b) OF ZERO; Reset OK\r\n"},
    {"kind3",
     "RANDJ4 INPUT SEED(a) OF ZERO; Reset OK\r\nRANDJ4 INPUT SEED(b) OF ZERO; Reset OK\r\n"},
};

std::string data(const std::string& folder, const std::string& name) {
  return read_file(test_data("known_answer/" + folder + "/" + name));
}

void copy_case(const Dialogue& d, const std::string& folder) {
  for (const char* name : {"CONFIG.MV5", "keys.txt", "plain.txt", "coded.mv5"}) {
    d.dir.write(name, data(folder, name));
  }
}

TEST(DialogueKnownAnswer, EncodingGivesTheCommittedCodedFile) {
  for (const KnownAnswer& k : kCases) {
    SCOPED_TRACE(k.folder);
    Dialogue d;
    copy_case(d, k.folder);
    Outcome o = d.encode("plain.txt", "out.mv5");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(d.dir.read("out.mv5"), d.dir.read("coded.mv5"));
    // The notices stand between the output prompt and the closing message.
    const std::string prompt = "Please enter name \r\n";
    const std::string closing = " \r\n    *** End of Program MARVESK5 ***";
    std::size_t from = o.out.rfind(prompt);
    std::size_t to = o.out.find(closing);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(o.out.substr(from + prompt.size(), to - from - prompt.size()), k.notices);
  }
}

TEST(DialogueKnownAnswer, DecodingGivesThePlainTextBack) {
  for (const KnownAnswer& k : kCases) {
    SCOPED_TRACE(k.folder);
    Dialogue d;
    copy_case(d, k.folder);
    Outcome o = d.decode("coded.mv5", "back.txt");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(d.dir.read("back.txt"), d.dir.read("plain.txt"));
  }
}

// The first coded record of kind1, worked by hand from the cipher's formulas.
//
// Keys 1, 2, 3 (NSIZE 3); kind 1, so every draw uses RANDJ3: new seed = 16807 * seed mod
// 2147483647 (M), value = floor(new seed * range / M) + 1. The selector draw on KEYS(1) has
// range NSIZE - 1 = 2 and picks p = value + 1.
// The first plain line is "Hi" (NCHAR 2). SHUFFL reshuffles on the first record: 2 draws of
// range 2; then the character pass: 2 draws of range NRANGE = 126 - 32 + 1 = 95.
//   draw 1: KEYS(1) 1 -> 16807, floor(16807*2/M) = 0, p = 2; KEYS(2) 2 -> 33614.
//   draw 2: KEYS(1) -> 282475249, floor(0.26) = 0, p = 2; KEYS(2) -> 564950498.
//   draw 3: KEYS(1) -> 1622650073, floor(1.51) = 1, p = 3; KEYS(3) 3 -> 50421,
//           R = floor(50421*95/M) + 1 = 1.
//   draw 4: KEYS(1) -> 984943658, floor(0.92) = 0, p = 2; KEYS(2) -> 1097816499
//           (= 2 * 1622650073 - M), R = floor(1097816499*95/M) + 1 = floor(48.57) + 1 = 49.
// Character pass, s = (c - 32) + 190 + R, coded = 32 + s mod 95:
//   'H' 72: 40 + 190 + 1 = 231, 231 mod 95 = 41, code 73 'I'.
//   'i' 105: 73 + 190 + 49 = 312, 312 mod 95 = 27, code 59 ';'.
// SWAPLN with NCHAR 2 exchanges the two positions whatever POSTAB holds: "I;" becomes ";I".
// The coded record is the count in three columns and the two characters: "  2;I".
// The hash count is (1 + 2 + 3) mod 997 = 6, in columns 33-35 of the header.
TEST(DialogueKnownAnswer, FirstRecordOfKindOneMatchesTheHandDerivation) {
  const std::vector<std::string> lines = file_lines(data("kind1", "coded.mv5"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " $MARVESK5 V6.2 APR-86;  HASHED=  6  $END HEADER");
  EXPECT_EQ(lines[1], "  2;I");
  EXPECT_EQ(file_lines(data("kind1", "plain.txt"))[0], "Hi");
  EXPECT_EQ(data("kind1", "keys.txt"), key_file({1, 2, 3}));
}

// Every coded record carries its plain line's length; the known answers cover an empty line,
// a one-character line, a run of equal lengths (reshuffled every second one) and 80 columns.
TEST(DialogueKnownAnswer, CountsFollowThePlainLines) {
  for (const KnownAnswer& k : kCases) {
    SCOPED_TRACE(k.folder);
    const std::vector<std::string> plain = file_lines(data(k.folder, "plain.txt"));
    const std::vector<std::string> coded = file_lines(data(k.folder, "coded.mv5"));
    ASSERT_EQ(coded.size(), plain.size() + 1);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      char count[4];
      std::snprintf(count, sizeof count, "%3zu", plain[i].size());
      EXPECT_EQ(coded[i + 1].substr(0, 3), count) << "line " << i + 1;
      EXPECT_EQ(coded[i + 1].size(), 3 + plain[i].size()) << "line " << i + 1;
    }
  }
}

}  // namespace
