// The small messages of the batch command line: counts in their number, hints that fit the case,
// and the place a configuration was looked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Pins the exact wording of what the batch command line writes to standard error, with the exit
// status that goes with it. Most cases are rows of a table run one after another in a single
// temporary folder, so an output written by one row is still there for the next. The other tests
// check that messages keep the order of the inputs under parallel jobs, and that a missing
// configuration is reported with the place it was looked for.
class BatchMessages : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no case is judged against a
  // half-built folder. The two f1.txt files share a name but not a folder, for the clash under
  // --output-dir; c.MV5 is plain text that has only the suffix of a coded file.
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    dir.write("keys.txt", read_file(example("keys.txt")));
    dir.write("p.txt", "A LINE\r\n");
    ASSERT_EQ(::mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0755), 0);
    dir.write("a/f1.txt", "ONE\r\n");
    dir.write("other/f1.txt", "TWO\r\n");
    dir.write("c.MV5", "ALREADY CODED?\r\n");
  }
  // The configuration notices say "in the current folder" because the program is started in the
  // folder that holds CONFIG.MV5.
  Outcome batch(std::vector<std::string> args) {
    return run_program(marvesk5(), std::move(args), dir.path());
  }
  TempDir dir;
};

TEST_F(BatchMessages, EachSaysWhatFitsTheCase) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  // The order of the rows matters: the first writes p.txt.mv5 and counts 8 bytes, the six
  // characters of "A LINE" and its CR LF, and the second fails on that very output. Status 1
  // stands for files that were refused, 64 for a command line that cannot be used. In both clashes
  // under --output-dir each of the two inputs is refused, so the error and its hint come twice.
  const std::vector<Case> cases = {
      {"one file done",
       {"encode", "-v", "-k", "keys.txt", "p.txt"},
       "marvesk5: notice: configuration 'CONFIG.MV5' (in the current folder)\n"
       "marvesk5: notice: 1 file done, 0 failed, 8 bytes\n",
       0},
      // The output of the case before is in the way.
      {"one file failed",
       {"encode", "-v", "-k", "keys.txt", "p.txt"},
       "marvesk5: notice: configuration 'CONFIG.MV5' (in the current folder)\n"
       "marvesk5: error: the output 'p.txt.mv5' exists\n"
       "marvesk5: hint: use -f to replace it\n"
       "marvesk5: notice: 0 files done, 1 failed, 0 bytes\n",
       1},
      {"two inputs of one name under --output-dir",
       {"encode", "-k", "keys.txt", "--output-dir", "o", "a/f1.txt", "other/f1.txt"},
       "marvesk5: error: the output 'o/f1.txt.mv5' is also the output of another input\n"
       "marvesk5: hint: --output-dir writes each FILE by its name alone: give -r the folder that "
       "holds them, whose tree is kept there, or run once for each\n"
       "marvesk5: error: the output 'o/f1.txt.mv5' is also the output of another input\n"
       "marvesk5: hint: --output-dir writes each FILE by its name alone: give -r the folder that "
       "holds them, whose tree is kept there, or run once for each\n",
       1},
      {"one input named twice",
       {"encode", "-k", "keys.txt", "--output-dir", "o", "a/f1.txt", "./a/f1.txt"},
       "marvesk5: error: the output 'o/f1.txt.mv5' is also the output of another input\n"
       "marvesk5: hint: name each input once, so that no two outputs are one file\n"
       "marvesk5: error: the output 'o/f1.txt.mv5' is also the output of another input\n"
       "marvesk5: hint: name each input once, so that no two outputs are one file\n",
       1},
      {"an empty suffix",
       {"encode", "-S", "", "-k", "keys.txt", "p.txt"},
       "marvesk5: error: option '-S' needs a suffix, such as .mv5\n"
       "marvesk5: hint: try 'marvesk5 --help' for more information\n",
       64},
      {"a forgotten command",
       {"-k", "keys.txt", "p.txt"},
       "marvesk5: error: unknown command 'p.txt': encode, decode, check, info, recover or repair\n"
       "marvesk5: hint: did you mean 'marvesk5 encode -k keys.txt p.txt'?\n",
       64},
      {"a misspelt command without options",
       {"encrypt", "p.txt"},
       "marvesk5: error: unknown command 'encrypt': encode, decode, check, info, recover or "
       "repair\n"
       "marvesk5: hint: try 'marvesk5 --help' for more information\n",
       64},
      {"-d of the compressing tools",
       {"-d", "-k", "keys.txt", "p.txt.mv5"},
       "marvesk5: error: unknown option '-d'\n"
       "marvesk5: hint: decode is a command here: 'marvesk5 decode -k KEYFILE FILE'\n",
       64},
      {"-t of the compressing tools",
       {"-t", "p.txt.mv5"},
       "marvesk5: error: unknown option '-t'\n"
       "marvesk5: hint: a coded file is tested by a command here: 'marvesk5 check -k KEYFILE "
       "FILE'\n",
       64},
      {"-l of the compressing tools",
       {"-l", "p.txt.mv5"},
       "marvesk5: error: unknown option '-l'\n"
       "marvesk5: hint: a coded file is listed by a command here: 'marvesk5 info FILE'\n",
       64},
      {"a coded file named to encode",
       {"encode", "-k", "keys.txt", "c.MV5", "a/f1.txt"},
       "marvesk5: warning: 'c.MV5' ends in '.mv5': it is taken for a coded file and not encoded "
       "again\n"
       "marvesk5: hint: use -f to encode it all the same\n",
       1},
      {"a coded file named to encode, with -f", {"encode", "-f", "-k", "keys.txt", "c.MV5"}, "", 0},
      {"a suffix with a slash",
       {"encode", "-S", "a/b", "-k", "keys.txt", "p.txt"},
       "marvesk5: error: option '-S' needs a suffix without a slash, such as .mv5\n"
       "marvesk5: hint: try 'marvesk5 --help' for more information\n",
       64},
  };
  // EXPECT rather than ASSERT, so one wrong message does not hide the rows after it; the trace
  // names the row that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = batch(c.args);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
  }
}

