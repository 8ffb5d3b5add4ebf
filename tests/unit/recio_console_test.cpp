// The console: its open line, the pause, the stop and the diagnostic line, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "front/common/messages.h"
#include "front/dialogue/units.h"
#include "recio/console.h"
#include "recio/layout.h"
#include "recio/transfer.h"
#include "recio_test_support.h"

namespace mv5::recio {
namespace {

using dialogue::Units;

// No line end follows the prompt on the screen, so the expected texts below end right after it or
// add their own CR LF.
const std::string kPrompt = "Please press <return> to continue.";

struct Rig : fixture::ConsoleRig {
  using ConsoleRig::ConsoleRig;
  // A failed ASSERT_TRUE returns from this helper alone; the calling test is marked as failed but
  // runs on.
  void write(const char* layout) { ASSERT_TRUE(WriteTransfer(console, Layout(layout)).end().ok()); }
  // One typed line read through "(A20)", trailing blanks dropped.
  std::string read() {
    // The array is as long as the A20 field is wide, so no columns are skipped and a shorter typed
    // line is filled with blanks.
    char text[20];
    IoResult r = ReadTransfer(console, Layout("(A20)")).chars(text, 20).end();
    // The two markers keep the end of input and an error apart from an empty line, which comes
    // back as "".
    if (!r.ok()) return r.at_end() ? "<end>" : "<error>";
    std::string s(text, 20);
    // For a line of nothing but blanks find_last_not_of gives npos, and npos + 1 wraps to 0, which
    // leaves the empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

// ---- The open console line ----------------------------------------------------------------------

TEST(RecioConsole, ReadAfterWriteEndsTheOpenLineFirst) {
  // One typed line ends in CR LF and the other in a bare LF; both must come back without their
  // line end.
  Rig rig("E\r\nD\n");
  rig.write("(1X,'Direction?')");
  EXPECT_TRUE(rig.console.line_open());
  EXPECT_EQ(rig.read(), "E");
  // The write puts its CR LF before the text and leaves the line open; the CR LF after the text
  // comes from the read.
  EXPECT_EQ(rig.shown(), "\r\nDirection?\r\n");
  EXPECT_FALSE(rig.console.line_open()) << "the user's Return ended the line";
  EXPECT_EQ(rig.read(), "D");
  EXPECT_EQ(rig.shown(), "\r\nDirection?\r\n") << "a read on a closed line writes nothing";
}

TEST(RecioConsole, KeepLineOpenHoldsForOneRead) {
  Rig rig("name\nsecond\n");
  rig.write("(1X,'Name: ')");
  rig.console.keep_line_open();
  EXPECT_EQ(rig.read(), "name");
  EXPECT_EQ(rig.shown(), "\r\nName: ");
  rig.write("(1X,'Again: ')");
  EXPECT_EQ(rig.read(), "second");
  // The CR LF after "Name: " is the one that begins the second record. The CR LF after "Again: "
  // comes from the second read, because the first one used up keep_line_open.
  EXPECT_EQ(rig.shown(), "\r\nName: \r\nAgain: \r\n");
}

TEST(RecioConsole, EndOfConsoleInputIsTheEndOfData) {
  Rig rig("");
  rig.write("(1X,'Answer?')");
  EXPECT_EQ(rig.read(), "<end>");
  // The open line is ended although there was nothing to read.
  EXPECT_EQ(rig.shown(), "\r\nAnswer?\r\n");
}

TEST(RecioConsole, EndLineWritesOnlyWhenTheLineIsOpen) {
  Rig rig;
  rig.console.end_line();
  EXPECT_EQ(rig.shown(), "");
  rig.write("(1X,'x')");
  rig.console.end_line();
  rig.console.end_line();
  // The text is followed by one CR LF, so the second end_line found the line already closed.
  EXPECT_EQ(rig.shown(), "\r\nx\r\n");
}

// ---- Pause --------------------------------------------------------------------------------------

TEST(RecioPause, PromptIsShownOnceMoreForEveryCharacterBeforeABlank) {
  const std::string again = "\r\n" + kPrompt;
  struct Case {
    std::string typed;
    std::string screen;
  };
  // The count stops at the first blank: "ab" gives two more prompts, "a b" gives one, and " ab"
  // gives none because the blank comes first.
  const Case cases[] = {
      {"\n", "Pause.\r\n" + kPrompt},
      {"\r\n", "Pause.\r\n" + kPrompt},
      {"x\n", "Pause.\r\n" + kPrompt + again},
      {"ab\n", "Pause.\r\n" + kPrompt + again + again},
      {" ab\n", "Pause.\r\n" + kPrompt},
      {"a b\n", "Pause.\r\n" + kPrompt + again},
      {"", "Pause.\r\n" + kPrompt},  // the end of console input ends the pause too
  };
  for (const Case& c : cases) {
    // The extra line shows that the pause takes one line and no more. An empty `typed` stands for
    // ended input, so nothing may follow it.
    Rig rig(c.typed.empty() ? "" : c.typed + "after\n");
    rig.units.pause();
    EXPECT_EQ(rig.shown(), c.screen) << testing::PrintToString(c.typed);
    EXPECT_FALSE(rig.console.line_open()) << testing::PrintToString(c.typed);
    if (!c.typed.empty()) {
      EXPECT_EQ(rig.read(), "after") << "the rest of the pause line is discarded";
    }
  }
}

TEST(RecioPause, EndsAnOpenLineFirstAndShowsItsText) {
  Rig rig("\n");
  rig.write("(1X,'Config done')");
  rig.units.pause("Wait.");
  rig.write("(1X,'next')");
  // The CR LF before "Wait." ends the open line, and the one after the prompt belongs to the next
  // record.
  EXPECT_EQ(rig.shown(), "\r\nConfig done\r\nWait.\r\n" + kPrompt + "\r\nnext");
}

TEST(RecioPause, EndOfConsoleInputGoesOn) {
  Rig rig("");
  rig.units.pause();
  rig.units.pause();
  // The console counts the line as closed after the first pause, so the second one begins right
  // behind the prompt.
  EXPECT_EQ(rig.shown(), "Pause.\r\n" + kPrompt + "Pause.\r\n" + kPrompt);
}

// ---- Stop ---------------------------------------------------------------------------------------

TEST(RecioStop, TextsAndStatuses) {
  // A negative status_given selects the call with the text alone, which leaves the status to
  // stop().
  struct Case {
    std::string text;
    int status_given;
    std::string screen;
    int status;
  };
  const Case cases[] = {
      {"", -1, "Stop - Program terminated.\r\n", 0},
      {"99", -1, "99\r\n", 1},
      {"410", -1, "410\r\n", 1},
      {"409", -1, "409\r\n", 1},
      {"", 1, "Stop - Program terminated.\r\n", 1},  // a refusal: the usual text, status 1
  };
  for (const Case& c : cases) {
    for (bool open_line : {false, true}) {
      Rig rig;
      if (open_line) rig.write("(1X,'last')");
      // No case expects -99, so a stop that returned without throwing would fail the comparison.
      int status = -99;
      try {
        if (c.status_given < 0) {
          rig.units.stop(c.text);
        } else {
          rig.units.stop(c.text, c.status_given);
        }
      } catch (const front::Exit& end) {
        status = end.status;
      }
      EXPECT_EQ(status, c.status) << '"' << c.text << '"';
      EXPECT_EQ(rig.shown(), (open_line ? "\r\nlast\r\n" : "") + c.screen) << '"' << c.text << '"';
    }
  }
}

// ---- Diagnostic line ----------------------------------------------------------------------------

TEST(RecioDiagnostic, TextsAsTheyStandAndIntegersInTwelveColumns) {
  // A one-digit integer takes one of its twelve columns, which leaves eleven blanks before it.
  const std::string eleven(11, ' ');
  struct Case {
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*write)(Units&);
    std::string screen;
  };
  // The sign takes a column of the twelve: -32768 has six blanks before it and 32767 has seven.
  // Texts lose no first column, unlike records written through a layout.
  const Case cases[] = {
      {[](Units& u) {
         u.diagnostic({"*        JTEMP=", std::int16_t{3}, "  JSIZE=", std::int16_t{7}});
       },
       "\r\n*        JTEMP=" + eleven + "3  JSIZE=" + eleven + "7"},
      {[](Units& u) { u.diagnostic({std::int16_t{-32768}}); }, "\r\n      -32768"},
      {[](Units& u) { u.diagnostic({std::int16_t{32767}}); }, "\r\n       32767"},
      {[](Units& u) {
         u.diagnostic({std::int16_t{0}, std::int16_t{-1}});
       },
       "\r\n" + eleven + "0          -1"},
      {[](Units& u) { u.diagnostic({"plain text"}); }, "\r\nplain text"},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.write(rig.units);
    EXPECT_EQ(rig.shown(), c.screen);
    EXPECT_TRUE(rig.console.line_open());
  }
}

}  // namespace
}  // namespace mv5::recio
