#include "cipher/randj2_cycle.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "cipher/randj2_marks.h"

namespace mv5::cipher::randj2_cycle {

namespace {

constexpr std::size_t kMarkCount = std::size(kMarks);

// The marks by seed: open addressing in 4096 slots (under 40 % full), each the mark's entry in
// kMarks or kEmpty.
constexpr int kSlotBits = 12;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
constexpr std::uint16_t kEmpty = 0xFFFF;
static_assert(kMarkCount < kEmpty && kMarkCount * 2 < kSlots);

constexpr std::size_t slot_of(std::uint32_t seed) {
  return (seed * 0x9E3779B1u) >> (32 - kSlotBits);
}

struct Index {
  std::uint16_t slot[kSlots];
};

constexpr Index make_index() {
  Index index{};
  for (std::uint16_t& s : index.slot) s = kEmpty;
  for (std::size_t i = 0; i < kMarkCount; ++i) {
    std::size_t h = slot_of(kMarks[i].seed);
    while (index.slot[h] != kEmpty) h = (h + 1) % kSlots;
    index.slot[h] = static_cast<std::uint16_t>(i);
  }
  return index;
}

constexpr Index kIndex = make_index();

// The table's own promises, checked when the program is compiled: every entry marked, on places
// rising within the cycle.
constexpr bool table_in_order() {
  for (std::size_t i = 0; i < kMarkCount; ++i) {
    if (!marked(kMarks[i].seed) || kMarks[i].place >= kLength) return false;
    if (i > 0 && kMarks[i].place <= kMarks[i - 1].place) return false;
  }
  return true;
}
static_assert(table_in_order());

}  // namespace

std::int64_t place_of(std::uint32_t seed) {
  for (std::size_t h = slot_of(seed); kIndex.slot[h] != kEmpty; h = (h + 1) % kSlots) {
    const Mark& mark = kMarks[kIndex.slot[h]];
    if (mark.seed == seed) return mark.place;
  }
  return -1;
}

bool jump(std::uint32_t& seed, std::uint64_t m) {
  const std::int64_t at = place_of(seed);
  if (at < 0) return false;
  const auto to =
      static_cast<std::uint32_t>((static_cast<std::uint64_t>(at) + m % kLength) % kLength);
  // The last mark at or before place `to`; before the first mark, the cycle's last one.
  const Mark* after = std::upper_bound(std::begin(kMarks), std::end(kMarks), to,
                                       [](std::uint32_t p, const Mark& k) { return p < k.place; });
  const Mark& from = after == std::begin(kMarks) ? kMarks[kMarkCount - 1] : *(after - 1);
  const std::uint32_t walk = (to + kLength - from.place) % kLength;
  if (walk >= m) return false;
  // Every seed of the cycle is one that a step leaves.
  std::uint32_t A = from.seed & 0xFFFFu, B = from.seed >> 16;
  for (std::uint32_t i = 0; i < walk; ++i) step_stepped(A, B);
  seed = join(A, B);
  return true;
}

}  // namespace mv5::cipher::randj2_cycle
