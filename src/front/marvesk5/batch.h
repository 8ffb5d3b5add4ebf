// The batch command line of marvesk5: encode or decode one file under the keys of a key file,
// with no dialogue; the data on standard output or in a named file, every message on standard
// error.
#pragma once

namespace mv5::front {

// Run "marvesk5 encode|decode ..." or "--help" / "--version": the exit status.
int batch_main(int argc, const char* const* argv);

}  // namespace mv5::front
