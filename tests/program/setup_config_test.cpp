// mvsetup5 and the configuration file: the defaults, the questions through a pipe, replacing a
// file only after a yes, and --check of good and bad files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// A line of CONFIG.MV5: the value, then its text part filled to 72 columns.
std::string config_line(const std::string& value, const std::string& text) {
  // The value is not counted in the 72 columns, so a line is 73 characters long for a flag and 75
  // for a three-column number, before its line end. The text must not be longer than 72: the
  // subtraction is unsigned and would wrap to a huge count. The longest one used here, that of
  // NSHUF, has 70.
  return value + text + std::string(72 - text.size(), ' ') + "\r\n";
}

// The file byte for byte, trailing blanks included. A flag's text starts with three blanks and a
// number's with one, so the names begin in column 5 on every line.
const std::string kDefaultFile =
    config_line("1", "   KIND    generator kind (1, 2 or 3)") +
    config_line("Y", "   KEYFIL  keys read from a key file (N: typed at the keyboard)") +
    config_line("Y", "   TRANSP  exchange the positions of each line") +
    config_line(" 32", " LOCODE  lowest character code of the range") +
    config_line("126", " HICODE  highest character code of the range") +
    config_line("Y", "   HEADER  the coded file begins with a header line") +
    config_line("Y", "   HASHCK  the header carries the hash count of the keys") +
    config_line("  7", " NSHUF   reshuffle at a new length and every NSHUF lines of one length") +
    config_line("N", "   ECHOIN  do not show lines as read") +
    config_line("N", "   ECHOUT  do not show lines as written");

// The same ten lines as in the file, but without the fill to 72 columns and with plain newlines. A
// change to a default or to its text must be made in both constants, and a changed value in the
// check's report below as well.
const std::string kDefaultShown =
    "\nCONFIG.MV5 written; marvesk5 shows it as:\n"
    "1   KIND    generator kind (1, 2 or 3)\n"
    "Y   KEYFIL  keys read from a key file (N: typed at the keyboard)\n"
    "Y   TRANSP  exchange the positions of each line\n"
    " 32 LOCODE  lowest character code of the range\n"
    "126 HICODE  highest character code of the range\n"
    "Y   HEADER  the coded file begins with a header line\n"
    "Y   HASHCK  the header carries the hash count of the keys\n"
    "  7 NSHUF   reshuffle at a new length and every NSHUF lines of one length\n"
    "N   ECHOIN  do not show lines as read\n"
    "N   ECHOUT  do not show lines as written\n";

// The count of codes includes both ends: 126 - 32 + 1 = 95.
const std::string kDefaultCheck =
    "CONFIG.MV5, as marvesk5 reads it:\n"
    "line  1  KIND       1  generator kind 1 makes the keystream\n"
    "line  2  KEYFIL     Y  the dialogue reads the keys from a key file (batch: -k)\n"
    "line  3  TRANSP     Y  the positions of each line are exchanged\n"
    "line  4  LOCODE    32  the lowest code of the character range is 32 (the blank)\n"
    "line  5  HICODE   126  the highest code is 126 ('~'); the range holds 95 codes\n"
    "line  6  HEADER     Y  the coded file begins with a header line\n"
    "line  7  HASHCK     Y  the hash count of the keys is written and tested when decoding\n"
    "line  8  NSHUF      7  the positions are reshuffled at the first line, at each new length, "
    "and after every 7 lines of one length (lines under 2 characters do not count)\n"
    "line  9  ECHOIN     N  lines are not shown as they are read\n"
    "line 10  ECHOUT     N  lines are not shown as they are written\n"
    "CONFIG.MV5 can be used.\n";

// Each test gets a new object of this class and so an empty directory of its own. A file that one
// test writes is never seen by another, but the cases looped over inside one test do share the
// directory.
class SetupConfig : public ::testing::Test {
 protected:
  // Runs mvsetup5 inside the test's directory, so that the relative names in the arguments and the
  // default CONFIG.MV5 are looked up there. The input is what the program reads as its answers;
  // left out, there are none.
  Outcome setup(std::vector<std::string> args, std::string input = {}) {
    return run_program(mvsetup5(), std::move(args), dir.path(), std::move(input));
  }
  TempDir dir;
};

