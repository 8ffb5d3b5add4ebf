// A coded file damaged inside, decoded with the decoder put back in step wherever the text turns
// to noise.
//
// What makes it mendable: the draws of a record follow from its count alone (and the position
// table's counters), never from its characters. After a lost line the decoder is behind by the
// draws of one record of unknown length; after an added one, ahead by one record. Replaying a
// record of each length that was not read, or skipping one that was, at each line just before
// the place where the text turns to noise, brings it back in step: the try after which the lines
// read most like text is kept.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/record_cipher.h"
#include "files/coded_record.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/watch.h"
#include "recio/units.h"
#include "run/noise.h"
#include "run/noise_watch.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace {

// Lines before the place found that may hold the damage, and lines after it that a try is
// judged on.
constexpr std::size_t kLinesBefore = 12;
constexpr std::size_t kLinesJudged = 16;
// A try whose lines stand this many standard deviations of noise above an even spread is text.
constexpr double kTextZ = 12;

struct CodedLine {
  std::string chars;  // the characters the decoder takes: count many
  std::int16_t n = 0;
  std::string damage;  // what is wrong with the line, empty when nothing
};

// A coded line read as well as it can be: by its count where the count is a number of 0..512,
// else by its length.
CodedLine read_line(std::string_view line) {
  CodedLine c;
  unsigned char buf[mv5::kLineSize];
  std::int16_t n = 0;
  if (mv5::files::fast::read_coded(line, buf, n).ok()) {
    c.n = n < 0 ? std::int16_t{0} : n;
    c.chars.assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(c.n));
    const std::size_t want = 3 + static_cast<std::size_t>(c.n);
    if (line.size() > want) c.damage = "longer than 3 + its count of " + std::to_string(c.n);
    return c;
  }
  const std::size_t rest = line.size() > 3 ? line.size() - 3 : 0;
  c.n = static_cast<std::int16_t>(rest < mv5::kLineSize ? rest : mv5::kLineSize);
  c.chars.assign(line.substr(line.size() > 3 ? 3 : line.size(), static_cast<std::size_t>(c.n)));
  c.damage = "its count is not a number of 0 to 512: decoded by its length";
  return c;
}

class NoNotices final : public mv5::cipher::NoticeSink {
 public:
  void notice(mv5::cipher::Notice, std::int16_t, std::int16_t) override {}
};

// The decoder's state between records.
struct State {
  mv5::cipher::KeyBank bank;
  mv5::cipher::CipherState cipher;
};

class Decoder {
 public:
  Decoder(const mv5::cipher::CipherSetup& setup, const State& from) : setup_(setup), s_(from) {
    if (mv5::cipher::FastCipher::serves(setup_, s_.bank)) {
      fast_ = std::make_unique<mv5::cipher::FastCipher>(setup_, s_.cipher, s_.bank, none_);
    }
  }
  // Decode one coded line, appending its text.
  void line(const CodedLine& c, std::string& out) {
    std::memcpy(buf_, c.chars.data(), c.chars.size());
    run(c.n);
    out.append(reinterpret_cast<const char*>(buf_), static_cast<std::size_t>(c.n));
  }
  // The draws of a record of n characters that was not read.
  void phantom(std::int16_t n) {
    const unsigned char stand_in = setup_.LOCODE <= 'A' && 'A' <= setup_.HICODE
                                       ? 'A'
                                       : static_cast<unsigned char>(setup_.LOCODE);
    std::memset(buf_, stand_in, static_cast<std::size_t>(n));
    run(n);
  }
  const State& state() const { return s_; }

 private:
  void run(std::int16_t n) {
    if (fast_) {
      fast_->transform(buf_, n);
    } else {
      mv5::cipher::CIPREC(buf_, n, setup_, s_.cipher, s_.bank, none_);
    }
  }
  mv5::cipher::CipherSetup setup_;
  State s_;
  NoNotices none_;
  std::unique_ptr<mv5::cipher::FastCipher> fast_;
  unsigned char buf_[mv5::kLineSize];
};

// How far the characters are from an even spread over the range, in standard deviations of
// noise (the collision form of the chi-square test), and the chi-square statistic it stands for.
struct Score {
  std::uint64_t n = 0;
  double z = 0;
  double chi_square = 0;
};

