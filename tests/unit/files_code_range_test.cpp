// The range test of plain lines and coded records, on every path the processor runs: each one
// finds a code outside the range wherever it stands in a span of any length, and nothing beside
// the span (overlapping loads stay inside it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/code_range.h"

namespace mv5::files {
namespace {

struct Range {
  int lo, hi;
};

// Lengths up to twice the widest load and past it, and the longest kept coded line.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> out;
  for (std::size_t n = 0; n <= 70; ++n) out.push_back(n);
  for (std::size_t n : {95, 96, 97, 127, 128, 129, 515, 600}) out.push_back(n);
  return out;
}

TEST(FilesCodeRange, EveryPathFindsEachOutsideCodeAndNothingBesideTheSpan) {
  const Range ranges[] = {{32, 126}, {0, 255},   {0, 0},   {255, 255}, {65, 65},
                          {1, 254},  {128, 255}, {0, 127}, {200, 210}};
  constexpr std::size_t kGuard = 40;
  int paths = 0;
  for (const RangeTest& t : range_tests()) {
    if (!t.runs_here) continue;
    ++paths;
    for (const Range r : ranges) {
      // The codes just outside the range and the farthest ones, where there are any.
      std::vector<int> outside;
      if (r.lo > 0) outside.insert(outside.end(), {r.lo - 1, 0});
      if (r.hi < 255) outside.insert(outside.end(), {r.hi + 1, 255});
      const char guard = static_cast<char>(outside.empty() ? 0 : outside.front());
      for (const std::size_t n : lengths()) {
        std::vector<char> buf(kGuard + n + kGuard, guard);
        char* const span = buf.data() + kGuard;
        for (std::size_t i = 0; i < n; ++i) {
          span[i] = static_cast<char>(r.lo + static_cast<int>(i) % (r.hi - r.lo + 1));
        }
        ASSERT_FALSE(t.any_outside(span, n, r.lo, r.hi))
            << t.name << " " << r.lo << ".." << r.hi << " n=" << n;
        for (std::size_t i = 0; i < n; ++i) {
          if (n > 40 && i > 3 && i + 4 < n && i % 7 != 0) continue;
          for (const int code : outside) {
            const char kept = span[i];
            span[i] = static_cast<char>(code);
            ASSERT_TRUE(t.any_outside(span, n, r.lo, r.hi))
                << t.name << " " << r.lo << ".." << r.hi << " n=" << n << " at " << i << " code "
                << code;
            span[i] = kept;
          }
        }
      }
    }
  }
  EXPECT_GE(paths, 2);
}

TEST(FilesCodeRange, TheChosenPathAnswersAsTheByteLoop) {
  const std::string line = "Plain text, a tab\there and a DEL \x7f at the end of a long line.";
  EXPECT_TRUE(any_outside(line.data(), line.size(), 32, 126));
  EXPECT_FALSE(any_outside(line.data(), 17, 32, 126));
  EXPECT_FALSE(any_outside(line.data(), line.size(), 0, 255));
  EXPECT_FALSE(any_outside(line.data(), 0, 65, 65));
}

}  // namespace
}  // namespace mv5::files
