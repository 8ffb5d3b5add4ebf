/*
 * Makes a key file of distinct random keys. new_keys draws the keys into a KeyBank in memory
 * before it touches the path, so a failing random source leaves an existing file alone. It then
 * asks whether a forced replacement is allowed, opens the file privately, writes one record per
 * key and finishes the unit. The success message comes last, after finish has reported no error.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "cipher/keybank.h"
#include "files/keys.h"
#include "format.h"
#include "front/common/messages.h"
#include "front/mvsetup5/commands.h"
#include "recio/units.h"

namespace mv5::setup {

namespace {

// This is 2^31 - 2, one less than the largest std::int32_t.
constexpr std::int32_t kLargestKey = 2147483646;

// Fill buf from the system's random source.
recio::IoResult random_bytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // moves on by what came and retries after EINTR.
  while (n > 0) {
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return recio::IoResult::System(errno);
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return recio::IoResult::Ok();
}

// count distinct keys, each 1..kLargestKey with equal chances.
recio::IoResult draw_keys(cipher::KeyBank& bank, int count) {
  // NSIZE is both the number of keys held and the index of the last, as keys stand from KEYS[1]; a
  // rejected draw leaves it unchanged and the loop draws again.
  bank.NSIZE = 0;
  while (bank.NSIZE < count) {
    std::uint32_t raw = 0;
    if (recio::IoResult r = random_bytes(&raw, sizeof raw); !r.ok()) return r;
    // 31 bits give 0..2147483647; dropping the two ends keeps the rest equally likely.
    const auto key = static_cast<std::int32_t>(raw & 0x7fffffffU);
    raw = 0;
    // Drawing again keeps the chances equal; turning 0 into 1, say, would make key 1 twice as
    // likely as the others.
    if (key < 1 || key > kLargestKey) continue;
    bool seen = false;
    // Comparing with each earlier key is quick enough here, as the command line allows at most 999
    // keys.
    for (int i = 1; i <= bank.NSIZE && !seen; ++i) seen = bank.KEYS[i] == key;
    if (!seen) bank.KEYS[++bank.NSIZE] = key;
  }
  return recio::IoResult::Ok();
}

// Write the keys as key records, then put the file in place.
recio::IoResult write_keys(recio::FileUnit& unit, const cipher::KeyBank& bank) {
  for (int i = 1; i <= bank.NSIZE; ++i) {
    if (recio::IoResult r = files::write_key(unit, bank.KEYS[i]); !r.ok()) return r;
  }
  return unit.finish();
}

std::string failure_text(const recio::IoResult& r) { return std::string(recio::message(r)); }

}  // namespace

int new_keys(front::Reporter& rep, const std::string& path, int count, bool force) {
  const std::string name = front::quoted(path);
  auto bank = std::make_unique<cipher::KeyBank>();
  if (recio::IoResult r = draw_keys(*bank, count); !r.ok()) {
    rep.fail(kExitError, "cannot read the system's random source: " + failure_text(r));
  }

  const char* replace_hint = "name a new file, or a regular file to replace with -f";
  // Without force this test is skipped, because connect_private is then told not to replace and an
  // existing file shows up below as EEXIST.
  switch (force ? recio::refuse_replacing(path, recio::Links::kReplaceName)
                : recio::OutputRefusal::kNone) {
    case recio::OutputRefusal::kNotRegular:
      rep.fail(kExitStop, "cannot replace the key file " + name + ": it is not a regular file",
               replace_hint);
    case recio::OutputRefusal::kStickyFolder:
      rep.fail(kExitStop, "cannot replace the key file " + name + ": " + sticky_text(),
               replace_hint);
    default:
      break;
  }
  recio::FileUnit unit;
  if (recio::IoResult r = unit.connect_private(path, force); !r.ok()) {
    if (r.errno_value() == EEXIST) {
      rep.fail(kExitStop,
               "the key file " + name + " exists; keys are never written over without -f",
               "a key file that is replaced can no longer decode what its keys encoded");
    }
    rep.fail(kExitStop, "cannot create the key file " + name + ": " + failure_text(r));
  }
  // This failure gives kExitError, as a write that went wrong, while a file that could not be
  // created gives kExitStop, as a refusal.
  if (recio::IoResult r = write_keys(unit, *bank); !r.ok()) {
    rep.fail(kExitError, "cannot write the key file " + name + ": " + failure_text(r));
  }
  front::put_standard_output(
      rep, std::to_string(count) + " new keys written to " + path +
               ", readable by you alone (mode 0600).\n"
               "Keep a copy in a safe place: what these keys encode decodes only with them.\n");
  return kExitNormal;
}

}  // namespace mv5::setup
