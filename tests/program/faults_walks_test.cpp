// Faults of the names a run takes: what a walk of a folder skips and why (the program's own
// temporary files, names that vanish while it walks, configuration files), coded files whose
// suffix is in capitals, a name that is the suffix alone, and the temporary files that killed
// runs leave whatever their mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

Outcome run_shell(const std::string& script, const std::string& cwd) {
  Run r;
  r.program = "/bin/sh";
  r.args = {"-c", script};
  r.cwd = cwd;
  r.no_stdin = true;
  return run(r);
}

std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The lines of standard error that tell what a walk skipped.
std::vector<std::string> skips(const std::string& err) {
  std::vector<std::string> found;
  const std::string mark = "marvesk5: notice: skipped ";
  for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = err.substr(at, end - at);
    if (line.rfind(mark, 0) == 0) found.push_back(line.substr(mark.size()));
  }
  return found;
}

// Names in the folder that look like temporary files of a run.
std::vector<std::string> temporaries_in(const TempDir& dir, const std::string& folder) {
  std::vector<std::string> found;
  Outcome ls = run_shell("ls -A " + folder + " | grep '^\\..*\\.mv5-' || true", dir.path());
  for (std::size_t at = 0, end; (end = ls.out.find('\n', at)) != std::string::npos; at = end + 1) {
    found.push_back(ls.out.substr(at, end - at));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// ---- coded files named in capitals ---------------------------------------------------------

TEST(FaultsWalksSuffix, SuffixInAnyLetterCaseNamesTheOutput) {
  struct Case {
    const char* input;
    std::vector<std::string> options;
    const char* output;
  };
  const Case cases[] = {
      {"LETTER.MV5", {}, "LETTER"},     {"letter.Mv5", {}, "letter"},
      {"sub/NOTE.MV5", {}, "sub/NOTE"}, {"x.ENC", {"-S", ".enc"}, "x"},
      {"y.enc", {"-S", ".ENC"}, "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Folder f("A letter\r\n");
    ASSERT_EQ(::mkdir(f.path("sub").c_str(), 0755), 0);
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", c.input, "plain.txt"}).status, 0);
    std::vector<std::string> args = {"decode", "-q", "-k", "keys.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.input);
    Outcome o = f.batch(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    ASSERT_TRUE(f.dir.exists(c.output));
    EXPECT_EQ(f.dir.read(c.output), "A letter\r\n");
  }
}

TEST(FaultsWalksSuffix, NameThatCannotBeNamedSaysWhy) {
  const std::string hint =
      "marvesk5: hint: name the output with -o OUTPUT, choose the suffix with -S SUFFIX, or use "
      "--stdout\n";
  struct Case {
    const char* input;
    std::string err;
  };
  const Case cases[] = {
      {".mv5",
       "marvesk5: error: '.mv5' has no name before its suffix '.mv5': its output cannot "
       "be named\n" +
           hint},
      {"sub/.MV5",
       "marvesk5: error: 'sub/.MV5' has no name before its suffix '.mv5': its output "
       "cannot be named\n" +
           hint},
      {"notes.txt",
       "marvesk5: error: 'notes.txt' does not end in '.mv5': its output cannot be "
       "named\n" +
           hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Folder f;
    ASSERT_EQ(::mkdir(f.path("sub").c_str(), 0755), 0);
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", c.input, "plain.txt"}).status, 0);
    Outcome o = f.batch({"decode", "-q", "-k", "keys.txt", c.input});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
  }
}

// ---- what a walk skips, and why ------------------------------------------------------------

TEST(FaultsWalksSkips, VerboseWalkSaysWhatItSkipsAndWhy) {
  struct Case {
    const char* mode;
    std::vector<std::string> skipped;
    std::vector<std::string> written;
  };
  const std::string temp = ".a.txt.mv5-00000000-1-abcdef";
  const std::string old_copy = ".b.txt.mv5.mv5-00000000-1-abcdef.mv5";
  const Case cases[] = {
      {"encode",
       {"'w/" + temp + "': a temporary file of a run",
        "'w/" + old_copy + "': a temporary file of a run",
        "'w/B.TXT.MV5': its name ends in '.mv5': already coded",
        "'w/config.mv5': a configuration file, never taken in a walk",
        "'w/dangling': a link that leads to no file", "'w/fifo': not a regular file",
        "'w/up': a link to a folder, never followed in a walk",
        "'w/use.cfg': the configuration in use"},
       {"w/a.txt.mv5", "w/.mv5.mv5"}},
      {"decode",
       {"'w/" + temp + "': a temporary file of a run",
        "'w/" + old_copy + "': a temporary file of a run",
        "'w/.mv5': it has no name before its suffix '.mv5'",
        "'w/a.txt': its name does not end in '.mv5': not a coded file",
        "'w/config.mv5': a configuration file, never taken in a walk",
        "'w/dangling': a link that leads to no file", "'w/fifo': not a regular file",
        "'w/up': a link to a folder, never followed in a walk",
        "'w/use.cfg': the configuration in use"},
       {"w/B.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Folder f("A letter\r\n");
    ASSERT_EQ(::mkdir(f.path("w").c_str(), 0755), 0);
    f.dir.write("w/a.txt", "A letter\r\n");
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "w/B.TXT.MV5", "plain.txt"}).status,
              0);
    f.dir.write("w/.mv5", "");
    f.dir.write("w/" + temp, "half a run\r\n");
    f.dir.write("w/" + old_copy, "a coded copy of half a run\r\n");
    f.dir.write("w/config.mv5", f.dir.read("CONFIG.MV5"));
    f.dir.write("w/use.cfg", f.dir.read("CONFIG.MV5"));
    ASSERT_EQ(::mkfifo(f.path("w/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", f.path("w/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("..", f.path("w/up").c_str()), 0);
    Outcome o = f.batch({c.mode, "-v", "-r", "-j", "1", "-c", "w/use.cfg", "-k", "keys.txt", "w"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(skips(o.err), c.skipped);
    for (const std::string& name : c.written) {
      EXPECT_TRUE(f.dir.exists(name)) << name;
    }
    // A temporary file is never coded or decoded as an input.
    EXPECT_EQ(temporaries_in(f.dir, "w"), (std::vector<std::string>{temp, old_copy}));
  }
}

TEST(FaultsWalksSkips, WithoutVerboseAWalkSkipsSilently) {
  Folder f;
  ASSERT_EQ(::mkdir(f.path("w").c_str(), 0755), 0);
  f.dir.write("w/a.txt", "A letter\r\n");
  f.dir.write("w/.a.txt.mv5-00000000-1-abcdef", "half a run\r\n");
  f.dir.write("w/CONFIG.MV5", f.dir.read("CONFIG.MV5"));
  Outcome o = f.batch({"encode", "-r", "-k", "keys.txt", "w"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(f.dir.exists("w/.a.txt.mv5-00000000-1-abcdef.mv5"));
  EXPECT_FALSE(f.dir.exists("w/CONFIG.MV5.mv5"));
}

// Two runs over one folder at once: each one's temporary files come and go while the other
// walks. Neither takes the other's as inputs, and a name that vanished is no error.
TEST(FaultsWalksSkips, OverlappingWalksOfOneFolderBothSucceed) {
  Folder f;
  ASSERT_EQ(::mkdir(f.path("d").c_str(), 0755), 0);
  for (int i = 0; i < 120; ++i) {
    std::string text;
    for (int line = 0; line < 100 + 5 * i; ++line) text += "line " + std::to_string(i) + "\r\n";
    f.dir.write("d/f" + std::to_string(i) + ".txt", text);
  }
  const std::string m = shell_quoted(marvesk5());
  const std::string one = m + " encode -q -f -r -j 8 -k keys.txt d";
  // The second run starts once the first has made a temporary file.
  const std::string first_writes =
      "p=$!; while kill -0 $p 2>/dev/null && ! ls -A d | grep -q '^\\.'; do :; done; ";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Outcome o = run_shell(
        one + " 2>e1 & " + first_writes + one + " 2>e2; s2=$?; wait $p; s1=$?; echo $s1 $s2",
        f.dir.path());
    EXPECT_EQ(o.out, "0 0\n");
    EXPECT_EQ(f.dir.read("e1"), "");
    EXPECT_EQ(f.dir.read("e2"), "");
    EXPECT_TRUE(temporaries_in(f.dir, "d").empty());
  }
  Outcome back = f.batch({"decode", "-q", "--stdout", "-k", "keys.txt", "d/f7.txt.mv5"});
  EXPECT_EQ(back.out.substr(0, 8), "line 7\r\n");
}

// ---- temporary files of killed runs, whatever their mode -----------------------------------

TEST(FaultsWalksLeftovers, DeadRunsTemporaryIsRemovedWhateverItsMode) {
  for (const mode_t mode : {0600, 0644, 0444, 0640}) {
    SCOPED_TRACE(mode);
    Folder f;
    const std::string name = ".out.mv5.mv5-00000000-1-abcdef";
    f.dir.write(name, "decoded plain text of a run that died\r\n");
    ASSERT_EQ(::chmod(f.path(name).c_str(), mode), 0);
    // Written before the machine last started: its run is dead, whatever process it names.
    ASSERT_EQ(run_shell("touch -d 2001-01-01 " + name, f.dir.path()).status, 0);
    Outcome o = f.batch({"encode", "-q", "-k", "keys.txt", "-o", "out.mv5", "plain.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(f.dir.exists(name));
  }
}

}  // namespace
