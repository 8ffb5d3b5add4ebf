// Units: connecting files by name (given or typed), closing, and the error report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "front/dialogue/units.h"
#include "recio/console.h"
#include "recio/layout.h"
#include "recio/transfer.h"
#include "recio_test_support.h"

namespace mv5::recio {
namespace {

using dialogue::Units;

namespace fs = std::filesystem;
using fixture::read_file;
using fixture::TempDir;
using fixture::write_file;
using Rig = fixture::ConsoleRig;

// The prompt opens with its own CR LF and ends with a blank instead of a line end, so the typed
// name lands on the same line. Expected screens can then be built by plain concatenation, with no
// separators between prompts and messages.
const std::string kNamePrompt = "\r\nFile name missing or blank - Please enter name ";

// Reads one record through an A30 field and drops the trailing blanks, so "first" comes back
// without its padding. Blanks that really end a record are lost too, and a test line longer than
// 30 characters would not come back whole. The result is handed out before it is checked, which
// lets a caller look at an end or a failure behind the "<not ok>" text.
std::string read_line(RecordSource& source, IoResult* result = nullptr) {
  char text[30];
  IoResult r = ReadTransfer(source, Layout("(A30)")).chars(text, 30).end();
  if (result) *result = r;
  if (!r.ok()) return "<not ok>";
  std::string s(text, 30);
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the answer is
  // an empty string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Like the prompt, the message starts with CR LF and has no line end, because the prompt that
// follows brings its own. The reason is the strerror text of the errno value passed in.
std::string cannot_open(const std::string& name, const char* how, int err) {
  return "\r\nCannot open \"" + name + "\" for " + how + ": " + std::strerror(err);
}

// ---- Connecting with a given name ---------------------------------------------------------------

TEST(DialogueUnits, GivenNameConnectsAndReadsByTheLineRules) {
  TempDir dir;
  // One file holds three kinds of line end: CR LF, a bare LF, and a last line with none. Each must
  // give a full record, and only the fourth read reports the end.
  write_file(dir / "CONFIG.MV5", "first\r\nsecond\nthird");
  Rig rig;
  EXPECT_TRUE(rig.units.connect(Units::kConfig, dir / "CONFIG.MV5", Direction::kRead).ok());
  EXPECT_EQ(rig.units.file_name(Units::kConfig), dir / "CONFIG.MV5");
  RecordSource& config = rig.units.source(Units::kConfig);
  EXPECT_EQ(read_line(config), "first");
  EXPECT_EQ(read_line(config), "second");
  EXPECT_EQ(read_line(config), "third");
  IoResult r;
  read_line(config, &r);
  EXPECT_TRUE(r.at_end());
  rig.units.close(Units::kConfig);
  EXPECT_EQ(rig.shown(), "");
}

TEST(DialogueUnits, GivenNameThatCannotBeUsedGivesAPositiveStatusAndWritesNothing) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  struct Case {
    int unit;
    std::string name;
    Direction direction;
  };
  // In order: a missing file, a folder opened for reading, a path through folders that do not
  // exist, a folder opened for writing, and an output whose parent folder is missing.
  const Case cases[] = {
      {Units::kConfig, dir / "CONFIG.MV5", Direction::kRead},
      {Units::kConfig, dir / "sub", Direction::kRead},
      {Units::kInput, dir / "no/such/dir", Direction::kRead},
      {Units::kOutput, dir / "sub", Direction::kWrite},
      {Units::kOutput, dir / "missing/out.txt", Direction::kWrite},
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_TRUE(rig.units.connect(c.unit, c.name, c.direction).failed()) << c.name;
    EXPECT_EQ(rig.shown(), "") << c.name;
  }
  // Only the folder made above may remain, so a refused output leaves no file behind, not even a
  // temporary one.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"sub"});
}

// source() and sink() can be called for a unit with no file. The error appears in the transfer's
// result, for reading and writing alike.
TEST(DialogueUnits, TransferOnAUnitThatIsNotConnectedFails) {
  Rig rig;
  IoResult r;
  read_line(rig.units.source(Units::kInput), &r);
  EXPECT_EQ(r.number, kErrNotConnected);
  EXPECT_EQ(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X)")).end().number,
            kErrNotConnected);
}

// ---- Connecting with a blank name ---------------------------------------------------------------

TEST(DialogueUnits, BlankNamePromptIsOneRecordWithTheNameTypedOnItsLine) {
  TempDir dir;
  write_file(dir / "in.txt", "hello\r\n");
  // The / operator binds tighter than +, so the path is joined first and the blanks then go around
  // the whole name.
  Rig rig("   " + dir / "in.txt" + "  \r\n");
  // No line is open yet, so this adds nothing to the screen: the check below expects the prompt
  // alone.
  rig.units.console().end_line();
  EXPECT_TRUE(rig.units.connect(Units::kInput, "  ", Direction::kRead).ok());
  EXPECT_EQ(rig.shown(), kNamePrompt);
  // 2 is the leading CR LF and 47 the visible text, counting the blank at its end.
  EXPECT_EQ(kNamePrompt.size(), 2u + 47u);
  EXPECT_EQ(rig.units.file_name(Units::kInput), dir / "in.txt") << "blanks around it dropped";
  EXPECT_EQ(read_line(rig.units.source(Units::kInput)), "hello");
}

TEST(DialogueUnits, PromptFollowsAnOpenLineOnANewLine) {
  TempDir dir;
  write_file(dir / "keys.txt", "");
  Rig rig(dir / "keys.txt" + "\n");
  // On the console the leading 1X shows up as the step to a new line, not as a blank. In a file
  // the same 1X stays as a blank character, as the close test below expects with " hdr".
  ASSERT_TRUE(WriteTransfer(rig.console, Layout("(1X,'Key file?')")).end().ok());
  EXPECT_TRUE(rig.units.connect(Units::kKeyFile, "  ", Direction::kRead).ok());
  EXPECT_EQ(rig.shown(), "\r\nKey file?" + kNamePrompt);
}

TEST(DialogueUnits, BlankOrUnusableTypedNamesAreAskedAgain) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  write_file(dir / "good.txt", "x\r\n");
  // Five answers meet five prompts: an empty line, a line of blanks, a missing file, a folder, and
  // the good name. The first two only bring the prompt back; the next two put a reason before it.
  Rig rig("\n   \n" + dir / "nope.txt" + "\n" + dir / "sub" + "\n" + dir / "good.txt" + "\n");
  EXPECT_TRUE(rig.units.connect(Units::kInput, "  ", Direction::kRead).ok());
  EXPECT_EQ(rig.shown(), kNamePrompt + kNamePrompt + kNamePrompt +
                             cannot_open(dir / "nope.txt", "reading", ENOENT) + kNamePrompt +
                             cannot_open(dir / "sub", "reading", EISDIR) + kNamePrompt);
  EXPECT_EQ(rig.units.file_name(Units::kInput), dir / "good.txt");
}

