/*
 * Finds the first CR or LF by testing sixteen bytes at once, then the rest singly.
 */
#include "recio/line_scan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mv5::recio {

const char* next_line_end(const char* p, const char* stop) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; stop - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    // Bit i of the mask is byte i, so the lowest set bit is the earliest hit: 0x0120 gives p + 5.
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < stop; ++p) {
    if (*p == '\r' || *p == '\n') return p;
  }
  return stop;
}

}  // namespace mv5::recio
