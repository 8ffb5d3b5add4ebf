// The command line says the library's own sentence: each failure and warning is worded once, in
// the library, and the program adds only its prefix, a hint and its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// MV5_TEST_DATA comes from the build as a string literal; the fixture copies its settings and keys
// from this folder, so the tests never write to the originals.
const fs::path kKind1 = fs::path(MV5_TEST_DATA) / "known_answer" / "kind1";

// Binary mode keeps the CR LF ends exactly as the tests spell them.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The lines a program wrote on standard error (or standard output), run in the current folder.
std::vector<std::string> program_says(const std::string& args, const char* program = MV5_BINARY,
                                      const char* streams = " 2>&1 >/dev/null") {
  // The order in the default `streams` matters: standard error is joined to the pipe first, and
  // only then is standard output thrown away. The other way round both would be lost.
  const std::string cmd = std::string(program) + " " + args + streams;
  std::vector<std::string> lines;
  FILE* p = ::popen(cmd.c_str(), "r");
  // A program that could not be started looks like one that said nothing, so callers check that
  // the result is not empty, or compare it whole, before they rely on a line.
  if (p == nullptr) return lines;
  std::array<char, 4096> buf{};
  // A line longer than 4095 characters would come back as several entries.
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) {
    std::string line = buf.data();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  ::pclose(p);
  return lines;
}

// A folder of its own, the current one while the test runs, with the settings and two key files,
// so that the program and the library are handed the same names.
class Sentences : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the folder changes, for TearDown() to return to.
    before_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::copy_file(kKind1 / "CONFIG.MV5", "CONFIG.MV5");
    fs::copy_file(kKind1 / "keys.txt", "keys.txt");
    // Each key is set right in ten columns. The wrong hash count case expects 15 from these three
    // keys, so changing them changes its sentence.
    spit("other.txt", "         4\r\n         5\r\n         6\r\n");
    ASSERT_TRUE(marvesk5::read_settings("CONFIG.MV5", settings).ok());
    ASSERT_TRUE(marvesk5::read_keys("keys.txt", keys).ok());
    ASSERT_TRUE(marvesk5::read_keys("other.txt", other).ok());
  }
  // Runs before dir_ is destroyed, so the temporary folder is no longer the current one when its
  // object goes.
  void TearDown() override { fs::current_path(before_); }

  marvesk5::Settings settings;
  marvesk5::Keys keys;
  marvesk5::Keys other;

 private:
  mv5test::TempDir dir_;
  fs::path before_;
};

TEST_F(Sentences, AFailureIsTheLibrarysSentenceOnTheCommandLine) {
  std::string coded;
  ASSERT_TRUE(marvesk5::encode("ONE\r\nTWO\r\n", coded, settings, keys).ok());
  spit("coded.mv5", coded);
  spit("plain.txt", "TEXT\r\n");
  spit("damaged.mv5", coded.substr(0, coded.find('\n') + 1) + "999XYZ\r\n");

  struct Case {
    const char* name;
    const char* input;
    bool other_keys;
    const char* sentence;
  };
  // The version expected for plain.txt lacks the first column and is filled with blanks to 21
  // characters: TEXT gives EXT and 18 blanks.
  const Case cases[] = {
      {"wrong version", "plain.txt", false,
       "the input 'plain.txt' is not a coded file of this kind: its version is "
       "'EXT                  ', not '$MARVESK5 V6.2 APR-86'"},
      {"wrong hash count", "coded.mv5", true,
       "the keys do not match the input 'coded.mv5': its hash count is 6, the keys give 15"},
      {"damaged line", "damaged.mv5", false,
       "the input 'damaged.mv5' line 2: a coded line's count is above 512"},
      {"missing input", "none.mv5", false,
       "cannot open the input 'none.mv5': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const marvesk5::Error e = marvesk5::decode_file(c.input, "out.txt", settings,
                                                    c.other_keys ? other : keys, {.force = true});
    EXPECT_EQ(e.message, c.sentence);
    // The program gets the same relative names as the library call, since the sentences quote
    // them.
    const std::vector<std::string> said =
        program_says(std::string("decode -f -c CONFIG.MV5 -k ") +
                     (c.other_keys ? "other.txt" : "keys.txt") + " -o out.txt " + c.input);
    ASSERT_FALSE(said.empty());
    // Only the first line is held to the sentence; a hint may follow it.
    EXPECT_EQ(said.front(), std::string("marvesk5: error: ") + c.sentence);
  }
}

