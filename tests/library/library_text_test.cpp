// The in-memory forms: settings, keys, the inspection and the check of bytes held in memory give
// what the file forms give of the same bytes in a file of the same name, sentences included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"

namespace {

namespace fs = std::filesystem;
using marvesk5::Code;
using marvesk5::Verdict;

// Runs each reader twice on the same bytes, once from memory and once from a file, and compares
// the two results field by field. The fixture writes each case into a folder made for that test,
// and the path it returns is both the file to read and the name handed to the in-memory call,
// since errors and reports carry that name. The tests without a folder compare messages and codes
// with literal values instead.
const fs::path kKnown = fs::path(MV5_TEST_DATA) / "known_answer";

// Binary mode keeps CR LF as it stands. A file that cannot be opened gives an empty string and no
// failure.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes when the function returns, so the bytes are in the file before a reader opens
// it. Text already there is replaced.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class TextForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so the template must be a writable array.
    char name[] = "/tmp/mv5-text-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }
  // A file in the folder holding text, by its path.
  std::string file(const std::string& name, const std::string& text) const {
    spit(dir / name, text);
    return (dir / name).string();
  }
  fs::path dir;
};

void expect_same_error(const marvesk5::Error& text, const marvesk5::Error& file) {
  EXPECT_EQ(text.code, file.code);
  EXPECT_EQ(text.message, file.message);
  EXPECT_EQ(text.line, file.line);
  EXPECT_EQ(text.detail_kind, file.detail_kind);
  EXPECT_EQ(text.detail, file.detail);
  EXPECT_EQ(text.file, file.file);
  // The sizes must agree before the loop indexes both lists. A mismatch leaves only this helper;
  // the calling test goes on.
  ASSERT_EQ(text.problems.size(), file.problems.size());
  for (std::size_t i = 0; i < text.problems.size(); ++i) {
    EXPECT_EQ(text.problems[i].line, file.problems[i].line);
    EXPECT_EQ(text.problems[i].text, file.problems[i].text);
  }
}

// Ten lines; the fourth and fifth hold the lowest and highest character code, which the refused
// case below sets to 200 and 100.
const std::string kDefaults = "1\r\nY\r\nY\r\n 32\r\n126\r\nY\r\nY\r\n  7\r\nN\r\nN\r\n";

TEST_F(TextForms, SettingsFromBytesAreThoseOfTheFile) {
  const std::vector<std::string> configs = {
      kDefaults,
      slurp(kKnown / "kind2" / "CONFIG.MV5"),
      slurp(kKnown / "kind3" / "CONFIG.MV5"),
      "3\nN\nN\n 40\n 90\nN\nN\n  2\nY\nY\n",                      // Unix line ends
      "1\r\nY\r\nY\r\n 32\r\n",                                    // ends early
      "1\r\nY\r\nY\r\n 3x\r\n126\r\nY\r\nY\r\n  7\r\nN\r\nN\r\n",  // not a number
      "1\r\nY\r\nY\r\n200\r\n100\r\nY\r\nY\r\n  0\r\nN\r\nN\r\n",  // values refused
      "",
      std::string(2u << 20, '\n'),  // larger than any configuration
  };
  for (const std::string& config : configs) {
    SCOPED_TRACE(config.substr(0, 40));
    const std::string path = file("CONFIG.MV5", config);
    marvesk5::Settings from_file;
    marvesk5::Settings from_text;
    const marvesk5::Error ef = marvesk5::read_settings(path, from_file);
    const marvesk5::Error et = marvesk5::read_settings_text(config, from_text, path);
    expect_same_error(et, ef);
    // Settings refused for their values are still compared, so both forms must have filled them
    // alike. After any other error the fields are passed over.
    if (!ef.ok() && ef.code != Code::kSettingsInvalid) continue;
    EXPECT_EQ(from_text.kind, from_file.kind);
    EXPECT_EQ(from_text.transpose, from_file.transpose);
    EXPECT_EQ(from_text.low_code, from_file.low_code);
    EXPECT_EQ(from_text.high_code, from_file.high_code);
    EXPECT_EQ(from_text.header, from_file.header);
    EXPECT_EQ(from_text.hash_check, from_file.hash_check);
    EXPECT_EQ(from_text.reshuffle, from_file.reshuffle);
    EXPECT_EQ(from_text.echo_in, from_file.echo_in);
    EXPECT_EQ(from_text.origin.path, path);
  }
}

