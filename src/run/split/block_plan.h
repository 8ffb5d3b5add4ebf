// The first pass over a block of records, which the parallel loop makes before any of them is
// transformed: the draws of each record, from its length and the reshuffle rule alone, and the
// cut of the block into segments that begin where the position table starts again from the
// identity (a change of record length, or the 10001st record of a run), so that no segment
// needs the table that the one before it leaves and the segments can be transformed side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cipher/keybank.h"
#include "cipher/record_cipher.h"
#include "cipher/rules.h"
#include "run/record_output.h"

namespace mv5::run {

using cipher::rules::kNoTable;

// The part of the run that links the blocks: the transposition counters as the first pass
// sees them, kept one block ahead of the transformation.
struct Counters {
  std::int16_t SHCNT = kNoTable;
  std::int16_t SHLEN = kNoTable;
};

// A run of records of a block that one thread transforms: the plan's part, then what the uses
// count and the transformation fill in. Its bank and state are written at every record by the
// thread that transforms it: each segment begins a cache line of its own, so that it shares none
// with the segments beside it in their vector.
struct alignas(64) Segment {
  std::size_t first = 0, last = 0;  // records [first, last) of the block
  std::uint64_t draw_begin = 0;     // draws of the block before its first record
  std::uint64_t draws = 0;
  std::int16_t SHCNT = kNoTable, SHLEN = kNoTable;  // the table's counters before it
  int touched = 0;                                  // POSTAB(1..touched) are its own at its end
  bool reshuffles = false;
  bool passes = false;                // it makes a draw of the character pass
  std::vector<std::uint32_t> counts;  // uses of each key within the segment
  cipher::KeyBank stepped;            // kind 2: its first generator keys, stepped from the block's
  cipher::KeyBank bank;
  cipher::CipherState state;
  std::int32_t selector_end = 0;
};

// The first pass's notes on one record.
struct Planned {
  std::uint64_t draws;
  int resets;  // 0: the record keeps the table; else the entries it resets
  std::int16_t SHCNT, SHLEN;
  bool reshuffled;
};

// How a run's blocks are cut.
struct PlanRule {
  int every = 1;    // a reshuffle every this many records of one length: |NSHUF|, or 1
  int threads = 1;  // segments at most
  std::uint64_t min_segment_draws = 1;  // the fewest draws worth a thread of their own
};

// The first pass over the records of a block from the counters the blocks before it leave
// (which it moves on past the block): each record's notes, and the block's segments; one
// segment when `single`.
void plan_block(std::span<const BlockRecord> records, const PlanRule& rule, bool single,
                Counters& counters, std::vector<Planned>& notes, std::vector<Segment>& segments);

}  // namespace mv5::run
