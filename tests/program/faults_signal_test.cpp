// An interrupt in the middle of a large run, in both front ends: the run ends with 128 plus the
// signal's number, the named output is exactly as it was before the run (absent when it was
// absent) and no temporary file is left in its folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

struct Case {
  bool batch;
  char mode;
  int signal;
  bool output_exists;
};

std::string describe(const Case& c) {
  return std::string(c.batch ? "batch " : "dialogue ") + c.mode + " signal " +
         std::to_string(c.signal) + (c.output_exists ? " over an existing output" : "");
}

TEST(FaultsSignal, InterruptLeavesTheOutputAsItWas) {
  const std::string text = large_text(10u << 20);
  std::string coded;  // made once, for the decoding cases
  const std::vector<Case> cases = {
      {false, 'E', SIGINT, false}, {false, 'E', SIGTERM, true},  {true, 'E', SIGINT, true},
      {true, 'E', SIGTERM, false}, {false, 'D', SIGTERM, false}, {true, 'D', SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    Folder f(text);
    if (c.mode == 'D') {
      if (coded.empty()) {
        ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "in.mv5", "plain.txt"}).status,
                  0);
        coded = f.dir.read("in.mv5");
      } else {
        f.dir.write("in.mv5", coded);
      }
    }
    const std::string output = c.mode == 'E' ? "coded.mv5" : "back.txt";
    const std::string input = c.mode == 'E' ? "plain.txt" : "in.mv5";
    if (c.output_exists) f.dir.write(output, "what was there before\r\n");
    const Snapshot before = snapshot(f.dir);

    mv5test::Run r;
    r.signal = c.signal;
    r.signal_when = output_under_way(f.dir, output);
    Outcome o;
    if (c.batch) {
      std::vector<std::string> args = {
          c.mode == 'E' ? "encode" : "decode", "-k", "keys.txt", "-o", output, input};
      if (c.output_exists) args.insert(args.begin() + 1, "-f");
      o = f.batch(args, r);
      EXPECT_EQ(o.err, "");
    } else {
      o = f.dialogue(c.mode, {input, output}, r);
    }
    EXPECT_EQ(o.status, 128 + c.signal);
    EXPECT_EQ(snapshot(f.dir), before);
    EXPECT_EQ(f.dir.list().size(), before.size());
  }
}

}  // namespace
