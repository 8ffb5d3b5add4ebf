// The parts of a damaged coded file's repair that its files share: the coded lines, the decoder
// and its states, the scores of what it decodes, the tries and the repairer.
//
// What makes it mendable: the draws of a record follow from its count alone (and the position
// table's counters), never from its characters. After a lost line the decoder is behind by the
// draws of one record of unknown length; after an added one, ahead by one record. Replaying a
// record of each length that was not read, or skipping one that was, at each line just before
// the place where the text turns to noise, brings it back in step: the try after which the lines
// read most like text is kept.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/record_cipher.h"
#include "lib/job.h"
#include "marvesk5/marvesk5.h"

namespace marvesk5::detail::mending {

// A coded line as the decoder takes it: count many characters (blanks beyond the line's end),
// or all the line's where it holds more. The characters of all the lines are kept in one string.
struct CodedLine {
  const char* chars = nullptr;  // set once every line is read (CodedLines::bind())
  std::uint64_t at = 0;         // where they begin in CodedLines::chars
  std::uint16_t size = 0;
  std::int16_t n = 0;
  std::int16_t len = 0;  // the characters on the line after its count field
};

struct CodedLines {
  std::string chars;
  std::vector<CodedLine> lines;

  // Add a coded line read as well as it can be: by its count where the count is a number of
  // 0..512, else by its length. Returns what is wrong with it, empty when nothing.
  std::string add(std::string_view line);
  // Once every line is read: where each line's characters are.
  void bind() {
    for (CodedLine& c : lines) c.chars = chars.data() + c.at;
  }
};

// The count a coded line is decoded by.
std::int16_t count_of(std::string_view line);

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
  // Start again from another state of the same run. The fast cipher keeps nothing of the bank
  // between records but whether it can still meet a reset, which it is told to look at again.
  void restart(const State& from) {
    s_ = from;
    if (fast_) fast_->bank_replaced();
  }
  // Decode one coded line, appending its text.
  void line(const CodedLine& c, std::string& out) { line_as(c, c.n, out); }
  // The same, with the line taken as a record of n characters (blanks beyond its end).
  void line_as(const CodedLine& c, std::int16_t n, std::string& out) {
    const std::size_t have = std::min<std::size_t>(c.size, static_cast<std::size_t>(n));
    std::memcpy(buf_, c.chars, have);
    std::memset(buf_ + have, ' ', static_cast<std::size_t>(n) - have);
    run(n);
    out.append(reinterpret_cast<const char*>(buf_), static_cast<std::size_t>(n));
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

// A state whose next record of two or more characters starts the table again, whatever its
// length: the table the lines lost left behind is then of no account.
State table_reset(const State& s);

// How far the characters are from an even spread over the range, in standard deviations of
// noise (the collision form of the chi-square test), and the chi-square statistic it stands for.
struct Score {
  std::uint64_t n = 0;
  double z = 0;
  double chi_square = 0;
};

Score score_of(const std::uint64_t* counts, int LOCODE, int HICODE);
void add_counts(std::uint64_t* counts, std::string_view text);
std::string plural(std::uint64_t n, const char* one, const char* many);
std::string mark_line(const std::string& mark, const std::string& lost);

// What a try assumes happened just before coded line q (or at it).
enum class Guess {
  kAdded,      // line q was not coded there: read, not written
  kLost,       // a line of n characters lost
  kSwapped,    // lines q and q + 1 came in the other order
  kCount,      // line q's count was changed: it stands for n characters
  kPair,       // a line of n characters lost, then one of m (of 1 or of line q's length each)
  kDraws,      // lines lost whose draws number n, the last of another length than line q
  kDrawsThen,  // lines lost whose draws number m, then one of n characters (as long as line q)
};

// One try at a place, and the lines it gives from q on.
struct Try {
  std::size_t q = 0;
  Guess guess = Guess::kLost;
  int n = 0;
  int m = 0;
  bool reset = false;  // the table starts again before the last phantom line
  Score score;
  Score after;       // of the lines from the place found on alone
  double order = 0;  // how well the characters follow one another as in the text before
  bool ordered = false;
  std::string window;  // the lines the try gives from q on
};

// Lines before the place found that may hold the damage (and after it, where it may be found
// early), and lines after it that a try is judged on.
constexpr std::size_t kLinesBefore = 12;
constexpr std::size_t kLinesJudged = 16;
constexpr std::size_t kLinesPast = 4;
// A try whose lines stand this many standard deviations of noise above an even spread is text.
constexpr double kTextZ = 12;

// What the tries at one place found: the best, those that give the same lines, and the
// states the tries started from.
struct Attempt {
  std::size_t L = 0;
  std::size_t lo = 0;
  std::vector<State> at;
  Try best;
  std::vector<Try> equal;
};

class Tries;
struct Decoded;

class Repairer {
 public:
  Repairer(const Job& job, CodedLines lines, std::uint64_t header_lines,
           const RepairOptions& options);

  // Start from another state than the file's first (lines_ then begin later in the file).
  void start_from(const State& s) { start_ = s; }
  // Where lines_ begin in the decoded text of the whole file (its bytes before them).
  void stream_at(std::uint64_t at) { stream_at_ = at; }
  // The longest record a lost line is tried as.
  void longest_line(int n) { longest_ = n; }

  // The text, CR LF after each line, and the report's places.
  void run(std::string& text, Repair& out);

 private:
  // Where the noise found at line L begins by the lines themselves: after the last line before
  // it, of those long enough to tell, that scores as text (L where none before it is noise).
  std::size_t noise_begins(const std::string& rest, const std::vector<std::size_t>& starts,
                           std::size_t pos, std::size_t L) const;

  // Two lines swapped put the decoder back in step by themselves where each starts the table
  // again (they make the same draws in either order) and so do lines of one length: only they
  // decode as noise. Lines [pos, to) of `rest` (line i from starts[i - pos]) are looked
  // through for a line of noise among text, and the pair it belongs to is decoded the other way
  // round: where both lines are then text and the line after them decodes as before, they
  // are taken so.
  void mend_swaps(std::string& rest, std::vector<std::size_t>& starts, std::size_t pos,
                  std::size_t to, const std::vector<std::pair<std::size_t, State>>& kept,
                  Repair& out) const;

  // The state after a try's assumption and the lines it wrote itself.
  State assumed(const Try& t, const State& s) const;

  // What a try stands for, in words: each explanation that makes the same draws and table.
  // `before` is the length of the line before the place that set the table (0: none).
  std::vector<std::string> explain(const Try& t, int before) const;
  // The explanations of lines lost whose draws number t.n (Guess::kDraws), into `out`;
  // `after` names the line they were lost after.
  void explain_draws(const Try& t, int before, const std::string& after,
                     std::vector<std::string>& out) const;

  // The tries at the place found at line L, in the lines decoded from pos up to stop (`rest`,
  // line i from starts[i - pos], with the states kept on the way).
  Attempt attempt(std::size_t L, std::size_t pos, std::size_t stop,
                  const std::vector<std::pair<std::size_t, State>>& kept, const std::string& rest,
                  const std::vector<std::size_t>& starts) const;
  friend class Tries;
  // The lines from pos on decoded from the state cur, watched for where they turn to noise;
  // false where the caller asked to stop.
  bool decode_from(const State& cur, std::size_t pos, Decoded& dec) const;
  // The text after a place that no try mends: the rest as it decodes after a marked gap.
  void unmended(const Decoded& dec, std::size_t L, std::size_t pos, RepairPlace& place,
                std::string& text, std::uint64_t& written) const;
  // A mended place in words, from the tries that give the same lines as the best, and the
  // gap marked in the text where lines were lost.
  void mended_place(Attempt& tried, int before_len, RepairPlace& place, std::string& text,
                    std::uint64_t& written) const;
  // The lines from pos on as they decode from the state cur.
  void write_rest(const State& cur, std::size_t pos, std::string& text,
                  std::uint64_t& written) const;

  static constexpr std::size_t kKeepEvery = 512;
  // The share of the text's own score a character that two lines swapped back must reach.
  static constexpr double kSwapText = 0.5;
  // The lines looked back through from the place the watch found.
  static constexpr std::size_t kNoiseWalk = 4096;
  // The lines after a pair swapped back that may decode otherwise than before.
  static constexpr std::size_t kSwapFollow = 64;
  static constexpr std::size_t kNoiseLongEnough = 1 << 18;
  static constexpr std::size_t kMostPlaces = 64;
  mv5::cipher::CipherSetup setup_;
  int LOCODE_;
  int HICODE_;
  CodedLines coded_;
  const std::vector<CodedLine>& lines_;
  std::uint64_t header_lines_;
  const RepairOptions& options_;

 public:
  bool first_only = false;  // stop at the first place, mended or not

 private:
  mv5::run::StopRequest* stop_;
  State start_;
  std::uint64_t stream_at_ = 0;
  // The longest record tried: two lines of 80 characters lost together make the draws of one of
  // 160 (with a reshuffle each), and a longer line than 80 is no line the encoder wrote.
  int longest_ = 160;
};

// The report of a repair in words and in JSON, from its places and damaged lines.
void word_report(Repair& r);

}  // namespace marvesk5::detail::mending
