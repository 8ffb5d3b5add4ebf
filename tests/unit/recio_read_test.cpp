// Read transfers: integer and character fields taken from lines through a layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recio/layout.h"
#include "recio/transfer.h"
#include "recio_test_support.h"

namespace mv5::recio {
namespace {

using fixture::Lines;

// The arrays filled by list() have no closing zero, so the length has to be given.
std::string as_text(const unsigned char* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Stands in the error column of the tables for a read that must succeed, beside the error numbers.
constexpr int kOk = 0;

// ---- Integer fields ---------------------------------------------------------------------------

TEST(RecioRead, IntegerFieldThenElementList) {
  struct Case {
    std::string line;
    int error;  // kOk or the error number
    std::int32_t value;
    std::string list_start;  // the first elements of the list after the field
  };
  // Blanks count as zeros: "7" fills the field as "7  " and gives 700, and "1 2" gives 102. In
  // "99999" the field takes three columns and the list goes on with "99". A sign with no column
  // after it has no digits and fails, while "-" is followed by two blanks and gives 0.
  const Case cases[] = {
      {"  7", kOk, 7, "   "},
      {"7", kOk, 700, "   "},
      {"   ", kOk, 0, "   "},
      {"", kOk, 0, "   "},
      {" -5", kOk, -5, "   "},
      {"1 2", kOk, 102, "   "},
      {"12,abc", kOk, 12, "abc"},  // the comma ends the field; the list starts in column 4
      {",5", kOk, 0, "5  "},
      {"99999", kOk, 999, "99 "},
      {"\t\t7", kOk, 7, "   "},  // tabs count as zeros too
      {"007xyz", kOk, 7, "xyz"},
      {"0-5", kOk, -5, "   "},  // leading zeros go before the sign is collected
      {" +5", kOk, 5, "   "},
      {"-", kOk, 0, "   "},  // the blanks after the sign are zeros: "-00"
      {"  -", kErrConversion, 0, ""},
      {"  +", kErrConversion, 0, ""},
      {"a12", kErrConversion, 0, ""},
      {"1-5", kErrConversion, 0, ""},
      {"--5", kErrConversion, 0, ""},
      {"1.5", kErrConversion, 0, ""},
  };
  Layout layout("(I3,72A1)");
  for (const Case& c : cases) {
    Lines source({c.line});
    // The start value is not the expected value of any case, so a variable that was not set shows.
    std::int32_t value = -12345;
    unsigned char list[72];
    // The integer takes columns up to the width or the comma, and the list continues from there on
    // the same line, filled with blanks where it ends.
    IoResult r = ReadTransfer(source, layout).integer(value).list(list, 72).end();
    if (c.error == kOk) {
      ASSERT_TRUE(r.ok()) << '"' << c.line << "\" error " << r.number;
      EXPECT_EQ(value, c.value) << '"' << c.line << '"';
      EXPECT_EQ(as_text(list, 3), c.list_start) << '"' << c.line << '"';
    } else {
      EXPECT_TRUE(r.failed()) << '"' << c.line << '"';
      EXPECT_EQ(r.number, c.error) << '"' << c.line << '"';
      EXPECT_EQ(r.category, Category::kDataFormat) << '"' << c.line << '"';
    }
  }
}

// Single fields at the edges of their widths and of the 32-bit range.
TEST(RecioRead, IntegerFieldLimits) {
  struct Case {
    std::string layout;
    std::string line;
    int error;
    std::int32_t value;
  };
  // In I10 a lone "2" means 2000000000 and fits, while "3" means 3000000000, above the limit of
  // 2147483647. Leading blanks are not collected: 39 blanks and a 5 make one digit, but a 1 with
  // 39 blanks after it makes 40, beyond the 36 allowed.
  const Case cases[] = {
      {"(I1)", "a", kErrConversion, 0},
      {"(I1)", "-", kErrConversion, 0},
      {"(I1)", "+", kErrConversion, 0},
      {"(I1)", "9", kOk, 9},
      {"(I10)", "1", kOk, 1000000000},
      {"(I10)", "2", kOk, 2000000000},
      {"(I10)", "3", kErrConversion, 0},
      {"(I10)", "9", kErrConversion, 0},
      {"(I10)", "     12345", kOk, 12345},
      {"(I10)", "12345", kOk, 1234500000},
      {"(I10)", "2147483647", kOk, 2147483647},
      {"(I10)", "2147483648", kErrConversion, 0},
      {"(I11)", "-2147483648", kOk, INT32_MIN},
      {"(I11)", "-2147483649", kErrConversion, 0},
      {"(I11)", "99999999999", kErrConversion, 0},
      // 36 collected characters are converted (and fail as a number); a 37th is a field error.
      {"(I36)", std::string(36, 'x'), kErrConversion, 0},
      {"(I37)", std::string(37, 'x'), kErrField, 0},
      {"(I40)", "1", kErrField, 0},  // 1 and 39 zeros
      {"(I40)", blanks(39) + "5", kOk, 5},
      {"(I40)", blanks(4) + std::string(36, '1'), kErrConversion, 0},
  };
  for (const Case& c : cases) {
    Lines source({c.line});
    Layout layout(c.layout);
    std::int32_t value = -12345;
    IoResult r = ReadTransfer(source, layout).integer(value).end();
    if (c.error == kOk) {
      ASSERT_TRUE(r.ok()) << c.layout << " \"" << c.line << "\" error " << r.number;
      EXPECT_EQ(value, c.value) << c.layout << " \"" << c.line << '"';
    } else {
      EXPECT_EQ(r.number, c.error) << c.layout << " \"" << c.line << '"';
      // Callers can rely on their old value after an error, so the result is stored after the
      // whole field has been accepted.
      EXPECT_EQ(value, -12345) << "a failed field leaves the variable alone";
    }
  }
}

TEST(RecioRead, SixteenBitVariablesNarrowAfterTheThirtyTwoBitRead) {
  struct Case {
    std::string line;
    int error;
    std::int16_t value;
  };
  // The error number tells the stage: 32768 is a good 32-bit number and fails at the narrowing
  // with kErrField, while a letter fails earlier with kErrConversion.
  const Case cases[] = {
      {" 32767", kOk, 32767},        {"-32768", kOk, -32768},  {"    12", kOk, 12},
      {" 32768", kErrField, 0},      {"-32769", kErrField, 0}, {"999999", kErrField, 0},
      {"  a   ", kErrConversion, 0},
  };
  Layout layout("(I6)");
  for (const Case& c : cases) {
    Lines source({c.line});
    std::int16_t value = 77;
    IoResult r = ReadTransfer(source, layout).integer(value).end();
    if (c.error == kOk) {
      ASSERT_TRUE(r.ok()) << '"' << c.line << '"';
      EXPECT_EQ(value, c.value) << '"' << c.line << '"';
    } else {
      EXPECT_EQ(r.number, c.error) << '"' << c.line << '"';
      // The variable is left alone when the narrowing fails, so no cut-off value is stored.
      EXPECT_EQ(value, 77) << '"' << c.line << '"';
    }
  }
  // "(I10)" with a 3 typed at the start overflows 32 bits first: a conversion error.
  Lines source({"3"});
  std::int16_t value = 0;
  EXPECT_EQ(ReadTransfer(source, Layout("(I10)")).integer(value).end().number, kErrConversion);
}

TEST(RecioRead, ParseIntegerFieldFollowsTheSameRules) {
  struct Case {
    std::string text;
    int width;
    int error;
    std::int32_t value;
  };
  // The text may be shorter than the width, and the missing columns count as blanks. The 37 ones
  // in a width of 40 are followed by three zeros, too many characters to collect, so the field
  // fails before any conversion.
  const Case cases[] = {
      {"  7", 3, kOk, 7},
      {"7", 3, kOk, 700},
      {"", 3, kOk, 0},
      {"12,", 3, kOk, 12},
      {" -5", 3, kOk, -5},
      {"1 2", 3, kOk, 102},
      {"  -", 3, kErrConversion, 0},
      {"3", 10, kErrConversion, 0},
      {std::string(37, '1'), 40, kErrField, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = -1;
    IoResult r = parse_integer_field(c.text, c.width, value);
    if (c.error == kOk) {
      ASSERT_TRUE(r.ok()) << '"' << c.text << '"';
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(r.number, c.error) << '"' << c.text << '"';
    }
  }
}

TEST(RecioRead, FirstErrorSticks) {
  // The field takes "a12" and fails; a transfer that went on would put "bcd" into the list.
  Lines source({"a12bcd"});
  std::int32_t value = 5;
  unsigned char list[3] = {'-', '-', '-'};
  IoResult r = ReadTransfer(source, Layout("(I3,3A1)")).integer(value).list(list, 3).end();
  EXPECT_EQ(r.number, kErrConversion);
  // The dashes are still there, so the list was not even filled with blanks.
  EXPECT_EQ(as_text(list, 3), "---");
}

// ---- Character fields -------------------------------------------------------------------------

TEST(RecioRead, CharacterFieldThenElementList) {
  // The characters run from '!' over 90 codes and include no blank, so data cannot be mistaken for
  // padding.
  const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s.push_back(static_cast<char>('!' + i % 90));
    return s;
  }();
  struct Case {
    std::string line;
    char first;
    std::string elements;
  };
  // The layout reaches 1 + 72 = 73 columns. Ten letters give one to the first field, nine to the
  // list and leave 63 blanks; of the hundred characters the last 27 are dropped.
  const Case cases[] = {
      {"abcdefghij", 'a', "bcdefghij" + blanks(63)},
      {hundred, hundred[0], hundred.substr(1, 72)},
      {"", ' ', blanks(72)},
  };
  Layout layout("(A1,72A1)");
  for (const Case& c : cases) {
    // The second line is there to be left over: used() would show 2 if the rest of a long line
    // made the transfer take another.
    Lines source({c.line, "next"});
    char first = '?';
    unsigned char list[72];
    ASSERT_TRUE(ReadTransfer(source, layout).chars(&first, 1).list(list, 72).end().ok());
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(as_text(list, 72), c.elements);
    EXPECT_EQ(source.used(), 1u) << "the columns the layout does not reach are skipped";
  }
}

TEST(RecioRead, CharacterWidthAgainstVariableLength) {
  struct Case {
    const char* layout;
    std::string line;
    int n;
    std::string item;
  };
  // Missing characters are filled with blanks on the right, whereas a write pads a short item on
  // the left.
  const Case cases[] = {
      {"(A5)", "abcdefg", 3, "cde"},    // w > n: skip w - n columns, take n
      {"(A2)", "abcdefg", 5, "ab   "},  // w < n: take w, blanks after
      {"(A3)", "abcdefg", 3, "abc"},   {"(A)", "abcdefg", 4, "abcd"},
      {"(A4)", "ab", 4, "ab  "},  // beyond the end of the line: blanks
  };
  for (const Case& c : cases) {
    Lines source({c.line});
    // The question marks would remain wherever the read failed to set a character.
    std::string item(static_cast<std::size_t>(c.n), '?');
    ASSERT_TRUE(ReadTransfer(source, Layout(c.layout)).chars(item.data(), c.n).end().ok())
        << c.layout;
    EXPECT_EQ(item, c.item) << c.layout;
  }
}

TEST(RecioRead, HeaderLineColumns) {
  const std::string header = " $MARVESK5 V6.2 APR-86;  HASHED=-42  $END HEADER";
  ASSERT_EQ(header.size(), 48u);
  Lines source({header});
  char tag[21];
  std::int32_t hashed = 0;
  // The columns are 1 for 1X, 2 to 22 for the tag, 23 to 32 skipped by 10X, 33 to 35 for the
  // number and 36 to 48 for 13X. The layout has to move with the header, or I3 would read its
  // neighbours.
  ASSERT_TRUE(ReadTransfer(source, Layout("(1X,A21,10X,I3,13X)"))
                  .chars(tag, 21)
                  .integer(hashed)
                  .end()
                  .ok());
  // The tag fills its array completely and has no closing zero, so the length is given.
  EXPECT_EQ(std::string(tag, 21), "$MARVESK5 V6.2 APR-86");
  EXPECT_EQ(hashed, -42);
}

TEST(RecioRead, EmptyLineGivesBlanksAndTheEndOfDataIsReported) {
  Lines source({""});
  Layout layout("(512A1)");
  unsigned char line[512];
  ASSERT_TRUE(ReadTransfer(source, layout).list(line, 512).end().ok());
  // An empty line is a real record that reads as blanks, unlike the missing line that the next
  // transfer meets.
  EXPECT_EQ(as_text(line, 512), blanks(512));
  // A new transfer takes a new line even though the layout is the same object.
  IoResult r = ReadTransfer(source, layout).list(line, 512).end();
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.number, kErrEndOfFile);
}

TEST(RecioRead, EachSlashAndEachRestartTakesTheNextLine) {
  {
    Lines source({"  1", "  2", "  3"});
    std::int32_t a = 0, b = 0;
    // The slash moves on to the second line for b, and the third line is left unread.
    ASSERT_TRUE(ReadTransfer(source, Layout("(I3,/,I3)")).integer(a).integer(b).end().ok());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(source.used(), 2u);
  }
  {
    Lines source({"  1  9", "  2", "  3"});
    std::int32_t a = 0, b = 0, c = 0;
    // The restart drops what is left of the line, so the 9 in the first one is not read and b
    // comes from the second.
    ASSERT_TRUE(ReadTransfer(source, Layout("(I3)")).integer(a).integer(b).integer(c).end().ok());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
  }
  {
    // A record end that the walk meets before the end of data is also the end of the data.
    Lines source({"  1"});
    std::int32_t a = 0, b = 0;
    // The slash asks for a second line that is not there, so the whole transfer reports the end
    // although the field for a was complete.
    EXPECT_TRUE(ReadTransfer(source, Layout("(I3,/,I3)")).integer(a).integer(b).end().at_end());
  }
}

TEST(RecioRead, SkipColumnsBeyondTheEndReadAsBlanks) {
  Lines source({"ab"});
  std::int32_t v = -1;
  // The skip runs past the two columns of the line, and the field behind it consists of blanks,
  // which count as zero.
  ASSERT_TRUE(ReadTransfer(source, Layout("(5X,I3)")).integer(v).end().ok());
  EXPECT_EQ(v, 0);
}

TEST(RecioRead, LiteralsAndMismatchedItemsAreLayoutErrors) {
  {
    Lines source({"abc"});
    char c = 0;
    // A literal has no meaning when reading; the transfer fails on it even though the item itself
    // would match A1.
    IoResult r = ReadTransfer(source, Layout("('x',A1)")).chars(&c, 1).end();
    EXPECT_EQ(r.number, kErrLayout);
  }
  {
    Lines source({"abc"});
    std::int32_t v = 0;
    EXPECT_EQ(ReadTransfer(source, Layout("(A1)")).integer(v).end().number, kErrLayout);
  }
  {
    Lines source({"abc"});
    std::int32_t v = 0;
    EXPECT_EQ(ReadTransfer(source, Layout("(I3")).integer(v).end().number, kErrLayout);
    // The layout is judged before a line is fetched, so the input is still there for another read.
    EXPECT_EQ(source.used(), 0u) << "a malformed layout reads no line";
  }
}

}  // namespace
}  // namespace mv5::recio
