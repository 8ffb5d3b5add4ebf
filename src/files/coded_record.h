// Coded records, one per line: a count of NCHAR in columns 1-3, right-aligned, then
// LINE(1..NCHAR). Two forms of the record codec live here side by side.
//
// The interpreter form, write_coded_record() and read_coded_record(), works through the layout
// "(I3,512A1)" and is the definition of the record. The inline form (namespace fast) works the
// two record layouts that run once per line, "(I3,512A1)" and, for the plain record that the
// coded one stands for, "(512A1)" (defined in files/plain_text.h), directly on a line's bytes:
// no layout walk, no call per character. It gives the same records and the same results, and
// hands every line it does not cover to the interpreter form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format.h"
#include "recio/errors.h"
#include "recio/transfer.h"

namespace mv5::files {

// Write a coded record: NCHAR in three columns, then LINE(1..NCHAR).
[[nodiscard]] recio::IoResult write_coded_record(recio::RecordSink& sink, const unsigned char* LINE,
                                                 std::int16_t NCHAR);
// Read a coded record: the count, then that many characters (blanks beyond a short line). A
// count of 0 or below reads no characters; one above 512 is an error (kErrCountTooLarge).
[[nodiscard]] recio::IoResult read_coded_record(recio::RecordSource& source, unsigned char* LINE,
                                                std::int16_t& NCHAR);

}  // namespace mv5::files

namespace mv5::files::fast {

namespace detail {

// What a column of a count field stands for: a digit its value, a blank 0, anything else
// kNotADigit.
inline constexpr std::uint8_t kNotADigit = 0xFF;

struct FieldDigits {
  std::uint8_t of[256];
};

constexpr FieldDigits field_digits() {
  FieldDigits t{};
  for (int c = 0; c < 256; ++c) t.of[c] = kNotADigit;
  t.of[static_cast<unsigned char>(' ')] = 0;
  for (int d = 0; d <= 9; ++d) t.of['0' + d] = static_cast<std::uint8_t>(d);
  return t;
}

inline constexpr FieldDigits kFieldDigits = field_digits();

// The I3 field of every count 0..512, right-aligned with leading blanks.
struct CountFields {
  char of[kLineSize + 1][3];
};

constexpr CountFields count_fields() {
  CountFields t{};
  for (int n = 0; n <= kLineSize; ++n) {
    t.of[n][0] = n >= 100 ? static_cast<char>('0' + n / 100) : ' ';
    t.of[n][1] = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    t.of[n][2] = static_cast<char>('0' + n % 10);
  }
  return t;
}

inline constexpr CountFields kCountFields = count_fields();

// n bytes from `from` to `to` (apart), in pieces of a fixed size that the compiler makes single
// moves of, the last piece overlapping the one before: a record's few dozen bytes without the
// start-up cost of a string instruction or a call.
inline void copy_bytes(unsigned char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(from[i]);
  }
}

}  // namespace detail

// The routines below run once per record and are inline, so that the record loops pay no call
// for them.

// A plain record as "(512A1)" reads it into LINE(1..80): the line's first 80 characters, blanks
// beyond its end; returns NCHAR, the position of the last character other than a blank.
inline std::int16_t read_plain(std::string_view line, unsigned char* LINE) {
  const std::size_t n = line.size() < kPlainColumns ? line.size() : kPlainColumns;
  // Blanks over all 80 columns first, a fixed size that needs no call, then the line.
  std::memset(LINE, ' ', kPlainColumns);
  detail::copy_bytes(LINE, line.data(), n);
  // The columns after the line's end are blanks, so trimming from the line's end is trimming
  // from column 80.
  std::size_t last = n;
  while (last > 0 && LINE[last - 1] == ' ') --last;
  return static_cast<std::int16_t>(last);
}

// read_plain()'s NCHAR alone, without the record: the line's first 80 columns less trailing
// blanks.
inline std::int16_t plain_length(std::string_view line) {
  std::size_t last = line.size() < kPlainColumns ? line.size() : kPlainColumns;
  while (last > 0 && line[last - 1] == ' ') --last;
  return static_cast<std::int16_t>(last);
}

