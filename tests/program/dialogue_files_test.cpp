// Coded files and plain text end to end through the dialogue, on real files: round trips under
// every generator kind and setting, the line rules of plain text, coded files that another
// program changed, and the coded files that are refused, with their console lines, statuses and
// the named output left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogue_support.h"

using namespace mv5test;

namespace {

const std::vector<std::int32_t> kKeys = {1234567891, 987654321, 555555555,  2000000001,
                                         31415926,   27182818,  1618033988, 141421356};
const std::string kName = "File name missing or blank - Please enter name ";
const std::string kPrecious = "what the output held before the run\r\n";

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A plain text with the lines that matter: empty, 1, 2, 80 and 100 characters, blanks only,
// trailing blanks, a run of equal lengths, every printable character. The decoded text is its
// canonical form: the first 80 characters of each line, trailing blanks dropped, CR LF.
const std::vector<std::string> kPlainLines = {
    "The first line.",
    "",
    "a",
    "ab",
    repeat('8', 79) + "!",
    repeat('h', 60) + " hundred " + repeat('H', 31),
    "      ",
    "trailing blanks   ",
    "same length one",
    "same length two",
    "same length 3rd",
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmno",
    "pqrstuvwxyz{|}~",
};

std::vector<std::string> canonical(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string l : lines) {
    l = l.substr(0, 80);
    l.erase(l.find_last_not_of(' ') + 1);
    out.push_back(l);
  }
  return out;
}

Dialogue& prepared(Dialogue& d, const std::string& plain) {
  d.dir.write("keys.txt", key_file(kKeys));
  d.dir.write("plain.txt", plain);
  return d;
}

// Round trips under every generator kind (0 and 7 as well as 1, 2 and 3), with and without
// transposition, header and hash count.
TEST(DialogueFiles, RoundTripsUnderEverySetting) {
  const std::string plain = crlf(kPlainLines);
  const std::string expected = crlf(canonical(kPlainLines));
  struct Coded {
    std::string kind, transp, header;
    std::string bytes;
  };
  std::vector<Coded> all;
  for (const char* kind : {"1", "2", "3", "0", "7"}) {
    for (const char* transp : {"Y", "N"}) {
      for (const char* header : {"YY", "YN", "NY", "NN"}) {
        SCOPED_TRACE(std::string("kind ") + kind + " transp " + transp + " header " + header);
        Settings s;
        s.KIND = kind;
        s.TRANSP = transp;
        s.HEADER = std::string(1, header[0]);
        s.HASHCK = std::string(1, header[1]);
        Dialogue d(s);
        prepared(d, plain);
        Outcome e = d.encode();
        ASSERT_EQ(e.status, 0) << e.out;
        Outcome back = d.decode();
        ASSERT_EQ(back.status, 0) << back.out;
        EXPECT_EQ(d.dir.read("back.txt"), expected);
        const std::string coded = d.dir.read("coded.mv5");
        EXPECT_EQ(file_lines(coded).size(), kPlainLines.size() + (header[0] == 'Y' ? 1 : 0));
        all.push_back({kind, transp, header, coded});
      }
    }
  }
  auto find = [&](const std::string& kind, const std::string& transp) {
    for (const Coded& c : all) {
      if (c.kind == kind && c.transp == transp && c.header == "YY") return c.bytes;
    }
    return std::string();
  };
  // Kind 0 draws as kind 1 does; 7 is folded to (7 mod 3) + 1 = 2 at the first draw.
  EXPECT_EQ(find("0", "Y"), find("1", "Y"));
  EXPECT_EQ(find("7", "Y"), find("2", "Y"));
  EXPECT_NE(find("1", "Y"), find("2", "Y"));
  EXPECT_NE(find("2", "Y"), find("3", "Y"));
  EXPECT_NE(find("1", "Y"), find("1", "N"));
}

