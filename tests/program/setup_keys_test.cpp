// mvsetup5 --new-keys: count, range, alignment, line ends, mode 0600, distinct keys, no writing
// over a file without -f; and a new user's first run with both programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// The keys of a key file, each line checked: ten columns, right-aligned digits, CR LF.
std::vector<std::int64_t> keys_of(const std::string& file) {
  std::vector<std::int64_t> keys;
  std::size_t pos = 0;
  while (pos < file.size()) {
    // A last line without its CR LF is reported once and ends the loop, as there is no end to step
    // past. The checks here are EXPECT, since ASSERT needs a function that returns nothing.
    std::size_t end = file.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    const std::string line = file.substr(pos, end - pos);
    pos = end + 2;
    EXPECT_EQ(line.size(), 10u) << "[" << line << "]";
    // A line of blanks alone has no first digit. It is reported and skipped, because substr at
    // npos would throw.
    const std::size_t first = line.find_first_not_of(' ');
    EXPECT_NE(first, std::string::npos);
    if (first == std::string::npos) continue;
    const std::string digits = line.substr(first);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << line;
    // Refuses zero padding and the key 0 alike: "         7" passes, "0000000007" and "         0"
    // do not.
    EXPECT_NE(digits[0], '0') << line;
    // Ten digits can reach 9999999999, too large for 32 bits. Read as 64 bits, such a key gets as
    // far as the caller's range check and fails there.
    keys.push_back(std::stoll(digits));
  }
  return keys;
}

class SetupKeys : public ::testing::Test {
 protected:
  // Runs in the temporary folder, so the relative file names in the arguments land in dir.
  Outcome setup(std::vector<std::string> args) {
    return run_program(mvsetup5(), std::move(args), dir.path());
  }
  TempDir dir;
};

TEST_F(SetupKeys, CountRangeAlignmentModeAndDistinctKeys) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::size_t count;
  };
  // Without --count the file gets 16 keys. The last case gives 999, the largest count accepted,
  // with both options in the form joined by '=' and in the other order.
  const std::vector<Case> cases = {
      {{"--new-keys", "default.txt"}, "default.txt", 16},
      {{"--new-keys", "three.txt", "--count", "3"}, "three.txt", 3},
      {{"--count=999", "--new-keys=most.txt"}, "most.txt", 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Mode 0600 whatever the umask.
    std::string script = "umask 0; exec " + shell_quoted(mvsetup5());
    // With umask 0 no mode bit is masked, so 0600 has to come from the program: a file created
    // with 0666 would keep it and fail below. The exec makes the status the program's own.
    for (const std::string& a : c.args) script += " " + shell_quoted(a);
    Outcome o = run_shell(script, dir.path());
    EXPECT_EQ(o.err, "");
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::to_string(c.count) + " new keys written to " + c.file +
                         ", readable by you alone (mode 0600).\n"
                         "Keep a copy in a safe place: what these keys encode decodes only with "
                         "them.\n");
    EXPECT_EQ(file_mode(dir.file(c.file)), 0600);
    const std::vector<std::int64_t> keys = keys_of(dir.read(c.file));
    EXPECT_EQ(keys.size(), c.count);
    // The top of the range is 2^31 - 2, so both 0 and 2147483647 fail.
    for (std::int64_t k : keys) {
      EXPECT_GE(k, 1);
      EXPECT_LE(k, 2147483646);
    }
    // A set drops repeated values, so one repeated key makes it smaller than the list.
    EXPECT_EQ(std::set<std::int64_t>(keys.begin(), keys.end()).size(), keys.size());
  }
  // Random keys: 999 of them spread over the range, not all short.
  std::vector<std::int64_t> most = keys_of(dir.read("most.txt"));
  // Ten-digit keys run from 1000000000 to 2147483646, about 53% of the range. Of 999 even draws
  // some 534 are expected, give or take 16, so the bound of 300 does not fail by chance.
  std::size_t ten_digits = 0;
  for (std::int64_t k : most) ten_digits += k >= 1000000000 ? 1 : 0;
  EXPECT_GT(ten_digits, 300u);
  // Two files never hold the same keys.
  Outcome again = setup({"--new-keys", "again.txt"});
  ASSERT_EQ(again.status, 0);
  // Both files hold 16 lines of ten columns, so they have the same size and can differ in the
  // digits alone.
  EXPECT_NE(dir.read("again.txt"), dir.read("default.txt"));
}

