// CONFIG.MV5 line by line: the value fields, the text parts, the echo, the derived range and
// the settings that are refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "files/config.h"
#include "files_test_support.h"
#include "recio/errors.h"

namespace mv5::files {
namespace {

using mv5test::LinesSource;
using mv5test::RecordsSink;

// The text part is compared at its full 72 columns, so an expected text gets blanks up to that
// length; a longer one would be cut to it.
std::string padded(std::string s) {
  s.resize(72, ' ');
  return s;
}

// The value each line's field received.
std::string field_of(int n, const Config& c) {
  switch (n) {
    case 1:
      return std::to_string(c.KIND);
    case 2:
      return std::string(1, c.KEYFIL);
    case 3:
      return std::string(1, c.TRANSP);
    case 4:
      return std::to_string(c.LOCODE);
    case 5:
      return std::to_string(c.HICODE);
    case 6:
      return std::string(1, c.HEADER);
    case 7:
      return std::string(1, c.HASHCK);
    case 8:
      return std::to_string(c.NSHUF);
    case 9:
      return std::string(1, c.ECHOIN);
    default:
      return std::string(1, c.ECHOUT);
  }
}

TEST(FilesConfig, ReadLineFieldAndTextPart) {
  struct Case {
    int line;
    std::string text;
    std::string value;   // the field's value, or "" for an error
    std::string remark;  // the 72-column text part, before padding
    int error = 0;
  };
  const std::string long_text(100, 'r');
  const Case cases[] = {
      {4, " 32 LOCODE", "32", " LOCODE"},
      {4, "32 ", "320", ""},  // the blank in column 3 is a zero
      {4, "  7", "7", ""},
      {4, "7", "700", ""},  // columns beyond the line's end are blanks, so zeros
      {4, "", "0", ""},
      {4, " -5", "-5", ""},
      {4, "1 2", "102", ""},
      {4, "12,abc", "12", "abc"},  // a comma ends the field; the text begins in column 4
      {4, "99999", "999", "99"},   // the field takes three columns, the text the rest
      {8, "  -", "", "", recio::kErrConversion},  // a sign alone
      {1, "7abc", "7", "abc"},
      {1, "x KIND", "", "", recio::kErrConversion},
      {1, "", "0", ""},
      {2, "n keys", "n", " keys"},
      {3, "y", "y", ""},
      {10, "", " ", ""},
      {6, "Y" + long_text, "Y", long_text.substr(0, 72)},      // columns 2-73 only
      {5, "126" + long_text, "126", long_text.substr(0, 72)},  // columns 4-75 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
    LinesSource source({c.text});
    Config cfg;
    char REMARK[72];
    // A filler that stands in no expected text: a column that read_config_line left unset would
    // show as '#' where the case expects a blank or a letter.
    std::fill(REMARK, REMARK + 72, '#');
    recio::IoResult r = read_config_line(c.line, source, cfg, REMARK);
    if (c.error != 0) {
      EXPECT_TRUE(r.failed());
      EXPECT_EQ(r.number, c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.number;
    EXPECT_EQ(field_of(c.line, cfg), c.value);
    EXPECT_EQ(std::string(REMARK, 72), padded(c.remark));
  }
}

// A source with no line left ends the read, unlike an empty line, which the test above reads as 0
// or a blank.
TEST(FilesConfig, ReadLineAtTheEndOfTheFile) {
  LinesSource source({});
  Config cfg;
  char REMARK[72];
  EXPECT_TRUE(read_config_line(1, source, cfg, REMARK).at_end());
}

// The echo record keeps its carriage-control blank; the value is shown in its read width.
TEST(FilesConfig, EchoRecordShowsTheValueInItsWidthAndAllOfTheText) {
  // Each value fills its width, right-aligned, between the control blank and the 72 columns of
  // text: NSHUF -5 in three columns is " -5", so its record starts with two blanks.
  Config cfg;
  cfg.KIND = 2;
  cfg.KEYFIL = 'n';
  cfg.LOCODE = 320;
  cfg.NSHUF = -5;
  char REMARK[72];
  std::string text = padded("  text, with  blanks ");
  std::copy(text.begin(), text.end(), REMARK);
  struct Case {
    int line;
    std::string record;
  };
  const Case cases[] = {
      {1, " 2" + text},
      {2, " n" + text},
      {4, " 320" + text},
      {8, "  -5" + text},
  };
  for (const Case& c : cases) {
    RecordsSink sink;
    ASSERT_TRUE(echo_config_line(c.line, sink, cfg, REMARK).ok());
    EXPECT_EQ(sink.records, std::vector<std::string>{c.record}) << c.line;
  }
}

// NRANGE is HICODE - LOCODE + 1 and NRANG2 twice that. The last two cases take the ends of what
// three columns can hold, -99 and 999: in order they give 1099 and 2198, reversed -1097 and -2194,
// with no clamping to 0.
TEST(FilesConfig, DerivedRange) {
  struct Case {
    std::int16_t LOCODE, HICODE, NRANGE, NRANG2;
  };
  const Case cases[] = {
      {32, 126, 95, 190},     {0, 255, 256, 512},       {65, 65, 1, 2},
      {-99, 999, 1099, 2198}, {999, -99, -1097, -2194},
  };
  for (const Case& c : cases) {
    Config cfg;
    cfg.LOCODE = c.LOCODE;
    cfg.HICODE = c.HICODE;
    derive_range(cfg);
    EXPECT_EQ(cfg.NRANGE, c.NRANGE) << c.LOCODE << ".." << c.HICODE;
    EXPECT_EQ(cfg.NRANG2, c.NRANG2) << c.LOCODE << ".." << c.HICODE;
  }
}

// Each bound is tested against 0 to 255 on its own, and more can follow from the pair: -1 to 126
// is told both for its LOCODE and for holding 10 and 13. 11 to 12 passes, lying between the two
// line ends. 320 to 126 is told as outside and as empty, 300 to 400 just for its two bounds.
TEST(FilesConfig, Problems) {
  const std::string kLineEnd =
      "THE CHARACTER RANGE HOLDS CODE 10 OR 13, A LINE END; START IT ABOVE 13";
  const std::string kEmpty = "HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY";
  const std::string kShuffle = "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE";
  auto outside = [](const char* name, int v) {
    return std::string(name) + " " + std::to_string(v) +
           " IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3";
  };
  struct Case {
    std::int16_t LOCODE, HICODE, NSHUF;
    std::vector<std::pair<int, std::string>> problems;
  };
  const Case cases[] = {
      {32, 126, 7, {}},
      {14, 255, 1, {}},
      {0, 9, -3, {}},
      {11, 12, 999, {}},
      {65, 65, 7, {}},
      {-1, 126, 7, {{4, outside("LOCODE", -1)}, {4, kLineEnd}}},
      {-99, -50, 7, {{4, outside("LOCODE", -99)}, {5, outside("HICODE", -50)}}},
      {32, 256, 7, {{5, outside("HICODE", 256)}}},
      {320, 126, 7, {{4, outside("LOCODE", 320)}, {5, kEmpty}}},
      {300, 400, 7, {{4, outside("LOCODE", 300)}, {5, outside("HICODE", 400)}}},
      {100, 99, 7, {{5, kEmpty}}},
      {0, 126, 7, {{4, kLineEnd}}},
      {10, 10, 7, {{4, kLineEnd}}},
      {13, 13, 7, {{4, kLineEnd}}},
      {11, 13, 7, {{4, kLineEnd}}},
      {32, 126, 0, {{8, kShuffle}}},
      {100, 99, 0, {{5, kEmpty}, {8, kShuffle}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.LOCODE) + ".." + std::to_string(c.HICODE) + " every " +
                 std::to_string(c.NSHUF));
    Config cfg;
    cfg.LOCODE = c.LOCODE;
    cfg.HICODE = c.HICODE;
    cfg.NSHUF = c.NSHUF;
    std::vector<std::pair<int, std::string>> got;
    for (const ConfigProblem& p : config_problems(cfg)) got.emplace_back(p.line, p.text);
    EXPECT_EQ(got, c.problems);
  }
}

}  // namespace
}  // namespace mv5::files
