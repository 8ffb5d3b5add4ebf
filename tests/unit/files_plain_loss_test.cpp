// What a plain text loses on encoding, counted line by line, and its warnings word for word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/plain_loss.h"

namespace mv5::files {
namespace {

// The default end is the one a counter without the LF flag takes as no loss, so a case about text
// alone can leave it out and get no line-end warning.
struct Line {
  std::string text;
  LineEnd end = LineEnd::kCrLf;
};

// Feeds the lines in order to a fresh counter and returns what it says. The Ctrl-Z is reported
// after the last line, because the counter places it on the line after those it has counted.
std::vector<std::string> warnings_of(const std::vector<Line>& lines, int LOCODE = 32,
                                     int HICODE = 126, bool ctrl_z = false) {
  PlainLossCounter c(LOCODE, HICODE);
  for (const Line& l : lines) c.add_line(l.text, l.end);
  if (ctrl_z) c.ended_at_ctrl_z();
  return c.warnings();
}

TEST(FilesPlainLoss, Warnings) {
  // These two sit on either side of the limit: 80 characters pass without a warning, 81 are cut.
  const std::string l80(80, 'x'), l81(81, 'x');
  struct Case {
    const char* what;
    std::vector<Line> lines;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"lines that come back as they are", {{"abc"}, {""}, {l80}, {"a  b"}}, {}},
      {"one long line", {{"ok"}, {l81}}, {"1 line longer than 80 characters was cut (line 2)"}},
      {"long lines",
       {{l81}, {"ok"}, {l81 + "yy"}},
       {"2 lines longer than 80 characters were cut (first: line 1)"}},
      {"trailing blanks, and a line of blanks",
       {{"ok"}, {"ab "}, {"   "}},
       {"2 lines lost their trailing blanks (first: line 2)"}},
      {"codes outside the range, a tab among them",
       {{"a\tb"}, {"caf\xC3\xA9"}, {"ok"}},
       {"2 lines have characters outside codes 32 to 126, which come back as \"?\" (first: "
        "line 1)"}},
      {"outside codes past column 80 or among trailing blanks are cut or dropped anyway",
       {{l80 + "\t"}},
       {"1 line longer than 80 characters was cut (line 1)"}},
      {"a narrower range",
       {{"ABC"}, {"abc"}},
       {"1 line has characters outside codes 65 to 90, "
        "which come back as \"?\" (line 2)"}},
      {"line ends",
       {{"a", LineEnd::kLf}, {"b", LineEnd::kLf}, {"c", LineEnd::kCr}, {"d", LineEnd::kNone}},
       {"2 lines end with a lone LF and come back with CR LF (first: line 1)",
        "1 line ends with a lone CR and comes back with CR LF (line 3)",
        "the last line (line 4) has no line end and comes back with CR LF"}},
  };
  for (const Case& c : cases) {
    // The range is picked by the text of the case, so renaming that case here or in the table
    // alone would run it under 32 to 126, where "ABC" and "abc" give no warning.
    const bool narrow = std::string(c.what) == "a narrower range";
    EXPECT_EQ(warnings_of(c.lines, narrow ? 65 : 32, narrow ? 90 : 126), c.warnings) << c.what;
  }
  EXPECT_EQ(
      warnings_of({{"a"}, {"b"}}, 32, 126, true),
      std::vector<std::string>{
          "the input ended at a Ctrl-Z at the start of line 3; nothing after it was encoded"});
}

// Every code at every place of a line that spans several sixteen-byte pieces and a tail, under
// ranges that start and end anywhere: outside exactly when below LOCODE or above HICODE.
TEST(FilesPlainLoss, EveryCodeAtEveryPlaceIsJudgedByTheRange) {
  // The range 200 to 255 lies wholly in bytes that are negative where char is signed, so a signed
  // comparison would show up here.
  const int ranges[][2] = {{32, 126}, {0, 255}, {65, 90}, {14, 255}, {200, 255}, {0, 9}};
  for (const auto& r : ranges) {
    // The middle of the range is inside it, so the byte under test alone decides the result: 65 to
    // 90 gives 77. No filler is a blank either.
    const char filler = static_cast<char>((r[0] + r[1]) / 2);
    // Of the 42 bytes, index 41 is left as filler. A blank put there would be a trailing one and
    // be dropped instead of judged, which breaks the expectation for 65 to 90.
    for (std::size_t at = 0; at < 41; ++at) {
      for (int code = 0; code < 256; ++code) {
        std::string line(42, filler);
        line[at] = static_cast<char>(code);
        PlainLossCounter c(r[0], r[1]);
        c.add_line(line, LineEnd::kCrLf);
        const bool outside = code < r[0] || code > r[1];
        ASSERT_EQ(c.tally(PlainLossKind::kOutsideRange).lines, outside ? 1u : 0u)
            << "range " << r[0] << ".." << r[1] << ", code " << code << " at " << at;
      }
    }
  }
}

TEST(FilesPlainLoss, TalliesAndFullLengths) {
  PlainLossCounter c(32, 126);
  // The reader keeps only the first bytes of a long line; its full length decides.
  c.add_line(std::string(100, 'x'), LineEnd::kCrLf, 9000);
  c.add_line("ok", LineEnd::kCrLf);
  c.add_line("ok ", LineEnd::kLf);
  EXPECT_EQ(c.lines(), 3u);
  EXPECT_EQ(c.tally(PlainLossKind::kLong).lines, 1u);
  EXPECT_EQ(c.tally(PlainLossKind::kLong).first, 1u);
  EXPECT_EQ(c.tally(PlainLossKind::kTrailingBlanks).lines, 1u);
  EXPECT_EQ(c.tally(PlainLossKind::kTrailingBlanks).first, 3u);
  EXPECT_EQ(c.tally(PlainLossKind::kLoneLf).first, 3u);
  EXPECT_EQ(c.tally(PlainLossKind::kOutsideRange).lines, 0u);
  EXPECT_FALSE(c.ended_by_ctrl_z());
}

// A text declared to have LF line ends: those come back as they are, every other line end does
// not, and the other losses are counted as in any text.
TEST(FilesPlainLoss, AnLfTextLosesItsOtherLineEnds) {
  struct Case {
    const char* what;
    std::vector<Line> lines;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"LF line ends", {{"a", LineEnd::kLf}, {"", LineEnd::kLf}, {"b", LineEnd::kLf}}, {}},
      {"CR LF line ends among them",
       {{"a", LineEnd::kLf}, {"b", LineEnd::kCrLf}, {"c", LineEnd::kCrLf}},
       {"2 lines end with CR LF and come back with LF alone (first: line 2)"}},
      {"a lone CR and no last line end",
       {{"a", LineEnd::kCr}, {"b", LineEnd::kLf}, {"c", LineEnd::kNone}},
       {"1 line ends with a lone CR and comes back with LF (line 1)",
        "the last line (line 3) has no line end and comes back with LF"}},
      {"the other losses",
       {{"a ", LineEnd::kLf}, {"a\tb", LineEnd::kLf}, {std::string(81, 'x'), LineEnd::kCrLf}},
       {"1 line longer than 80 characters was cut (line 3)",
        "1 line lost its trailing blanks (line 1)",
        "1 line has characters outside codes 32 to 126, which come back as \"?\" (line 2)",
        "1 line ends with CR LF and comes back with LF alone (line 3)"}},
  };
  for (const Case& c : cases) {
    PlainLossCounter lf(32, 126, true);
    for (const Line& l : c.lines) lf.add_line(l.text, l.end);
    EXPECT_EQ(lf.warnings(), c.warnings) << c.what;
    // Every case holds at least one LF line, so zero here shows that LF is no loss under the flag.
    EXPECT_EQ(lf.tally(PlainLossKind::kLoneLf).lines, 0u) << c.what;
  }
}

