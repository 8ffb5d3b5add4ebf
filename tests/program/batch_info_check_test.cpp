// info and check of files at the edges of the format, and over folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

class BatchInfoCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    Settings headless = kUsual;
    headless.header = 'N';
    dir.write("headless.cfg", config_text(headless));
    dir.write("keys.txt", read_file(example("keys.txt")));
  }
  Outcome batch(std::vector<std::string> args) {
    return run_program(marvesk5(), std::move(args), dir.path());
  }
  TempDir dir;
};

TEST_F(BatchInfoCheck, AnEmptyFileIsACodedFileOnlyWithoutAHeader) {
  dir.write("empty.mv5", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::vector<Case> cases = {
      {"info",
       {"info", "empty.mv5"},
       "'empty.mv5': empty: a coded file only without a header\n",
       0},
      {"info -v",
       {"info", "-v", "empty.mv5"},
       "file: 'empty.mv5'\nempty: a coded file only without a header\n",
       0},
      {"check under settings with a header",
       {"check", "-k", "keys.txt", "empty.mv5"},
       "'empty.mv5': damaged: the file is empty\n",
       1},
      {"check under settings without a header",
       {"check", "-c", "headless.cfg", "-k", "keys.txt", "empty.mv5"},
       "'empty.mv5': ok, but too few characters to tell noise from text (0 of the 442 needed)\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = batch(c.args);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, c.status);
  }
}

}  // namespace
