// Command-line options in the usual form: "-k FILE", "-kFILE", clustered flags ("-fq"),
// "--keys FILE", "--keys=FILE", "--" to end the options, and "-" as an ordinary operand. Options
// and operands may come in any order. A front end describes its options in a table; adding one
// is adding a row and handling its id.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/common/messages.h"

namespace mv5::front {

struct OptionSpec {
  int id;                      // the front end's own number for it
  char short_name;             // 0 when there is none
  std::string_view long_name;  // empty when there is none
  bool takes_value;
};

struct ParsedOption {
  int id;
  std::string value;    // empty for a flag
  std::string written;  // as given on the command line, for messages ("-k", "--keys")
};

struct ParsedArgs {
  std::vector<ParsedOption> options;  // in command-line order
  std::vector<std::string> operands;
  std::string error;  // a sentence saying what is wrong; empty when the line parsed
};

// Parse argv[1..argc-1] against the table.
ParsedArgs parse_options(int argc, const char* const* argv, std::span<const OptionSpec> specs);

// An option that names a file, given once: its value into `into`, or a usage error that says
// which rule it broke.
void take_file_once(Reporter& rep, const ParsedOption& opt, std::string& into);

// The value of --threads: a number of threads from 1 to 1024, or 0 for the default, into `into`;
// or a usage error that says so.
void take_threads(Reporter& rep, const ParsedOption& opt, int& into);

// The value of a count option: a decimal number in lo..hi, or false.
bool parse_count(std::string_view text, int lo, int hi, int& value);

}  // namespace mv5::front
