// The key bank's entry, from the keyboard or a key file, and its hash count.
//
// Every key is one record read with "(I10)": the integer stands right-aligned in columns 1-10,
// blanks count as zeros, columns after the tenth are ignored.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/keybank.h"
#include "recio/transfer.h"

namespace mv5::files {

// A key file is at most 999 short lines: one larger than this many bytes is refused unread, so
// that a device that never ends (/dev/zero) or a wrong file named by mistake is not read for ever.
inline constexpr std::uint64_t kMaxKeyFileBytes = 1u << 20;

// Read one key record.
[[nodiscard]] recio::IoResult read_key(recio::RecordSource& source, std::int32_t& key);

// Write one key record: the key right-aligned in columns 1-10.
[[nodiscard]] recio::IoResult write_key(recio::RecordSink& sink, std::int32_t key);

// The outcome of reading a whole key file.
struct KeyFileResult {
  recio::IoResult io;      // ok at the end of the file, else the failure
  bool too_many = false;   // a 1000th key was found
  std::uint64_t line = 0;  // the line of the failure
};
// Read every record of a key file into the bank, in file order, any value; stops at a 1000th key.
KeyFileResult read_key_file(recio::RecordSource& source, cipher::KeyBank& bank);

// The hash count: running sum of the keys in signed 32-bit arithmetic that wraps, with a
// truncating remainder by 997 at each step, so that it can be negative for negative keys.
std::int32_t hash_count(const cipher::KeyBank& bank);

// Sentences for the refusals of a key bank, shared by the front ends.
std::string too_many_keys_text();
std::string too_few_keys_text(int nsize);
std::string key_file_too_large_text();

}  // namespace mv5::files