// Follows the default file through its whole use: written by --defaults, explained by --check,
// echoed by the dialogue of marvesk5 while it encodes, and used again by a batch run that decodes
// the result.
TEST_F(SetupConfig, DefaultsAndWhatTheProgramsMakeOfThem) {
  Outcome o = setup({"--defaults"});
  EXPECT_EQ(o.err, "");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kDefaultShown);
  EXPECT_EQ(dir.read("CONFIG.MV5"), kDefaultFile);
  // The configuration is the only file in the directory, so nothing temporary stays behind.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"CONFIG.MV5"});

  Outcome check = setup({"--check"});
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, kDefaultCheck);

  // The dialogue echoes each line: its value re-formatted, then the 72 columns of its text.
  dir.write("keys.txt", read_file(example("keys.txt")));
  dir.write("plain.txt", read_file(example("logbook.txt")));
  // No configuration is named here, so the run takes the CONFIG.MV5 that --defaults has just
  // written.
  Outcome dialogue = run_program(marvesk5(), {}, dir.path(),
                                 dialogue_answers("keys.txt", "E", "plain.txt", "coded.mv5"));
  ASSERT_EQ(dialogue.status, 0) << dialogue.out;
  // Cuts the expected file at its line ends; despite its name, start is where the current line
  // ends. The first line has 73 characters, so start is 73 and the next line begins at 75.
  // Searching with a line end on both sides makes sure that the complete line is echoed, trailing
  // blanks included, and not just a part of a longer one.
  for (std::size_t pos = 0, n = 0; n < 10; ++n) {
    std::size_t start = kDefaultFile.find("\r\n", pos);
    std::string line = kDefaultFile.substr(pos, start - pos);
    pos = start + 2;
    EXPECT_NE(dialogue.out.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  }
  // The dialogue encoded and the batch command decodes, so both must take the same settings from
  // the file for the text to come back unchanged.
  Outcome batch =
      run_program(marvesk5(), {"decode", "--stdout", "-k", "keys.txt", "coded.mv5"}, dir.path());
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.out, dir.read("plain.txt"));
}

// Only a form of yes, in either letter case, replaces the file. An empty input, a no and any other
// word all count as a refusal, with status 1 and the old contents kept.
TEST_F(SetupConfig, AnExistingFileIsReplacedOnlyAfterAYesOrWithForce) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool replaced;
    bool asked;  // whether the question is put
  };
  // In the last two cases the program is run without --defaults. When replacing is declined it
  // ends before the first of its ten questions. With force, ten empty lines accept the ten offered
  // values, which is why the result is again the default file.
  const std::vector<Case> cases = {
      {"no answer", {"--defaults"}, "", false, true},
      {"no", {"--defaults"}, "n\n", false, true},
      {"anything but yes", {"--defaults"}, "sure\n", false, true},
      {"yes", {"--defaults"}, "y\n", true, true},
      {"YES", {"--defaults"}, "YES\n", true, true},
      {"force", {"--defaults", "-f"}, "", true, false},
      {"questions declined", {}, "n\n", false, true},
      {"questions with force", {"--force"}, std::string(10, '\n'), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back before each case, as an earlier case may have replaced it.
    dir.write("CONFIG.MV5", "old\r\n");
    Outcome o = setup(c.args, c.input);
    const std::string question = "CONFIG.MV5 exists here; replace it? [y/N] ";
    if (c.replaced) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(dir.read("CONFIG.MV5"), kDefaultFile);
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix. The listing of the new file follows the question and is not compared here.
      EXPECT_EQ(o.out.rfind(question, 0) == 0, c.asked);
    } else {
      EXPECT_EQ(o.status, 1);
      // The answer comes through a pipe and is not echoed, so the newline after the question is
      // the program's own. Nothing else may follow it.
      EXPECT_EQ(o.out, question + "\n");
      EXPECT_EQ(o.err,
                "mvsetup5: error: 'CONFIG.MV5' was not replaced\n"
                "mvsetup5: hint: answer y to replace it, or use -f\n");
      EXPECT_EQ(dir.read("CONFIG.MV5"), "old\r\n");
    }
    // Holds for both outcomes: neither a replacement nor a refusal leaves a second file, such as a
    // backup, beside the configuration.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"CONFIG.MV5"});
  }
}

