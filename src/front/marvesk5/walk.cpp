#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "front/marvesk5/request.h"

namespace mv5::front {

namespace {

constexpr const char* kVanished = "it vanished during the walk";

void walk_under(const std::string& folder, const std::string& rel, const WalkCalls& calls) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) {
    // Another run, or the user, took it away between the reading of its folder and now.
    if (errno == ENOENT && !rel.empty()) {
      calls.skipped(folder, kVanished);
    } else {
      calls.failed(folder, errno);
    }
    return;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) calls.failed(folder, err);
  // Byte order, not the locale's: the same tree is walked the same way everywhere.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    std::string below = rel;
    if (!below.empty()) below += '/';
    below += name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        calls.skipped(path, kVanished);
      } else {
        calls.failed(path, errno);
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      walk_under(path, below, calls);
      continue;
    }
    // A link is taken when it leads to a regular file; a link to a folder is never followed, so
    // that no walk can loop or leave the tree it was given.
    if (S_ISLNK(st.st_mode)) {
      if (::stat(path.c_str(), &st) != 0) {
        calls.skipped(path, "a link that leads to no file");
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        calls.skipped(path, "a link to a folder, never followed in a walk");
        continue;
      }
    }
    if (S_ISREG(st.st_mode)) {
      calls.take(path, below);
    } else {
      calls.skipped(path, "not a regular file");
    }
  }
}

}  // namespace

void walk_folder(const std::string& folder, const WalkCalls& calls) {
  walk_under(folder, "", calls);
}

}  // namespace mv5::front
