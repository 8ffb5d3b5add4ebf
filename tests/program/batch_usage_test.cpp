// The batch command line itself: usage errors, the forms of its options, --help, --version and
// the progress bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory and files it leaves there cannot reach the next test.
class BatchUsage : public ::testing::Test {
 protected:
  // Writes the configuration, a key file and a plain text under the bare names the tests pass on
  // the command line. UsageErrorsEndWith64AndAHint compares the directory with exactly these three
  // names, so a file added here must be added there too.
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    dir.write("keys.txt", read_file(example("keys.txt")));
    dir.write("plain.txt", read_file(example("logbook.txt")));
  }
  // Runs the program with the fixture's directory, so a bare name such as "keys.txt" means the
  // file written by SetUp. The result carries the exit status and both output streams separately.
  Outcome batch(std::vector<std::string> args) {
    return run_program(marvesk5(), std::move(args), dir.path());
  }
  TempDir dir;
};

// The error field holds just the middle of the message: the tests add the "marvesk5: error: "
// prefix and the hint line around it.
struct UsageCase {
  std::vector<std::string> args;
  std::string error;
};

TEST_F(BatchUsage, UsageErrorsEndWith64AndAHint) {
  // Neighbouring cases pin down differences. A "-k" at the end lacks a value, while "-k" with an
  // empty argument lacks a file name. "-qz" is taken letter by letter, so "-z" is blamed and not
  // the whole word. A repeated option is named as spelled the second time: "-o a --output=b"
  // reports "--output". 1025 is the first thread count above the limit of 1024.
  const std::vector<UsageCase> cases = {
      {{"-q"}, "missing command: encode or decode"},
      {{"encrypt", "-k", "keys.txt"},
       "unknown command 'encrypt': encode, decode, check, info, recover or repair"},
      {{"encode"}, "missing -k KEYFILE: the keys come from a key file"},
      {{"encode", "-k"}, "option '-k' needs a value"},
      {{"decode", "--keys"}, "option '--keys' needs a value"},
      {{"encode", "-k", ""}, "option '-k' needs a file name"},
      {{"encode", "-x", "-k", "keys.txt"}, "unknown option '-x'"},
      {{"encode", "-qz", "-k", "keys.txt"}, "unknown option '-z'"},
      {{"encode", "--key=keys.txt"}, "unknown option '--key'"},
      {{"encode", "--force=yes", "-k", "keys.txt"}, "option '--force' takes no value"},
      {{"encode", "-k", "keys.txt", "-k", "keys.txt"}, "option '-k' is given twice"},
      {{"encode", "-o", "a", "--output=b", "-k", "keys.txt"}, "option '--output' is given twice"},
      {{"encode", "-k", "keys.txt", "-o", "x.mv5", "plain.txt", "more.txt"},
       "-o names the output of a single FILE; with several, drop it or use --output-dir"},
      {{"decode", "-k", "-"}, "the keys cannot come from standard input; name a key file"},
      {{"encode", "-k", "keys.txt", "-c", "-"},
       "the configuration cannot come from standard input"},
      {{"encode", "--threads", "x", "-k", "keys.txt", "plain.txt"},
       "option '--threads' needs a number of threads from 1 to 1024, or 0 for the default"},
      {{"recover", "--threads=1025", "-k", "keys.txt", "plain.txt"},
       "option '--threads' needs a number of threads from 1 to 1024, or 0 for the default"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.error);
    Outcome o = batch(c.args);
    // The whole of standard error is compared, so a second message or a changed hint fails as
    // well.
    EXPECT_EQ(o.err, "marvesk5: error: " + c.error +
                         "\nmarvesk5: hint: try 'marvesk5 --help' for more information\n");
    // 64 is the usual EX_USAGE status of sysexits.h, and the help text lists it for an unusable
    // command line.
    EXPECT_EQ(o.status, 64);
    EXPECT_EQ(o.out, "");
  }
  // Checked once after all cases, since they share the directory: an output such as "a", "b" or
  // "x.mv5" created before the refusal would show up here. The order of the names counts in this
  // comparison.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"CONFIG.MV5", "keys.txt", "plain.txt"}));
}

