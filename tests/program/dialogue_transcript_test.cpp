// Whole runs of the dialogue, console byte for byte, worked out by hand from the layouts.
//
// How the expected screens are derived: every console record begins a new line (its
// carriage-control blank is not shown) and leaves that line open; a read, the pause and the stop
// first end an open line. Through a pipe nothing typed is shown, so a read that ends an open line
// leaves the empty line on which the answer would be typed. A screen line below is one line of
// the console, followed by CR LF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue_support.h"

using namespace mv5test;

namespace {

// The screens below keep one console line, or one question and its answer, to a row.
// clang-format off

// The 72-column text part of a configuration line as the echo shows it.
std::string text_part(const std::string& text) {
  std::string t = text;
  t.resize(72, ' ');
  return t;
}

const std::string kTitle = "         MARVESK5  PORTABLE CRYPTO-SYSTEM  v6.2B";
const std::string kPause = "Please press <return> to continue.";
const std::string kDirection = "Encode or Decode (\"E\" or \"D\") a file:";
const std::string kName = "File name missing or blank - Please enter name ";
const std::string kClosing = "    *** End of Program MARVESK5 ***";
const std::string kStop = "Stop - Program terminated.";

// Keys at the keyboard; a text part of blanks only (line 3), an empty one after a value with
// nothing behind it (line 6), and text with inner blanks (line 9).
const std::string kKeyboardConfig =
    "1 KIND: generator kind (1, 2 or 3)\r\n"
    "N KEYFIL: N = keys typed at the keyboard\r\n"
    "Y    \r\n"
    " 32 LOCODE: lowest code\r\n"
    "126 HICODE: highest code\r\n"
    "Y\r\n"
    "Y HASHCK\r\n"
    "  7 NSHUF\r\n"
    "N   ECHOIN:   three blanks before\r\n"
    "N ECHOUT\r\n";

const std::vector<std::string> kKeyboardEcho = {
    "1" + text_part(" KIND: generator kind (1, 2 or 3)"),
    "N" + text_part(" KEYFIL: N = keys typed at the keyboard"),
    "Y" + text_part(""),
    " 32" + text_part(" LOCODE: lowest code"),
    "126" + text_part(" HICODE: highest code"),
    "Y" + text_part(""),
    "Y" + text_part(" HASHCK"),
    "  7" + text_part(" NSHUF"),
    "N" + text_part("   ECHOIN:   three blanks before"),
    "N" + text_part(" ECHOUT"),
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "(1X,/)" gives two records, the title layout the title and two empty records; the screen
// starts on an empty line, which the first record ends.
const std::vector<std::string> kBanner = {"", "", "", kTitle, "", ""};

// Keys typed at the keyboard: one right-aligned key and a zero (too few: the notice), then "1"
// from column 1 (1000000000), a ten-digit key, a right-aligned one and a negative value, which
// ends the entry. Then the direction asked four times ("x", " E", an empty line, "e").
const std::vector<std::string> kKeyboardEncodeAnswers = {
    "",  // the pause: Return alone
    "     12345", "0", "1", "2000000001", "    271828", "-1",
    "x", " E", "", "e",
    "",  // a blank name: asked again
    "plain.txt", "coded.mv5"};

TEST(DialogueTranscript, EncodeWithKeysAtTheKeyboardThroughAPipe) {
  Dialogue d;
  d.dir.write("CONFIG.MV5", kKeyboardConfig);
  d.dir.write("plain.txt", "Hello, world\r\n\r\nTwo  blanks\r\n");
  Outcome o = d.answer(kKeyboardEncodeAnswers);

  const std::vector<std::string> expected = kBanner + kKeyboardEcho + std::vector<std::string>{
      "", "",  // "(1X,/)"
      "Pause.", kPause,
      "", "",  // "(1X,/)" after the pause
      "Enter KEYS (a minimum of 4) one per line",
      "---------> to TERMINATE enter a ZERO (0)",
      "123456789A",
      "+........+",
      "",  // the line on which the keys are typed
      "AT LEAST 4 KEYS MUST BE ENTERED; ADD MORE",
      "",  // the keys again; neither the prompt lines nor the ruler come back
      "",  // "(1X,/,1X,'KEYS FOUND=',I4)": an empty record, then the count in four columns
      "KEYS FOUND=   4",
      "",  // "(1X)" before the first question only
      kDirection, "",  // "x"
      kDirection, "",  // " E"
      kDirection, "",  // an empty line
      kDirection, "",  // "e"
      "", "",  // "(1X,/)"
      "Enter the INPUT File to be ENCODED -----", "",
      kName,  // a blank name: the prompt again, and the name typed on its line
      kName,
      "",  // "(1X)"
      "Enter the OUTPUT file for the CODE -----", "",
      kName,
      " ",  // "(2X,/,5X,...,/)": two blanks, the message, an empty record
      kClosing, "",
      kStop};
  EXPECT_EQ(o.out, screen(expected));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);

  // Hash count: 12345 mod 997 = 381; 1000000000 mod 997 = 27, so 408; 2000000001 mod 997 = 55,
  // so 463; 271828 mod 997 = 644, so (463 + 644) mod 997 = 110.
  const std::vector<std::string> coded = file_lines(d.dir.read("coded.mv5"));
  ASSERT_EQ(coded.size(), 4u);
  EXPECT_EQ(coded[0], " $MARVESK5 V6.2 APR-86;  HASHED=110  $END HEADER");
  EXPECT_EQ(coded[1].substr(0, 3), " 12");
  EXPECT_EQ(coded[1].size(), 15u);
  EXPECT_EQ(coded[2], "  0");
  EXPECT_EQ(coded[3].substr(0, 3), " 11");
  EXPECT_EQ(coded[3].size(), 14u);

  // The same keys from a key file, right-aligned, decode it: "1" from column 1 was 1000000000.
  d.dir.write("CONFIG.MV5", config_text({}));
  d.dir.write("keys.txt", key_file({12345, 1000000000, 2000000001, 271828}));
  Outcome back = d.decode();
  ASSERT_EQ(back.status, 0) << back.out;
  EXPECT_EQ(d.dir.read("back.txt"), "Hello, world\r\n\r\nTwo  blanks\r\n");
}

// Decoding the known answer of kind 1 with a key file and both echoes on; the pause answered
// with two letters, the direction with a whole word.
TEST(DialogueTranscript, DecodeWithAKeyFileAndEchoesThroughAPipe) {
  const std::string folder = "known_answer/kind1/";
  Dialogue d;
  d.dir.write("CONFIG.MV5",
              "1 KIND\r\n"
              "Y KEYFIL: a key file\r\n"
              "Y TRANSP\r\n"
              " 32 LOCODE\r\n"
              "126 HICODE\r\n"
              "Y HEADER\r\n"
              "Y HASHCK\r\n"
              "  2 NSHUF\r\n"
              "Y ECHOIN\r\n"
              "Y ECHOUT\r\n");
  d.dir.write("keys.txt", read_file(test_data(folder + "keys.txt")));
  d.dir.write("coded.mv5", read_file(test_data(folder + "coded.mv5")));
  Outcome o = d.answer({"ab", "keys.txt", "Decode", "coded.mv5", "plain.txt"});

  std::vector<std::string> expected = kBanner + std::vector<std::string>{
      "1" + text_part(" KIND"),
      "Y" + text_part(" KEYFIL: a key file"),
      "Y" + text_part(" TRANSP"),
      " 32" + text_part(" LOCODE"),
      "126" + text_part(" HICODE"),
      "Y" + text_part(" HEADER"),
      "Y" + text_part(" HASHCK"),
      "  2" + text_part(" NSHUF"),
      "Y" + text_part(" ECHOIN"),
      "Y" + text_part(" ECHOUT"),
      "", "",
      "Pause.",
      kPause,  // then one prompt more, each on a line of its own, for "a" and for "b"
      kPause,
      kPause,
      "", "",
      "Enter Key FILE Name below ---", "",  // "(1X,'...',/)"
      kName,
      "",
      "KEYS FOUND=   3",
      "",
      kDirection, "",  // "Decode" counts by its first letter
      "", "",  // "(1X,/)"
      "",      // and one "(1X)" more than when encoding
      "Enter the INPUT File to be DECODED -----", "",
      kName,
      "",
      "Enter the OUTPUT file for plain TEXT ---", "",
      kName};
  // Each record: the coded characters as read (without the count), the plain text as written,
  // and an empty record since both echoes are on.
  const std::vector<std::string> coded = file_lines(read_file(test_data(folder + "coded.mv5")));
  const std::vector<std::string> plain = file_lines(read_file(test_data(folder + "plain.txt")));
  ASSERT_EQ(coded.size(), plain.size() + 1);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    expected = expected + std::vector<std::string>{coded[i + 1].substr(3), plain[i], ""};
  }
  expected = expected + std::vector<std::string>{" ", kClosing, "", kStop};
  EXPECT_EQ(o.out, screen(expected));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(d.dir.read("plain.txt"), read_file(test_data(folder + "plain.txt")));
}

