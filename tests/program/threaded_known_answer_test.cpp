// The threaded engine pinned to committed answers: a text of some megabytes, made here the same
// on every machine, encoded under the settings and keys of tests/data/known_answer/threaded/
// must give a coded file whose SHA-256 digest is the one committed there (the coded files are
// too large to commit), with one thread and with eight, and must decode back to the text.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "batch_support.h"
#include "files/config.h"
#include "files/keys.h"
#include "harness.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/split/parallel.h"

using namespace mv5test;

namespace {

// SHA-256 of a byte string, as 64 lower-case hex digits.
std::string sha256_hex(std::string_view data) {
  static constexpr std::array<std::uint32_t, 64> k = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  std::string msg(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (8 * i)) & 0xff);
  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 4; ++j) {
        w[i] = (w[i] << 8) | static_cast<unsigned char>(msg[block + 4 * i + j]);
      }
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = h;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
      const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      for (int j = 7; j > 0; --j) v[j] = v[j - 1];
      v[4] += t1;
      v[0] = t1 + s0 + maj;
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::string hex;
  char digits[9];
  for (std::uint32_t x : h) {
    std::snprintf(digits, sizeof digits, "%08x", x);
    hex += digits;
  }
  return hex;
}

// Six megabytes of lines of 0 to 80 printable characters, none ending in a blank (so that the
// text comes back unchanged), from a fixed generator: more than one block of the threaded
// engine, and one run of 12000 lines of one length, longer than a segment may be.
std::string known_text() {
  std::uint64_t s = 20240601;
  auto below = [&s](unsigned n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(((s >> 33) * n) >> 31);
  };
  std::string text;
  text.reserve((6u << 20) + 100);
  for (unsigned line = 0; text.size() < (6u << 20); ++line) {
    const unsigned length = line >= 50000 && line < 62000 ? 40 : below(81);
    for (unsigned i = 0; i < length; ++i) {
      const char c = static_cast<char>(32 + below(95));
      text += i + 1 == length && c == ' ' ? 'x' : c;
    }
    text += "\r\n";
  }
  return text;
}

// The records of a file, split at CR LF.
class FileRecords final : public mv5::recio::RecordSource {
 public:
  explicit FileRecords(std::string bytes) : bytes_(std::move(bytes)) {}
  mv5::recio::IoResult next_record(std::string_view& record) override {
    if (pos_ >= bytes_.size()) return mv5::recio::IoResult::End();
    std::size_t stop = bytes_.find("\r\n", pos_);
    if (stop == std::string::npos) stop = bytes_.size();
    record = std::string_view(bytes_).substr(pos_, stop - pos_);
    pos_ = stop + 2;
    return mv5::recio::IoResult::Ok();
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// The digest committed for the coded file: the first word of coded.sha256.
std::string committed_digest(const std::string& folder) {
  const std::string line =
      read_file(test_data("known_answer/threaded/" + folder + "/coded.sha256"));
  return line.substr(0, line.find(' '));
}

TEST(ThreadedKnownAnswer, TheDigestGivesTheStandardAnswers) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ThreadedKnownAnswer, SettingsAndKeysAreOnesTheThreadsSplit) {
  for (const char* folder : {"kind1", "kind3"}) {
    SCOPED_TRACE(folder);
    const std::string base = test_data(std::string("known_answer/threaded/") + folder + "/");
    mv5::run::RunContext ctx;
    FileRecords config(read_file(base + "CONFIG.MV5"));
    ASSERT_TRUE(mv5::files::read_config(config, ctx.cfg).io.ok());
    mv5::files::derive_range(ctx.cfg);
    FileRecords keys(read_file(base + "keys.txt"));
    ASSERT_TRUE(mv5::files::read_key_file(keys, ctx.bank).io.ok());
    ctx.cipher.KIND = ctx.cfg.KIND;
    for (char mode : {'E', 'D'}) {
      ctx.MODE = mode;
      EXPECT_TRUE(mv5::run::parallel_serves(ctx)) << mode;
    }
  }
}

TEST(ThreadedKnownAnswer, OneThreadAndEightWriteTheCommittedCodedFile) {
  const std::string text = known_text();
  for (const char* folder : {"kind1", "kind3"}) {
    SCOPED_TRACE(folder);
    const std::string base = std::string("known_answer/threaded/") + folder + "/";
    TempDir dir;
    dir.write("CONFIG.MV5", read_file(test_data(base + "CONFIG.MV5")));
    dir.write("keys.txt", read_file(test_data(base + "keys.txt")));
    dir.write("plain.txt", text);
    const std::string want = committed_digest(folder);
    for (const char* threads : {"1", "8"}) {
      SCOPED_TRACE(std::string("threads ") + threads);
      const Outcome e = run_program(
          marvesk5(),
          {"encode", "--threads", threads, "-k", "keys.txt", "-o", "coded.mv5", "-f", "plain.txt"},
          dir.path());
      ASSERT_EQ(e.status, 0) << e.err;
      EXPECT_EQ(e.err, "");
      EXPECT_EQ(sha256_hex(dir.read("coded.mv5")), want);
      const Outcome d = run_program(
          marvesk5(),
          {"decode", "--threads", threads, "-k", "keys.txt", "-o", "back.txt", "-f", "coded.mv5"},
          dir.path());
      ASSERT_EQ(d.status, 0) << d.err;
      EXPECT_TRUE(dir.read("back.txt") == text);
    }
  }
}

}  // namespace
