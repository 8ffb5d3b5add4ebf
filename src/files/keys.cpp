/*
 * Moves keys between "(I10)" records and the key bank, sums the bank into its hash count, and
 * words the refusals. read_key_file appends through read_key to whatever the bank already holds.
 */
#include "files/keys.h"

#include "format.h"
#include "recio/layout.h"

namespace mv5::files {

using recio::IoResult;
using recio::Layout;
using recio::ReadTransfer;
using recio::WriteTransfer;

namespace {

const Layout kKey("(I10)");

}  // namespace

IoResult read_key(recio::RecordSource& source, std::int32_t& key) {
  return ReadTransfer(source, kKey).integer(key).end();
}

IoResult write_key(recio::RecordSink& sink, std::int32_t key) {
  return WriteTransfer(sink, kKey).integer(key).end();
}

KeyFileResult read_key_file(recio::RecordSource& source, cipher::KeyBank& bank) {
  KeyFileResult result;
  for (;;) {
    std::int32_t value = 0;
    IoResult r = read_key(source, value);
    if (r.at_end()) return result;
    // Counted only after the end test, so on a failure it is the number of the offending line.
    ++result.line;
    if (!r.ok()) {
      result.io = r;
      return result;
    }
    // Checked after a successful read, so a file that exactly fills the bank is accepted.
    if (bank.NSIZE == kMaxKeys) {
      result.too_many = true;
      return result;
    }
    bank.KEYS[++bank.NSIZE] = value;
  }
}

std::int32_t hash_count(const cipher::KeyBank& bank) {
  std::int32_t h = 0;
  for (int i = 1; i <= bank.NSIZE; ++i) {
    // Unsigned addition wraps where signed overflow would be undefined. Keys 1000 and -5 give 3,
    // then -2.
    std::uint32_t sum = static_cast<std::uint32_t>(h) + static_cast<std::uint32_t>(bank.KEYS[i]);
    h = static_cast<std::int32_t>(sum) % kHashModulus;
  }
  return h;
}

std::string too_many_keys_text() {
  return "TOO MANY KEYS: THE KEY BANK HOLDS AT MOST 999; USE A SHORTER KEY LIST";
}

std::string too_few_keys_text(int nsize) {
  return "ONLY " + std::to_string(nsize) + (nsize == 1 ? " KEY" : " KEYS") +
         " FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE";
}

std::string key_file_too_large_text() {
  return "THE KEY FILE IS LARGER THAN 1 MiB; A KEY FILE HOLDS AT MOST 999 SHORT LINES";
}

}  // namespace mv5::files
