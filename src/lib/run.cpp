// The record run of the library in its forms: a file to a file, a descriptor to another, text in
// memory, and a coded file checked or looked at without output.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "cipher/notice.h"
#include "files/coded_file.h"
#include "files/inspect.h"
#include "files/line_tap.h"
#include "files/plain_loss.h"
#include "format.h"
#include "lib/internal.h"
#include "lib/line_input.h"
#include "recio/units.h"
#include "run/config.h"
#include "run/noise.h"
#include "run/records.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

// NoticeRelay turns one enumeration into the other by a plain cast. If the two values compared in
// either assertion drift apart, the build stops instead of the wrong notice being told.
static_assert(static_cast<int>(cipher::Notice::kRandj3Reset) ==
              static_cast<int>(NoticeKind::kRandj3Reset));
static_assert(static_cast<int>(cipher::Notice::kRandj1ZeroSeed) ==
              static_cast<int>(NoticeKind::kRandj1ZeroSeed));

namespace {

// Records written, each with CR LF, to bytes that are not a file unit's.
class BytesOutput final : public recio::InPlaceSink {
 public:
  // Up to 64 KiB is gathered before the sink is written to, so a write error may show only at a
  // later record or at finish.
  explicit BytesOutput(recio::ByteSink& sink) : buffer_(sink, 1 << 16) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    buffer_.put(record);
    buffer_.put(mv5::kLineEnd);
    // The puts are not tested one by one: the buffer keeps its error number, and status turns it
    // into the result.
    return status();
  }
  bool takes_laid_out_records() const override { return true; }
  [[nodiscard]] IoResult put_laid_out(std::string_view records) override {
    buffer_.put(records);
    return status();
  }
  // Asks for the line end's bytes beyond the n wanted, because put_room writes CR LF straight
  // after the record.
  char* room(std::size_t n) override { return buffer_.room(n + mv5::kLineEnd.size()); }
  [[nodiscard]] IoResult put_room(std::size_t size) override {
    // Asking for no bytes gives back the place where the record was built. This holds as long as
    // nothing else is put between room and put_room.
    char* const at = buffer_.room(0);
    if (at == nullptr) return status();
    std::memcpy(at + size, mv5::kLineEnd.data(), mv5::kLineEnd.size());
    buffer_.commit(size + mv5::kLineEnd.size());
    return IoResult::Ok();
  }
  [[nodiscard]] IoResult flush() { return buffer_.flush() ? IoResult::Ok() : status(); }
  [[nodiscard]] IoResult finish() { return flush(); }

 private:
  IoResult status() const {
    return buffer_.error() == 0 ? IoResult::Ok() : IoResult::System(buffer_.error());
  }
  recio::BufferedSink buffer_;
};

// Drop what was written: a file unit's named output stays as it was; bytes already put out to a
// stream stay there, what is buffered is not put out.
void abandon_output(recio::FileUnit& out) { out.abandon(); }
void abandon_output(BytesOutput&) {}

// Each record put out at once: a terminal shows it as it is made.
template <typename Out>
class FlushEachRecord final : public recio::RecordSink {
 public:
  // This is a plain RecordSink without the in-place interface, so each record has to come through
  // put_record, where the flush is.
  explicit FlushEachRecord(Out& out) : out_(out) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    IoResult r = out_.put_record(record);
    return r.ok() ? out_.flush() : r;
  }

 private:
  Out& out_;
};

template <typename In>
class ProgressSource final : public recio::RecordSource {
 public:
  ProgressSource(In& in, const Options& options, std::uint64_t total)
      : in_(in), options_(options), total_(total) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    IoResult r = in_.next_record(record);
    options_.progress(in_.offset(), total_);
    return r;
  }

 private:
  In& in_;
  const Options& options_;
  std::uint64_t total_;
};

