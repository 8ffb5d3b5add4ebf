// Plain text records: the first 80 characters of a line, trailing blanks dropped, and written
// back with exactly their length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/plain_text.h"
#include "files_test_support.h"
#include "format.h"

namespace mv5::files {
namespace {

using mv5test::LinesSource;
using mv5test::RecordsSink;

// Reads lines into a fixed buffer and writes buffers out as records, both in memory. Reading fills
// exactly 80 positions, padding with blanks, and gives the length up to the last nonblank; writing
// trusts the given length and keeps trailing blanks.
TEST(FilesPlainRecord, Read) {
  struct Case {
    std::string line;
    std::int16_t NCHAR;
  };
  const std::string eighty = std::string(79, 'e') + "!";
  const Case cases[] = {
      {"", 0},
      {"      ", 0},
      {"a", 1},
      {"ab", 2},
      {"abc   ", 3},
      {"   lead", 7},
      {"a\t", 2},  // a tab is no blank
      {"\t\t", 2},
      {eighty, 80},
      {eighty + "beyond the eightieth column", 80},
      {std::string(78, 'x') + "  " + "tail after 80", 78},  // blanks at 79-80, then more
      {std::string(100, 'h'), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LinesSource source({c.line});
    unsigned char LINE[kLineSize];
    std::memset(LINE, '#', sizeof LINE);
    // A value no row expects, so a length left unset shows up.
    std::int16_t NCHAR = -1;
    ASSERT_TRUE(read_plain_record(source, LINE, NCHAR).ok());
    EXPECT_EQ(NCHAR, c.NCHAR);
    std::string first80 = c.line.substr(0, 80);
    // The padding is checked even beyond NCHAR: "ab" gives length 2 and 78 blanks after it.
    first80.resize(80, ' ');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(LINE), 80), first80);
    EXPECT_EQ(LINE[80], '#') << "nothing is stored beyond position 80";
  }
  LinesSource empty({});
  unsigned char LINE[kLineSize];
  std::int16_t NCHAR = 0;
  EXPECT_TRUE(read_plain_record(empty, LINE, NCHAR).at_end());
}

TEST(FilesPlainRecord, WrittenWithExactlyItsLength) {
  unsigned char LINE[kLineSize];
  std::memset(LINE, 'w', sizeof LINE);
  std::memcpy(LINE, "ab   ", 5);
  struct Case {
    std::int16_t NCHAR;
    std::string line;
  };
  // A length of 0 or below still puts out one record, an empty one. The longest row is 5 + 507 =
  // 512 characters, well past the 80 that reading keeps.
  const Case cases[] = {
      {0, ""}, {-3, ""}, {1, "a"}, {5, "ab   "}, {512, "ab   " + std::string(507, 'w')}};
  for (const Case& c : cases) {
    RecordsSink sink;
    ASSERT_TRUE(write_plain_record(sink, LINE, c.NCHAR).ok());
    EXPECT_EQ(sink.records, std::vector<std::string>{c.line}) << c.NCHAR;
  }
}

}  // namespace
}  // namespace mv5::files
