// Faults of what a run reads and of the process it runs in, in both front ends and in mvsetup5:
// named pipes whose writer comes late, standard streams that are closed, signals that the parent
// ignored, an input cut short while it is read, devices that never end given as key files or
// configurations, a console that fails after the last prompt, and the words of a few refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

const std::string kZeroKeys = "         0\r\n         0\r\n         0\r\n         5\r\n";

std::string quoted_path(const std::string& p) { return "'" + p + "'"; }
const std::string& m5() {
  static const std::string s = quoted_path(marvesk5());
  return s;
}
const std::string& setup5() {
  static const std::string s = quoted_path(mvsetup5());
  return s;
}

// A shell script run in the folder, for what the harness cannot arrange itself (a closed
// descriptor, an ignored signal, a named pipe and its writer).
Outcome shell(const Folder& f, const std::string& script, mv5test::Run r = {}) {
  r.program = "/bin/sh";
  r.args = {"-c", script};
  r.cwd = f.dir.path();
  r.no_stdin = r.input.empty();
  return run(r);
}

// The coded file of plain.txt under the folder's keys, made the ordinary way.
std::string coded_plain(const Folder& f) {
  Outcome o = f.batch({"encode", "-q", "-k", "keys.txt", "-o", "ref.mv5", "plain.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string coded = f.dir.read("ref.mv5");
  ::unlink(f.path("ref.mv5").c_str());
  return coded;
}

// The dialogue's answers for an encoding with keys.txt, then input and output names.
std::string answers(const std::string& keys, char mode, const std::string& in,
                    const std::string& out) {
  return "\n" + keys + "\n" + mode + "\n" + in + "\n" + out + "\n";
}

// ---- named pipes ------------------------------------------------------------------------------

// A named pipe is read as the stream it is: the run waits for its writer, which comes a moment
// after the run has opened it, and reads all it writes.
TEST(FaultsInputsFifo, PipeIsReadOnceItsWriterComes) {
  struct Case {
    const char* name;
    std::string fed;  // the file written into the pipe
    std::string run;  // the run, which names the pipe "p"
    std::string output;
    bool decodes;  // the output is the plain text, decoded; else the coded file of plain.txt
  };
  const std::vector<Case> cases = {
      {"batch input", "plain.txt", m5() + " encode -q -k keys.txt -o out.mv5 p", "out.mv5", false},
      {"batch coded input", "coded.mv5", m5() + " decode -q -k keys.txt -o back.txt p", "back.txt",
       true},
      {"batch key file", "keys.txt", m5() + " encode -q -k p -o out.mv5 plain.txt", "out.mv5",
       false},
      {"batch configuration", "CONFIG.MV5",
       m5() + " encode -q -k keys.txt -c p -o out.mv5 plain.txt", "out.mv5", false},
      {"dialogue input", "plain.txt", m5() + " < answers.txt", "out.mv5", false},
      {"dialogue key file", "keys.txt", m5() + " < answers-keys.txt", "out.mv5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::string coded = coded_plain(f);
    f.dir.write("coded.mv5", coded);
    f.dir.write("answers.txt", answers("keys.txt", 'E', "p", "out.mv5"));
    f.dir.write("answers-keys.txt", answers("p", 'E', "plain.txt", "out.mv5"));
    // The writer is bounded, so that a run that does not wait for it leaves no process behind.
    const std::string script = "mkfifo p || exit 99; (sleep 0.5; timeout 10 dd if=" + c.fed +
                               " of=p status=none) </dev/null >/dev/null 2>&1 & exec " + c.run;
    mv5test::Run r;
    r.timeout = std::chrono::seconds(30);
    Outcome o = shell(f, script, r);
    EXPECT_EQ(o.status, 0) << o.err << o.out;
    ASSERT_TRUE(f.dir.exists(c.output));
    EXPECT_EQ(f.dir.read(c.output), c.decodes ? f.dir.read("plain.txt") : coded);
  }
}

// ---- closed standard streams ------------------------------------------------------------------

// A stream the program was started without never lends its descriptor to a file of the run:
// reading a closed standard input or writing a closed standard output is an error, and the
// messages of a closed standard error go nowhere.
TEST(FaultsInputsClosed, ClosedStandardStreamsLendNothing) {
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string err;  // exact, when not "*"
  };
  const std::vector<Case> cases = {
      {"encoding a closed standard input over a kept file",
       "exec " + m5() + " encode -q -k keys.txt -f -o keep.mv5 <&-", 2,
       "marvesk5: error: cannot read standard input: it is closed\n"
       "marvesk5: hint: name the INPUT file, or give the program a standard input\n"},
      {"decoding a closed standard input",
       "exec " + m5() + " decode -q -k keys.txt -o back.txt <&-", 2,
       "marvesk5: error: cannot read standard input: it is closed\n"
       "marvesk5: hint: name the INPUT file, or give the program a standard input\n"},
      {"writing a closed standard output",
       "exec " + m5() + " encode -q --stdout -k keys.txt plain.txt >&-", 2,
       "marvesk5: error: cannot write standard output: it is closed\n"
       "marvesk5: hint: name the output file with -o OUTPUT\n"},
      {"notices with standard error closed",
       "exec " + m5() + " encode -k zero.txt -o zero.mv5 < plain.txt 2>&-", 0, ""},
      {"mvsetup5 --check with standard output closed", "exec " + setup5() + " --check >&-", 2,
       "mvsetup5: error: cannot write standard output: it is closed\n"
       "mvsetup5: hint: give the program a standard output, /dev/null to discard what it says\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::string coded = coded_plain(f);
    f.dir.write("keep.mv5", coded);
    f.dir.write("zero.txt", kZeroKeys);
    Outcome quiet_zero =
        f.batch({"encode", "-q", "-k", "zero.txt", "-o", "zero-quiet.mv5", "plain.txt"});
    ASSERT_EQ(quiet_zero.status, 0);
    const Snapshot before = snapshot(f.dir);
    Outcome o = shell(f, c.script);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
    Snapshot after = snapshot(f.dir);
    if (c.status == 0) {
      // The notices went nowhere: the coded file is what a quiet run writes.
      EXPECT_EQ(f.dir.read("zero.mv5"), f.dir.read("zero-quiet.mv5"));
      after.erase("zero.mv5");
    }
    EXPECT_EQ(after, before);
  }
}

// ---- signals the parent ignored ---------------------------------------------------------------

TEST(FaultsInputsSignals, IgnoredSignalStaysIgnored) {
  struct Case {
    bool batch;
    int signal;
    const char* trap;
  };
  const std::vector<Case> cases = {
      {true, SIGHUP, "HUP"}, {true, SIGINT, "INT"}, {false, SIGINT, "INT"}};
  const std::string text = large_text(10u << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.batch ? "batch " : "dialogue ") + c.trap);
    Folder f(text);
    f.dir.write("answers.txt", answers("keys.txt", 'E', "plain.txt", "coded.mv5"));
    const std::string program =
        c.batch ? m5() + " encode -q -k keys.txt -o coded.mv5 plain.txt" : m5() + " < answers.txt";
    mv5test::Run r;
    r.signal = c.signal;
    r.signal_when = output_under_way(f.dir, "coded.mv5");
    Outcome o = shell(f, "trap '' " + std::string(c.trap) + "; exec " + program, r);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(f.dir.exists("coded.mv5"));
  }
}

// ---- an input cut short while it is read ------------------------------------------------------

TEST(FaultsInputsTruncated, InputThatShrinksIsAReadError) {
  const std::string text = large_text(16u << 20);
  for (bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "batch" : "dialogue");
    Folder f(text);
    f.dir.write("coded.mv5", "what was there before\r\n");
    bool cut = false;
    const std::function<bool()> under_way = output_under_way(f.dir, "coded.mv5");
    mv5test::Run r;
    r.signal = SIGCONT;  // harmless: the point is the truncation just before it
    r.signal_when = [&] {
      if (!under_way()) return false;
      if (!cut) cut = ::truncate(f.path("plain.txt").c_str(), 0) == 0;
      return true;
    };
    Outcome o =
        batch ? f.batch({"encode", "-q", "-f", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}, r)
              : f.dialogue('E', {"plain.txt", "coded.mv5"}, r);
    ASSERT_TRUE(cut);
    EXPECT_EQ(o.status, 2) << o.err;
    if (batch) {
      EXPECT_EQ(o.err,
                "marvesk5: error: cannot read 'plain.txt': it became shorter while it was read\n"
                "marvesk5: hint: the input was changed during the run; run again once nothing "
                "writes it\n");
    } else {
      EXPECT_TRUE(ended_with_error_report(o, "Hard data", "plain.txt", 5)) << tail(o.out, 4)[0];
    }
    EXPECT_EQ(f.dir.read("coded.mv5"), "what was there before\r\n");
    EXPECT_EQ(f.dir.list().size(), 4u);
  }
}

