// Which vector instructions the keystream's draws use. The path is chosen once, the first time it
// is asked for, from what the processor has; MV5_SIMD=portable or MV5_SIMD=avx2 asks for one path
// instead (so that the tests can hold each path the machine can run to the same bytes). A path
// the processor cannot run is never taken: asking for it gives the best one it can.
//
// Every path gives exactly the same draws, keys and notices; they differ in speed only.
#pragma once

// Set where the AVX2 path is built: x86-64 under a compiler that takes a target per function, so
// that the rest of the program keeps to the baseline instructions.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MV5_SIMD_AVX2 1
#endif

namespace mv5::cipher::simd {

enum class Path {
  kPortable,  // plain C++, any processor
  kAvx2,      // 256-bit integer vectors (x86-64 with AVX2)
};

// The path for a processor that has AVX2 or not, given the value of MV5_SIMD (null when unset).
// A value that names no path, or a path the processor lacks, leaves the choice to the processor.
Path choose(const char* asked, bool have_avx2);

// Whether this processor runs the AVX2 path (always false where the path is not built).
bool processor_has_avx2();

// The path of this process: choose(getenv("MV5_SIMD"), processor_has_avx2()), worked out once.
Path path();

// "portable" or "avx2", as MV5_SIMD spells it.
const char* name(Path path);

}  // namespace mv5::cipher::simd
