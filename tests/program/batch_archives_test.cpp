// Many files in one run of the batch command line: the names of their outputs, folders walked,
// jobs side by side, a file that fails among good ones, an interrupt in the middle of many jobs,
// and where the configuration is looked up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Runs the command-line program as a child process in a temporary folder and compares its exit
// status, its exact messages and the files it leaves. The fixture lays down a configuration and
// keys, batch() runs one command there, and coded() encodes a text alone to standard output, which
// gives the reference that the outputs of larger runs must equal byte for byte. The tests at the
// end load the completion scripts into bash, fish and zsh and compare the words offered with fixed
// lists, or check that the script is found and loads.
const std::string kLetter = "Dear Sir,\r\nthe barometer is falling.\r\n";
// Another text than the letter, so that two outputs exchanged or put in the wrong order show up.
// Both end their lines with CR LF and without trailing blanks, so decoding gives them back
// unchanged.
const std::string kLog = "0600 wind NW 4\r\n0700 wind W 5\r\n";

class BatchArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    // The commands here mostly name no configuration, so the program finds this one in the folder
    // it runs in. The keys are named with -k.
    dir.write("CONFIG.MV5", config_text(kUsual));
    dir.write("keys.txt", read_file(example("keys.txt")));
  }
  // An empty cwd stands for the test's own folder. The status is handed back unchecked, since many
  // runs are meant to fail.
  Outcome batch(std::vector<std::string> args, const std::string& cwd = {}) {
    return run_program(marvesk5(), std::move(args), cwd.empty() ? dir.path() : cwd);
  }
  // What a run of one file alone writes to standard output.
  std::string coded(const std::string& text) {
    // The input is removed again below, so that it does not turn up where a test compares the list
    // of files in the folder.
    dir.write("alone.txt", text);
    Outcome o = batch({"encode", "-q", "--stdout", "-k", "keys.txt", "alone.txt"});
    // An ASSERT cannot be used in a function that returns a value, so after a failure the caller
    // still gets whatever was written.
    EXPECT_EQ(o.status, 0) << o.err;
    ::unlink(dir.file("alone.txt").c_str());
    return o.out;
  }
  // Makes one level only: a parent must be made before its child. A failure ends this helper, not
  // the test that calls it.
  void mkdir(const std::string& name) { ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0755), 0); }
  TempDir dir;
};

