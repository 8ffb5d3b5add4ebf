// The questions of the dialogue: the direction, asked until its first character is E, e, D or d,
// and the file names, asked again when blank or when the file cannot be used; and the end of
// console input at each of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogue_support.h"

using namespace mv5test;

namespace {

const std::string kDirection = "Encode or Decode (\"E\" or \"D\") a file:";
const std::string kName = "File name missing or blank - Please enter name ";
const std::string kEncodeInput = "Enter the INPUT File to be ENCODED -----";
const std::string kDecodeInput = "Enter the INPUT File to be DECODED -----";
const std::string kEncodeOutput = "Enter the OUTPUT file for the CODE -----";
const std::string kPlain = "a plain line\r\n";

void add_keys_and_plain(const Dialogue& d) {
  d.dir.write("keys.txt", key_file({1234567891, 987654321, 555555555, 2000000001}));
  d.dir.write("plain.txt", kPlain);
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The answers end after the direction, so the run ends at the input file's name with the
// end-of-file report; the screen up to there shows how the direction was taken.
TEST(DialoguePrompts, DirectionAskedUntilItsFirstCharacterIsEOrD) {
  struct Case {
    std::vector<std::string> answers;
    std::size_t prompts;
    bool decoding;
  };
  const Case cases[] = {
      {{"E"}, 1, false},     {{"e"}, 1, false},       {{"D"}, 1, true},
      {{"d"}, 1, true},      {{"encode"}, 1, false},  {{"Decode"}, 1, true},
      {{"Dx"}, 1, true},     {{"x", "d"}, 2, true},   {{" E", "e"}, 2, false},
      {{"", "E"}, 2, false}, {{"\tD", "D"}, 2, true}, {{"1", "?", "y", "n", "e"}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    Dialogue d;
    add_keys_and_plain(d);
    std::vector<std::string> answers = {"", "keys.txt"};
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());
    Outcome o = d.answer(answers);
    std::vector<std::string> lines;
    ASSERT_TRUE(ended_with_error_report(o, "Data format", "console", 1276, &lines));
    EXPECT_EQ(count(lines, kDirection), c.prompts);
    std::vector<std::string> tail = {kDirection, "", "", ""};
    if (c.decoding) tail.push_back("");
    tail.insert(tail.end(), {c.decoding ? kDecodeInput : kEncodeInput, "", kName});
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()),
              tail);
    // A repeated question comes without the empty record that stands before the first one.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i] == kDirection && i >= 2 && lines[i - 2] == kDirection) {
        EXPECT_EQ(lines[i - 1], "");
      }
    }
  }
}

// The end of console input where no answer can be done without: the direction, the key file's
// name, the names of the input and the output; an error report each time, no output left.
TEST(DialoguePrompts, EndOfConsoleInputAtAQuestionEndsWithTheReport) {
  struct Case {
    std::vector<std::string> answers;
    std::vector<std::string> before_report;
  };
  const Case cases[] = {
      {{}, {"Enter Key FILE Name below ---", "", kName}},  // the pause ends at the end, too
      {{"", "keys.txt"}, {"", kDirection, ""}},
      {{"", "keys.txt", "e"}, {kEncodeInput, "", kName}},
      {{"", "keys.txt", "e", "plain.txt"}, {"", kEncodeOutput, "", kName}},
      {{"", "keys.txt", "e", "", "  "}, {kName, kName, kName}},  // blank names asked again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    Dialogue d;
    add_keys_and_plain(d);
    const Snapshot before = snapshot(d.dir);
    Outcome o = d.answer(c.answers);
    std::vector<std::string> lines;
    ASSERT_TRUE(ended_with_error_report(o, "Data format", "console", 1276, &lines));
    ASSERT_GE(lines.size(), c.before_report.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.before_report.size()),
                                       lines.end()),
              c.before_report);
    EXPECT_EQ(snapshot(d.dir), before);
  }
}

// A name that cannot be used is reported on one line that names the file and the reason, and
// asked for again; blanks around a typed name are dropped.
TEST(DialoguePrompts, FileThatCannotBeUsedIsReportedAndAskedAgain) {
  Dialogue d;
  add_keys_and_plain(d);
  ::mkdir(d.dir.file("folder").c_str(), 0777);
  ::symlink("plain.txt", d.dir.file("link.txt").c_str());
  Outcome o = d.answer({"", "missing.keys", "  keys.txt  ", "E", "nope.txt", "folder",
                        "  plain.txt ", "plain.txt", "./plain.txt", "link.txt", "keys.txt",
                        "CONFIG.MV5", "folder", "no/such/dir/out.mv5", " coded.mv5  "});
  ASSERT_EQ(o.status, 0) << o.out;
  const std::vector<std::string> lines = screen_lines(o.out);
  auto from = std::find(lines.begin(), lines.end(), "Enter Key FILE Name below ---");
  ASSERT_NE(from, lines.end());
  const std::vector<std::string> expected = {
      "Enter Key FILE Name below ---",
      "",
      kName,
      "Cannot open \"missing.keys\" for reading: No such file or directory",
      kName,
      "",
      "KEYS FOUND=   4",
      "",
      kDirection,
      "",
      "",
      "",
      kEncodeInput,
      "",
      kName,
      "Cannot open \"nope.txt\" for reading: No such file or directory",
      kName,
      "Cannot open \"folder\" for reading: Is a directory",
      kName,
      "",
      kEncodeOutput,
      "",
      kName,
      "\"plain.txt\" is a file this run reads; name another file for the output",
      kName,
      "\"./plain.txt\" is a file this run reads; name another file for the output",
      kName,
      "\"link.txt\" is a file this run reads; name another file for the output",
      kName,
      "\"keys.txt\" is a file this run reads; name another file for the output",
      kName,
      "\"CONFIG.MV5\" is a file this run reads; name another file for the output",
      kName,
      "Cannot open \"folder\" for writing: Is a directory",
      kName,
      "Cannot open \"no/such/dir/out.mv5\" for writing: No such file or directory",
      kName,
      " ",
      "    *** End of Program MARVESK5 ***",
      "",
      "Stop - Program terminated."};
  EXPECT_EQ(std::vector<std::string>(from, lines.end()), expected);
  EXPECT_EQ(d.dir.read("plain.txt"), kPlain);
  EXPECT_EQ(file_lines(d.dir.read("coded.mv5")).size(), 2u);
  EXPECT_EQ(d.dir.list(), (std::vector<std::string>{"CONFIG.MV5", "coded.mv5", "folder", "keys.txt",
                                                    "link.txt", "plain.txt"}));
}

// At the normal end an existing output is replaced, keeping its mode, and nothing else is left.
TEST(DialoguePrompts, ExistingOutputIsReplacedAtTheNormalEnd) {
  Dialogue d;
  add_keys_and_plain(d);
  d.dir.write("coded.mv5", "an old file, much longer than what replaces it\r\n\r\n\r\n\r\n");
  ::chmod(d.dir.file("coded.mv5").c_str(), 0640);
  Outcome o = d.encode();
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file_lines(d.dir.read("coded.mv5"))[0].substr(0, 22), " $MARVESK5 V6.2 APR-86");
  EXPECT_EQ(file_lines(d.dir.read("coded.mv5")).size(), 2u);
  struct stat st;
  ASSERT_EQ(::stat(d.dir.file("coded.mv5").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(d.dir.list(),
            (std::vector<std::string>{"CONFIG.MV5", "coded.mv5", "keys.txt", "plain.txt"}));
}

}  // namespace
