// Faults where what a run writes meets what it reads or another of its outputs: the mode of a
// new output against its input's, two outputs that are one file through a link, standard output
// appended to one of several inputs, one named pipe both ways, and the folders of an output
// folder made for files that were never written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

// Runs the script with /bin/sh in cwd and without a standard input, for cases that need a umask, a
// redirection, a pipeline or a background writer. The status that comes back is the shell's, so it
// is that of the script's last command unless the script ends with its own exit.
Outcome run_shell(const std::string& script, const std::string& cwd) {
  Run r;
  r.program = "/bin/sh";
  r.args = {"-c", script};
  r.cwd = cwd;
  r.no_stdin = true;
  return run(r);
}

// Single quotes keep the shell from reading anything in the word. A quote within it closes the
// string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'. An empty word
// gives '', which is still one argument.
std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Follows links, so the mode is that of the file a link leads to. Gives the permission bits with
// set-user-ID, set-group-ID and sticky, without the file type, or -1 when nothing can be examined
// at the path.
int file_mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Modes are compared as text so that a failed test prints them in octal: 0600 gives "0600". The -1
// of a missing file becomes a large unsigned number, which snprintf cuts to the seven characters
// "3777777", and that matches no wanted mode.
std::string octal(int mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode));
  return buf;
}

// The program as the scripts name it. The shell expands it, so a script must set M first; the
// double quotes keep a path with spaces in one word.
const std::string kM = "\"$M\"";

// ---- the mode of a new output -------------------------------------------------------------

TEST(FaultsMeetingModes, NewOutputIsNeverMoreOpenThanItsInput) {
  struct Case {
    const char* what;
    // Given to each of the three files a command may read, whichever one it names.
    int input_mode;
    const char* mask;
    std::string command;  // run with the folder's plain.txt (and its coded copy p.mv5)
    const char* output;
    // For a file as input this is input_mode & 0666 & ~mask: 0755 under 022 loses its execute bits
    // and gives 0644, and 0644 under 077 gives 0600. A pipe has no file mode to pass on, so there
    // it is 0666 & ~mask: 027 gives 0640.
    int want;
  };
  const Case cases[] = {
      {"private text encoded", 0600, "022", kM + " encode -q -k keys.txt plain.txt",
       "plain.txt.mv5", 0600},
      {"private coded file decoded", 0600, "022", kM + " decode -q -k keys.txt -o back.txt p.mv5",
       "back.txt", 0600},
      {"group-readable text", 0640, "022", kM + " encode -q -k keys.txt plain.txt", "plain.txt.mv5",
       0640},
      {"the umask closes more", 0644, "077", kM + " encode -q -k keys.txt plain.txt",
       "plain.txt.mv5", 0600},
      {"execute bits are not given", 0755, "022", kM + " encode -q -k keys.txt plain.txt",
       "plain.txt.mv5", 0644},
      {"open text, open umask", 0666, "002", kM + " encode -q -k keys.txt plain.txt",
       "plain.txt.mv5", 0664},
      {"several files side by side", 0600, "022",
       kM + " encode -q -j 2 -k keys.txt plain.txt other.txt", "plain.txt.mv5", 0600},
      {"threads over byte ranges", 0600, "022",
       kM + " encode -q --threads 4 -k keys.txt -o big.mv5 plain.txt", "big.mv5", 0600},
      {"a pipe on standard input: the umask alone", 0600, "027",
       "cat plain.txt | " + kM + " encode -q -k keys.txt -o in.mv5", "in.mv5", 0640},
      {"a private file on standard input", 0600, "022",
       kM + " encode -q -k keys.txt -o in.mv5 < plain.txt", "in.mv5", 0600},
      {"the dialogue", 0600, "022",
       "printf '\\nkeys.txt\\nE\\nplain.txt\\ndia.mv5\\n' | " + kM + " >/dev/null", "dia.mv5",
       0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Large enough for several threads only where they are asked for.
    const bool threaded = c.command.find("--threads") != std::string::npos;
    Folder f(threaded ? large_text(300000) : std::string("A private line\r\n"));
    f.dir.write("other.txt", "another text\r\n");
    // The coded copy has to exist before the loop below, which sets its mode too; the decoding
    // case reads it as a private input.
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "p.mv5", "plain.txt"}).status, 0);
    // chmod is not subject to the umask, so the inputs have exactly the mode of the case whatever
    // umask the tests run under.
    for (const char* name : {"plain.txt", "other.txt", "p.mv5"}) {
      ASSERT_EQ(::chmod(f.path(name).c_str(), static_cast<mode_t>(c.input_mode)), 0);
    }
    // The umask is set in the shell and inherited by the program it starts; the test process keeps
    // its own.
    Outcome o = run_shell("M=" + shell_quoted(marvesk5()) + "; umask " + c.mask + "; " + c.command,
                          f.dir.path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(octal(file_mode(f.path(c.output))), octal(c.want));
  }
}

