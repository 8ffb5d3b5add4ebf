// marvesk5 recover: the settings of coded files whose configuration is lost, found again from
// the files and their keys, and the order of the keys with them.
#pragma once

namespace mv5::front {

// Whether the command line is "marvesk5 recover ...".
bool is_recover_command(int argc, const char* const* argv);
// Run it: the exit status.
int recover_main(int argc, const char* const* argv);

}  // namespace mv5::front
