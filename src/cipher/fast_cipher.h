// The fast record cipher: the same transformation as CIPREC, record for record and draw for
// draw, with the keystream worked in exact integer arithmetic (fast_math.h) and the kind chosen
// once per record instead of once per draw.
//
// It works on the same key bank, state and notice sink as CIPREC and leaves them exactly as
// CIPREC would, notices included: a zero seed or half, and a selector that is not yet in
// 1..2^31-2, take the straightforward routines, which write the notices where they happen.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cipher/fast_math.h"
#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "cipher/simd.h"
#include "format.h"

namespace mv5::cipher {

class FastCipher {
 public:
  // Whether the fast cipher serves this setup and bank: a character range within 0..255 with
  // NRANGE and NRANG2 derived from it, and at least 3 keys. Otherwise CIPREC must be used.
  static bool serves(const CipherSetup& setup, const KeyBank& bank);

  // Binds to the objects that CIPREC would be given; serves(setup, bank) must hold. The kind
  // is read from state.KIND here and folded into it at the first draw, as RANDJ1 does.
  FastCipher(const CipherSetup& setup, CipherState& state, KeyBank& bank, NoticeSink& sink);
  FastCipher(const FastCipher&) = delete;
  FastCipher& operator=(const FastCipher&) = delete;

  // The same as CIPREC(LINE, NCHAR, setup, state, bank, sink) for NCHAR <= 512.
  void transform(unsigned char* LINE, std::int16_t NCHAR);

  // The kind every draw uses: 1, 2 or 3 (kinds below 1 draw as 1, above 3 folded).
  int kind() const { return kind_; }

  // The bank was set from outside (another state of the same run put back): it is looked at
  // again before a draw skips the test for a reset, as a bank may be clean for a jump and still
  // hold a key its first use must reduce.
  void bank_replaced() {
    clean_ = false;
    until_check_ = 0;
  }

 private:
  struct Range {
    fast::Scale scale;       // kind 1
    fast::Reciprocal recip;  // kinds 2 and 3
    std::int16_t value;
  };

  template <int K>
  void transform_kind(unsigned char* LINE, std::int16_t NCHAR);
  // One draw that chooses key p (the selector draws are made ahead, per record); returns R - 1.
  template <int K, bool ByTable = false>
  std::uint32_t draw(int p, std::int32_t* KEYS, const Range& range);
  // Kind 1 on a clean bank in the character pass: the key left unreduced; returns R - 1 or
  // R - 1 + NRANGE.
  static std::uint32_t draw_unreduced(int p, std::int32_t* KEYS, const Range& range);
  void reduce_keys();
  std::int16_t slow_draw(int p, std::int16_t range);
  // Whether no generator key can meet a reset any more.
  bool clean_bank() const;
  // Kind 3: whether every generator key's halves are below their moduli (the AVX2 path takes
  // them as remainders).
  bool halves_reduced() const;
  // SHUFFL's counters for a record; whether it reshuffles.
  bool shuffle_counts(std::int16_t NCHAR);
  template <int K>
  void reshuffle(std::int16_t NCHAR, const std::uint64_t* positions);
  // The character pass; returns the draws it made.
  template <int K, bool Encoding>
  int pass(const std::uint64_t* positions, unsigned char* LINE, int NCHAR);
  void swap_line(unsigned char* LINE, int NCHAR) const;
#ifdef MV5_SIMD_AVX2
  // Kind 1, or kind 3 with at most kFewKeys generator keys, their halves reduced, on a clean
  // bank, a record without codes 10 and 13 and the stand-in inside the range: every draw of the
  // record in the lanes of the AVX2 path. Key p's value after its u-th use is its seed times
  // 16807^u (kind 3: its halves times 182^u and 180^u), so a draw needs only its rank among the
  // uses of its key.
  void lanes_record(unsigned char* LINE, std::int16_t NCHAR);
  // Its draws for a bank of more than kFewKeys generator keys: the chosen keys stored, the ranks
  // counted one by one, the values gathered. R - 1 of each of the n draws goes to `to`, the
  // first `shuffled` of them (the reshuffle's) scaled to NCHAR, the others to NRANGE.
  void many_keys_draws(int n, int shuffled, std::int16_t NCHAR, std::uint32_t* to);
#endif

  const CipherSetup setup_;
  CipherState& state_;
  KeyBank& bank_;
  NoticeSink& sink_;
  int kind_ = 1;
  std::int16_t folded_kind_ = 1;  // what state.KIND holds after the first draw
  bool encoding_ = true;
  bool swapped_ = false;
  bool clean_ = false;
  int until_check_ = 0;
  int every_ = 1;  // the reshuffle interval
  Range nrange_;
  Range lengths_[kLineSize + 1];
  // A code after the stand-in rule, plus 1 (encoding) or less 1 plus NRANGE (decoding), so that
  // the draw's R - 1 serves as it is; marks for a stand-in outside the range and for codes 10
  // and 13. The third table is the second plus NRANGE, for draws that may be NRANGE too large.
  std::int16_t encode_code_[256];
  std::int16_t decode_code_[256];
  std::int16_t decode_code_unreduced_[256];
  int stand_in_ = 0;                    // 63 - LOCODE
  bool only_line_ends_marked_ = false;  // no code is marked as a stand-in outside the range
  // From LOCODE on, LOCODE + (i - LOCODE) mod NRANGE: the character pass's correction, for
  // every sum it forms (below LOCODE + 3 NRANGE, at most 768).
  static constexpr int kWrapSize = 768;
  unsigned char wrap_[kWrapSize];
  // Kind 2 only: d mod NRANGE for every sum d of two halves after their doubling.
  std::vector<std::uint8_t> by_nrange_;
  // The chosen keys of the current record's draws, made ahead.
  std::uint64_t positions_[2 * kLineSize + 8];
  // The AVX2 path (lanes_record), when it is taken: the record's draws (R - 1), and for banks
  // of more than kFewKeys generator keys the chosen keys, each draw's rank among its key's uses
  // and each key's uses so far (0 between records).
  // Kept apart, so that the other kinds' tables stay where they are. Up to kFewKeys generator
  // keys are counted four bits a key in 32-bit lanes, and held in one vector.
  static constexpr int kFewKeys = 8;
  static constexpr int kDrawRoom = 2 * kLineSize + 16;
  struct Lanes {
    std::uint32_t draws[kDrawRoom];
    std::uint32_t chosen[kDrawRoom];
    std::uint16_t ranks[kDrawRoom];
    std::uint16_t uses[kMaxKeys + 1] = {};
  };
  std::unique_ptr<Lanes> lanes_;
};

// Exchange the characters of LINE in the pairs the position table names (SWAPLN).
[[gnu::always_inline]] inline void FastCipher::swap_line(unsigned char* LINE, int NCHAR) const {
  const std::int16_t* POSTAB = state_.trans.POSTAB;
  const int H = NCHAR / 2;
#pragma GCC unroll 4
  for (int I = 1; I <= H; ++I) std::swap(LINE[POSTAB[I] - 1], LINE[POSTAB[H + I] - 1]);
}

}  // namespace mv5::cipher