Score score_of(const std::uint64_t* counts, int LOCODE, int HICODE) {
  const double K = HICODE - LOCODE + 1;
  Score s;
  double same = 0;
  for (int k = LOCODE; k <= HICODE; ++k) {
    s.n += counts[k];
    same += 0.5 * static_cast<double>(counts[k]) * (static_cast<double>(counts[k]) - 1);
  }
  if (s.n < 2 || K < 2) return s;
  const double pairs = 0.5 * static_cast<double>(s.n) * (static_cast<double>(s.n) - 1);
  const double excess = same - pairs / K;
  s.z = excess / std::sqrt(pairs / K * (1 - 1 / K));
  s.chi_square = (K - 1) + 2 * excess * K / static_cast<double>(s.n);
  return s;
}

void add_counts(std::uint64_t* counts, std::string_view text) {
  for (const char c : text) ++counts[static_cast<unsigned char>(c)];
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string mark_line(const std::string& mark, const std::string& lost) {
  std::string out = mark;
  for (std::size_t at = out.find("%N"); at != std::string::npos; at = out.find("%N", at)) {
    out.replace(at, 2, lost);
    at += lost.size();
  }
  return out;
}

// One try at a place: a record of n characters not read before line q (n > 0), or line q read
// but not written (n == 0).
struct Try {
  std::size_t q = 0;
  int n = 0;
  Score score;
  Score after;         // of the lines from the place found on alone
  std::string window;  // the lines the try gives from q on
};

class Repairer {
 public:
  Repairer(const Job& job, std::vector<CodedLine> lines, std::uint64_t header_lines,
           const RepairOptions& options)
      : setup_(mv5::run::cipher_setup(job.ctx->cfg, 'D')),
        LOCODE_(job.ctx->cfg.LOCODE),
        HICODE_(job.ctx->cfg.HICODE),
        lines_(std::move(lines)),
        header_lines_(header_lines),
        options_(options),
        stop_(job.ctx->stop) {
    start_.bank = job.ctx->bank;
    start_.cipher = job.ctx->cipher;
    for (const CodedLine& c : lines_) {
      if (c.n > 80) longest_ = mv5::kLineSize;
    }
  }

  // The text, CR LF after each line, and the report's places.
  void run(std::string& text, Repair& out) {
    State cur = start_;
    std::size_t pos = 0;
    std::uint64_t written = 0;
    for (;;) {
      // The caller's stop is asked at each place: the run then writes nothing.
      if (mv5::run::stop_asked(stop_)) return;
      // Decode the rest, keeping the state every so many lines, and watch where it turns.
      // Once the text has been noise for long, the place is behind: what follows is decoded
      // again once it is mended.
      std::vector<std::pair<std::size_t, State>> kept;
      std::vector<std::size_t> starts;
      std::string rest;
      mv5::run::NoiseWatch watch(LOCODE_, HICODE_);
      std::size_t stop = lines_.size();
      {
        Decoder d(setup_, cur);
        std::size_t watched = 0;
        for (std::size_t i = pos; i < lines_.size(); ++i) {
          if ((i - pos) % kKeepEvery == 0) {
            if (mv5::run::stop_asked(stop_)) return;
            kept.emplace_back(i, d.state());
            watch.add(std::string_view(rest).substr(watched));
            watched = rest.size();
            if (watched - watch.text_end() > kNoiseLongEnough) {
              stop = i;
              break;
            }
          }
          starts.push_back(rest.size());
          d.line(lines_[i], rest);
          rest += "\r\n";
        }
        watch.add(std::string_view(rest).substr(watched));
      }
      starts.push_back(rest.size());
      watch.finish();
      const mv5::run::NoiseOnset onset = watch.onset();
      // Noise from the first line on: a line lost before it, or other keys or settings.
      const bool from_start =
          !onset.found &&
          (stop < lines_.size() || mv5::run::noise_test(watch.counts(), LOCODE_, HICODE_).verdict ==
                                       mv5::run::NoiseVerdict::kNoise);
      if (!onset.found && !from_start) {
        text += rest;
        written += lines_.size() - pos;
        break;
      }
      // From the start, the place may be any of the first lines, too short to tell alone.
      const std::size_t L = from_start ? std::min(pos + kLinesBefore, stop > 0 ? stop - 1 : 0)
                                       : pos + static_cast<std::size_t>(onset.line) - 1;
      out.needed = true;
      RepairPlace place;
      place.coded_line = (from_start ? pos : L) + 1 + header_lines_;
      const std::size_t lo = L - pos > kLinesBefore ? L - kLinesBefore : pos;
      const std::size_t end = std::min(stop, L + kLinesJudged);
      // The states at lo..L, from the state kept last before lo.
      std::size_t k = kept.size() - 1;
      while (kept[k].first > lo) --k;
      std::vector<State> at;
      {
        Decoder d(setup_, kept[k].second);
        std::string scratch;
        for (std::size_t i = kept[k].first; i < lo; ++i) d.line(lines_[i], scratch);
        for (std::size_t q = lo; q <= L && q < lines_.size(); ++q) {
          at.push_back(d.state());
          d.line(lines_[q], scratch);
        }
      }
      auto line_of = [&](std::size_t i) {
        return std::string_view(rest).substr(starts[i - pos],
                                             starts[i - pos + 1] - starts[i - pos]);
      };
      Try best;
      best.score.z = -1e300;
      std::vector<Try> equal;
      std::uint64_t before[256] = {};
      for (std::size_t q = lo; q <= L && q < lines_.size(); ++q) {
        for (int n = 0; n <= longest_; ++n) {
          Try t;
          t.q = q;
          t.n = n;
          Decoder d(setup_, at[q - lo]);
          if (n > 0) d.phantom(static_cast<std::int16_t>(n));
          std::size_t from_L = 0;
          for (std::size_t i = n > 0 ? q : q + 1; i < end; ++i) {
            if (i == L) from_L = t.window.size();
            d.line(lines_[i], t.window);
            t.window += "\r\n";
          }
          std::uint64_t counts[256];
          std::memcpy(counts, before, sizeof counts);
          add_counts(counts, t.window);
          t.score = score_of(counts, LOCODE_, HICODE_);
          std::uint64_t own[256] = {};
          add_counts(own, std::string_view(t.window).substr(from_L));
          t.after = score_of(own, LOCODE_, HICODE_);
          if (t.score.z > best.score.z + 1e-9) {
            best = t;
            equal.clear();
          } else if (q == best.q && t.window == best.window && t.n != best.n) {
            equal.push_back(t);
          }
        }
        add_counts(before, line_of(q));
      }
      const mv5::run::NoiseTest after = onset.after;
      place.chi_limit = mv5::run::noise_chi_limit(HICODE_ - LOCODE_ + 1);
      if (best.after.z < kTextZ) {
        // Not mended: the rest as it decodes, after a marked gap.
        const std::size_t gap = from_start ? pos : L;
        text += rest.substr(0, starts[gap - pos]);
        written += gap - pos;
        text += mark_line(options_.mark, "?") + "\r\n";
        place.text_line = ++written;
        text += rest.substr(starts[gap - pos]);
        written += stop - gap;
        Decoder d(setup_, kept.back().second);
        std::string scratch;
        for (std::size_t i = kept.back().first; i < stop; ++i) d.line(lines_[i], scratch);
        for (std::size_t i = stop; i < lines_.size(); ++i) {
          d.line(lines_[i], text);
          text += "\r\n";
          ++written;
        }
        place.found = from_start ? "the text is noise from coded line " +
                                       std::to_string(place.coded_line) +
                                       " on and no try mends it: wrong keys, key order or settings?"
                                 : "the text could not be put back in step before coded line " +
                                       std::to_string(place.coded_line);
        place.chi_square = after.chi_square;
        out.complete = false;
        out.places.push_back(std::move(place));
        break;
      }
      text += rest.substr(0, starts[best.q - pos]);
      written += best.q - pos;
      const std::uint64_t after_line = best.q + header_lines_;  // the coded line before the gap
      if (best.n > 0) {
        text += mark_line(options_.mark, "1") + "\r\n";
        place.text_line = ++written;
        place.lines_lost = 1;
        place.found = "one line of " +
                      plural(static_cast<std::uint64_t>(best.n), "character", "characters") +
                      " lost after coded line " + std::to_string(after_line);
      } else {
        place.found = "coded line " + std::to_string(best.q + 1 + header_lines_) +
                      " added (a line that was not coded there, or one coded twice): left out";
      }
      place.explanations.push_back(place.found);
      for (const Try& t : equal) {
        if (t.n > 0) {
          place.explanations.push_back(
              "one line of " + plural(static_cast<std::uint64_t>(t.n), "character", "characters") +
              " lost after coded line " + std::to_string(after_line));
        }
      }
      if (best.n >= 4) {
        place.explanations.push_back("two lines lost there whose draws add up alike (" +
                                     std::to_string(best.n) +
                                     " characters together, each of "
                                     "two or more)");
      }
      place.mended = true;
      place.chi_square = best.after.chi_square;
      out.places.push_back(std::move(place));
      if (first_only) {
        out.lines_written = written;
        return;
      }
      // Go on from the place, in step again.
      Decoder d(setup_, at[best.q - lo]);
      if (best.n > 0) d.phantom(static_cast<std::int16_t>(best.n));
      cur = d.state();
      pos = best.n > 0 ? best.q : best.q + 1;
      if (out.places.size() >= kMostPlaces) {
        out.complete = false;
        Decoder rest_d(setup_, cur);
        for (std::size_t i = pos; i < lines_.size(); ++i) {
          rest_d.line(lines_[i], text);
          text += "\r\n";
          ++written;
        }
        break;
      }
    }
    out.lines_written = written;
  }

 private:
  static constexpr std::size_t kKeepEvery = 512;
  static constexpr std::size_t kNoiseLongEnough = 1 << 18;
  static constexpr std::size_t kMostPlaces = 64;
  mv5::cipher::CipherSetup setup_;
  int LOCODE_;
  int HICODE_;
  std::vector<CodedLine> lines_;
  std::uint64_t header_lines_;
  const RepairOptions& options_;

 public:
  bool first_only = false;  // stop at the first place, mended or not

 private:
  mv5::run::StopRequest* stop_;
  State start_;
  // The longest record tried: two lines of 80 characters lost together make the draws of one of
  // 160 (with a reshuffle each), and a longer line than 80 is no line the encoder wrote.
  int longest_ = 160;
};

void word_report(Repair& r) {
  std::string text;
  std::string json = "{\"needed\": " + std::string(r.needed ? "true" : "false") +
                     ", \"complete\": " + (r.complete ? "true" : "false") +
                     ", \"lines_written\": " + std::to_string(r.lines_written) + ", \"places\": [";
  bool first = true;
  for (const RepairPlace& p : r.places) {
    text += "coded line " + std::to_string(p.coded_line) + ": the text turns to noise; " + p.found;
    if (p.text_line != 0) text += "; marked at text line " + std::to_string(p.text_line);
    if (p.mended) {
      text += "; after the mend the chi-square statistic is " + number(p.chi_square) +
              " (noise stays below " + number(p.chi_limit) + ")";
    }
    text += "\n";
    for (std::size_t i = 1; i < p.explanations.size(); ++i) {
      text += "  or: " + p.explanations[i] + "\n";
    }
    json += std::string(first ? "" : ", ") + "{\"coded_line\": " + std::to_string(p.coded_line) +
            ", \"text_line\": " + std::to_string(p.text_line) +
            ", \"mended\": " + (p.mended ? "true" : "false") +
            ", \"lines_lost\": " + std::to_string(p.lines_lost) +
            ", \"found\": " + json_string(p.found) + ", \"explanations\": [";
    for (std::size_t i = 0; i < p.explanations.size(); ++i) {
      json += (i == 0 ? "" : ", ") + json_string(p.explanations[i]);
    }
    json += "], \"chi_square\": " + number(p.chi_square) +
            ", \"chi_limit\": " + number(p.chi_limit) + "}";
    first = false;
  }
  json += "], \"damaged_lines\": [";
  first = true;
  for (const RepairedLine& l : r.damaged_lines) {
    text += "coded line " + std::to_string(l.coded_line) + " is damaged: " + l.text + "\n";
    json += std::string(first ? "" : ", ") + "{\"coded_line\": " + std::to_string(l.coded_line) +
            ", \"text\": " + json_string(l.text) + "}";
    first = false;
  }
  json += "]}\n";
  r.report = text;
  r.json = json;
}

}  // namespace

