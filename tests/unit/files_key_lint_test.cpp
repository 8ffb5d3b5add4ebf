// Warnings on key files: lines read otherwise than they look, keys of 0, repeats, and the keys
// that the generators reset, word for word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/generators.h"
#include "cipher/notice.h"
#include "files/key_lint.h"

namespace mv5::files {
namespace {

// Gives the key lines to a lint of the given kind and returns its warnings as texts. The tests
// compare the whole list, so a missing, extra or reordered warning fails as surely as a wrong
// word.
std::vector<std::string> lint(std::int16_t KIND, const std::vector<std::string>& lines) {
  // A new lint for each call, so line numbers and the search for repeats start over with each
  // case.
  KeyLint l(KIND);
  for (const std::string& line : lines) l.add_line(line);
  return key_warning_texts(l.warnings());
}

TEST(FilesKeyLint, LinesReadOtherwiseThanTheyLook) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // In the order of the lines; empty when nothing is to be told.
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"right-aligned keys", {"1234567891", " 987654321", "  31415926"}, {}},
      {"a key typed from column 1",
       {"1234567891", "11", "  31415926"},
       {"line 2: \"11\" is read as 1100000000: blanks count as zeros, so a key must stand "
        "right-aligned in columns 1 to 10"}},
      {"a blank inside the field",
       {"1234567891", "1 23456789", "  31415926"},
       {"line 2: \"1 23456789\" is read as 1023456789: blanks count as zeros, so a key must "
        "stand right-aligned in columns 1 to 10"}},
      {"a blank last line",
       {"1234567891", " 987654321", "  31415926", ""},
       {"line 4: a blank line is read as a key of 0",
        "line 4: the key 0 is reset by RANDJ3 when first drawn: its seed is below 1 and becomes "
        "314159265"}},
      {"columns after the tenth",
       {"1234567891", "  31415926", " 9876543210"},
       {"line 3: \" 9876543210\" is read as 987654321: columns after the tenth are ignored"}},
      {"a comma ends the key",
       {"1234567891", "    12,345", "  31415926"},
       {"line 2: \"    12,345\" is read as 12: a comma ends the key, and what follows it is "
        "ignored"}},
      {"a comma, then text beyond the tenth column",
       {"1234567891", "  31415926", "  271828,18 my key"},
       {"line 3: \"  271828,18 my key\" is read as 271828: a comma ends the key, and what "
        "follows it is ignored"}},
      {"a comma first: a key of 0",
       {"1234567891", "  31415926", ",123456789"},
       {"line 3: \",123456789\" is read as 0: a comma ends the key, and what follows it is "
        "ignored",
        "line 3: the key 0 is reset by RANDJ3 when first drawn: its seed is below 1 and becomes "
        "314159265"}},
      {"a comma after the tenth column is one of the columns ignored",
       {"1234567891", "  31415926", "  27182818,5"},
       {"line 3: \"  27182818,5\" is read as 27182818: columns after the tenth are ignored"}},
      {"a line that is no key ends the reading",
       {"1234567891", "  31415926", "     12abc", "  27182818", "  27182818"},
       {"line 3: \"     12abc\" is not a key: the run ends there with an error report"}},
      {"repeats name the earlier line",
       {"  31415926", "1234567891", "  31415926", "  27182818", "  31415926", "  27182818"},
       {"line 3: the key 31415926 repeats the key of line 1",
        "line 5: the key 31415926 repeats the key of line 1",
        "line 6: the key 27182818 repeats the key of line 4"}},
  };
  // Kind 1 tests a key only as a whole number, so the halves of these keys do not matter here.
  for (const Case& c : cases) EXPECT_EQ(lint(1, c.lines), c.warnings) << c.what;
}

TEST(FilesKeyLint, KeysTheGeneratorsReset) {
  struct Case {
    // Kind 1 draws with RANDJ3, 2 with RANDJ2 and 3 with RANDJ4.
    std::int16_t KIND;
    std::string key;  // on line 2, a generator seed
    std::vector<std::string> warnings;
  };
  // RANDJ3 looks at the whole seed, the other two at its 16-bit halves, (a) the low and (b) the
  // high. So 65536, which is 1 * 65536 + 0, passes under kind 1 but has a zero half (a) under
  // kinds 2 and 5, while 12345 has a zero half (b). The key -1 passes under kind 2 because both
  // its halves are 65535.
  const Case cases[] = {
      {1,
       "        -5",
       {"line 2: the key -5 is reset by RANDJ3 when first drawn: its seed is below 1 and becomes "
        "314159265"}},
      {1,
       "2147483647",
       {"line 2: the key 2147483647 is reset by RANDJ3 at its second draw: its seed becomes 0 "
        "at the first"}},
      {1, "     65536", {}},
      {2,
       "     12345",
       {"line 2: the key 12345 is reset by RANDJ2 when first drawn: its half (b) is 0 and "
        "becomes 23456"}},
      {2,
       "     65536",
       {"line 2: the key 65536 is reset by RANDJ2 when first drawn: its half (a) is 0 and "
        "becomes 12345"}},
      {2, "        -1", {}},
      {5,
       "     65536",  // kind 5 folds to 3
       {"line 2: the key 65536 is reset by RANDJ4 when first drawn: its half (a) is 0 and "
        "becomes 13579"}},
      {3,
       "    327490",  // 5 * 65536 + 32810: no half of a prime's magnitude
       {}},
      {3,
       "    360429",  // 5 * 65536 + 32749
       {"line 2: the key 360429 is reset by RANDJ4 at its second draw: its half (a) becomes 0 "
        "at the first"}},
      {3,
       "2144173967",  // 32717 * 65536 + 32655
       {"line 2: the key 2144173967 is reset by RANDJ4 at its second draw: its half (b) becomes "
        "0 at the first"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lint(c.KIND, {"1234567891", c.key, " 987654321"}), c.warnings)
        << "kind " << c.KIND << " key " << c.key;
  }
  // The zero after one step, as the generators make it.
  cipher::NullNoticeSink null;
  std::int16_t R = 0;
  // The seeds below are those of the table's second-draw warnings; each call advances its seed in
  // place.
  std::int32_t seed = 360429;
  cipher::RANDJ4(seed, 95, R, null);
  // The low half, 32749 before the step, is now 0, so the second draw finds half (a) at 0.
  EXPECT_EQ(seed & 0xFFFF, 0);
  seed = 2144173967;
  cipher::RANDJ4(seed, 95, R, null);
  // The shift leaves the high half, which was 32717 before the step.
  EXPECT_EQ(seed >> 16, 0);
  seed = 2147483647;
  cipher::RANDJ3(seed, 95, R, null);
  EXPECT_EQ(seed, 0);
  // KEYS(1) is advanced by RANDJ3 whatever the kind.
  EXPECT_EQ(lint(3, {"         0", "1234567891", " 987654321"}),
            std::vector<std::string>{"line 1: the key 0 is reset by RANDJ3 when first drawn: its "
                                     "seed is below 1 and becomes 314159265"});
}

// The 1002 keys are distinct, positive and ten digits wide, so no other warning can join the list.
// The two lines after the thousandth must add nothing.
TEST(FilesKeyLint, TheThousandthKeyIsReportedOnce) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1002; ++i) lines.push_back(std::to_string(1000000000 + i));
  EXPECT_EQ(lint(1, lines), std::vector<std::string>{"line 1000: a 1000th key: the run is "
                                                     "refused, the key bank holds at most 999"});
}

}  // namespace
}  // namespace mv5::files