TEST(TextFormsUnnamed, SettingsAndKeysSayWhatTheyAre) {
  struct Case {
    std::string config;
    std::string message;
  };
  const std::vector<Case> settings_cases = {
      {"1\r\nY\r\nY\r\n 32\r\n",
       "configuration line 5: the file ends where another line was needed"},
      {"1\r\nY\r\nY\r\n200\r\n100\r\nY\r\nY\r\n  7\r\nN\r\nN\r\n",
       "settings line 5: HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY"},
  };
  for (const Case& c : settings_cases) {
    marvesk5::Settings s;
    EXPECT_EQ(marvesk5::read_settings_text(c.config, s).message, c.message);
  }
  const std::vector<Case> key_cases = {
      {"         1\r\n         2\r\n",
       "keys: ONLY 2 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE"},
      {"         1\r\n     12x45\r\n",
       "keys line 2: a number field holds something other than a number, or a number too large"},
  };
  for (const Case& c : key_cases) {
    marvesk5::Keys k;
    marvesk5::Error e = marvesk5::read_keys_text(c.config, k);
    // Two keys read without error and are refused only by check(); 12x45 fails in the read, and
    // that error must not be replaced by a later one.
    if (e.ok()) e = k.check();
    EXPECT_EQ(e.message, c.message);
  }
}

TEST_F(TextForms, KeysFromBytesAreThoseOfTheFileWithTheirWarnings) {
  std::string too_many;
  for (int i = 1; i <= 1000; ++i) too_many += std::to_string(i) + "\r\n";
  const std::vector<std::string> key_files = {
      slurp(kKnown / "kind1" / "keys.txt"),
      "         1\r\n         2\r\n         3\r\n",
      "1\n\n  77  \n         1\n         0\n",  // misaligned, blank, a repeat, a reset
      "         1\r\n     12x45\r\n         3\r\n",
      too_many,
      "",
      std::string(2u << 20, ' '),
  };
  marvesk5::Settings settings;
  settings.kind = 3;
  for (const std::string& keys : key_files) {
    SCOPED_TRACE(keys.substr(0, 40));
    const std::string path = file("keys.txt", keys);
    marvesk5::Keys from_file;
    marvesk5::Keys from_text;
    std::vector<marvesk5::KeyWarning> wf;
    std::vector<marvesk5::KeyWarning> wt;
    // The order in which the two calls run is unspecified, which does not matter as each fills its
    // own keys and warnings.
    expect_same_error(marvesk5::read_keys_text(keys, from_text, settings, wt, path),
                      marvesk5::read_keys(path, from_file, settings, wf));
    // Whatever keys a failed read leaves must agree too. Equal sizes let the loop index both.
    ASSERT_EQ(from_text.size(), from_file.size());
    for (int i = 0; i < from_file.size(); ++i) EXPECT_EQ(from_text[i], from_file[i]);
    expect_same_error(from_text.check(), from_file.check());
    ASSERT_EQ(wt.size(), wf.size());
    for (std::size_t i = 0; i < wf.size(); ++i) {
      EXPECT_EQ(wt[i].kind, wf[i].kind);
      EXPECT_EQ(wt[i].line, wf[i].line);
      EXPECT_EQ(wt[i].text, wf[i].text);
    }
  }
}

