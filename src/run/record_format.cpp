#include "run/record_format.h"

#include <cstring>

#include "files/coded_file.h"
#include "recio/transfer.h"

namespace mv5::run::fastrec {

namespace {

// What a column of a count field stands for: a digit its value, a blank 0, anything else -1.
struct FieldDigits {
  std::int8_t of[256];
};

constexpr FieldDigits field_digits() {
  FieldDigits t{};
  for (int c = 0; c < 256; ++c) t.of[c] = -1;
  t.of[static_cast<unsigned char>(' ')] = 0;
  for (int d = 0; d <= 9; ++d) t.of['0' + d] = static_cast<std::int8_t>(d);
  return t;
}

constexpr FieldDigits kFieldDigits = field_digits();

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

constexpr CountFields kCountFields = count_fields();

}  // namespace

std::int16_t read_plain(std::string_view line, unsigned char* LINE) {
  const std::size_t n = line.size() < kPlainColumns ? line.size() : kPlainColumns;
  // Blanks over all 80 columns first, a fixed size that needs no call, then the line.
  std::memset(LINE, ' ', kPlainColumns);
  std::memcpy(LINE, line.data(), n);
  // The columns after the line's end are blanks, so trimming from the line's end is trimming
  // from column 80.
  std::size_t last = n;
  while (last > 0 && LINE[last - 1] == ' ') --last;
  return static_cast<std::int16_t>(last);
}

recio::IoResult read_coded(std::string_view line, unsigned char* LINE, std::int16_t& NCHAR) {
  // Three columns of digits and blanks, blanks standing for zeros wherever they are: the count
  // as the encoder writes it, and the common case. Anything else, a sign, a comma, a tab, a line
  // shorter than its count field, goes to the interpreter, which knows every rule of the field.
  int count = -1;
  if (line.size() >= 3) {
    const int d0 = kFieldDigits.of[static_cast<unsigned char>(line[0])];
    const int d1 = kFieldDigits.of[static_cast<unsigned char>(line[1])];
    const int d2 = kFieldDigits.of[static_cast<unsigned char>(line[2])];
    if ((d0 | d1 | d2) >= 0) count = d0 * 100 + d1 * 10 + d2;
  }
  if (count < 0) {
    recio::OneLineSource one(line);
    return files::read_coded_record(one, LINE, NCHAR);
  }
  if (count > kLineSize) return recio::IoResult::Format(recio::kErrCountTooLarge);
  NCHAR = static_cast<std::int16_t>(count);
  const std::size_t have = line.size() > 3 ? line.size() - 3 : 0;
  const std::size_t n =
      have < static_cast<std::size_t>(count) ? have : static_cast<std::size_t>(count);
  if (n > 0) std::memcpy(LINE, line.data() + 3, n);
  if (n < static_cast<std::size_t>(count)) {
    std::memset(LINE + n, ' ', static_cast<std::size_t>(count) - n);
  }
  return recio::IoResult::Ok();
}

void count_field(std::int16_t NCHAR, char* out) { std::memcpy(out, kCountFields.of[NCHAR], 3); }

int format_coded(const unsigned char* LINE, std::int16_t NCHAR, char* out) {
  if (NCHAR < 0 || NCHAR > kLineSize) return -1;
  count_field(NCHAR, out);
  std::memcpy(out + 3, LINE, static_cast<std::size_t>(NCHAR));
  return 3 + NCHAR;
}

}  // namespace mv5::run::fastrec
