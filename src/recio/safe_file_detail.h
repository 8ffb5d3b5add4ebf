// What the rooms of the file rules share among themselves and with no one else: the temporary
// output that a signal removes, and the names of temporary files. Not part of the interface.
#pragma once

#include <string>
#include <vector>

namespace mv5::recio::detail {

// The temporary files that a signal must remove, while they are being written. A slot is
// reserved (-1 when none is free) before the file is made, with the signals held in the thread
// that makes it, and armed with the file's name right after; it is forgotten once the file took
// its name or was removed. kEnding: a signal is ending the process, and no file may be made.
inline constexpr int kEnding = -2;
int reserve_temp();
void arm_temp(int slot, const std::string& path);
void forget_temp(int slot);

// The last part of a path.
std::string base_of(const std::string& path);

// ".<name>.mv5-" for an output called base in folder dir: a name too long to take the rest is cut
// and ends in a hash of the whole.
std::string temp_prefix(const std::string& dir, const std::string& base);
// The mkostemp pattern of a temporary file beside target.
std::vector<char> temp_pattern(const std::string& target);
// Remove the temporary files in dir, named with prefix, that dead runs left.
void remove_dead_temps(const std::string& dir, const std::string& prefix);

}  // namespace mv5::recio::detail
