// What the batch command line refuses and how it fails: the exact messages and exit status, and
// that a run that does not end well leaves every file as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Five lines with CR LF ends, the second one empty. None passes 80 characters or ends in a blank,
// so encoding this text raises no warning that would mix with the expected messages.
const std::string kPlain = "STATION LOG\r\n\r\nEntry 001\r\nALL QUIET\r\nlast line\r\n";

// Every file of a folder with its bytes (a folder as "<dir>").
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  // A path ending in "/." resolves only for a folder, so access() tells folders from files before
  // a read is tried.
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.list()) {
    files[name] = ::access(dir.file(name + "/.").c_str(), F_OK) == 0 ? "<dir>" : dir.read(name);
  }
  return files;
}

// Gives each test its own folder with a usable configuration, a key file, a plain text and its
// coded form. The program itself makes coded.mv5, so the tests derive their altered copies from
// bytes it really wrote. batch() runs in that folder, which is why the tests can use bare file
// names.
class BatchRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    dir.write("keys.txt", read_file(example("keys.txt")));
    dir.write("plain.txt", kPlain);
    // No configuration is named, so the run takes CONFIG.MV5 from the current folder. A failed
    // ASSERT ends SetUp, and GoogleTest then skips the test body, so no test works on an empty
    // coded.
    Outcome enc = batch({"encode", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"});
    ASSERT_EQ(enc.status, 0) << enc.err;
    coded = dir.read("coded.mv5");
    // coded: the header, then one coded line for each of the five plain lines.
    ASSERT_EQ(coded.substr(0, 33), " $MARVESK5 V6.2 APR-86;  HASHED=8");
  }
  Outcome batch(std::vector<std::string> args) {
    return run_program(marvesk5(), std::move(args), dir.path());
  }

  TempDir dir;
  std::string coded;
};

// One row of the table: the arguments, the whole of standard error and the exit status. In these
// rows status 2 goes with contents that are damaged or end early and with a failed write; 1 goes
// with the rest, such as keys that do not match or a file that cannot be opened.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string err;
  int status;
};

