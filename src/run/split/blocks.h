// The blocks of records the parallel loop works on, and their reading. A block holds its
// records' characters as read, and room for their output records as a file holds them, each
// followed by its line end, so that without echoes the block goes out in one piece.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/line_tap.h"
#include "recio/errors.h"
#include "recio/lines.h"
#include "recio/transfer.h"
#include "run/record_output.h"
#include "run/split/block_plan.h"
#include "run/split/workers.h"

namespace mv5::run {

struct Block {
  std::unique_ptr<unsigned char[]> in;
  std::unique_ptr<char[]> out;
  std::size_t in_size = 0, out_size = 0;  // what in and out hold room for
  std::size_t in_used = 0;
  std::size_t out_used = 0;
  std::vector<BlockRecord> records;
  // The records as LineCutter cut them, a piece of the input each, their `out` counted from the
  // piece's first, and the piece's output bytes: the first `pieces` of them, put into `records`
  // by gather_records().
  struct Piece {
    std::vector<BlockRecord> records;
    std::size_t out = 0;
  };
  std::vector<Piece> piece;
  std::size_t pieces = 0;
  std::vector<Segment> segments;
  recio::IoResult end;  // how reading stopped: ok (the block is full), the end, or a failure
  // Where a file line reader would stand after the block's last line (LineCutter only).
  recio::LineReader::Held after;
  // From the first pass: the transposition counters before the block, the selector KEYS(1)
  // that the block is taken to begin from, and whether its segments' uses are counted from it.
  Counters counters_before;
  std::int32_t selector0 = 0;
  bool counted = false;
  // Kind 2: the generator keys the block is taken to begin from, which its segments' first keys
  // (Segment::stepped) are stepped from.
  cipher::KeyBank bank0;
  // The outcome of putting the block out.
  recio::IoResult written;
  bool on_output = false;
};

// The block's records from its pieces, where they are held there (LineCutter), in the stage
// after the reading: the copy is the one part of the reading that no worker shares.
void gather_records(Block& b);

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

// Reads the lines of a file in large pieces and cuts them on the workers, each its own part of
// a piece, under the file line rules exactly as recio::LineReader cuts them: a line ends at a
// carriage return (with a line feed right after it) or a line feed, a Ctrl-Z where a line begins
// ends the data, a line keeps its first LineReader::kMaxKept bytes, a last line needs no line
// end, a read error comes at the line where the reader meets it. The blocks it makes are those
// of BlockReader, up to their sizes.
class LineCutter {
 public:
  // The lines of `lines` (file rules), read past tap, which watches them, where it is given.
  LineCutter(recio::LineReader& lines, files::LineTap* tap, std::size_t block_bytes,
             RecordShape shape, Workers& workers, int parts);
  ~LineCutter();
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  void read(Block& b);
  // A tap that takes its lines one by one is told the bytes of a block's reading one step
  // later, in a task beside the next reading: tell_held() is that task, run once in each step
  // of the pipeline, step_done() after each step, when none of its tasks runs.
  void tell_held();
  void step_done();
  // Put the line reader where one thread would have left it: at `after` (a block's `after`) when
  // the run stopped there on an output failure, else (after null) where the input ended.
  void give_back(const recio::LineReader::Held* after);
  // The bytes read from the source so far, counted as the line reader counts them.
  std::uint64_t consumed() const { return consumed_; }

