// info and check of files at the edges of the format, and over folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Runs the info and check commands on files at the edges of the format and over a folder tree,
// comparing standard output, standard error and exit status in full. Each test gets a fresh
// temporary folder holding two configurations and a key file, and the program runs inside it, so
// relative names in arguments and messages agree. Since whole messages are compared, a change of
// wording in the program has to be followed here.
class BatchInfoCheck : public ::testing::Test {
 protected:
  // headless.cfg differs from CONFIG.MV5 in the header setting alone, so a different result under
  // -c comes from that setting.
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    Settings headless = kUsual;
    headless.header = 'N';
    dir.write("headless.cfg", config_text(headless));
    dir.write("keys.txt", read_file(example("keys.txt")));
  }
  // CONFIG.MV5 of this folder is picked up whenever the arguments hold no -c.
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
  // The same zero bytes are judged by the settings: with a header the file is damaged and the
  // status 1, without one it is a valid file of 0 characters. info gets no keys and reports both
  // readings with status 0.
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

TEST_F(BatchInfoCheck, FoldersAreWalkedForTheirCodedFilesWithR) {
  // The parent comes first, as mkdir creates one level only; b is made before a so that the sorted
  // output cannot come from the order of creation.
  for (const char* folder : {"tree", "tree/b", "tree/a"}) {
    ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0);
  }
  // Six characters before the line end, which gives the "longest count 6" and "6 of the 442"
  // below.
  dir.write("tree/plain.txt", "A LINE\r\n");
  // This name ends in .Mv5 like a coded file, yet the walk must pass over it; plain.txt is left
  // out for its suffix.
  dir.write("tree/Config.Mv5", config_text(kUsual));
  ASSERT_EQ(
      batch({"encode", "-q", "-k", "keys.txt", "-o", "tree/b/two.mv5", "tree/plain.txt"}).status,
      0);
  ASSERT_EQ(
      batch({"encode", "-q", "-k", "keys.txt", "-o", "tree/a/ONE.MV5", "tree/plain.txt"}).status,
      0);
  // ONE.MV5 must be found despite its upper-case suffix, and listed before two.mv5.
  Outcome info = batch({"info", "-r", "tree"});
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.out,
            "'tree/a/ONE.MV5': header \"$MARVESK5 V6.2 APR-86\" (this version), hash count 890; 1 "
            "coded line, longest count 6; no problems\n"
            "'tree/b/two.mv5': header \"$MARVESK5 V6.2 APR-86\" (this version), hash count 890; 1 "
            "coded line, longest count 6; no problems\n");
  EXPECT_EQ(info.status, 0);
  Outcome check = batch({"check", "-r", "-k", "keys.txt", "tree"});
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out,
            "'tree/a/ONE.MV5': ok, but too few characters to tell noise from text (6 of the 442 "
            "needed)\n"
            "'tree/b/two.mv5': ok, but too few characters to tell noise from text (6 of the 442 "
            "needed)\n");
  EXPECT_EQ(check.status, 0);
  // Without -r a folder is no coded file.
  EXPECT_EQ(batch({"info", "tree"}).status, 2);
}

}  // namespace