// All the bad inputs are written before the one snapshot is taken, since a file added later would
// look like a change made by the program. The rows then run one after another in the same folder.
TEST_F(BatchRefusals, RefusedOrFailedRunsChangeNothing) {
  // A blank and the 21-character version make up the first 22 characters, so substr(22) keeps
  // everything from the semicolon on. The hash count still fits keys.txt, which leaves the version
  // as the one reason to refuse.
  const std::string other_version = " $MARVESK5 V6.1 APR-86" + coded.substr(22);
  std::string damaged = coded;
  // The match begins at the line end before the empty line's record, and + 2 steps over that to
  // the count field. Three characters replace three, so no other record moves.
  damaged.replace(damaged.find("\r\n  0\r\n") + 2, 3, " x0");  // line 3: the empty line
  const std::string too_long = coded.substr(0, coded.find("\r\n") + 2) + "999abc\r\n";
  std::string many;
  // Six blanks and four digits fill the 10 columns of a key, from 1001 to 2000. A thousand keys is
  // one more than the key bank holds.
  for (int i = 1; i <= 1000; ++i) many += "      " + std::to_string(1000 + i) + "\r\n";

  dir.write("other.mv5", other_version);
  dir.write("damaged.mv5", damaged);
  dir.write("toolong.mv5", too_long);
  dir.write("empty.mv5", "");
  // Three keys are the fewest a run takes, so this file gets past that check and fails on its hash
  // count: 1 + 2 + 3 = 6 against 890 in the header. two.txt stops at the earlier check.
  dir.write("keys2.txt", "         1\r\n         2\r\n         3\r\n");
  dir.write("two.txt", "         1\r\n         2\r\n");
  dir.write("many.txt", many);
  dir.write("badkey.txt", "         1\r\n       abc\r\n         3\r\n");
  // The hash count is -500 + 1 + 1 = -498, four characters for a field of three.
  dir.write("negative.txt", "      -500\r\n         1\r\n         1\r\n");
  dir.write("short.cfg", config_text(kUsual).substr(0, 60));  // six lines, the last cut short
  std::string bad_field = config_text(kUsual);
  bad_field.replace(bad_field.find(" 32 LOCODE"), 3, "3x2");
  dir.write("badfield.cfg", bad_field);
  // The range 5 to 126 takes in both 10 and 13, and the interval is 0. Two faults in one file show
  // that checking goes on after the first and reports both.
  Settings unusable = kUsual;
  unusable.locode = 5;
  unusable.nshuf = 0;
  dir.write("unusable.cfg", config_text(unusable));
  const std::string unusable_err =  // each thing wrong, in order
      "marvesk5: error: configuration 'unusable.cfg' line 4: THE CHARACTER RANGE HOLDS CODE 10 OR "
      "13, A LINE END; START IT ABOVE 13\n"
      "marvesk5: error: configuration 'unusable.cfg' line 8: NSHUF IS 0; THE RESHUFFLE INTERVAL "
      "MUST BE 1 OR MORE\n";
  dir.write("old.txt", "old\r\n");
  // Two rows need this folder: it lets sub/../plain.txt resolve, and it is itself given as an
  // input.
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("plain.txt", dir.file("link.txt").c_str()), 0);
  // A hard link is a second name for the same file with nothing to follow, so comparing resolved
  // paths would not show that hard.txt is plain.txt. The files themselves have to be compared.
  ASSERT_EQ(::link(dir.file("plain.txt").c_str(), dir.file("hard.txt").c_str()), 0);

  const std::string same_hint =
      "marvesk5: hint: name another output file; the files read are never written over\n";
  const std::string check_hint = "marvesk5: hint: run 'mvsetup5 --check ";
  const std::string coded_hint =
      "marvesk5: hint: a coded line begins with its count of characters, right-aligned in "
      "columns 1-3\n";
  // The rows whose output is also a file being read pass -f, to show that force does not lift that
  // refusal. The row with the symbolic link decodes plain.txt, which is no coded file, so its
  // message also shows that the output is judged before the header.
  const std::vector<Refusal> cases = {
      {"wrong keys",
       {"decode", "-k", "keys2.txt", "-o", "out.txt", "coded.mv5"},
       "marvesk5: error: the keys do not match the input 'coded.mv5': its hash count is 890, the "
       "keys give 6\n"
       "marvesk5: hint: decode with the key file it was encoded with, its keys in the same order\n",
       1},
      {"another version",
       {"decode", "-k", "keys.txt", "-o", "out.txt", "other.mv5"},
       "marvesk5: error: the input 'other.mv5' is not a coded file of this kind: its version is "
       "'$MARVESK5 V6.1 APR-86', not '$MARVESK5 V6.2 APR-86'\n"
       "marvesk5: hint: decode only coded files that marvesk5 wrote with a header line\n",
       1},
      {"a plain file decoded",
       {"decode", "-k", "keys.txt", "-o", "out.txt", "plain.txt"},
       "marvesk5: error: the input 'plain.txt' is not a coded file of this kind: its version is "
       "'TATION LOG           ', not '$MARVESK5 V6.2 APR-86'\n"
       "marvesk5: hint: decode only coded files that marvesk5 wrote with a header line\n",
       1},
      {"an empty coded file",
       {"decode", "-k", "keys.txt", "-o", "out.txt", "empty.mv5"},
       "marvesk5: error: the input 'empty.mv5' is empty: a coded file begins with its header "
       "line\n",
       2},
      {"a damaged count",
       {"decode", "-k", "keys.txt", "-o", "out.txt", "damaged.mv5"},
       "marvesk5: error: the input 'damaged.mv5' line 3: a number field holds something other "
       "than a number, or a number too large\n" +
           coded_hint,
       2},
      {"a count above 512",
       {"decode", "-k", "keys.txt", "-o", "out.txt", "toolong.mv5"},
       "marvesk5: error: the input 'toolong.mv5' line 2: a coded line's count is above 512\n" +
           coded_hint,
       2},
      {"an output that exists",
       {"encode", "-k", "keys.txt", "-o", "old.txt", "plain.txt"},
       "marvesk5: error: the output 'old.txt' exists\nmarvesk5: hint: use -f to replace it\n",
       1},
      {"output is input",
       {"encode", "-f", "-k", "keys.txt", "-o", "plain.txt", "plain.txt"},
       "marvesk5: error: the output 'plain.txt' is the input file\n" + same_hint,
       1},
      {"output is input by another path",
       {"encode", "-f", "-k", "keys.txt", "-o", "sub/../plain.txt", "./plain.txt"},
       "marvesk5: error: the output 'sub/../plain.txt' is the input file\n" + same_hint,
       1},
      {"output is a link to the input",
       {"decode", "-f", "-k", "keys.txt", "-o", "link.txt", "plain.txt"},
       "marvesk5: error: the output 'link.txt' is the input file\n" + same_hint,
       1},
      {"output is a hard link to the input",
       {"encode", "-f", "-k", "keys.txt", "-o", "hard.txt", "plain.txt"},
       "marvesk5: error: the output 'hard.txt' is the input file\n" + same_hint,
       1},
      {"output is the key file",
       {"encode", "-f", "-k", "keys.txt", "-o", "keys.txt", "plain.txt"},
       "marvesk5: error: the output 'keys.txt' is the key file\n" + same_hint,
       1},
      {"a configuration that cannot be opened",
       {"encode", "-k", "keys.txt", "-c", "none.cfg", "plain.txt"},
       "marvesk5: error: cannot open configuration 'none.cfg': No such file or directory\n"
       "marvesk5: hint: run 'mvsetup5' to write one, or name one with -c CONFIG\n",
       1},
      {"a configuration that ends early",
       {"encode", "-k", "keys.txt", "-c", "short.cfg", "-o", "out.mv5", "plain.txt"},
       "marvesk5: error: configuration 'short.cfg' line 7: the file ends where another line was "
       "needed\n" +
           check_hint + "short.cfg' to see every line\n",
       2},
      {"a configuration with a damaged value",
       {"encode", "-k", "keys.txt", "-c", "badfield.cfg", "-o", "out.mv5", "plain.txt"},
       "marvesk5: error: configuration 'badfield.cfg' line 4: a number field holds something "
       "other than a number, or a number too large\n" +
           check_hint + "badfield.cfg' to see every line\n",
       2},
      {"an unusable configuration",
       {"encode", "-k", "keys.txt", "-c", "unusable.cfg", "-o", "out.mv5", "plain.txt"},
       unusable_err + check_hint + "unusable.cfg' to see every line\n",
       1},
      {"a key file that cannot be opened",
       {"encode", "-k", "none.txt", "-o", "out.mv5", "plain.txt"},
       "marvesk5: error: cannot open key file 'none.txt': No such file or directory\n",
       1},
      {"too few keys",
       {"encode", "-k", "two.txt", "-o", "out.mv5", "plain.txt"},
       "marvesk5: error: key file 'two.txt': ONLY 2 KEYS FOUND: AT LEAST 3 ARE NEEDED TO "
       "ENCODE OR DECODE\n"
       "marvesk5: hint: 'mvsetup5 --new-keys FILE' writes a key file of good keys\n",
       1},
      {"too many keys",
       {"decode", "-k", "many.txt", "-o", "out.txt", "coded.mv5"},
       "marvesk5: error: key file 'many.txt': TOO MANY KEYS: THE KEY BANK HOLDS AT MOST 999; USE A "
       "SHORTER KEY LIST\n",
       1},
      {"a damaged key",
       {"encode", "-k", "badkey.txt", "-o", "out.mv5", "plain.txt"},
       "marvesk5: error: key file 'badkey.txt' line 2: a number field holds something other than "
       "a number, or a number too large\n"
       "marvesk5: hint: a key stands right-aligned in columns 1-10; blanks count as zeros\n",
       2},
      {"a hash count too low for the header",
       {"encode", "-k", "negative.txt", "-o", "out.mv5", "plain.txt"},
       "marvesk5: error: the hash count -498 of the keys does not fit the 3 columns of the "
       "header\n"
       "marvesk5: hint: use positive keys, or set line 6 of the configuration to N\n",
       1},
      {"an input that cannot be opened",
       {"encode", "-k", "keys.txt", "-o", "out.mv5", "none.txt"},
       "marvesk5: error: cannot open the input 'none.txt': No such file or directory\n",
       1},
      {"an input that is a folder",
       {"encode", "-k", "keys.txt", "-o", "out.mv5", "sub"},
       "marvesk5: error: cannot open the input 'sub': Is a directory\n",
       1},
      {"an output in no folder",
       {"encode", "-k", "keys.txt", "-o", "none/out.mv5", "plain.txt"},
       "marvesk5: error: cannot open the output 'none/out.mv5': No such file or directory\n",
       1},
      {"a full device",
       {"encode", "-k", "keys.txt", "-o", "/dev/full", "plain.txt"},
       "marvesk5: error: cannot write '/dev/full': No space left on device\n",
       2},
  };
  const std::map<std::string, std::string> before = snapshot(dir);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = batch(c.args);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    // Checked after each row, so SCOPED_TRACE names the run that changed something. Nothing
    // restores the folder, so the rows after that one would fail too: look at the first failure.
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST_F(BatchRefusals, TheConfigurationIsNeverTheOutputEvenWithForce) {
  // No -c is given, so the output has to be compared with the configuration the program found by
  // itself, not just with the files named in the arguments.
  Outcome o = batch({"encode", "-f", "-k", "keys.txt", "-o", "CONFIG.MV5", "plain.txt"});
  EXPECT_EQ(o.err,
            "marvesk5: error: the output 'CONFIG.MV5' is the configuration file\n"
            "marvesk5: hint: name another output file; the files read are never written over\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(dir.read("CONFIG.MV5"), config_text(kUsual));
}

TEST_F(BatchRefusals, MissingConfigurationInTheCurrentFolder) {
  // The run starts in an empty folder one level below a usable CONFIG.MV5, which shows that parent
  // folders are not searched. The keys and the text are reached through "../", so the
  // configuration is all that is missing.
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  Outcome o =
      run_program(marvesk5(), {"encode", "-k", "../keys.txt", "../plain.txt"}, dir.file("empty"));
  EXPECT_EQ(
      o.err,
      "marvesk5: error: no configuration file CONFIG.MV5 in this folder, nor a configuration of "
      "your own\n"
      "marvesk5: hint: run 'mvsetup5' to write one here, or 'mvsetup5 --user' to write your "
      "own for every folder; or name one with -c CONFIG\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
}

TEST_F(BatchRefusals, StandardOutputThatIsAFileRead) {
  const std::string m = shell_quoted(marvesk5());
  // The shell opens the redirection before the program starts. With >> plain.txt keeps its bytes;
  // a single > would have emptied it first, and the comparison with kPlain could not hold.
  Outcome appended =
      run_shell(m + " encode --stdout -k keys.txt plain.txt >> plain.txt", dir.path());
  EXPECT_EQ(appended.err,
            "marvesk5: error: standard output is the input file\n"
            "marvesk5: hint: name another output file; the files read are never written over\n");
  EXPECT_EQ(appended.status, 1);
  EXPECT_EQ(dir.read("plain.txt"), kPlain);

  // /dev/full can be opened but fails on writing, so this error arises while the output is being
  // written.
  Outcome full = run_shell(m + " decode --stdout -k keys.txt coded.mv5 > /dev/full", dir.path());
  EXPECT_EQ(full.err, "marvesk5: error: cannot write standard output: No space left on device\n");
  EXPECT_EQ(full.status, 2);
}

TEST_F(BatchRefusals, StandardInputInMessages) {
  Outcome empty = run_program(marvesk5(), {"decode", "-k", "keys.txt"}, dir.path());
  EXPECT_EQ(empty.err,
            "marvesk5: error: standard input is empty: a coded file begins with its header line\n");
  EXPECT_EQ(empty.status, 2);
  dir.write("keys2.txt", "         1\r\n         2\r\n         3\r\n");
  Outcome wrong = run_program(marvesk5(), {"decode", "-k", "keys2.txt", "-"}, dir.path(), coded);
  EXPECT_EQ(
      wrong.err,
      "marvesk5: error: the keys do not match standard input: its hash count is 890, the keys "
      "give 6\n"
      "marvesk5: hint: decode with the key file it was encoded with, its keys in the same "
      "order\n");
  EXPECT_EQ(wrong.status, 1);
  // The hash count is compared before any text goes out, so a reader of standard output gets
  // nothing from wrong keys.
  EXPECT_EQ(wrong.out, "");
}

TEST_F(BatchRefusals, ForceReplacesAnExistingOutputKeepingItsMode) {
  dir.write("old.mv5", "old\r\n");
  // chmod is not subject to the umask, so the old file has exactly this mode, and finding it again
  // after the run shows that it was carried over.
  ASSERT_EQ(::chmod(dir.file("old.mv5").c_str(), 0640), 0);
  Outcome o = batch({"encode", "--force", "-k", "keys.txt", "-o", "old.mv5", "plain.txt"});
  EXPECT_EQ(o.err, "");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(dir.read("old.mv5"), coded);
  EXPECT_EQ(file_mode(dir.file("old.mv5")), 0640);

  // Through a link, the file it names is replaced and the link stays.
  ASSERT_EQ(::symlink("old.mv5", dir.file("to-old").c_str()), 0);
  // Without other bytes here, old.mv5 would still hold the first run's result, and the comparison
  // below would pass even if the second run wrote nothing.
  dir.write("old.mv5", "old again\r\n");
  Outcome linked = batch({"encode", "-f", "-k", "keys.txt", "-o", "to-old", "plain.txt"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(dir.read("old.mv5"), coded);
  char target[64] = {};
  // readlink adds no terminating null. The array starts zeroed and its last byte is held back, so
  // target stays a C string.
  ASSERT_GT(::readlink(dir.file("to-old").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "old.mv5");
}

TEST_F(BatchRefusals, AnInterruptedRunLeavesNothingBehind) {
  // The input is a pipe that stays open, so the run waits with its temporary output in place
  // until the interrupt comes. SIGTERM, since a job started with & has SIGINT ignored, and an
  // ignored signal stays ignored.
  const std::string script =
      "mkfifo fifo\n" + shell_quoted(marvesk5()) +
      " encode -k keys.txt -o out.mv5 fifo 2>err.txt &\n"
      "pid=$!\n"
      "exec 3>fifo\n"
      "printf 'first line\\n' >&3\n"
      "i=0\n"
      "while [ $i -lt 3000 ] && ! ls -a | grep -q '^\\.out\\.mv5\\.mv5-'; do\n"
      "  sleep 0.01; i=$((i+1))\n"
      "done\n"
      "ls -a | grep -c '^\\.out\\.mv5\\.mv5-'\n"
      "kill -TERM $pid\n"
      "wait $pid\n"
      "echo \"status $?\"\n"
      "exec 3>&-\n"
      "rm fifo\n";
  Outcome o = run_shell(script, dir.path());
  // The 1 is the number of temporary files seen while the run waited. 143 is 128 + 15, which a
  // shell reports for a process ended by SIGTERM.
  EXPECT_EQ(o.out, "1\nstatus 143\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(dir.read("err.txt"), "");
  // The temporary name has ".mv5-" after the output's name, so this search finds it and passes
  // over coded.mv5.
  for (const std::string& name : dir.list())
    EXPECT_EQ(name.find(".mv5-"), std::string::npos) << name;
  EXPECT_FALSE(dir.exists("out.mv5"));
}

}  // namespace
