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

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

int open_for_reading(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe that has no writer would wait for one forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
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

int OutputFile::open(const std::string& path) {
  abandon();
  if (path.empty()) return ENOENT;
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe: there is nothing to replace. It is opened by the name given, since
    // the links to it need not name a file (those under /proc/self/fd read "pipe:[...]"). A
    // named pipe without a reader fails with ENXIO instead of waiting for one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      int err = errno;
      ::close(fd);
      return err;
    }
    fd_ = fd;
    target_ = path;
    owned_ = true;
    replacing_ = false;
    return 0;
  }
  // A regular file, or none yet: replace the file that the links lead to, and keep the links.
  target_ = resolve_links(path);
  if (exists) {
    // Writing must be allowed on the file we are about to replace, as a plain open would check.
    if (::access(target_.c_str(), W_OK) != 0) return errno;
    mode_ = st.st_mode & 07777;
  } else {
    mode_ = plain_create_mode();
  }
  std::string dir = directory_of(target_);
  std::string base =
      target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
  if (base.empty()) return EISDIR;  // "name/": only a directory could be meant
  std::string temp = dir + "/." + base + ".mv5-XXXXXX";
  if (temp.size() > PATH_MAX) return ENAMETOOLONG;
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  temp_ = name.data();
  register_temp(temp_);
  fd_ = fd;
  owned_ = true;
  replacing_ = true;
  return 0;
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

int OutputFile::commit() {
  if (fd_ < 0) return 0;
  int err = 0;
  if (replacing_) {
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
  }
  return err;
}

void OutputFile::abandon() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  if (replacing_) {
    ::unlink(temp_.c_str());
    forget_temp();
    temp_.clear();
    replacing_ = false;
  }
}

void install_cleanup_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG, which ends the run with the error
  // report and removes the temporary file, instead of the signal killing the process with the
  // temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mv5::recio
