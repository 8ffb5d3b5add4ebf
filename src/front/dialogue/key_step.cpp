/*
 * Fills the run's key bank from the keyboard or from a key file, then shows the count and refuses
 * a bank too small to draw from. Both ways start by setting the count to zero and leave the keys
 * in ctx.bank. Refusals and read errors end the run by an exception, so a normal return means the
 * bank can be used.
 */
#include <string>

#include "files/keys.h"
#include "format.h"
#include "front/dialogue/dialogue.h"
#include "recio/layout.h"

namespace mv5::dialogue {

using recio::IoResult;
using recio::Layout;
using recio::WriteTransfer;

namespace {

const Layout kPrompt1("(1X,'Enter KEYS (a minimum of 4) one per line')");
const Layout kPrompt2("(1X,'---------> to TERMINATE enter a ZERO (0)')");
const Layout kRuler1("(1X,'123456789A')");
const Layout kRuler2("(1X,'+........+')");
const Layout kTooFewTyped("(1X,'AT LEAST 4 KEYS MUST BE ENTERED; ADD MORE')");
const Layout kFilePrompt("(1X,'Enter Key FILE Name below ---',/)");
const Layout kKeysFound("(1X,/,1X,'KEYS FOUND=',I4)");
const Layout kRefusal("(1X,'*** ',A)");

// The status is passed explicitly because stop() takes an empty text with a negative status as a
// normal end, which would keep the output.
[[noreturn]] void refuse(Units& units, const std::string& text) {
  units.require(WriteTransfer(units.console(), kRefusal).chars(text).end(), Units::kConsole);
  units.stop({}, kExitStop);
}

void keys_from_keyboard(run::RunContext& ctx, Units& units) {
  recio::Console& con = units.console();
  cipher::KeyBank& bank = ctx.bank;
  bank.NSIZE = 0;
  units.require(WriteTransfer(con, kPrompt1).end(), Units::kConsole);
  units.require(WriteTransfer(con, kPrompt2).end(), Units::kConsole);
  units.require(WriteTransfer(con, kRuler1).end(), Units::kConsole);
  units.require(WriteTransfer(con, kRuler2).end(), Units::kConsole);
  for (;;) {
    std::int32_t value = 0;
    IoResult r = files::read_key(con, value);
    if (r.at_end()) {
      // The end of console input stands for the zero; with too few keys asking again could
      // never succeed.
      if (bank.NSIZE >= kMinTypedKeys) return;
      units.error_report(r, Units::kConsole);
    }
    units.require(r, Units::kConsole);
    // Zero and negative values both end the entry; neither is stored.
    if (value > 0) {
      // Tested before storing, so a full bank is refused only when one more key arrives, and a
      // closing zero is still accepted.
      if (bank.NSIZE == kMaxKeys) refuse(units, files::too_many_keys_text());
      // The count is raised first, so keys start at index 1 and NSIZE is also the index of the
      // last one.
      bank.KEYS[++bank.NSIZE] = value;
      continue;
    }
    if (bank.NSIZE >= kMinTypedKeys) return;
    // The keys typed so far stay in the bank, and the loop goes on adding to them.
    units.require(WriteTransfer(con, kTooFewTyped).end(), Units::kConsole);
  }
}

void keys_from_file(run::RunContext& ctx, Units& units) {
  ctx.bank.NSIZE = 0;
  units.require(WriteTransfer(units.console(), kFilePrompt).end(), Units::kConsole);
  (void)units.connect(Units::kKeyFile, "  ", recio::Direction::kRead);
  files::KeyFileResult r = files::read_key_file(units.source(Units::kKeyFile), ctx.bank);
  // The size and count refusals come before the general check of r.io, so each gets its own
  // wording whatever state the read ended in.
  if (units.over_limit(Units::kKeyFile)) refuse(units, files::key_file_too_large_text());
  if (r.too_many) refuse(units, files::too_many_keys_text());
  units.require(r.io, Units::kKeyFile);
  units.close(Units::kKeyFile);
}

}  // namespace

void key_step(run::RunContext& ctx, Units& units) {
  if (ctx.cfg.KEYFIL == 'N') {
    keys_from_keyboard(ctx, units);
  } else {
    keys_from_file(ctx, units);
  }
  units.require(WriteTransfer(units.console(), kKeysFound).integer(ctx.bank.NSIZE).end(),
                Units::kConsole);
  // Applies to both sources, and comes after the count is shown so that the user sees the number
  // being refused.
  if (ctx.bank.NSIZE < kMinDrawKeys) refuse(units, files::too_few_keys_text(ctx.bank.NSIZE));
}

}  // namespace mv5::dialogue
