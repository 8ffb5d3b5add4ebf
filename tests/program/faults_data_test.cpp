// Data at the edges, through the whole program in both front ends: every byte 0..255 in plain
// text, a coded file cut off inside a count, key files of 999 and 1000 keys, and the run of
// 10001 records of equal length at which the position table starts again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

const std::vector<std::string> kQuiet = {"-q"};

// Encode `in` to `out` with the front end asked for; the outcome.
Outcome encode(const Folder& f, bool batch, const std::string& in, const std::string& out) {
  if (batch) return f.batch({"encode", "-q", "-k", "keys.txt", "-o", out, in});
  return f.dialogue('E', {in, out});
}

Outcome decode(const Folder& f, bool batch, const std::string& in, const std::string& out) {
  if (batch) return f.batch({"decode", "-q", "-k", "keys.txt", "-o", out, in});
  return f.dialogue('D', {in, out});
}

// What decoding gives back for one plain line: its first 80 columns less trailing blanks, each
// code outside lo..hi as the question mark.
std::string restored(const std::string& line, int lo, int hi) {
  std::string s = line.substr(0, 80);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) {
    const int code = static_cast<unsigned char>(c);
    if (code < lo || code > hi) c = '?';
  }
  return s;
}

// Lines holding every byte but the two line ends, each at every column, NUL included; a line of
// NULs; then a Ctrl-Z where a line begins, which ends the text: what follows is never read.
struct AllBytes {
  std::vector<std::string> lines;
  std::string text;
};

AllBytes all_bytes() {
  AllBytes a;
  for (int k = 0; k < 256; ++k) {
    std::string line;
    for (int j = 0; line.size() < 100; ++j) {
      const int code = (k + j) % 256;
      if (code == 10 || code == 13) continue;
      if (line.empty() && code == 26) continue;  // a Ctrl-Z here would end the text
      line.push_back(static_cast<char>(code));
    }
    a.lines.push_back(line);
  }
  a.lines.push_back(std::string(40, '\0'));
  for (const std::string& l : a.lines) a.text += l + "\r\n";
  a.text +=
      "\x1a"
      "after the end\r\n";
  return a;
}

TEST(FaultsData, EveryByteInPlainTextComesBackInItsRange) {
  const AllBytes a = all_bytes();
  struct Range {
    std::string lo, hi;
    int low, high;
  };
  for (const Range& r : std::vector<Range>{{" 14", "255", 14, 255}, {" 32", "126", 32, 126}}) {
    Settings s;
    s.LOCODE = r.lo;
    s.HICODE = r.hi;
    std::string expected;
    for (const std::string& l : a.lines) expected += restored(l, r.low, r.high) + "\r\n";
    std::string coded_by[2];
    for (bool batch : {false, true}) {
      SCOPED_TRACE((batch ? "batch, range " : "dialogue, range ") + r.lo + ".." + r.hi);
      Folder f(a.text, s);
      Outcome e = encode(f, batch, "plain.txt", "coded.mv5");
      ASSERT_EQ(e.status, 0) << e.out << e.err;
      coded_by[batch] = f.dir.read("coded.mv5");
      // One coded line per plain line, after the header.
      EXPECT_EQ(file_lines(coded_by[batch]).size(), a.lines.size() + 1);
      Outcome d = decode(f, !batch, "coded.mv5", "back.txt");
      ASSERT_EQ(d.status, 0) << d.out << d.err;
      EXPECT_EQ(f.dir.read("back.txt"), expected);
    }
    EXPECT_EQ(coded_by[0], coded_by[1]);
  }
}

