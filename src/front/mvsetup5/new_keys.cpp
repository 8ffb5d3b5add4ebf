#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/keybank.h"
#include "format.h"
#include "front/common/messages.h"
#include "front/mvsetup5/commands.h"
#include "recio/units.h"
#include "run/keys.h"

namespace mv5::setup {

namespace {

constexpr std::int32_t kLargestKey = 2147483646;

// Fill buf from the system's random source: 0, or an errno.
int random_bytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return 0;
}

// count distinct keys, each 1..kLargestKey with equal chances: 0, or an errno.
int draw_keys(cipher::KeyBank& bank, int count) {
  bank.NSIZE = 0;
  while (bank.NSIZE < count) {
    std::uint32_t raw = 0;
    if (int err = random_bytes(&raw, sizeof raw); err != 0) return err;
    // 31 bits give 0..2147483647; dropping the two ends keeps the rest equally likely.
    const auto key = static_cast<std::int32_t>(raw & 0x7fffffffU);
    raw = 0;
    if (key < 1 || key > kLargestKey) continue;
    bool seen = false;
    for (int i = 1; i <= bank.NSIZE && !seen; ++i) seen = bank.KEYS[i] == key;
    if (!seen) bank.KEYS[++bank.NSIZE] = key;
  }
  return 0;
}

// SIGINT, SIGTERM and SIGHUP wait while the key file is made, so that no half-written file or
// temporary file is left behind by them.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Write the keys as key records to fd, then put them on the disk: 0, or an errno.
int write_keys(int fd, const cipher::KeyBank& bank) {
  recio::FdSink sink(fd);
  recio::FileUnit unit;
  unit.direction = recio::Direction::kWrite;
  unit.buffer = std::make_unique<recio::BufferedSink>(sink, 1 << 14);
  unit.connected = true;
  for (int i = 1; i <= bank.NSIZE; ++i) {
    recio::IoResult r = run::write_key(unit, bank.KEYS[i]);
    if (!r.ok()) return r.number;
  }
  if (!unit.buffer->flush()) return unit.buffer->error();
  if (::fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

int new_keys(front::Reporter& rep, const std::string& path, int count, bool force) {
  const std::string name = front::quoted(path);
  auto bank = std::make_unique<cipher::KeyBank>();
  if (int err = draw_keys(*bank, count); err != 0) {
    rep.fail(kExitError,
             std::string("cannot read the system's random source: ") + std::strerror(err));
  }

  SignalsHeld held;
  struct stat st;
  const bool replacing = force && ::lstat(path.c_str(), &st) == 0;
  std::string temp;
  int fd = -1;
  if (replacing) {
    // Written beside the old file and renamed over it, so that the old keys stay until the new
    // ones are all on the disk.
    std::string pattern = directory_of(path) + "/." + base_of(path) + ".mv5-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0) temp = buf.data();
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    if (errno == EEXIST) {
      rep.fail(kExitStop,
               "the key file " + name + " exists; keys are never written over without -f",
               "a key file that is replaced can no longer decode what its keys encoded");
    }
    rep.fail(kExitStop, "cannot create the key file " + name + ": " + std::strerror(errno));
  }
  int err = ::fchmod(fd, 0600) != 0 ? errno : 0;
  if (err == 0) err = write_keys(fd, *bank);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && replacing && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(replacing ? temp.c_str() : path.c_str());
    rep.fail(kExitError, "cannot write the key file " + name + ": " + std::strerror(err));
  }
  (void)front::write_all(
      STDOUT_FILENO,
      std::to_string(count) + " new keys written to " + path +
          ", readable by you alone (mode 0600).\n"
          "Keep a copy in a safe place: what these keys encode decodes only with them.\n");
  return kExitNormal;
}

}  // namespace mv5::setup
