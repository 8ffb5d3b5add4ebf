// The configuration file and the key file, read exactly as the program reads them: the same
// lookup of CONFIG.MV5, the same ten line layouts, the same key records, the same checks. The
// results carry what went wrong; each front end words its own messages.
#pragma once

#include <string>
#include <vector>

#include "cipher/keybank.h"
#include "files/config.h"
#include "files/keys.h"
#include "recio/safe_file.h"

namespace mv5::front {

struct ConfigFile {
  std::string path;                            // the file read
  int open_error = 0;                          // an errno when it could not be opened
  recio::FileId id;                            // its identity, once opened
  bool too_large = false;                      // larger than files::kMaxConfigBytes: not read
  files::ConfigReadResult read;                // the first line that could not be read
  files::Config cfg;                           // the values read, NRANGE and NRANG2 derived
  char REMARKS[files::kConfigLines][72] = {};  // the text part of each line read
  std::vector<files::ConfigProblem> problems;  // what makes the values unusable

  bool opened() const { return open_error == 0; }
  bool usable() const { return opened() && !too_large && read.io.ok() && problems.empty(); }
};

// The configuration file the program would read: path, or CONFIG.MV5 in the current folder
// (looked up without regard to letter case) when path is empty.
std::string config_path(const std::string& path);
// Read a configuration: open it, read its ten lines, then test the values.
void load_config(const std::string& path, ConfigFile& out);

struct KeyFile {
  std::string path;
  int open_error = 0;  // an errno when it could not be opened
  recio::FileId id;
  bool too_large = false;     // larger than files::kMaxKeyFileBytes: not read
  files::KeyFileResult read;  // io ok at the end of the file; too_many; the failing line

  bool opened() const { return open_error == 0; }
};
// Read a key file into bank, in file order, by the key-file rules.
void load_keys(const std::string& path, cipher::KeyBank& bank, KeyFile& out);

// What a failed read means, in a few words ("the file ends where another line was needed").
std::string failure_text(const recio::IoResult& r);
// Why a file named as an output could not be opened: failure_text(r), but for a name that ends in
// a slash or names a folder, what is wrong with the folder ("no such folder 'nodir/'", "'file.txt'
// is not a folder"), which the system would only call a directory.
std::string output_failure_text(const std::string& name, const recio::IoResult& r);
// The same for a failure the library reports: err when it is an errno, else reason as it stands.
std::string output_failure_text(const std::string& name, int err, const std::string& reason);

}  // namespace mv5::front