class NoticeRelay final : public cipher::NoticeSink {
 public:
  explicit NoticeRelay(const Options& options) : options_(options) {}
  void notice(cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override {
    if (options_.quiet || !options_.notices) return;
    // The position and the key count stay 0 except for kRandj1ZeroSeed, the one notice for which
    // they are passed on.
    Notice out{static_cast<NoticeKind>(n), cipher::notice_text(n), 0, 0};
    if (n == cipher::Notice::kRandj1ZeroSeed) {
      out.position = JTEMP;
      out.key_count = JSIZE;
    }
    options_.notices(out);
  }

 private:
  const Options& options_;
};

// Whether decoding gives something else than was encoded: dropped trailing blanks come back,
// and line ends are not part of the records.
bool loses_text(files::CodedProblemKind k) {
  using K = files::CodedProblemKind;
  // Any kind not listed here counts as damage, so a kind added to CodedProblemKind will too until
  // it is named. judge and inspection_of both rely on this answer.
  return k != K::kShortBlanks && k != K::kLoneLineEnd && k != K::kNoLineEnd;
}

// run_check cuts the leading "the " off this text, so a new wording has to begin with it as well.
constexpr std::string_view kNoiseText =
    "the decoded text looks like noise: wrong keys, key order or settings?";

// What a run watches beside its records, from the bytes its line reader reads (a LineTap) and
// the characters its sink is given: the plain lines that will not come back (encoding), the
// coded lines' structure and the decoded characters (decoding). The loops know nothing of it.
class Watch final : public files::LineObserver {
  // One stretch of plain lines with a counter of its own. Stretches can then be counted at the
  // same time without sharing state, and take adds each to the whole.
  struct LossPart final : files::LinePart {
    LossPart(int LOCODE, int HICODE) : loss(LOCODE, HICODE) {}
    void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
      loss.add_line(kept, end, length);
    }
    files::PlainLossCounter loss;
  };
  struct InspectPart final : files::LinePart {
    void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
      stretch.add_line(kept, end, length);
    }
    files::CodedInspector::Stretch stretch;
  };

 public:
  Watch(char MODE, const run::Config& cfg)
      : MODE_(MODE), cfg_(cfg), loss_(cfg.LOCODE, cfg.HICODE) {}
  void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
    if (MODE_ == 'E') {
      loss_.add_line(kept, end, length);
    } else {
      inspector_.add_line(kept, end, length);
    }
  }
  // A Ctrl-Z matters to the loss count alone; when decoding, the inspection is not told of it.
  void ctrl_z() override {
    if (MODE_ == 'E') loss_.ended_at_ctrl_z();
  }
  // Both the plain losses and the coded inspection can be found in stretches side by side.
  std::unique_ptr<files::LinePart> part() override {
    if (MODE_ != 'E') return std::make_unique<InspectPart>();
    return std::make_unique<LossPart>(cfg_.LOCODE, cfg_.HICODE);
  }
  void take(files::LinePart& p) override {
    if (MODE_ == 'E') {
      // The cast holds because part chose the type of p by the same MODE_, which does not change
      // during the life of the Watch.
      loss_.take(static_cast<LossPart&>(p).loss);
    } else {
      inspector_.take(static_cast<InspectPart&>(p).stretch);
    }
  }
  // A tap over bytes for this watch.
  std::unique_ptr<recio::ByteSource> tap(recio::ByteSource& bytes) {
    return std::make_unique<files::LineTap>(bytes, *this);
  }

  // The warnings hold a text for each kind that was found and none for the others, in the order of
  // the kinds, so next moves on only where a tally is not zero. With tallies 0, 3 and 2, the
  // second kind takes texts[0] and the third texts[1]. The cast to LossKind needs both
  // enumerations in the same order.
  std::vector<Loss> losses() const {
    std::vector<Loss> out;
    const std::vector<std::string> texts = loss_.warnings();
    std::size_t next = 0;
    for (int k = 0; k < static_cast<int>(files::PlainLossKind::kCount); ++k) {
      const files::PlainLossTally& t = loss_.tally(static_cast<files::PlainLossKind>(k));
      if (t.lines == 0) continue;
      out.push_back({static_cast<LossKind>(k), t.lines, t.first, texts[next++]});
    }
    if (loss_.ended_by_ctrl_z()) {
      out.push_back({LossKind::kCtrlZ, 1, loss_.lines() + 1, texts[next]});
    }
    return out;
  }
  run::NoiseTest noise() const { return run::noise_test(counts, cfg_.LOCODE, cfg_.HICODE); }
  const files::CodedInspection& inspection() { return inspector_.finish(); }

  // CountingOutput keeps a reference to these counts, so the Watch has to outlive the sink that
  // fills them.
  run::CharCounts counts;  // every byte the decoding sink is given

 private:
  char MODE_;
  // A copy, not a reference: run_inspect passes a temporary configuration that is gone once the
  // constructor returns.
  run::Config cfg_;
  files::PlainLossCounter loss_;
  files::CodedInspector inspector_;
};