TEST_F(BatchArchives, OutputsAreNamedBesideEachInput) {
  dir.write("a.txt", kLetter);
  dir.write("b.log", kLog);
  Outcome enc = batch({"encode", "-q", "-k", "keys.txt", "a.txt", "b.log"});
  EXPECT_EQ(enc.status, 0) << enc.err;
  // With outputs going to files, nothing may reach standard output.
  EXPECT_EQ(enc.out, "");
  EXPECT_EQ(dir.read("a.txt.mv5"), coded(kLetter));
  EXPECT_EQ(dir.read("b.log.mv5"), coded(kLog));
  EXPECT_EQ(dir.read("a.txt"), kLetter);  // sources stay

  // Decoding takes the suffix off; the plain files are there, so -f replaces them.
  Outcome dec = batch({"decode", "-f", "-k", "keys.txt", "a.txt.mv5", "b.log.mv5"});
  EXPECT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(dir.read("a.txt"), kLetter);
  EXPECT_EQ(dir.read("b.log"), kLog);

  // Another suffix, both ways.
  Outcome other = batch({"encode", "-q", "-S", ".x", "-k", "keys.txt", "a.txt"});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(dir.read("a.txt.x"), coded(kLetter));
  ::unlink(dir.file("a.txt").c_str());
  // No -f is needed, as a.txt was removed just before; its text afterwards can only come from this
  // decoding. --suffix= is the long form of -S.
  Outcome back = batch({"decode", "--suffix=.x", "-k", "keys.txt", "a.txt.x"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(dir.read("a.txt"), kLetter);

  // Standard output takes every output in the order of the inputs.
  Outcome out = batch({"encode", "-q", "-j", "4", "--stdout", "-k", "keys.txt", "b.log", "a.txt"});
  EXPECT_EQ(out.status, 0) << out.err;
  // b.log was given first, so its text comes first, though a.txt sorts before it and four jobs may
  // finish in any order.
  EXPECT_EQ(out.out, coded(kLog) + coded(kLetter));
}

// With several files, each warning says which file it is about; one file's say it as before.
TEST_F(BatchArchives, WarningsOfSeveralFilesNameTheirFile) {
  dir.write("one.txt", "a Unix line\n");
  dir.write("two.txt", "fine\r\nends with a blank \r\n");
  // One job keeps the warnings in the order of the inputs; side by side they could come in either
  // order, and the whole text is compared below.
  Outcome both = batch({"encode", "-j", "1", "-k", "keys.txt", "one.txt", "two.txt"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.err,
            "marvesk5: warning: 'one.txt': 1 line ends with a lone LF and comes back with CR LF "
            "(line 1)\n"
            "marvesk5: hint: a text with LF line ends: give --eol lf to encode and to decode it\n"
            "marvesk5: warning: 'two.txt': 1 line lost its trailing blanks (line 2)\n");
  // The first run left two.txt.mv5 behind, so -f is needed to write it again.
  Outcome alone = batch({"encode", "-f", "-k", "keys.txt", "two.txt"});
  EXPECT_EQ(alone.err, "marvesk5: warning: 1 line lost its trailing blanks (line 2)\n");
}

TEST_F(BatchArchives, RefusalsBeforeAnyFileIsWritten) {
  dir.write("a.txt", kLetter);
  // Content no encoding would give: if a run wrote over this file, the check after each case would
  // show it.
  dir.write("a.txt.mv5", "old\r\n");
  dir.write("plain", kLetter);
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> files;  // the folder afterwards, beside CONFIG.MV5 and keys.txt
  };
  // A name without the suffix, an output that is also an input, and one file spelled two ways. -f
  // is given in the last two and does not lift the refusal. In the last, both spellings are
  // refused and neither is encoded, and one job fixes the order of the two errors.
  const std::vector<Case> cases = {
      {{"decode", "-k", "keys.txt", "plain"},
       "marvesk5: error: 'plain' does not end in '.mv5': its output cannot be named\n"
       "marvesk5: hint: name the output with -o OUTPUT, choose the suffix with -S SUFFIX, or use "
       "--stdout\n",
       {"a.txt", "a.txt.mv5", "plain"}},
      // The output of one input is another input of the same command.
      // (a.txt.mv5 itself is encoded as ever, into a.txt.mv5.mv5).
      {{"encode", "-q", "-f", "-k", "keys.txt", "a.txt", "a.txt.mv5"},
       "marvesk5: error: the output 'a.txt.mv5' is another input of this command\n"
       "marvesk5: hint: name another output file; the files read are never written over\n",
       {"a.txt", "a.txt.mv5", "a.txt.mv5.mv5", "plain"}},
      {{"encode", "-f", "-j", "1", "-k", "keys.txt", "plain", "./plain"},
       "marvesk5: error: the output 'plain.mv5' is also the output of another input\n"
       "marvesk5: hint: name each input once, so that no two outputs are one file\n"
       "marvesk5: error: the output './plain.mv5' is also the output of another input\n"
       "marvesk5: hint: name each input once, so that no two outputs are one file\n",
       {"a.txt", "a.txt.mv5", "plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Outcome o = batch(c.args);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 1);
    std::vector<std::string> files = {"CONFIG.MV5"};
    files.insert(files.end(), c.files.begin(), c.files.end());
    // Puts keys.txt before the last name, which is "plain" in every case, to match the order of
    // the listing. The first case becomes CONFIG.MV5, a.txt, a.txt.mv5, keys.txt, plain.
    files.insert(files.end() - 1, "keys.txt");
    EXPECT_EQ(dir.list(), files);
    EXPECT_EQ(dir.read("a.txt.mv5"), "old\r\n");
    ::unlink(dir.file("a.txt.mv5.mv5").c_str());
  }
  Outcome two = batch({"encode", "-k", "keys.txt", "-o", "x", "a.txt", "plain"});
  // A command line that contradicts itself ends with 64, apart from the 1 of files refused in a
  // run that was otherwise understood.
  EXPECT_EQ(two.status, 64);
  EXPECT_EQ(two.err,
            "marvesk5: error: -o names the output of a single FILE; with several, drop it or use "
            "--output-dir\nmarvesk5: hint: try 'marvesk5 --help' for more information\n");
}

TEST_F(BatchArchives, AFailingFileDoesNotStopTheOthers) {
  dir.write("good1.txt", kLetter);
  dir.write("good2.txt", kLog);
  // The coded inputs of the decoding below; without them the rest of the test would mean nothing,
  // so a failure ends it here.
  ASSERT_EQ(batch({"encode", "-q", "-k", "keys.txt", "good1.txt", "good2.txt"}).status, 0);
  const std::string header = coded(kLetter);
  dir.write("damaged.mv5", header.substr(0, header.find('\n') + 1) + "abc\r\n");
  ::unlink(dir.file("good1.txt").c_str());
  ::unlink(dir.file("good2.txt").c_str());
  // The bad inputs stand between the good ones, so good2.txt shows that the run went on after both
  // failures. The plain files were removed above, so decoding needs no -f.
  Outcome o = batch({"decode", "-v", "-j", "1", "-k", "keys.txt", "good1.txt.mv5", "missing.mv5",
                     "damaged.mv5", "good2.txt.mv5"});
  EXPECT_EQ(o.status, 2);  // the worst of 0, 1 and 2
  // The byte total in the last notice is that of the two coded files that were decoded; the
  // damaged one, though opened and partly read, adds nothing to it.
  EXPECT_EQ(
      o.err,
      "marvesk5: notice: configuration 'CONFIG.MV5' (in the current folder)\n"
      "marvesk5: error: cannot open the input 'missing.mv5': No such file or directory\n"
      "marvesk5: error: the input 'damaged.mv5' line 2: a number field holds something other "
      "than a number, or a number too large\n"
      "marvesk5: hint: a coded line begins with its count of characters, right-aligned in "
      "columns 1-3\n"
      "marvesk5: notice: 2 files done, 2 failed, " +
          std::to_string(dir.read("good1.txt.mv5").size() + dir.read("good2.txt.mv5").size()) +
          " bytes\n");
  EXPECT_EQ(dir.read("good1.txt"), kLetter);
  EXPECT_EQ(dir.read("good2.txt"), kLog);
  // The failed decoding must not leave a partial output under the final name.
  EXPECT_FALSE(dir.exists("damaged"));

  // Only refusals: the status is 1.
  Outcome refused = batch({"decode", "-k", "keys.txt", "missing.mv5", "good1.txt.mv5"});
  // Neither input is decoded: one is missing, and the output of the other, good1.txt, is there
  // from the run before and -f is not given.
  EXPECT_EQ(refused.status, 1);
}

TEST_F(BatchArchives, FoldersAreWalkedInNameOrderIntoTheOutputFolder) {
  // b is made before a, and z.txt is written before the files in both, so the expected order a, b,
  // z.txt cannot come from the order of creation.
  mkdir("letters");
  mkdir("letters/b");
  mkdir("letters/a");
  dir.write("letters/z.txt", kLetter);
  dir.write("letters/b/2.txt", kLog);
  dir.write("letters/a/1.txt", kLetter);
  dir.write("letters/a/old.mv5", "an encoded file is not encoded again\r\n");
  mkdir("elsewhere");
  dir.write("elsewhere/far.txt", kLog);
  // The target is relative to the folder that holds the link, so from letters it leads to the
  // elsewhere beside it.
  ASSERT_EQ(::symlink("../elsewhere", dir.file("letters/link").c_str()), 0);

  // Neither out nor out/coded exists yet, so the run has to make them. -vv adds a notice for each
  // file to those of -v, and the expected text shows that -q does not silence them.
  Outcome enc = batch({"encode", "-q", "-r", "-vv", "-j", "1", "--output-dir", "out/coded", "-k",
                       "keys.txt", "letters"});
  EXPECT_EQ(enc.status, 0) << enc.err;
  // The name of the walked folder is dropped from the outputs: letters/a/1.txt becomes
  // out/coded/a/1.txt.mv5. The total counts the plain bytes read, twice 38 for the letter and 31
  // for the log, 107 in all; the skipped files add nothing.
  EXPECT_EQ(enc.err,
            "marvesk5: notice: configuration 'CONFIG.MV5' (in the current folder)\n"
            "marvesk5: notice: skipped 'letters/a/old.mv5': its name ends in '.mv5': already "
            "coded\n"
            "marvesk5: notice: skipped 'letters/link': a link to a folder, never followed in a "
            "walk\n"
            "marvesk5: notice: encoded 'letters/a/1.txt' to 'out/coded/a/1.txt.mv5'\n"
            "marvesk5: notice: encoded 'letters/b/2.txt' to 'out/coded/b/2.txt.mv5'\n"
            "marvesk5: notice: encoded 'letters/z.txt' to 'out/coded/z.txt.mv5'\n"
            "marvesk5: notice: 3 files done, 0 failed, " +
                std::to_string(2 * kLetter.size() + kLog.size()) + " bytes\n");
  EXPECT_EQ(dir.read("out/coded/a/1.txt.mv5"), coded(kLetter));
  EXPECT_EQ(dir.read("out/coded/b/2.txt.mv5"), coded(kLog));
  EXPECT_EQ(dir.read("out/coded/z.txt.mv5"), coded(kLetter));
  // The notices say what was skipped; these three check the disk: the link was not entered, the
  // coded file was not coded twice, and nothing was written beside a source.
  EXPECT_FALSE(dir.exists("out/coded/link"));
  EXPECT_FALSE(dir.exists("out/coded/a/old.mv5.mv5"));
  EXPECT_FALSE(dir.exists("letters/z.txt.mv5"));

  // Decoding takes the coded files only, and writes beside them without --output-dir.
  Outcome dec = batch({"decode", "-q", "-r", "-k", "keys.txt", "out"});
  EXPECT_EQ(dec.status, 0) << dec.err;
  // The folder now holds only coded files, and the plain ones written during this walk must cause
  // no message.
  EXPECT_EQ(dec.err, "");
  EXPECT_EQ(dir.read("out/coded/a/1.txt"), kLetter);
  EXPECT_EQ(dir.read("out/coded/b/2.txt"), kLog);
  EXPECT_EQ(dir.read("out/coded/z.txt"), kLetter);
}

TEST_F(BatchArchives, OneJobOrEightWriteTheSameFiles) {
  mkdir("one");
  mkdir("eight");
  std::string big;
  while (big.size() < (4u << 20)) big += read_file(example("logbook.txt"));
  for (int i = 0; i < 24; ++i) {
    // Inputs 0, 6, 12 and 18 are about 4 MiB, shortened by 0, 5862, 11724 and 17586 bytes; the
    // others have 69 bytes before their number. With eight jobs the short ones can overtake the
    // long ones.
    const std::string text = i % 6 == 0 ? big.substr(0, big.size() - 977u * i) : kLetter + kLog;
    // The number at the end makes each text differ from the others, so an output written under
    // another input's name would be noticed.
    dir.write("in" + std::to_string(i) + ".txt", text + std::to_string(i) + "\r\n");
  }
  std::vector<std::string> inputs;
  for (int i = 0; i < 24; ++i) inputs.push_back("in" + std::to_string(i) + ".txt");
  std::vector<std::string> one = {"encode",       "-q",  "-j", "1",
                                  "--output-dir", "one", "-k", "keys.txt"};
  std::vector<std::string> eight = {"encode",       "-q",    "-j", "8",
                                    "--output-dir", "eight", "-k", "keys.txt"};
  one.insert(one.end(), inputs.begin(), inputs.end());
  eight.insert(eight.end(), inputs.begin(), inputs.end());
  // The run with one job is the reference for the other, so a failure here ends the test.
  ASSERT_EQ(batch(one).status, 0);
  Outcome o = batch(eight);
  ASSERT_EQ(o.status, 0) << o.err;
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    EXPECT_EQ(dir.read("eight/" + in + ".mv5"), dir.read("one/" + in + ".mv5"));
  }
  // Ties the reference to a run of one file alone; otherwise both runs could be wrong in the same
  // way and still agree.
  EXPECT_EQ(dir.read("one/in1.txt.mv5"), coded(kLetter + kLog + "1\r\n"));
}

// Jobs side by side make their outputs, and the folders of --output-dir, under the file mask
// of the run: none is left writable by others, whichever job makes it. (A mask set to learn it
// left most outputs of some runs writable by all: a few runs of many files show it.)
TEST_F(BatchArchives, JobsSideBySideGiveEveryOutputTheFileMasksMode) {
  // Each name is preceded by a blank, so that the list can be added as it is to the end of the
  // shell command.
  std::string inputs;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "in" + std::to_string(i) + ".txt";
    dir.write(name, kLetter);
    inputs += " " + name;
  }
  // Three runs for each mask. "027 2" splits into the mask 027 and the run number 2, and its
  // outputs go under out027-2, so each run makes its folders anew.
  for (const std::string run : {"022 1", "022 2", "022 3", "027 1", "027 2", "027 3"}) {
    SCOPED_TRACE("umask and run " + run);
    const std::string mask = run.substr(0, 3);
    const std::string out = "out" + mask + "-" + run.substr(4);
    // The shell sets the mask and the program inherits it, so the mask of the test process itself
    // stays as it was.
    std::string script = "umask " + mask + "; ";
    script += shell_quoted(marvesk5());
    script += " encode -q --no-sync -j 8 -k keys.txt --output-dir " + out + "/a/b";
    script += inputs;
    Outcome o = run_shell(script, dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    // What the mask leaves of 0666 for files and 0777 for folders: 022 gives 0644 and 0755, 027
    // gives 0640 and 0750.
    const int file_mode = mask == "022" ? 0644 : 0640;
    const int folder_mode = mask == "022" ? 0755 : 0750;
    struct stat st {};
    for (const std::string& folder : {out, out + "/a", out + "/a/b"}) {
      ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0);
      // The mask 07777 drops the bits that tell a file from a folder and keeps the permissions
      // with the set-id and sticky bits, so an extra bit there fails too.
      EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned>(folder_mode)) << folder;
    }
    // Counted and checked once after the loop, so that a fault in many outputs gives one failure
    // with its extent, not hundreds.
    int wrong = 0;
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(::stat(dir.file(out + "/a/b/in" + std::to_string(i) + ".txt.mv5").c_str(), &st), 0);
      if ((st.st_mode & 07777) != static_cast<unsigned>(file_mode)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(BatchArchives, InterruptStopsEveryJobAndLeavesEveryOutputAsItWas) {
  std::string big;
  while (big.size() < (3u << 20)) big += read_file(example("logbook.txt"));
  // What a finished output must hold. Each input has this same text, so one reference serves for
  // all sixteen.
  const std::string whole = coded(big);
  // -f is needed because every output exists beforehand. Four jobs on sixteen files of 3 MiB leave
  // work waiting when the signal comes.
  std::vector<std::string> args = {"encode",    "-f", "-q", "-j",      "4",
                                   "--threads", "1",  "-k", "keys.txt"};
  for (int i = 0; i < 16; ++i) {
    const std::string name = "in" + std::to_string(i) + ".txt";
    dir.write(name, big);
    dir.write(name + ".mv5", "what was there before\r\n");
    args.push_back(name);
  }
  mv5test::Run r;
  r.program = marvesk5();
  r.args = args;
  r.cwd = dir.path();
  r.signal = SIGINT;
  // Once several temporary outputs are being written at once.
  r.signal_when = [this] {
    // A name beginning with a dot is a temporary output still being written; the test itself makes
    // no such names. Two of them mean that at least two jobs are at work.
    int writing = 0;
    for (const std::string& name : dir.list()) writing += name[0] == '.' ? 1 : 0;
    return writing >= 2;
  };
  Outcome o = mv5test::run(r);
  // 128 plus 2, the number of SIGINT, as a shell reports a program ended by that signal.
  EXPECT_EQ(o.status, 130);
  int kept = 0;
  for (const std::string& name : dir.list()) {
    SCOPED_TRACE(name);
    EXPECT_NE(name[0], '.');  // no temporary file
    // Only outputs are looked at further. CONFIG.MV5 is passed over too, as the comparison heeds
    // case, and the size test keeps the subtraction from wrapping round on a short name.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".mv5") continue;
    const std::string now = dir.read(name);
    // Each output is either as it was or a whole coded file that took its name before.
    if (now == "what was there before\r\n") {
      ++kept;
    } else {
      EXPECT_EQ(now, whole);
    }
  }
  // Had the run finished before the signal took effect, all sixteen would be replaced and this
  // count would be 0.
  EXPECT_GE(kept, 2);
}

TEST_F(BatchArchives, TheConfigurationIsLookedUpInOrder) {
  mkdir("work");
  mkdir("home");
  mkdir("xdg");
  mkdir("xdg/marvesk5");
  mkdir("home/.config");
  mkdir("home/.config/marvesk5");
  dir.write("work/plain.txt", kLetter);
  // The run starts in work, which has a text and keys but no configuration yet; the CONFIG.MV5 of
  // the fixture lies one folder above it.
  dir.write("work/keys.txt", dir.read("keys.txt"));
  // Each place holds another kind of generator, so the coded text tells which was read.
  Settings kind2 = kUsual, kind3 = kUsual, no_transp = kUsual;
  // Each differs from the usual settings in a single field, which is enough to make the coded text
  // differ.
  kind2.kind = 2;
  kind3.kind = 3;
  no_transp.transp = 'N';
  dir.write("env.cfg", config_text(kind2));
  dir.write("xdg/marvesk5/CONFIG.MV5", config_text(kind3));
  dir.write("home/.config/marvesk5/CONFIG.MV5", config_text(no_transp));
  // Encodes with just the given variables set, checks the result against the configuration
  // expected to win, and returns the notice that says which one was read.
  auto encode_with = [&](const std::vector<std::string>& env, const std::string& config) {
    // env -i starts from an empty environment, so a HOME or MARVESK5_CONFIG of whoever runs the
    // tests cannot change the lookup. The variables must stand before the program's name.
    std::vector<std::string> args = {"-i"};
    args.insert(args.end(), env.begin(), env.end());
    args.push_back(marvesk5());
    for (const char* a : {"encode", "-v", "-q", "--stdout", "-k", "keys.txt", "plain.txt"}) {
      args.push_back(a);
    }
    Outcome o = run_program("/usr/bin/env", args, dir.file("work"));
    EXPECT_EQ(o.status, 0) << o.err;
    // The reference names the expected configuration with -c, so it does not depend on the lookup
    // under test. c.cfg is not a name the lookup takes by itself.
    dir.write("work/c.cfg", config);
    Outcome ref = batch({"encode", "-q", "--stdout", "-c", "c.cfg", "-k", "keys.txt", "plain.txt"},
                        dir.file("work"));
    EXPECT_EQ(o.out, ref.out);
    // The first line of the messages with its line end. Without any line end, npos + 1 wraps to 0
    // and the result is empty, which fails the comparison.
    return o.err.substr(0, o.err.find('\n') + 1);
  };
  const std::string home = "HOME=" + dir.file("home");
  const std::string xdg = "XDG_CONFIG_HOME=" + dir.file("xdg");
  const std::string env = "MARVESK5_CONFIG=" + dir.file("env.cfg");
  // From here each call adds one place that must win over those before it, while the earlier ones
  // stay filled: the home folder, XDG_CONFIG_HOME, the current folder, then MARVESK5_CONFIG.
  EXPECT_EQ(encode_with({home}, config_text(no_transp)),
            "marvesk5: notice: configuration '" + dir.file("home") +
                "/.config/marvesk5/CONFIG.MV5' (the user's own)\n");
  EXPECT_EQ(encode_with({home, xdg}, config_text(kind3)),
            "marvesk5: notice: configuration '" + dir.file("xdg") +
                "/marvesk5/CONFIG.MV5' (the user's own)\n");
  // The name in lower case is accepted as well, and the notice gives it as it is spelled on disk.
  dir.write("work/config.mv5", config_text(kUsual));
  EXPECT_EQ(encode_with({home, xdg}, config_text(kUsual)),
            "marvesk5: notice: configuration 'config.mv5' (in the current folder)\n");
  EXPECT_EQ(
      encode_with({home, xdg, env}, config_text(kind2)),
      "marvesk5: notice: configuration '" + dir.file("env.cfg") + "' (named by MARVESK5_CONFIG)\n");

  // None anywhere: the message of the current folder.
  ::unlink(dir.file("work/config.mv5").c_str());
  // HOME points to work, which has no .config. The CONFIG.MV5 in the folder above is not taken, so
  // parent folders are not searched.
  Outcome none = run_program(
      "/usr/bin/env",
      {"-i", "HOME=" + dir.file("work"), marvesk5(), "encode", "-k", "keys.txt", "plain.txt"},
      dir.file("work"));
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(
      none.err,
      "marvesk5: error: no configuration file CONFIG.MV5 in this folder, nor a configuration of "
      "your own\n"
      "marvesk5: hint: run 'mvsetup5' to write one here, or 'mvsetup5 --user' to write your "
      "own for every folder; or name one with -c CONFIG\n");
}

}  // namespace

namespace {

// The bash completion, loaded as an interactive shell loads it (bash-completion first, where it
// is installed), asked for the words after the line typed so far.
std::vector<std::string> complete_in_bash(const TempDir& dir, const std::string& line) {
  // Sets by hand the variables bash fills when Tab is pressed, calls the completion function and
  // prints its replies sorted. read drops a trailing blank, so an empty word is added for it:
  // "marvesk5 decode " gives three words and COMP_CWORD 2, the word about to be typed.
  const std::string script =
      "[ -r /usr/share/bash-completion/bash_completion ] && "
      ". /usr/share/bash-completion/bash_completion; . " +
      shell_quoted(example("../completions/marvesk5.bash")) + "; read -ra COMP_WORDS <<< " +
      shell_quoted(line) + "; " + (line.back() == ' ' ? "COMP_WORDS+=('');" : "") +
      " COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=" + shell_quoted(line) +
      "; COMP_POINT=${#COMP_LINE}; _marvesk5; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  Outcome o = run_program("/bin/bash", {"-c", script}, dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t nl; (nl = o.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    // With no replies printf still prints one empty line, which must not count as a word.
    if (nl > start) words.push_back(o.out.substr(start, nl - start));
  }
  return words;
}

TEST(BatchCompletions, BashCompletesCommandsOptionsAndTheFilesEachCommandReads) {
  TempDir dir;
  // One plain file, one coded file, one with another suffix and a folder, so each list below shows
  // what a command leaves out as well as what it offers.
  dir.write("letter.txt", "a\r\n");
  dir.write("letter.txt.mv5", "b\r\n");
  dir.write("log.x", "c\r\n");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  using Words = std::vector<std::string>;
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 "),
            (Words{"check", "decode", "encode", "help", "info", "recover", "repair"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 de"), (Words{"decode"}));
  // The word after -k is taken as its value, so the next one completes to an input. The coded file
  // is left out for encode.
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 encode -k keys "),
            (Words{"folder", "letter.txt", "log.x"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 decode "), (Words{"folder", "letter.txt.mv5"}));
  // The suffix given earlier on the line decides what counts as coded: log.x is offered, and
  // letter.txt.mv5 is not, though it begins with l too.
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 decode -S .x l"), (Words{"log.x"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 decode --eol "), (Words{"crlf", "lf"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 decode --output-"), (Words{"--output-dir"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 info --j"), (Words{"--json"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 recover --key"),
            (Words{"--key-order", "--keys", "--keys-out"}));
  EXPECT_EQ(complete_in_bash(dir, "marvesk5 recover -k keys "),
            (Words{"folder", "letter.txt.mv5"}));
}

// fish, asked as its own prompt asks: the words for the line typed so far, descriptions cut off.
std::vector<std::string> complete_in_fish(const TempDir& dir, const std::string& line) {
  // complete -C prints the candidates for a line, each with a tab before its description if it has
  // one. --no-config below keeps the user's own completions out.
  const std::string script = "source " + shell_quoted(example("../completions/marvesk5.fish")) +
                             "; complete -C " + shell_quoted(line);
  Outcome o = run_program("/usr/bin/fish", {"--no-config", "-c", script}, dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t nl; (nl = o.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string entry = o.out.substr(start, nl - start);
    // Without a tab, find gives npos and the whole entry is kept.
    if (!entry.empty()) words.push_back(entry.substr(0, entry.find('\t')));
  }
  // Sorted here, so that the expected lists do not depend on the order in which fish prints them.
  std::sort(words.begin(), words.end());
  return words;
}

TEST(BatchCompletions, FishCompletesCommandsOptionsAndTheFilesEachCommandReads) {
  if (::access("/usr/bin/fish", X_OK) != 0) GTEST_SKIP() << "fish is not installed";
  // A wrapper (valgrind) would run fish itself under it, and judge fish, not these programs.
  if (std::getenv("MV5_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "fish is not ours to check";
  TempDir dir;
  dir.write("letter.txt", "a\r\n");
  dir.write("letter.txt.mv5", "b\r\n");
  using Words = std::vector<std::string>;
  EXPECT_EQ(complete_in_fish(dir, "marvesk5 de"), (Words{"decode"}));
  EXPECT_EQ(complete_in_fish(dir, "marvesk5 decode --eol "), (Words{"crlf", "lf"}));
  EXPECT_EQ(complete_in_fish(dir, "marvesk5 decode "), (Words{"letter.txt.mv5"}));
}

// zsh loads the completion as compinit finds it on fpath, for the command it names.
TEST(BatchCompletions, ZshFindsTheCompletionForMarvesk5) {
  if (::access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "zsh is not installed";
  if (std::getenv("MV5_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "zsh is not ours to check";
  TempDir dir;
  const std::string folder = example("../completions");
  // The folder goes first on fpath, so its script is found before an installed one. -D keeps
  // compinit from writing its dump file. +X loads the function without running it, so "loaded" is
  // printed only if that succeeds.
  const std::string script = "fpath=(" + shell_quoted(folder) +
                             " $fpath); autoload -Uz compinit; compinit -u -D; "
                             "print -r -- ${_comps[marvesk5]}; autoload -Uz +X _marvesk5 && "
                             "print loaded";
  Outcome o = run_program("/usr/bin/zsh", {"-fc", script}, dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
  // The first line is the function registered for the command, the second shows that its file
  // could be loaded.
  EXPECT_EQ(o.out, "_marvesk5\nloaded\n");
}

}  // namespace