// File lines end at CR LF, at a lone LF and at a lone CR; a last line without a line end is a
// line; a Ctrl-Z where a line would begin ends the text. Decoded text is always written with
// CR LF.
TEST(DialogueFiles, PlainLineEnds) {
  struct Case {
    std::string plain;
    std::string decoded;
  };
  const Case cases[] = {
      {"", ""},
      {"one\ntwo\n\nfour\n", "one\r\ntwo\r\n\r\nfour\r\n"},
      {"one\r\ntwo\nthree\rfour", "one\r\ntwo\r\nthree\r\nfour\r\n"},
      {"no line end", "no line end\r\n"},
      {"\n", "\r\n"},
      {"kept\r\n\x1a"
       "after the end\r\n",
       "kept\r\n"},
      {"\x1a", ""},
      {"   \n\t\n", "\r\n?\r\n"},  // blanks only; a tab is outside 32..126, so it comes back as ?
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.plain));
    Dialogue d;
    prepared(d, c.plain);
    ASSERT_EQ(d.encode().status, 0);
    Outcome back = d.decode();
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(d.dir.read("back.txt"), c.decoded);
  }
}

// With a range of 14..255 every byte but the line ends passes, a Ctrl-Z inside a line too.
TEST(DialogueFiles, EightBitTextInAWideRange) {
  Settings s;
  s.LOCODE = " 14";
  s.HICODE = "255";
  std::string line;
  for (int c = 14; c <= 255; ++c) line.push_back(static_cast<char>(c));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < line.size(); i += 80) lines.push_back(line.substr(i, 80));
  lines.push_back(std::string("a\x1a") + "b");
  for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  Dialogue d(s);
  prepared(d, crlf(lines));
  ASSERT_EQ(d.encode().status, 0);
  ASSERT_EQ(d.decode().status, 0);
  EXPECT_EQ(d.dir.read("back.txt"), crlf(lines));
}

// An empty plain text gives a coded file of the header alone, or of nothing; each decodes to an
// empty text with a normal end.
TEST(DialogueFiles, EmptyFiles) {
  for (const char* header : {"Y", "N"}) {
    SCOPED_TRACE(header);
    Settings s;
    s.HEADER = header;
    Dialogue d(s);
    prepared(d, "");
    ASSERT_EQ(d.encode().status, 0);
    EXPECT_EQ(d.dir.read("coded.mv5"),
              header[0] == 'Y' ? " $MARVESK5 V6.2 APR-86;  HASHED=890  $END HEADER\r\n" : "");
    d.dir.write("back.txt", kPrecious);
    Outcome back = d.decode();
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_TRUE(d.dir.exists("back.txt"));
    EXPECT_EQ(d.dir.read("back.txt"), "");
  }
}

// Coded files changed by another program that still decode: trailing blanks stripped, an empty
// line for a record of count 0, a negative count (no characters, no draws, an empty line). The
// known answer of kind 1 has a coded line that ends in a blank and a record of count 0.
TEST(DialogueFiles, ChangedCodedFilesThatStillDecode) {
  const std::string kind1 = "known_answer/kind1/";
  const std::string plain = read_file(test_data(kind1 + "plain.txt"));
  const std::vector<std::string> coded = file_lines(read_file(test_data(kind1 + "coded.mv5")));
  ASSERT_EQ(coded[3], "  0");
  Dialogue d;
  d.dir.write("CONFIG.MV5", read_file(test_data(kind1 + "CONFIG.MV5")));
  d.dir.write("keys.txt", read_file(test_data(kind1 + "keys.txt")));

  auto decodes_to_plain = [&](const std::string& changed) {
    d.dir.write("changed.mv5", changed);
    Outcome o = d.decode("changed.mv5", "back.txt");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(d.dir.read("back.txt"), plain);
  };
  {
    SCOPED_TRACE("trailing blanks stripped");
    std::vector<std::string> stripped = coded;
    std::size_t shortened = 0;
    for (std::string& l : stripped) {
      std::size_t end = l.find_last_not_of(' ') + 1;
      if (end < l.size()) ++shortened;
      l.erase(end);
    }
    ASSERT_GE(shortened, 1u);
    decodes_to_plain(crlf(stripped));
  }
  for (const char* zero : {"", "   ", " -5", " -1abc", "-99xyz"}) {
    SCOPED_TRACE(zero);
    std::vector<std::string> changed = coded;
    changed[3] = zero;
    decodes_to_plain(crlf(changed));
  }
  {
    SCOPED_TRACE("LF line ends and no line end after the last line");
    std::string bytes;
    for (const std::string& l : coded) bytes += l + "\n";
    decodes_to_plain(bytes.substr(0, bytes.size() - 1));
  }
}

