/*
 * Moves one plain line between a record source or sink and the caller's array, trimming blanks on
 * reading only.
 */
#include "files/plain_text.h"

#include "format.h"
#include "recio/layout.h"

namespace mv5::files {

using recio::IoResult;
using recio::Layout;

namespace {
const Layout kPlain("(512A1)");
}

IoResult read_plain_record(recio::RecordSource& source, unsigned char* LINE, std::int16_t& NCHAR) {
  IoResult r = recio::ReadTransfer(source, kPlain).list(LINE, kPlainColumns).end();
  if (!r.ok()) return r;
  // "AB" followed by 78 blanks gives 2, all blanks give 0; a failed read has already returned with
  // NCHAR untouched.
  int n = kPlainColumns;
  while (n >= 1 && LINE[n - 1] == ' ') --n;
  NCHAR = static_cast<std::int16_t>(n);
  return r;
}

IoResult write_plain_record(recio::RecordSink& sink, const unsigned char* LINE,
                            std::int16_t NCHAR) {
  return recio::WriteTransfer(sink, kPlain).list(LINE, NCHAR > 0 ? NCHAR : 0).end();
}

}  // namespace mv5::files
