// The coded file: its header line, written and read and tested, and its counted records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/coded_file.h"
#include "files/coded_record.h"
#include "files_test_support.h"
#include "format.h"
#include "recio/errors.h"

namespace mv5::files {
namespace {

using mv5test::LinesSource;
using mv5test::RecordsSink;

const std::string kHeader0 = " $MARVESK5 V6.2 APR-86;  HASHED=  0  $END HEADER";

TEST(FilesHeader, WrittenLineCarriesTheHashInColumns33To35) {
  struct Case {
    std::int32_t NHASH;
    const char* field;
  };
  const Case cases[] = {{0, "  0"},  {6, "  6"},   {230, "230"}, {996, "996"},
                        {-5, " -5"}, {-99, "-99"}, {999, "999"}};
  for (const Case& c : cases) {
    RecordsSink sink;
    ASSERT_TRUE(write_header(sink, c.NHASH).ok());
    ASSERT_EQ(sink.records.size(), 1u);
    const std::string& line = sink.records[0];
    EXPECT_EQ(line.size(), static_cast<std::size_t>(kHeaderLength));
    EXPECT_EQ(line, kHeader0.substr(0, 32) + c.field + kHeader0.substr(35)) << c.NHASH;
  }
  EXPECT_TRUE(hash_fits_header(-99));
  EXPECT_FALSE(hash_fits_header(-100));
  EXPECT_TRUE(hash_fits_header(996));
}

// Only columns 2-22 (the version, all 21 bytes) and 33-35 (the hash count) are looked at; the
// version is tested first.
TEST(FilesHeader, ReadAndTested) {
  struct Case {
    std::string line;
    std::int32_t NHASH;
    bool hash_checked;
    HeaderVerdict verdict;
    std::int32_t HASHIN;
  };
  std::string header6 = kHeader0;
  header6[34] = '6';
  auto with = [&](std::size_t pos, const std::string& text) {
    std::string h = header6;
    h.replace(pos, text.size(), text);
    return h;
  };
  const Case cases[] = {
      {header6, 6, true, HeaderVerdict::kOk, 6},
      {with(0, "X"), 6, true, HeaderVerdict::kOk, 6},                            // column 1
      {with(22, "##########"), 6, true, HeaderVerdict::kOk, 6},                  // columns 23-32
      {with(35, "anything else here, longer"), 6, true, HeaderVerdict::kOk, 6},  // from 36
      {header6.substr(0, 35), 6, true, HeaderVerdict::kOk, 6},                   // nothing after 35
      {header6, 7, true, HeaderVerdict::kOtherHash, 6},
      {header6, 7, false, HeaderVerdict::kOk, 6},
      {with(1, "$marvesk5"), 6, true, HeaderVerdict::kOtherVersion, 6},  // letter case counts
      {with(1, "$MARVESK5 V6.2 APR-87"), 6, true, HeaderVerdict::kOtherVersion, 6},
      {with(1, "$MARVESK5 V6.2 APR-86").substr(0, 21), 6, true, HeaderVerdict::kOtherVersion, 0},
      {with(1, "$MARVESK5 V6.2 APR-87"), 7, true, HeaderVerdict::kOtherVersion, 6},  // first
      {with(32, " -5"), -5, true, HeaderVerdict::kOk, -5},
      {with(32, "-5 "), -5, true, HeaderVerdict::kOtherHash, -50},  // blanks are zeros
      {header6.substr(0, 22), 0, true, HeaderVerdict::kOk, 0},      // a blank hash field is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LinesSource source({c.line});
    char VERIN[21];
    std::int32_t HASHIN = 12345;
    ASSERT_TRUE(read_header(source, VERIN, HASHIN).ok());
    EXPECT_EQ(HASHIN, c.HASHIN);
    EXPECT_EQ(check_header(VERIN, HASHIN, c.NHASH, c.hash_checked), c.verdict);
  }
}

TEST(FilesHeader, ReadFailures) {
  char VERIN[21];
  std::int32_t HASHIN = 0;
  std::string bad = kHeader0;
  bad.replace(32, 3, " x ");
  LinesSource source({bad});
  recio::IoResult r = read_header(source, VERIN, HASHIN);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.number, recio::kErrConversion);

  LinesSource empty({});
  EXPECT_TRUE(read_header(empty, VERIN, HASHIN).at_end());
}

TEST(FilesCodedRecord, Written) {
  struct Case {
    std::string chars;
    std::string line;
  };
  const Case cases[] = {{"", "  0"},
                        {"a", "  1a"},
                        {"abcde", "  5abcde"},
                        {std::string(80, 'z'), " 80" + std::string(80, 'z')},
                        {"trail  ", "  7trail  "}};
  for (const Case& c : cases) {
    RecordsSink sink;
    ASSERT_TRUE(write_coded_record(sink, reinterpret_cast<const unsigned char*>(c.chars.data()),
                                   static_cast<std::int16_t>(c.chars.size()))
                    .ok());
    EXPECT_EQ(sink.records, std::vector<std::string>{c.line});
  }
}

// The count bounds the characters read: blanks beyond a shorter line, the rest of a longer one
// skipped, nothing read for a count of 0 or below, and a count above 512 refused.
TEST(FilesCodedRecord, Read) {
  struct Case {
    std::string line;
    std::int16_t NCHAR;
    std::string chars;  // LINE(1..NCHAR) as read
    int error = 0;
  };
  const Case cases[] = {
      {"  0", 0, ""},
      {"", 0, ""},  // an empty line: the blank count reads as 0
      {"   ", 0, ""},
      {"  5abcde", 5, "abcde"},
      {"  5ab", 5, "ab   "},  // trailing blanks stripped by another program
      {"  2abcdef", 2, "ab"},
      {" -5abc", -5, ""},
      {"  -abc", 0, "", recio::kErrConversion},  // a sign alone
      {"100xyz", 100, "xyz" + std::string(97, ' ')},
      {"512" + std::string(512, 'q'), 512, std::string(512, 'q')},
      {"512" + std::string(600, 'q'), 512, std::string(512, 'q')},
      {"513" + std::string(513, 'q'), 0, "", recio::kErrCountTooLarge},
      {"999", 0, "", recio::kErrCountTooLarge},
      {"x12abc", 0, "", recio::kErrConversion},
      {"5ab", 0, "", recio::kErrConversion},
      {" 1,abc", 1, "a"},  // a comma ends the count; the characters begin in column 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    LinesSource source({c.line, "  1z"});
    unsigned char LINE[kLineSize];
    std::memset(LINE, '#', sizeof LINE);
    std::int16_t NCHAR = 77;
    recio::IoResult r = read_coded_record(source, LINE, NCHAR);
    if (c.error != 0) {
      EXPECT_TRUE(r.failed());
      EXPECT_EQ(r.number, c.error);
      EXPECT_EQ(r.category, recio::Category::kDataFormat);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.number;
    EXPECT_EQ(NCHAR, c.NCHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(LINE), c.chars.size()), c.chars);
    if (c.chars.size() < kLineSize) {
      EXPECT_EQ(LINE[c.chars.size()], '#') << "nothing is stored beyond the count";
    }
    // The next read takes the next line.
    ASSERT_TRUE(read_coded_record(source, LINE, NCHAR).ok());
    EXPECT_EQ(NCHAR, 1);
    EXPECT_EQ(LINE[0], 'z');
  }
  LinesSource empty({});
  unsigned char LINE[kLineSize];
  std::int16_t NCHAR = 0;
  EXPECT_TRUE(read_coded_record(empty, LINE, NCHAR).at_end());
}

}  // namespace
}  // namespace mv5::files