TEST_F(BatchMessages, EachFilesMessagesComeInInputOrderWhateverTheJobs) {
  // The first file the largest, so that the others end before it.
  std::string big;
  while (big.size() < (2u << 20)) big += read_file(example("logbook.txt"));
  // Twelve files on eight jobs: some have to wait for a free job while the large first one is
  // still being encoded. -vv brings the notice for each file that the test reads.
  std::vector<std::string> args = {"encode", "-vv", "-j", "8", "-k", "keys.txt"};
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    // The numbers run from 10 to 21, so all names have the same width and their alphabetical order
    // is also the order on the command line.
    const std::string name = "f" + std::to_string(10 + i) + ".txt";
    // Only the first file is large: whole copies of the logbook, at least 2 MiB in all. The others
    // are one short line each.
    dir.write(name, i == 0 ? big : "LINE " + std::to_string(i) + "\r\n");
    args.push_back(name);
    // Built in the same pass as the arguments, so the expected order is the input order by
    // construction.
    expected += "marvesk5: notice: encoded '" + name + "' to '" + name + ".mv5'\n";
  }
  Outcome o = batch(args);
  EXPECT_EQ(o.status, 0) << o.err;
  std::string encoded;
  std::size_t start = 0;
  // Cuts standard error into lines, each kept with its newline; start moves just past the newline
  // found, and the loop ends when none is left.
  for (std::size_t nl; (nl = o.err.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = o.err.substr(start, nl + 1 - start);
    // rfind with position 0 tests for a prefix. Notices of other kinds are dropped, so the
    // comparison is about the order of the files alone.
    if (line.rfind("marvesk5: notice: encoded ", 0) == 0) encoded += line;
  }
  // One string comparison covers order, number and wording: a notice that is missing, doubled or
  // out of place makes it fail.
  EXPECT_EQ(encoded, expected) << o.err;
}

TEST_F(BatchMessages, AMissingConfigurationNamesWhereItWasLookedFor) {
  // This folder serves both as the current folder and as HOME, so neither place offers a
  // configuration. CONFIG.MV5 lies one level up, which also shows that the parent folder is not
  // searched.
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  struct Case {
    const char* name;
    // NAME=value strings, handed to env ahead of the program's path.
    std::vector<std::string> env;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"MARVESK5_CONFIG naming a missing file",
       {"MARVESK5_CONFIG=" + dir.file("gone.cfg")},
       "marvesk5: error: cannot open configuration '" + dir.file("gone.cfg") +
           "' (named by MARVESK5_CONFIG): No such file or directory\n"
           "marvesk5: hint: set MARVESK5_CONFIG to a configuration file, or unset it\n"},
      {"none anywhere",
       {"HOME=" + dir.file("empty")},
       "marvesk5: error: no configuration file CONFIG.MV5 in this folder, nor a configuration of "
       "your own\n"
       "marvesk5: hint: run 'mvsetup5' to write one here, or 'mvsetup5 --user' to write your own "
       "for every folder; or name one with -c CONFIG\n"},
      {"-c naming a missing file",
       {"HOME=" + dir.file("empty")},
       "marvesk5: error: cannot open configuration 'gone.cfg': No such file or directory\n"
       "marvesk5: hint: run 'mvsetup5' to write one, or name one with -c CONFIG\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // env -i starts from an empty environment, so a HOME or MARVESK5_CONFIG of whoever runs the
    // tests cannot change the result.
    std::vector<std::string> args = {"-i"};
    args.insert(args.end(), c.env.begin(), c.env.end());
    args.push_back(marvesk5());
    // The key file and the input exist, one level up, so the configuration is the only thing
    // missing.
    for (const char* a : {"encode", "-k", "../keys.txt", "../p.txt"}) args.emplace_back(a);
    // The row is recognised by its name: renaming it so that it no longer begins with "-c" would
    // leave the option out.
    if (std::string(c.name).rfind("-c", 0) == 0) {
      // Inserted before the last argument, giving: encode -k ../keys.txt -c gone.cfg ../p.txt.
      args.insert(args.end() - 1, {"-c", "gone.cfg"});
    }
    // env replaces itself with the program, so the status checked below is the program's own.
    Outcome o = run_program("/usr/bin/env", args, dir.file("empty"));
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