// The input's mode limits only a file that is new. Here the output already stands with 0664, more
// open than the 0600 input, and replacing it with -f must neither close it to 0600 nor change it
// otherwise.
TEST(FaultsMeetingModes, ReplacedOutputKeepsItsOwnMode) {
  Folder f;
  ASSERT_EQ(::chmod(f.path("plain.txt").c_str(), 0600), 0);
  f.dir.write("plain.txt.mv5", "old\r\n");
  ASSERT_EQ(::chmod(f.path("plain.txt.mv5").c_str(), 0664), 0);
  Outcome o =
      run_shell(shell_quoted(marvesk5()) + " encode -q -f -k keys.txt plain.txt", f.dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(octal(file_mode(f.path("plain.txt.mv5"))), "0664");
}

// ---- outputs that are one file -------------------------------------------------------------

TEST(FaultsMeetingLinks, OutputsThatAreOneFileThroughALinkAreRefusedBeforeAnyRuns) {
  const std::string hint =
      "marvesk5: hint: a symbolic link makes them one file: remove the link, or write the outputs "
      "elsewhere with --output-dir\n";
  // The whole standard error of a refused pair: both outputs are reported, each followed by the
  // hint, in the order their inputs have on the command line. The chain case names b before a and
  // so expects b.mv5 first.
  auto both = [&](const char* first, const char* second) {
    return std::string("marvesk5: error: the output '") + first +
           "' is also the output of another input\n" + hint + "marvesk5: error: the output '" +
           second + "' is also the output of another input\n" + hint;
  };
  struct Case {
    const char* what;
    // Runs after the inputs are in place, so it may copy them, and for decoding after the plain
    // files are gone.
    std::string make;  // shell lines run in the folder first
    std::vector<std::string> args;
    std::string err;
  };
  // In each case both names lead to one file. In the chain, b.mv5 leads to c and c to a.mv5. In
  // the folder case e leads to d, so e/x.mv5 is d/x.mv5, whose ../a.mv5 is taken from d and ends
  // at a.mv5 in the top folder. Comparing the names as given, or only one step of a link, would
  // miss these.
  const Case cases[] = {
      {"a link to another output",
       "echo old > a.mv5; ln -s a.mv5 b.mv5",
       {"encode", "-q", "-f", "-j", "1", "-k", "keys.txt", "a", "b"},
       both("a.mv5", "b.mv5")},
      {"the same without -f",
       "echo old > a.mv5; ln -s a.mv5 b.mv5",
       {"encode", "-q", "-j", "1", "-k", "keys.txt", "a", "b"},
       both("a.mv5", "b.mv5")},
      {"a link to an output not there yet",
       "ln -s a.mv5 b.mv5",
       {"encode", "-q", "-j", "1", "-k", "keys.txt", "a", "b"},
       both("a.mv5", "b.mv5")},
      {"a chain of links",
       "echo old > a.mv5; ln -s c b.mv5; ln -s a.mv5 c",
       {"encode", "-q", "-f", "-j", "1", "-k", "keys.txt", "b", "a"},
       both("b.mv5", "a.mv5")},
      {"a link in the folder and at the name",
       "mkdir d; echo old > a.mv5; ln -s ../a.mv5 d/x.mv5; "
       "ln -s d e; cp b e/x",
       {"encode", "-q", "-f", "-j", "1", "-k", "keys.txt", "a", "e/x"},
       both("a.mv5", "e/x.mv5")},
      {"decoded outputs",
       "echo old > a; ln -s a b",
       {"decode", "-q", "-f", "-j", "1", "-k", "keys.txt", "a.mv5", "b.mv5"},
       both("a", "b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.dir.write("a", "A\r\n");
    f.dir.write("b", "B\r\n");
    const bool decoding = c.args[0] == "decode";
    // Decoding needs a.mv5 and b.mv5 as inputs, so they are made first. The plain files must then
    // go, because a and b are now the output names and ln -s fails on a name that is taken.
    if (decoding) {
      ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "a", "b"}).status, 0);
      ASSERT_EQ(::unlink(f.path("a").c_str()), 0);
      ASSERT_EQ(::unlink(f.path("b").c_str()), 0);
    }
    ASSERT_EQ(run_shell(c.make, f.dir.path()).status, 0);
    Outcome o = f.batch(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    // Reads the file both outputs lead to. It must hold the "old" that echo wrote, with a bare
    // line feed, or be absent as in the case of the dangling link; coded or decoded text there
    // would mean that one of the inputs had been run.
    const std::string old = f.dir.exists(decoding ? "a" : "a.mv5")
                                ? f.dir.read(decoding ? "a" : "a.mv5")
                                : std::string("(absent)");
    EXPECT_TRUE(old == "old\n" || old == "(absent)") << old;
  }
}

// Two hard links are two names of one file, but a replaced output gets a new file at its own name,
// so this pair is no conflict. Writing in place would leave the same contents under both names,
// and the decoding below would then not give A followed by B.
TEST(FaultsMeetingLinks, HardLinkedOutputsEachGetTheirOwnFile) {
  Folder f;
  f.dir.write("a", "A\r\n");
  f.dir.write("b", "B\r\n");
  f.dir.write("a.mv5", "old\r\n");
  ASSERT_EQ(::link(f.path("a.mv5").c_str(), f.path("b.mv5").c_str()), 0);
  Outcome o = f.batch({"encode", "-q", "-f", "-k", "keys.txt", "a", "b"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  Outcome back = f.batch({"decode", "-q", "--stdout", "-k", "keys.txt", "a.mv5", "b.mv5"});
  EXPECT_EQ(back.out, "A\r\nB\r\n");
}

// ---- standard output into an input ---------------------------------------------------------

TEST(FaultsMeetingStdout, StandardOutputThatIsOneOfSeveralInputsRefusesTheRun) {
  const std::string hint =
      "marvesk5: hint: name another output file; the files read are never written over\n";
  struct Case {
    const char* what;
    // The redirections append: with a single > the shell would empty the target before the program
    // started, and the comparison with its earlier contents could not hold.
    std::string command;
    // The input that the message must name and whose bytes must not change. In the link case the
    // shell opens "link", yet the message names notes.txt, the input it leads to.
    const char* target;
  };
  const Case cases[] = {
      {"appended to the middle input",
       kM + " encode -q -j 1 -k keys.txt --stdout a.txt notes.txt z.txt >> notes.txt", "notes.txt"},
      {"appended to the first input",
       kM + " encode -q -j 1 -k keys.txt --stdout notes.txt a.txt >> notes.txt", "notes.txt"},
      {"a glob that takes the log", kM + " encode -q -k keys.txt --stdout *.txt >> log.txt",
       "log.txt"},
      {"decoded into a coded input",
       kM + " decode -q -k keys.txt --stdout a.txt.mv5 z.txt.mv5 >> z.txt.mv5", "z.txt.mv5"},
      {"through a link", kM + " encode -q -k keys.txt --stdout a.txt notes.txt >> link",
       "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.dir.write("a.txt", "first\r\n");
    f.dir.write("notes.txt", "my notes\r\n");
    f.dir.write("z.txt", "last\r\n");
    f.dir.write("log.txt", "the log\r\n");
    ASSERT_EQ(::symlink("notes.txt", f.path("link").c_str()), 0);
    // Makes the coded files that the decoding case reads, and must come before the target is read
    // below, since z.txt.mv5 is one of the targets.
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "a.txt", "z.txt"}).status, 0);
    const std::string before = f.dir.read(c.target);
    Outcome o = run_shell("M=" + shell_quoted(marvesk5()) + "; " + c.command, f.dir.path());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, std::string("marvesk5: error: standard output is '") + c.target +
                         "', an input of this command\n" + hint);
    EXPECT_EQ(f.dir.read(c.target), before);
  }
}