 private:
  struct Part;
  void fill();
  // The next piece of the source read into ahead_ (up to chunk_ bytes, or to its end or an
  // error) on a thread of its own, from the end of a fill() to the next, so that a
  // pipe's writer goes on writing beside the cutting; fill() takes its bytes first, up to
  // `target` bytes in raw_. Nothing else reads the source while it runs.
  void start_ahead();
  void wait_ahead();
  void serve_ahead();
  void read_ahead();
  void take_ahead(std::size_t target);
  // Where the run stops before fill() takes them: the bytes read ahead told to the tap after
  // those read before them (`now`: those have all been told), and put after `unread` where it is
  // given.
  void tell_ahead(std::string* unread, bool now);
  // The parts of [begin, begin + span) and their room in the block's input (in_total); how many.
  std::size_t plan_parts(std::size_t begin, std::size_t span, std::size_t& in_total);
  // The lines told to the parts' tap parts taken by the tap's observer, of the first `used`.
  void take_seen(std::size_t parts, std::size_t used);
  // Where a reader stands after the block's last line (b.after), of the first `used` parts.
  void set_after(Block& b, std::size_t used);
  // How the block ends when q, its last part used, stopped it; true when the input ends there.
  bool ended(Block& b, const Part& q);
  // The bytes not cut go to the front for the next block; the size of the next piece.
  void keep_rest(const Part& q, bool full, std::size_t records, std::size_t out);
  void cut_part(Part& p, std::size_t stop, bool last_data, std::size_t seen_from);
  std::uint64_t position(std::size_t x) const { return base_ + x + (x >= gap_at_ ? gap_ : 0); }
  // The index in raw_ of a position read and not dropped.
  std::size_t index(std::uint64_t at) const {
    const auto x = static_cast<std::size_t>(at - base_);
    return gap_at_ != static_cast<std::size_t>(-1) && x >= gap_at_ ? x - gap_ : x;
  }
  // The tap's side: the bytes up to raw_[to] told to it, those it was not told yet.
  void tell_tap(std::size_t to);
  // The bytes read and not told, kept for tell_held().
  void hold_for_tap();
  // Bring the tap to a line start (telling it the bytes of the line it is in); the index from
  // which the parts may tell it whole lines, or kNone.
  std::size_t tap_line_start();

  recio::LineReader& lines_;
  // A LineTap over the file's bytes: the cutter reads past it and tells it what it read itself,
  // when its observer takes lines in parts most of them as whole lines on the workers as they
  // are cut, else the bytes beside the cutting. The tap has been told every byte before the
  // position told_.
  files::LineTap* tap_ = nullptr;
  bool split_tap_ = false;  // its observer takes lines in parts
  // Else the bytes kept for it: held_[fill_] in the step that reads them, held_[ready_] in the
  // next, when it is told them; the end of the data is told at the end.
  std::string held_[2];
  int fill_ = 0, ready_ = -1;
  bool filled_ = false, end_held_ = false;
  std::uint64_t told_ = 0;
  recio::ByteSource& source_;
  std::size_t block_bytes_;
  // The sizes of a piece, and that of the next: the first pieces are small, so that the stages
  // after the reading start early, and grow twice as large a block while the parts have room.
  std::size_t chunk_max_, chunk_min_, chunk_;
  RecordShape shape_;
  Workers& workers_;
  std::size_t parts_;
  std::vector<Part> part_;
  // The bytes read and not cut yet, raw_[0, have_); raw_[x] stands at position(x) in the file:
  // bytes of an over-long line after its first kMaxKept are dropped at gap_at_. raw_ lies in
  // buf_[cur_], with room for raw_size_ bytes; the other buffer takes the bytes read ahead, at
  // lead_, so that the bytes not cut yet can go in front of them and the buffers change places
  // without the piece being copied.
  std::unique_ptr<char[]> buf_[2];
  int cur_ = 0;
  std::size_t lead_ = 0;
  char* raw_ = nullptr;
  std::size_t raw_size_ = 0;
  std::size_t have_ = 0;
  std::uint64_t base_ = 0;
  std::size_t gap_at_ = static_cast<std::size_t>(-1);
  std::uint64_t gap_ = 0;
  bool partial_only_ = false;  // raw_ holds one line begun and not ended
  bool skip_lf_ = false;
  int source_end_ = 0;  // 1 at the end of the data, 2 after a read error
  int errno_ = 0;
  // The bytes read ahead, ahead_[ahead_at_, ahead_have_), and how that reading ended (as
  // source_end_ and errno_, which take it once its bytes are taken).
  char* ahead_ = nullptr;  // in the buffer that raw_ is not in, at lead_; null: not chosen yet
  std::size_t ahead_at_ = 0, ahead_have_ = 0, ahead_want_ = 0;
  int ahead_end_ = 0;
  int ahead_errno_ = 0;
  std::thread ahead_thread_;
  std::mutex ahead_m_;
  std::condition_variable ahead_cv_;
  bool ahead_asked_ = false, ahead_stop_ = false;
  std::uint64_t consumed_ = 0;     // bytes read from the source
  std::uint64_t number_ = 0;       // lines cut
  recio::LineReader::Held end_;    // where the input ended, once it has
  recio::LineReader::Held after_;  // after the last line cut
  unsigned char* b_in_ = nullptr;  // the input of the block being cut
  std::string unread_;
};

}  // namespace mv5::run
