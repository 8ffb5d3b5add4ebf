// The search that finds a coded file's lost settings, and the order of its keys, again: what the
// files and the keys are made into before the search, and the search for the order.
//
// Nothing in a coded file records its settings, but most of them can be told from it: whether it
// has a header, and the character range, from the codes it holds; the generator kind, the
// transposition flag and the reshuffle interval only by decoding under each and seeing which
// gives a text. A score says how far a decoded text is from noise, graded, so that a decode that
// is partly right scores between noise and the right one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "marvesk5/marvesk5.h"

namespace marvesk5::detail::recovery {

// A coded record as the decoder reads it: its count and its characters.
struct Record {
  std::int16_t NCHAR = 0;
  std::string chars;
};

// A coded file, read once.
struct CodedText {
  std::string name;      // as the caller named it
  std::string_view all;  // the whole coded text
  Header header;         // read from the first line
  std::size_t body = 0;  // where the records start in `all`: after the header line, if any
  std::vector<Record> records;
  std::vector<std::size_t> ends;  // where each record's line ends in `all`
  std::uint64_t chars = 0;        // characters in all records
  int lowest = 256;  // the lowest and highest code the records hold, 256 and -1 for none
  int highest = -1;
};

// Read the lines of a coded text into records by the file line rules. A line whose count field
// cannot be read counts as a record of its characters after column 3.
CodedText read_coded_text(std::string name, std::string_view all);

// The longest run of records of two characters or more with one length (records of fewer
// characters neither count nor end a run): reshuffle intervals from this on all decode alike.
int longest_run(const std::vector<Record>& records);

// How far a text's codes LOCODE..HICODE are from an even spread, in standard deviations of the
// chi-square statistic of noise: about 0 for noise, far above for a text.
double text_score(const std::uint64_t (&counts)[256], int LOCODE, int HICODE);

// The settings of a try; header and hash check are the files'.
struct Trial {
  int kind = 1;
  bool transpose = true;
  int low = 32, high = 126;
  int reshuffle = 999;
};

// The order of the keys that decodes the files, found position by position for the settings of
// a trial: keys[i] holds the index into the given keys of the key found for position i + 1.
struct OrderFound {
  double score = 0;          // the sum of the positions' scores
  std::vector<int> order;    // indexes into the given keys, one per position
  std::vector<bool> fits;    // whether each position's key decodes to text
  std::vector<double> each;  // each position's score
};

// Search the order of `keys` (3 or more) for the trial over at most `budget` characters of each
// file, with up to `threads` threads. `cancelled`, when set, is asked now and then.
OrderFound find_order(const std::vector<CodedText>& files, const std::vector<std::int32_t>& keys,
                      const Trial& trial, std::uint64_t budget, int threads,
                      const std::function<bool()>& cancelled);

}  // namespace marvesk5::detail::recovery
