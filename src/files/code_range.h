// Whether a span of bytes holds a code outside a range: asked of every plain line encoding reads
// (the codes that come back as "?") and of every coded record decoding reads (the codes the
// encoder never writes). A line is short, so its tail is not left to a byte loop: each path
// covers a span of any length with a few loads that may overlap, which a range test can take.
#pragma once

#include <cstddef>
#include <span>

namespace mv5::files {

// Whether a byte of [p, p + n) lies outside lo..hi (0 <= lo <= hi <= 255), on the path of
// cipher::simd::path().
[[nodiscard]] bool any_outside(const char* p, std::size_t n, int lo, int hi);

// Each way of answering any_outside() that this build has, so that a test can hold every one
// the processor runs to the byte loop.
struct RangeTest {
  const char* name;
  bool (*any_outside)(const char* p, std::size_t n, int lo, int hi);
  bool runs_here;  // the processor has its instructions
};
[[nodiscard]] std::span<const RangeTest> range_tests();

}  // namespace mv5::files