// ---- key files and configurations are small --------------------------------------------------

TEST(FaultsInputsBounded, LargeKeyFileOrConfigurationIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string key_text =
      " is larger than 1 MiB: a key file holds at most 999 short lines\n"
      "marvesk5: hint: 'mvsetup5 --new-keys FILE' writes a key file of good keys\n";
  const std::string config_text =
      " is larger than 1 MiB: a configuration is ten short lines\n"
      "marvesk5: hint: name the configuration file with -c CONFIG\n";
  const std::vector<Case> cases = {
      {"key file /dev/zero",
       {"encode", "-k", "/dev/zero", "plain.txt"},
       "marvesk5: error: key file '/dev/zero'" + key_text},
      {"key file linked to /dev/zero",
       {"decode", "-k", "zero-link", "plain.txt"},
       "marvesk5: error: key file 'zero-link'" + key_text},
      {"a large regular key file",
       {"encode", "-k", "big.txt", "plain.txt"},
       "marvesk5: error: key file 'big.txt'" + key_text},
      {"configuration /dev/zero",
       {"encode", "-k", "keys.txt", "-c", "/dev/zero", "plain.txt"},
       "marvesk5: error: configuration '/dev/zero'" + config_text},
  };
  mv5test::Run r;
  r.timeout = std::chrono::seconds(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    ASSERT_EQ(::symlink("/dev/zero", f.path("zero-link").c_str()), 0);
    f.dir.write("big.txt", "         5\r\n" + std::string((1u << 20) + 1, '7') + "\r\n");
    Outcome o = f.batch(c.args, r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }

  Folder f;
  r.program = mvsetup5();
  r.args = {"--check", "/dev/zero"};
  r.cwd = f.dir.path();
  r.no_stdin = true;
  Outcome check = run(r);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err,
            "mvsetup5: error: '/dev/zero' is larger than 1 MiB: a configuration is ten short "
            "lines\nmvsetup5: hint: name the configuration file, or run 'mvsetup5' to write one\n");
  EXPECT_EQ(check.out, "");
}