// The decoding sink: counts each byte it is given for the noise test (the line ends fall outside
// the range, so they need not be told apart) and forwards it, with LF alone as the line end when
// asked. Records built in place stay in place with CR LF; with LF they come through put_record.
template <typename Out>
class CountingOutput final : public recio::InPlaceSink, public recio::PlacedSink {
 public:
  CountingOutput(Out& out, Watch& watch, bool lf) : out_(out), counts_(watch.counts), lf_(lf) {}
  // Placed writes come from several threads: each piece is counted on its own and its counts
  // added under a lock. With LF alone as the line end the output is not the laid-out records, so
  // it takes no placed writes.
  recio::PlacedSink* placed() override {
    // This call also sets the sink that the three placed functions forward to, so it must come
    // before them, and they may be used only when it did not return null.
    inner_placed_ = lf_ ? nullptr : out_.placed();
    return inner_placed_ != nullptr ? this : nullptr;
  }
  [[nodiscard]] bool begin_placed(std::uint64_t& at) override {
    return inner_placed_->begin_placed(at);
  }
  [[nodiscard]] IoResult put_placed(std::string_view bytes, std::uint64_t at) override {
    // Counting into a local piece keeps the long part of the work outside the lock. Threads wait
    // for each other only while the totals are added, and the write below runs without the lock.
    run::CharCounts piece;
    piece.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    {
      const std::lock_guard<std::mutex> lock(counts_lock_);
      counts_.add(piece);
    }
    return inner_placed_->put_placed(bytes, at);
  }
  [[nodiscard]] IoResult end_placed(std::uint64_t end) override {
    return inner_placed_->end_placed(end);
  }
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    count(record);
    if (!lf_) return out_.put_record(record);
    // The line goes out as an already laid-out record, because put_record would add CR LF: "AB"
    // leaves as "AB" and a single LF. The string is a member so that its memory is used again for
    // the next record.
    line_.assign(record);
    line_ += '\n';
    return out_.put_laid_out(line_);
  }
  bool takes_laid_out_records() const override { return out_.takes_laid_out_records(); }
  // The place is remembered because put_room is told only the size, and the characters built there
  // still have to be counted.
  char* room(std::size_t n) override { return lf_ ? nullptr : (room_ = out_.room(n)); }
  [[nodiscard]] IoResult put_room(std::size_t size) override {
    // Counted before the bytes are handed on, since after that the place belongs to the output's
    // buffer again and may be reused.
    count(std::string_view(room_, size));
    return out_.put_room(size);
  }
  [[nodiscard]] IoResult put_laid_out(std::string_view records) override {
    count(records);
    if (!lf_) return out_.put_laid_out(records);
    // Decoded text holds no CR: each one is a line end's.
    line_.clear();
    // "AB", CR LF, "CD", CR LF becomes "AB", LF, "CD", LF. The count above was taken with the CRs
    // still in.
    for (char c : records) {
      if (c != '\r') line_ += c;
    }
    return out_.put_laid_out(line_);
  }
  [[nodiscard]] IoResult flush() { return out_.flush(); }
  [[nodiscard]] IoResult finish() { return out_.finish(); }
  Out& inner() { return out_; }

 private:
  void count(std::string_view s) {
    counts_.add(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }

  Out& out_;
  run::CharCounts& counts_;
  bool lf_;
  recio::PlacedSink* inner_placed_ = nullptr;
  std::mutex counts_lock_;
  char* room_ = nullptr;
  std::string line_;
};

template <typename Out>
void abandon_output(CountingOutput<Out>& out) {
  // Overloading picks the right way to give up for the wrapped sink, so transform can make the
  // same call whichever output it was given.
  abandon_output(out.inner());
}

// A run between its input and its output: the context, and the names that the errors give.
struct Job {
  Job(const Options& o, std::string in, std::string out, std::string in_shown,
      std::string out_shown)
      : options(o),
        input(std::move(in)),
        output(std::move(out)),
        shown_input(std::move(in_shown)),
        shown_output(std::move(out_shown)) {}

  // Held by reference: the caller's Options must live as long as the Job.
  const Options& options;
  std::string input;  // as named
  std::string output;
  std::string shown_input;  // as messages show them
  std::string shown_output;
  // Behind a pointer so that run_check can hand the filled context to a second Job without copying
  // it.
  std::unique_ptr<run::RunContext> ctx = std::make_unique<run::RunContext>();
  run::RunStart start;
};

// Settings are judged before keys, and the first failure is the one returned. The callers run this
// before they open any file. start_run comes last because it works from the mode, configuration
// and key bank set just above it.
Error begin(Job& job, char MODE, const Settings& settings, const Keys& keys) {
  if (Error e = settings.check(); !e.ok()) return e;
  if (Error e = keys.check(); !e.ok()) return e;
  job.ctx->MODE = MODE;
  job.ctx->cfg = to_config(settings);
  job.ctx->bank = Access::bank(keys);
  job.start = run::start_run(*job.ctx);
  return {};
}

