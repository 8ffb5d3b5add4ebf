/*
 * Serves coded records beside the inline reader: odd lines go to the layout interpreter through a
 * one-line source, and records are written as count field, then characters.
 */
#include "run/record_format.h"

#include <cstring>

#include "files/coded_file.h"
#include "recio/transfer.h"

namespace mv5::run::fastrec {

recio::IoResult read_coded_by_interpreter(std::string_view line, unsigned char* LINE,
                                          std::int16_t& NCHAR) {
  recio::OneLineSource one(line);
  return files::read_coded_record(one, LINE, NCHAR);
}

int format_coded(const unsigned char* LINE, std::int16_t NCHAR, char* out) {
  if (NCHAR < 0 || NCHAR > kLineSize) return -1;
  count_field(NCHAR, out);
  std::memcpy(out + 3, LINE, static_cast<std::size_t>(NCHAR));
  // NCHAR 0 gives the count field alone, length 3.
  return 3 + NCHAR;
}

}  // namespace mv5::run::fastrec