TEST(FaultsInputsBounded, DialogueRefusesInItsOwnWords) {
  mv5test::Run r;
  r.timeout = std::chrono::seconds(20);
  {
    Folder f;
    r.program = marvesk5();
    r.cwd = f.dir.path();
    r.input = "\n/dev/zero\n";
    Outcome o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(tail(o.out, 3),
              (std::vector<std::string>{
                  kNamePrompt,
                  "*** THE KEY FILE IS LARGER THAN 1 MiB; A KEY FILE HOLDS AT MOST 999 SHORT LINES",
                  "Stop - Program terminated."}));
  }
  {
    Folder f;
    ::unlink(f.path("CONFIG.MV5").c_str());
    ASSERT_EQ(::symlink("/dev/zero", f.path("CONFIG.MV5").c_str()), 0);
    r.program = marvesk5();
    r.cwd = f.dir.path();
    r.input = "\n";
    Outcome o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(tail(o.out, 4),
              (std::vector<std::string>{
                  "",
                  "    *** PROBLEM IN \"config.mv5\": THE FILE IS LARGER THAN 1 MiB; A "
                  "CONFIGURATION IS TEN SHORT LINES",
                  "        PLEASE EXECUTE \"mvsetup5\" TO WRITE A GOOD FILE", "99"}));
  }
}

// ---- a console that fails after the last prompt -----------------------------------------------