// A count of 81 to 512, which the encoder never writes, decodes that many characters, the
// columns beyond the line's end as blanks.
TEST(DialogueFiles, CountAbove80DecodesThatManyCharacters) {
  const std::string header = " $MARVESK5 V6.2 APR-86;  HASHED=890  $END HEADER";
  for (int count : {81, 100, 512}) {
    SCOPED_TRACE(count);
    Dialogue d;
    prepared(d, "");
    for (const std::string& chars : {std::string(40, 'k'), std::string(count, 'k')}) {
      char field[4];
      std::snprintf(field, sizeof field, "%3d", count);
      d.dir.write("long.mv5", crlf({header, field + chars, "  1A"}));
      Outcome o = d.decode("long.mv5", "back.txt");
      ASSERT_EQ(o.status, 0) << o.out;
      const std::vector<std::string> back = file_lines(d.dir.read("back.txt"));
      ASSERT_EQ(back.size(), 2u);
      EXPECT_EQ(back[0].size(), static_cast<std::size_t>(count));
      EXPECT_EQ(back[1].size(), 1u);
      EXPECT_EQ(
          back[0].find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"),
          std::string::npos);
    }
  }
}

// The header is read from columns 2-22 and 33-35 only.
TEST(DialogueFiles, HeaderDifferingOutsideItsFieldsIsAccepted) {
  const std::string kind1 = "known_answer/kind1/";
  std::vector<std::string> coded = file_lines(read_file(test_data(kind1 + "coded.mv5")));
  const std::string header = coded[0];
  const std::string headers[] = {
      "#" + header.substr(1),
      header.substr(0, 22) + "**********" + header.substr(32),
      header.substr(0, 35),
      header.substr(0, 35) + " and anything at all after column 35, even digits 123",
  };
  for (const std::string& h : headers) {
    SCOPED_TRACE(h);
    Dialogue d;
    d.dir.write("CONFIG.MV5", read_file(test_data(kind1 + "CONFIG.MV5")));
    d.dir.write("keys.txt", read_file(test_data(kind1 + "keys.txt")));
    coded[0] = h;
    d.dir.write("coded.mv5", crlf(coded));
    Outcome o = d.decode();
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(d.dir.read("back.txt"), read_file(test_data(kind1 + "plain.txt")));
  }
}

