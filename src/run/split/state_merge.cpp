/*
 * Lets the segments of one block run from their own starting points and puts the outcome back
 * together. The uses of each key are counted per segment, and each segment's first keys follow
 * from them: kind 2 steps the keys through the segments in order, the other kinds jump over the
 * summed counts. The counts must therefore stand before any key is moved, and start_segments()
 * must run before jump_to_segment(), since it copies the whole bank over the jumped keys.
 */
#include "run/split/state_merge.h"

#include <algorithm>

#include "cipher/jump.h"
#include "cipher/rules.h"

namespace mv5::run {

int jump_kind(std::int16_t KIND) { return cipher::rules::generator_of(KIND); }

void count_segment(Segment& s, std::int32_t selector, std::int16_t NSIZE) {
  // One entry more than NSIZE, so that a key's own number is its index.
  s.counts.assign(static_cast<std::size_t>(NSIZE) + 1, 0);
  (void)cipher::count_uses(cipher::selector_after(selector, s.draw_begin), s.draws, NSIZE,
                           s.counts.data());
}

void count_uses(std::vector<Segment>& segments, std::int32_t selector, std::int16_t NSIZE,
                Workers& workers, bool last_too, bool first) {
  const std::size_t S = segments.size();
  const std::size_t counted = last_too ? S : S - 1;
  // With no segments S - 1 has wrapped to a huge number, so S itself must be tested before the
  // workers see the count.
  if (S == 0 || counted == 0) return;
  auto count_one = [&](std::size_t k) { count_segment(segments[k], selector, NSIZE); };
  workers.run(counted, count_one, first);
}

std::size_t key_tasks(const cipher::KeyBank& bank, std::size_t tasks) {
  // Key 1 is the selector and is not stepped: NSIZE 5 leaves 4 keys, so 8 tasks become 4.
  const std::size_t keys = bank.NSIZE >= 2 ? static_cast<std::size_t>(bank.NSIZE - 1) : 0;
  return std::min(tasks, keys);
}

void step_keys_task(std::vector<Segment>& segments, const cipher::KeyBank& bank,
                    cipher::KeyBank& after, std::size_t t, std::size_t tasks, StepWatch* watch) {
  // Key p (2..NSIZE) is task (p - 2) mod tasks's: every task has its keys' whole chains, stepped
  // side by side a segment at a time.
  std::vector<std::int32_t> keys;
  // With NSIZE 8 and 3 tasks, task 1 takes keys 3 and 6.
  for (std::size_t p = 2 + t; p <= static_cast<std::size_t>(bank.NSIZE); p += tasks) {
    keys.push_back(bank.KEYS[p]);
  }
  for (std::size_t k = 0; k < segments.size(); ++k) {
    Segment& s = segments[k];
    std::size_t p = 2 + t;
    for (std::int32_t key : keys) {
      // Stored before the stepping below, while the keys still stand as segment k's first draw
      // finds them; this needs only the counts of earlier segments.
      s.stepped.KEYS[p] = key;
      p += tasks;
    }
    if (watch != nullptr) watch->keys_set(t, k);
    if (watch != nullptr) watch->wait_counted(k);
    std::uint64_t uses[cipher::kRandj2Side];
    for (std::size_t g = 0; g < keys.size(); g += cipher::kRandj2Side) {
      const std::size_t n = std::min(cipher::kRandj2Side, keys.size() - g);
      // From the place in `keys` back to the key's number: t = 1, tasks = 3 and place 1 give key
      // 6.
      for (std::size_t i = 0; i < n; ++i) uses[i] = s.counts[2 + t + (g + i) * tasks];
      cipher::randj2_after(keys.data() + g, uses, n);
    }
  }
  std::size_t p = 2 + t;
  for (std::int32_t key : keys) {
    // Tasks write separate entries, so no lock is needed; KEYS[1] is not set here.
    after.KEYS[p] = key;
    p += tasks;
  }
}

void step_keys(std::vector<Segment>& segments, const cipher::KeyBank& bank, cipher::KeyBank& after,
               Workers& workers, std::size_t tasks, bool first) {
  tasks = key_tasks(bank, tasks);
  if (tasks == 0) return;
  auto step_some = [&](std::size_t t) { step_keys_task(segments, bank, after, t, tasks, nullptr); };
  workers.run(tasks, step_some, first);
}

void start_segments(std::vector<Segment>& segments, const cipher::KeyBank& bank,
                    const cipher::CipherState& state) {
  for (Segment& s : segments) {
    s.bank = bank;
    s.state = state;
    // After the copy of the state, which would overwrite the plan's counters.
    s.state.trans.SHCNT = s.SHCNT;
    s.state.trans.SHLEN = s.SHLEN;
  }
}

void jump_to_segment(std::vector<Segment>& segments, std::size_t k, const cipher::KeyBank& bank,
                     int kind) {
  Segment& s = segments[k];
  s.bank.KEYS[1] = cipher::selector_after(bank.KEYS[1], s.draw_begin);
  if (kind == 2) {
    for (int p = 2; p <= bank.NSIZE; ++p) s.bank.KEYS[p] = s.stepped.KEYS[p];
    return;
  }
  for (int p = 2; p <= bank.NSIZE; ++p) {
    std::uint64_t m = 0;
    // Counts of 3 and 4 in segments 0 and 1 jump segment 2's key by 7.
    for (std::size_t j = 0; j < k; ++j) m += segments[j].counts[static_cast<std::size_t>(p)];
    s.bank.KEYS[p] = cipher::key_after(bank.KEYS[p], m, kind);
  }
}

bool as_planned(const std::vector<Segment>& segments, std::int32_t selector) {
  for (const Segment& s : segments) {
    // A segment planned from draw 100 for 50 draws must end on the selector that 150 draws give.
    if (s.selector_end != cipher::selector_after(selector, s.draw_begin + s.draws)) return false;
  }
  return true;
}

void merge_segments(const std::vector<Segment>& segments, cipher::KeyBank& bank,
                    cipher::CipherState& state) {
  const std::size_t S = segments.size();
  const Segment& last = segments.back();
  // Kept before state.KIND is overwritten: a segment whose KIND still equals it changed nothing
  // and must not undo an earlier segment's change.
  const std::int16_t KIND0 = state.KIND;
  bank = last.bank;
  cipher::Transposition trans = segments[0].state.trans;
  state.R = segments[0].state.R;
  state.KIND = segments[0].state.KIND;
  for (std::size_t k = 1; k < S; ++k) {
    const Segment& s = segments[k];
    // In segment order, so later entries win: a segment that touched 5 replaces entries 1 to 5 and
    // leaves the sixth as it was.
    for (int i = 1; i <= s.touched; ++i) trans.POSTAB[i] = s.state.trans.POSTAB[i];
    if (s.reshuffles) trans.R = s.state.trans.R;
    if (s.passes) state.R = s.state.R;
    if (s.state.KIND != KIND0) state.KIND = s.state.KIND;
  }
  trans.SHCNT = last.state.trans.SHCNT;
  trans.SHLEN = last.state.trans.SHLEN;
  state.trans = trans;
}

}  // namespace mv5::run