TEST(DialogueUnits, UnusableOutputNameIsAskedAgain) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  Rig rig(dir / "sub" + "\n" + dir / "out.txt" + "\n");
  EXPECT_TRUE(rig.units.connect(Units::kOutput, "  ", Direction::kWrite).ok());
  EXPECT_EQ(rig.shown(), kNamePrompt + cannot_open(dir / "sub", "writing", EISDIR) + kNamePrompt);
}

// With no more input, asking again could never finish, so connect ends the run with status 2
// instead of returning. The first case ends at the first prompt; the second answers two prompts
// with blanks and ends at the third.
TEST(DialogueUnits, EndOfConsoleInputAtTheNamePromptEndsWithTheErrorReport) {
  for (const char* typed : {"", "\n  \n"}) {
    Rig rig(typed);
    EXPECT_EQ(rig.run_end([&] { (void)rig.units.connect(Units::kInput, "  ", Direction::kRead); }),
              2)
        << testing::PrintToString(typed);
    const std::string shown = rig.shown();
    const std::string report =
        "\r\n? Error: Data format error in file console\r\n  Error Code 1276";
    EXPECT_NE(shown.find(report), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << "the report's last line is ended";
  }
}

// ---- An output that names a file the run reads
// ---------------------------------------------------

TEST(DialogueUnits, OutputNamingAFileTheRunReadsIsRefused) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  const std::string input = dir / "in.txt";
  write_file(input, "precious\r\n");
  fs::create_symlink(input, dir / "link.txt");
  fs::create_hard_link(input, dir / "hard.txt");
  // Four ways to reach one file: its own path, a path through "..", a symbolic link and a hard
  // link. Comparing path text, even resolved, would miss the hard link, which is a separate name
  // for the same file.
  const std::string aliases[] = {input, dir / "sub/../in.txt", dir / "link.txt", dir / "hard.txt"};
  for (const std::string& alias : aliases) {
    Rig rig(alias + "\n" + dir / "out.txt" + "\n");
    ASSERT_TRUE(rig.units.connect(Units::kInput, input, Direction::kRead).ok());
    EXPECT_TRUE(rig.units.connect(Units::kOutput, "  ", Direction::kWrite).ok());
    const std::string shown = rig.shown();
    // rfind with position 0 can match only at the start, so a result of 0 means "starts with". The
    // same test is used for the reports further down.
    ASSERT_EQ(shown.rfind(kNamePrompt, 0), 0u) << shown;
    // The screen should be prompt, refusal, prompt. Skipping one prompt and taking the total
    // length less two prompts leaves the refusal alone.
    const std::string between =
        shown.substr(kNamePrompt.size(), shown.size() - 2 * kNamePrompt.size());
    EXPECT_EQ(shown.substr(shown.size() - kNamePrompt.size()), kNamePrompt) << shown;
    EXPECT_EQ(between.rfind("\r\n", 0), 0u) << shown;
    // The search starts at 2 to step over the CR LF that opens the refusal; another one would mean
    // a second line.
    EXPECT_EQ(between.find("\r\n", 2), std::string::npos) << "one line: " << shown;
    EXPECT_NE(between.find(alias), std::string::npos) << "the line names the file: " << shown;
    EXPECT_EQ(rig.units.file_name(Units::kOutput), dir / "out.txt");
    // A given name is refused with a positive status, and nothing is written.
    Rig quiet;
    ASSERT_TRUE(quiet.units.connect(Units::kInput, input, Direction::kRead).ok());
    EXPECT_TRUE(quiet.units.connect(Units::kOutput, alias, Direction::kWrite).failed()) << alias;
    EXPECT_EQ(quiet.shown(), "");
  }
  // Checked after every alias has been tried, both typed and given, so neither route may have
  // truncated or replaced the input.
  EXPECT_EQ(read_file(input), "precious\r\n");
}

