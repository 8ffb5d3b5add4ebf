/*
 * Fills a block with input records for the parallel loop and joins record lists that were built in
 * pieces. Reading packs the characters end to end in the input buffer and only assigns each record
 * its place in the output buffer, so later stages can fill those places independently. Gathering
 * turns places counted within a piece into places within the block.
 */
#include "run/split/blocks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "files/coded_record.h"
#include "format.h"
#include "run/split/uninit.h"

namespace mv5::run {

using recio::IoResult;

void gather_records(Block& b) {
  if (b.pieces == 0) return;
  std::size_t n = 0;
  for (std::size_t k = 0; k < b.pieces; ++k) n += b.piece[k].records.size();
  b.records.resize(n);
  BlockRecord* to = b.records.data();
  std::uint32_t base = 0;
  for (std::size_t k = 0; k < b.pieces; ++k) {
    for (BlockRecord rec : b.piece[k].records) {
      // With pieces of 100 and 50 output bytes, a record at 20 in the second moves to 120; its
      // input place is kept.
      rec.out += base;
      *to++ = rec;
    }
    base += static_cast<std::uint32_t>(b.piece[k].out);
  }
  // Clearing the count makes a second call return at once, so the places are not shifted twice.
  b.pieces = 0;
}

void BlockReader::read(Block& b, recio::RecordSource& in) const {
  if (!b.in || b.in_size < block_bytes_ + kLineSize) {
    // Left uninitialised: every byte is written before it is read, and zeroing two fresh
    // buffers of megabytes would hold up the first blocks.
    b.in = uninitialized_array<unsigned char>(block_bytes_ + kLineSize);
    b.out = uninitialized_array<char>(block_bytes_ + kLineSize +
                                      (RecordShape::kCountField + RecordShape::kLineEnd) *
                                          block_records_);
    b.records.reserve(block_records_);
    b.in_size = block_bytes_ + kLineSize;
    b.out_size = block_bytes_ + kLineSize +
                 (RecordShape::kCountField + RecordShape::kLineEnd) * block_records_;
  }
  b.in_used = 0;
  b.out_used = 0;
  b.records.clear();
  b.pieces = 0;
  b.segments.clear();
  b.end = IoResult::Ok();
  const bool encoding = shape_.coded;  // a coded output is made from plain records
  // Each record is charged 16 bytes beyond its characters, so empty lines also fill a block: with
  // block_bytes_ 1600, it ends after 101 of them. As in_used is at most block_bytes_ here, the
  // extra kLineSize always holds one more full line.
  while (b.in_used + 16 * b.records.size() <= block_bytes_) {
    std::string_view line;
    IoResult r = in.next_record(line);
    if (!r.ok()) {
      // The end of input is kept in b.end like an error; records read before it stay in the block.
      b.end = r;
      return;
    }
    BlockRecord rec;
    rec.in = static_cast<std::uint32_t>(b.in_used);
    unsigned char* LINE = b.in.get() + b.in_used;
    if (encoding) {
      rec.NCHAR = files::fast::read_plain(line, LINE);
    } else {
      r = files::fast::read_coded(line, LINE, rec.NCHAR);
      if (!r.ok()) {
        b.end = r;
        return;
      }
    }
    rec.out = static_cast<std::uint32_t>(b.out_used);
    // Only NCHAR characters are kept, so the next record overwrites the blanks read_plain() left
    // after a short line.
    b.in_used += rec.NCHAR > 0 ? static_cast<std::size_t>(rec.NCHAR) : 0;
    b.out_used += shape_.line_size(rec.NCHAR);
    b.records.push_back(rec);
  }
}

}  // namespace mv5::run