// ---- one named pipe both ways --------------------------------------------------------------

TEST(FaultsMeetingFifo, SamePipeAsInputAndOutputIsRefused) {
  const std::string hint =
      "marvesk5: hint: name another output file; the files read are never written over\n";
  struct Case {
    const char* what;
    std::string command;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"encode", kM + " encode -q -k keys.txt -o p p", 1,
       "marvesk5: error: the output 'p' is the input file\n" + hint},
      {"decode", kM + " decode -q -k keys.txt -o p p", 1,
       "marvesk5: error: the output 'p' is the input file\n" + hint},
      {"through a link", kM + " encode -q -k keys.txt -o link p", 1,
       "marvesk5: error: the output 'link' is the input file\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    ASSERT_EQ(::mkfifo(f.path("p").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("p", f.path("link").c_str()), 0);
    // Opening a pipe for writing blocks until a reader opens it, so the writer runs in the
    // background. A refused run may never open the pipe, and the kill keeps the writer from
    // waiting for ever. The run's status is saved in s first, because kill sets $? anew, and the
    // script ends with it.
    Outcome o = run_shell("M=" + shell_quoted(marvesk5()) + "; (echo HELLO > p) & w=$!\n" +
                              c.command + "\ns=$?; kill $w 2>/dev/null; exit $s",
                          f.dir.path());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
  }
}