// ---- Writing and closing ------------------------------------------------------------------------

TEST(DialogueUnits, WrittenUnitReplacesItsFileOnlyAtClose) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  write_file(out, "old\r\n");
  Rig rig;
  ASSERT_TRUE(rig.units.connect(Units::kOutput, out, Direction::kWrite).ok());
  RecordSink& sink = rig.units.sink(Units::kOutput);
  const unsigned char text[] = "abcde";
  // I3 right-aligns 5 as "  5" and the list supplies five characters. The repeat count 512 is only
  // an upper limit: the record ends when the list does, and a count of 0 with no list gives just "
  // 0".
  ASSERT_TRUE(WriteTransfer(sink, Layout("(I3,512A1)")).integer(5).list(text, 5).end().ok());
  ASSERT_TRUE(WriteTransfer(sink, Layout("(I3,512A1)")).integer(0).end().ok());
  ASSERT_TRUE(WriteTransfer(sink, Layout("(1X,'hdr',13X)")).end().ok());
  // Three records have been accepted by now, yet the old bytes must still be there, since the file
  // is replaced at close.
  EXPECT_EQ(read_file(out), "old\r\n");
  rig.units.close(Units::kOutput);
  EXPECT_EQ(read_file(out), "  5abcde\r\n  0\r\n hdr" + std::string(13, ' ') + "\r\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(rig.shown(), "");
}

// An output takes its place through close or a normal stop. A stop with a text, or units destroyed
// while still connected, must drop what was written and leave the folder as it was.
TEST(DialogueUnits, StopWithATextOrAnUnclosedUnitLeavesTheOutputAsItWas) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  write_file(out, "old\r\n");
  {
    Rig rig;
    ASSERT_TRUE(rig.units.connect(Units::kOutput, out, Direction::kWrite).ok());
    ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X)")).end().ok());
    rig.units.close(Units::kOutput);  // the flush of what is written is part of close
    ASSERT_TRUE(rig.units.connect(Units::kOutput, out, Direction::kWrite).ok());
    ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X,'new')")).end().ok());
    // A stop with a text ends with status 1. The file then still holds " " and CR LF from the
    // connection closed above, not the 'new' record of the second one.
    EXPECT_EQ(rig.run_end([&] { rig.units.stop("410"); }), 1);
    EXPECT_EQ(read_file(out), " \r\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"}) << "no temporary file left";
  }
  {
    Rig rig;
    ASSERT_TRUE(rig.units.connect(Units::kOutput, dir / "new.txt", Direction::kWrite).ok());
    ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X)")).end().ok());
  }
  EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"});
}

TEST(DialogueUnits, NormalStopPutsAnOutputStillConnectedInPlace) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  {
    Rig rig;
    ASSERT_TRUE(rig.units.connect(Units::kOutput, out, Direction::kWrite).ok());
    ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X,'kept')")).end().ok());
    // Without a text, stop gives status 0 and finishes the connected output itself, so no close is
    // needed before it.
    EXPECT_EQ(rig.run_end([&] { rig.units.stop(); }), 0);
    EXPECT_EQ(rig.shown(), "Stop - Program terminated.\r\n");
  }
  EXPECT_EQ(read_file(out), " kept\r\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"});
  // A failure to put it out is then an error report, not the normal end.
  Rig rig;
  // On Linux, /dev/full can be opened but refuses written data with ENOSPC. The transfer below
  // still succeeds, so the failure surfaces only when stop puts the output out.
  ASSERT_TRUE(rig.units.connect(Units::kOutput, "/dev/full", Direction::kWrite).ok());
  ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X,'x')")).end().ok());
  EXPECT_EQ(rig.run_end([&] { rig.units.stop(); }), 2);
  // The closing line must not appear, which means stop has to finish the outputs before it
  // announces a normal end.
  EXPECT_EQ(rig.shown().find("Stop - Program terminated."), std::string::npos) << rig.shown();
}

