// What the programs write to standard output, when that write fails: every command ends with
// status 2 and says so, whether the output is full or was closed from the start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

std::string quoted_path(const std::string& p) { return "'" + p + "'"; }

// Each command's words after the program; its standard output on /dev/full, then closed.
TEST(FaultsStdout, FailedWriteToStandardOutputIsAnError) {
  struct Case {
    bool setup;  // mvsetup5, else marvesk5
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {false, {"--help"}},
      {false, {"-h"}},
      {false, {"encode", "--help"}},
      {false, {"help", "repair"}},
      {false, {"--version"}},
      {false, {"info", "coded.mv5"}},
      {false, {"check", "-k", "keys.txt", "coded.mv5"}},
      {true, {"--help"}},
      {true, {"--version"}},
      {true, {"--defaults", "-f"}},
      {true, {"--new-keys", "new.txt"}},
      {true, {"--check-keys", "keys.txt"}},
      {true, {"--check"}},
  };
  for (const Case& c : cases) {
    const std::string program = c.setup ? "mvsetup5" : "marvesk5";
    std::string words = program;
    for (const std::string& a : c.args) words += " " + a;
    SCOPED_TRACE(words);
    Folder f;
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    mv5test::Run full;
    full.stdout_file = "/dev/full";
    full.program = c.setup ? mvsetup5() : marvesk5();
    full.args = c.args;
    full.cwd = f.dir.path();
    full.no_stdin = true;
    Outcome o = mv5test::run(full);
    EXPECT_EQ(o.err, program + ": error: cannot write standard output: No space left on device\n");
    EXPECT_EQ(o.status, 2);

    std::remove(f.dir.file("new.txt").c_str());
    std::string script = "exec " + quoted_path(c.setup ? mvsetup5() : marvesk5());
    for (const std::string& a : c.args) script += " " + a;
    mv5test::Run closed;
    closed.program = "/bin/sh";
    closed.args = {"-c", script + " >&-"};
    closed.cwd = f.dir.path();
    closed.no_stdin = true;
    o = mv5test::run(closed);
    EXPECT_EQ(o.err, program + ": error: cannot write standard output: it is closed\n" + program +
                         ": hint: give the program a standard output, /dev/null to discard what "
                         "it says\n");
    EXPECT_EQ(o.status, 2);
  }
}

}  // namespace
