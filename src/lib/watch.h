// What a run watches beside its records, and the verdicts drawn from it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "files/config.h"
#include "files/inspect.h"
#include "files/line_tap.h"
#include "files/plain_loss.h"
#include "lib/internal.h"
#include "run/noise.h"
#include "run/noise_watch.h"

namespace marvesk5::detail {

struct Job;

// Whether decoding gives something else than was encoded: dropped trailing blanks come back,
// and line ends are not part of the records.
bool loses_text(files::CodedProblemKind k);

inline constexpr std::string_view kNoiseText =
    "the decoded text looks like noise: wrong keys, key order or settings?";

// What a run watches beside its records, from the bytes its line reader reads (a LineTap) and
// the characters its sink is given: the plain lines that will not come back (encoding), the
// coded lines' structure and the decoded characters (decoding). The loops know nothing of it.
class Watch final : public files::LineObserver {
  // A part is told every line of its stretch by the thread that cuts it: each on cache lines of
  // its own, whatever the allocations beside it.
  struct alignas(64) LossPart final : files::LinePart {
    LossPart(int LOCODE, int HICODE, bool lf_text) : loss(LOCODE, HICODE, lf_text) {}
    void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
      loss.add_line(kept, end, length);
    }
    files::PlainLossCounter loss;
  };
  struct alignas(64) InspectPart final : files::LinePart {
    explicit InspectPart(files::CodedRange range) : stretch(range) {}
    void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
      stretch.add_line(kept, end, length);
    }
    files::CodedInspector::Stretch stretch;
  };

 public:
  // A decoding's coded characters are judged against the codes the encoder writes under cfg's
  // range, unless it is an inspection without settings. An encoding's input is a text with LF
  // line ends when eol says so: they are then no loss, and CR LF ones are.
  Watch(char MODE, const files::Config& cfg, bool settings_known = true,
        LineEnd eol = LineEnd::kCrLf)
      : along(cfg.LOCODE, cfg.HICODE),
        MODE_(MODE),
        lf_text_(eol == LineEnd::kLf),
        cfg_(cfg),
        range_(settings_known ? files::coded_range(cfg.LOCODE, cfg.HICODE) : files::CodedRange{}),
        loss_(cfg.LOCODE, cfg.HICODE, lf_text_),
        inspector_(range_) {}
  Watch(char MODE, const files::Config& cfg, LineEnd eol) : Watch(MODE, cfg, true, eol) {}
  void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
    if (MODE_ == 'E') {
      loss_.add_line(kept, end, length);
    } else {
      inspector_.add_line(kept, end, length);
    }
  }
  // A decoding's clean records go to the inspection straight from the tap.
  files::CodedInspector* records_first() override { return MODE_ == 'E' ? nullptr : &inspector_; }
  void ctrl_z() override {
    if (MODE_ == 'E') loss_.ended_at_ctrl_z();
  }
  // Both the plain losses and the coded inspection can be found in stretches side by side.
  std::unique_ptr<files::LinePart> part() override {
    if (MODE_ != 'E') return std::make_unique<InspectPart>(range_);
    return std::make_unique<LossPart>(cfg_.LOCODE, cfg_.HICODE, lf_text_);
  }
  void take(files::LinePart& p) override {
    if (MODE_ == 'E') {
      loss_.take(static_cast<LossPart&>(p).loss);
    } else {
      inspector_.take(static_cast<InspectPart&>(p).stretch);
    }
  }
  // The tap over a run's bytes for this watch, made once.
  std::unique_ptr<recio::ByteSource> tap(recio::ByteSource& bytes) {
    auto made = std::make_unique<files::LineTap>(bytes, *this);
    tap_ = made.get();
    return made;
  }
  // The tap made, or null.
  files::LineTap* line_tap() const { return tap_; }

  std::vector<Loss> losses() const {
    std::vector<Loss> out;
    const std::vector<std::string> texts = loss_.warnings();
    std::size_t next = 0;
    for (int k = 0; k < static_cast<int>(files::PlainLossKind::kCount); ++k) {
      const files::PlainLossTally& t = loss_.tally(static_cast<files::PlainLossKind>(k));
      if (t.lines == 0) continue;
      const LossKind kind = k == static_cast<int>(files::PlainLossKind::kCrLf)
                                ? LossKind::kCrLf
                                : static_cast<LossKind>(k);
      out.push_back({kind, t.lines, t.first, texts[next++]});
    }
    if (loss_.ended_by_ctrl_z()) {
      out.push_back({LossKind::kCtrlZ, 1, loss_.lines() + 1, texts[next]});
    }
    return out;
  }
  const files::Config& config() const { return cfg_; }
  // The decoded characters' test, once the run is over.
  run::NoiseTest noise() {
    finish_along();
    return run::noise_test(along.counts(), cfg_.LOCODE, cfg_.HICODE);
  }
  // Where the decoded text turns to noise, once the run is over.
  run::NoiseOnset onset() {
    finish_along();
    return along.onset();
  }
  const files::CodedInspection& inspection() { return inspector_.finish(); }

  run::NoiseWatch along;  // every byte the decoding sink is given, with its line ends

 private:
  char MODE_;
  bool lf_text_;
  files::Config cfg_;
  files::CodedRange range_;
  files::PlainLossCounter loss_;
  files::CodedInspector inspector_;
  bool along_done_ = false;
  files::LineTap* tap_ = nullptr;
  void finish_along() {
    if (!along_done_) along.finish();
    along_done_ = true;
  }
};

// Whether a run puts its watch beside the records: always, except in a benchmark build
// (MV5_BENCH) run with MV5_BENCH_NO_OBSERVERS set, which measures what the watch costs against
// the same program without it.
bool watching();

// The sentence of Code::kTurnsToNoise: `line` of the coded file.
std::string turns_to_noise_text(std::uint64_t line);

// What the watch found: a refusal when the options are strict (the losses told with it), else
// the losses and doubts to tell once the output is in place.
Error judge(const Job& job, Watch& watch, std::vector<Loss>& losses, std::vector<Error>& doubts);

}  // namespace marvesk5::detail
