#include "recio/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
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

// ---- Temporary names
//
// A temporary file is named ".<name>.mv5-<boot>-<pid>-<random>": the first eight hex digits of
// the kernel's boot id and the process id of the run that writes it, so that a later run can
// tell the file of a run that is dead (killed with SIGKILL, or the machine stopped) and remove
// it. A process id alone would not do: ids come back, and after a restart they start again.

// The boot id's first eight hex digits, or empty where the kernel does not tell.
const std::string& boot_tag() {
  static const std::string tag = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::string out;
    if (in >> id) {
      for (char c : id) {
        if (out.size() == 8) break;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) out += c;
      }
    }
    return out.size() == 8 ? out : std::string();
  }();
  return tag;
}

// The time the machine started, in seconds since the epoch; 0 when unknown.
long long boot_time() {
  std::ifstream in("/proc/stat");
  for (std::string word; in >> word;) {
    if (word == "btime") {
      long long t = 0;
      return in >> t ? t : 0;
    }
  }
  return 0;
}

constexpr std::string_view kTempMark = ".mv5-";
// What the name adds after the mark: 8 hex digits, '-', up to 10 digits, '-', 6 characters.
constexpr std::size_t kTempTail = 8 + 1 + 10 + 1 + 6;

std::uint64_t name_hash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ULL;  // 64-bit FNV-1a
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// ".<name>.mv5-" for an output called base in folder dir. A name too long to take the rest is
// cut and ends in a hash of the whole, so that every name the file system takes can be written
// and each output keeps a prefix of its own.
std::string temp_prefix(const std::string& dir, const std::string& base) {
  long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max <= 0 || name_max > NAME_MAX) name_max = NAME_MAX;
  const auto room = static_cast<std::size_t>(name_max);
  const std::size_t fixed = 1 + kTempMark.size() + kTempTail;
  if (base.size() + fixed <= room) return "." + base + std::string(kTempMark);
  static const char kHex[] = "0123456789abcdef";
  std::string hash = "~";
  const std::uint64_t h = name_hash(base);
  for (int shift = 60; shift >= 0; shift -= 4) hash += kHex[(h >> shift) & 15];
  std::size_t keep = room > fixed + hash.size() ? room - fixed - hash.size() : 0;
  keep = std::min(keep, base.size());
  // Not inside a character of several bytes.
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return "." + base.substr(0, keep) + hash + std::string(kTempMark);
}

bool all_of(std::string_view s, bool (*ok)(char)) {
  for (char c : s) {
    if (!ok(c)) return false;
  }
  return !s.empty();
}

// The boot tag and the process id of a temporary file's name after its prefix, if it is one.
bool parse_temp_tail(std::string_view tail, std::string_view& boot, long& pid) {
  if (tail.size() < 8 + 1 + 1 + 1 + 6) return false;
  boot = tail.substr(0, 8);
  if (!all_of(boot, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  if (tail[8] != '-') return false;
  const std::string_view rest = tail.substr(9);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash > 10) return false;
  const std::string_view digits = rest.substr(0, dash);
  const std::string_view random = rest.substr(dash + 1);
  if (!all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (random.size() != 6 || !all_of(random, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      }))
    return false;
  pid = std::strtol(std::string(digits).c_str(), nullptr, 10);
  return pid > 0;
}

// When the process pid started, in seconds since the epoch; -1 when it does not run.
long long process_start(long pid, long long booted) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name, in parentheses, may hold blanks: the fields are counted after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return ::kill(static_cast<pid_t>(pid), 0) == 0 ? 0 : -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      const long ticks = ::sysconf(_SC_CLK_TCK);
      return booted + std::strtoll(field.c_str(), nullptr, 10) / (ticks > 0 ? ticks : 100);
    }
  }
  return 0;
}

// Whether the temporary file st, named for boot and pid, belongs to a run that is dead: one of
// this boot whose process is gone (or is a newer process with the same id), or one written
// before the machine last started.
bool written_by_dead_run(std::string_view boot, long pid, const struct stat& st, long long booted) {
  if (booted > 0 && st.st_mtime < booted) return true;
  if (boot != boot_tag() || pid == ::getpid()) return false;
  const long long started = process_start(pid, booted);
  if (started < 0) return true;
  return booted > 0 && started > st.st_mtime + 1;
}

