// A coded file's inspection in words: the problems, the one-line summary, the text and JSON forms.
#include <cstdio>
#include <string>

#include "files/inspect.h"
#include "recio/errors.h"

namespace mv5::files {

namespace {

// Bytes outside printable ASCII, the quote and the backslash come out as \xHH, so the result is
// one line of plain ASCII whatever the file held: a tab becomes \x09, a quote \x22.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, byte 0xE9 would be negative and %02X would print it as FFFFFFE9; the
    // cast keeps it at two digits.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += ch;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out + "\"";
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

const char* end_name(LineEnd e) {
  switch (e) {
    case LineEnd::kCrLf:
      return "CR LF";
    case LineEnd::kCr:
      return "CR";
    case LineEnd::kLf:
      return "LF";
    case LineEnd::kNone:
      break;
  }
  return "none";
}

// The 3 is the width of the count field, so a count of 80 makes a record of 83 characters, and a
// line of 75 is short by 8. The subtraction is unsigned: the count must not be negative and the
// line not longer than the whole, or the difference wraps to a huge number.
std::string short_by(const CodedProblem& p) {
  const std::uint64_t whole = 3 + static_cast<std::uint64_t>(p.count);
  return "shorter than its count of " + std::to_string(p.count) + " by " +
         plural(whole - p.length, "character", "characters");
}

// These names are the "kind" values of the JSON form, so renaming one changes the output for
// programs that read it, while the sentences of problem_text can be reworded without touching
// them.
const char* kind_name(CodedProblemKind k) {
  switch (k) {
    case CodedProblemKind::kHeaderHash:
      return "header_hash";
    case CodedProblemKind::kEmptyLine:
      return "empty_line";
    case CodedProblemKind::kShortField:
      return "short_field";
    case CodedProblemKind::kBadCount:
      return "bad_count";
    case CodedProblemKind::kCountAbove512:
      return "count_above_512";
    case CodedProblemKind::kCountAbove80:
      return "count_above_80";
    case CodedProblemKind::kShortBlanks:
      return "short_blanks";
    case CodedProblemKind::kLineEndInside:
      return "line_end_inside";
    case CodedProblemKind::kShortCut:
      return "short_cut";
    case CodedProblemKind::kLong:
      return "long";
    case CodedProblemKind::kLoneLineEnd:
      return "lone_line_end";
    case CodedProblemKind::kNoLineEnd:
      return "no_line_end";
    case CodedProblemKind::kOutsideRange:
      break;
  }
  return "outside_range";
}

}  // namespace

std::string problem_text(const CodedProblem& p) {
  // Built before the switch for every kind, so p.field must have three readable characters even
  // where the sentence does not show them.
  const std::string field = quoted(std::string_view(p.field, 3));
  switch (p.kind) {
    case CodedProblemKind::kHeaderHash:
      return "the hash count field " + field + " of the header is not a number";
    case CodedProblemKind::kEmptyLine:
      return "empty line, read as a count of 0";
    case CodedProblemKind::kShortField:
      return "line of " + plural(p.length, "character", "characters") +
             ": the count field is cut off";
    case CodedProblemKind::kBadCount:
      // Without a value there is no count to show; a field that was read but is written unusually
      // gets its value in the sentence instead.
      if (!p.value_read) return "count field " + field + " is not a number";
      return "count field " + field + " is not as the encoder writes it (read as " +
             std::to_string(p.count) + ")";
    case CodedProblemKind::kCountAbove512:
      return "count " + std::to_string(p.count) + " is above 512";
    case CodedProblemKind::kCountAbove80:
      return "count " + std::to_string(p.count) + " is above 80, which the encoder never writes";
    case CodedProblemKind::kShortBlanks:
      return short_by(p) + ", which may be blanks dropped by an editor";
    case CodedProblemKind::kLineEndInside:
      return short_by(p) + ", and the next line is no record: a line end splits the record";
    case CodedProblemKind::kShortCut:
      return short_by(p) + ", not only blanks: the record is cut off";
    case CodedProblemKind::kLong:
      // A negative count is taken as 0, so everything after the 3-character field is surplus:
      // length 90 with count 80 gives 7, and length 10 with count -5 also gives 7. Cast as it
      // stands, the negative count would wrap and spoil the difference.
      return "longer than its count of " + std::to_string(p.count) + " by " +
             plural(p.length - 3 - static_cast<std::uint64_t>(p.count < 0 ? 0 : p.count),
                    "character", "characters") +
             ", which decoding ignores";
    case CodedProblemKind::kLoneLineEnd:
      return std::string("ends with a lone ") + end_name(p.end) + " where the encoder writes CR LF";
    case CodedProblemKind::kNoLineEnd:
      return "ends without a line end: the file may be cut off";
    case CodedProblemKind::kOutsideRange:
      break;
  }
  return plural(p.outside, "character", "characters") + " outside codes " +
         std::to_string(p.lowest) + " to " + std::to_string(p.highest) +
         ", which the encoder never writes under these settings (first: code " +
         std::to_string(p.code) + " at column " + std::to_string(p.column) + ")";
}

namespace {

std::string header_summary(const CodedInspection& r) {
  if (!r.has_header) return "no header";
  std::string s = "header " + quoted(r.version);
  s += r.version_ok ? " (this version)" : " (another version)";
  // The hash count is judged apart from the version, so a header of another version still shows
  // its hash count when that was read.
  s += r.hash_read ? ", hash count " + std::to_string(r.hash) : ", hash count unreadable";
  return s;
}

std::string lines_summary(const CodedInspection& r) {
  std::string s = plural(r.coded_lines, "coded line", "coded lines");
  // A negative longest_count means there is none to show; the JSON form gives null for it.
  if (r.longest_count >= 0) s += ", longest count " + std::to_string(r.longest_count);
  return s;
}

std::string at_line(const CodedProblem& p) {
  return "line " + std::to_string(p.line) + ": " + problem_text(p);
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 32 && c < 127) {
      out += ch;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", c);
      out += esc;
    }
  }
  return out + "\"";
}