// The coded file's header read and judged, then the header to write judged: all before any
// output is made.
Error check_before_output(Job& job, recio::RecordSource& in) {
  if (job.start.reads_header) {
    Header h;
    Error e = header_of(in, job.input, h);
    // header_of quotes the name it is given, which is wrong for a standard stream, a descriptor or
    // text in memory. The sentence is therefore made again from shown_input, while the code and
    // the reason stay.
    if (e.code == Code::kHeaderMissing) {
      e.message = job.shown_input + " is empty: a coded file begins with its header line";
    } else if (e.code == Code::kHeaderRead) {
      e.message = job.shown_input + " line 1: " + e.reason;
    }
    if (!e.ok()) return e;
    if (e = header_verdict(h.version, h.hash_count, job.start, job.input, job.shown_input); !e.ok())
      return e;
  }
  // A count of 1000 would need a fourth column. Finding this out here means that no output has
  // been opened or written to yet.
  if (!job.start.hash_fits) {
    Error e = failure(Code::kHashTooWide,
                      "the hash count " + std::to_string(job.start.NHASH) +
                          " of the keys does not fit the 3 columns of the header",
                      job.output);
    e.keys_hash = job.start.NHASH;
    return e;
  }
  return {};
}

// What the watch found: a refusal when the options are strict (the losses told with it), else
// the losses and doubts to tell once the output is in place.
Error judge(const Job& job, Watch& watch, std::vector<Loss>& losses, std::vector<Error>& doubts) {
  if (job.ctx->MODE == 'E') {
    losses = watch.losses();
    if (job.options.strict && !losses.empty()) {
      // transform tells the losses only after a successful finish, which a refusal never reaches,
      // so they are told here.
      if (job.options.losses) {
        for (const Loss& l : losses) job.options.losses(l);
      }
      return failure(Code::kPlainLoss,
                     job.shown_input +
                         " has lines that will not come back as they are: " + losses.front().text,
                     job.input);
    }
    return {};
  }
  for (const files::CodedProblem& p : watch.inspection().problems) {
    // Problems that cost no text are passed over, and the loop stops at the first that does: a
    // file with many damaged lines gives one error, not one for each.
    if (!loses_text(p.kind)) continue;
    Error e = failure(Code::kDamaged,
                      job.shown_input + " looks damaged: line " + std::to_string(p.line) + ": " +
                          files::problem_text(p),
                      job.input);
    e.line = p.line;
    // Strict runs stop here, so damage is reported ahead of noise. Otherwise the noise test still
    // follows, and a run can end with both doubts.
    if (job.options.strict) return e;
    doubts.push_back(std::move(e));
    break;
  }
  if (watch.noise().verdict != run::NoiseVerdict::kNoise) return {};
  Error e = failure(Code::kNoise, std::string(kNoiseText), job.input);
  if (job.options.strict) return e;
  doubts.push_back(std::move(e));
  return {};
}

// The header written, the records, the output finished.
template <typename In, typename Out>
Error transform(Job& job, In& in, Out& out, bool flush_each, Watch& watch) {
  const std::string cannot_write = "cannot write " + job.shown_output;
  if (job.start.writes_header) {
    IoResult r = files::write_header(out, job.start.NHASH);
    if (!r.ok()) return failure(Code::kWriteFailed, cannot_write, job.output, r);
  }
  FlushEachRecord<Out> flushing(out);
  // Without the flushing wrapper the loop gets the output itself, with its faster ways of writing
  // still on offer. The cast gives both arms of the choice the same type.
  recio::RecordSink& sink = flush_each ? static_cast<recio::RecordSink&>(flushing) : out;
  const std::int64_t size = in.input_size();
  std::unique_ptr<ProgressSource<In>> watched;
  // A negative size means that the length is unknown, as for a pipe. There is no total to measure
  // against then, and progress is not reported at all.
  if (job.options.progress && size >= 0) {
    job.options.progress(0, static_cast<std::uint64_t>(size));
    watched = std::make_unique<ProgressSource<In>>(in, job.options, size);
  }
  recio::RecordSource& source = watched ? static_cast<recio::RecordSource&>(*watched) : in;

  NoticeRelay notices(job.options);
  run::LoopOptions loop_options;
  loop_options.threads = job.options.threads;
  loop_options.input_size = size;
  run::LoopResult loop = run::record_loop(*job.ctx, source, sink, nullptr, notices, loop_options);
  if (!loop.io.ok()) {
    // Asked first because loop.io then describes the output, and the tests below it would blame
    // the input.
    if (loop.on_output) return failure(Code::kWriteFailed, cannot_write, job.output, loop.io);
    // A file cut short during the run can look like an ordinary read error or like a damaged line,
    // so this cause is looked for before either of them.
    if (in.shrank()) {
      return failure(Code::kInputShrank,
                     "cannot read " + job.shown_input + ": it became shorter while it was read",
                     job.input, loop.io);
    }
    // Only a line that breaks the record layout is worth a line number; other failures are the
    // system's and concern the input as a whole.
    if (loop.io.category != recio::Category::kDataFormat) {
      return failure(Code::kReadFailed, "cannot read " + job.shown_input, job.input, loop.io);
    }
    return failure(Code::kDamagedLine, job.shown_input, job.input, loop.io, in.line_number());
  }
  std::vector<Loss> losses;
  std::vector<Error> doubts;
  // The judgement has to come before finish, which puts a named output in place. A strict refusal
  // can then still leave an older file of that name as it was.
  if (Error e = judge(job, watch, losses, doubts); !e.ok()) {
    abandon_output(out);
    return e;
  }
  if (IoResult r = out.finish(); !r.ok()) {
    // No file stood there when refuse_output looked, or the run would have ended then. One has
    // been made since, and it is kept.
    if (r.is_system() && r.errno_value() == EEXIST) {
      return failure(Code::kOutputAppeared,
                     job.shown_output + " appeared during the run and was left as it is",
                     job.output);
    }
    return failure(Code::kWriteFailed, cannot_write, job.output, r);
  }
  // Told only now, so that a caller who hears of losses or doubts knows that the output they
  // concern is finished.
  if (job.options.losses) {
    for (const Loss& l : losses) job.options.losses(l);
  }
  if (job.options.doubts) {
    for (const Error& d : doubts) job.options.doubts(d);
  }
  return {};
}

