// The watch's verdicts: the losses of a strict run, the damaged lines and the noise of a decoding.
#include "lib/watch.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "lib/job.h"

namespace marvesk5::detail {

// Blanks cut short, a lone line end and a missing last line end cost no text. Any other kind, also
// one added to the enum later, counts as damage in judge.
bool loses_text(files::CodedProblemKind k) {
  using K = files::CodedProblemKind;
  return k != K::kShortBlanks && k != K::kLoneLineEnd && k != K::kNoLineEnd;
}

bool watching() {
#ifdef MV5_BENCH_SWITCHES
  // Read once, at the first call: a later change to the environment has no effect. Any value, even
  // an empty one, turns the watch off.
  static const bool on = std::getenv("MV5_BENCH_NO_OBSERVERS") == nullptr;
  return on;
#else
  return true;
#endif
}

std::string turns_to_noise_text(std::uint64_t line) {
  return "the text turns to noise at line " + std::to_string(line) +
         " (a line lost, added or changed before it?)";
}

Error judge(const Job& job, Watch& watch, std::vector<Loss>& losses, std::vector<Error>& doubts) {
  if (job.ctx->MODE == 'E') {
    losses = watch.losses();
    if (job.options.strict && !losses.empty()) {
      // The lines are handed over before the failure returns, as its message names none of them.
      if (job.options.losses) {
        for (const Loss& l : losses) job.options.losses(l);
      }
      return failure(Code::kPlainLoss,
                     job.subject_input + " has lines that will not come back as they are",
                     job.input);
    }
    return {};
  }
  for (const files::CodedProblem& p : watch.inspection().problems) {
    if (!loses_text(p.kind)) continue;
    Error e = failure(Code::kDamaged,
                      job.shown_input + " looks damaged: line " + std::to_string(p.line) + ": " +
                          files::problem_text(p),
                      job.input);
    e.line = p.line;
    if (job.options.strict) return e;
    doubts.push_back(std::move(e));
    // The first damaged line is enough; later ones add no further doubts.
    break;
  }
  if (const run::NoiseOnset at = watch.onset(); at.found) {
    const std::uint64_t line = at.line + (job.ctx->cfg.HEADER == 'Y' ? 1 : 0);
    Error e = failure(Code::kTurnsToNoise, turns_to_noise_text(line), job.input);
    e.line = line;
    if (job.options.strict) return e;
    doubts.push_back(std::move(e));
    // A known onset ends the search, so the general noise verdict below does not report the same
    // noise twice.
    return {};
  }
  if (watch.noise().verdict != run::NoiseVerdict::kNoise) return {};
  Error e = failure(Code::kNoise, std::string(kNoiseText), job.input);
  if (job.options.strict) return e;
  doubts.push_back(std::move(e));
  return {};
}

}  // namespace marvesk5::detail
