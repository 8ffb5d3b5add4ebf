// The record loop over a whole regular file at once, split among threads by byte ranges.
//
// The blocked loop (run/split/parallel.h) goes through its input a block at a time, and every stage
// of every block ends together with the others before the next step; the threads wait on one
// another some hundred times over a large file. A regular file read into a regular file needs
// none of that: its bytes can be read at any place, and the output written at any place.
//
// 1. The file's bytes from where the reader stands are cut into ranges of about equal size, each
//    beginning at a line start (found from the byte before the cut, as the blocked loop's parts
//    find theirs). Each range's lines are cut on a worker, by the file line rules, with the
//    counts that the first pass takes: each record's length, its output's size and its draws.
//    The reshuffle counters are known from the range's first change of length on (a change of
//    length starts the table again, whatever came before); the records before it, all of one
//    length, are settled afterwards in file order, from the counters the range before leaves.
// 2. Each range from its first change of length to the next range's is a segment of
//    run/split/state_merge.h: its first key bank comes from the uses counted in the segments before
//    it, as in a block of the blocked loop; the first goes on from the run's state.
// 3. Each segment reads its lines again, by the lengths the surveys kept (where there was room
//    for them; else it cuts them again), transforms its records and writes its output at its own
//    place in the output file (the sizes of the earlier segments' outputs are known from step 1).
// 4. The run's state is put together from the segments, and the line reader is put after the
//    last line whose end was read; a last line without a line end, and whatever the file holds
//    past the size it had at the start, is left to the loop in one thread.
//
// It runs only where nothing must come in file order but the bytes: no echoes, a file that is
// not read through a limit, and a line tap (the library's watch) only where it takes lines in
// parts; record_loop picks it where the plan says so. A Ctrl-Z at a line start, a damaged coded
// line or a read error met in step 1 leave the run untouched for the blocked loop, which
// reports them exactly; anything that changes the file between the steps is turned into a read
// error where the second reading does not match the first: a line end not at its place, a
// line that a second cut finds otherwise, a damaged coded line, a record that holds a line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// The bytes of the file that the range loop reads, by their places in the file: from where the
// plan's reader stands to the end of the file's complete lines.
struct FileRange {
  const char* why_not = nullptr;  // where there are none to read: why
  std::uint64_t origin = 0;       // the place of the reader's first byte
  std::uint64_t from = 0, to = 0;
  std::uint64_t read_to = 0;  // the end of what the reader has read
  // The tap's side: the line start from which it is told whole lines, and the bytes before it
  // of the line it stands in, which it is told first.
  std::uint64_t seen_from = 0;
  std::string rest;
};

// The range of a plan's input: its lines read from a regular file read whole (in.lines,
// in.file), through a tap that takes lines in parts or none.
FileRange file_range(const LoopInput& in);

struct RangeOutcome {
  bool taken = false;  // false: nothing was read or written, the run is as it was
  LoopResult result;   // when taken: how it ended (ok: the rest is for the loop in one thread)
  const char* why_not = "";  // when not taken: why
};

// The records of `range` (file_range(plan.in), which found some) written to plan.out.placed,
// over `threads` threads, in ranges of about range_bytes (0: as many as the threads can balance;
// tests take small ones); every byte put out is told to plan.counts. parallel_serves(ctx) must
// hold, and the plan be the range loop's: no echoes, lines read from a regular file read whole,
// a tap that takes lines in parts or none. The surveys keep their lines' lengths in up to
// kept_room bytes (-1: the loop's own bound; tests take less).
RangeOutcome range_loop(RunContext& ctx, const LoopPlan& plan, const FileRange& range, int threads,
                        std::size_t range_bytes = 0, std::int64_t kept_room = -1);

}  // namespace mv5::run
