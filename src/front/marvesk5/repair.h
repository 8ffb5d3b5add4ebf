// marvesk5 repair: a coded file damaged inside (lines lost, added or duplicated), decoded with
// the decoder put back in step wherever the text turns to noise.
#pragma once

namespace mv5::front {

// Whether the command line is "marvesk5 repair ...".
bool is_repair_command(int argc, const char* const* argv);
// Run it: the exit status.
int repair_main(int argc, const char* const* argv);

}  // namespace mv5::front