TEST(FilesPlainLoss, StretchesCountedApartAddUpToTheWhole) {
  const std::vector<Line> lines = {{"ok", LineEnd::kCrLf},     {"tail ", LineEnd::kLf},
                                   {"bell\a", LineEnd::kCrLf}, {"", LineEnd::kCr},
                                   {"ok", LineEnd::kCrLf},     {"x ", LineEnd::kCrLf},
                                   {"last", LineEnd::kNone}};
  for (const bool lf_text : {false, true}) {
    PlainLossCounter whole(32, 126, lf_text);
    for (const Line& l : lines) whole.add_line(l.text, l.end);
    // Every cut into two stretches, the second counted on its own and taken after the first.
    for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
      SCOPED_TRACE(cut);
      PlainLossCounter first(32, 126, lf_text), second(32, 126, lf_text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        (i < cut ? first : second).add_line(lines[i].text, lines[i].end);
      }
      first.take(second);
      EXPECT_EQ(first.lines(), whole.lines());
      EXPECT_EQ(first.warnings(), whole.warnings());
      // Taking empties the second counter, so its lines cannot be added twice.
      EXPECT_EQ(second.lines(), 0u);
      EXPECT_TRUE(second.warnings().empty());
    }
  }
}

}  // namespace
}  // namespace mv5::files
