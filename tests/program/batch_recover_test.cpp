// marvesk5 recover: the settings of coded files whose configuration is lost, and the order of
// their keys, found again; what it says when the files cannot tell, and when the keys are not
// theirs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Keys that no generator resets, one a line, right-aligned in columns 1-10.
std::vector<std::int64_t> random_keys(int n, unsigned seed) {
  // A fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 gen(seed);
  // Both bounds matter to the helpers below: the keys are positive, as hash_count needs, and have
  // 6 to 10 digits, so they fit the ten columns of key_file.
  std::uniform_int_distribution<std::int64_t> key(100000, 2147483000);
  std::vector<std::int64_t> keys;
  for (int i = 0; i < n; ++i) keys.push_back(key(gen));
  return keys;
}

// The hash count of positive keys: their running sum, remainder by 997 at each step.
int hash_count(const std::vector<std::int64_t>& keys) {
  // Keys 1000 and 2000 give 3, then 2003 % 997 = 9, the same as 3000 % 997. For positive keys the
  // order therefore makes no difference to the count.
  std::int64_t h = 0;
  for (const std::int64_t k : keys) h = (h + k) % 997;
  return static_cast<int>(h);
}

std::string key_file(const std::vector<std::int64_t>& keys) {
  std::string out;
  for (const std::int64_t k : keys) {
    std::string t = std::to_string(k);
    // Pads on the left to ten columns: 100000 gets four spaces, a key of ten digits none. A longer
    // number would make the subtraction wrap round, so keys must stay within ten digits.
    out += std::string(10 - t.size(), ' ') + t + "\r\n";
  }
  return out;
}

// A table of the kind a spreadsheet writes, with lines of one length in long runs.
std::string table_text() {
  std::mt19937 gen(7);
  // Padded to five characters each, which keeps the lines equal in length.
  const char* const fruit[] = {"apple", "pear ", "fig  "};
  std::string t;
  for (int i = 0; i < 1500; ++i) {
    char line[64];
    // Each line has 5 + 1 + 5 + 1 + 7 = 19 characters and a CR LF. The last number lies between
    // 1000000 and 9999999, so it has seven digits in every line.
    std::snprintf(line, sizeof line, "%05d,%s,%7u\r\n", i, fruit[gen() % 3],
                  static_cast<unsigned>(gen() % 9000000 + 1000000));
    t += line;
  }
  return t;
}

// The tests share one cycle: encode a text under known settings, let recover work from the coded
// file and the keys, then decode with what it found and compare. No CONFIG.MV5 is written here, so
// encode and decode name their configuration with -c.
class BatchRecover : public ::testing::Test {
 protected:
  Outcome batch(std::vector<std::string> args) {
    return run_program(marvesk5(), std::move(args), dir.path());
  }
  // Encode text under settings and keys as coded.mv5, with its decoding as expected.txt; the
  // configuration is then gone.
  void encode(const std::string& text, const Settings& s, const std::string& keys) {
    // The file stays on disk, and a test may use it again, but recover is never told of it.
    dir.write("lost.cfg", config_text(s));
    dir.write("keys.txt", keys);
    dir.write("plain.txt", text);
    // -f because tests call this in a loop and coded.mv5 is left from the round before. ASSERT
    // needs a function that returns void, which is why the decoded text is handed over in a
    // member.
    ASSERT_EQ(batch({"encode", "-q", "-f", "-k", "keys.txt", "-c", "lost.cfg", "-o", "coded.mv5",
                     "plain.txt"})
                  .status,
              0);
    const Outcome back =
        batch({"decode", "-q", "-k", "keys.txt", "-c", "lost.cfg", "--stdout", "coded.mv5"});
    ASSERT_EQ(back.status, 0) << back.err;
    // The measure is what the true settings decode to, not plain.txt, so the tests do not ask that
    // coding keep every byte of the text.
    expected = back.out;
  }
  // Decode coded.mv5 under a configuration and keys found.
  std::string decoded_with(const std::string& config, const std::string& keys) {
    // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed
    // decode the caller's comparison still runs on whatever was written.
    const Outcome o = batch({"decode", "-q", "-k", keys, "-c", config, "--stdout", "coded.mv5"});
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  }
  TempDir dir;
  // Overwritten by each call of encode, so it belongs to the latest coded.mv5.
  std::string expected;
};

