// Temporary files beside an output: their names, and the removal of those that dead runs left.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recio/safe_file.h"
#include "recio/safe_file_detail.h"

namespace mv5::recio {

namespace {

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

}  // namespace

namespace detail {

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

}  // namespace detail

namespace {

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

// ---- The folders read for dead runs' files

// What a reading of a folder found: the names that look like temporary files, by their prefix
// (the name up to its last mark: what follows the mark holds no dot), and when it was read.
struct FolderScan {
  std::chrono::steady_clock::time_point read;
  long long booted = 0;
  std::unordered_map<std::string, std::vector<std::string>> by_prefix;
};

constexpr auto kScanLife = std::chrono::seconds(1);

// The names in dir that may be temporary files of the output prefix, each given once: from a
// reading of the folder less than kScanLife old, or from a new one. False when dir cannot be read.
bool dead_temp_candidates(const std::string& dir, const std::string& prefix,
                          std::vector<std::string>& names, long long& booted) {
  static std::mutex lock;
  static std::unordered_map<std::string, FolderScan> scans;
  const std::lock_guard<std::mutex> hold(lock);
  const auto now = std::chrono::steady_clock::now();
  for (auto it = scans.begin(); it != scans.end();) {
    it = now - it->second.read >= kScanLife ? scans.erase(it) : std::next(it);
  }
  auto found = scans.find(dir);
  if (found == scans.end()) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    FolderScan scan;
    scan.read = now;
    scan.booted = boot_time();
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      const std::size_t mark = name.rfind(kTempMark);
      if (name.front() != '.' || mark == std::string_view::npos) continue;
      const std::size_t end = mark + kTempMark.size();
      scan.by_prefix[std::string(name.substr(0, end))].emplace_back(name);
    }
    ::closedir(d);
    found = scans.emplace(dir, std::move(scan)).first;
  }
  booted = found->second.booted;
  auto mine = found->second.by_prefix.find(prefix);
  if (mine != found->second.by_prefix.end()) {
    names = std::move(mine->second);
    found->second.by_prefix.erase(mine);
  }
  return true;
}

}  // namespace

namespace detail {

// Remove the temporary files of dead runs that wrote the output prefix names in dir: by their
// names and by the lock a live run holds, whatever their mode (a run killed between giving its
// file the output's mode and the rename leaves it so). Only our own files are touched. A folder is
// read once for all the outputs that open in it within a second (a run of many files to one folder
// would read it once a file); what a run that dies after the reading leaves waits for a later run,
// as it would had it died a moment later.
void remove_dead_temps(const std::string& dir, const std::string& prefix) {
  if (boot_tag().empty()) return;
  std::vector<std::string> names;
  long long booted = 0;
  if (!dead_temp_candidates(dir, prefix, names, booted)) return;
  for (const std::string& name : names) {
    std::string_view boot;
    long pid = 0;
    if (!parse_temp_tail(std::string_view(name).substr(prefix.size()), boot, pid)) continue;
    std::string path = dir;
    path.append("/").append(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!written_by_dead_run(boot, pid, st, booted)) continue;
    // A live run holds a lock on its file, whatever its process is called where we cannot see
    // it (another process namespace on the same folder): such a file is left.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) (void)::unlink(path.c_str());
    ::close(fd);
  }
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

}  // namespace detail

bool is_temporary_name(const std::string& name) {
  const std::size_t mark = name.rfind(kTempMark);
  if (name.size() < 2 || name.front() != '.' || mark == std::string::npos || mark == 0)
    return false;
  std::string_view boot;
  long pid = 0;
  return parse_temp_tail(std::string_view(name).substr(mark + kTempMark.size()), boot, pid);
}

}  // namespace mv5::recio