// A coded file that is refused or cannot be read: the console lines after the output's name,
// the status, and the named output exactly as before (absent, or with its old bytes), with no
// temporary file left.
TEST(DialogueFiles, RefusedCodedFiles) {
  const std::string kind1 = "known_answer/kind1/";
  const std::vector<std::string> good = file_lines(read_file(test_data(kind1 + "coded.mv5")));
  const std::string header = good[0];  // hash count 6
  auto with_header = [&](const std::string& h) {
    std::vector<std::string> c = good;
    c[0] = h;
    return crlf(c);
  };
  auto version = [&](const std::string& v) { return with_header(" " + v + header.substr(22)); };
  auto hash = [&](const std::string& field) {
    return with_header(header.substr(0, 32) + field + header.substr(35));
  };
  const std::vector<std::string> kOtherVersion = {
      "", "", "    FATAL ERROR: cannot decode,not of Marvesk5",
      "    ----- This file never encoded by Marvesk5",
      "    Correct VERSION should be: $MARVESK5 V6.2 APR-86"};
  auto refused_version = [&](const std::string& shown) {
    std::vector<std::string> l = kOtherVersion;
    l.push_back("    Incorrect file VERSION is: " + shown);
    l.push_back("410");
    return l;
  };
  auto refused_hash = [](const std::string& in_file, const std::string& correct) {
    return std::vector<std::string>{"",
                                    "",
                                    "    FATAL ERROR: KEY does not match coded file",
                                    "    Incorrect File Hash count is: " + in_file,
                                    "    Correct Hash count should be: " + correct,
                                    "409"};
  };
  std::vector<std::string> headerless = good;
  headerless.erase(headerless.begin());

  struct Case {
    const char* what;
    std::string coded;
    std::vector<std::int32_t> keys;  // empty: those of the known answer, 1, 2, 3
    std::string HEADER = "Y", HASHCK = "Y";
    std::vector<std::string> tail;  // the console after the output's name; empty: an error
    int status = 1;
    int error = 0;  // the error number of the report
  };
  const Case cases[] = {
      {"another version",
       version("$MARVESK5 V6.1 APR-86"),
       {},
       "Y",
       "Y",
       refused_version("$MARVESK5 V6.1 APR-86")},
      {"letter case only",
       version("$marvesk5 v6.2 apr-86"),
       {},
       "Y",
       "Y",
       refused_version("$marvesk5 v6.2 apr-86")},
      {"one blank more",
       version(" $MARVESK5 V6.2 APR-8"),
       {},
       "Y",
       "Y",
       refused_version(" $MARVESK5 V6.2 APR-8")},
      {"version tested before the hash",
       version("$MARVESK5 V6.2 APR-87"),
       {5, 6, 7},
       "Y",
       "Y",
       refused_version("$MARVESK5 V6.2 APR-87")},
      {"other keys", crlf(good), {5, 6, 7}, "Y", "Y", refused_hash("  6", " 18")},
      {"a hash count that the header cannot hold",
       crlf(good),
       {1, 1, -200},
       "Y",
       "Y",
       refused_hash("  6", "***")},
      {"another hash in the header", hash(" 60"), {}, "Y", "Y", refused_hash(" 60", "  6")},
      {"hash field written from column 33", hash("6  "), {}, "Y", "Y", refused_hash("600", "  6")},
      {"no header: its first record read as one",
       crlf(headerless),
       {},
       "Y",
       "Y",
       refused_version(" 2;I" + std::string(17, ' '))},
      {"no header, hash columns not a number",
       crlf({" 40" + std::string(40, 'x')}),
       {},
       "Y",
       "Y",
       {},
       2,
       1274},
      {"header read as a record", crlf(good), {}, "N", "Y", {}, 2, 1274},
      {"empty with a header expected", "", {}, "Y", "Y", {}, 2, 1276},
      {"damaged count", crlf({header, "  2;I", "x12abcdefghijkl"}), {}, "Y", "Y", {}, 2, 1274},
      {"count above 512",
       crlf({header, "  2;I", "513" + std::string(513, 'm')}),
       {},
       "Y",
       "Y",
       {},
       2,
       1277},
      {"a sign alone as the count", crlf({header, "  -"}), {}, "Y", "Y", {}, 2, 1274},
  };
  for (const Case& c : cases) {
    for (bool output_exists : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (output_exists ? ", over an existing output" : ""));
      Settings s;
      s.HEADER = c.HEADER;
      s.HASHCK = c.HASHCK;
      s.NSHUF = "  2";
      Dialogue d(s);
      d.dir.write("keys.txt",
                  c.keys.empty() ? read_file(test_data(kind1 + "keys.txt")) : key_file(c.keys));
      d.dir.write("coded.mv5", c.coded);
      if (output_exists) d.dir.write("back.txt", kPrecious);
      const Snapshot before = snapshot(d.dir);
      Outcome o = d.decode();
      if (c.error != 0) {
        std::vector<std::string> lines;
        EXPECT_TRUE(ended_with_error_report(o, "Data format", "coded.mv5", c.error, &lines));
      } else {
        std::vector<std::string> expected = {kName};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(last_lines(o.out, expected.size()), expected);
        EXPECT_EQ(o.status, c.status);
      }
      EXPECT_EQ(snapshot(d.dir), before);
    }
  }
}

