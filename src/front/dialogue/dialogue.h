// The classic interactive dialogue of marvesk5: banner, configuration, keys, direction, files,
// header, records and wrap-up on the console, byte for byte as the program has always shown
// them. The core hands back values; each step here words them and decides where the run stops.
#pragma once

#include <cstdint>

#include "cipher/notice.h"
#include "front/dialogue/units.h"
#include "run/context.h"
#include "run/start.h"

namespace mv5::dialogue {

// Notices of the keystream as diagnostic lines on the console.
class ConsoleNotices final : public cipher::NoticeSink {
 public:
  explicit ConsoleNotices(Units& units) : units_(units) {}
  void notice(cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override;

 private:
  Units& units_;
};

// Read and echo the ten lines of CONFIG.MV5, stop with "99" when the file is missing or
// unusable, then pause.
void config_step(run::RunContext& ctx, Units& units);

// Keys from the keyboard when KEYFIL is 'N', else from a key file; the "KEYS FOUND=" line;
// refusal of a bank that is too large or too small to draw from.
void key_step(run::RunContext& ctx, Units& units);

// When the coded file has a header: write it (encoding), refusing a hash count that does not
// fit it, or read and test it (decoding), stopping with "410" for another version and "409" for
// another hash count.
void header_step(const run::RunStart& start, Units& units);

// Carry one run through banner, configuration, keys, direction, files, header, records and
// wrap-up. Never returns: every run ends by throwing front::Exit.
[[noreturn]] void run_dialogue(run::RunContext& ctx, Units& units);

// The classic program on the process's own console (standard input and output): the exit status.
int dialogue_main();

}  // namespace mv5::dialogue
