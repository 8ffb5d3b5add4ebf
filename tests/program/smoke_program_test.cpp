#include <gtest/gtest.h>

#include "harness.h"

using namespace mv5test;

// The bundled example encodes and decodes back to itself through the dialogue.
TEST(ProgramExample, EncodeThenDecodeRestoresTheLogBook) {
  TempDir dir;
  for (const char* name : {"CONFIG.MV5", "keys.txt", "logbook.txt"}) {
    dir.write(name, read_file(example(name)));
  }
  Outcome enc = run({marvesk5(), {}, dir.path(), "\nkeys.txt\nE\nlogbook.txt\nlogbook.mv5\n"});
  ASSERT_EQ(enc.status, 0) << enc.out;
  Outcome dec = run({marvesk5(), {}, dir.path(), "\nkeys.txt\nD\nlogbook.mv5\nback.txt\n"});
  ASSERT_EQ(dec.status, 0) << dec.out;
  EXPECT_EQ(dir.read("back.txt"), dir.read("logbook.txt"));
}
