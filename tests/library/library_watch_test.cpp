// The line check names where the decoded text turns to noise, on a table of short lines: the
// watch judges blocks of 4096 bytes, some 340 of these lines, and a line lost just before or just
// after a block's edge is where a place found by blocks alone stands late or early.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"
#include "support/text_lines.h"

namespace {

namespace fs = std::filesystem;

using mv5::test::joined;
using mv5::test::lines_of;

// Lines of some 10 characters ("41,907,C"), the same every run.
std::vector<std::string> table(std::size_t lines) {
  std::uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%zu,%u,%c", i % 97, next() % 1000,
                  static_cast<char>('A' + next() % 4));
    out.emplace_back(line);
  }
  return out;
}

TEST(LibraryWatch, NamesTheLineWithinTheBoundAroundTheBlockEdgesOfShortLines) {
  const fs::path examples = fs::path(MV5_TEST_DATA) / ".." / ".." / "examples";
  marvesk5::Keys keys;
  ASSERT_TRUE(marvesk5::read_keys((examples / "keys.txt").string(), keys).ok());
  const std::vector<std::string> plain = table(1400);
  // The text lines around the first three block edges: from some 40 lines before each to a few
  // after it.
  std::vector<std::size_t> lost;
  std::uint64_t bytes = 0;
  std::uint64_t edge = 4096;
  for (std::size_t i = 0; i < plain.size() && edge <= std::uint64_t{3} * 4096; ++i) {
    bytes += plain[i].size() + 2;
    if (bytes + 420 >= edge && bytes <= edge + 80) lost.push_back(i);
    if (bytes > edge + 80) edge += 4096;
  }
  ASSERT_GT(lost.size(), 100u);
  struct Setup {
    int kind;
    bool transpose;
  };
  for (const Setup setup : {Setup{1, true}, Setup{3, false}}) {
    marvesk5::Settings settings;
    settings.kind = setup.kind;
    settings.transpose = setup.transpose;
    std::string coded;
    ASSERT_TRUE(marvesk5::encode(joined(plain), coded, settings, keys).ok());
    const std::vector<std::string> coded_lines = lines_of(coded);
    for (const std::size_t i : lost) {
      SCOPED_TRACE("kind " + std::to_string(setup.kind) + ", text line " + std::to_string(i + 1) +
                   " lost");
      // Coded line i + 2 (after the header) holds text line i + 1.
      std::vector<std::string> damaged = coded_lines;
      damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(i + 1));
      marvesk5::Check check;
      ASSERT_TRUE(marvesk5::check_text(joined(damaged), settings, keys, check).ok());
      ASSERT_EQ(check.verdict, marvesk5::Verdict::kDamaged) << check.text;
      // The first damaged coded line is the one now in the lost line's place.
      const std::uint64_t first = i + 2;
      const std::uint64_t named = check.noise_from_line;
      EXPECT_GE(named, first) << check.text;
      std::uint64_t chars = 0;
      for (std::uint64_t line = first; line < named; ++line) chars += plain[line - 1].size() + 2;
      EXPECT_TRUE(named <= first + 10 || chars <= 800) << check.text << " (" << chars << ")";
    }
  }
}

// Lines of digits and commas only ("4821,7,35"), some 330,000 of them, the same every run.
std::string digits_table(std::size_t lines) {
  std::uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const unsigned tens[] = {10, 100, 1000, 10000};
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    char line[40];
    const unsigned a = next() % tens[2 + next() % 2];
    const unsigned b = next() % tens[next() % 2];
    const unsigned c = next() % tens[next() % 2];
    std::snprintf(line, sizeof line, "%u,%u,%u\r\n", a, b, c);
    out += line;
  }
  return out;
}

// In a long table of a narrow alphabet the noise after a lost line leans a little from an even
// spread, enough over a million characters to pass for text together, and now and then a block
// of it for text alone: the line lost is still found near its place, never taken for wrong keys.
TEST(LibraryWatch, NamesTheLineOfALossInTheMiddleOfALongTableOfDigits) {
  const fs::path examples = fs::path(MV5_TEST_DATA) / ".." / ".." / "examples";
  marvesk5::Keys keys;
  ASSERT_TRUE(marvesk5::read_keys((examples / "keys.txt").string(), keys).ok());
  const std::string plain = digits_table(330000);
  const std::vector<std::string> plain_lines = lines_of(plain);
  marvesk5::Settings settings;
  std::string coded;
  ASSERT_TRUE(marvesk5::encode(plain, coded, settings, keys).ok());
  const std::vector<std::string> coded_lines = lines_of(coded);
  // Coded lines (counted with the header) some way into the middle.
  for (const std::size_t lost : {150000u, 150005u, 150038u, 150089u, 150137u, 150204u}) {
    SCOPED_TRACE("coded line " + std::to_string(lost) + " lost");
    std::vector<std::string> damaged = coded_lines;
    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(lost - 1));
    marvesk5::Check check;
    ASSERT_TRUE(marvesk5::check_text(joined(damaged), settings, keys, check).ok());
    EXPECT_EQ(check.verdict, marvesk5::Verdict::kDamaged) << check.text;
    const std::uint64_t named = check.noise_from_line;
    EXPECT_GE(named, lost) << check.text;
    std::uint64_t chars = 0;
    for (std::uint64_t line = lost; line < named && line <= plain_lines.size(); ++line) {
      chars += plain_lines[line - 1].size() + 2;
    }
    EXPECT_TRUE(named <= lost + 10 || chars <= 800) << check.text << " (" << chars << ")";
  }
}

}  // namespace