// The screen is a file with a size limit that the console passes after the last prompt, in the
// notices, in the closing message or in "Stop": the run never ends as if it had gone well, and
// a failure before the closing message leaves the output unwritten.
TEST(FaultsInputsConsole, ConsoleThatFailsAfterTheLastPromptIsNoNormalEnd) {
  struct Case {
    const char* name;
    bool zero_keys;       // keys that make the generators give notices
    std::string after;    // the limit falls just after the first byte of this text
    bool output_written;  // the output is in place at the end
  };
  const std::vector<Case> cases = {
      {"in the notices", true, "* RANDJ3 SEED", false},
      {"in the closing message", false, "*** End of Program", true},
      {"in the stop text", false, "Stop - Program", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    if (c.zero_keys) f.dir.write("keys.txt", kZeroKeys);
    Outcome whole = f.dialogue('E', {"plain.txt", "full.mv5"});
    ASSERT_EQ(whole.status, 0);
    const std::size_t at = whole.out.find(c.after);
    ASSERT_NE(at, std::string::npos) << whole.out;
    ASSERT_GT(at, whole.out.rfind(kNamePrompt));
    mv5test::Run r;
    r.stdout_file = f.path("screen.txt");
    r.file_size_limit = static_cast<long>(at + 1);
    Outcome o = f.dialogue('E', {"plain.txt", "coded.mv5"}, r);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(f.dir.read("screen.txt"), whole.out.substr(0, at + 1));
    EXPECT_EQ(f.dir.exists("coded.mv5"), c.output_written);
    if (c.output_written) {
      EXPECT_EQ(f.dir.read("coded.mv5"), f.dir.read("full.mv5"));
    }
  }
}

// ---- the words of a refusal -------------------------------------------------------------------

TEST(FaultsInputsWords, OutputNamedAsAFolderSaysWhatIsWrong) {
  struct Case {
    std::string output;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"nodir/", "no such folder 'nodir/'"},
      {"plain.txt/", "'plain.txt' is not a folder"},
      {"sub/", "'sub/' is a folder; name a file in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Folder f;
    ASSERT_EQ(::mkdir(f.path("sub").c_str(), 0755), 0);
    Outcome b = f.batch({"encode", "-q", "-k", "keys.txt", "-o", c.output, "plain.txt"});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.err,
              "marvesk5: error: cannot open the output '" + c.output + "': " + c.reason + "\n");
    Outcome d = f.dialogue('E', {"plain.txt", c.output, "coded.mv5"});
    EXPECT_EQ(d.status, 0);
    EXPECT_TRUE(shows(
        d.out,
        {kNamePrompt, "Cannot open \"" + c.output + "\" for writing: " + c.reason, kNamePrompt}))
        << d.out;
  }
}

TEST(FaultsInputsWords, DialogueCutsAnOverlongNameItEchoes) {
  Folder f;
  const std::string name(4096, 'n');
  Outcome d = f.dialogue('E', {name, "plain.txt", "coded.mv5"});
  EXPECT_EQ(d.status, 0);
  EXPECT_TRUE(shows(
      d.out, {kNamePrompt,
              "Cannot open \"" + std::string(60, 'n') + "...\" for reading: File name too long",
              kNamePrompt}))
      << d.out.substr(0, 2000);
}

// mvsetup5 --check given a key file says so, and shows none of its digits.
TEST(FaultsInputsWords, CheckOfAKeyFileShowsNoDigits) {
  struct Case {
    std::string keys;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {read_file(example("keys.txt")), "1-8"},
      {key_file({235920569, 863955417, 13486921, 5, -77, 1000000000, 42, 31337, 2718281, 314, 9,
                 123456}),
       "1-10"},
      {" 235920569\r\n 863955417\r\n  13486921\r\n", "1-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Folder f;
    f.dir.write("k.txt", c.keys);
    mv5test::Run r;
    r.program = mvsetup5();
    r.args = {"--check", "k.txt"};
    r.cwd = f.dir.path();
    r.no_stdin = true;
    Outcome o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "mvsetup5: error: 'k.txt' lines " + c.lines +
                         ": each holds one number in columns 1-10, as a key file does; it is not "
                         "a configuration\n"
                         "mvsetup5: hint: name the configuration file, or run 'mvsetup5' to "
                         "write one\n");
  }
}

}  // namespace
