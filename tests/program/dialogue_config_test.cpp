// CONFIG.MV5 through the dialogue: flags in lower case, values read right-aligned, lines beyond
// the tenth, files too short or with a field that is no number, and the settings the program
// refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dialogue_support.h"

using namespace mv5test;

namespace {

constexpr std::size_t kBannerLines = 6;
const std::vector<std::int32_t> kKeys = {1234567891, 987654321, 555555555, 2000000001};
const std::string kPlain = "Flags in lower case\r\nsecond line, longer than the first\r\n";
const std::string kHint = "        PLEASE EXECUTE \"mvsetup5\" TO WRITE A GOOD FILE";

std::string problem(int line, const std::string& text) {
  return "    *** PROBLEM IN \"config.mv5\" LINE" + std::string(line < 10 ? "  " : " ") +
         std::to_string(line) + ": " + text;
}

// The screen lines after the banner and the ten echoed configuration lines.
std::vector<std::string> after_echo(const Outcome& o) {
  std::vector<std::string> lines = screen_lines(o.out);
  if (lines.size() < kBannerLines + 10) return lines;
  return {lines.begin() + kBannerLines + 10, lines.end()};
}

struct Encoded {
  Outcome outcome;
  std::string coded;
};

Encoded encode_with(const Settings& s) {
  Dialogue d(s);
  d.dir.write("keys.txt", key_file(kKeys));
  d.dir.write("plain.txt", kPlain);
  Encoded e{d.encode(), ""};
  if (d.dir.exists("coded.mv5")) e.coded = d.dir.read("coded.mv5");
  return e;
}

// A flag counts only as the upper-case letter: "n" on line 2 asks for a key file as "Y" does,
// and "y" on lines 3, 6, 7, 9 and 10 switches the feature off as "N" does. Each lower-case run
// gives the coded file and console of its equivalent (but for the echo of the line itself), and
// differs from the run with the upper-case letter.
TEST(DialogueConfig, FlagsCountOnlyInUpperCase) {
  struct Case {
    int line;
    std::string Settings::*field;
    const char* lower;
    const char* same_as;
    const char* other;
  };
  const Case cases[] = {
      {2, &Settings::KEYFIL, "n", "Y", "N"}, {3, &Settings::TRANSP, "y", "N", "Y"},
      {6, &Settings::HEADER, "y", "N", "Y"}, {7, &Settings::HASHCK, "y", "N", "Y"},
      {9, &Settings::ECHOIN, "y", "N", "Y"}, {10, &Settings::ECHOUT, "y", "N", "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Settings lower, same, other;
    lower.*c.field = c.lower;
    same.*c.field = c.same_as;
    other.*c.field = c.other;
    Encoded l = encode_with(lower);
    Encoded s = encode_with(same);
    ASSERT_EQ(l.outcome.status, 0) << l.outcome.out;
    EXPECT_EQ(l.coded, s.coded);
    std::vector<std::string> lines_l = screen_lines(l.outcome.out);
    std::vector<std::string> lines_s = screen_lines(s.outcome.out);
    ASSERT_GT(lines_l.size(), kBannerLines + 10);
    ASSERT_GT(lines_s.size(), kBannerLines + 10);
    const std::size_t echo = kBannerLines + static_cast<std::size_t>(c.line) - 1;
    EXPECT_EQ(lines_l[echo].substr(0, 2), std::string(c.lower) + " ");
    lines_l[echo] = lines_s[echo];
    EXPECT_EQ(lines_l, lines_s);

    if (c.line == 2) {
      // "N" would take the keys at the keyboard; the run then reads "keys.txt" as a key.
      EXPECT_NE(l.outcome.out.find("Enter Key FILE Name below ---"), std::string::npos);
      continue;
    }
    Encoded o = encode_with(other);
    ASSERT_EQ(o.outcome.status, 0) << o.outcome.out;
    if (c.line == 9 || c.line == 10) {
      EXPECT_NE(o.outcome.out.size(), l.outcome.out.size()) << "the upper-case flag echoes";
    } else {
      EXPECT_NE(o.coded, l.coded);
    }
  }
}

// What each of the two flags of the header gives in the coded file's first line.
TEST(DialogueConfig, HeaderAndHashFlagsInTheCodedFile) {
  struct Case {
    const char* HEADER;
    const char* HASHCK;
    const char* first_line;  // nullptr: no header, the first line is a coded record
  };
  // (1234567891 + 987654321 + 555555555 + 2000000001) with a remainder by 997 at each step.
  const Case cases[] = {
      {"Y", "Y", " $MARVESK5 V6.2 APR-86;  HASHED=230  $END HEADER"},
      {"Y", "N", " $MARVESK5 V6.2 APR-86;  HASHED=  0  $END HEADER"},
      {"N", "Y", nullptr},
      {"N", "N", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.HEADER) + c.HASHCK);
    Settings s;
    s.HEADER = c.HEADER;
    s.HASHCK = c.HASHCK;
    Encoded e = encode_with(s);
    ASSERT_EQ(e.outcome.status, 0) << e.outcome.out;
    const std::vector<std::string> lines = file_lines(e.coded);
    ASSERT_EQ(lines.size(), c.first_line ? 3u : 2u);
    if (c.first_line) {
      EXPECT_EQ(lines[0], c.first_line);
    }
    EXPECT_EQ(lines[c.first_line ? 1 : 0].substr(0, 3), " 19");
  }
}

// Three-column values stand right-aligned: "32 " is 320, and the echo shows it so; the refusal
// then names line 4 itself as well as the empty range.
TEST(DialogueConfig, LocodeWrittenFromColumnOneReadsAs320AndIsRefused) {
  Settings s;
  s.LOCODE = "32 ";
  Dialogue d(s);
  const Snapshot before = snapshot(d.dir);
  Outcome o = d.answer({""});
  const std::vector<std::string> lines = screen_lines(o.out);
  ASSERT_GT(lines.size(), kBannerLines + 10);
  EXPECT_EQ(lines[kBannerLines + 3], "320" + std::string(" LOCODE") + std::string(65, ' '));
  EXPECT_EQ(after_echo(o),
            (std::vector<std::string>{
                problem(4, "LOCODE 320 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3"),
                problem(5, "HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY"), kHint, "99"}));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(snapshot(d.dir), before);
}

// Every refused setting: the lines that say what is wrong right after the echo, no pause, the
// stop "99" and status 1.
TEST(DialogueConfig, UnusableSettingsAreRefusedAfterTheEcho) {
  const std::string kLineEnd =
      "THE CHARACTER RANGE HOLDS CODE 10 OR 13, A LINE END; START IT ABOVE 13";
  struct Case {
    const char* LOCODE;
    const char* HICODE;
    const char* NSHUF;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {" -1",
       "126",
       "  7",
       {problem(4, "LOCODE -1 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3"),
        problem(4, kLineEnd)}},
      {" 32",
       "256",
       "  7",
       {problem(5, "HICODE 256 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3")}},
      {"100", " 99", "  7", {problem(5, "HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY")}},
      {"  0", "126", "  7", {problem(4, kLineEnd)}},
      {" 11", "126", "  7", {problem(4, kLineEnd)}},
      {" 10", " 10", "  7", {problem(4, kLineEnd)}},
      {" 13", " 13", "  7", {problem(4, kLineEnd)}},
      {" 32", "126", "  0", {problem(8, "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE")}},
      // an empty value field reads as 0
      {" 32", "126", "   ", {problem(8, "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE")}},
      {"  0", "  0", "  0", {problem(8, "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.LOCODE) + "/" + c.HICODE + "/" + c.NSHUF);
    Settings s;
    s.LOCODE = c.LOCODE;
    s.HICODE = c.HICODE;
    s.NSHUF = c.NSHUF;
    Dialogue d(s);
    d.dir.write("keys.txt", key_file(kKeys));
    const Snapshot before = snapshot(d.dir);
    Outcome o = d.answer({"", "keys.txt", "E", "keys.txt", "out.mv5"});
    std::vector<std::string> expected = c.problems;
    expected.push_back(kHint);
    expected.push_back("99");
    EXPECT_EQ(after_echo(o), expected);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(snapshot(d.dir), before);
  }
}

// The edges that are still usable: a range just above 13, one below 10, one of a single code,
// up to 255, and a negative reshuffle interval; each run goes through to the normal end.
TEST(DialogueConfig, UsableEdgesOfTheRangeRun) {
  struct Case {
    const char* LOCODE;
    const char* HICODE;
    const char* NSHUF;
  };
  const Case cases[] = {
      {" 14", "255", "  7"}, {"  0", "  9", "  7"}, {" 11", " 12", "  1"},
      {" 65", " 65", "  7"}, {" 32", "126", " -3"}, {" 32", "126", "999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.LOCODE) + "/" + c.HICODE + "/" + c.NSHUF);
    Settings s;
    s.LOCODE = c.LOCODE;
    s.HICODE = c.HICODE;
    s.NSHUF = c.NSHUF;
    Encoded e = encode_with(s);
    EXPECT_EQ(e.outcome.status, 0) << e.outcome.out;
    EXPECT_EQ(file_lines(e.coded).size(), 3u);
  }
}

// Lines after the tenth are never read; a last line without a line end is still a line.
TEST(DialogueConfig, LinesAfterTheTenthHaveNoEffect) {
  Encoded plain = encode_with({});
  ASSERT_EQ(plain.outcome.status, 0) << plain.outcome.out;
  for (const std::string& tail : {std::string("this eleventh line is no setting\r\n"),
                                  std::string("x\r\n\r\n999\r\nand more\r\n")}) {
    Dialogue d;
    d.dir.write("CONFIG.MV5", config_text({}) + tail);
    d.dir.write("keys.txt", key_file(kKeys));
    d.dir.write("plain.txt", kPlain);
    Outcome o = d.encode();
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, plain.outcome.out);
    EXPECT_EQ(d.dir.read("coded.mv5"), plain.coded);
  }
  Dialogue d;
  std::string text = config_text({});
  text.resize(text.size() - 2);  // no CR LF after line 10
  d.dir.write("CONFIG.MV5", text);
  d.dir.write("keys.txt", key_file(kKeys));
  d.dir.write("plain.txt", kPlain);
  Outcome o = d.encode();
  EXPECT_EQ(o.out, plain.outcome.out);
  EXPECT_EQ(o.status, 0);
}

// A file of fewer than ten lines ends with the end-of-file report after the lines it has were
// echoed; a value field that is no number, with the conversion error after the lines before it.
TEST(DialogueConfig, ShortFileOrBadNumberEndsWithTheErrorReport) {
  const Settings s;
  const std::vector<std::string> echo = config_echo(s);
  const std::vector<std::string> lines = file_lines(config_text(s));
  struct Case {
    std::string text;
    std::size_t echoed;
    int number;
  };
  auto replace = [&](int line, const std::string& value) {
    std::vector<std::string> l = lines;
    l[line - 1] = value;
    return crlf(l);
  };
  auto first = [&](std::size_t n) {
    return crlf(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(n)));
  };
  const Case cases[] = {
      {"", 0, 1276},
      {first(4), 4, 1276},
      {first(9), 9, 1276},
      {first(9) + "\x1a" + "N ECHOUT\r\n", 9, 1276},  // a Ctrl-Z where line 10 would begin
      {replace(1, "x KIND"), 0, 1274},
      {replace(1, "- KIND"), 0, 1274},  // a sign alone
      {replace(4, "3x2 LOCODE"), 3, 1274},
      {replace(8, "  - NSHUF"), 7, 1274},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Dialogue d;
    d.dir.write("CONFIG.MV5", c.text);
    std::vector<std::string> before;
    Outcome o = d.answer({""});
    ASSERT_TRUE(ended_with_error_report(o, "Data format", "CONFIG.MV5", c.number, &before));
    ASSERT_EQ(before.size(), kBannerLines + c.echoed);
    EXPECT_EQ(std::vector<std::string>(before.begin() + kBannerLines, before.end()),
              std::vector<std::string>(echo.begin(), echo.begin() + static_cast<long>(c.echoed)));
  }
}

// The file is found whatever the letter case of its name; a file named exactly CONFIG.MV5 is
// taken first.
TEST(DialogueConfig, FileNameInAnyLetterCase) {
  Encoded plain = encode_with({});
  {
    Dialogue d;
    d.dir.write("config.mv5", d.dir.read("CONFIG.MV5"));
    ::unlink(d.dir.file("CONFIG.MV5").c_str());
    d.dir.write("keys.txt", key_file(kKeys));
    d.dir.write("plain.txt", kPlain);
    Outcome o = d.encode();
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(d.dir.read("coded.mv5"), plain.coded);
  }
  {
    Dialogue d;
    d.dir.write("Config.Mv5", "not ten lines\r\n");
    d.dir.write("keys.txt", key_file(kKeys));
    d.dir.write("plain.txt", kPlain);
    Outcome o = d.encode();
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(d.dir.read("coded.mv5"), plain.coded);
  }
}

}  // namespace
