// mvsetup5 --check-keys: the key-file warnings, with no key digits but those a line shows.
#include <gtest/gtest.h>

#include <string>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// One key file sets off the different warnings in a single run, and each text is compared whole
// and in line order. Warnings go to standard error and the summary to standard output.
TEST(SetupCheckKeys, WarnsOfLinesThatMayNotSayWhatWasMeant) {
  TempDir dir;
  dir.write("keys.txt", "  12345678\r\n11\r\n  12345678\r\n\r\n");
  Outcome o = run_program(mvsetup5(), {"--check-keys", "keys.txt"}, dir.path());
  EXPECT_EQ(o.err,
            "mvsetup5: warning: key file 'keys.txt' line 2: \"11\" is read as 1100000000: blanks "
            "count as zeros, so a key must stand right-aligned in columns 1 to 10\n"
            "mvsetup5: warning: key file 'keys.txt' line 3: the same key as line 1\n"
            "mvsetup5: warning: key file 'keys.txt' line 4: a blank line is read as a key of 0\n"
            "mvsetup5: warning: key file 'keys.txt' line 4: this key is replaced by a fixed "
            "value: RANDJ3 resets its seed (below 1) when it is first drawn\n");
  EXPECT_EQ(o.out,
            "key file 'keys.txt': 4 keys, 4 warnings (resets as under generator kind 1 (no usable "
            "CONFIG.MV5 here))\n");
  // Warnings alone leave the status at 0.
  EXPECT_EQ(o.status, 0);

  // Two different, right-aligned keys still end with status 1.
  dir.write("two.txt", "  12345678\r\n  87654321\r\n");
  Outcome few = run_program(mvsetup5(), {"--check-keys", "two.txt"}, dir.path());
  EXPECT_EQ(few.status, 1);
  Outcome none = run_program(mvsetup5(), {"--check-keys", "none.txt"}, dir.path());
  EXPECT_EQ(none.err,
            "mvsetup5: error: cannot open key file 'none.txt': No such file or directory\n");
  EXPECT_EQ(none.status, 1);
}

}  // namespace