TEST_F(SetupKeys, NeverOverAnExistingFileWithoutForce) {
  dir.write("keys.txt", "         1\r\n         2\r\n         3\r\n");
  // A mode wider than 0600, so that the forced run below shows whether replacing the file also
  // narrows its mode.
  ASSERT_EQ(::chmod(dir.file("keys.txt").c_str(), 0644), 0);
  // A link to a file that is not there. A test for existence that follows links would find
  // nothing, and the write would then create nowhere.txt through the link.
  ASSERT_EQ(::symlink("nowhere.txt", dir.file("dangling.txt").c_str()), 0);
  for (const char* name : {"keys.txt", "dangling.txt"}) {
    SCOPED_TRACE(name);
    Outcome o = setup({"--new-keys", name});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("mvsetup5: error: the key file '") + name +
                         "' exists; keys are never written over without -f\n"
                         "mvsetup5: hint: a key file that is replaced can no longer decode what "
                         "its keys encoded\n");
  }
  EXPECT_EQ(dir.read("keys.txt"), "         1\r\n         2\r\n         3\r\n");
  EXPECT_FALSE(dir.exists("nowhere.txt"));

  Outcome forced = setup({"--new-keys", "keys.txt", "-f", "--count", "5"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(keys_of(dir.read("keys.txt")).size(), 5u);
  EXPECT_EQ(file_mode(dir.file("keys.txt")), 0600);
  // The full listing shows that the forced run left no extra file behind, and that the link still
  // stands.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"dangling.txt", "keys.txt"}));

  Outcome nowhere = setup({"--new-keys", "none/keys.txt"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "mvsetup5: error: cannot create the key file 'none/keys.txt': No such file or "
            "directory\n");
}

TEST_F(SetupKeys, CountsOutsideThreeTo999AreUsageErrors) {
  // 2 and 1000 lie just outside the limits. "-5" has to be taken as the value of --count, not as
  // an option, and "16x" must not pass as 16 on the strength of its leading digits.
  for (const char* count : {"2", "1000", "0", "-5", "ten", "16x", ""}) {
    SCOPED_TRACE(count);
    Outcome o = setup({"--new-keys", "k.txt", "--count", count});
    EXPECT_EQ(o.status, 64);
    EXPECT_EQ(o.err, std::string("mvsetup5: error: the count of keys must be a number from 3 to "
                                 "999, not '") +
                         count + "'\nmvsetup5: hint: try 'mvsetup5 --help' for more information\n");
  }
  // Nothing in the loop removes files, so one look at the end covers all seven runs.
  EXPECT_TRUE(dir.list().empty());
}

// A new user's first run: a configuration and a key file from mvsetup5, then a file encoded and
// decoded by both front ends, each reading what the other wrote.
TEST_F(SetupKeys, FirstRunWithBothFrontEnds) {
  // The runs of marvesk5 below name no configuration, so they depend on the one written here in
  // the current folder.
  ASSERT_EQ(setup({"--defaults"}).status, 0);
  ASSERT_EQ(setup({"--new-keys", "keys.txt"}).status, 0);
  dir.write("letter.txt", read_file(example("logbook.txt")));

  Outcome batch = run_program(
      marvesk5(), {"encode", "-k", "keys.txt", "-o", "batch.mv5", "letter.txt"}, dir.path());
  ASSERT_EQ(batch.status, 0) << batch.err;
  Outcome dialogue = run_program(marvesk5(), {}, dir.path(),
                                 dialogue_answers("keys.txt", "D", "batch.mv5", "back.txt"));
  ASSERT_EQ(dialogue.status, 0) << dialogue.out;
  EXPECT_EQ(dir.read("back.txt"), dir.read("letter.txt"));

  Outcome encoded = run_program(marvesk5(), {}, dir.path(),
                                dialogue_answers("keys.txt", "E", "letter.txt", "dialogue.mv5"));
  ASSERT_EQ(encoded.status, 0) << encoded.out;
  // Byte equality holds because both runs take the same text, keys and configuration, and the
  // coding adds nothing that varies from run to run.
  EXPECT_EQ(dir.read("dialogue.mv5"), dir.read("batch.mv5"));
  Outcome decoded =
      run_program(marvesk5(), {"decode", "--stdout", "-k", "keys.txt", "dialogue.mv5"}, dir.path());
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(decoded.out, dir.read("letter.txt"));
}

}  // namespace
