// The two record layouts that run once per line, "(512A1)" and "(I3,512A1)", worked directly on
// a line's bytes: no layout walk, no call per character. The layout interpreter
// (files/plain_text.cpp, files/coded_file.cpp) stays their definition; these give the same
// records and the same results, and hand every line they do not cover to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "format.h"
#include "recio/errors.h"

namespace mv5::run::fastrec {

// A plain record as "(512A1)" reads it into LINE(1..80): the line's first 80 characters, blanks
// beyond its end; returns NCHAR, the position of the last character other than a blank.
std::int16_t read_plain(std::string_view line, unsigned char* LINE);

// A coded record as "(I3,512A1)" reads it: the count from columns 1-3 into NCHAR, then
// LINE(1..NCHAR) from columns 4 on, blanks beyond the line's end. A count above 512 is the error
// kErrCountTooLarge and leaves NCHAR as it was; a line shorter than three columns, or a count
// field other than digits and blanks, is read by the interpreter, with its errors.
[[nodiscard]] recio::IoResult read_coded(std::string_view line, unsigned char* LINE,
                                         std::int16_t& NCHAR);

// A coded record as "(I3,512A1)" writes it: NCHAR right-aligned in columns 1-3, then
// LINE(1..NCHAR). `out` holds at least 3 + 512 bytes. Returns the record's length, or -1 for a
// count outside 0..512, which the interpreter writes.
int format_coded(const unsigned char* LINE, std::int16_t NCHAR, char* out);

// The count field alone, for NCHAR in 0..512: columns 1-3 of the coded record.
void count_field(std::int16_t NCHAR, char* out);

// Room for the longest record of either layout, and for an echo: carriage-control column and
// 512 characters.
inline constexpr int kRecordRoom = 3 + kLineSize + 1;

}  // namespace mv5::run::fastrec
