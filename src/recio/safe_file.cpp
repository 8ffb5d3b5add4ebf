// The file rules: names and identities, inputs, the refusals of an output, and an output written
// beside its target and put in place at the end (temporary names: safe_file_temps.cpp; signals
// and the standard streams: safe_file_signals.cpp).
#include "recio/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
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
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "recio/safe_file_detail.h"

namespace mv5::recio {

using detail::arm_temp;
using detail::base_of;
using detail::forget_temp;
using detail::remove_dead_temps;
using detail::reserve_temp;
using detail::temp_pattern;
using detail::temp_prefix;

namespace {

// The mode a plain open would give a new file, under the process's file mask. The mask is read,
// never set: set to learn it, it is 0 for a moment, and a file that another thread makes then
// (an output of a run of many files) would be writable by everyone.
mode_t plain_create_mode() {
  mode_t mask = 0;
  bool found = false;
  if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n > 0) {
      buf[n] = '\0';
      if (const char* at = std::strstr(buf, "\nUmask:")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(at + 7, &end, 8);
        found = end != at + 7 && value <= 0777;
        mask = static_cast<mode_t>(value);
      }
    }
  }
  if (!found) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    mask = ::umask(0);
    ::umask(mask);
  }
  return 0666 & ~mask;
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
// A C library without renameat2 (WebAssembly's) goes to the link at once.
int place_without_replacing(const std::string& temp, const std::string& target) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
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

// Sync the folder dir, so that the new names in it survive a crash. A folder that cannot be
// opened for it, or a file system that does not sync folders, is let be.
int sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err == EINVAL || err == EROFS ? 0 : err;
}

// The same for the folder that holds path.
int sync_folder(const std::string& path) { return sync_directory(directory_of(path)); }

// The folders whose syncs wait for sync_folders_left().
std::mutex folders_lock;
std::set<std::string>& folders_left() {
  static std::set<std::string> folders;
  return folders;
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

namespace {
FileId looping_id_of(int got, const struct stat& st) {
  if (got != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) return {};
  return {st.st_dev, st.st_ino, true};
}
}  // namespace

FileId looping_file_id(const std::string& path) {
  struct stat st;
  const int got = ::stat(path.c_str(), &st);
  return looping_id_of(got, st);
}

FileId looping_file_id(int fd) {
  struct stat st;
  const int got = ::fstat(fd, &st);
  return looping_id_of(got, st);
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
    // A pipe opened without waiting reads as empty until its writer comes: the run waits for
    // the writer (its first bytes, or its end) on this descriptor, then reads the stream it is.
    // Closed and opened again, the pipe would lose what a quick writer had put in it already,
    // and wait for a writer that never comes.
    pollfd ready{fd, POLLIN, 0};
    int got = 0;
    do {
      got = ::poll(&ready, 1, -1);
    } while (got < 0 && errno == EINTR);
    int flags = got < 0 ? -1 : ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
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
  bool exists = false;
  return refuse_output(name, read, force, exists);
}

OutputRefusal refuse_output(const std::string& name, const ReadFiles& read, bool force,
                            bool& exists) {
  const bool standard = is_standard_stream(name, Dash::kStandardStream);
  const FileId same = standard ? looping_file_id(STDOUT_FILENO) : looping_file_id(name);
  if (same == read.input) return OutputRefusal::kIsInput;
  const FileId target = standard ? regular_file_id(STDOUT_FILENO) : regular_file_id(name);
  exists = !standard && target.valid;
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

IoResult OutputFile::open(const std::string& path, const OutputOptions& options) {
  abandon();
  if (path.empty()) return IoResult::System(ENOENT);
  options_ = options;
  // The name itself first: where it is no link (most often), it is what a stat would find.
  struct stat st;
  bool exists = ::lstat(path.c_str(), &st) == 0;
  const bool link = exists && S_ISLNK(st.st_mode);
  if (link) exists = ::stat(path.c_str(), &st) == 0;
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
  target_ = link ? resolve_links(path) : path;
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
    mode_ = plain_create_mode() & options.new_file_permissions;
  }
  // "name/": only a directory could be meant.
  if (base_of(target_).empty()) return IoResult::System(EISDIR);
  return open_temporary();
}

IoResult OutputFile::open_temporary() {
  std::vector<char> name = temp_pattern(target_);
  if (name.size() - 1 > PATH_MAX) return IoResult::System(ENAMETOOLONG);
  remove_dead_temps(directory_of(target_), temp_prefix(directory_of(target_), base_of(target_)));
  int fd = -1;
  {
    // Between the making of the file and its name in the slot, a signal could leave it behind;
    // held in this thread, a signal is taken by another thread, which waits for the name.
    SignalHold hold;
    temp_slot_ = reserve_temp();
    if (temp_slot_ == detail::kEnding) {
      temp_slot_ = -1;
      return IoResult::System(EINTR);
    }
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      forget_temp(temp_slot_);
      temp_slot_ = -1;
      return IoResult::System(err);
    }
    arm_temp(temp_slot_, name.data());
  }
  // Held until the file is closed: it tells a later run that this one lives.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  temp_ = name.data();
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
    if (sync && ::fsync(fd_) != 0) err = errno;
    if (err == 0 && !replacing_ && ::fchmod(fd_, mode_) != 0) err = errno;
  }
  // A temporary file stays open, and keeps its mode 0600, until it has the output's name: a run
  // killed before that leaves nothing that others can read, however far it went.
  if (!replacing_ && owned_ && ::close(fd_) != 0 && err == 0) err = errno;
  if (replacing_) {
    if (err == 0) {
      struct stat st;
      if (!options_.replace) {
        err = place_without_replacing(temp_, target_);
      } else {
        // Nothing stood at the name when it was opened (no owner to keep): most often nothing
        // stands there still, and the name need not be looked up once more.
        if (!keep_owner_) err = place_without_replacing(temp_, target_);
        if (keep_owner_ || err == EEXIST) {
          err = 0;
          if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            // Something other than a file came to the name during the run: it is never replaced.
            err = EEXIST;
          } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            err = errno;
          }
        }
      }
      if (err == 0 && ::fchmod(fd_, mode_) != 0) err = errno;
      if (err == 0 && sync && options_.folder_sync_later && !private_) {
        const std::lock_guard<std::mutex> hold(folders_lock);
        folders_left().insert(directory_of(target_));
      } else if (err == 0 && sync) {
        err = sync_folder(target_);
      }
    }
    if (owned_ && ::close(fd_) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(temp_.c_str());
    forget_temp(temp_slot_);
    temp_slot_ = -1;
    temp_.clear();
    replacing_ = false;
  } else if (created_ && err == 0 && sync) {
    err = sync_folder(target_);
  }
  fd_ = -1;
  if (created_ && err != 0) ::unlink(target_.c_str());
  created_ = false;
  private_ = false;
  keep_owner_ = false;
  hold_.reset();
  return err != 0 ? IoResult::System(err) : IoResult::Ok();
}