// read_coded() for what it does not read itself, through the layout interpreter.
[[nodiscard]] recio::IoResult read_coded_by_interpreter(std::string_view line, unsigned char* LINE,
                                                        std::int16_t& NCHAR);

// A coded record as "(I3,512A1)" reads it: the count from columns 1-3 into NCHAR, then
// LINE(1..NCHAR) from columns 4 on, blanks beyond the line's end. A count above 512 is the error
// kErrCountTooLarge and leaves NCHAR as it was; a line shorter than three columns, or a count
// field other than digits and blanks, is read by the interpreter, with its errors.
[[nodiscard]] inline recio::IoResult read_coded(std::string_view line, unsigned char* LINE,
                                                std::int16_t& NCHAR) {
  // Three columns of digits and blanks, blanks standing for zeros wherever they are: the count
  // as the encoder writes it, and the common case. Anything else, a sign, a comma, a tab, a line
  // shorter than its count field, goes to the interpreter, which knows every rule of the field.
  int count = -1;
  if (line.size() >= 3) {
    const unsigned d0 = detail::kFieldDigits.of[static_cast<unsigned char>(line[0])];
    const unsigned d1 = detail::kFieldDigits.of[static_cast<unsigned char>(line[1])];
    const unsigned d2 = detail::kFieldDigits.of[static_cast<unsigned char>(line[2])];
    if ((d0 | d1 | d2) <= 15) count = static_cast<int>(d0 * 100 + d1 * 10 + d2);
  }
  if (count < 0) return read_coded_by_interpreter(line, LINE, NCHAR);
  if (count > kLineSize) return recio::IoResult::Format(recio::kErrCountTooLarge);
  NCHAR = static_cast<std::int16_t>(count);
  const std::size_t have = line.size() > 3 ? line.size() - 3 : 0;
  const std::size_t n =
      have < static_cast<std::size_t>(count) ? have : static_cast<std::size_t>(count);
  detail::copy_bytes(LINE, line.data() + 3, n);
  if (n < static_cast<std::size_t>(count)) {
    std::memset(LINE + n, ' ', static_cast<std::size_t>(count) - n);
  }
  return recio::IoResult::Ok();
}

// read_coded()'s result and NCHAR alone: the characters are not copied, except by the
// interpreter, for a count field that only it reads (LINE as read_coded() takes it).
[[nodiscard]] inline recio::IoResult read_coded_count(std::string_view line, unsigned char* LINE,
                                                      std::int16_t& NCHAR) {
  int count = -1;
  if (line.size() >= 3) {
    const unsigned d0 = detail::kFieldDigits.of[static_cast<unsigned char>(line[0])];
    const unsigned d1 = detail::kFieldDigits.of[static_cast<unsigned char>(line[1])];
    const unsigned d2 = detail::kFieldDigits.of[static_cast<unsigned char>(line[2])];
    if ((d0 | d1 | d2) <= 15) count = static_cast<int>(d0 * 100 + d1 * 10 + d2);
  }
  if (count < 0) return read_coded_by_interpreter(line, LINE, NCHAR);
  if (count > kLineSize) return recio::IoResult::Format(recio::kErrCountTooLarge);
  NCHAR = static_cast<std::int16_t>(count);
  return recio::IoResult::Ok();
}

// A coded record as "(I3,512A1)" writes it: NCHAR right-aligned in columns 1-3, then
// LINE(1..NCHAR). `out` holds at least 3 + 512 bytes. Returns the record's length, or -1 for a
// count outside 0..512, which the interpreter writes.
int format_coded(const unsigned char* LINE, std::int16_t NCHAR, char* out);

// The count field alone, for NCHAR in 0..512: columns 1-3 of the coded record.
inline void count_field(std::int16_t NCHAR, char* out) {
  std::memcpy(out, detail::kCountFields.of[NCHAR], 3);
}

// Room for the longest record of either layout, and for an echo: carriage-control column and
// 512 characters.
inline constexpr int kRecordRoom = 3 + kLineSize + 1;

}  // namespace mv5::files::fast
