#include "recio/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace mv5::recio {

namespace {

// The temporary file that a signal must remove. Only one output is written at a time; the path
// lives in static storage so that the handler touches nothing but async-signal-safe calls.
char g_temp_path[PATH_MAX + 1];
volatile sig_atomic_t g_temp_set = 0;

void register_temp(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  g_temp_set = 0;
  std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_temp_set = 1;
}

void forget_temp() { g_temp_set = 0; }

extern "C" void on_signal(int sig) {
  if (g_temp_set) ::unlink(g_temp_path);
  ::_exit(128 + sig);
}

mode_t plain_create_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of a temporary file beside target, for mkostemp.
std::vector<char> temp_pattern(const std::string& target) {
  std::string pattern = directory_of(target) + "/." + base_of(target) + ".mv5-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return name;
}

// Follow a chain of symbolic links to the file they name (which may not exist yet).
std::string resolve_links(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return path;
    std::string link(buf, static_cast<std::size_t>(n));
    if (link.front() == '/') {
      path = std::move(link);
    } else {
      path = directory_of(path).append("/").append(link);
    }
  }
  return path;
}

}  // namespace

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileId file_id(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

FileId file_id(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

FileId regular_file_id(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {st.st_dev, st.st_ino, true};
}

FileId regular_file_id(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {st.st_dev, st.st_ino, true};
}

bool regular_file_exists(const std::string& path) { return regular_file_id(path).valid; }

int open_for_reading(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe that has no writer would wait for one here, before
  // we know that it is a pipe at all.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (S_ISFIFO(st.st_mode)) {
    // A pipe opened without waiting reads as empty until its writer comes, even once the flag
    // is cleared: it is opened again, waiting for the writer, and read as the stream it is.
    ::close(fd);
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
      err = errno;
    } else if (S_ISDIR(st.st_mode)) {
      err = EISDIR;  // the name was given to a folder in between
    }
  } else {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

IoResult open_input(const std::string& name, Dash dash, InputFd& in) {
  if (is_standard_stream(name, dash)) {
    in = {STDIN_FILENO, false};
    return IoResult::Ok();
  }
  int fd = open_for_reading(name);
  if (fd < 0) return IoResult::System(errno != 0 ? errno : EIO);
  in = {fd, true};
  return IoResult::Ok();
}

OutputRefusal refuse_output(const std::string& name, const ReadFiles& read, bool force) {
  const bool standard = is_standard_stream(name, Dash::kStandardStream);
  const FileId target = standard ? regular_file_id(STDOUT_FILENO) : regular_file_id(name);
  if (target == read.input) return OutputRefusal::kIsInput;
  if (target == read.keys) return OutputRefusal::kIsKeyFile;
  if (target == read.config) return OutputRefusal::kIsConfig;
  if (!standard && !force && target.valid) return OutputRefusal::kExists;
  return OutputRefusal::kNone;
}

SignalHold::SignalHold() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

IoResult OutputFile::open(const std::string& path) {
  abandon();
  if (path.empty()) return IoResult::System(ENOENT);
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return IoResult::System(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe: there is nothing to replace. It is opened by the name given, since
    // the links to it need not name a file (those under /proc/self/fd read "pipe:[...]"). A
    // named pipe without a reader fails with ENXIO instead of waiting for one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return IoResult::System(errno);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      int err = errno;
      ::close(fd);
      return IoResult::System(err);
    }
    fd_ = fd;
    target_ = path;
    owned_ = true;
    replacing_ = false;
    return IoResult::Ok();
  }
  // A regular file, or none yet: replace the file that the links lead to, and keep the links.
  target_ = resolve_links(path);
  if (exists) {
    // Writing must be allowed on the file we are about to replace, as a plain open would check.
    if (::access(target_.c_str(), W_OK) != 0) return IoResult::System(errno);
    mode_ = st.st_mode & 07777;
  } else {
    mode_ = plain_create_mode();
  }
  // "name/": only a directory could be meant.
  if (base_of(target_).empty()) return IoResult::System(EISDIR);
  std::vector<char> name = temp_pattern(target_);
  if (name.size() - 1 > PATH_MAX) return IoResult::System(ENAMETOOLONG);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return IoResult::System(errno);
  temp_ = name.data();
  register_temp(temp_);
  fd_ = fd;
  owned_ = true;
  replacing_ = true;
  return IoResult::Ok();
}

IoResult OutputFile::open_private(const std::string& path, bool replace) {
  abandon();
  // Held before the first file is made, so that no signal leaves one half written.
  auto hold = std::make_unique<SignalHold>();
  struct stat st;
  replace = replace && ::lstat(path.c_str(), &st) == 0;
  int fd = -1;
  std::vector<char> name;
  if (replace) {
    // Written beside the old file and renamed over it, so that the old one stays until the new
    // one is all on the disk.
    name = temp_pattern(path);
    fd = ::mkostemp(name.data(), O_CLOEXEC);
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return IoResult::System(errno);
  hold_ = std::move(hold);
  fd_ = fd;
  owned_ = true;
  private_ = true;
  replacing_ = replace;
  created_ = !replace;
  target_ = path;
  mode_ = 0600;
  if (replace) {
    temp_ = name.data();
    register_temp(temp_);
  }
  return IoResult::Ok();
}

void OutputFile::adopt(int fd) {
  abandon();
  fd_ = fd;
  owned_ = false;
  replacing_ = false;
  target_.clear();
}

bool OutputFile::write(const char* p, std::size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return write_all(fd_, p, n);
}

IoResult OutputFile::commit() {
  if (fd_ < 0) return IoResult::Ok();
  int err = 0;
  if (replacing_ || private_) {
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) err = errno;
  }
  if (owned_ && ::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (replacing_) {
    if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp_.c_str());
    forget_temp();
    temp_.clear();
    replacing_ = false;
  } else if (created_ && err != 0) {
    ::unlink(target_.c_str());
  }
  created_ = false;
  private_ = false;
  hold_.reset();
  return err != 0 ? IoResult::System(err) : IoResult::Ok();
}

void OutputFile::abandon() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  if (replacing_) {
    ::unlink(temp_.c_str());
    forget_temp();
    temp_.clear();
    replacing_ = false;
  } else if (created_) {
    ::unlink(target_.c_str());
  }
  created_ = false;
  private_ = false;
  hold_.reset();
}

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