// Twenty answers for ten settings: ten are refused and ten accepted, and an empty reason marks the
// accepted ones. An empty answer keeps the value offered in brackets. The width of the field is
// tested as well as the range: 12 is too wide for KIND but fits NSHUF, and -5 fits the three
// columns of LOCODE and is then refused for its range.
TEST_F(SetupConfig, QuestionsThroughAPipe) {
  // Each wrong answer is refused with its reason and the question is asked again.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"7", "answer 1, 2 or 3"},
      {"two", "answer a whole number"},
      {"12", "12 does not fit the field of one column"},
      {"3", ""},
      {"maybe", "answer Y or N"},
      {"n", ""},
      {"", ""},
      // The high end not yet asked stands at the low end's value.
      {"10", "THE CHARACTER RANGE HOLDS CODE 10 OR 13, A LINE END; START IT ABOVE 13"},
      {"1000", "1000 does not fit the field of 3 columns"},
      {"-5", "LOCODE -5 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3"},
      {" 40 ", ""},
      {"30", "HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY"},
      {"300", "HICODE 300 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3"},
      {"", ""},
      {"yes", ""},
      {"NO", ""},
      {"0", "answer a number of lines from 1 to 999"},
      {"12", ""},
      {"y", ""},
      {"", ""},
  };
  std::string input, refusals;
  // One pass builds both the input and the refusals it must cause, so the two cannot get out of
  // step when an answer is added.
  for (const auto& [answer, reason] : answers) {
    input += answer + "\n";
    if (!reason.empty()) refusals += "   not usable: " + reason + "\n";
  }
  Outcome o = setup({}, input);
  EXPECT_EQ(o.err, "");
  ASSERT_EQ(o.status, 0) << o.out;

  std::string told;
  // Collects just the refusal lines from the output, in order, leaving out the questions between
  // them. Comparing the joined text catches a missing, extra or misplaced refusal. Each search
  // goes on from the newline that ended the last match.
  for (std::size_t pos = 0; (pos = o.out.find("   not usable: ", pos)) != std::string::npos;) {
    std::size_t end = o.out.find('\n', pos);
    told += o.out.substr(pos, end + 1 - pos);
    pos = end;
  }
  EXPECT_EQ(told, refusals);
  // The brackets show the defaults, whatever was answered before: HICODE is still offered as 126
  // after LOCODE was set to 40.
  for (const char* asked :
       {"1. KIND: The generator that makes the keystream: 1, 2 or 3.\nKIND [1]: ",
        "\n4. LOCODE: The lowest character code that is coded (32 is the blank).\nLOCODE [32]: ",
        "\n5. HICODE: The highest character code that is coded (126 is the tilde).\nHICODE [126]: ",
        "\n10. ECHOUT: Y: the dialogue shows each line as it is written.\nECHOUT [N]: "}) {
    EXPECT_NE(o.out.find(asked), std::string::npos) << asked;
  }
  // Answers are brought into the form of the file: "yes" becomes Y, " 40 " and "12" are set
  // right-aligned in three columns. The text follows the value, so KEYFIL, HASHCK and ECHOIN have
  // other words here than in the default file.
  EXPECT_EQ(
      dir.read("CONFIG.MV5"),
      config_line("3", "   KIND    generator kind (1, 2 or 3)") +
          config_line("N", "   KEYFIL  keys typed at the keyboard (Y: from a key file)") +
          config_line("Y", "   TRANSP  exchange the positions of each line") +
          config_line(" 40", " LOCODE  lowest character code of the range") +
          config_line("126", " HICODE  highest character code of the range") +
          config_line("Y", "   HEADER  the coded file begins with a header line") +
          config_line("N", "   HASHCK  no hash count of the keys") +
          config_line(" 12",
                      " NSHUF   reshuffle at a new length and every NSHUF lines of one length") +
          config_line("Y", "   ECHOIN  show each line as read") +
          config_line("N", "   ECHOUT  do not show lines as written"));
  // What the questions let through must also pass the check.
  Outcome check = setup({"--check"});
  EXPECT_EQ(check.status, 0) << check.err;
}

