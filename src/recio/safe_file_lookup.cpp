// Where a file is looked up by name in a folder.
#include <dirent.h>
#include <strings.h>

#include <string>

#include "format.h"
#include "recio/safe_file.h"

namespace mv5::recio {

std::string find_config_file(const std::string& dir) {
  const std::string name(kConfigFileName);
  std::string exact = dir == "." ? name : dir + "/" + name;
  if (file_id(exact).valid) return exact;
  if (DIR* d = ::opendir(dir.c_str())) {
    std::string found;
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, name.c_str()) == 0) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
    if (!found.empty()) return dir == "." ? found : dir + "/" + found;
  }
  return exact;
}

}  // namespace mv5::recio