Error refused(recio::OutputRefusal refusal, const Job& job) {
  // kNone and kNotRegular both end in an empty Error, which lets the run go on. The other refusals
  // name the output as messages show it.
  switch (refusal) {
    case recio::OutputRefusal::kNone:
      break;
    case recio::OutputRefusal::kIsInput:
      return failure(Code::kOutputIsInput, job.shown_output + " is the input file", job.output);
    case recio::OutputRefusal::kIsKeyFile:
      return failure(Code::kOutputIsKeyFile, job.shown_output + " is the key file", job.output);
    case recio::OutputRefusal::kIsConfig:
      return failure(Code::kOutputIsSettings, job.shown_output + " is the configuration file",
                     job.output);
    case recio::OutputRefusal::kExists:
      return failure(Code::kOutputExists, job.shown_output + " exists", job.output);
    case recio::OutputRefusal::kNotRegular:
      break;  // written directly, not replaced
    case recio::OutputRefusal::kStickyFolder:
      return failure(Code::kOutputSticky,
                     "cannot replace " + job.shown_output +
                         ": in a folder with the sticky bit only the owner of the file or of the "
                         "folder may replace it",
                     job.output);
  }
  return {};
}

// ---- Inspection and check

Inspection inspection_of(const files::CodedInspection& r, const std::string& shown_name) {
  Inspection out;
  out.header = r.has_header;
  out.version = r.version;
  out.version_ok = r.version_ok;
  out.hash_read = r.hash_read;
  out.hash_count = r.hash;
  out.lines = r.lines;
  out.coded_lines = r.coded_lines;
  out.longest_count = r.longest_count;
  out.problem_count = r.problem_count;
  for (const files::CodedProblem& p : r.problems) {
    const bool loses = loses_text(p.kind);
    out.problems.push_back({p.line, files::problem_text(p), loses});
    // One kept problem that costs text is enough to call the file damaged; the others are listed
    // with their mark but do not change the verdict.
    if (loses) out.damaged = true;
  }
  // Beyond the problems kept, the count alone says something was found.
  if (r.problem_count > r.problems.size()) out.damaged = out.damaged || r.problems.empty();
  out.summary = files::inspection_line(r, shown_name);
  out.report = files::inspection_text(r, shown_name);
  out.json = files::inspection_json(r, shown_name);
  return out;
}

// Read every line left, for the watch.
IoResult drain(recio::RecordSource& in) {
  std::string_view record;
  for (;;) {
    IoResult r = in.next_record(record);
    // Reaching the end is what is wanted here, so it becomes Ok and only a real failure is
    // returned. The records are dropped, as the tap has already shown their lines to the watch.
    if (!r.ok()) return r.at_end() ? IoResult::Ok() : r;
  }
}

// Nothing is kept.
class NullSink final : public recio::ByteSink {
 public:
  // Reports success for whatever it is given, so that run_check can send a whole decoding through
  // the normal path without output.
  [[nodiscard]] bool write(const char*, std::size_t) override { return true; }
};

}  // namespace