// Two of the ten answers are given. The file may be written only once all ten are there, so not
// even the settings already answered are saved.
TEST_F(SetupConfig, InputThatEndsEarlyWritesNothing) {
  Outcome o = setup({}, "1\nY\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "mvsetup5: error: the input ended before the ten settings were given; nothing was "
            "written\n"
            "mvsetup5: hint: answer every question, or run 'mvsetup5 --defaults'\n");
  EXPECT_TRUE(dir.list().empty());
}

// One file for --check and what must come of it. An empty out does not mean that nothing is
// printed: it only asks that the file is not called usable. The error text is compared in full in
// every case.
struct CheckCase {
  const char* name;
  std::string file;
  std::string out;
  std::string err;
  int status;
};

TEST_F(SetupConfig, CheckExplainsOrSaysWhatIsWrong) {
  const std::string head = "test.cfg, as marvesk5 reads it:\n";
  Settings unusable = kUsual;
  unusable.locode = 0;
  unusable.hicode = 300;
  const std::string problem_lines =  // each thing wrong, in order
      "mvsetup5: error: 'test.cfg' line 5: HICODE 300 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN "
      "COLUMNS 1-3\n"
      "mvsetup5: error: 'test.cfg' line 4: THE CHARACTER RANGE HOLDS CODE 10 OR 13, A LINE END; "
      "START IT ABOVE 13\n";
  std::string damaged = config_text(kUsual);
  // Three characters replace three, so the later columns stay where they were and only the number
  // field is damaged. This relies on the usual settings having an NSHUF of 7; with another value
  // the search would fail and replace would throw.
  damaged.replace(damaged.find("  7 NSHUF"), 3, " 7-");
  // These lines hold values without any text, which is enough for a usable file. Each flag is
  // compared with a single upper-case letter, and a lower-case one counts as the other choice:
  // KEYFIL is compared with N, so "n" still means a key file, while TRANSP and HASHCK are compared
  // with Y, so "y" turns them off.
  const std::string lower = "1\r\nn\r\ny\r\n 32\r\n126\r\nY\r\ny\r\n  7\r\nY\r\nN\r\n";
  // The file that is too short still has its three good lines explained before the error. The
  // number is that of the first line not found, 4.
  const std::vector<CheckCase> cases = {
      {"lower-case flags", lower,
       head +
           "line  1  KIND       1  generator kind 1 makes the keystream\n"
           "line  2  KEYFIL     n  the dialogue reads the keys from a key file ('n' is not 'N': "
           "only the upper-case letter counts) (batch: -k)\n"
           "line  3  TRANSP     y  the positions of lines are not exchanged ('y' is not 'Y': only "
           "the upper-case letter counts)\n"
           "line  4  LOCODE    32  the lowest code of the character range is 32 (the blank)\n"
           "line  5  HICODE   126  the highest code is 126 ('~'); the range holds 95 codes\n"
           "line  6  HEADER     Y  the coded file begins with a header line\n"
           "line  7  HASHCK     y  no hash count (the header carries 0) ('y' is not 'Y': only the "
           "upper-case letter counts)\n"
           "line  8  NSHUF      7  the positions are reshuffled at the first line, at each new "
           "length, "
           "and after every 7 lines of one length (lines under 2 characters do not count)\n"
           "line  9  ECHOIN     Y  the dialogue shows each line as it is read\n"
           "line 10  ECHOUT     N  lines are not shown as they are written\n"
           "test.cfg can be used.\n",
       "", 0},
      {"too short", "1\r\nY\r\nY\r\n",
       head + "line  1  KIND       1  generator kind 1 makes the keystream\n"
              "line  2  KEYFIL     Y  the dialogue reads the keys from a key file (batch: -k)\n"
              "line  3  TRANSP     Y  the positions of each line are exchanged\n",
       "mvsetup5: error: 'test.cfg' line 4: the file ends where another line was needed\n"
       "mvsetup5: hint: run 'mvsetup5' to write a good one\n",
       1},
      {"a damaged value", damaged, "",
       "mvsetup5: error: 'test.cfg' line 8: a number field holds something other than a number, "
       "or a number too large\n"
       "mvsetup5: hint: run 'mvsetup5' to write a good one\n",
       1},
      {"values the cipher cannot use", config_text(unusable), "",
       problem_lines + "mvsetup5: hint: run 'mvsetup5' to write a good one\n", 1},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("test.cfg", c.file);
    Outcome o = setup({"--check", "test.cfg"});
    if (c.out.empty()) {
      EXPECT_EQ(o.out.find("can be used"), std::string::npos) << o.out;
    } else {
      EXPECT_EQ(o.out, c.out);
    }
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
    // The program takes the file the same way: usable or not, and for the same reason.
    dir.write("keys.txt", read_file(example("keys.txt")));
    // The configuration is named with -c and the text comes from standard input. Only success or
    // failure is compared with the check, so the two programs may fail with different status
    // numbers.
    Outcome batch = run_program(marvesk5(), {"encode", "-k", "keys.txt", "-c", "test.cfg", "-"},
                                dir.path(), "text\n");
    EXPECT_EQ(batch.status == 0, c.status == 0) << batch.err;
  }

  // The directory holds test.cfg by now but no CONFIG.MV5 in any letter case, so this must come
  // before the next file is written.
  Outcome missing = setup({"--check"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "mvsetup5: error: cannot open configuration 'CONFIG.MV5': No such file or directory\n"
            "mvsetup5: hint: run 'mvsetup5' to write one\n");
  EXPECT_EQ(missing.status, 1);

  // Without a name, the file the program would read: here one that differs in letter case.
  dir.write("Config.Mv5", config_text(kUsual));
  Outcome found = setup({"--check"});
  EXPECT_EQ(found.status, 0) << found.err;
  // The report must begin with the name as it is spelled in the directory, not with the default
  // spelling.
  EXPECT_EQ(found.out.rfind("Config.Mv5, as marvesk5 reads it:\n", 0), 0u);
}

// The values here are odd but usable: every case ends with status 0. The check is thus more
// lenient than the questions, which refuse a KIND of 7 or an NSHUF of 0.
TEST_F(SetupConfig, CheckSaysHowTheReshuffleAndAKindOutsideOneToThreeAct) {
  struct Case {
    int kind;
    int nshuf;
    std::string kind_line;
    std::string nshuf_line;
    std::string err;
  };
  const std::string every = "the positions are reshuffled at the first line, at each new length, ";
  const std::string under = " (lines under 2 characters do not count)";
  const std::string fold = "mvsetup5: warning: 'test.cfg' line 1: generator kind ";
  // A negative NSHUF acts as its absolute value, so -3 acts as 3, and a count of one is worded as
  // "at every line". The kinds outside 1 to 3 all fit the remainder by 3, plus one: 9 and 0 give
  // 1, 4 gives 1 + 1 = 2, 8 gives 2 + 1 = 3. Kinds 1 to 3 are taken as they are. Only a changed
  // kind is warned of; a negative NSHUF is just explained.
  const std::vector<Case> cases = {
      {1, 7, "generator kind 1 makes the keystream",
       every + "and after every 7 lines of one length", ""},
      {3, 1, "generator kind 3 makes the keystream", every + "and at every line", ""},
      {2, -3, "generator kind 2 makes the keystream",
       "acts as 3: " + every + "and after every 3 lines of one length", ""},
      {2, -1, "generator kind 2 makes the keystream", "acts as 1: " + every + "and at every line",
       ""},
      {9, 999, "generator kind 9 is not 1, 2 or 3: it acts as kind 1",
       every + "and after every 999 lines of one length",
       fold + "9 is not 1, 2 or 3: it acts as kind 1\n"},
      {0, 7, "generator kind 0 is not 1, 2 or 3: it acts as kind 1",
       every + "and after every 7 lines of one length",
       fold + "0 is not 1, 2 or 3: it acts as kind 1\n"},
      {4, 7, "generator kind 4 is not 1, 2 or 3: it acts as kind 2",
       every + "and after every 7 lines of one length",
       fold + "4 is not 1, 2 or 3: it acts as kind 2\n"},
      {8, 7, "generator kind 8 is not 1, 2 or 3: it acts as kind 3",
       every + "and after every 7 lines of one length",
       fold + "8 is not 1, 2 or 3: it acts as kind 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.nshuf));
    // A fresh copy for each case, so that just these two settings differ from the usual ones.
    Settings s = kUsual;
    s.kind = c.kind;
    s.nshuf = c.nshuf;
    dir.write("test.cfg", config_text(s));
    Outcome o = setup({"--check", "test.cfg"});
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 0);
    // The report sets its values right-aligned, five wide here. The numbers have at most three
    // characters, so five and the closing null fit into eight.
    char kind[8];
    char nshuf[8];
    std::snprintf(kind, sizeof kind, "%5d", c.kind);
    std::snprintf(nshuf, sizeof nshuf, "%5d", c.nshuf);
    // Only the lines of KIND and NSHUF are looked for, since the other eight do not depend on the
    // case.
    EXPECT_NE(o.out.find("line  1  KIND   " + std::string(kind) + "  " + c.kind_line + "\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(
        o.out.find("line  8  NSHUF  " + std::string(nshuf) + "  " + c.nshuf_line + under + "\n"),
        std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("test.cfg can be used.\n"), std::string::npos);
  }
}

// A faulty command line and the middle part of its message; the program's name and the hint are
// the same for all and are added by the test.
struct SetupUsage {
  std::vector<std::string> args;
  std::string error;
};

// Errors of usage give status 64, apart from the 1 of a run that fails, and leave standard output
// empty.
TEST_F(SetupConfig, UsageHelpAndVersion) {
  const std::vector<SetupUsage> cases = {
      {{"--defaults", "--check"}, "choose one of --defaults, --check and --new-keys"},
      {{"--check", "--new-keys", "k"}, "choose one of --defaults, --check and --new-keys"},
      {{"--count", "5"}, "option '--count' goes with --new-keys"},
      {{"--check", "a", "b"}, "one FILE at most, not also 'b'"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"--new-keys"}, "option '--new-keys' needs a value"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
  };
  for (const SetupUsage& c : cases) {
    SCOPED_TRACE(c.error);
    Outcome o = setup(c.args);
    EXPECT_EQ(o.err, "mvsetup5: error: " + c.error +
                         "\nmvsetup5: hint: try 'mvsetup5 --help' for more information\n");
    EXPECT_EQ(o.status, 64);
    EXPECT_EQ(o.out, "");
  }
  // Looked at after all the cases: --defaults together with --check must be refused before a
  // configuration is written, and --new-keys before its key file is made.
  EXPECT_TRUE(dir.list().empty());

  // Each in its long and its short form, as marvesk5 takes them.
  for (const char* form : {"--help", "-h"}) {
    SCOPED_TRACE(form);
    Outcome help = setup({form});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Only the first two usage lines are fixed word for word. The options below need just to be
    // named somewhere, so their descriptions can be reworded freely.
    EXPECT_EQ(help.out.rfind("Usage: mvsetup5 [-f]\n  or:  mvsetup5 --defaults [-f]\n", 0), 0u);
    for (const char* option : {"--defaults", "--check [FILE]", "--new-keys FILE", "--count N",
                               "--check-keys FILE", "-f, --force", "-h, --help", "-V, --version"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
  }
  for (const char* form : {"--version", "-V"}) {
    SCOPED_TRACE(form);
    Outcome version = setup({form});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // Compared in full, so this must change along with the program's version.
    EXPECT_EQ(version.out,
              "mvsetup5 (MARVESK5) 6.2.0\nCoded files of the format $MARVESK5 V6.2 APR-86.\n");
  }
}

}  // namespace
