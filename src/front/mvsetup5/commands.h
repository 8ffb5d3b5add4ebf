// The commands of mvsetup5. Each returns the exit status, or ends early by throwing front::Exit
// after its messages.
#pragma once

#include <string>

#include "front/common/messages.h"

namespace mv5::setup {

// Ask the ten settings one by one and write CONFIG.MV5 in the current folder, or with user the
// user's own that marvesk5 finds from any folder (its folders made when missing); with
// defaults_only, write the defaults without asking. An existing file is replaced after a yes, or
// with force.
int write_config(front::Reporter& rep, bool defaults_only, bool force, bool user);

// Read a configuration as marvesk5 does and explain each line, or say what is wrong with it.
int check_config(front::Reporter& rep, const std::string& path);

// Write a new key file of count keys from the system's random source, readable by its owner
// alone; an existing file is written over only with force.
int new_keys(front::Reporter& rep, const std::string& path, int count, bool force);

// Why another user's file in a folder with the sticky bit cannot be replaced.
inline std::string sticky_text() {
  return "in a folder with the sticky bit only the owner of the file or of the folder may "
         "replace it";
}

}  // namespace mv5::setup
