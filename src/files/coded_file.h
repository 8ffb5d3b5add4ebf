// The coded file: an optional 48-column header line with the version tag and the hash count,
// then one coded record per plain line, a three-column count followed by that many characters.
#pragma once

#include <cstdint>
#include <string>

#include "files/coded_record.h"  // the records that follow the header
#include "recio/transfer.h"

namespace mv5::files {

// Write the header line carrying NHASH in columns 33-35.
[[nodiscard]] recio::IoResult write_header(recio::RecordSink& sink, std::int32_t NHASH);
// Read a header line: columns 2-22 into VERIN, columns 33-35 into HASHIN.
[[nodiscard]] recio::IoResult read_header(recio::RecordSource& source, char VERIN[21],
                                          std::int32_t& HASHIN);

enum class HeaderVerdict : std::uint8_t { kOk, kOtherVersion, kOtherHash };
// Test a header that was read: the version first, all 21 bytes; then, when hash_checked, the
// hash count.
HeaderVerdict check_header(const char VERIN[21], std::int32_t HASHIN, std::int32_t NHASH,
                           bool hash_checked);
// Whether a hash count fits the three columns of the header.
inline bool hash_fits_header(std::int32_t NHASH) { return NHASH >= -99 && NHASH <= 999; }

}  // namespace mv5::files
