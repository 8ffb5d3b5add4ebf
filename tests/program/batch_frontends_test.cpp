// The batch command line against the dialogue: the same coded bytes, files that cross from one
// front end to the other, pipes, and the sources of the configuration and the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

const Settings kSettingsTable[] = {
    {"kind 1, all on", 1, 'Y', 32, 126, 'Y', 'Y', 7},
    {"kind 2, no transposition", 2, 'N', 32, 126, 'Y', 'Y', 3},
    {"kind 3, reshuffle every line", 3, 'Y', 32, 126, 'Y', 'Y', 1},
    {"no header", 1, 'Y', 32, 126, 'N', 'Y', 7},
    {"header without hash count", 2, 'Y', 32, 126, 'Y', 'N', 5},
    {"a narrow range", 3, 'Y', 65, 90, 'Y', 'Y', 9},
};

// A plain text with what matters to the records: an empty line, trailing blanks, a line over
// 80 columns, codes outside a narrow range, a last line without its line end.
const std::string kLong =
    "The radio operator signalled a falling barometer while the wind backed to the north-west.";
const std::string kPlain =
    "STATION LOG\r\n\r\nEntry 001   \r\n" + kLong + "\r\nALL QUIET\r\nlast line";

class BatchFrontEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("keys.txt", read_file(example("keys.txt")));
    dir.write("plain.txt", kPlain);
  }
  Outcome batch(std::vector<std::string> args, std::string input = {}) {
    return run_program(marvesk5(), std::move(args), dir.path(), std::move(input));
  }
  Outcome dialogue(const std::string& answers) {
    return run_program(marvesk5(), {}, dir.path(), answers);
  }

  TempDir dir;
};

TEST_F(BatchFrontEnds, KnownAnswerFiles) {
  for (const char* kind : {"kind1", "kind2", "kind3"}) {
    SCOPED_TRACE(kind);
    const std::string data = test_data(std::string("known_answer/") + kind + "/");
    for (const char* name : {"CONFIG.MV5", "keys.txt", "plain.txt", "coded.mv5"}) {
      dir.write(name, read_file(data + name));
    }
    Outcome enc = batch({"encode", "-q", "-f", "-k", "keys.txt", "-o", "out.mv5", "plain.txt"});
    EXPECT_EQ(enc.err, "");
    EXPECT_EQ(enc.out, "");
    ASSERT_EQ(enc.status, 0);
    EXPECT_EQ(dir.read("out.mv5"), dir.read("coded.mv5"));

    Outcome dec = batch({"decode", "--stdout", "-q", "-k", "keys.txt", "coded.mv5"});
    EXPECT_EQ(dec.err, "");
    ASSERT_EQ(dec.status, 0);
    Outcome by_dialogue = dialogue(dialogue_answers("keys.txt", "D", "coded.mv5", "back.txt"));
    ASSERT_EQ(by_dialogue.status, 0) << by_dialogue.out;
    EXPECT_EQ(dec.out, dir.read("back.txt"));
  }
}

TEST_F(BatchFrontEnds, EachFrontEndDecodesWhatTheOtherEncoded) {
  for (const Settings& s : kSettingsTable) {
    SCOPED_TRACE(s.name);
    dir.write("CONFIG.MV5", config_text(s));

    Outcome by_dialogue = dialogue(dialogue_answers("keys.txt", "E", "plain.txt", "dialogue.mv5"));
    ASSERT_EQ(by_dialogue.status, 0) << by_dialogue.out;
    Outcome by_batch = batch({"encode", "-qf", "-k", "keys.txt", "-o", "batch.mv5", "plain.txt"});
    ASSERT_EQ(by_batch.status, 0) << by_batch.err;
    EXPECT_EQ(by_batch.err, "");
    EXPECT_EQ(dir.read("batch.mv5"), dir.read("dialogue.mv5"));

    Outcome back_batch = batch({"decode", "--stdout", "-q", "-k", "keys.txt", "dialogue.mv5"});
    ASSERT_EQ(back_batch.status, 0) << back_batch.err;
    Outcome back_dialogue = dialogue(dialogue_answers("keys.txt", "D", "batch.mv5", "back.txt"));
    ASSERT_EQ(back_dialogue.status, 0) << back_dialogue.out;
    EXPECT_EQ(back_batch.out, dir.read("back.txt"));
    if (s.locode == 32) {
      // Plain lines come back as read: the first 80 columns, trailing blanks dropped, CR LF.
      const std::string expected = "STATION LOG\r\n\r\nEntry 001\r\n" + kLong.substr(0, 80) +
                                   "\r\nALL QUIET\r\nlast line\r\n";
      EXPECT_EQ(back_batch.out, expected);
    }
  }
}