// A coded file cut off inside the count of its last record: the count's three columns are
// incomplete, and the run must end with the error report, not decode a record of blanks.
TEST(FaultsData, CodedFileEndingInsideACount) {
  for (std::size_t kept : {1u, 2u}) {
    for (bool batch : {false, true}) {
      SCOPED_TRACE((batch ? "batch, " : "dialogue, ") + std::to_string(kept) + " column(s) kept");
      Folder f("hello world\r\nsecond\r\n");
      ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "full.mv5", "plain.txt"}).status,
                0);
      const std::string full = f.dir.read("full.mv5");
      const std::size_t last = full.rfind("\r\n", full.size() - 3) + 2;  // start of line 3
      ASSERT_EQ(full.substr(last, 3), "  6");
      f.dir.write("coded.mv5", full.substr(0, last + kept));
      const Snapshot before = snapshot(f.dir);
      Outcome o = decode(f, batch, "coded.mv5", "back.txt");
      EXPECT_EQ(o.status, 2);
      const std::string why = "a coded line ends inside its three-column count";
      if (batch) {
        EXPECT_EQ(o.err, "marvesk5: error: the input 'coded.mv5' line 3: " + why +
                             "\nmarvesk5: hint: a coded line begins with its count of characters, "
                             "right-aligned in columns 1-3\n");
      } else {
        EXPECT_EQ(tail(o.out, 3),
                  (std::vector<std::string>{"? Error: Data format error in file coded.mv5",
                                            "  Error Code 1279, Status 3", "  At line 3: " + why}))
            << o.out;
      }
      EXPECT_EQ(snapshot(f.dir), before);
    }
  }
}

// The key list is read to its end: 999 keys are a full bank, a 1000th is refused before any
// output is written.
TEST(FaultsData, KeyFilesOf999And1000Keys) {
  auto keys = [](int n) {
    std::vector<std::int32_t> k;
    for (int i = 0; i < n; ++i) k.push_back(1000003 * (i + 1) % 2147483647 + 1);
    return key_file(k);
  };
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "dialogue");
    Folder f;
    f.dir.write("keys.txt", keys(999));
    Outcome e = encode(f, batch, "plain.txt", "coded.mv5");
    ASSERT_EQ(e.status, 0) << e.out << e.err;
    if (!batch) {
      EXPECT_TRUE(shows(e.out, {"", "KEYS FOUND= 999"})) << e.out;
    }
    Outcome d = decode(f, !batch, "coded.mv5", "back.txt");
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    EXPECT_EQ(f.dir.read("back.txt"), f.dir.read("plain.txt"));

    f.dir.write("keys.txt", keys(1000));
    const Snapshot before = snapshot(f.dir);
    Outcome refused = encode(f, batch, "plain.txt", "other.mv5");
    EXPECT_EQ(refused.status, 1);
    const std::string text =
        "TOO MANY KEYS: THE KEY BANK HOLDS AT MOST 999; USE A SHORTER KEY LIST";
    if (batch) {
      EXPECT_EQ(refused.err, "marvesk5: error: key file 'keys.txt': " + text + "\n");
    } else {
      EXPECT_EQ(tail(refused.out, 2),
                (std::vector<std::string>{"*** " + text, "Stop - Program terminated."}))
          << refused.out;
    }
    EXPECT_EQ(snapshot(f.dir), before);
  }
}

// SHUFFL counts records of equal length up to 9999 and then starts from the identity table
// again: a run of 10001 records crosses that point, and must still decode in either front end.
TEST(FaultsData, RunOf10001RecordsOfEqualLength) {
  std::string text;
  for (int i = 1; i <= 10001; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "record %05d of a run of equal length\r\n", i);
    text += line;
  }
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "encoded in batch" : "encoded in the dialogue");
    Folder f(text);
    Outcome e = encode(f, batch, "plain.txt", "coded.mv5");
    ASSERT_EQ(e.status, 0) << e.err;
    Outcome d = decode(f, !batch, "coded.mv5", "back.txt");
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(f.dir.read("back.txt"), text);
  }
}

// The 85-symbol encoding of bytes, 75 characters a line.
std::string ascii85(const std::string& bytes) {
  std::string out, line;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      v = v << 8 | (i + j < bytes.size() ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    char group[5];
    for (int j = 4; j >= 0; --j, v /= 85) group[j] = static_cast<char>('!' + v % 85);
    line.append(group, 5);
    if (line.size() >= 75) {
      out += line + "\r\n";
      line.clear();
    }
  }
  return line.empty() ? out : out + line + "\r\n";
}

std::string pseudo_random_bytes(std::size_t n) {
  std::string s;
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.push_back(static_cast<char>(x >> 24));
  }
  return s;
}

