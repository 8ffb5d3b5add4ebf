// What the batch command line says of settings that work otherwise than they read: a generator
// kind outside 1 to 3 acts as one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Each row encodes under its own generator kind and checks the message, the status and whether an
// output appeared. A row that succeeds then has its bytes compared with those of the kind it is
// said to act as, and is decoded again under the odd kind.
TEST(BatchSettings, KindOutsideOneToThreeIsWarnedOfWhenEncodingAndRefusedWithStrict) {
  TempDir dir;
  dir.write("keys.txt", read_file(example("keys.txt")));
  dir.write("plain.txt", "A LINE\r\n");
  struct Case {
    const char* name;
    int kind;
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const std::string warned =
      "marvesk5: warning: configuration 'test.cfg' line 1: generator kind 9 is not 1, 2 or 3: it "
      "acts as kind 1\n";
  const std::vector<Case> cases = {
      {"kind 9", 9, {"encode"}, warned, 0},
      {"kind 0",
       0,
       {"encode"},
       "marvesk5: warning: configuration 'test.cfg' line 1: generator kind 0 is not 1, 2 or 3: it "
       "acts as kind 1\n",
       0},
      {"kind 5",
       5,
       {"encode"},
       "marvesk5: warning: configuration 'test.cfg' line 1: generator kind 5 is not 1, 2 or 3: it "
       "acts as kind 3\n",
       0},
      {"kind 9, quiet", 9, {"encode", "-q"}, "", 0},
      {"kind 9, strict",
       9,
       {"encode", "--strict"},
       "marvesk5: error: --strict: configuration 'test.cfg' line 1: generator kind 9 is not 1, 2 "
       "or 3: it acts as kind 1\n"
       "marvesk5: hint: set line 1 of the configuration to 1, 2 or 3; without --strict it is "
       "encoded all the same\n",
       1},
      {"kind 3, strict", 3, {"encode", "--strict"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = kUsual;
    s.kind = c.kind;
    dir.write("test.cfg", config_text(s));
    std::vector<std::string> args = c.args;
    // Options common to all rows go after the command and the row's own options. No output is
    // named, so the coded file takes the input's name with .mv5 added.
    for (const char* a : {"-f", "-c", "test.cfg", "-k", "keys.txt", "plain.txt"}) {
      args.emplace_back(a);
    }
    Outcome o = run_program(marvesk5(), args, dir.path());
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
    // The loop unlinks this file after each successful row, so one left by an earlier row cannot
    // pass for the output of a refused one.
    EXPECT_EQ(dir.exists("plain.txt.mv5"), c.status == 0);
    if (c.status != 0) continue;
    // What it acts as is what it codes: the same file as under the kind named.
    Settings same = kUsual;
    // Kind 5 is compared with 3, kinds 9 and 0 with 1, and a valid kind with itself, in step with
    // the messages in the table.
    same.kind = c.kind == 5 ? 3 : c.kind == 9 || c.kind == 0 ? 1 : c.kind;
    dir.write("same.cfg", config_text(same));
    Outcome ref = run_program(
        marvesk5(), {"encode", "-q", "--stdout", "-c", "same.cfg", "-k", "keys.txt", "plain.txt"},
        dir.path());
    EXPECT_EQ(dir.read("plain.txt.mv5"), ref.out);
    // A legacy file coded so decodes without a word.
    Outcome back = run_program(
        marvesk5(), {"decode", "--stdout", "-c", "test.cfg", "-k", "keys.txt", "plain.txt.mv5"},
        dir.path());
    // The same odd configuration is used without -q, so the silence shows that the warning belongs
    // to encoding.
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(back.out, "A LINE\r\n");
    EXPECT_EQ(back.status, 0);
    ::unlink(dir.file("plain.txt.mv5").c_str());
  }
}

}  // namespace