// The length of the well-formed UTF-8 sequence at s[i], 0 when none begins there (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point above U+10FFFF).
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's bounds
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // Only the second byte's bounds narrow: after E0 a byte below A0 would be overlong, and after
    // ED one above 9F would be a surrogate. F0 and F4 below likewise exclude overlong forms and
    // code points above U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The size test must come first, since it keeps at(i + 1) and the loop after it inside the
  // string.
  if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

// A file name as a JSON string: its UTF-8 as it stands, each byte that is not part of a
// well-formed sequence as U+FFFD; `exact` tells whether the string gives the name back.
std::string json_name(std::string_view s, bool& exact) {
  exact = true;
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_length(s, i);
    if (n == 0) {
      // The UTF-8 form of U+FFFD. Only one byte is skipped, so scanning resumes at the next: E2 82
      // followed by "a" gives two replacements and keeps the "a".
      out += "\xEF\xBF\xBD";
      exact = false;
      ++i;
      continue;
    }
    if (n == 1) {
      // A single ASCII character borrows json_string's escaping, and the quotes that it adds
      // around its result are cut off again.
      const std::string one = json_string(s.substr(i, 1));
      out += one.substr(1, one.size() - 2);
    } else {
      out += s.substr(i, n);
    }
    i += n;
  }
  return out + "\"";
}