// Encoding with HASHCK other than "Y" writes 0; a decoder that checks refuses it unless its own
// count is 0, and one that does not check takes it.
TEST(DialogueFiles, HashCountZeroInTheHeader) {
  Settings unchecked;
  unchecked.HASHCK = "N";
  Dialogue d(unchecked);
  prepared(d, "text\r\n");
  ASSERT_EQ(d.encode().status, 0);
  EXPECT_EQ(file_lines(d.dir.read("coded.mv5"))[0],
            " $MARVESK5 V6.2 APR-86;  HASHED=  0  $END HEADER");
  ASSERT_EQ(d.decode().status, 0);
  EXPECT_EQ(d.dir.read("back.txt"), "text\r\n");

  d.dir.write("CONFIG.MV5", config_text({}));
  Outcome o = d.decode("coded.mv5", "checked.txt");
  EXPECT_EQ(last_lines(o.out, 4),
            (std::vector<std::string>{"    FATAL ERROR: KEY does not match coded file",
                                      "    Incorrect File Hash count is:   0",
                                      "    Correct Hash count should be: 890", "409"}));
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(d.dir.exists("checked.txt"));

  // Keys that add up to a multiple of 997 have the count 0, so the checking decoder takes it.
  d.dir.write("keys.txt", key_file({500, 497, 997}));
  d.dir.write("CONFIG.MV5", config_text(unchecked));
  ASSERT_EQ(d.encode().status, 0);
  d.dir.write("CONFIG.MV5", config_text({}));
  Outcome zero = d.decode("coded.mv5", "checked.txt");
  EXPECT_EQ(zero.status, 0) << zero.out;
  EXPECT_EQ(d.dir.read("checked.txt"), "text\r\n");
}

// The record loop's echoes: the record as read (ECHOIN), the record as written (ECHOUT), and an
// empty record after each pair only when both are on. A coded record is echoed without its
// count; a negative count reads nothing and echoes an empty line.
TEST(DialogueFiles, EchoesOfTheRecordLoop) {
  const std::string kind1 = "known_answer/kind1/";
  std::vector<std::string> coded = file_lines(read_file(test_data(kind1 + "coded.mv5")));
  coded[3] = " -5abc";
  const std::vector<std::string> plain = file_lines(read_file(test_data(kind1 + "plain.txt")));
  for (const char* echo : {"YY", "YN", "NY", "NN", "yY"}) {
    for (bool encoding : {true, false}) {
      SCOPED_TRACE(std::string(echo) + (encoding ? " encoding" : " decoding"));
      Dialogue d;
      std::string config = read_file(test_data(kind1 + "CONFIG.MV5"));
      std::vector<std::string> lines = file_lines(config);
      lines[8] = std::string(1, echo[0]) + " ECHOIN";
      lines[9] = std::string(1, echo[1]) + " ECHOUT";
      d.dir.write("CONFIG.MV5", crlf(lines));
      d.dir.write("keys.txt", read_file(test_data(kind1 + "keys.txt")));
      d.dir.write("plain.txt", crlf(plain));
      d.dir.write("coded.mv5", crlf(coded));
      Outcome o = encoding ? d.encode("plain.txt", "out.mv5") : d.decode("coded.mv5", "back.txt");
      ASSERT_EQ(o.status, 0) << o.out;
      const bool in = echo[0] == 'Y', out = echo[1] == 'Y';
      std::vector<std::string> expected = {kName};
      for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string p = plain[i];
        const std::string c = i == 2 ? "" : coded[i + 1].substr(3);
        if (in) expected.push_back(encoding ? p : c);
        if (out) expected.push_back(encoding ? c : p);
        if (in && out) expected.push_back("");
      }
      expected.insert(expected.end(), {" ", "    *** End of Program MARVESK5 ***", "",
                                       "Stop - Program terminated."});
      EXPECT_EQ(last_lines(o.out, expected.size()), expected);
    }
  }
}

// With HASHCK "Y" and HEADER not "Y" the hash count is worked out but neither written nor
// tested: other keys decode without a refusal (to other text).
TEST(DialogueFiles, HashCountWithoutAHeaderIsNotTested) {
  Settings s;
  s.HEADER = "N";
  Dialogue d(s);
  prepared(d, "a secret line\r\n");
  ASSERT_EQ(d.encode().status, 0);
  EXPECT_EQ(file_lines(d.dir.read("coded.mv5")).size(), 1u);
  d.dir.write("keys.txt", key_file({5, 6, 7}));
  Outcome o = d.decode();
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("FATAL"), std::string::npos);
  EXPECT_NE(d.dir.read("back.txt"), "a secret line\r\n");
}

}  // namespace