// A short text over nearly the whole range decodes without a word of noise and passes --strict;
// check says it had too few characters to tell. Noise is still caught from the least length on.
TEST(FaultsData, ShortTextOverNearlyTheWholeRangeIsNotNoise) {
  const std::string keys = read_file(example("keys.txt"));
  std::vector<std::string> key_lines;
  for (std::size_t pos = 0; pos < keys.size();) {
    const std::size_t end = keys.find('\n', pos);
    key_lines.push_back(keys.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  std::string reversed;
  for (auto it = key_lines.rbegin(); it != key_lines.rend(); ++it) reversed += *it;

  struct Case {
    const char* name;
    std::string text;
    const char* keys;
    std::string check;
    int check_status;
    std::string strict_err;
    int strict_status;
  };
  const std::string noise = "the decoded text looks like noise: wrong keys, key order or settings?";
  const std::vector<Case> cases = {
      {"250 characters of Ascii85", ascii85(pseudo_random_bytes(200)), "keys.txt",
       "'coded.mv5': ok, but too few characters to tell noise from text (250 of the 442 needed)\n",
       0, "", 0},
      {"375 characters of Ascii85", ascii85(pseudo_random_bytes(300)), "keys.txt",
       "'coded.mv5': ok, but too few characters to tell noise from text (375 of the 442 needed)\n",
       0, "", 0},
      {"500 characters of Ascii85", ascii85(pseudo_random_bytes(400)), "keys.txt",
       "'coded.mv5': ok\n", 0, "", 0},
      {"500 characters of Ascii85, keys reversed", ascii85(pseudo_random_bytes(400)),
       "reversed.txt",
       "'coded.mv5': noise: decoded text looks like noise: wrong keys, key order "
       "or settings?\n",
       1,
       "marvesk5: error: --strict: " + noise +
           "\nmarvesk5: hint: the output 'back.txt' was left as it was; without --strict it is "
           "decoded all the same\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f(c.text);
    f.dir.write("reversed.txt", reversed);
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    Outcome check = f.batch({"check", "-k", c.keys, "coded.mv5"});
    EXPECT_EQ(check.out, c.check);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.status, c.check_status);
    Outcome strict =
        f.batch({"decode", "--strict", "-q", "-k", c.keys, "-o", "back.txt", "coded.mv5"});
    EXPECT_EQ(strict.err, c.strict_err);
    EXPECT_EQ(strict.status, c.strict_status);
    if (c.strict_status == 0) {
      EXPECT_EQ(f.dir.read("back.txt"), c.text);
    }
  }
}

// The coded file with the byte at `column` (from 1) of line `line` (from 1) set to `code`.
std::string with_byte(const std::string& coded, int line, std::size_t column, int code) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = coded.find("\r\n", start) + 2;
  std::string out = coded;
  out[start + column - 1] = static_cast<char>(code);
  return out;
}

// Some 1700 characters in 30 lines, each as encoding gives it back.
std::string entries() {
  std::string t;
  for (int i = 1; i <= 30; ++i) {
    t += "Entry " + std::to_string(i) + ": the north gate was checked at dawn, all quiet.\r\n";
  }
  return t;
}

// Lines of words of codes 200..255 between blanks, which lie outside that range.
std::string high_text() {
  std::string text;
  std::uint32_t x = 7;
  for (int line = 0; line < 30; ++line) {
    for (int word = 0; word < 6; ++word) {
      if (word > 0) text += ' ';
      for (int i = 0; i < 5; ++i) {
        x = x * 1103515245u + 12345u;
        text.push_back(static_cast<char>(200 + (x >> 16) % 56));
      }
    }
    text += "\r\n";
  }
  return text;
}

// check and decode judge each coded character against the codes the encoder writes under the
// settings' range (below the range too, where a code outside it stands in as the question mark
// and the range lies high above it); info, without settings, does not.
TEST(FaultsData, CodedCharactersOutsideTheRangeAreDamage) {
  Settings high;
  high.KIND = "2";
  high.LOCODE = "200";
  high.HICODE = "255";
  const std::string text = entries();
  struct Case {
    const char* name;
    Settings settings;
    std::string plain;
    int line = 0;  // the coded byte changed, if line > 0
    std::size_t column = 0;
    int code = 0;
    std::string check;  // after "'coded.mv5': "
  };
  const std::string outside =
      " outside codes 32 to 126, which the encoder never writes under these settings";
  const std::vector<Case> cases = {
      {"as encoded", {}, text, 0, 0, 0, "ok"},
      {"bit 7 set on one character",
       {},
       text,
       3,
       5,
       0xE9,
       "damaged: line 3: 1 character" + outside + " (first: code 233 at column 5)"},
      {"a control code",
       {},
       text,
       2,
       4,
       1,
       "damaged: line 2: 1 character" + outside + " (first: code 1 at column 4)"},
      {"range 200..255, blanks coded below it", high, high_text(), 0, 0, 0, "ok"},
      {"range 200..255, a code below what the encoder writes", high, high_text(), 4, 4, 100,
       "damaged: line 4: 1 character outside codes 176 to 255, which the encoder never writes "
       "under these settings (first: code 100 at column 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f(c.plain, c.settings);
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    if (c.line > 0)
      f.dir.write("coded.mv5", with_byte(f.dir.read("coded.mv5"), c.line, c.column, c.code));
    Outcome check = f.batch({"check", "-k", "keys.txt", "coded.mv5"});
    EXPECT_EQ(check.out, "'coded.mv5': " + c.check + "\n");
    EXPECT_EQ(check.status, c.line > 0 ? 1 : 0);
    Outcome info = f.batch({"info", "coded.mv5"});
    EXPECT_NE(info.out.find("; no problems\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.status, 0);
    Outcome decode = f.batch({"decode", "-k", "keys.txt", "-o", "back.txt", "coded.mv5"});
    EXPECT_EQ(decode.status, 0);
    Outcome strict =
        f.batch({"decode", "--strict", "-k", "keys.txt", "-o", "strict.txt", "coded.mv5"});
    if (c.line > 0) {
      EXPECT_EQ(decode.err, "marvesk5: warning: 'coded.mv5' looks damaged: " +
                                c.check.substr(std::string("damaged: ").size()) +
                                "\nmarvesk5: hint: 'marvesk5 info FILE' shows every problem\n");
      EXPECT_EQ(strict.status, 1);
      EXPECT_FALSE(f.dir.exists("strict.txt"));
    } else {
      EXPECT_EQ(decode.err, "");
      EXPECT_EQ(strict.status, 0) << strict.err;
    }
  }
}

// The decoder skips column 1 of the header line: a file whose header begins otherwise decodes
// exactly, and info, check and --strict say so.
TEST(FaultsData, HeaderWithAnotherFirstColumn) {
  const std::string text = entries();
  for (char first : {'X', '\t', '$'}) {
    SCOPED_TRACE(std::string("column 1: ") + first);
    Folder f(text);
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    std::string coded = f.dir.read("coded.mv5");
    coded[0] = first;
    f.dir.write("coded.mv5", coded);
    Outcome info = f.batch({"info", "coded.mv5"});
    EXPECT_EQ(info.out.substr(0, 49), "'coded.mv5': header \"$MARVESK5 V6.2 APR-86\" (this");
    EXPECT_NE(info.out.find("; no problems\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.status, 0);
    Outcome check = f.batch({"check", "-k", "keys.txt", "coded.mv5"});
    EXPECT_EQ(check.out, "'coded.mv5': ok\n");
    EXPECT_EQ(check.status, 0);
    Outcome strict =
        f.batch({"decode", "--strict", "-k", "keys.txt", "-o", "back.txt", "coded.mv5"});
    EXPECT_EQ(strict.err, "");
    EXPECT_EQ(strict.status, 0);
    EXPECT_EQ(f.dir.read("back.txt"), text);
  }
}

// info --json writes a name as UTF-8; a name that is not UTF-8 gets U+FFFD for each bad byte
// and its bytes in hex, from which a script gets the name back.
TEST(FaultsData, InfoJsonNamesAreUtf8) {
  struct Case {
    const char* what;
    std::string name;
    std::string start;  // the JSON line's start
  };
  const std::vector<Case> cases = {
      {"UTF-8", "\xC3\xA9t\xC3\xA9.mv5", "{\"file\":\"\xC3\xA9t\xC3\xA9.mv5\",\"header\":true,"},
      {"Latin-1", "\xE9t\xE9.mv5",
       "{\"file\":\"\xEF\xBF\xBDt\xEF\xBF\xBD.mv5\",\"file_bytes\":\"e974e92e6d7635\","
       "\"header\":true,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f(entries());
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", c.name, "plain.txt"}).status, 0);
    Outcome o = f.batch({"info", "--json", c.name});
    EXPECT_EQ(o.out.substr(0, c.start.size()), c.start) << o.out;
    EXPECT_EQ(o.out.back(), '\n');
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
}

}  // namespace