TEST(DialogueUnits, FailedWriteAtCloseIsAnErrorReport) {
  Rig rig;
  ASSERT_TRUE(rig.units.connect(Units::kOutput, "/dev/full", Direction::kWrite).ok());
  ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X,'x')")).end().ok());
  EXPECT_EQ(rig.run_end([&] { rig.units.close(Units::kOutput); }), 2);
  const std::string shown = rig.shown();
  EXPECT_EQ(shown.rfind("\r\n? Error: Device full error in file /dev/full\r\n  Error Code", 0), 0u)
      << shown;
}

// ---- The error report ---------------------------------------------------------------------------

TEST(DialogueUnits, ConversionErrorReport) {
  TempDir dir;
  const std::string input = dir / "coded.txt";
  const std::string output = dir / "plain.txt";
  // I3 takes "  7" from the first record and leaves "abc" unread; the next transfer starts at the
  // second record, where "x12" is not a number.
  write_file(input, "  7abc\r\nx12\r\n");
  Rig rig;
  ASSERT_TRUE(rig.units.connect(Units::kInput, input, Direction::kRead).ok());
  ASSERT_TRUE(rig.units.connect(Units::kOutput, output, Direction::kWrite).ok());
  Layout layout("(I3,512A1)");
  std::int16_t count = 0;
  // require lets a good result pass and the test goes on; given the failed result below, it ends
  // the run with the report.
  rig.units.require(ReadTransfer(rig.units.source(Units::kInput), layout).integer(count).end(),
                    Units::kInput);
  EXPECT_EQ(count, 7);
  ASSERT_TRUE(WriteTransfer(rig.units.sink(Units::kOutput), Layout("(1X)")).end().ok());
  // Leaves a console line open on purpose: the report must begin on a new line rather than run on
  // after this text.
  ASSERT_TRUE(WriteTransfer(rig.console, Layout("(1X,'open line')")).end().ok());
  IoResult r = ReadTransfer(rig.units.source(Units::kInput), layout).integer(count).end();
  ASSERT_EQ(r.number, kErrConversion);
  EXPECT_EQ(rig.run_end([&] { rig.units.require(r, Units::kInput); }), 2);
  const std::string shown = rig.shown();
  const std::string expected = "\r\nopen line\r\n? Error: Data format error in file " + input +
                               "\r\n  Error Code 1274, Status ";
  EXPECT_EQ(shown.rfind(expected, 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
  EXPECT_FALSE(rig.console.line_open());
  // The output was connected and had a record written, but an error ends the run without putting
  // it in place.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"coded.txt"}) << "the output is not created";
}

TEST(DialogueUnits, ErrorReportTablesItsCategories) {
  struct Case {
    IoResult failure;
    std::string head;
  };
  // Format errors and the end of input share one category but keep their own codes. For system
  // errors the code is the errno value, right-aligned in four columns, hence the extra blanks
  // before 2, 28 and 13.
  const Case cases[] = {
      {IoResult::Format(kErrField),
       "? Error: Data format error in file console\r\n  Error Code 1251"},
      {IoResult::End(), "? Error: Data format error in file console\r\n  Error Code 1276"},
      {IoResult::System(ENOENT),
       "? Error: File not found error in file console\r\n  Error Code    2"},
      {IoResult::System(ENOSPC), "? Error: Device full error in file console\r\n  Error Code   28"},
      {IoResult::System(EACCES),
       "? Error: Protected file error in file console\r\n  Error Code   13"},
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.run_end([&] { rig.units.error_report(c.failure, Units::kConsole); }), 2);
    EXPECT_EQ(rig.shown().rfind("\r\n" + c.head, 0), 0u) << rig.shown();
  }
  // The names come without the word "error", which the report adds. Hard data and Blocking are
  // checked here because no case above produces them.
  EXPECT_EQ(category_name(Category::kHardData), "Hard data");
  EXPECT_EQ(category_name(Category::kDataFormat), "Data format");
  EXPECT_EQ(category_name(Category::kBlocking), "Blocking");
  EXPECT_EQ(static_cast<int>(Category::kDataFormat), 14);
}

}  // namespace
}  // namespace mv5::recio
