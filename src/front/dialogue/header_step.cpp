/*
 * Writes the header of the output, or reads that of the input and judges it against this run's
 * version and hash count. The run start decides which; with neither flag set nothing happens. Each
 * transfer passes through units.require, so a failure leaves by exception, and a header that does
 * not match is explained on the console before units.stop ends the run.
 */
#include <string_view>

#include "files/coded_file.h"
#include "format.h"
#include "front/dialogue/dialogue.h"
#include "recio/layout.h"

namespace mv5::dialogue {

using recio::Layout;
using recio::WriteTransfer;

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

void header_step(const run::RunStart& start, Units& units) {
  recio::Console& con = units.console();
  if (start.writes_header) {
    // The count is tested before write_header, so one too wide for the 3 header columns is
    // explained on the console and no header is written.
    if (!start.hash_fits) {
      units.require(WriteTransfer(con, kHashTooLow).integer(start.NHASH).end(), Units::kConsole);
      units.require(WriteTransfer(con, kHashTooLowHint).end(), Units::kConsole);
      // The status is passed because stop with neither text nor status would end the run with 0.
      units.stop({}, kExitStop);
    }
    units.require(files::write_header(units.sink(Units::kOutput), start.NHASH), Units::kOutput);
    return;
  }
  if (!start.reads_header) return;
  char VERIN[21];
  std::int32_t HASHIN = 0;
  units.require(files::read_header(units.source(Units::kInput), VERIN, HASHIN), Units::kInput);
  switch (start.verdict(VERIN, HASHIN)) {
    case files::HeaderVerdict::kOk:
      return;
    case files::HeaderVerdict::kOtherVersion:
      units.require(WriteTransfer(con, kBadVersion1).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadVersion2).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadVersion3).chars(VERSION).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadVersion4).chars(std::string_view(VERIN, 21)).end(),
                    Units::kConsole);
      // stop does not return, so the case needs no break. With a text and no status it abandons
      // the output and exits with 1.
      units.stop("410");
    case files::HeaderVerdict::kOtherHash:
      units.require(WriteTransfer(con, kBadHash1).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadHash2).integer(HASHIN).end(), Units::kConsole);
      units.require(WriteTransfer(con, kBadHash3).integer(start.NHASH).end(), Units::kConsole);
      units.stop("409");
  }
}

}  // namespace mv5::dialogue