// Coded texts of every verdict: the known answers, a cut one, one under other keys, one of
// another kind, an empty one.
TEST_F(TextForms, InspectionAndCheckOfBytesAreThoseOfTheFile) {
  marvesk5::Settings settings;
  ASSERT_TRUE(marvesk5::read_settings((kKnown / "kind1" / "CONFIG.MV5").string(), settings).ok());
  marvesk5::Keys keys;
  ASSERT_TRUE(marvesk5::read_keys((kKnown / "kind1" / "keys.txt").string(), keys).ok());
  const std::string coded = slurp(kKnown / "kind1" / "coded.mv5");
  std::string other_keys = coded;
  // Offsets 32 to 34 are replaced in place, so the length and all other characters stay as in the
  // good text.
  other_keys.replace(32, 3, "123");
  std::string other_kind = coded;
  other_kind[3] = 'X';
  // The verdict is stated for each case because agreement of the two forms alone would not show
  // that it is right.
  struct Case {
    std::string coded;
    Verdict verdict;
  };
  // The cut keeps half the bytes and seven more: of 1000 bytes, the first 507.
  const std::vector<Case> cases = {
      {coded, Verdict::kOk},
      {coded.substr(0, coded.size() / 2 + 7), Verdict::kDamaged},
      {other_keys, Verdict::kWrongKeys},
      {other_kind, Verdict::kOtherKind},
      {"", Verdict::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coded.substr(0, 40));
    const std::string path = file("coded.mv5", c.coded);
    marvesk5::Options named;
    // Without a name the inspection would carry "-" for the file, and its JSON would differ from
    // the file form's.
    named.name = path;

    marvesk5::Inspection from_file;
    marvesk5::Inspection from_text;
    // A damaged or empty text is no error here: the call succeeds and the finding is in the
    // result.
    ASSERT_TRUE(marvesk5::inspect_file(path, from_file).ok());
    ASSERT_TRUE(marvesk5::inspect_text(c.coded, from_text, named).ok());
    EXPECT_EQ(from_text.json, from_file.json);
    EXPECT_EQ(from_text.report, from_file.report);
    EXPECT_EQ(from_text.summary, from_file.summary);
    EXPECT_EQ(from_text.damaged, from_file.damaged);

    marvesk5::Check check_file;
    marvesk5::Check check_text;
    ASSERT_TRUE(marvesk5::check_file(path, settings, keys, check_file).ok());
    ASSERT_TRUE(marvesk5::check_text(c.coded, settings, keys, check_text, named).ok());
    EXPECT_EQ(check_text.verdict, c.verdict);
    EXPECT_EQ(check_text.verdict, check_file.verdict);
    EXPECT_EQ(check_text.text, check_file.text);
    EXPECT_EQ(check_text.inspection.json, check_file.inspection.json);
  }
}

TEST(TextFormsUnnamed, TheInputTextAndItsInspectionName) {
  marvesk5::Settings settings;
  marvesk5::Keys keys;
  // Blanks read as zeros: "3" alone in column 1 is 3000000000, too large.
  EXPECT_EQ(marvesk5::read_keys_text("1\n2\n3\n", keys).code, Code::kKeysRead);
  // Right-aligned in ten columns, with nine blanks before the digit, these read as 1, 2 and 3.
  ASSERT_TRUE(marvesk5::read_keys_text("         1\n         2\n         3\n", keys).ok());
  std::string out;
  const marvesk5::Error e = marvesk5::decode("", out, settings, keys);
  EXPECT_EQ(e.message, "the input text is empty: a coded file begins with its header line");
  marvesk5::Options named;
  named.name = "letter.mv5";
  EXPECT_EQ(marvesk5::decode("", out, settings, keys, named).message,
            "the input 'letter.mv5' is empty: a coded file begins with its header line");

  marvesk5::Inspection seen;
  ASSERT_TRUE(marvesk5::inspect_text("", seen).ok());
  EXPECT_EQ(seen.json.substr(0, 12), "{\"file\":\"-\",");
  ASSERT_TRUE(marvesk5::inspect_text("", seen, named).ok());
  EXPECT_EQ(seen.json.substr(0, 22), "{\"file\":\"letter.mv5\",\"");

  marvesk5::Check check;
  marvesk5::Keys two;
  ASSERT_TRUE(marvesk5::read_keys_text("         1\n         2\n", two).ok());
  // Too few keys is an error of the call, not a verdict, and it is reported even for an empty
  // text, which with enough keys is judged damaged.
  EXPECT_EQ(marvesk5::check_text("", settings, two, check).code, Code::kTooFewKeys);
}

}  // namespace