TEST_F(BatchRecover, FindsSettingsThatDecodeAsTheLostOnesDo) {
  const std::string logbook = read_file(example("logbook.txt"));
  const std::string manual = read_file(example("../docs/man/marvesk5.1.in"));
  const std::string table = table_text();
  struct Case {
    Settings settings;
    // Points at one of the three strings above, which outlive the table.
    const std::string* text;
  };
  // After the name come KIND, TRANSP, LOCODE, HICODE, HEADER, HASHCK and NSHUF. The rows vary them
  // together: with and without transposition, narrow and wide ranges, a header with and without
  // hash count, and NSHUF from 1 to 999.
  const std::vector<Case> cases = {
      {{"usual", 1, 'Y', 32, 126, 'Y', 'Y', 7}, &logbook},
      {{"kind 2, no transposition", 2, 'N', 32, 126, 'Y', 'Y', 7}, &logbook},
      {{"kind 3, NSHUF 1", 3, 'Y', 32, 126, 'Y', 'Y', 1}, &table},
      {{"folded kind 9, NSHUF 10", 9, 'Y', 32, 126, 'Y', 'Y', 10}, &manual},
      {{"upper-case range", 1, 'N', 65, 90, 'Y', 'Y', 999}, &logbook},
      {{"range 48..122, no header", 2, 'Y', 48, 122, 'N', 'N', 7}, &manual},
      {{"range 14..255", 3, 'N', 14, 255, 'Y', 'Y', 10}, &manual},
      {{"header without hash count", 1, 'Y', 32, 126, 'Y', 'N', 1}, &table},
      {{"no header, NSHUF 999", 3, 'Y', 32, 126, 'N', 'N', 999}, &table},
      {{"kind 2, range 48..122, NSHUF 1", 2, 'N', 48, 122, 'Y', 'Y', 1}, &table},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.name);
    // The seed moves on with each row, so every row has eight keys of its own.
    encode(*c.text, c.settings, key_file(random_keys(8, seed++)));
    // -f replaces the found.cfg of the row before.
    const Outcome o = batch({"recover", "-f", "-k", "keys.txt", "-o", "found.cfg", "coded.mv5"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Only the start of the notice is checked: different settings can decode a file alike, so the
    // test is the decoded text and not the values named.
    EXPECT_NE(o.err.find("marvesk5: notice: settings found: KIND "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("marvesk5: notice: configuration written to 'found.cfg'\n"),
              std::string::npos);
    EXPECT_EQ(decoded_with("found.cfg", "keys.txt"), expected);
  }
}

TEST_F(BatchRecover, WritesTheConfigurationToStandardOutputAndTellsAnInterval) {
  encode(read_file(example("logbook.txt")), kUsual, read_file(example("keys.txt")));
  // Without -o the configuration goes to standard output, while the notices go to standard error
  // and leave it clear to be saved as a file.
  const Outcome o = batch({"recover", "-k", "keys.txt", "coded.mv5"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The bundled example's longest run of lines of one length is 4: every NSHUF from 4 decodes
  // it alike, and the default is inside.
  EXPECT_NE(o.err.find("marvesk5: notice: settings found: KIND 1, TRANSP Y, LOCODE 32, HICODE "
                       "126, HEADER Y, HASHCK Y, NSHUF 4 to 999 (7 written)\n"),
            std::string::npos)
      << o.err;
  // The first 36 characters: the value 1 found for KIND, and the start of its description.
  EXPECT_EQ(o.out.substr(0, 36), "1   KIND    generator kind (1, 2 or ");
  dir.write("found.cfg", o.out);
  EXPECT_EQ(decoded_with("found.cfg", "keys.txt"), expected);
}

TEST_F(BatchRecover, FindsTheOrderOfShuffledKeys) {
  // With transposition a position's draws are tried against every character of their lines,
  // which takes some 2000 characters a key to stand out: the manual twice.
  const std::string manual = read_file(example("../docs/man/marvesk5.1.in"));
  const std::string text = manual + manual;
  struct Case {
    // Number of keys to draw, and to put back in order.
    int keys;
    Settings settings;
  };
  const std::vector<Case> cases = {
      {4, {"4 keys", 1, 'Y', 32, 126, 'Y', 'Y', 7}},
      {6, {"6 keys, kind 2, no transposition", 2, 'N', 32, 126, 'N', 'N', 7}},
      {9, {"9 keys, kind 3, NSHUF 1", 3, 'Y', 32, 126, 'Y', 'Y', 1}},
      {16, {"16 keys, as mvsetup5 writes", 1, 'N', 32, 126, 'Y', 'Y', 10}},
      {16, {"16 keys, transposition", 2, 'Y', 32, 126, 'Y', 'Y', 7}},
  };
  unsigned seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.name);
    std::vector<std::int64_t> keys = random_keys(c.keys, seed);
    // encode writes the true order to keys.txt, the reference for the comparison below; recover is
    // given shuffled.txt alone.
    encode(text, c.settings, key_file(keys));
    // Shuffles the same vector in place, so no key is added or lost. The seed is stepped here,
    // after random_keys has used it.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(seed++));
    dir.write("shuffled.txt", key_file(keys));
    const Outcome o = batch({"recover", "-f", "-k", "shuffled.txt", "--key-order", "--keys-out",
                             "found.keys", "-o", "found.cfg", "coded.mv5"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("marvesk5: notice: keys written to 'found.keys' (mode 0600)\n"),
              std::string::npos);
    // The recovered keys must be readable by their owner alone, as the notice says.
    EXPECT_EQ(file_mode(dir.file("found.keys")), 0600);
    // Compared byte for byte, so the columns and line ends have to match those of key_file as well
    // as the order.
    EXPECT_EQ(dir.read("found.keys"), read_file(dir.file("keys.txt")));
    EXPECT_EQ(decoded_with("found.cfg", "found.keys"), expected);
  }
}

TEST_F(BatchRecover, NamesTheOneKeyThatDoesNotFit) {
  const std::string manual = read_file(example("../docs/man/marvesk5.1.in"));
  // Positions count from 1, as in the warning: 3 changes keys[2], 6 changes keys[5].
  for (const int changed : {3, 6}) {
    SCOPED_TRACE(changed);
    std::vector<std::int64_t> keys = random_keys(8, 40 + static_cast<unsigned>(changed));
    encode(manual, kUsual, key_file(keys));
    // Changed by a multiple of the hash modulus, the header's hash count still holds.
    keys[static_cast<std::size_t>(changed - 1)] += 997000;
    dir.write("miscopied.txt", key_file(keys));
    // No output is named, so the second round has no file in its way and needs no -f.
    const Outcome o = batch({"recover", "-k", "miscopied.txt", "--key-order", "coded.mv5"});
    // A key that does not fit is a warning and not a failure: the status stays 0.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("marvesk5: warning: key " + std::to_string(changed) +
                         " of 8 does not fit: miscopied?\n"),
              std::string::npos)
        << o.err;
  }
}

TEST_F(BatchRecover, OtherKeysAreRefused) {
  const std::string logbook = read_file(example("logbook.txt"));
  // The first row relies on the two sets having different hash counts; with equal counts the
  // header could not tell them apart.
  const std::vector<std::int64_t> theirs = random_keys(8, 998), others = random_keys(8, 999);
  const std::string other = key_file(others);
  // Both counts are worked out by hash_count, independently of the program, and placed in the
  // expected message.
  const std::string hashes = "holds the hash count " + std::to_string(hash_count(theirs)) +
                             ", the keys' is " + std::to_string(hash_count(others));
  struct Case {
    Settings settings;
    std::vector<std::string> extra;
    std::string err;
  };
  // With a hash count in the header the wrong keys are refused before any search. With
  // --ignore-hash, or with no header to compare, the search runs and has to end without a result.
  const std::vector<Case> cases = {
      {{"header with hash count", 1, 'Y', 32, 126, 'Y', 'Y', 7},
       {},
       "marvesk5: error: the header of 'coded.mv5' " + hashes +
           ": these may not be its keys\n"
           "marvesk5: hint: with --ignore-hash the search goes on all the same\n"},
      {{"searched all the same", 1, 'Y', 32, 126, 'Y', 'Y', 7},
       {"--ignore-hash"},
       "marvesk5: error: no settings found: are these the keys of this file?\n"},
      {{"no header", 2, 'N', 32, 126, 'N', 'N', 7},
       {},
       "marvesk5: error: no settings found: are these the keys of this file?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.name);
    encode(logbook, c.settings, key_file(theirs));
    dir.write("other.txt", other);
    std::vector<std::string> args = {"recover", "-k", "other.txt", "-o", "found.cfg"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The file goes last, after the extra options of the row.
    args.push_back("coded.mv5");
    const Outcome o = batch(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    // No row may leave a configuration behind, and so the rows need no -f.
    EXPECT_FALSE(dir.exists("found.cfg"));
  }
}

TEST_F(BatchRecover, AFileTooShortToDecideListsTheCandidates) {
  // 13 and 14 characters, 27 in all without the line ends.
  encode("Meet at noon.\r\nBring the map.\r\n", kUsual, read_file(example("keys.txt")));
  const Outcome o = batch({"recover", "-k", "keys.txt", "-o", "found.cfg", "coded.mv5"});
  EXPECT_EQ(o.status, 1);
  // The error must be the first thing written; the rest of its line is left open, and at least one
  // candidate has to follow.
  EXPECT_EQ(o.err.rfind("marvesk5: error: too few characters to decide: ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find("marvesk5: notice: candidate: KIND "), std::string::npos) << o.err;
  EXPECT_FALSE(dir.exists("found.cfg"));
}

TEST_F(BatchRecover, SeveralFilesGetTheSettingsThatDecodeThemAll) {
  encode(read_file(example("logbook.txt")), {"kind 3", 3, 'N', 32, 126, 'Y', 'Y', 2},
         read_file(example("keys.txt")));
  // The text that the recovered settings must give back for coded.mv5.
  const std::string first = expected;
  // encode left lost.cfg, keys.txt and plain.txt in place, so the second file is made under the
  // same settings and keys as the first.
  ASSERT_EQ(
      batch({"encode", "-q", "-k", "keys.txt", "-c", "lost.cfg", "-o", "second.mv5", "plain.txt"})
          .status,
      0);
  const Outcome o =
      batch({"recover", "-k", "keys.txt", "-o", "found.cfg", "coded.mv5", "second.mv5"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(decoded_with("found.cfg", "keys.txt"), first);
}

TEST_F(BatchRecover, OutputsAreNeverReplacedWithoutForce) {
  encode(read_file(example("logbook.txt")), kUsual, read_file(example("keys.txt")));
  // Stands for a file of the user's own; its content shows below whether a refused run touched it.
  dir.write("found.cfg", "mine\r\n");
  const Outcome refused = batch({"recover", "-k", "keys.txt", "-o", "found.cfg", "coded.mv5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("marvesk5: error: 'found.cfg' exists\nmarvesk5: hint: -f replaces "
                             "it\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(dir.read("found.cfg"), "mine\r\n");
  // -q silences the notices, so a forced run that succeeds must write nothing at all to standard
  // error.
  const Outcome forced =
      batch({"recover", "-f", "-q", "-k", "keys.txt", "-o", "found.cfg", "coded.mv5"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(decoded_with("found.cfg", "keys.txt"), expected);
}

TEST_F(BatchRecover, AConfigurationFoundFromAPrivateFileIsPrivate) {
  encode(read_file(example("logbook.txt")), kUsual, read_file(example("keys.txt")));
  // The configuration found has to take on the mode of the coded file: private, readable by the
  // group, readable by all.
  for (const int mode : {0600, 0640, 0644}) {
    // The trace prints the mode in decimal: 384, 416 and 420 stand for 0600, 0640 and 0644.
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(dir.file("coded.mv5").c_str(), static_cast<mode_t>(mode)), 0);
    // The fixed umask takes away none of the bits in these three modes, whatever umask the tests
    // are run under. The old found.cfg is removed first, so each round creates the file anew.
    const Outcome o = run_shell("umask 022; rm -f found.cfg; " + shell_quoted(marvesk5()) +
                                    " recover -q -k keys.txt -o found.cfg coded.mv5",
                                dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(file_mode(dir.file("found.cfg")), mode);
  }
}

// encode is not called here, so none of the files named exist. Status 64 thus shows that the
// command line is refused before any file is missed.
TEST_F(BatchRecover, CommandLinesThatCannotBeUsed) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"recover", "coded.mv5"},
       "marvesk5: error: missing -k KEYFILE: the keys come from a key file\n"},
      {{"recover", "-k", "keys.txt"},
       "marvesk5: error: missing FILE: name the coded files whose settings are lost\n"},
      {{"recover", "-k", "keys.txt", "--keys-out", "k2", "coded.mv5"},
       "marvesk5: error: option '--keys-out' goes with '--key-order'\n"},
      {{"recover", "-k", "keys.txt", "-", "coded.mv5"},
       "marvesk5: error: recover reads named files: standard input cannot be read twice\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = batch(c.args);
    EXPECT_EQ(o.status, 64);
    // The hint is the same for every row and is added here, so the table holds only the error.
    EXPECT_EQ(o.err, c.err + "marvesk5: hint: try 'marvesk5 --help' for more information\n");
  }
}

TEST_F(BatchRecover, CtrlCEndsTheSearchAndWritesNoFile) {
  // 999 keys: the search for their order takes far longer than the signal waits, which is long
  // enough for a build with the sanitizers to start and read them.
  std::string text;
  while (text.size() < 200000) text += read_file(example("logbook.txt"));
  encode(text, kUsual, key_file(random_keys(999, 5)));
  // Filled in field by field, as this run needs a signal and a condition for sending it.
  mv5test::Run r;
  r.program = marvesk5();
  r.args = {"recover", "-k", "keys.txt",  "--key-order", "--keys-out",
            "k2",      "-o", "found.cfg", "coded.mv5"};
  r.cwd = dir.path();
  r.signal = SIGINT;
  // Taken before the program starts, so the two seconds include its start-up.
  const auto start = std::chrono::steady_clock::now();
  r.signal_when = [start] {
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
  };
  const Outcome o = run(r);
  // 128 + 2, the usual status of a program ended by SIGINT.
  EXPECT_EQ(o.status, 130);
  EXPECT_EQ(o.err.rfind("marvesk5: error: interrupted: no file written\n", 0), 0u) << o.err;
  // Neither the configuration nor the key file may be left behind, not even in part.
  EXPECT_FALSE(dir.exists("found.cfg"));
  EXPECT_FALSE(dir.exists("k2"));
}

}  // namespace
