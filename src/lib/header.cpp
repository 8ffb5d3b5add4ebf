// The coded file's header: read from text, and judged against keys and settings (read from a
// named file in header_file.cpp).
#include <algorithm>
#include <cstring>

#include "files/coded_file.h"
#include "format.h"
#include "lib/internal.h"
#include "lib/line_input.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace detail {

// Takes the next record of in as the header, so in must still stand at its start; afterwards the
// coded lines follow. On failure out is left as it was.
Error header_of(recio::RecordSource& in, const std::string& file, Header& out) {
  char VERIN[21];
  std::int32_t HASHIN = 0;
  IoResult r = files::read_header(in, VERIN, HASHIN);
  // The end of input also counts as not ok, so it has to be told apart before the general test
  // below.
  if (r.at_end()) {
    return failure(Code::kHeaderMissing,
                   quoted(file) + " is empty: a coded file begins with its header line", file);
  }
  if (!r.ok()) return failure(Code::kHeaderRead, quoted(file), file, r, 1);
  out.version.assign(VERIN, sizeof VERIN);
  out.hash_count = HASHIN;
  // Only the version decides this; the hash count is left for header_verdict, which has the keys'
  // count.
  out.present = out.version == mv5::VERSION;
  return {};
}

Error header_verdict(const std::string& version, std::int32_t HASHIN, const run::RunStart& start,
                     const std::string& file, const std::string& shown) {
  // The version may come from a caller's Header and have any length, so it is fitted to 21
  // characters: one of 5 gets 16 blanks after it, and a longer one is cut.
  char VERIN[21];
  std::memset(VERIN, ' ', sizeof VERIN);
  std::memcpy(VERIN, version.data(), std::min(version.size(), sizeof VERIN));
  switch (start.verdict(VERIN, HASHIN)) {
    case files::HeaderVerdict::kOk:
      return {};
    case files::HeaderVerdict::kOtherVersion: {
      Error e = failure(Code::kOtherVersion,
                        shown + " is not a coded file of this kind: its version is " +
                            quoted(version) + ", not '" + std::string(mv5::VERSION) + "'",
                        file);
      e.version = version;
      return e;
    }
    case files::HeaderVerdict::kOtherHash: {
      Error e =
          failure(Code::kOtherHash,
                  "the keys do not match " + shown + ": its hash count is " +
                      std::to_string(HASHIN) + ", the keys give " + std::to_string(start.NHASH),
                  file);
      // Both counts travel in the error as numbers too, since check_from builds its "wrong keys"
      // text from them.
      e.header_hash = HASHIN;
      e.keys_hash = start.NHASH;
      return e;
    }
  }
  return {};
}

}  // namespace detail

// ---- Header

Error read_header_text(std::string_view coded, Header& out) {
  return guarded([&]() -> Error {
    // Cleared first, so that a failed read leaves no values of an earlier header.
    out = Header{};
    LineInput in(std::make_unique<ViewSource>(coded), static_cast<std::int64_t>(coded.size()));
    Error e = header_of(in, "", out);
    // There is no file name here, so the sentence of header_of, which quotes one, is replaced; the
    // code stays.
    if (e.code == Code::kHeaderMissing) {
      e.message = "the coded text is empty: a coded file begins with its header line";
    }
    return e;
  });
}

Error check_header(const Header& header, const Settings& settings, const Keys& keys) {
  return guarded([&]() -> Error {
    run::RunContext ctx;
    // The header is judged as a decoding run would judge it, through the same start_run and
    // header_verdict as a real run.
    ctx.MODE = 'D';
    ctx.cfg = to_config(settings);
    ctx.bank = Access::bank(keys);
    const run::RunStart start = run::start_run(ctx);
    // Under settings where a decoding reads no header there is nothing to compare, and the header
    // passes unjudged.
    if (!start.reads_header) return {};
    return header_verdict(header.version, header.hash_count, start, "", "the coded file");
  });
}

}  // namespace marvesk5
