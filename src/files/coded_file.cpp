#include "files/coded_file.h"

#include <cstring>

#include "format.h"
#include "recio/layout.h"

namespace mv5::files {

using recio::IoResult;
using recio::Layout;
using recio::ReadTransfer;
using recio::WriteTransfer;

namespace {
const Layout kHeaderWrite("(1X,'$MARVESK5 V6.2 APR-86;  HASHED=',I3,'  $END HEADER')");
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
  if (std::memcmp(VERIN, VERSION.data(), VERSION.size()) != 0) return HeaderVerdict::kOtherVersion;
  if (hash_checked && HASHIN != NHASH) return HeaderVerdict::kOtherHash;
  return HeaderVerdict::kOk;
}

}  // namespace mv5::files

#include "recio/units.h"

namespace mv5::files {

namespace {
const Layout kBadVersion1("(1X,//,5X,'FATAL ERROR: cannot decode,not of Marvesk5')");
const Layout kBadVersion2("(5X,'----- This file never encoded by Marvesk5')");
const Layout kBadVersion3("(5X,'Correct VERSION should be: ',A21)");
const Layout kBadVersion4("(5X,'Incorrect file VERSION is: ',A21)");
const Layout kBadHash1("(1X,//,5X,'FATAL ERROR: KEY does not match coded file')");
const Layout kBadHash2("(5X,'Incorrect File Hash count is: ',I3)");
const Layout kBadHash3("(5X,'Correct Hash count should be: ',I3)");
const Layout kHashTooLow("(1X,'*** HASH COUNT',I12,' DOES NOT FIT THE 3 COLUMNS OF THE HEADER')");
const Layout kHashTooLowHint("(1X,'    USE POSITIVE KEYS, OR SET LINE 6 OF \"config.mv5\" TO N')");
}  // namespace

void header_step(char MODE, char HEADER, char HASHCK, std::int32_t NHASH, recio::Units& units) {
  using recio::Units;
  if (HEADER != 'Y') return;
  recio::Console& con = units.console();
  if (MODE == 'E') {
    if (!hash_fits_header(NHASH)) {
      units.require(WriteTransfer(con, kHashTooLow).integer(NHASH).end(), Units::kConsole);
      units.require(WriteTransfer(con, kHashTooLowHint).end(), Units::kConsole);
      units.stop({}, kExitStop);
    }
    units.require(write_header(units.sink(Units::kOutput), NHASH), Units::kOutput);
    return;
  }
  char VERIN[21];
  std::int32_t HASHIN = 0;
  units.require(read_header(units.source(Units::kInput), VERIN, HASHIN), Units::kInput);
  switch (check_header(VERIN, HASHIN, NHASH, HASHCK == 'Y')) {
    case HeaderVerdict::kOk:
      return;
    case HeaderVerdict::kOtherVersion:
      units.require(WriteTransfer(con, kBadVersion1).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadVersion2).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadVersion3).chars(VERSION).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadVersion4).chars(std::string_view(VERIN, 21)).end(),
                    Units::kConsole);
      units.stop("410");
    case HeaderVerdict::kOtherHash:
      units.require(WriteTransfer(con, kBadHash1).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadHash2).integer(HASHIN).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadHash3).integer(NHASH).end(), Units::kConsole);
      units.stop("409");
  }
}

}  // namespace mv5::files