// One run serves as the reference and each other spelling must reproduce its standard output byte
// for byte. This relies on equal input, keys and configuration giving equal coded text.
TEST_F(BatchUsage, OptionFormsAllMeanTheSame) {
  Outcome usual = batch({"encode", "--stdout", "-k", "keys.txt", "plain.txt"});
  // Stops the test on failure, because comparing the other forms with the output of a failed run
  // would prove nothing.
  ASSERT_EQ(usual.status, 0) << usual.err;
  // In "-qk" the q takes no value, so the k takes the next argument. Naming CONFIG.MV5 must change
  // nothing against the reference, which names no configuration, and "-o -" must equal "--stdout".
  const std::vector<std::vector<std::string>> forms = {
      {"encode", "--stdout", "-kkeys.txt", "plain.txt"},
      {"encode", "--stdout", "--keys", "keys.txt", "plain.txt"},
      {"encode", "--stdout", "plain.txt", "--keys=keys.txt"},
      {"encode", "--stdout", "-qk", "keys.txt", "plain.txt"},
      {"encode", "--stdout", "-k", "keys.txt", "-c", "CONFIG.MV5", "--", "plain.txt"},
      {"encode", "--config=CONFIG.MV5", "-k", "keys.txt", "-o", "-", "plain.txt"},
  };
  for (const std::vector<std::string>& args : forms) {
    // The second and third arguments tell the forms apart in a failure message, so every form
    // needs at least three arguments.
    SCOPED_TRACE(args[1] + " " + args[2]);
    Outcome o = batch(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, usual.out);
  }
  // After "--" a name that begins with a dash is the input.
  dir.write("-odd", dir.read("plain.txt"));
  // Without "--" the word would be read as options, "-o" with the attached value "dd", just as
  // "-kkeys.txt" attaches its file name. Equal output also shows that the input's name does not
  // enter the coded text.
  Outcome odd = batch({"encode", "--stdout", "-k", "keys.txt", "--", "-odd"});
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_EQ(odd.out, usual.out);
}

TEST_F(BatchUsage, HelpAndVersion) {
  // The second form has no command, which is otherwise an error, so help must take precedence. The
  // first list spells out its type because the element type of the range is deduced from it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-k", "keys.txt", "--help"}}) {
    Outcome help = batch(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.out.rfind(
                  "Usage: marvesk5\n  or:  marvesk5 encode -k KEYFILE [OPTION]... [FILE]...\n", 0),
              0u)
        << help.out;
    for (const char* option : {"-k, --keys=KEYFILE", "-c, --config=CONFIG", "-o, --output=OUTPUT",
                               "-f, --force", "-q, --quiet", "--progress", "--help", "--version",
                               "64  the command line cannot be used"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // Every line fits a terminal of 80 columns.
    for (std::size_t at = 0, end = 0; at < help.out.size(); at = end + 1) {
      end = help.out.find('\n', at);
      // Text after the last line end is measured too. For "ab\ncd" the lines are 0 to 2 and 3 to
      // 5; then at becomes 6, past the size of 5, and the loop ends.
      if (end == std::string::npos) end = help.out.size();
      EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
    }
  }
  Outcome version = batch({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out,
            "marvesk5 (MARVESK5) 6.2.0\nCoded files of the format $MARVESK5 V6.2 APR-86.\n");
}

// Each command's own help, however it is asked for: its usage line, the options it takes and
// none of those it refuses, in lines that fit a terminal of 80 columns.
TEST_F(BatchUsage, EachCommandHasItsOwnHelp) {
  struct HelpCase {
    std::string command;
    std::string first_line;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    std::vector<std::string> again;  // another way to ask for the same help
  };
  // Entries are searched as plain substrings of the whole help. Refusing "--output" therefore also
  // rules out "--output-dir", and "130" may appear nowhere in the text. An entry of not_shown must
  // not be part of a shown one: "--key" would match "--keys=KEYFILE".
  const std::vector<HelpCase> cases = {
      {"encode",
       "Usage: marvesk5 encode -k KEYFILE [OPTION]... [FILE]...\n",
       {"-k, --keys=KEYFILE",
        "-c, --config=CONFIG",
        "-o, --output=OUTPUT",
        "--stdout",
        "-S, --suffix=SUFFIX",
        "-r, --recursive",
        "--output-dir=DIR",
        "-j, --jobs=N",
        "-f, --force",
        "--no-sync",
        "-q, --quiet",
        "--progress",
        "--no-progress",
        "--strict",
        "-v, --verbose",
        "--eol=lf|crlf",
        "--threads=N",
        "-h, --help",
        "  0   every FILE was encoded\n",
        "  130 interrupted"},
       {"--json", "--version", "--mark", "--key-order"},
       {"encode", "-k", "keys.txt", "-v", "--help", "plain.txt"}},
      {"decode",
       "Usage: marvesk5 decode -k KEYFILE [OPTION]... [FILE]...\n",
       {"-k, --keys=KEYFILE", "-o, --output=OUTPUT", "--stdout", "-r, --recursive", "-f, --force",
        "--strict", "--eol=lf|crlf", "--threads=N", "  0   every FILE was decoded\n",
        "a damaged line, a file that ends too early"},
       {"--json", "--version"},
       {"decode", "-h"}},
      {"check",
       "Usage: marvesk5 check -k KEYFILE [-c CONFIG] [OPTION]... FILE...\n",
       {"-k, --keys=KEYFILE", "-c, --config=CONFIG", "-r, --recursive", "-v, --verbose",
        "--threads=N", "  0   every FILE is ok\n"},
       {"--output", "--stdout", "--suffix", "--jobs", "--force", "--strict", "--eol", "--json",
        "--progress", "130"},
       {"help", "check"}},
      {"info",
       "Usage: marvesk5 info [-r] [-v | --json] FILE...\n",
       {"-r, --recursive", "-v, --verbose", "--json", "  0   no FILE has a problem\n",
        "  1   a FILE with a problem\n"},
       {"--keys", "--config", "--output", "--threads", "--strict", "--progress", "130"},
       {"--help", "info"}},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.command);
    Outcome help = batch({c.command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // If the help is shorter than the expected line, substr returns what there is and the
    // comparison fails without throwing.
    EXPECT_EQ(help.out.substr(0, c.first_line.size()), c.first_line);
    for (const std::string& option : c.shown) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    for (const std::string& option : c.not_shown) {
      EXPECT_EQ(help.out.find(option), std::string::npos) << option;
    }
    std::size_t at = 0;
    for (std::size_t end = help.out.find('\n'); end != std::string::npos;
         at = end + 1, end = help.out.find('\n', at)) {
      EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
    }
    // -h, --help anywhere on the line, and the help command, say the same.
    Outcome again = batch(c.again);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, help.out);
  }
  // recover and repair answer the help command with their own help.
  for (const char* command : {"recover", "repair"}) {
    // Here the two ways of asking are compared only with each other, so the wording of these two
    // help texts is not fixed by this test.
    Outcome own = batch({command, "--help"});
    Outcome asked = batch({"help", command});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(asked.out, own.out);
  }
  // Without a command, help is the whole usage, which points to each command's help.
  Outcome whole = batch({"help"});
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.out, batch({"--help"}).out);
  // The line break inside the sentence is part of the expected text, so wrapping the usage
  // differently fails here.
  EXPECT_NE(whole.out.find("Each command's own options and exit status: 'marvesk5 COMMAND --help', "
                           "or\n'marvesk5 help COMMAND'.\n"),
            std::string::npos);

  // The second case names two valid commands: it is their number that is refused.
  const std::vector<UsageCase> refused = {
      {{"help", "encrypt"},
       "unknown command 'encrypt': encode, decode, check, info, recover or repair"},
      {{"help", "encode", "decode"}, "help takes one COMMAND"},
  };
  for (const UsageCase& c : refused) {
    Outcome o = batch(c.args);
    EXPECT_EQ(o.status, 64);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "marvesk5: error: " + c.error +
                         "\nmarvesk5: hint: try 'marvesk5 --help' for more information\n");
  }
}

