// The run driver: one encoding or one decoding of one file, from the banner to the stop.
#pragma once

#include "cipher/notice.h"
#include "recio/units.h"
#include "run/context.h"

namespace mv5::run {

// Notices of the keystream as diagnostic lines on the console.
class ConsoleNotices final : public cipher::NoticeSink {
 public:
  explicit ConsoleNotices(recio::Units& units) : units_(units) {}
  void notice(cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override;

 private:
  recio::Units& units_;
};

// Carry one run through banner, configuration, keys, direction, files, header, records and
// wrap-up. Never returns: every run ends by throwing recio::RunEnd.
[[noreturn]] void run_dialogue(RunContext& ctx, recio::Units& units);

// The classic program on the process's own console (standard input and output): the exit status.
int dialogue_main();

}  // namespace mv5::run
