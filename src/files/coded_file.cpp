/*
 * Writes and reads the header line through two fixed layouts that must agree column for column,
 * then judges the fields read against VERSION and the caller's hash count.
 */
#include "files/coded_file.h"

#include <cstring>
#include <string>

#include "format.h"
#include "recio/layout.h"

namespace mv5::files {

using recio::IoResult;
using recio::Layout;
using recio::ReadTransfer;
using recio::WriteTransfer;

namespace {
// The tag has no apostrophe, so it stands in the layout's literal as it is.
const Layout kHeaderWrite("(1X,'" + std::string(VERSION) + ";  HASHED=',I3,'  $END HEADER')");
// 10X passes over ";  HASHED=" and 13X over the end mark, so neither text is compared; 1 + 21 + 10
// + 3 + 13 gives the 48 columns.
const Layout kHeaderRead("(1X,A21,10X,I3,13X)");
}  // namespace

IoResult write_header(recio::RecordSink& sink, std::int32_t NHASH) {
  return WriteTransfer(sink, kHeaderWrite).integer(NHASH).end();
}

IoResult read_header(recio::RecordSource& source, char VERIN[21], std::int32_t& HASHIN) {
  return ReadTransfer(source, kHeaderRead).chars(VERIN, 21).integer(HASHIN).end();
}

HeaderVerdict check_header(const char VERIN[21], std::int32_t HASHIN, std::int32_t NHASH,
                           bool hash_checked) {
  // VERIN carries no terminating null, so the comparison goes by length.
  if (std::memcmp(VERIN, VERSION.data(), VERSION.size()) != 0) return HeaderVerdict::kOtherVersion;
  if (hash_checked && HASHIN != NHASH) return HeaderVerdict::kOtherHash;
  return HeaderVerdict::kOk;
}

}  // namespace mv5::files