int make_folder(const std::string& folder, mode_t mode) {
  if (::mkdir(folder.c_str(), mode) == 0) return 0;
  const int err = errno;
  struct stat st;
  if (err != EEXIST) return err;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : EEXIST;
}

namespace {
std::mutex made_lock;
std::vector<std::string>& folders_made() {
  static std::vector<std::string> made;
  return made;
}
}  // namespace

int make_folders_above(const std::string& path, mode_t mode) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), mode) == 0) {
      const std::lock_guard<std::mutex> hold(made_lock);
      folders_made().push_back(folder);
      continue;
    }
    const int err = make_folder(folder, mode);
    if (err != 0) return err == EEXIST ? ENOTDIR : err;
  }
  return 0;
}

void remove_empty_folders_made() {
  std::vector<std::string> made;
  {
    const std::lock_guard<std::mutex> hold(made_lock);
    made.swap(folders_made());
  }
  // The deepest first: a folder is empty once those made below it are gone.
  std::sort(made.begin(), made.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : made) (void)::rmdir(folder.c_str());
}

std::string output_open_failure(const std::string& name, const IoResult& r) {
  // Only "name/" is at stake: the system calls every such failure a directory's.
  const int err = r.errno_value();
  if (name.size() < 2 || name.back() != '/' || (err != EISDIR && err != ENOTDIR && err != ENOENT))
    return std::string(message(r));
  std::string folder = name;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return quoted_name(name) + " is a folder; name a file in it";
    return quoted_name(folder) + " is not a folder";
  }
  if (errno == ENOTDIR) return quoted_name(folder) + " is not a folder";
  return "no such folder " + quoted_name(name);
}

int sync_folders_left(std::string& failed) {
  std::set<std::string> folders;
  {
    const std::lock_guard<std::mutex> hold(folders_lock);
    folders.swap(folders_left());
  }
  for (const std::string& dir : folders) {
    if (const int err = sync_directory(dir); err != 0) {
      failed = dir;
      return err;
    }
  }
  return 0;
}

void OutputFile::abandon() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  if (replacing_) {
    ::unlink(temp_.c_str());
    forget_temp(temp_slot_);
    temp_slot_ = -1;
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

}  // namespace mv5::recio
