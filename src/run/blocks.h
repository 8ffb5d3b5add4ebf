// The blocks of records the parallel loop works on, and their reading. A block holds its
// records' characters as read, and room for their output records as a file holds them, each
// followed by its line end, so that without echoes the block goes out in one piece.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "recio/errors.h"
#include "recio/transfer.h"
#include "run/block_plan.h"
#include "run/record_output.h"

namespace mv5::run {

struct Block {
  std::unique_ptr<unsigned char[]> in;
  std::unique_ptr<char[]> out;
  std::size_t in_used = 0;
  std::size_t out_used = 0;
  std::vector<BlockRecord> records;
  std::vector<Segment> segments;
  recio::IoResult end;  // how reading stopped: ok (the block is full), the end, or a failure
  // From the first pass: the transposition counters before the block, the selector KEYS(1)
  // that the block is taken to begin from, and whether its segments' uses are counted from it.
  Counters counters_before;
  std::int32_t selector0 = 0;
  bool counted = false;
  // The outcome of putting the block out.
  recio::IoResult written;
  bool on_output = false;
};

// Reads the records of a run into blocks of at most block_bytes of record data; each record
// counts as 16 bytes besides its characters, which bounds the index of a block of empty lines
// as its characters bound any other.
class BlockReader {
 public:
  BlockReader(std::size_t block_bytes, RecordShape shape)
      : block_bytes_(block_bytes), block_records_(block_bytes / 16 + 1), shape_(shape) {}

  // Read the next block's records, until it is full or the input ends or fails (b.end); the
  // input is read no further than a failing line, so that the error names the same line.
  void read(Block& b, recio::RecordSource& in) const;

 private:
  std::size_t block_bytes_;
  std::size_t block_records_;
  RecordShape shape_;
};

}  // namespace mv5::run
