// The inspection of a coded file's structure: the header, the counts and lengths of the coded
// lines, their line ends, and the texts and JSON that word the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "files/inspect.h"

namespace mv5::files {
namespace {

const std::string kHeader = " $MARVESK5 V6.2 APR-86;  HASHED=230  $END HEADER\r\n";

// The problems of a file as "line: text", in order.
std::vector<std::string> problems_of(const CodedInspection& r) {
  // Comparing the texts checks the wording, the numbers and the order at once. The list is capped
  // at kMaxProblems, so a test with more problems than that has to look at problem_count too.
  std::vector<std::string> out;
  for (const CodedProblem& p : r.problems) {
    out.push_back(std::to_string(p.line) + ": " + problem_text(p));
  }
  return out;
}

TEST(FilesInspect, ProblemsOfCodedLines) {
  struct Case {
    const char* what;
    std::string bytes;  // after the header
    std::vector<std::string> problems;
  };
  // Columns 1-3 are the count field and the characters start in column 4. In " 5 abcde" the field
  // " 5 " reads as 50, its last blank being a zero; 5 characters are there, so 45 are missing. A
  // short line is then judged by its own end and by what follows: with a line end, and a readable
  // record or nothing after it, it may have lost blanks; without a line end, or ending in a blank,
  // it is cut off; before a line whose count is no number, it was split by a line end.
  const Case cases[] = {
      {"whole records", "  3abc\r\n  0\r\n 12abcdefghijkl\r\n", {}},
      {"whole records: leading zeros, 80 characters",
       "005abcde\r\n000\r\n 80" + std::string(80, 'q') + "\r\n",
       {}},
      {"a blank between the digits",
       "0 5abcde\r\n",
       {"2: count field \"0 5\" is not as the encoder writes it (read as 5)"}},
      {"a blank after the digits",
       " 5 abcde\r\n",
       {"2: count field \" 5 \" is not as the encoder writes it (read as 50)",
        "2: shorter than its count of 50 by 45 characters, which may be blanks dropped by an "
        "editor"}},
      {"a count that is not a number",
       "  3abc\r\n 8a xyz\r\n",
       {"3: count field \" 8a\" is not a number"}},
      {"a count not right-aligned reads with blanks as zeros",
       "5  abcde\r\n",
       {"2: count field \"5  \" is not as the encoder writes it (read as 500)",
        "2: count 500 is above 80, which the encoder never writes",
        "2: shorter than its count of 500 by 495 characters, which may be blanks dropped by an "
        "editor"}},
      {"a signed count",
       " -1\r\n",
       {"2: count field \" -1\" is not as the encoder writes it (read as -1)"}},
      {"above 512", "600abc\r\n", {"2: count 600 is above 512"}},
      {"above 80",
       " 81" + std::string(81, 'q') + "\r\n",
       {"2: count 81 is above 80, which the encoder never writes"}},
      {"trailing blanks dropped by an editor",
       "  5ab\r\n  1x\r\n",
       {"2: shorter than its count of 5 by 3 characters, which may be blanks dropped by an "
        "editor"}},
      {"a count alone, its characters gone, is still only blanks",
       "  4\r\n",
       {"2: shorter than its count of 4 by 4 characters, which may be blanks dropped by an "
        "editor"}},
      {"the last line, dropped blanks and all, with a line end",
       "  1x\r\n  5ab\r\n",
       {"3: shorter than its count of 5 by 3 characters, which may be blanks dropped by an "
        "editor"}},
      {"cut by head -c: no line end",
       "  1x\r\n  5ab",
       {"3: shorter than its count of 5 by 3 characters, not only blanks: the record is cut off"}},
      {"a short line that ends in a blank lost more than blanks",
       "  5ab \r\n",
       {"2: shorter than its count of 5 by 2 characters, not only blanks: the record is cut off"}},
      {"a line end put into a record",
       " 10abcd\nefghij\r\n  1x\r\n",
       {"2: ends with a lone LF where the encoder writes CR LF",
        "2: shorter than its count of 10 by 6 characters, and the next line is no record: a line "
        "end splits the record",
        "3: count field \"efg\" is not a number"}},
      {"a lone CR", "  2ab\r  1x\r\n", {"2: ends with a lone CR where the encoder writes CR LF"}},
      {"longer than its count",
       "  2abcd\r\n",
       {"2: longer than its count of 2 by 2 characters, which decoding ignores"}},
      {"whole, but no line end", "  2ab", {"2: ends without a line end: the file may be cut off"}},
      {"an empty line", "  1x\r\n\r\n", {"3: empty line, read as a count of 0"}},
      {"cut inside the count",
       "  1x\r\n 1",
       {"3: line of 2 characters: the count field is cut off"}},
  };
  for (const Case& c : cases) {
    const CodedInspection r = inspect_coded_bytes(kHeader + c.bytes);
    EXPECT_EQ(problems_of(r), c.problems) << c.what;
    EXPECT_EQ(r.problem_count, c.problems.size()) << c.what;
    EXPECT_TRUE(r.has_header) << c.what;
  }
}

TEST(FilesInspect, HeaderAndCounts) {
  // The header counts among the lines and the line ends but not among the coded lines, hence four
  // and three. The longest count is the 12 of the second record, though that is not the last one.
  const CodedInspection r = inspect_coded_bytes(kHeader + "  3abc\r\n 12abcdefghijkl\r\n  0\r\n");
  EXPECT_TRUE(r.has_header);
  EXPECT_EQ(r.version, "$MARVESK5 V6.2 APR-86");
  EXPECT_TRUE(r.version_ok);
  EXPECT_TRUE(r.hash_read);
  EXPECT_EQ(r.hash, 230);
  EXPECT_EQ(r.lines, 4u);
  EXPECT_EQ(r.coded_lines, 3u);
  EXPECT_EQ(r.longest_count, 12);
  EXPECT_EQ(r.ends[static_cast<int>(LineEnd::kCrLf)], 4u);

  // A first line of another version is still taken as a header and its hash count is read. With no
  // coded line after it, longest_count stays at -1, which keeps it apart from a real count of 0.
  const CodedInspection other =
      inspect_coded_bytes(" $MARVESK5 V6.1 APR-86;  HASHED=-42  $END HEADER\r\n");
  EXPECT_FALSE(other.version_ok);
  EXPECT_EQ(other.hash, -42);
  EXPECT_EQ(other.coded_lines, 0u);
  EXPECT_EQ(other.longest_count, -1);

  const CodedInspection bad = inspect_coded_bytes(" $MARVESK5 V6.2 APR-86;  HASHED=x1   $END\r\n");
  EXPECT_FALSE(bad.hash_read);
  EXPECT_EQ(problems_of(bad), std::vector<std::string>{
                                  "1: the hash count field \"x1 \" of the header is not a number"});

  // Without a header the first line is a coded line like the rest, and the lack of a header is no
  // problem by itself.
  const CodedInspection none = inspect_coded_bytes("  3abc\r\n");
  EXPECT_FALSE(none.has_header);
  EXPECT_EQ(none.coded_lines, 1u);
  EXPECT_TRUE(none.clean());
}

TEST(FilesInspect, TheCommittedCodedFilesAreClean) {
  for (const char* kind : {"kind1", "kind2", "kind3"}) {
    std::ifstream in(std::string(MV5_TEST_DATA) + "/known_answer/" + kind + "/coded.mv5",
                     std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A file that did not open gives an empty string, on which bytes.size() - 5 below would wrap
    // around.
    ASSERT_FALSE(bytes.empty()) << kind;
    const CodedInspection r = inspect_coded_bytes(bytes);
    EXPECT_TRUE(r.has_header) << kind;
    EXPECT_TRUE(r.version_ok) << kind;
    EXPECT_EQ(problems_of(r), std::vector<std::string>{}) << kind;
    EXPECT_EQ(r.coded_lines, 10u) << kind;
    // Cut anywhere inside its last record, the file says so.
    const std::size_t cut = bytes.size() - 5;
    const CodedInspection c = inspect_coded_bytes(std::string_view(bytes).substr(0, cut));
    ASSERT_EQ(c.problem_count, 1u) << kind;
    EXPECT_EQ(c.problems[0].kind, CodedProblemKind::kShortCut) << kind;
    EXPECT_EQ(c.problems[0].line, 11u) << kind;
  }
}

TEST(FilesInspect, ProblemListIsCappedButEveryProblemCounted) {
  std::string bytes;
  // Each line is whole but ends in a lone LF, so it gives exactly one problem: 250 are counted,
  // the first 100 are kept, and the text tells of the other 150 in one line.
  for (int i = 0; i < 250; ++i) bytes += "  2ab\n";
  const CodedInspection r = inspect_coded_bytes(bytes);
  EXPECT_EQ(r.problem_count, 250u);
  EXPECT_EQ(r.problems.size(), CodedInspection::kMaxProblems);
  EXPECT_EQ(r.problems.back().line, 100u);
  EXPECT_EQ(r.ends[static_cast<int>(LineEnd::kLf)], 250u);
  const std::string text = inspection_text(r, "a.mv5");
  EXPECT_NE(text.find("\n  and 150 more\n"), std::string::npos);
}

TEST(FilesInspect, LongLinesAreJudgedByTheirFullLength) {
  CodedInspector ins;
  // The third argument is the length of the whole line, of which the text may be just the start.
  // 5000 less the 3 columns of the count field and the 5 counted characters leaves 4992.
  ins.add_line("  5abcde", LineEnd::kCrLf, 5000);
  const CodedInspection& r = ins.finish();
  ASSERT_EQ(r.problem_count, 1u);
  EXPECT_EQ(problem_text(r.problems[0]),
            "longer than its count of 5 by 4992 characters, which decoding ignores");
}

TEST(FilesInspect, TextForms) {
  const CodedInspection clean = inspect_coded_bytes(kHeader + "  3abc\r\n");
  EXPECT_EQ(inspection_line(clean, "log.mv5"),
            "'log.mv5': header \"$MARVESK5 V6.2 APR-86\" (this version), hash count 230; 1 coded "
            "line, longest count 3; no problems");
  const CodedInspection cut = inspect_coded_bytes("  3abc\r\n  5ab");
  EXPECT_EQ(inspection_line(cut, "cut.mv5"),
            "'cut.mv5': no header; 2 coded lines, longest count 5; 1 problem, first at line 2: "
            "shorter than its count of 5 by 3 characters, not only blanks: the record is cut off");
  EXPECT_EQ(inspection_text(cut, "cut.mv5"),
            "file: 'cut.mv5'\n"
            "no header\n"
            "2 coded lines, longest count 5\n"
            "line ends: 1 CR LF, 0 CR, 0 LF, 1 none\n"
            "1 problem:\n"
            "  line 2: shorter than its count of 5 by 3 characters, not only blanks: the record "
            "is cut off\n");
  // An empty file has no structure to tell of, and is a coded file only without a header.
  const CodedInspection empty = inspect_coded_bytes("");
  EXPECT_EQ(inspection_line(empty, "e.mv5"), "'e.mv5': empty: a coded file only without a header");
  EXPECT_EQ(inspection_text(empty, "e.mv5"),
            "file: 'e.mv5'\nempty: a coded file only without a header\n");
}

TEST(FilesInspect, JsonIsOneObjectWithEscapedStrings) {
  // Columns 2-22 with a quote, a backslash, a control code and a byte above 127.
  const std::string tag = "$MARVESK5 \"6\"\\\x01\xE9 APR-";
  // The tag has to fill columns 2-22 exactly; one character more or less would move the hash count
  // out of columns 33-35.
  ASSERT_EQ(tag.size(), 21u);
  const CodedInspection r =
      inspect_coded_bytes(" " + tag + ";  HASHED=  7  $END HEADER\r\n 8a\r\n");
  EXPECT_EQ(inspection_json(r, "dir/\"odd\"\xFF.mv5"),
            "{\"file\":\"dir/\\\"odd\\\"\xEF\xBF\xBD.mv5\","
            "\"file_bytes\":\"6469722f226f646422ff2e6d7635\",\"header\":true,"
            "\"version\":\"$MARVESK5 \\\"6\\\"\\\\\\u0001\\u00E9 APR-\",\"version_ok\":false,"
            "\"hash\":7,\"lines\":2,\"coded_lines\":1,\"longest_count\":null,"
            "\"line_ends\":{\"crlf\":2,\"cr\":0,\"lf\":0,\"none\":0},\"problem_count\":1,"
            "\"problems\":[{\"line\":2,\"kind\":\"bad_count\","
            "\"text\":\"count field \\\" 8a\\\" is not a number\"}]}");
}

// ---- Stretches taken in file order --------------------------------------------------------

struct Line {
  std::string kept;
  LineEnd end;
};

// The lines of the bytes by the file line rules (no Ctrl-Z in these files).
std::vector<Line> lines_of(std::string_view bytes) {
  std::vector<Line> out;
  std::size_t pos = 0;
  // Bytes that finish with a line end leave pos at the size, so no empty line is added after the
  // last one, and empty input gives no lines.
  while (pos < bytes.size()) {
    const std::size_t stop = bytes.find_first_of("\r\n", pos);
    if (stop == std::string_view::npos) {
      out.push_back({std::string(bytes.substr(pos)), LineEnd::kNone});
      break;
    }
    LineEnd end = LineEnd::kLf;
    std::size_t next = stop + 1;
    // A CR followed by an LF is one line end of two bytes; taken apart, the LF would make an extra
    // empty line. The size is tested first because the CR may be the last byte.
    if (bytes[stop] == '\r') {
      end = LineEnd::kCr;
      if (next < bytes.size() && bytes[next] == '\n') {
        end = LineEnd::kCrLf;
        ++next;
      }
    }
    out.push_back({std::string(bytes.substr(pos, stop - pos)), end});
    pos = next;
  }
  return out;
}

// Every field of an inspection, one a line, so that two of them compare field for field.
std::string fields_of(const CodedInspection& r) {
  // The enumerators are written as their values. The field is taken by its length of three, so it
  // needs no terminator. Both the total and the kept number of problems go in, so a stretch that
  // caps the list differently shows up.
  std::string s = "header " + std::to_string(r.has_header) + " [" + r.version + "] " +
                  std::to_string(r.version_ok) + " hash " + std::to_string(r.hash_read) + " " +
                  std::to_string(r.hash) + "\nlines " + std::to_string(r.lines) + " coded " +
                  std::to_string(r.coded_lines) + " longest " + std::to_string(r.longest_count) +
                  "\nends";
  for (std::uint64_t n : r.ends) s += " " + std::to_string(n);
  s += "\nproblems " + std::to_string(r.problem_count) + " kept " +
       std::to_string(r.problems.size()) + "\n";
  for (const CodedProblem& p : r.problems) {
    s += std::to_string(p.line) + " kind " + std::to_string(static_cast<int>(p.kind)) + " count " +
         std::to_string(p.count) + " length " + std::to_string(p.length) + " field [" +
         std::string(p.field, 3) + "] read " + std::to_string(p.value_read) + " end " +
         std::to_string(static_cast<int>(p.end)) + "\n";
  }
  return s;
}

// Lines [0, a) told one by one, [a, b) and [b, c) to two stretches side by side, taken in order,
// then [c, n) one by one again, as the parallel record loop does.
CodedInspection split(const std::vector<Line>& lines, std::size_t a, std::size_t b, std::size_t c,
                      CodedInspector::Stretch (&stretches)[2]) {
  // Any of the four parts may be empty, and with a at 0 the header line itself may go to a
  // stretch.
  CodedInspector ins;
  for (std::size_t i = 0; i < a; ++i) ins.add_line(lines[i].kept, lines[i].end);
  for (std::size_t i = a; i < b; ++i) stretches[0].add_line(lines[i].kept, lines[i].end);
  for (std::size_t i = b; i < c; ++i) stretches[1].add_line(lines[i].kept, lines[i].end);
  // A stretch is told its lines without their place in the file, so line numbers, and the judging
  // of a short line at a boundary, have to be settled as it is taken. Taking the second stretch
  // first would number the lines of both wrongly.
  ins.take(stretches[0]);
  ins.take(stretches[1]);
  for (std::size_t i = c; i < lines.size(); ++i) ins.add_line(lines[i].kept, lines[i].end);
  return ins.finish();
}

// The reference is inspect_coded_bytes over the whole file, and each split has to give the same
// fields. The boundaries are the hard spots: a short line at the end of one stretch is judged by
// the first line of the next, the header may fall into a stretch, and the list of 100 kept
// problems may fill up in the middle of one.
TEST(FilesInspect, StretchesTakenInOrderGiveWhatOneInspectorGives) {
  const std::string bad_hash = " $MARVESK5 V6.2 APR-86;  HASHED=x1   $END\r\n";
  std::string many_cut, many_blanks;
  for (int i = 0; i < 130; ++i) many_cut += "  2ab\n";
  for (int i = 0; i < 120; ++i) many_blanks += "  5ab\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"whole records", kHeader + "  3abc\r\n  0\r\n 12abcdefghijkl\r\n"},
      {"blanks dropped, judged by the next line", kHeader + "  5ab\r\n  1x\r\n  5ab\r\n  1y\r\n"},
      {"a line end inside a record", kHeader + " 10abcd\nefghij\r\n  1x\r\n"},
      {"a short line last, judged at the end", kHeader + "  1x\r\n  5ab\r\n"},
      {"a short line before a line that is no record", kHeader + "  5ab\r\n 8a xyz\r\n  1x\r\n"},
      {"short lines one after the other", kHeader + "  5ab\r\n  5ab\r\n  4\r\n 10abcd\r\n"},
      {"a short line before a count above 512", kHeader + "  5ab\r\n600abc\r\n  1x\r\n"},
      {"a short line ending in a blank", kHeader + "  5ab \r\n  1x\r\n"},
      {"whole, but no line end at the end", kHeader + "  1x\r\n  2ab"},
      {"cut inside the last record", kHeader + "  1x\r\n  5ab"},
      {"cut inside the last count", kHeader + "  1x\r\n 1"},
      {"lone CRs and LFs", kHeader + "  2ab\r  1x\n  5ab\r  1y\r\n  2cd\r"},
      {"empty lines", kHeader + "  1x\r\n\r\n\r\n  5ab\r\n\r\n  1y\r\n"},
      {"counts not as written", kHeader + "5  abcde\r\n -1\r\n 8a xyz\r\n 1\r\n"},
      {"above 80, above 512, longer",
       kHeader + " 81" + std::string(81, 'q') + "\r\n600abc\r\n  2abcd\r\n"},
      {"an unreadable hash count", bad_hash + "  1x\r\n  5ab\r\n"},
      {"a header without a line end", " $MARVESK5 V6.2 APR-86;  HASHED=230  $END HEADER"},
      {"no header", "  5ab\r\n  1x\r\n $MARVESK5 V6.2 APR-86;  HASHED=230  $END HEADER\r\n"},
      {"no header, a short line first", "  5ab\r\n 8a\r\n"},
      {"a header alone", kHeader},
      {"more than kept, cut records", kHeader + many_cut},
      {"more than kept, dropped blanks", kHeader + many_blanks + "  1x\r\n"},
  };
  // Marks the problem kinds met in the table, indexed by the enumerator's value, so that the loop
  // at the end fails for a kind without a case. A new kind needs a larger array and loop limit as
  // well as a case, since its value is used as the index directly.
  bool kinds[12] = {};
  for (const Case& c : cases) {
    const std::vector<Line> lines = lines_of(c.bytes);
    const std::size_t n = lines.size();
    const CodedInspection whole = inspect_coded_bytes(c.bytes);
    for (const CodedProblem& p : whole.problems) kinds[static_cast<int>(p.kind)] = true;
    const std::string want = fields_of(whole);
    // The same two stretches for every split: taking one empties it for the next.
    CodedInspector::Stretch stretches[2];
    auto check = [&](std::size_t a, std::size_t b, std::size_t e) {
      EXPECT_EQ(fields_of(split(lines, a, b, e, stretches)), want)
          << c.what << ": lines told " << a << ", stretches [" << a << ", " << b << ") [" << b
          << ", " << e << ")";
    };
    // Short files get every split with a <= b <= e; 12 lines make 455 of them.
    if (n <= 12) {
      for (std::size_t a = 0; a <= n; ++a) {
        for (std::size_t b = a; b <= n; ++b) {
          for (std::size_t e = b; e <= n; ++e) check(a, b, e);
        }
      }
    } else {
      // All splits of 131 lines would be 392084 checks, so here the cuts are sampled. With a at 1
      // and b at 101 the three checks use stretches [1, 101) and [101, 131), then [1, 101) and
      // [101, 116) with the rest told one by one, then [1, 51) and [51, 101). As b runs through
      // the file, a cut falls before, at and after the point where the problem list is full.
      for (std::size_t a : {std::size_t{0}, std::size_t{1}}) {
        for (std::size_t b = a; b <= n; ++b) {
          check(a, b, n);
          check(a, b, (b + n) / 2);
          check(a, a + (b - a) / 2, b);
        }
      }
    }
  }
  for (int k = 0; k < 12; ++k) EXPECT_TRUE(kinds[k]) << "no case has problem kind " << k;
}

// A file name in the JSON form: UTF-8 as it stands; any other byte as U+FFFD, with the name's
// bytes in hex beside it.
TEST(FilesInspect, JsonFileNamesAreUtf8) {
  struct Case {
    const char* what;
    std::string name;
    std::string json;  // the object's start
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // Each byte that is no part of valid UTF-8 gets its own U+FFFD: two for the overlong C0 AF,
  // three for the surrogate. The expected start runs on to the "header" key, so a file_bytes entry
  // beside a valid name would fail the comparison.
  const Case cases[] = {
      {"ASCII", "a.mv5", "{\"file\":\"a.mv5\",\"header\""},
      {"two-byte letters", "\xC3\xA9t\xC3\xA9.mv5",
       "{\"file\":\"\xC3\xA9t\xC3\xA9.mv5\",\"header\""},
      {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x94\x91.mv5",
       "{\"file\":\"\xE2\x82\xAC\xF0\x9F\x94\x91.mv5\",\"header\""},
      {"a control code and a quote", "a\t\"b", "{\"file\":\"a\\u0009\\\"b\",\"header\""},
      {"Latin-1", "\xE9t\xE9.mv5",
       "{\"file\":\"" + fffd + "t" + fffd + ".mv5\",\"file_bytes\":\"e974e92e6d7635\",\"header\""},
      {"an overlong slash", "a\xC0\xAF",
       "{\"file\":\"a" + fffd + fffd + "\",\"file_bytes\":\"61c0af\",\"header\""},
      {"a surrogate", "\xED\xA0\x80",
       "{\"file\":\"" + fffd + fffd + fffd + "\",\"file_bytes\":\"eda080\",\"header\""},
      {"a sequence cut at the end", "a\xE2\x82",
       "{\"file\":\"a" + fffd + fffd + "\",\"file_bytes\":\"61e282\",\"header\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80",
       "{\"file\":\"" + fffd + fffd + fffd + fffd + "\",\"file_bytes\":\"f4908080\",\"header\""},
  };
  const CodedInspection r = inspect_coded_bytes(kHeader);
  for (const Case& c : cases) {
    const std::string json = inspection_json(r, c.name);
    EXPECT_EQ(json.substr(0, c.json.size()), c.json) << c.what;
  }
}

// The decoder skips column 1 of the header line: whatever stands there, the line is the header.
TEST(FilesInspect, HeaderIsJudgedAsTheDecoderReadsIt) {
  // This text starts at column 2, so any single character put before it leaves the version in
  // columns 2-22 and the hash count in 33-35.
  const std::string rest = "$MARVESK5 V6.2 APR-86;  HASHED=230  $END HEADER\r\n  3abc\r\n";
  for (const char* first : {" ", "X", "\t", "$", "0"}) {
    SCOPED_TRACE(std::string("column 1: ") + first);
    const CodedInspection r = inspect_coded_bytes(first + rest);
    EXPECT_TRUE(r.has_header);
    EXPECT_TRUE(r.version_ok);
    EXPECT_EQ(r.hash, 230);
    EXPECT_EQ(r.coded_lines, 1u);
    // The message is built just when the check fails, so front() is not called on the empty list
    // of a clean result.
    EXPECT_TRUE(r.clean()) << problems_of(r).front();
  }
  // Only the first line can be the header.
  const CodedInspection later = inspect_coded_bytes("  3abc\r\nX" + rest);
  EXPECT_FALSE(later.has_header);
  EXPECT_EQ(problems_of(later).front(), "2: count field \"X$M\" is not a number");
}

// Every code the encoder writes, found by running the record cipher itself over records of codes
// inside and outside the range: coded_range() holds them all, and its ends are reached.
TEST(FilesInspect, CodedRangeIsWhatTheEncoderWrites) {
  struct Range {
    int LOCODE, HICODE;
    int lowest;  // what coded_range() gives
  };
  // The low end can lie under LOCODE when the range stands above the question mark, code 63: 200
  // to 210 reaches down to 190. No entry drops by more than the number of its codes less one,
  // which is 10 in that case.
  const Range ranges[] = {
      {32, 126, 32},   {14, 255, 14},   {0, 9, 0},       {64, 70, 64},
      {84, 93, 84},    {85, 94, 84},    {100, 127, 100}, {150, 160, 140},
      {176, 231, 176}, {177, 232, 176}, {180, 255, 180}, {200, 255, 176},
      {200, 210, 190}, {240, 250, 230}, {250, 255, 245}, {255, 255, 255},
  };
  for (const Range& g : ranges) {
    SCOPED_TRACE(std::to_string(g.LOCODE) + ".." + std::to_string(g.HICODE));
    const CodedRange r = coded_range(g.LOCODE, g.HICODE);
    EXPECT_EQ(r.lowest, g.lowest);
    EXPECT_EQ(r.highest, g.HICODE);
    cipher::CipherSetup setup;
    setup.MODE = 'E';
    setup.LOCODE = static_cast<std::int16_t>(g.LOCODE);
    setup.HICODE = static_cast<std::int16_t>(g.HICODE);
    setup.NRANGE = static_cast<std::int16_t>(g.HICODE - g.LOCODE + 1);
    setup.NRANG2 = static_cast<std::int16_t>(2 * setup.NRANGE);
    cipher::CipherState state;
    cipher::KeyBank bank;
    for (std::int32_t k : {12345678, 87654321, 192837465, 56473829}) bank.KEYS[++bank.NSIZE] = k;
    cipher::NullNoticeSink sink;
    // Both start outside 0 to 255, so the first code seen replaces them.
    int seen_low = 256, seen_high = -1;
    for (int record = 0; record < 16; ++record) {
      unsigned char LINE[512];
      for (int j = 0; j < 512; ++j) {
        // Odd positions a code outside the range (it stands in as the question mark), even ones
        // every code of the range in turn.
        const int outside = g.LOCODE > 0 ? g.LOCODE - 1 : g.HICODE + 1;
        // The 256 even positions hold each code of the largest range here, the 242 codes of 14 to
        // 255, at least once. Adding the record number moves the codes along by one step from
        // record to record.
        const int code = j % 2 ? outside : g.LOCODE + (j / 2 + record) % setup.NRANGE;
        // Codes 10 and 13 are put in as 63. This happens for the outside code of two ranges: 13
        // for 14 to 255, and 10 for 0 to 9, which has nothing below it.
        LINE[j] = static_cast<unsigned char>(code == 10 || code == 13 ? 63 : code);
      }
      cipher::CIPREC(LINE, 512, setup, state, bank, sink);
      for (unsigned char c : LINE) {
        seen_low = std::min<int>(seen_low, c);
        seen_high = std::max<int>(seen_high, c);
      }
    }
    // Both ends must be met exactly: a coded_range() that is too wide would let characters pass
    // that the encoder does not write, and one that is too narrow would report characters that it
    // does write.
    EXPECT_EQ(seen_low, r.lowest);
    EXPECT_EQ(seen_high, r.highest);
  }
}

TEST(FilesInspect, CharactersOutsideTheCodedRange) {
  struct Case {
    const char* what;
    std::string bytes;  // after the header
    CodedRange range;
    std::vector<std::string> problems;
  };
  const CodedRange printable = coded_range(32, 126);
  // Columns count from the start of the line, so the second character after the count field is at
  // column 5 and the last of 80 at column 83. A literal is broken after an escape such as \xC1
  // because the letter c behind it would be read as another hex digit. With a CodedRange made
  // without settings, no character is reported.
  const Case cases[] = {
      {"every character in the range", "  3a~ \r\n", printable, {}},
      {"one character with bit 7 set",
       "  3a\xC1"
       "c\r\n",
       printable,
       {"2: 1 character outside codes 32 to 126, which the encoder never writes under these "
        "settings (first: code 193 at column 5)"}},
      {"several, on two lines",
       "  4\x01"
       "b\xFF"
       "d\r\n  1x\r\n  2\x7F\x7F\r\n",
       printable,
       {"2: 2 characters outside codes 32 to 126, which the encoder never writes under these "
        "settings (first: code 1 at column 4)",
        "4: 2 characters outside codes 32 to 126, which the encoder never writes under these "
        "settings (first: code 127 at column 4)"}},
      {"the last of 80 characters",
       " 80" + std::string(79, 'a') + "\x7F\r\n",
       printable,
       {"2: 1 character outside codes 32 to 126, which the encoder never writes under these "
        "settings (first: code 127 at column 83)"}},
      {"beyond the count, which decoding ignores",
       "  2ab\xFF\r\n",
       printable,
       {"2: longer than its count of 2 by 1 character, which decoding ignores"}},
      {"in a short line",
       "  5a\x80\r\n  1x\r\n",
       printable,
       {"2: 1 character outside codes 32 to 126, which the encoder never writes under these "
        "settings (first: code 128 at column 5)",
        "2: shorter than its count of 5 by 3 characters, which may be blanks dropped by an "
        "editor"}},
      {"below a range high above the question mark, where the encoder writes it",
       "  3\xB0\xC8\xFF\r\n",
       coded_range(200, 255),
       {}},
      {"below that too",
       "  2\xAF\xC8\r\n",
       coded_range(200, 255),
       {"2: 1 character outside codes 176 to 255, which the encoder never writes under these "
        "settings (first: code 175 at column 4)"}},
      {"without settings, as info looks", "  3a\xC1\x01\r\n", CodedRange{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CodedInspection r = inspect_coded_bytes(kHeader + c.bytes, c.range);
    EXPECT_EQ(problems_of(r), c.problems);
    // Stretches with the same range give the same.
    CodedInspector ins(c.range);
    CodedInspector::Stretch stretch(c.range);
    ins.add_line(kHeader.substr(0, kHeader.size() - 2), LineEnd::kCrLf);
    std::size_t pos = 0;
    const std::string& b = c.bytes;
    while (pos < b.size()) {
      // Each line of a case has to end in CR LF. For a last line without one, find() would give
      // npos, and npos + 2 wraps around to 1, so the loop would start over and not end.
      const std::size_t stop = b.find("\r\n", pos);
      stretch.add_line(std::string_view(b).substr(pos, stop - pos), LineEnd::kCrLf);
      pos = stop + 2;
    }
    ins.take(stretch);
    EXPECT_EQ(problems_of(ins.finish()), c.problems);
  }
}

}  // namespace
}  // namespace mv5::files