// Remove the temporary files of dead runs that wrote the output prefix names in dir: by their
// names and by the lock a live run holds. Only our own files that are still private (mode 0600,
// as made) are touched.
void remove_dead_temps(const std::string& dir, const std::string& prefix) {
  if (boot_tag().empty()) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const long long booted = boot_time();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    std::string_view boot;
    long pid = 0;
    if (!parse_temp_tail(name.substr(prefix.size()), boot, pid)) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600 || st.st_uid != ::geteuid()) continue;
    if (!written_by_dead_run(boot, pid, st, booted)) continue;
    // A live run holds a lock on its file, whatever its process is called where we cannot see
    // it (another process namespace on the same folder): such a file is left.
    const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) (void)::unlinkat(::dirfd(d), e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

// The name of a temporary file beside target, for mkostemp.
std::vector<char> temp_pattern(const std::string& target) {
  const std::string dir = directory_of(target);
  std::string tag = boot_tag().empty() ? std::string("00000000") : boot_tag();
  std::string pattern = dir + "/" + temp_prefix(dir, base_of(target)) + tag + "-" +
                        std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return name;
}

// ---- Putting a file in place

// Whether the rename of a file over st, in dir, is refused by the sticky bit: only the owner of
// the file or of the folder (or a process that may do all) renames over another's file there.
bool sticky_forbids(const std::string& dir, const struct stat& st) {
  struct stat folder;
  if (::stat(dir.c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && st.st_uid != me && folder.st_uid != me;
}

bool in_my_groups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

// Put temp at target where nothing stands there: EEXIST otherwise. Where the file system cannot
// rename without replacing, a second link is made and the first removed.
int place_without_replacing(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (::link(temp.c_str(), target.c_str()) == 0) {
    (void)::unlink(temp.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  // Neither: a file system without links. What stands there is tested just before the rename.
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) return EEXIST;
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Sync the folder that holds path, so that the new name survives a crash. A folder that cannot
// be opened for it, or a file system that does not sync folders, is let be.
int sync_folder(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err == EINVAL || err == EROFS ? 0 : err;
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
  if (standard || !target.valid) return OutputRefusal::kNone;
  if (!force) return OutputRefusal::kExists;
  return refuse_replacing(name, Links::kFollow);
}

OutputRefusal refuse_replacing(const std::string& path, Links links) {
  struct stat st;
  const int got = links == Links::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  // Nothing there, or a loop of links or a name that cannot be reached: the open reports those.
  if (got != 0) return OutputRefusal::kNone;
  if (!S_ISREG(st.st_mode)) return OutputRefusal::kNotRegular;
  const std::string target = links == Links::kFollow ? resolve_links(path) : path;
  if (sticky_forbids(directory_of(target), st)) return OutputRefusal::kStickyFolder;
  return OutputRefusal::kNone;
}

bool owner_can_be_kept(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (::geteuid() == 0) return true;
  return st.st_uid == ::geteuid() && in_my_groups(st.st_gid);
}

SignalHold::SignalHold() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

IoResult OutputFile::open(const std::string& path, const OutputOptions& options) {
  abandon();
  if (path.empty()) return IoResult::System(ENOENT);
  options_ = options;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A loop of links names no file: it is refused, never replaced by one.
  if (!exists && errno != ENOENT) return IoResult::System(errno);
  if (exists && S_ISDIR(st.st_mode)) return IoResult::System(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    if (options.regular_only) return IoResult::System(EEXIST);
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
  keep_owner_ = exists;
  if (exists) {
    if (!options.replace) return IoResult::System(EEXIST);
    // Writing must be allowed on the file we are about to replace, as a plain open would check.
    if (::access(target_.c_str(), W_OK) != 0) return IoResult::System(errno);
    // Found now, not after the work: the rename would fail.
    if (sticky_forbids(directory_of(target_), st)) return IoResult::System(EPERM);
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  } else {
    mode_ = plain_create_mode();
  }
  // "name/": only a directory could be meant.
  if (base_of(target_).empty()) return IoResult::System(EISDIR);
  return open_temporary();
}

IoResult OutputFile::open_temporary() {
  std::vector<char> name = temp_pattern(target_);
  if (name.size() - 1 > PATH_MAX) return IoResult::System(ENAMETOOLONG);
  remove_dead_temps(directory_of(target_), temp_prefix(directory_of(target_), base_of(target_)));
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return IoResult::System(errno);
  // Held until the file is closed: it tells a later run that this one lives.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  temp_ = name.data();
  register_temp(temp_);
  fd_ = fd;
  owned_ = true;
  replacing_ = true;
  return IoResult::Ok();
}

IoResult OutputFile::open_private(const std::string& path, bool replace) {
  abandon();
  options_ = {};
  // Held before the first file is made, so that no signal leaves one half written.
  auto hold = std::make_unique<SignalHold>();
  struct stat st;
  replace = replace && ::lstat(path.c_str(), &st) == 0;
  target_ = path;
  mode_ = 0600;
  keep_owner_ = replace;
  if (replace) {
    // Written beside the old file and renamed over it, so that the old one stays until the new
    // one is all on the disk. Only a regular file is replaced.
    if (!S_ISREG(st.st_mode)) return IoResult::System(EEXIST);
    if (sticky_forbids(directory_of(path), st)) return IoResult::System(EPERM);
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    if (IoResult r = open_temporary(); !r.ok()) return r;
  } else {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return IoResult::System(errno);
    fd_ = fd;
    owned_ = true;
    created_ = true;
  }
  hold_ = std::move(hold);
  private_ = true;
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

void OutputFile::take_owner_and_mode() {
  if (keep_owner_) {
    struct stat st;
    if (::fstat(fd_, &st) == 0 && (st.st_uid != uid_ || st.st_gid != gid_)) {
      // Where the owner cannot be given away, the group alone may still be kept.
      if (::fchown(fd_, uid_, gid_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), gid_);
    }
  }
}

IoResult OutputFile::commit() {
  if (fd_ < 0) return IoResult::Ok();
  int err = 0;
  const bool sync = options_.sync || private_;
  if (replacing_ || private_) {
    // The owner first: a change of owner drops the set-id bits that the mode may give back.
    take_owner_and_mode();
    if (::fchmod(fd_, mode_) != 0 || (sync && ::fsync(fd_) != 0)) err = errno;
  }
  if (owned_ && ::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (replacing_) {
    if (err == 0) {
      struct stat st;
      if (!options_.replace) {
        err = place_without_replacing(temp_, target_);
      } else if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                 !S_ISLNK(st.st_mode)) {
        // Something other than a file came to the name during the run: it is never replaced.
        err = EEXIST;
      } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
      }
      if (err == 0 && sync) err = sync_folder(target_);
    }
    if (err != 0) ::unlink(temp_.c_str());
    forget_temp();
    temp_.clear();
    replacing_ = false;
  } else if (created_ && err == 0 && sync) {
    err = sync_folder(target_);
  }
  if (created_ && err != 0) ::unlink(target_.c_str());
  created_ = false;
  private_ = false;
  keep_owner_ = false;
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
  keep_owner_ = false;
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
