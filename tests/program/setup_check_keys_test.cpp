// mvsetup5 --check-keys: the key-file warnings, with no key digits but those a line shows.
#include <gtest/gtest.h>

#include <string>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Warnings alone leave the status at 0; a file with too few keys or one that cannot be opened
// gives 1. The whole error text is compared, so the order of the warnings by line counts too.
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
  EXPECT_EQ(o.status, 0);

  dir.write("two.txt", "  12345678\r\n  87654321\r\n");
  Outcome few = run_program(mvsetup5(), {"--check-keys", "two.txt"}, dir.path());
  EXPECT_EQ(few.status, 1);
  Outcome none = run_program(mvsetup5(), {"--check-keys", "none.txt"}, dir.path());
  EXPECT_EQ(none.err,
            "mvsetup5: error: cannot open key file 'none.txt': No such file or directory\n");
  EXPECT_EQ(none.status, 1);
}

// A comma ends a key's field: the key is what stands before it, and both programs say so.
TEST(SetupCheckKeys, CommaThatCutsAKeyIsWarnedOf) {
  TempDir dir;
  // The comma stands in column 7. The key is 12 and not 12 followed by zeros, because nothing from
  // the comma on is counted, not even as blanks.
  dir.write("keys.txt", "  12345678\r\n    12,345\r\n  87654321\r\n 192837465\r\n");
  const std::string warning =
      "warning: key file 'keys.txt' line 2: \"    12,345\" is read as 12: a comma ends the key, "
      "and what follows it is ignored\n";
  Outcome o = run_program(mvsetup5(), {"--check-keys", "keys.txt"}, dir.path());
  EXPECT_EQ(o.err, "mvsetup5: " + warning);
  EXPECT_EQ(o.out,
            "key file 'keys.txt': 4 keys, 1 warning (resets as under generator kind 1 (no usable "
            "CONFIG.MV5 here))\n");
  EXPECT_EQ(o.status, 0);
  dir.write("plain.txt", "hello\r\n");
  // Written only now, since the check above expects to find no configuration and to fall back to
  // generator kind 1.
  dir.write("CONFIG.MV5", config_text(kUsual));
  Outcome e =
      run_program(marvesk5(), {"encode", "--stdout", "-k", "keys.txt", "plain.txt"}, dir.path());
  EXPECT_EQ(e.err, "marvesk5: " + warning);
  EXPECT_EQ(e.status, 0);
}

}  // namespace