TEST_F(BatchFrontEnds, PipesAndDashes) {
  dir.write("CONFIG.MV5", read_file(example("CONFIG.MV5")));
  dir.write("logbook.txt", read_file(example("logbook.txt")));
  const std::string m = shell_quoted(marvesk5());
  Outcome piped = run_shell(
      "cat logbook.txt | " + m + " encode -k keys.txt | " + m + " decode -k keys.txt", dir.path());
  EXPECT_EQ(piped.err, "");
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, dir.read("logbook.txt"));

  // "-" names standard input and standard output, as does leaving them out.
  Outcome dashes = batch({"encode", "-k", "keys.txt", "-o", "-", "-"}, dir.read("logbook.txt"));
  ASSERT_EQ(dashes.status, 0) << dashes.err;
  Outcome by_dialogue = dialogue(dialogue_answers("keys.txt", "E", "logbook.txt", "logbook.mv5"));
  ASSERT_EQ(by_dialogue.status, 0);
  EXPECT_EQ(dashes.out, dir.read("logbook.mv5"));
  Outcome back = batch({"decode", "--keys=keys.txt", "--output", "-"}, dashes.out);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, dir.read("logbook.txt"));
}

TEST_F(BatchFrontEnds, WhereTheConfigurationComesFrom) {
  const Settings s = kSettingsTable[1];
  // Line 2 asks for the keyboard: batch still takes the keys of -k, and codes as the dialogue
  // does with the same keys from a file.
  dir.write("config.mv5", config_text(s, 'N'));
  Outcome lower = batch({"encode", "--stdout", "-k", "keys.txt", "plain.txt"});
  ASSERT_EQ(lower.status, 0) << lower.err;

  dir.write("elsewhere.cfg", config_text(s, 'Y'));
  Outcome named =
      batch({"encode", "--stdout", "-k", "keys.txt", "-c", "elsewhere.cfg", "plain.txt"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, lower.out);

  // CONFIG.MV5 itself is taken before a name that differs only in letter case.
  dir.write("CONFIG.MV5", config_text(kSettingsTable[2], 'Y'));
  Outcome exact = batch({"encode", "--stdout", "-k", "keys.txt", "plain.txt"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_NE(exact.out, lower.out);
  Outcome by_dialogue = dialogue(dialogue_answers("keys.txt", "E", "plain.txt", "d.mv5"));
  ASSERT_EQ(by_dialogue.status, 0);
  EXPECT_EQ(exact.out, dir.read("d.mv5"));
}

TEST_F(BatchFrontEnds, NoticesGoToStandardErrorUnlessQuiet) {
  dir.write("CONFIG.MV5", config_text(kSettingsTable[0]));
  // Zero keys make the generators reset their seeds, and the draw pick a zero seed.
  dir.write("keys.txt", "         0\r\n         0\r\n         0\r\n         5\r\n");
  Outcome loud = batch({"encode", "--stdout", "-k", "keys.txt", "plain.txt"});
  ASSERT_EQ(loud.status, 0);
  const std::string reset = "marvesk5: notice: * RANDJ3 SEED VALUE OF ZERO; Reset OK\n";
  EXPECT_EQ(loud.err.substr(0, reset.size()), reset);
  EXPECT_NE(loud.err.find("marvesk5: notice: * RANDJ1 ZERO SEED SELECTED /SYSTEM ERROR/ (JTEMP="),
            std::string::npos);

  // The same notices, in the same order, as the dialogue shows them on its console.
  Outcome by_dialogue = dialogue(dialogue_answers("keys.txt", "E", "plain.txt", "d.mv5"));
  ASSERT_EQ(by_dialogue.status, 0);
  std::string shown;
  for (std::size_t pos = 0; (pos = by_dialogue.out.find("\n*", pos)) != std::string::npos;) {
    std::size_t end = by_dialogue.out.find('\r', pos + 1);
    std::string line = by_dialogue.out.substr(pos + 1, end - pos - 1);
    pos = end;
    if (line.rfind("*        JTEMP=", 0) == 0) continue;  // batch puts these on the line above
    shown += line + "\n";
  }
  std::string told;
  for (std::size_t pos = 0; pos < loud.err.size();) {
    std::size_t end = loud.err.find('\n', pos);
    std::string line = loud.err.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("marvesk5: notice: ", 0) != 0) continue;  // the warnings after the run
    line = line.substr(std::string("marvesk5: notice: ").size());
    told += line.substr(0, line.find(" (JTEMP=")) + "\n";
  }
  EXPECT_EQ(told, shown);
  EXPECT_EQ(loud.out, dir.read("d.mv5"));

  Outcome quiet = batch({"encode", "--stdout", "-q", "-k", "keys.txt", "plain.txt"});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, loud.out);
}

}  // namespace