TEST_F(BatchUsage, ProgressShowsOnATerminalOnly) {
  // The file coded without a progress option is the reference for both later runs: showing the bar
  // must not alter a byte of the output.
  Outcome plain_run = batch({"encode", "-k", "keys.txt", "-o", "quiet.mv5", "plain.txt"});
  ASSERT_EQ(plain_run.status, 0);

  // Through pipes standard error is no terminal: nothing is shown.
  Outcome piped = batch({"encode", "--progress", "-k", "keys.txt", "-o", "piped.mv5", "plain.txt"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(dir.read("piped.mv5"), dir.read("quiet.mv5"));

  // The run is described by hand because batch() gives the program no terminal. What the terminal
  // received is then checked in shown.out.
  mv5test::Run r;
  r.program = marvesk5();
  r.args = {"encode", "--progress", "-k", "keys.txt", "-o", "shown.mv5", "plain.txt"};
  r.cwd = dir.path();
  Outcome shown = run_in_terminal(r);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(dir.read("shown.mv5"), dir.read("quiet.mv5"));
  // The bar starts at 0%, is redrawn in place and cleared at the end.
  const std::string first = "\r[........................]   0%  -- B/s  --:-- left\033[K";
  // The carriage return goes back to the first column and "\033[K" erases the rest of the row, so
  // a shorter redraw leaves nothing of a longer one.
  EXPECT_EQ(shown.out.substr(0, first.size()), first) << shown.out;
  const std::string clear = "\r\033[K";
  // Guards the subtraction below: the sizes are unsigned, so an output of 2 characters less the 4
  // of clear would wrap to a huge position and substr would throw.
  ASSERT_GE(shown.out.size(), clear.size());
  EXPECT_EQ(shown.out.substr(shown.out.size() - clear.size()), clear);
  // A line end would move the bar to a new row, and redrawing in place would no longer work.
  EXPECT_EQ(shown.out.find('\n'), std::string::npos);
}

}  // namespace
