// The choice of the draws' vector path: what MV5_SIMD asks for, what the processor has, and that
// this process runs the path the variable names (the suite runs again under each value).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cipher/simd.h"

namespace mv5::cipher::simd {
namespace {

TEST(CipherSimd, ChoosesTheAskedPathWhereTheProcessorRunsIt) {
  struct Row {
    const char* asked;
    bool have_avx2;
    Path chosen;
  };
  const Row rows[] = {
      {nullptr, true, Path::kAvx2},
      {nullptr, false, Path::kPortable},
      {"portable", true, Path::kPortable},
      {"portable", false, Path::kPortable},
      {"avx2", true, Path::kAvx2},
      {"avx2", false, Path::kPortable},
      {"", true, Path::kAvx2},
      {"AVX2", false, Path::kPortable},
      {"avx512", true, Path::kAvx2},
      {"portable ", true, Path::kAvx2},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(choose(row.asked, row.have_avx2), row.chosen)
        << (row.asked != nullptr ? row.asked : "(unset)") << " avx2 " << row.have_avx2;
  }
}

TEST(CipherSimd, NamesThePathsAsTheVariableSpellsThem) {
  EXPECT_STREQ(name(Path::kPortable), "portable");
  EXPECT_STREQ(name(Path::kAvx2), "avx2");
}

TEST(CipherSimd, ThisProcessRunsThePathTheVariableNames) {
  const char* asked = std::getenv("MV5_SIMD");
  const bool avx2 = processor_has_avx2();
  EXPECT_EQ(path(), choose(asked, avx2));
  if (asked != nullptr && std::strcmp(asked, "portable") == 0) {
    EXPECT_EQ(path(), Path::kPortable);
  }
  if (asked != nullptr && std::strcmp(asked, "avx2") == 0 && avx2) {
    EXPECT_EQ(path(), Path::kAvx2);
  }
}

}  // namespace
}  // namespace mv5::cipher::simd
