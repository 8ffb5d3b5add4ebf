// Input and output files of the command-line front ends, connected as record units of the core:
// lines read by the file line rules, records written with CR LF, a named output written beside
// its target and put in place only by finish_output().
#pragma once

#include <cstdint>
#include <string>

#include "recio/units.h"

namespace mv5::front {

// Connect unit to the named file for reading, or to standard input for "-": 0, or an errno.
[[nodiscard]] int connect_input(recio::FileUnit& unit, const std::string& name);
// Connect unit for writing: a named file through a temporary file beside it, or standard output
// for "-": 0, or an errno.
[[nodiscard]] int connect_output(recio::FileUnit& unit, const std::string& name);
// Put out what was written and put a named file in place: 0, or an errno. A unit that is not
// finished leaves its named file as it was when it dies.
[[nodiscard]] int finish_output(recio::FileUnit& unit);

// The size of the regular file a connected input reads, or -1 when it has none (a pipe).
std::int64_t input_size(const recio::FileUnit& unit);
// Bytes read from a connected input so far.
std::uint64_t input_offset(const recio::FileUnit& unit);
// The number of the line last read from a connected input.
std::uint64_t input_line(const recio::FileUnit& unit);

// Whether a path names an existing regular file (links followed).
bool regular_file_exists(const std::string& path);
// The identity of the regular file open on fd, or an invalid one for anything else.
recio::FileId regular_file_id(int fd);

}  // namespace mv5::front