TEST_F(Sentences, AWarningIsTheLibrarysSentenceOnTheCommandLine) {
  spit("long.txt", "SHORT\r\n" + std::string(100, 'L') + "\r\n");
  const char* sentence = "1 line longer than 80 characters was cut (line 2)";
  std::vector<std::string> told;
  marvesk5::Options options;
  options.losses = [&](const marvesk5::Loss& l) { told.push_back(l.text); };
  ASSERT_TRUE(marvesk5::encode_file("long.txt", "long.mv5", settings, keys, options).ok());
  EXPECT_EQ(told, std::vector<std::string>{sentence});
  // The whole output is compared, so a second warning would fail the test too.
  EXPECT_EQ(program_says("encode -f -c CONFIG.MV5 -k keys.txt -o long.mv5 long.txt"),
            std::vector<std::string>{std::string("marvesk5: warning: ") + sentence});
}

// A key file's warning names the file in the library's words, which both programs print.
TEST_F(Sentences, AKeyFilesWarningIsTheLibrarysSentenceOnTheCommandLine) {
  spit("repeat.txt", "         5\r\n         7\r\n         7\r\n         9\r\n");
  spit("plain.txt", "TEXT\r\n");
  marvesk5::Keys read;
  std::vector<marvesk5::KeyWarning> warnings;
  // A repeated key is a warning and not an error: the read still succeeds.
  ASSERT_TRUE(marvesk5::read_keys("repeat.txt", read, settings, warnings).ok());
  ASSERT_EQ(warnings.size(), 1u);
  const std::string sentence = "key file 'repeat.txt' line 3: the same key as line 2";
  EXPECT_EQ(warnings[0].message, sentence);
  EXPECT_EQ(program_says("encode -f -c CONFIG.MV5 -k repeat.txt -o plain.mv5 plain.txt"),
            std::vector<std::string>{"marvesk5: warning: " + sentence});
  const std::vector<std::string> setup_says =
      program_says("--check-keys repeat.txt", MV5_SETUP_BINARY, " 2>&1 >/dev/null");
  ASSERT_FALSE(setup_says.empty());
  // The setup tool may say more after the warning, while the encoding run above must say nothing
  // else.
  EXPECT_EQ(setup_says.front(), "mvsetup5: warning: " + sentence);
}

// The setup tool explains each setting in the library's words.
TEST_F(Sentences, TheSettingsAreExplainedAsTheSetupToolExplainsThem) {
  const std::vector<marvesk5::SettingText> texts = marvesk5::setting_texts();
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0].name, "KIND");
  EXPECT_EQ(texts[0].explanation, "The generator that makes the keystream: 1, 2 or 3.");
  EXPECT_EQ(texts[7].name, "NSHUF");
  EXPECT_FALSE(texts[7].flag);
  EXPECT_TRUE(texts[8].flag);
  // Takes the setting's line number, not its index: 8 is texts[7], NSHUF.
  EXPECT_EQ(marvesk5::setting_meaning(settings, 8),
            "the positions are reshuffled at the first line, at each new length, and after every "
            "2 lines of one length (lines under 2 characters do not count)");
  // A number past the ten settings gives an empty text.
  EXPECT_EQ(marvesk5::setting_meaning(settings, 11), "");

  // Here standard output is read and standard error dropped, the reverse of the default.
  const std::vector<std::string> said =
      program_says("--check CONFIG.MV5", MV5_SETUP_BINARY, " 2>/dev/null");
  ASSERT_EQ(said.size(), 12u);
  for (const marvesk5::SettingText& t : texts) {
    SCOPED_TRACE(t.name);
    // A setting's line number is also its index in the output, because one line comes before the
    // settings.
    const std::string& line = said[static_cast<std::size_t>(t.line)];
    EXPECT_NE(line.find(t.name), std::string::npos);
    const std::string meaning = "  " + marvesk5::setting_meaning(settings, t.line);
    // Checked first, as the subtraction below would wrap on a shorter line and make substr()
    // throw.
    ASSERT_GE(line.size(), meaning.size());
    EXPECT_EQ(line.substr(line.size() - meaning.size()), meaning);
  }
}

}  // namespace