namespace detail {

bool first_place_mends(const std::string& path, const Settings& settings, const Keys& keys,
                       const Options& options, std::uint64_t line) {
  Job job(options, path, "", path, "nowhere");
  if (!begin(job, 'D', settings, keys).ok()) return false;
  recio::FileUnit in;
  if (!in.connect_input(path).ok() || !check_before_output(job, in).ok()) return false;
  std::vector<CodedLine> lines;
  std::string_view record;
  // The lines up to the place and a few hundred after it: enough noise for the watch.
  for (std::uint64_t n = 0; n < line + 300; ++n) {
    IoResult r = in.next_record(record);
    if (!r.ok()) break;
    lines.push_back(read_line(record));
  }
  Repair out;
  std::string text;
  const RepairOptions repair;
  Repairer repairer(job, std::move(lines), job.start.reads_header ? 1 : 0, repair);
  repairer.first_only = true;
  repairer.run(text, out);
  return !out.places.empty() && out.places.front().mended;
}

}  // namespace detail

namespace {

Error run_repair(const std::string& input, const std::string& output, const Settings& settings,
                 const Keys& keys, Repair& out, const Options& options,
                 const RepairOptions& repair) {
  out = Repair{};
  Job job(options, input, output, shown(input, options, "standard input"),
          shown(output, options, "standard output"));
  job.subject_input = subject(input, options, "standard input", "the input");
  job.subject_output = subject(output, options, "standard output", "the output");
  if (Error e = begin(job, 'D', settings, keys); !e.ok()) return e;
  const bool dash = options.dash_is_standard;
  const std::string in_path = !dash && input == "-" ? "./-" : input;
  const std::string out_path = !dash && output == "-" ? "./-" : output;
  recio::FileUnit in;
  if (IoResult r = in.connect_input(in_path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + job.shown_input, input, r);
  }
  const recio::ReadFiles read{in.id(), id_of(keys.origin), id_of(settings.origin)};
  bool exists = false;
  if (Error e = refused(recio::refuse_output(out_path, read, options.force, exists), job);
      !e.ok()) {
    return e;
  }
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  const std::uint64_t header_lines = job.start.reads_header ? 1 : 0;
  std::vector<CodedLine> lines;
  std::string_view record;
  for (std::uint64_t n = 0;; ++n) {
    if (n % (1 << 14) == 0 && mv5::run::stop_asked(job.ctx->stop)) return cancelled(input);
    IoResult r = in.next_record(record);
    if (r.at_end()) break;
    if (!r.ok()) return failure(Code::kReadFailed, "cannot read " + job.shown_input, input, r);
    lines.push_back(read_line(record));
    if (!lines.back().damage.empty()) {
      out.damaged_lines.push_back({lines.size() + header_lines, lines.back().damage});
    }
  }
  std::string text;
  Repairer(job, std::move(lines), header_lines, repair).run(text, out);
  if (mv5::run::stop_asked(job.ctx->stop)) return cancelled(input);
  word_report(out);

  recio::FileUnit put;
  recio::OutputOptions placing;
  placing.replace = options.force;
  placing.sync = options.sync;
  placing.folder_sync_later = options.folder_sync_later;
  placing.new_file_permissions = in.input_permissions();
  if (IoResult r = put.connect_output(out_path, recio::Dash::kStandardStream, placing); !r.ok()) {
    Error e = failure(Code::kOutputOpen, {}, output, r);
    e.message =
        "cannot open the output " + job.shown_output + ": " + recio::output_open_failure(output, r);
    return e;
  }
  const std::string cannot_write = "cannot write " + job.shown_output;
  if (options.eol == LineEnd::kLf) {
    std::string lf;
    lf.reserve(text.size());
    for (const char c : text) {
      if (c != '\r') lf += c;
    }
    text.swap(lf);
  }
  if (IoResult r = put.put_laid_out(text); !r.ok()) {
    put.abandon();
    return failure(Code::kWriteFailed, cannot_write, output, r);
  }
  if (IoResult r = put.finish(); !r.ok()) {
    return failure(Code::kWriteFailed, cannot_write, output, r);
  }
  return {};
}

}  // namespace

Error repair_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, Repair& out, const Options& options,
                  const RepairOptions& repair) {
  return guarded([&] { return run_repair(input, output, settings, keys, out, options, repair); });
}

}  // namespace marvesk5