namespace detail {

Error run_files(char MODE, const std::string& input, const std::string& output,
                const Settings& settings, const Keys& keys, const Options& options) {
  Job job(options, input, output, shown(input, options, "standard input"),
          shown(output, options, "standard output"));
  if (Error e = begin(job, MODE, settings, keys); !e.ok()) return e;
  // Without the dash rule, "-" is a file's name: the path says so to the file rules.
  const bool dash = options.dash_is_standard;
  // "./-" names the same file but is not the bare dash that FileUnit would take for a standard
  // stream. The Job keeps the name as it was given, for the errors.
  const std::string in_path = !dash && input == "-" ? "./-" : input;
  const std::string out_path = !dash && output == "-" ? "./-" : output;

  recio::FileUnit in;
  if (IoResult r = in.connect_input(in_path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + job.shown_input, input, r);
  }
  // A standard stream that the process was given closed holds /dev/null, which reads nothing and
  // takes nothing: that must not pass for an empty input or a written output.
  if (dash && input == "-" && recio::standard_descriptor_closed(STDIN_FILENO)) {
    return failure(Code::kInputClosed, "cannot read standard input: it is closed", input);
  }
  if (dash && output == "-" && recio::standard_descriptor_closed(STDOUT_FILENO)) {
    return failure(Code::kOutputClosed, "cannot write standard output: it is closed", output);
  }
  Watch watch(MODE, job.ctx->cfg);
  in.read_through([&](recio::ByteSource& bytes) { return watch.tap(bytes); });
  // The input, the key file and the configuration are compared with the output by file identity,
  // so a different spelling of the same path is caught as well. The call below also sets exists,
  // which the ownership warning needs.
  const recio::ReadFiles read{in.id(), id_of(keys.origin), id_of(settings.origin)};
  bool exists = false;
  if (Error e = refused(recio::refuse_output(out_path, read, options.force, exists), job);
      !e.ok()) {
    return e;
  }
  // A replaced file is given its owner and group where the process may; the caller hears where not.
  if (options.force && options.warnings && exists && !recio::owner_can_be_kept(out_path)) {
    options.warnings("the output " + job.shown_output +
                     " cannot keep its owner and group: the new file is yours");
  }
  // The header is judged before the output is opened, so wrong keys or a file of another kind
  // leave the output untouched.
  if (Error e = check_before_output(job, in); !e.ok()) return e;

  recio::FileUnit out;
  recio::OutputOptions placing;
  // Replacing is allowed only under force. This repeats the earlier check at the moment of
  // writing, and a file that appeared in between ends in kOutputAppeared.
  placing.replace = options.force;
  placing.sync = options.sync;
  placing.folder_sync_later = options.folder_sync_later;
  if (IoResult r = out.connect_output(out_path, recio::Dash::kStandardStream, placing); !r.ok()) {
    return failure(Code::kOutputOpen, "cannot open the output " + job.shown_output, output, r);
  }
  const bool terminal = dash && output == "-" && ::isatty(STDOUT_FILENO) == 1;
  // Encoding writes straight to the file, so the eol option has no effect on it. The counting
  // layer is there for the noise test and the LF line ends of decoding.
  if (MODE == 'E') return transform(job, in, out, terminal, watch);
  CountingOutput<recio::FileUnit> counted(out, watch, options.eol == LineEnd::kLf);
  return transform(job, in, counted, terminal, watch);
}

// The bytes from the current position to the end: a regular file of 100 bytes read up to 30 gives
// 70. Anything else gives -1, also a position past the end, and transform then shows no progress.
std::int64_t bytes_left(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Moving by 0 from the current position only asks where the descriptor stands; the reading
  // position stays as it was.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at < 0 || at > st.st_size ? -1 : static_cast<std::int64_t>(st.st_size - at);
}

Error run_stream(char MODE, int in_fd, int out_fd, const Settings& settings, const Keys& keys,
                 const Options& options) {
  const std::string in_name = "descriptor " + std::to_string(in_fd);
  const std::string out_name = "descriptor " + std::to_string(out_fd);
  Job job(options, in_name, out_name, in_name, out_name);
  if (Error e = begin(job, MODE, settings, keys); !e.ok()) return e;
  const recio::FileId target = recio::regular_file_id(out_fd);
  recio::OutputRefusal refusal = recio::OutputRefusal::kNone;
  // The caller has opened both ends already, so there is no path for refuse_output to look at. The
  // same three refusals are found by comparing the files behind the descriptors.
  if (target == recio::regular_file_id(in_fd)) {
    refusal = recio::OutputRefusal::kIsInput;
  } else if (target == id_of(keys.origin)) {
    refusal = recio::OutputRefusal::kIsKeyFile;
  } else if (target == id_of(settings.origin)) {
    refusal = recio::OutputRefusal::kIsConfig;
  }
  if (Error e = refused(refusal, job); !e.ok()) return e;

  recio::FdSource bytes(in_fd, false);
  Watch watch(MODE, job.ctx->cfg);
  // The tap inside in refers to bytes and watch. Both are declared earlier, so they are destroyed
  // later and outlive it; keep this order.
  LineInput in(watch.tap(bytes), bytes_left(in_fd));
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  recio::FdSink sink(out_fd);
  BytesOutput out(sink);
  const bool terminal = ::isatty(out_fd) == 1;
  if (MODE == 'E') return transform(job, in, out, terminal, watch);
  CountingOutput<BytesOutput> counted(out, watch, options.eol == LineEnd::kLf);
  return transform(job, in, counted, terminal, watch);
}

Error run_memory(char MODE, std::string_view text, std::string& result, const Settings& settings,
                 const Keys& keys, const Options& options) {
  // Cleared first, so that after an error the caller finds an empty result and not an older one.
  // For the same reason text must not be a view of result itself.
  result.clear();
  Job job(options, "", "", "the input text", "the output text");
  if (Error e = begin(job, MODE, settings, keys); !e.ok()) return e;
  ViewSource bytes(text);
  Watch watch(MODE, job.ctx->cfg);
  LineInput in(watch.tap(bytes), static_cast<std::int64_t>(text.size()));
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  recio::StringSink sink;
  BytesOutput out(sink);
  CountingOutput<BytesOutput> counted(out, watch, options.eol == LineEnd::kLf);
  Error e = MODE == 'E' ? transform(job, in, out, false, watch)
                        : transform(job, in, counted, false, watch);
  // Taken only on success: finish has by then emptied the buffer into the sink, so data is
  // complete. After a failure the partial text is dropped with the sink.
  if (e.ok()) result = std::move(sink.data);
  return e;
}

Error run_inspect(const std::string& path, Inspection& out, const Options& options) {
  out = Inspection{};
  const bool dash = options.dash_is_standard;
  const std::string shown_name = dash && path == "-" ? "-" : path;
  const std::string shown_input = shown(path, options, "standard input");
  recio::FileUnit in;
  if (IoResult r = in.connect_input(!dash && path == "-" ? "./-" : path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + shown_input, path, r);
  }
  // 'D' makes the watch inspect coded lines. Default settings will do, because the character range
  // serves only the loss count and the noise test, and neither is asked for here.
  Watch watch('D', to_config(Settings{}));
  in.read_through([&](recio::ByteSource& bytes) { return watch.tap(bytes); });
  // Nothing is decoded, so no keys are needed: reading to the end is enough for the tap to show
  // each line to the inspector.
  if (IoResult r = drain(in); !r.ok()) {
    return failure(Code::kReadFailed, "cannot read " + shown_input, path, r);
  }
  out = inspection_of(watch.inspection(), shown_name);
  return {};
}

Error run_check(const std::string& path, const Settings& settings, const Keys& keys, Check& out,
                const Options& options) {
  out = Check{};
  Job job(options, path, "", shown(path, options, "standard input"), "nowhere");
  if (Error e = begin(job, 'D', settings, keys); !e.ok()) return e;
  const bool dash = options.dash_is_standard;
  recio::FileUnit in;
  if (IoResult r = in.connect_input(!dash && path == "-" ? "./-" : path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + job.shown_input, path, r);
  }
  Watch watch('D', job.ctx->cfg);
  in.read_through([&](recio::ByteSource& bytes) { return watch.tap(bytes); });

  // Kept and not returned at once: a refused header is a finding of the check, and the rest of the
  // file is still to be inspected.
  Error found = check_before_output(job, in);
  if (found.ok()) {
    NullSink nowhere;
    BytesOutput bytes(nowhere);
    CountingOutput<BytesOutput> counted(bytes, watch, false);
    Options quiet = options;
    // Strict makes judge return damage and noise as errors, from which the verdict is drawn below;
    // otherwise they would go to the doubts callback. Notices and progress are turned off because
    // a check answers with its verdict alone.
    quiet.strict = true;
    quiet.quiet = true;
    quiet.progress = nullptr;
    Job run(quiet, job.input, job.output, job.shown_input, job.shown_output);
    // A second Job is needed because the first is bound to the caller's options. It takes the
    // context over, so job.ctx is null from here on and must not be used again.
    run.ctx = std::move(job.ctx);
    run.start = job.start;
    found = transform(run, in, counted, false, watch);
  }
  // These two say that the check itself could not be done. They are returned as errors, while the
  // other findings go on to become a verdict.
  if (found.code == Code::kReadFailed || found.code == Code::kInternal) return found;
  // A refused header or a damaged line stops the decoding early. Reading on to the end lets the
  // inspection cover the whole file, and a read failure here counts only when nothing was found
  // before it.
  if (IoResult r = drain(in); !r.ok() && found.ok()) {
    return failure(Code::kReadFailed, "cannot read " + job.shown_input, path, r);
  }
  out.inspection = inspection_of(watch.inspection(), dash && path == "-" ? "-" : path);
  // Wrong keys and another kind of file are settled before damage is looked at, so they win even
  // when the inspection has found problems in the lines.
  switch (found.code) {
    case Code::kOtherHash:
      out.verdict = Verdict::kWrongKeys;
      out.text = "wrong keys: its hash count is " + std::to_string(found.header_hash) +
                 ", the keys give " + std::to_string(found.keys_hash);
      return {};
    case Code::kOtherVersion:
      out.verdict = Verdict::kOtherKind;
      out.text = "not a coded file of this kind";
      return {};
    default:
      break;
  }
  // Any error still left, except noise, counts as damage. Noise waits its turn below, so a file
  // that is both damaged and noisy is called damaged.
  if (out.inspection.damaged || (!found.ok() && found.code != Code::kNoise)) {
    out.verdict = Verdict::kDamaged;
    if (!out.inspection.problems.empty()) {
      // The text names the first problem that costs text, passing over harmless ones listed before
      // it. When there is none, the error's own message is used instead.
      for (const LineProblem& p : out.inspection.problems) {
        if (!p.loses_text) continue;
        out.text = "damaged: line " + std::to_string(p.line) + ": " + p.text;
        break;
      }
    }
    if (out.text.empty()) {
      out.text = found.code == Code::kHeaderMissing ? "damaged: the file is empty"
                                                    : "damaged: " + found.message;
    }
    return {};
  }
  if (found.code == Code::kNoise) {
    out.verdict = Verdict::kNoise;
    // Dropping the first four characters turns "the decoded text looks like noise" into "decoded
    // text looks like noise", which reads on after the label.
    out.text = "noise: " + std::string(kNoiseText).substr(std::string_view("the ").size());
    return {};
  }
  // Nothing was found, so the verdict stays as Check{} set it at the start.
  out.text = "ok";
  return {};
}
}  // namespace detail