// The rule for pipes does not extend to a character device: /dev/null reads as empty and discards
// what is written, so the same name on both sides harms nothing, and no -f is needed.
TEST(FaultsMeetingFifo, CharacterDeviceBothWaysStaysAllowed) {
  Folder f;
  Outcome o = f.batch({"encode", "-q", "-k", "keys.txt", "-o", "/dev/null", "/dev/null"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

// ---- folders made for outputs never written ------------------------------------------------

TEST(FaultsMeetingFolders, RefusedRunLeavesNoFoldersItMade) {
  struct Case {
    const char* what;
    const char* keys;
    // A folder that was there before the run; a refused run may remove only what it made itself,
    // so "mine" must survive.
    std::string before;  // made first in out/ (empty: out/ does not exist)
    int status;
    std::vector<std::string> left;  // what stands under out/ at the end, "-" when out/ is gone
  };
  const Case cases[] = {
      {"wrong keys, no output folder yet", "other.txt", "", 1, {"-"}},
      {"wrong keys, the output folder there", "other.txt", "mine", 1, {"mine"}},
      {"right keys", "keys.txt", "", 0, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.dir.write("other.txt", "         1\r\n         2\r\n         3\r\n");
    ASSERT_EQ(::mkdir(f.path("in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(f.path("in/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(f.path("in/b").c_str(), 0755), 0);
    // The nested folder makes the run need out/b as well as out/b/c, so clearing up after a
    // refusal has to remove parents too.
    ASSERT_EQ(::mkdir(f.path("in/b/c").c_str(), 0755), 0);
    f.dir.write("in/a/1.txt", "one\r\n");
    f.dir.write("in/b/c/2.txt", "two\r\n");
    // Codes the tree with keys.txt. Decoding it with other.txt, which holds different keys, is
    // what makes the later run fail.
    ASSERT_EQ(f.batch({"encode", "-q", "-r", "-k", "keys.txt", "in"}).status, 0);
    if (!c.before.empty()) {
      ASSERT_EQ(::mkdir(f.path("out").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir(f.path("out/" + c.before).c_str(), 0755), 0);
    }
    Outcome o =
        f.batch({"decode", "-q", "-r", "-j", "2", "--output-dir", "out", "-k", c.keys, "in"});
    EXPECT_EQ(o.status, c.status) << o.err;
    // The "-" stays only when out/ is gone, which keeps that apart from an out/ that is there but
    // empty, an empty list.
    std::vector<std::string> left = {"-"};
    if (f.dir.exists("out")) {
      left.clear();
      Outcome ls = run_shell("ls -A out", f.dir.path());
      // Splits the listing at its line feeds: "a\nb\n" gives a and b, and the search from the end
      // finds no more. ls sorts the names, so they come in the order of the expected list, and -A
      // would show hidden leftovers as well.
      for (std::size_t at = 0, end; (end = ls.out.find('\n', at)) != std::string::npos;
           at = end + 1) {
        left.push_back(ls.out.substr(at, end - at));
      }
    }
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
