// Cleaning up on signals, and the standard streams a run was given closed: the parts of the file
// rules that act for the whole process.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "recio/safe_file.h"
#include "recio/safe_file_detail.h"

namespace mv5::recio {

namespace {

// The temporary files that a signal must remove: one slot for each output being written at once
// (a run of many files writes several side by side). The paths live in static storage and each
// slot's state is a lock-free atomic, so that the handler touches nothing but async-signal-safe
// calls and never sees a path half copied.
constexpr int kTempSlots = 1024;
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };
char g_temp_path[kTempSlots][PATH_MAX + 1];
std::atomic<int> g_temp_state[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);
// Set by the handler before it empties the slots: from then on no thread makes a temporary
// file, so none can be made behind the handler's back while it removes the others.
std::atomic<int> g_ending{0};
// A status line on standard error that the handler clears (set_status_line_shown).
std::atomic<int> g_status_shown{0};

}  // namespace

namespace detail {

int reserve_temp() {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    int expected = kFree;
    if (g_temp_state[slot].compare_exchange_strong(expected, kFilling)) {
      // Looked at after the slot is taken: a handler that began before sees this slot filling
      // and waits for it; one that begins after finds the flag set here and no file made.
      if (g_ending.load() != 0) {
        g_temp_state[slot].store(kFree);
        return kEnding;
      }
      return slot;
    }
  }
  return -1;
}

void arm_temp(int slot, const std::string& path) {
  if (slot < 0 || slot >= kTempSlots) return;
  if (path.size() > PATH_MAX) {
    g_temp_state[slot].store(kFree);
    return;
  }
  std::memcpy(g_temp_path[slot], path.c_str(), path.size() + 1);
  g_temp_state[slot].store(kArmed);
}

void forget_temp(int slot) {
  if (slot >= 0 && slot < kTempSlots) g_temp_state[slot].store(kFree);
}

}  // namespace detail

namespace {

// A slot being filled belongs to a thread that holds the signals while it makes its file, so
// it is never this one: wait a moment for its name, which comes at once.
bool filling_slots() {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (g_temp_state[slot].load() == kFilling) return true;
  }
  return false;
}

extern "C" void on_signal(int sig) {
  g_ending.store(1);
  struct timespec start, now;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (filling_slots()) {
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= 10) break;
  }
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (g_temp_state[slot].load() == kArmed) ::unlink(g_temp_path[slot]);
  }
  if (g_status_shown.load() != 0) {
    static constexpr char kClear[] = "\r\033[K";
    (void)!::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  }
  ::_exit(128 + sig);
}

}  // namespace

void set_status_line_shown(bool shown) { g_status_shown.store(shown ? 1 : 0); }

SignalHold::SignalHold() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void install_cleanup_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the parent ignored stays ignored (a run under nohup, a background job
    // started with SIGINT ignored): whoever started us chose that it must not end the run.
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG, which ends the run with the error
  // report and removes the temporary file, instead of the signal killing the process with the
  // temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

bool g_standard_closed[3] = {false, false, false};

}  // namespace

void guard_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Taken the wrong way round, so that the descriptor is never given to a file the run opens
    // and yet every read of standard input (or write of standard output or error) fails at once.
    int got = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
    g_standard_closed[fd] = true;
  }
}

bool standard_descriptor_closed(int fd) { return fd >= 0 && fd <= 2 && g_standard_closed[fd]; }

}  // namespace mv5::recio
