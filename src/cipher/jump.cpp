#include "cipher/jump.h"

#include <vector>

#include "cipher/fast_math.h"
#include "cipher/fast_selector.h"

namespace mv5::cipher {

namespace {

using fast::kModulus;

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

// A half as RANDJ4 first takes it: its magnitude, reduced by the half's modulus.
std::uint32_t half_residue(std::uint32_t bits, std::uint32_t modulus) {
  const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  const std::uint32_t magnitude =
      h < 0 ? static_cast<std::uint32_t>(-h) : static_cast<std::uint32_t>(h);
  return magnitude % modulus;
}

bool clean_seed(std::int32_t s) { return s >= 1 && static_cast<std::uint32_t>(s) < kModulus; }

}  // namespace

bool jumpable(const KeyBank& bank, int kind) {
  if (kind != 1 && kind != 3) return false;
  if (bank.NSIZE < 3 || bank.NSIZE > kMaxKeys || !clean_seed(bank.KEYS[1])) return false;
  for (int p = 2; p <= bank.NSIZE; ++p) {
    const std::int32_t k = bank.KEYS[p];
    if (kind == 1) {
      if (!clean_seed(k)) return false;
    } else {
      const auto u = static_cast<std::uint32_t>(k);
      if (half_residue(u & 0xFFFFu, 32749) == 0 || half_residue(u >> 16, 32717) == 0) return false;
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
  // The first use takes each half's magnitude; from then on the halves are 0..32748 and
  // 0..32716 and each use multiplies them by 182 and 180.
  const auto u = static_cast<std::uint32_t>(key);
  const std::uint32_t a = static_cast<std::uint32_t>(std::uint64_t{powmod_small(182, m, 32749)} *
                                                     half_residue(u & 0xFFFFu, 32749) % 32749);
  const std::uint32_t b = static_cast<std::uint32_t>(std::uint64_t{powmod_small(180, m, 32717)} *
                                                     half_residue(u >> 16, 32717) % 32717);
  return static_cast<std::int32_t>((b << 16) | a);
}

std::int32_t count_uses(std::int32_t selector, std::uint64_t n, std::int16_t NSIZE,
                        std::uint32_t* counts) {
  // In runs of the selector draws made ahead, as the fast cipher makes them.
  // Four tallies, taken in turn and added up at the end, so that two draws in a row that choose
  // the same key do not wait on one another's count.
  constexpr int kRun = 1024;
  static_assert(kRun <= fast::kMaxAhead && kRun % 4 == 0);
  std::uint32_t positions[kRun];
  std::vector<std::uint32_t> tallies(4 * (static_cast<std::size_t>(NSIZE) + 1), 0);
  std::uint32_t* const t0 = tallies.data();
  std::uint32_t* const t1 = t0 + NSIZE + 1;
  std::uint32_t* const t2 = t1 + NSIZE + 1;
  std::uint32_t* const t3 = t2 + NSIZE + 1;
  auto s = static_cast<std::uint32_t>(selector);
  while (n > 0) {
    const int take = n < kRun ? static_cast<int>(n) : kRun;
    fast::select_positions(s, take, NSIZE, nullptr, positions);
    int i = 0;
    for (; i + 4 <= take; i += 4) {
      ++t0[positions[i]];
      ++t1[positions[i + 1]];
      ++t2[positions[i + 2]];
      ++t3[positions[i + 3]];
    }
    for (; i < take; ++i) ++t0[positions[i]];
    s = fast::seed_after(s, take);
    n -= static_cast<std::uint64_t>(take);
  }
  for (int p = 0; p <= NSIZE; ++p) counts[p] += t0[p] + t1[p] + t2[p] + t3[p];
  return static_cast<std::int32_t>(s);
}

}  // namespace mv5::cipher