// ---- Encode and decode

Error encode_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, const Options& options) {
  // This and the entry points after it only choose the mode letter and the form of the run.
  // guarded turns an exception, also one thrown by a caller's callback, into an Error.
  return guarded([&] { return run_files('E', input, output, settings, keys, options); });
}

Error decode_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, const Options& options) {
  return guarded([&] { return run_files('D', input, output, settings, keys, options); });
}

Error encode_stream(int in, int out, const Settings& settings, const Keys& keys,
                    const Options& options) {
  return guarded([&] { return run_stream('E', in, out, settings, keys, options); });
}

Error decode_stream(int in, int out, const Settings& settings, const Keys& keys,
                    const Options& options) {
  return guarded([&] { return run_stream('D', in, out, settings, keys, options); });
}

Error encode(std::string_view plain, std::string& coded, const Settings& settings, const Keys& keys,
             const Options& options) {
  return guarded([&] { return run_memory('E', plain, coded, settings, keys, options); });
}

Error decode(std::string_view coded, std::string& plain, const Settings& settings, const Keys& keys,
             const Options& options) {
  return guarded([&] { return run_memory('D', coded, plain, settings, keys, options); });
}

// ---- Inspection and check

Error inspect_file(const std::string& path, Inspection& out, const Options& options) {
  return guarded([&] { return run_inspect(path, out, options); });
}

Error check_file(const std::string& path, const Settings& settings, const Keys& keys, Check& out,
                 const Options& options) {
  return guarded([&] { return run_check(path, settings, keys, out, options); });
}

Error sync_folders() {
  return guarded([] {
    std::string folder;
    // Settles the folders whose syncing runs with folder_sync_later put off. On failure the call
    // fills in the folder's name, which the error then gives along with the system's reason.
    if (const int err = recio::sync_folders_left(folder); err != 0) {
      return failure(Code::kWriteFailed, "cannot sync the folder " + quoted(folder), folder,
                     IoResult::System(err));
    }
    return Error{};
  });
}

void install_signal_cleanup() { recio::install_cleanup_handlers(); }

void guard_standard_streams() { recio::guard_standard_descriptors(); }

}  // namespace marvesk5
