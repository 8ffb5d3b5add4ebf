#include "cipher/simd.h"

#include <cstdlib>
#include <cstring>

namespace mv5::cipher::simd {

Path choose(const char* asked, bool have_avx2) {
  const Path best = have_avx2 ? Path::kAvx2 : Path::kPortable;
  if (asked == nullptr) return best;
  if (std::strcmp(asked, "portable") == 0) return Path::kPortable;
  if (std::strcmp(asked, "avx2") == 0 && have_avx2) return Path::kAvx2;
  return best;
}

bool processor_has_avx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // __builtin_cpu_init() must run before __builtin_cpu_supports() when this runs early, in a
  // static initialiser.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

Path path() {
  // Worked out once, before main() where a static initialiser asks first; reading the
  // environment is safe then, and the answer never changes during a run.
  static const Path chosen = choose(std::getenv("MV5_SIMD"), processor_has_avx2());
  return chosen;
}

const char* name(Path path) { return path == Path::kAvx2 ? "avx2" : "portable"; }

}  // namespace mv5::cipher::simd
