#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "front/marvesk5/request.h"

namespace mv5::front {

namespace {

void walk_under(const std::string& folder, const std::string& rel,
                const std::function<void(const std::string&, const std::string&)>& take,
                const std::function<void(const std::string&, int)>& failed) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) {
    failed(folder, errno);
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
  if (err != 0) failed(folder, err);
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
      failed(path, errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      walk_under(path, below, take, failed);
      continue;
    }
    // A link is taken when it leads to a regular file; a link to a folder is never followed, so
    // that no walk can loop or leave the tree it was given.
    if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
    if (S_ISREG(st.st_mode)) take(path, below);
  }
}

}  // namespace

void walk_folder(const std::string& folder,
                 const std::function<void(const std::string& path, const std::string& rel)>& take,
                 const std::function<void(const std::string& path, int err)>& failed) {
  walk_under(folder, "", take, failed);
}

}  // namespace mv5::front
