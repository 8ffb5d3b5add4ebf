// Plain text records: the first 80 characters of a line, trailing blanks dropped.
#pragma once

#include <cstdint>

#include "recio/transfer.h"

namespace mv5::files {

// Read a plain line into LINE(1..80) and set NCHAR to the position of its last non-blank (code
// 32 only counts as a blank).
[[nodiscard]] recio::IoResult read_plain_record(recio::RecordSource& source, unsigned char* LINE,
                                                std::int16_t& NCHAR);
// Write LINE(1..NCHAR) as one line of exactly NCHAR characters (empty when NCHAR <= 0).
[[nodiscard]] recio::IoResult write_plain_record(recio::RecordSink& sink, const unsigned char* LINE,
                                                 std::int16_t NCHAR);

}  // namespace mv5::files
