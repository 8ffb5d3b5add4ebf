#include "cipher/generators.h"

#include "cipher/rules.h"
#include "format.h"

namespace mv5::cipher {

namespace {

// A range below 1 is outside the generators' contract; no caller passes one in a valid run. It
// acts as 1 here, so that the result is 1, the seed still advances exactly as it would, and no
// division by zero or negative remainder can happen whatever a caller hands in.
constexpr std::int32_t usable_range(std::int16_t range) { return range < 1 ? 1 : range; }

// The seed as its two signed 16-bit halves: (a) the low-order bits, (b) the high-order bits.
struct Halves {
  std::int32_t a;
  std::int32_t b;
};

constexpr Halves split(std::int32_t seed) {
  const auto u = static_cast<std::uint32_t>(seed);
  return {static_cast<std::int16_t>(static_cast<std::uint16_t>(u & 0xFFFFu)),
          static_cast<std::int16_t>(static_cast<std::uint16_t>(u >> 16))};
}

// Only the low 16 bits of each working value are kept, so a working value of 32768 or more comes
// back as a negative half at the next step.
constexpr std::int32_t join(std::int32_t a, std::int32_t b) {
  const std::uint32_t u =
      ((static_cast<std::uint32_t>(b) & 0xFFFFu) << 16) | (static_cast<std::uint32_t>(a) & 0xFFFFu);
  return static_cast<std::int32_t>(u);
}

}  // namespace

void RANDJ3(std::int32_t& seed, std::int16_t range, std::int16_t& result, NoticeSink& sink) {
  std::int64_t x = seed;
  if (x < 1) {
    sink.notice(Notice::kRandj3Reset, 0, 0);
    x = kResetRANDJ3;
  }
  // 16807 * (2^31 - 1) is below 2^46, so the exact product fits; the integer form gives the same
  // new seed and result as the 64-bit floating point form for every seed and range.
  x = x * rules::kRandj3Multiplier % rules::kRandj3Modulus;
  // x < 2^31 - 1, so the quotient is below range: result 1..range.
  result = static_cast<std::int16_t>(x * usable_range(range) / rules::kRandj3Modulus + 1);
  seed = static_cast<std::int32_t>(x);
}

void RANDJ2(std::int32_t& seed, std::int16_t range, std::int16_t& result, NoticeSink& sink) {
  auto [a, b] = split(seed);
  a = rules::randj2_part(a);
  if (a == 0) {
    sink.notice(Notice::kRandj2ResetA, 0, 0);
    a = kResetRANDJ2a;
  }
  b = rules::randj2_part(b);
  if (b == 0) {
    sink.notice(Notice::kRandj2ResetB, 0, 0);
    b = kResetRANDJ2b;
  }
  a = rules::randj2_double(a);
  b = rules::randj2_double(b);
  const std::int32_t d = a + b;
  std::int32_t c = d;
  if (c > rules::kRandj2SumFold) c -= rules::kRandj2SumFold;
  c = rules::randj2_double(c);
  // The doubled a reaches the new seed only through d, that is through c.
  seed = join(b, c);
  result = static_cast<std::int16_t>(d % usable_range(range) + 1);
}

void RANDJ4(std::int32_t& seed, std::int16_t range, std::int16_t& result, NoticeSink& sink) {
  auto [a, b] = split(seed);
  a = rules::randj4_part(a);
  if (a == 0) {
    sink.notice(Notice::kRandj4ResetA, 0, 0);
    a = kResetRANDJ4a;
  }
  b = rules::randj4_part(b);
  if (b == 0) {
    sink.notice(Notice::kRandj4ResetB, 0, 0);
    b = kResetRANDJ4b;
  }
  // Halves are at most 32768, so p + q is at most rules::kRandj4MaxSum.
  const std::int32_t p = rules::kRandj4MultiplierA * a;
  const std::int32_t q = rules::kRandj4MultiplierB * b;
  // Both reduced halves are below 32768, so the new seed is never negative.
  seed = join(p % rules::kRandj4ModulusA, q % rules::kRandj4ModulusB);
  // The value comes from the products before their reduction, not from the new halves.
  result = static_cast<std::int16_t>((p + q) % usable_range(range) + 1);
}

}  // namespace mv5::cipher
