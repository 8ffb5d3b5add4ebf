#include <unistd.h>

#include <memory>
#include <string>

#include "format.h"
#include "front/common/messages.h"
#include "front/dialogue/dialogue.h"
#include "recio/layout.h"
#include "recio/safe_file.h"
#include "recio/transfer.h"
#include "run/records.h"
#include "run/start.h"

namespace mv5::dialogue {

using recio::Direction;
using recio::Layout;
using recio::ReadTransfer;
using recio::WriteTransfer;
using run::RunContext;

namespace {
const Layout kBlankPair("(1X,/)");
const Layout kBlank("(1X)");
const Layout kTitle("(10X,'" + std::string(kProgramTitle) + "',//)");
const Layout kDirectionPrompt("(1X,'Encode or Decode (\"E\" or \"D\") a file:')");
const Layout kDirectionAnswer("(A1)");
const Layout kEncodeInput("(1X,'Enter the INPUT File to be ENCODED -----',/,1X)");
const Layout kEncodeOutput("(1X,'Enter the OUTPUT file for the CODE -----',/,1X)");
const Layout kDecodeInput("(1X,'Enter the INPUT File to be DECODED -----',/,1X)");
const Layout kDecodeOutput("(1X,'Enter the OUTPUT file for plain TEXT ---',/,1X)");
const Layout kClosing("(2X,/,5X,'*** End of Program MARVESK5 ***',/)");

// For layouts without values. A failed write is handed to units.require() as the console's
// failure.
void write(Units& units, const Layout& layout) {
  units.require(WriteTransfer(units.console(), layout).end(), Units::kConsole);
}

void direction_step(RunContext& ctx, Units& units) {
  write(units, kBlank);
  // Asks until the answer is E or D. A1 takes one character, so "encode" counts as 'e' and is
  // folded to 'E', while "x" brings the prompt again.
  for (;;) {
    write(units, kDirectionPrompt);
    units.require(ReadTransfer(units.console(), kDirectionAnswer).chars(&ctx.MODE, 1).end(),
                  Units::kConsole);
    if (ctx.MODE == 'e') ctx.MODE = 'E';
    if (ctx.MODE == 'd') ctx.MODE = 'D';
    if (ctx.MODE == 'E' || ctx.MODE == 'D') return;
  }
}

void files_step(RunContext& ctx, Units& units) {
  // Each prompt goes out before the connect it belongs to, and the input is connected before the
  // output is asked for. The two branches differ in their blank lines, so merging them would
  // change what the console shows.
  write(units, kBlankPair);
  if (ctx.MODE == 'E') {
    write(units, kEncodeInput);
    (void)units.connect(Units::kInput, "  ", Direction::kRead);
    write(units, kBlank);
    write(units, kEncodeOutput);
  } else {
    write(units, kBlank);
    write(units, kDecodeInput);
    (void)units.connect(Units::kInput, "  ", Direction::kRead);
    write(units, kBlank);
    write(units, kDecodeOutput);
  }
  (void)units.connect(Units::kOutput, "  ", Direction::kWrite);
}

}  // namespace

void ConsoleNotices::notice(cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) {
  units_.diagnostic({cipher::notice_text(n)});
  // This notice alone gets a second line, because the two numbers belong to it.
  if (n == cipher::Notice::kRandj1ZeroSeed) {
    units_.diagnostic({"*        JTEMP=", JTEMP, "  JSIZE=", JSIZE});
  }
}

namespace {

// The record loop's plan: the input unit's lines into the output unit, echoed on the console.
run::LoopPlan loop_plan(Units& units) {
  recio::FileUnit& in = units.file(Units::kInput);
  recio::FileUnit& out = units.file(Units::kOutput);
  run::LoopPlan plan = run::plan_of(in, out, &units.console(), in.file_lines());
  plan.in.file = in.input_bytes();
  plan.out.buffer = out.output_buffer();
  plan.out.placed = out.placed();
  return plan;
}

}  // namespace

void run_dialogue(RunContext& ctx, Units& units) {
  write(units, kBlankPair);
  write(units, kTitle);
  config_step(ctx, units);
  key_step(ctx, units);
  direction_step(ctx, units);
  files_step(ctx, units);
  const run::RunStart start = run::start_run(ctx);
  header_step(start, units);

  ConsoleNotices notices(units);
  run::LoopOptions options;
  options.input_size = units.input_size(Units::kInput);  // small files are not worth threads
  run::LoopResult r = run::record_loop(ctx, loop_plan(units), notices, options);
  if (!r.io.ok()) units.error_report(r.io, r.on_output ? Units::kOutput : Units::kInput);

  // The output is put in place before the closing message: a write that fails at the last
  // flush or at the replacement then ends with the error report alone, never after a message
  // that announces the normal end. On success the console shows the same either way.
  units.require_console();
  units.close(Units::kOutput);
  units.close(Units::kInput);
  write(units, kClosing);
  ctx.bank.wipe();
  units.stop();
}

int dialogue_main() {
  // Installed before any file of the run is connected, so that the handlers are in place by the
  // time an output exists.
  recio::install_cleanup_handlers();
  // A closed standard stream was taken by /dev/null, the wrong way round, at the start of main.
  const int keyboard_fd = recio::standard_descriptor_closed(STDIN_FILENO) ? -1 : STDIN_FILENO;
  // A closed stream is passed on as descriptor -1, on which reads and writes fail, so /dev/null is
  // not mistaken for a working console.
  const int screen_fd = recio::standard_descriptor_closed(STDOUT_FILENO) ? -1 : STDOUT_FILENO;
  recio::FdSource keyboard(keyboard_fd);
  recio::FdSink screen(screen_fd);
  recio::Console console(keyboard, screen);
  Units units(console);
  auto ctx = std::make_unique<RunContext>();
  try {
    run_dialogue(*ctx, units);
  } catch (const front::Exit& end) {
    // run_dialogue() does not return, so this is the only way to a status and nothing has to
    // follow the try block. Other exceptions pass through to the caller.
    return end.status;
  }
}

}  // namespace mv5::dialogue
