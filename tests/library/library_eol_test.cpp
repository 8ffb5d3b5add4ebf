// Options::eol on both sides: a text with LF line ends encoded under it gives the coded bytes of
// any other encoding, its LF line ends are no loss and its others are, in every form of the run
// and in any number of threads; decoded under it, the text comes back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using marvesk5::Code;
using marvesk5::LineEnd;
using marvesk5::LossKind;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

marvesk5::Keys some_keys() {
  const std::vector<std::int32_t> list = {1234567891, 987654321, 555555555, 2000000001};
  marvesk5::Keys keys;
  EXPECT_TRUE(marvesk5::make_keys(list, keys).ok());
  return keys;
}

struct Found {
  std::vector<marvesk5::Loss> losses;
  marvesk5::Error error;
};

marvesk5::Options options_of(LineEnd eol, int threads, Found& found) {
  marvesk5::Options options;
  options.eol = eol;
  options.threads = threads;
  options.force = true;
  options.losses = [&found](const marvesk5::Loss& l) { found.losses.push_back(l); };
  return options;
}

TEST(EolLf, LfLineEndsAreNoLossAndCrLfOnesAreInEveryForm) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = some_keys();
  const std::string text = "FIRST\nSECOND\r\nTHIRD\rFOURTH\n\nLAST";
  std::string usual;
  ASSERT_TRUE(marvesk5::encode(text, usual, settings, keys).ok());

  Found found;
  std::string coded;
  ASSERT_TRUE(
      marvesk5::encode(text, coded, settings, keys, options_of(LineEnd::kLf, 1, found)).ok());
  EXPECT_EQ(coded, usual);
  ASSERT_EQ(found.losses.size(), 3u);
  EXPECT_EQ(found.losses[0].kind, LossKind::kLoneCr);
  EXPECT_EQ(found.losses[0].text, "1 line ends with a lone CR and comes back with LF (line 3)");
  EXPECT_EQ(found.losses[1].kind, LossKind::kNoLineEnd);
  EXPECT_EQ(found.losses[1].text, "the last line (line 6) has no line end and comes back with LF");
  EXPECT_EQ(found.losses[2].kind, LossKind::kCrLf);
  EXPECT_EQ(found.losses[2].lines, 1u);
  EXPECT_EQ(found.losses[2].first_line, 2u);
  EXPECT_EQ(found.losses[2].text, "1 line ends with CR LF and comes back with LF alone (line 2)");

  // strict refuses what is lost, and passes an LF text whole.
  marvesk5::Options strict = options_of(LineEnd::kLf, 1, found);
  strict.strict = true;
  EXPECT_EQ(marvesk5::encode(text, coded, settings, keys, strict).code, Code::kPlainLoss);
  const std::string unix_text = "FIRST\nSECOND\n\nTHIRD\n";
  ASSERT_TRUE(marvesk5::encode(unix_text, coded, settings, keys, strict).ok());
  std::string back;
  marvesk5::Options lf;
  lf.eol = LineEnd::kLf;
  ASSERT_TRUE(marvesk5::decode(coded, back, settings, keys, lf).ok());
  EXPECT_EQ(back, unix_text);
  // Without eol the same text's LF line ends are what it loses.
  strict.eol = LineEnd::kCrLf;
  EXPECT_EQ(marvesk5::encode(unix_text, coded, settings, keys, strict).code, Code::kPlainLoss);
}

// A file long enough to be read in ranges by several threads: the losses found in them are those
// of one thread, and so are the coded bytes.
TEST(EolLf, ThreadsFindTheLossesOfOneThread) {
  mv5test::TempDir tmp;
  const fs::path dir = tmp.path();
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = some_keys();
  std::string text;
  std::vector<std::uint64_t> crlf_lines;
  for (std::uint64_t line = 1; text.size() < (std::size_t{5} << 20); ++line) {
    text += "LINE " + std::to_string(line) + " OF THE LOGBOOK, WIND FROM THE WEST";
    const bool crlf = line % 20011 == 0;
    if (crlf) crlf_lines.push_back(line);
    text += crlf ? "\r\n" : "\n";
  }
  ASSERT_GE(crlf_lines.size(), 3u);
  spit(dir / "in.txt", text);
  Found none;
  ASSERT_TRUE(marvesk5::encode_file((dir / "in.txt").string(), (dir / "usual.mv5").string(),
                                    settings, keys, options_of(LineEnd::kCrLf, 1, none))
                  .ok());
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Found found;
    const fs::path out = dir / "lf.mv5";
    ASSERT_TRUE(marvesk5::encode_file((dir / "in.txt").string(), out.string(), settings, keys,
                                      options_of(LineEnd::kLf, threads, found))
                    .ok());
    EXPECT_TRUE(slurp(out) == slurp(dir / "usual.mv5"));
    ASSERT_EQ(found.losses.size(), 1u);
    EXPECT_EQ(found.losses[0].kind, LossKind::kCrLf);
    EXPECT_EQ(found.losses[0].lines, crlf_lines.size());
    EXPECT_EQ(found.losses[0].first_line, crlf_lines[0]);
  }
}

}  // namespace