std::string hex_of(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace

// An empty file holds no header and no line: it is a coded file only of settings without a
// header (HEADER not Y), which a look without the settings cannot know.
constexpr std::string_view kEmptyText = "empty: a coded file only without a header";

std::string inspection_line(const CodedInspection& r, std::string_view file) {
  // Tested before the summaries, which would otherwise describe a missing header and 0 coded
  // lines.
  if (r.lines == 0) return recio::quoted_name(file) + ": " + std::string(kEmptyText);
  std::string s =
      recio::quoted_name(file) + ": " + header_summary(r) + "; " + lines_summary(r) + "; ";
  if (r.clean()) return s + "no problems";
  s += plural(r.problem_count, "problem", "problems");
  // Relies on the list holding at least one problem whenever clean() is false; front() on an empty
  // vector is undefined.
  return s + ", first at " + at_line(r.problems.front());
}

std::string inspection_text(const CodedInspection& r, std::string_view file) {
  std::string s = "file: " + recio::quoted_name(file) + "\n";
  if (r.lines == 0) return s + std::string(kEmptyText) + "\n";
  s += header_summary(r) + "\n";
  s += lines_summary(r) + "\n";
  // The indices of ends stand for CR LF, CR, LF and none in this order, and inspection_json uses
  // the same ones, so the two must change together.
  s += "line ends: " + std::to_string(r.ends[0]) + " CR LF, " + std::to_string(r.ends[1]) +
       " CR, " + std::to_string(r.ends[2]) + " LF, " + std::to_string(r.ends[3]) + " none\n";
  if (r.clean()) return s + "no problems\n";
  s += plural(r.problem_count, "problem", "problems") + ":\n";
  for (const CodedProblem& p : r.problems) s += "  " + at_line(p) + "\n";
  // The count may exceed the problems kept: 150 counted with 100 kept ends in "and 50 more". The
  // test also keeps the unsigned difference from wrapping.
  if (r.problem_count > r.problems.size()) {
    s += "  and " + std::to_string(r.problem_count - r.problems.size()) + " more\n";
  }
  return s;
}

std::string inspection_json(const CodedInspection& r, std::string_view file) {
  bool exact = true;
  std::string s = "{\"file\":" + json_name(file, exact);
  // Must follow the json_name call, which sets exact. The hex bytes appear only when the name lost
  // something to U+FFFD, and then give it back in full.
  if (!exact) s += ",\"file_bytes\":\"" + hex_of(file) + "\"";
  s += ",\"header\":";
  s += r.has_header ? "true" : "false";
  // Without a header these keys are left out, not set to null; null for the hash means a header
  // whose count could not be read.
  if (r.has_header) {
    s += ",\"version\":" + json_string(r.version);
    s += ",\"version_ok\":";
    s += r.version_ok ? "true" : "false";
    s += ",\"hash\":" + (r.hash_read ? std::to_string(r.hash) : std::string("null"));
  }
  s += ",\"lines\":" + std::to_string(r.lines);
  s += ",\"coded_lines\":" + std::to_string(r.coded_lines);
  s += ",\"longest_count\":" +
       (r.longest_count >= 0 ? std::to_string(r.longest_count) : std::string("null"));
  s += ",\"line_ends\":{\"crlf\":" + std::to_string(r.ends[0]) +
       ",\"cr\":" + std::to_string(r.ends[1]) + ",\"lf\":" + std::to_string(r.ends[2]) +
       ",\"none\":" + std::to_string(r.ends[3]) + "}";
  // A reader should compare this with the length of the array below, which may be shorter.
  s += ",\"problem_count\":" + std::to_string(r.problem_count);
  s += ",\"problems\":[";
  for (std::size_t i = 0; i < r.problems.size(); ++i) {
    const CodedProblem& p = r.problems[i];
    if (i > 0) s += ",";
    // The kind goes in unescaped because kind_name returns only letters, digits and underscores;
    // the sentence needs json_string for its quotes and backslashes.
    s += "{\"line\":" + std::to_string(p.line) + ",\"kind\":\"" + kind_name(p.kind) +
         "\",\"text\":" + json_string(problem_text(p)) + "}";
  }
  s += "]}";
  return s;
}

}  // namespace mv5::files
