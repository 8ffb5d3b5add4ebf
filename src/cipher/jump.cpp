#include "cipher/jump.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "cipher/fast_math.h"
#include "cipher/fast_selector.h"
#include "cipher/randj2_cycle.h"
#include "cipher/rules.h"

namespace mv5::cipher {

namespace {

using fast::kModulus;
using rules::kRandj4ModulusA;
using rules::kRandj4ModulusB;

using rules::kRandj4MultiplierA;
using rules::kRandj4MultiplierB;

// b^e mod m for a small prime m, in 64-bit integers.
std::uint32_t powmod_small(std::uint32_t b, std::uint64_t e, std::uint32_t m) {
  std::uint64_t result = 1, base = b % m;
  while (e != 0) {
    if ((e & 1) != 0) result = result * base % m;
    base = base * base % m;
    e >>= 1;
  }
  return static_cast<std::uint32_t>(result);
}

// A half as RANDJ4 first takes it, reduced by the half's modulus.
std::uint32_t half_residue(std::uint32_t bits, std::int32_t modulus) {
  const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  return static_cast<std::uint32_t>(rules::randj4_part(h) % modulus);
}

bool clean_seed(std::int32_t s) { return s >= 1 && static_cast<std::uint32_t>(s) < kModulus; }

}  // namespace

bool jumpable(const KeyBank& bank, int kind) {
  if (kind != 1 && kind != 2 && kind != 3) return false;
  if (bank.NSIZE < kMinDrawKeys || bank.NSIZE > kMaxKeys || !clean_seed(bank.KEYS[1])) return false;
  for (int p = 2; p <= bank.NSIZE; ++p) {
    const std::int32_t k = bank.KEYS[p];
    if (kind == 1) {
      if (!clean_seed(k)) return false;
    } else if (kind == 2) {
      const auto u = static_cast<std::uint32_t>(k);
      if ((u & 0xFFFFu) == 0 || (u >> 16) == 0) return false;
    } else {
      const auto u = static_cast<std::uint32_t>(k);
      if (half_residue(u & 0xFFFFu, kRandj4ModulusA) == 0 ||
          half_residue(u >> 16, kRandj4ModulusB) == 0)
        return false;
    }
  }
  return true;
}

std::int32_t selector_after(std::int32_t selector, std::uint64_t n) {
  return static_cast<std::int32_t>(
      fast::mulmod(fast::powmod(fast::kMultiplier, n), static_cast<std::uint32_t>(selector)));
}

std::int32_t key_after(std::int32_t key, std::uint64_t m, int kind) {
  if (m == 0) return key;
  if (kind == 1) return selector_after(key, m);
  if (kind == 2) return randj2_after(key, m);
  // The first use takes each half's magnitude; from then on the halves are 0..32748 and
  // 0..32716 and each use multiplies them by 182 and 180.
  const auto u = static_cast<std::uint32_t>(key);
  auto half_after = [m](std::uint32_t bits, std::int32_t multiplier, std::int32_t modulus) {
    const auto mod = static_cast<std::uint32_t>(modulus);
    return static_cast<std::uint32_t>(
        std::uint64_t{powmod_small(static_cast<std::uint32_t>(multiplier), m, mod)} *
        half_residue(bits, modulus) % mod);
  };
  const std::uint32_t a = half_after(u & 0xFFFFu, kRandj4MultiplierA, kRandj4ModulusA);
  const std::uint32_t b = half_after(u >> 16, kRandj4MultiplierB, kRandj4ModulusB);
  return static_cast<std::int32_t>((b << 16) | a);
}

namespace {

// The key after its first use, as 16-bit halves, which every step after it takes.
void first_step(std::int32_t key, std::uint32_t& A, std::uint32_t& B) {
  std::int32_t a = 0, b = 0;
  randj2_cycle::split(static_cast<std::uint32_t>(key), a, b);
  randj2_cycle::step(a, b);
  A = static_cast<std::uint32_t>(a) & 0xFFFFu;
  B = static_cast<std::uint32_t>(b) & 0xFFFFu;
}

}  // namespace

std::int32_t randj2_after(std::int32_t key, std::uint64_t m) {
  // RANDJ2 (generators.cpp) on a seed whose halves A (low) and B (high) are not 0: each half's
  // part is itself when positive, its magnitude plus one when negative, so 1..32769 and never
  // 0, and no reset is taken; the parts doubled with one reduction, a and b, are 1..32771; the
  // new seed is join(b, c) with c the sum a + b, less 32768 above 32768, doubled with one
  // reduction: 1..32771 as well. Neither new half is 0 in its 16 bits (32768..32771 are 0x8000
  // to 0x8003), so the seed keeps no zero half, and every step is this one. The first mark of
  // the long cycle that the key meets takes it the rest of the way (randj2_cycle.h).
  if (m == 0) return key;
  std::uint32_t A = 0, B = 0;
  first_step(key, A, B);
  for (--m;; --m) {
    std::uint32_t seed = randj2_cycle::join(A, B);
    if (m == 0) return static_cast<std::int32_t>(seed);
    if (randj2_cycle::marked(seed) && randj2_cycle::jump(seed, m)) {
      return static_cast<std::int32_t>(seed);
    }
    randj2_cycle::step_stepped(A, B);
  }
}

void randj2_after(std::int32_t* keys, const std::uint64_t* m, std::size_t n) {
  assert(n <= kRandj2Side);
  // One key alone takes its own chain: the lanes side by side cost more than one chain, less
  // than their chains one after another.
  if (n == 1) {
    keys[0] = randj2_after(keys[0], m[0]);
    return;
  }
  // Each lane steps its key until its uses are done or it meets a mark from which the cycle takes
  // it the rest of the way; a lane that is done goes on stepping harmless halves, unread.
  std::uint32_t A[kRandj2Side] = {}, B[kRandj2Side] = {};
  std::uint64_t left[kRandj2Side] = {};
  unsigned open = 0;  // the lanes still stepping, one bit each
  for (std::size_t i = 0; i < kRandj2Side; ++i) {
    A[i] = B[i] = 1;
    if (i >= n || m[i] == 0) continue;
    first_step(keys[i], A[i], B[i]);
    left[i] = m[i] - 1;
    if (left[i] == 0) {
      keys[i] = static_cast<std::int32_t>(randj2_cycle::join(A[i], B[i]));
    } else {
      open |= 1u << i;
    }
  }
  while (open != 0) {
    std::uint64_t common = ~std::uint64_t{0};
    for (std::size_t i = 0; i < kRandj2Side; ++i) {
      if ((open >> i & 1u) != 0) common = std::min(common, left[i]);
    }
    // Steps t..common-1 of this round: the lanes' seeds after t steps are looked at for marks
    // before the next step is taken.
    std::uint64_t t = 0;
    bool jumped = false;
    while (t < common && !jumped) {
      unsigned hits = 0;
      for (std::size_t i = 0; i < kRandj2Side; ++i) {
        hits |= static_cast<unsigned>(randj2_cycle::marked(randj2_cycle::join(A[i], B[i]))) << i;
      }
      hits &= open;
      for (std::size_t i = 0; hits != 0; ++i, hits >>= 1) {
        if ((hits & 1u) == 0) continue;
        std::uint32_t seed = randj2_cycle::join(A[i], B[i]);
        if (randj2_cycle::jump(seed, left[i] - t)) {
          keys[i] = static_cast<std::int32_t>(seed);
          open &= ~(1u << i);
          jumped = true;
        }
      }
      if (jumped) break;
      for (std::size_t i = 0; i < kRandj2Side; ++i) randj2_cycle::step_stepped(A[i], B[i]);
      ++t;
    }
    for (std::size_t i = 0; i < kRandj2Side; ++i) {
      if ((open >> i & 1u) == 0) continue;
      left[i] -= t;
      if (left[i] == 0) {
        keys[i] = static_cast<std::int32_t>(randj2_cycle::join(A[i], B[i]));
        open &= ~(1u << i);
      }
    }
  }
}

std::int32_t count_uses(std::int32_t selector, std::uint64_t n, std::int16_t NSIZE,
                        std::uint32_t* counts) {
  return static_cast<std::int32_t>(
      fast::count_positions(static_cast<std::uint32_t>(selector), n, NSIZE, counts));
}

}  // namespace mv5::cipher
