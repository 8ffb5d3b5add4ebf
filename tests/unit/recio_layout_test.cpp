// Layout parsing and write transfers: how layouts break into records, in files and on the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format.h"
#include "recio/console.h"
#include "recio/layout.h"
#include "recio/lines.h"
#include "recio/transfer.h"

namespace mv5::recio {
namespace {

// Collects the records a transfer puts out, as a file would hold them (less their CR LF).
class RecordList final : public RecordSink {
 public:
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    // The view is copied into a string, because it does not keep the record's bytes alive after
    // this call.
    records.emplace_back(record);
    return IoResult::Ok();
  }
  std::vector<std::string> records;
};

// The console is built on the other two members, so they have to be declared before it. The
// keyboard is empty because these tests only write.
struct ConsoleRig {
  StringSource keyboard{""};
  StringSink screen;
  Console console{keyboard, screen};
  std::string shown() {
    // Text that the console still holds has to reach the screen before its data can be compared.
    console.flush();
    return screen.data;
  }
};

using Items = std::function<void(WriteTransfer&)>;

const Items kNoItems = [](WriteTransfer&) {};

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The alphabet repeats after 26 letters, so a lost or shifted column changes the text, which a run
// of one letter would hide.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// The lambda holds its own copy of the text, and the pointer given to list() points into that
// copy, so the Items value must outlive the use of the bytes.
Items list_of(std::string text) {
  return [text](WriteTransfer& t) {
    t.list(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  };
}

// ---- Parsing ----------------------------------------------------------------------------------

TEST(RecioLayout, AcceptsTheNotationAndRejectsMalformedText) {
  // The limit is the number of characters of the text that may be read as layout.
  struct Case {
    std::string text;
    int limit;
    bool valid;
  };
  // Outside literals, blanks and letter case do not matter, even between the digits of a count.
  // "(1X,I3)" has seven characters, so a limit of 6 cuts off the closing parenthesis and makes it
  // invalid.
  const Case cases[] = {
      {"(1X)", Layout::kNoLimit, true},
      {"(1X,I3,72A1)", Layout::kNoLimit, true},
      {"(1x,i3,72a1)", Layout::kNoLimit, true},
      {" ( 1 X , I 3 , 7 2 A 1 ) ", Layout::kNoLimit, true},
      {"(1X,'It''s',/)", Layout::kNoLimit, true},
      {"(1X,'A)B')", Layout::kNoLimit, true},     // a parenthesis inside a literal is text
      {"(1X)\r", 4, true},                        // the stored carriage return is beyond the limit
      {"(1X) trailing", Layout::kNoLimit, true},  // nothing after the closing parenthesis is read
      {"(1X,I3)", 6, false},                      // the limit comes before the closing parenthesis
      {"(1X,'abc)", Layout::kNoLimit, false},     // an unterminated literal
      {"", Layout::kNoLimit, false},
      {"1X)", Layout::kNoLimit, false},
      {"(1X", Layout::kNoLimit, false},
      {"(0A1)", Layout::kNoLimit, false},  // a repeat count of 0
      {"(0I3)", Layout::kNoLimit, false},
      {"(I)", Layout::kNoLimit, false},  // an integer field needs a width
      {"(I0)", Layout::kNoLimit, false},
      {"(Q3)", Layout::kNoLimit, false},
      {"(2'ab')", Layout::kNoLimit, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Layout(c.text, c.limit).valid(), c.valid) << '"' << c.text << "\" limit " << c.limit;
  }
}

TEST(RecioLayout, LimitTakesExactlyThatManyCharacters) {
  // The same text with a wider limit would read ",I3)" as well.
  const std::string text = "(I3)(I3,I3)";
  RecordList out;
  EXPECT_TRUE(WriteTransfer(out, Layout(text, 4)).integer(1).integer(2).end().ok());
  // Only "(I3)" is taken, so the second integer restarts the layout and gets a record of its own.
  // With both groups read the values would not come out this way.
  EXPECT_EQ(out.records, (std::vector<std::string>{"  1", "  2"}));
}

// ---- Writing: console and file forms --------------------------------------------------------

struct WriteCase {
  const char* layout;
  Items items;
  std::string console;               // bytes on the screen
  std::vector<std::string> records;  // lines of a file, less their CR LF
};

std::vector<WriteCase> write_cases() {
  const std::string title = "MARVESK5  PORTABLE CRYPTO-SYSTEM  v6.2B";
  // On the console the first column of a record is dropped and a CR LF goes before the rest. The
  // records "  ", "     *** End" and "" of the 2X case therefore show as CR LF and one blank, CR
  // LF and four blanks with the text, and a bare CR LF.
  return {
      {"(1X)", kNoItems, "\r\n", {" "}},
      {"(1X,/)", kNoItems, "\r\n\r\n", {" ", ""}},
      {"(10X,'MARVESK5  PORTABLE CRYPTO-SYSTEM  v6.2B',//)",
       kNoItems,
       "\r\n" + repeated(' ', 9) + title + "\r\n\r\n",
       {repeated(' ', 10) + title, "", ""}},
      {"(1X,'Enter the INPUT File to be ENCODED -----',/,1X)",
       kNoItems,
       "\r\nEnter the INPUT File to be ENCODED -----\r\n",
       {" Enter the INPUT File to be ENCODED -----", " "}},
      {"(1X,/,1X,'KEYS FOUND=',I4)",
       [](WriteTransfer& t) { t.integer(4); },
       "\r\n\r\nKEYS FOUND=   4",
       {" ", " KEYS FOUND=   4"}},
      {"(2X,/,5X,'*** End of Program MARVESK5 ***',/)",
       kNoItems,
       "\r\n \r\n    *** End of Program MARVESK5 ***\r\n",
       {"  ", "     *** End of Program MARVESK5 ***", ""}},
      {"(1X,512A1)", list_of(letters(80)), "\r\n" + letters(80), {" " + letters(80)}},
  };
}

TEST(RecioWrite, ConsoleShowsRecordsWithoutTheControlColumnAndLeavesTheLineOpen) {
  for (const WriteCase& c : write_cases()) {
    ConsoleRig rig;
    // The transfer spans several statements, so the layout is a variable; a temporary would be
    // destroyed at the end of its own statement.
    Layout layout(c.layout);
    WriteTransfer t(rig.console, layout);
    c.items(t);
    ASSERT_TRUE(t.end().ok()) << c.layout;
    EXPECT_EQ(rig.shown(), c.console) << c.layout;
    // The line stays open even where the layout ends in a slash, because the last, empty record
    // has begun a line without ending it.
    EXPECT_TRUE(rig.console.line_open()) << c.layout;
  }
}

TEST(RecioWrite, FilesKeepEveryColumn) {
  for (const WriteCase& c : write_cases()) {
    RecordList out;
    Layout layout(c.layout);
    WriteTransfer t(out, layout);
    c.items(t);
    ASSERT_TRUE(t.end().ok()) << c.layout;
    // The control column is ordinary data in a file, so the blank from 1X stays at the start of
    // the record.
    EXPECT_EQ(out.records, c.records) << c.layout;
  }
}

TEST(RecioWrite, RecordFormsOfTheCodedFile) {
  const std::string header_layout = "(1X,'$MARVESK5 V6.2 APR-86;  HASHED=',I3,'  $END HEADER')";
  struct Case {
    std::string layout;
    Items items;
    std::vector<std::string> records;
  };
  // A repeat count is an upper bound when writing: 512A1 with five characters gives five columns
  // and no padding, and with an empty list the record is the integer field alone.
  const Case cases[] = {
      {"(I3,512A1)",
       [](WriteTransfer& t) {
         // The list arguments are a pointer and a count, so the literal's closing zero byte is not
         // written.
         t.integer(5).list(reinterpret_cast<const unsigned char*>("abcde"), 5);
       },
       {"  5abcde"}},
      {"(I3,512A1)", [](WriteTransfer& t) { t.integer(0).list(nullptr, 0); }, {"  0"}},
      {"(I3,512A1)",
       [](WriteTransfer& t) {
         // The string is static because the transfer is still open when this lambda returns and is
         // ended later by end().
         static const std::string full = letters(512);
         t.integer(512).list(reinterpret_cast<const unsigned char*>(full.data()), 512);
       },
       {"512" + letters(512)}},
      {header_layout,
       [](WriteTransfer& t) { t.integer(7); },
       {" $MARVESK5 V6.2 APR-86;  HASHED=  7  $END HEADER"}},
      {header_layout,
       [](WriteTransfer& t) { t.integer(-99); },
       {" $MARVESK5 V6.2 APR-86;  HASHED=-99  $END HEADER"}},
      {"(1X,'x',13X)", kNoItems, {" x" + repeated(' ', 13)}},
      {"(1X,'It''s',1X,'''')", kNoItems, {" It's '"}},
      {"( 1 x , 'a B  c' , i 3 , 2 a 1 )",
       [](WriteTransfer& t) { t.integer(42).chars("x").chars("y"); },
       {" a B  c 42xy"}},
  };
  for (const Case& c : cases) {
    RecordList out;
    Layout layout(c.layout);
    WriteTransfer t(out, layout);
    c.items(t);
    ASSERT_TRUE(t.end().ok()) << c.layout;
    EXPECT_EQ(out.records, c.records) << c.layout;
  }
  // The header takes one column for 1X, 31 for the first literal, 3 for I3 and 13 for the last
  // literal, 48 in all; kHeaderLength must change together with the layout.
  EXPECT_EQ(kHeaderLength, 48);
  EXPECT_EQ(std::string(" $MARVESK5 V6.2 APR-86;  HASHED=  7  $END HEADER").size(), 48u);
}

TEST(RecioWrite, RestartsAtTheClosingParenthesisOnlyWhileItemsRemain) {
  struct Case {
    const char* layout;
    std::vector<std::int32_t> values;
    std::vector<std::string> records;
  };
  // With (I3,I3) and three values, 1 and 2 fill the first record and 3 restarts the layout; the
  // walk then stops at the second I3 and leaves "  3". In (1X,I2,'|') the bar after the last value
  // is still written, but no third record is begun.
  const Case cases[] = {
      {"(I3)", {1, 2, 3}, {"  1", "  2", "  3"}},
      {"(1X,I2,'|')", {1, 2}, {"  1|", "  2|"}},
      // At the end the walk stops at the first data descriptor: the literal before it is
      // written, nothing after it.
      {"(I3,'x',I3,'y')", {1}, {"  1x"}},
      {"(I3,/,I3)", {1}, {"  1", ""}},
      {"(I3,I3)", {1, 2, 3}, {"  1  2", "  3"}},
  };
  for (const Case& c : cases) {
    RecordList out;
    Layout layout(c.layout);
    WriteTransfer t(out, layout);
    // The values go in one call at a time, so a restart can happen only when the next one arrives.
    for (std::int32_t v : c.values) t.integer(v);
    ASSERT_TRUE(t.end().ok()) << c.layout;
    EXPECT_EQ(out.records, c.records) << c.layout;
  }
}

TEST(RecioWrite, IntegerFieldsAreRightAlignedAndTooWideOnesAreAsterisks) {
  struct Case {
    std::int32_t value;
    int width;
    std::string text;
  };
  // The minus sign counts as a column: -99 just fits into I3, while -100 needs four and becomes
  // asterisks. INT32_MIN has eleven characters, so I10 is one too narrow.
  const Case cases[] = {
      {0, 3, "  0"},
      {7, 1, "7"},
      {-5, 3, " -5"},
      {999, 3, "999"},
      {-99, 3, "-99"},
      {1000, 3, "***"},
      {-100, 3, "***"},
      {-1, 1, "*"},
      {2147483647, 10, "2147483647"},
      {INT32_MIN, 11, "-2147483648"},
      {INT32_MIN, 10, "**********"},
  };
  for (const Case& c : cases) {
    RecordList out;
    Layout layout("(I" + std::to_string(c.width) + ")");
    ASSERT_TRUE(WriteTransfer(out, layout).integer(c.value).end().ok()) << c.value;
    EXPECT_EQ(out.records, std::vector<std::string>{c.text}) << c.value << " in I" << c.width;
  }
}

TEST(RecioWrite, CharacterFieldsPadOnTheLeftOrCut) {
  struct Case {
    const char* layout;
    std::string item;
    std::string text;
  };
  // An item that is too long keeps its leftmost characters, where an integer would turn into
  // asterisks.
  const Case cases[] = {
      {"(A5)", "ab", "   ab"},
      {"(A2)", "abcd", "ab"},
      {"(A3)", "abc", "abc"},
      {"(A)", "abcd", "abcd"},  // no width: the item's own length
  };
  for (const Case& c : cases) {
    RecordList out;
    Layout layout(c.layout);
    ASSERT_TRUE(WriteTransfer(out, layout).chars(c.item).end().ok()) << c.layout;
    EXPECT_EQ(out.records, std::vector<std::string>{c.text}) << c.layout;
  }
}

TEST(RecioWrite, MismatchedItemsAndMalformedLayoutsAreDataFormatErrors) {
  struct Case {
    const char* layout;
    Items items;
  };
  // A layout without a data descriptor has to refuse an item, since no number of restarts would
  // ever find a place for it. The unterminated literal has no items, so its error must come out of
  // end() by itself.
  const Case cases[] = {
      {"(I3)", [](WriteTransfer& t) { t.chars("a"); }},
      {"(A3)", [](WriteTransfer& t) { t.integer(1); }},
      {"(1X)", [](WriteTransfer& t) { t.integer(1); }},  // no data descriptor at all
      {"(1X,'abc)", kNoItems},
  };
  for (const Case& c : cases) {
    RecordList out;
    Layout layout(c.layout);
    WriteTransfer t(out, layout);
    c.items(t);
    IoResult r = t.end();
    EXPECT_TRUE(r.failed()) << c.layout;
    EXPECT_EQ(r.number, kErrLayout) << c.layout;
    EXPECT_EQ(r.category, Category::kDataFormat) << c.layout;
  }
}

TEST(RecioWrite, FirstErrorSticksAndLaterItemsAreIgnored) {
  RecordList out;
  Layout layout("(I3,A1)");
  // The integer would fit I3, but it comes after the failed character item and must not be taken.
  IoResult r = WriteTransfer(out, layout).chars("x").integer(5).chars("y").end();
  EXPECT_EQ(r.number, kErrLayout);
  // Nothing of the unfinished record may reach the sink after an error.
  EXPECT_TRUE(out.records.empty());
}

}  // namespace
}  // namespace mv5::recio
