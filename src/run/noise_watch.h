// The noise test along a decoded text: where the text turns to noise and stays noise to its end,
// as decoding does once it falls out of step with the encoding run (a coded line lost, added or
// changed before that point).
//
// The decoded bytes (records with their CR LF) are cut into blocks of kWatchBlock bytes at fixed
// places of the stream, each judged alone by the noise test; a block is long enough for the
// test to tell (4096 bytes hold some 3000 to 4000 characters of a text, more than
// noise_least_chars() for every range). The last block judged text is where the text ends; the
// place inside it, or in the first lines of the block after it, where the noise begins is found
// from the characters of the two blocks together: each scores as likely under the text's own
// spread of codes against an even spread, and the noise begins after the line where the running
// score is highest. What follows that place must then be noise by the test, together, or (in a
// long rest, where decoded noise's small lean from an even spread adds up) every block of it
// alone and its first blocks together; a block barely judged text alone among noise is taken
// for noise. (A block of a text of few codes, such as a table of short lines, is still judged
// text with much noise in it, and a block of a text of many even codes, such as base64, noise
// with a few lines of it.)
//
// Pieces of the stream may be given in any order and from several threads (placed writes): a
// block cut by the edge of a piece is put together before it is judged, so that the verdict and
// the line found are the same however the stream was cut. What is kept is a few bytes a block.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "run/noise.h"

namespace mv5::run {

inline constexpr std::size_t kWatchBlock = 4096;

struct NoiseOnset {
  bool found = false;            // text first, then noise to the end
  std::uint64_t line = 0;        // the first line of the noise, counted from 1 in the decoded text
  std::uint64_t text_lines = 0;  // lines of the text before it that were judged
  NoiseTest after;               // the test of what follows the place found
};

class NoiseWatch {
 public:
  NoiseWatch(int LOCODE, int HICODE);
  ~NoiseWatch();
  NoiseWatch(const NoiseWatch&) = delete;
  NoiseWatch& operator=(const NoiseWatch&) = delete;

  // The next bytes of the stream, in order; from one thread, not while pieces are placed.
  void add(std::string_view bytes) {
    const std::size_t within = next_ % kWatchBlock;
    if (running_ && within + bytes.size() < kWatchBlock) {
      std::memcpy(run_.data() + within, bytes.data(), bytes.size());
      next_ += bytes.size();
      return;
    }
    add_slow(bytes);
  }
  // Bytes at place `at` of the stream; pieces never overlap. Safe from several threads, between
  // begin_placed() and end_placed().
  void add_at(std::string_view bytes, std::uint64_t at);
  // The place of the next byte added in order.
  std::uint64_t next() const { return next_; }
  // Pieces placed from here on; then the bytes in order go on at `end`.
  void begin_placed();
  void end_placed(std::uint64_t end);

  // The end of the last whole block judged text so far (0: none).
  std::uint64_t text_end() {
    const std::lock_guard<std::mutex> hold(lock_);
    return text_end_;
  }

  // Done: the last block judged, the counts of every character added.
  void finish();
  // The counts of every character added, after finish() (before it they lag by some blocks).
  const CharCounts& counts() const { return total_; }
  // Where the text turns to noise, after finish().
  [[nodiscard]] NoiseOnset onset() const;

 private:
  struct Block;
  struct Partial;
  // Where the noise begins in the bytes of a block, or of two blocks one after the other.
  struct Place {
    std::size_t at = 0;
    std::uint32_t lines_before = 0;
  };
  void add_slow(std::string_view bytes);
  void judge(const unsigned char* p, std::size_t n, std::uint64_t index);
  Block& block(std::uint64_t index);
  Place place_in(const std::string& bytes) const;
  bool clearly_text(std::uint64_t i) const;
  std::uint64_t last_text_block(std::uint64_t count) const;

  int LOCODE_, HICODE_, K_;
  double chi_limit_;
  std::uint64_t next_ = 0;
  // The block being filled in order: its bytes, and whether it holds the block of next_.
  std::string run_ = std::string(kWatchBlock, '\0');
  bool running_ = false;
  std::mutex lock_;
  std::vector<Block> blocks_;
  std::map<std::uint64_t, Partial> partials_;       // blocks not yet whole
  std::map<std::uint64_t, std::string> tails_;      // text blocks that may end in noise
  std::map<std::uint64_t, std::string> heads_;      // noise blocks right after text
  std::map<std::uint64_t, std::bitset<256>> weak_;  // the codes seen in blocks too short to tell
  // The counts of the blocks judged since they were last folded into total_ and text_, in 32
  // bits a code, so that a block adds them in vectors: far from full after kFoldEvery blocks,
  // and folded often enough that every text of more than a few blocks is folded on the way.
  static constexpr std::uint32_t kFoldEvery = 64;
  void fold();
  std::uint32_t total32_[256] = {};
  std::uint32_t text32_[256] = {};
  std::uint32_t unfolded_ = 0;
  CharCounts total_;
  CharCounts text_;  // the characters of the range in the blocks judged text
  std::uint64_t end_ = 0;
  std::uint64_t text_end_ = 0;
};

}  // namespace mv5::run
