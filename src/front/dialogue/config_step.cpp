/*
 * Reads the configuration line by line into the run context, echoing each line to the console as
 * it goes, then tests the values as a whole and derives the range from them. Each failure prints
 * its own text and leaves through a Units call that throws, so later steps can count on a
 * complete, tested configuration.
 */
#include <vector>

#include "files/config.h"
#include "front/dialogue/dialogue.h"
#include "recio/layout.h"
#include "recio/safe_file.h"

namespace mv5::dialogue {

using recio::Layout;
using recio::WriteTransfer;

namespace {
const Layout kBlankPair("(1X,/)");
const Layout kMissing1("(5X,'*** PROBLEM MISSING \"config.mv5\" CANNOT CONTINUE')");
const Layout kMissing2("(5X,'    PLEASE EXECUTE \"mvsetup5\" TO CONTINUE')");
const Layout kMissing3("(5X,'    SESSION ABORTED',//)");
const Layout kProblem("(5X,'*** PROBLEM IN \"config.mv5\" LINE',I3,': ',A)");
const Layout kTooLarge("(5X,'*** PROBLEM IN \"config.mv5\": ',A)");
const Layout kProblemHint("(5X,'    PLEASE EXECUTE \"mvsetup5\" TO WRITE A GOOD FILE')");
}  // namespace

void config_step(run::RunContext& ctx, Units& units) {
  recio::Console& con = units.console();
  recio::IoResult opened =
      units.connect(Units::kConfig, recio::find_config_file(), recio::Direction::kRead);
  if (!opened.ok()) {
    units.require(WriteTransfer(con, kMissing1).end(), Units::kConsole);
    units.require(WriteTransfer(con, kMissing2).end(), Units::kConsole);
    units.require(WriteTransfer(con, kMissing3).end(), Units::kConsole);
    // stop() throws, so the reading loop is not reached without an open file.
    units.stop("99");
  }
  for (int n = 1; n <= files::kConfigLines; ++n) {
    recio::IoResult r =
        files::read_config_line(n, units.source(Units::kConfig), ctx.cfg, ctx.REMARK);
    // Asked before r is examined, so that a file over the limit gets its own message and hint
    // instead of the general error report.
    if (units.over_limit(Units::kConfig)) {
      units.require(WriteTransfer(con, kTooLarge).chars(files::config_too_large_text()).end(),
                    Units::kConsole);
      units.require(WriteTransfer(con, kProblemHint).end(), Units::kConsole);
      units.stop("99");
    }
    units.require(r, Units::kConfig);
    // Echoing inside the loop leaves the lines before a bad one on the screen, which shows how far
    // the reading got.
    units.require(files::echo_config_line(n, con, ctx.cfg, ctx.REMARK), Units::kConsole);
  }
  units.close(Units::kConfig);
  std::vector<files::ConfigProblem> problems = files::config_problems(ctx.cfg);
  if (!problems.empty()) {
    // All problems are listed before the stop, so one run shows everything to be corrected.
    for (const files::ConfigProblem& p : problems) {
      units.require(WriteTransfer(con, kProblem).integer(p.line).chars(p.text).end(),
                    Units::kConsole);
    }
    units.require(WriteTransfer(con, kProblemHint).end(), Units::kConsole);
    units.stop("99");
  }
  // Done only once the values have passed the tests.
  files::derive_range(ctx.cfg);
  units.require(WriteTransfer(con, kBlankPair).end(), Units::kConsole);
  units.pause();
  units.require(WriteTransfer(con, kBlankPair).end(), Units::kConsole);
}

}  // namespace mv5::dialogue
