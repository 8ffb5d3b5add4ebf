// mvsetup5 --check-keys: a key file's lines as marvesk5 reads them, with what may not be meant.
#pragma once

#include <string>

#include "front/common/messages.h"

namespace mv5::setup {

// Read the key file path as marvesk5 does and warn of lines read otherwise than they look, keys
// of 0, repeats and keys the generators of CONFIG.MV5's kind (kind 1 without one) reset. No key
// digits are shown but those of a line read otherwise, as typed and as read. Status 0 when the
// file can be used, 1 when it cannot, 2 when it cannot be read.
int check_keys(front::Reporter& rep, const std::string& path);

}  // namespace mv5::setup