TEST(DialogueTranscript, MissingConfigurationStopsWith99) {
  TempDir dir;
  Outcome o = run({marvesk5(), {}, dir.path(), ""});
  EXPECT_EQ(o.out, screen({"", "", "", kTitle, "", "",
                           "    *** PROBLEM MISSING \"config.mv5\" CANNOT CONTINUE",
                           "        PLEASE EXECUTE \"mvsetup5\" TO CONTINUE",
                           "        SESSION ABORTED",
                           "", "",  // "//" closes the record and gives two empty ones
                           "99"}));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

// Through a pseudo-terminal, as a user meets the dialogue: the terminal echoes each typed line
// where it is typed, and its output processing shows each CR LF of the program as CR CR LF.
TEST(DialogueTranscript, EncodeWithKeysAtTheKeyboardInATerminal) {
  Dialogue d;
  d.dir.write("CONFIG.MV5", kKeyboardConfig);
  d.dir.write("plain.txt", "Hello, world\r\n\r\nTwo  blanks\r\n");
  Outcome o = d.answer_in_terminal(
      {"", "         7", "0", "1", "2", "        33", "-1", "x", "encode", "plain.txt", "coded.mv5"});

  const std::vector<std::string> expected = kBanner + kKeyboardEcho + std::vector<std::string>{
      "", "",
      "Pause.",
      kPause + typed(""),  // Return, typed on the prompt's line
      "",                  // the line below it, which the next record ends
      "", "",
      "Enter KEYS (a minimum of 4) one per line",
      "---------> to TERMINATE enter a ZERO (0)",
      "123456789A",
      "+........+",
      typed("         7"),  // its last digit under the A of the ruler
      typed("0"),
      "",
      "AT LEAST 4 KEYS MUST BE ENTERED; ADD MORE",
      typed("1"),
      typed("2"),
      typed("        33"),
      typed("-1"),
      "", "",
      "KEYS FOUND=   4",
      "",
      kDirection,
      typed("x"),
      "",
      kDirection,
      typed("encode"),
      "", "", "",
      "Enter the INPUT File to be ENCODED -----", "",
      kName + typed("plain.txt"),
      "", "",
      "Enter the OUTPUT file for the CODE -----", "",
      kName + typed("coded.mv5"),
      "", " ",
      kClosing, "",
      kStop};
  EXPECT_EQ(o.out, terminal_screen(expected));
  EXPECT_EQ(o.status, 0);
  // The keys are 7, 1000000000 and 2000000000 ("1" and "2" from column 1) and 33; modulo 997
  // they are 7, 27, 54 and 33, which add up to 121.
  EXPECT_EQ(file_lines(d.dir.read("coded.mv5"))[0],
            " $MARVESK5 V6.2 APR-86;  HASHED=121  $END HEADER");
}

// clang-format on

}  // namespace
