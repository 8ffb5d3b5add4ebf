// Knowing what comes back: the warnings of encode and decode, --strict, --eol, check and info,
// key-file warnings and a reader that closes the pipe early.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Keys whose halves and seeds no generator resets, so that no notice mixes with the warnings.
const std::string kKeys =
    "  12345678\r\n  87654321\r\n 192837465\r\n  56473829\r\n 918273645\r\n  31415926\r\n";
// The keys of kKeys from last to first. The hash count comes out the same, so the header check
// lets them through and the wrong order shows only in the decoded text.
const std::string kReversed =
    "  31415926\r\n 918273645\r\n  56473829\r\n 192837465\r\n  87654321\r\n  12345678\r\n";

// A text of some 1500 characters, every line as encoding gives it back.
std::string sample_text(const char* eol = "\r\n") {
  std::string t;
  // The lines are 55 or 56 characters long, the longer ones from entry 10 on. They stay under the
  // limit of 80, end in a full stop and hold only codes within 32 to 126, so encoding loses
  // nothing but the kind of line end.
  for (int i = 1; i <= 30; ++i) {
    t += "Entry " + std::to_string(i) + ": the north gate was checked at dawn, all quiet." + eol;
  }
  return t;
}

// Gives each test a folder with the usual configuration, kKeys, the sample text and its coded
// form. The tests cut, convert or misread coded.mv5, or compare a later encoding with it.
class BatchTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    dir.write("keys.txt", kKeys);
    dir.write("plain.txt", sample_text());
    ASSERT_EQ(batch({"encode", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status, 0);
  }
  Outcome batch(std::vector<std::string> args) {
    return run_program(marvesk5(), std::move(args), dir.path());
  }
  TempDir dir;
};

// Shared by the warning and the --strict error. The verdict of check is worded slightly
// differently and is spelled out in its own test.
const std::string kNoise = "the decoded text looks like noise: wrong keys, key order or settings?";

// Neither mistake is caught by the hash count in the header, so decoding runs to its end and the
// text itself has to give it away. Without --strict that is a warning and the output is kept; with
// it the run fails.
TEST_F(BatchTrust, WrongKeyOrderOrKindWarnsOfNoiseAndStrictRefuses) {
  dir.write("reversed.txt", kReversed);
  Settings kind2 = kUsual;
  kind2.kind = 2;
  dir.write("kind2.cfg", config_text(kind2));
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"keys in another order", {"-k", "reversed.txt"}},
      {"another generator kind", {"-k", "keys.txt", "-c", "kind2.cfg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"decode", "-f", "-o", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("coded.mv5");
    Outcome o = batch(args);
    EXPECT_EQ(o.err, "marvesk5: warning: " + kNoise + "\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(dir.exists("out.txt"));

    dir.write("kept.txt", "as it was\r\n");
    // The output name must be changed before --strict is inserted, since the insertion moves it
    // from index 3 to 4. The -f stays in place, so it is --strict alone that keeps kept.txt from
    // being replaced.
    args[3] = "kept.txt";
    args.insert(args.begin() + 1, "--strict");
    o = batch(args);
    EXPECT_EQ(o.err, "marvesk5: error: --strict: " + kNoise +
                         "\nmarvesk5: hint: the output 'kept.txt' was left as it was; without "
                         "--strict it is decoded all the same\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(dir.read("kept.txt"), "as it was\r\n");
  }
  // The counterpart with the right keys: --strict must not refuse a good file or add a message.
  Outcome right = batch({"decode", "--stdout", "--strict", "-k", "keys.txt", "coded.mv5"});
  EXPECT_EQ(right.err, "");
  EXPECT_EQ(right.status, 0);
  EXPECT_EQ(right.out, sample_text());
}

// Each text has one kind of loss. A plain encode warns and still writes; a strict one prints the
// same warnings, then an error, and writes nothing.
TEST_F(BatchTrust, EncodingTellsEachKindOfLineThatWillNotComeBack) {
  struct Case {
    const char* name;
    std::string text;
    std::string warnings;
  };
  const std::string w = "marvesk5: warning: ";
  // The long line is 81 characters, one over the limit. A loss on one line is reported with that
  // line's number, a loss on several with their count and the first of them. The two bytes of the
  // UTF-8 letter stand on one line and count once, as the report counts lines and not characters.
  const std::vector<Case> cases = {
      {"a long line", "short\r\n" + std::string(81, 'x') + "\r\n",
       w + "1 line longer than 80 characters was cut (line 2)\n"},
      {"trailing blanks", "one \r\ntwo\r\nthree  \r\n",
       w + "2 lines lost their trailing blanks (first: line 1)\n"},
      {"a tab", "a\tb\r\n",
       w + "1 line has characters outside codes 32 to 126, which come back as \"?\" (line 1)\n"},
      {"UTF-8", "ok\r\nna\xc3\xafve\r\n",
       w + "1 line has characters outside codes 32 to 126, which come back as \"?\" (line 2)\n"},
      {"a Ctrl-Z at a line start", "one\r\n\x1arest\r\n",
       w + "the input ended at a Ctrl-Z at the start of line 2; nothing after it was encoded\n"},
      {"LF line ends", "one\ntwo\n",
       w + "2 lines end with a lone LF and come back with CR LF (first: line 1)\n" +
           "marvesk5: hint: a text with LF line ends: give --eol lf to encode and to decode it\n"},
      {"no last line end", "one\r\ntwo",
       w + "the last line (line 2) has no line end and comes back with CR LF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("in.txt", c.text);
    Outcome o = batch({"encode", "-f", "-k", "keys.txt", "-o", "in.mv5", "in.txt"});
    EXPECT_EQ(o.err, c.warnings);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(dir.exists("in.mv5"));

    // No -f is needed, because no row may leave a strict.mv5 behind for the next.
    o = batch({"encode", "--strict", "-k", "keys.txt", "-o", "strict.mv5", "in.txt"});
    EXPECT_EQ(o.err, c.warnings +
                         "marvesk5: error: --strict: the input 'in.txt' has lines that will not "
                         "come back as they are\nmarvesk5: hint: the output 'strict.mv5' was left "
                         "as it was; without --strict it is encoded all the same\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(dir.exists("strict.mv5"));
  }
  // A text without losses passes --strict silently, and standard output gets the same bytes as the
  // file SetUp made.
  Outcome clean = batch({"encode", "--stdout", "--strict", "-k", "keys.txt", "plain.txt"});
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, dir.read("coded.mv5"));
}

TEST_F(BatchTrust, EolLfGivesAUnixTextBackByteForByte) {
  const std::string unix_text = sample_text("\n");
  dir.write("unix.txt", unix_text);
  // -q holds back the warning about lone LF line ends, which this encode would otherwise give.
  ASSERT_EQ(batch({"encode", "-q", "-k", "keys.txt", "-o", "unix.mv5", "unix.txt"}).status, 0);
  // The coded bytes are those of the same text with CR LF.
  EXPECT_EQ(dir.read("unix.mv5"), dir.read("coded.mv5"));
  Outcome lf = batch({"decode", "--stdout", "--eol", "lf", "-k", "keys.txt", "unix.mv5"});
  EXPECT_EQ(lf.err, "");
  EXPECT_EQ(lf.out, unix_text);
  Outcome crlf = batch({"decode", "--stdout", "--eol=crlf", "-k", "keys.txt", "unix.mv5"});
  EXPECT_EQ(crlf.out, sample_text());
  Outcome bad = batch({"decode", "--eol=cr", "-k", "keys.txt", "unix.mv5"});
  EXPECT_EQ(bad.err,
            "marvesk5: error: option '--eol' needs lf or crlf, not 'cr'\n"
            "marvesk5: hint: try 'marvesk5 --help' for more information\n");
  // 64 is the conventional status for a usage error (EX_USAGE in sysexits.h), apart from the 1 and
  // 2 of runs that got further.
  EXPECT_EQ(bad.status, 64);
}

// encode --eol lf declares a text with LF line ends: the coded bytes are those of any other
// run, an LF line end is no loss, and every other line end is, and --strict holds to that.
TEST_F(BatchTrust, EncodeEolLfDeclaresAUnixText) {
  struct Case {
    const char* name;
    std::string text;
    std::string warnings;
  };
  const std::string w = "marvesk5: warning: ";
  // The losses are turned round from the test without --eol: LF passes silently, and CR LF is now
  // what will not come back. Trailing blanks are lost either way.
  const std::vector<Case> cases = {
      {"LF line ends", sample_text("\n"), ""},
      {"a CR LF line end", "one\ntwo\r\nthree\n",
       w + "1 line ends with CR LF and comes back with LF alone (line 2)\n" +
           "marvesk5: hint: decode without --eol lf to get the CR LF line ends back\n"},
      {"a lone CR", "one\rtwo\n",
       w + "1 line ends with a lone CR and comes back with LF (line 1)\n"},
      {"no last line end", "one\ntwo",
       w + "the last line (line 2) has no line end and comes back with LF\n"},
      {"trailing blanks", "one \ntwo\n", w + "1 line lost its trailing blanks (line 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("in.txt", c.text);
    // The reference is encoded without --eol. Equal bytes below show that the option changes what
    // is warned of and not what is coded.
    ASSERT_EQ(batch({"encode", "-f", "-q", "-k", "keys.txt", "-o", "usual.mv5", "in.txt"}).status,
              0);
    Outcome o = batch({"encode", "--eol", "lf", "-f", "-k", "keys.txt", "-o", "in.mv5", "in.txt"});
    EXPECT_EQ(o.err, c.warnings);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(dir.read("in.mv5"), dir.read("usual.mv5"));

    o = batch({"encode", "--eol=lf", "--strict", "-k", "keys.txt", "-o", "strict.mv5", "in.txt"});
    // Only the row without warnings may produce strict.mv5. It is removed again at the end of this
    // branch, since later rows encode without -f and expect the file to be absent.
    if (c.warnings.empty()) {
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(dir.read("strict.mv5"), dir.read("usual.mv5"));
      // Said on both sides, the text comes back byte for byte.
      Outcome back = batch({"decode", "--eol", "lf", "--stdout", "-k", "keys.txt", "strict.mv5"});
      EXPECT_EQ(back.err, "");
      EXPECT_EQ(back.out, c.text);
      (void)std::remove(dir.file("strict.mv5").c_str());
    } else {
      EXPECT_EQ(o.err, c.warnings +
                           "marvesk5: error: --strict: the input 'in.txt' has lines that will not "
                           "come back as they are\nmarvesk5: hint: the output 'strict.mv5' was "
                           "left as it was; without --strict it is encoded all the same\n");
      EXPECT_EQ(o.status, 1);
      EXPECT_FALSE(dir.exists("strict.mv5"));
    }
  }
  // Many files at once: each one's warnings under its name, in input order.
  dir.write("a.txt", "one\r\n");
  // The middle file ends its line with LF as declared, so no message may name it. With three jobs
  // the files can finish in any order, and the expected text still has a.txt before c.txt.
  dir.write("b.txt", "two\n");
  dir.write("c.txt", "three");
  Outcome many = batch({"encode", "--eol", "lf", "-j", "3", "-k", "keys.txt", "--output-dir", "out",
                        "a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.err,
            w + "'a.txt': 1 line ends with CR LF and comes back with LF alone (line 1)\n" +
                "marvesk5: hint: decode without --eol lf to get the CR LF line ends "
                "back\n" +
                w +
                "'c.txt': the last line (line 1) has no line end and comes back "
                "with LF\n");
  Outcome not_here = batch({"check", "--eol", "lf", "-k", "keys.txt", "coded.mv5"});
  EXPECT_EQ(not_here.err,
            "marvesk5: error: option '--eol' goes with encode and decode\n"
            "marvesk5: hint: try 'marvesk5 --help' for more information\n");
  EXPECT_EQ(not_here.status, 64);
}

// check reports through its standard output and exit status: a bad file is a verdict, not an
// error, so standard error stays empty in all these rows.
TEST_F(BatchTrust, CheckGivesAVerdictForEachFile) {
  const std::string coded = dir.read("coded.mv5");
  dir.write("cut.mv5", coded.substr(0, coded.size() - 20));  // as `head -c` leaves it
  dir.write("other.txt", "         1\r\n         2\r\n         3\r\n");
  dir.write("reversed.txt", kReversed);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Other keys give another hash count and are named as wrong; the same keys reversed agree with
  // the header and are found out by the noise. In the last row one bad file among good ones is
  // enough for status 1.
  const std::vector<Case> cases = {
      {"a good file", {"-k", "keys.txt", "coded.mv5"}, "'coded.mv5': ok\n", 0},
      {"cut inside its last line",
       {"-k", "keys.txt", "cut.mv5"},
       "'cut.mv5': damaged: line 31: shorter than its count of 56 by 18 characters, not only "
       "blanks: the record is cut off\n",
       1},
      {"other keys",
       {"-k", "other.txt", "coded.mv5"},
       "'coded.mv5': wrong keys: its hash count is 591, the keys give 6\n",
       1},
      {"keys in another order",
       {"-k", "reversed.txt", "coded.mv5"},
       "'coded.mv5': noise: decoded text looks like noise: wrong keys, key order or settings?\n",
       1},
      {"several files",
       {"-k", "keys.txt", "coded.mv5", "cut.mv5"},
       "'coded.mv5': ok\n'cut.mv5': damaged: line 31: shorter than its count of 56 by 18 "
       "characters, not only blanks: the record is cut off\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::vector<std::string> before = dir.list();
    Outcome o = batch(args);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(dir.list(), before);  // check never writes a file
  }
  // A file that cannot be opened does not stop the run: the next one still gets its verdict, and
  // the status rises to 2.
  Outcome missing = batch({"check", "-k", "keys.txt", "none.mv5", "coded.mv5"});
  EXPECT_EQ(missing.err, "marvesk5: error: cannot open 'none.mv5': No such file or directory\n");
  EXPECT_EQ(missing.out, "'coded.mv5': ok\n");
  EXPECT_EQ(missing.status, 2);

  // decode itself warns of the cut file, and --strict refuses it.
  Outcome decoded = batch({"decode", "-k", "keys.txt", "-o", "cut.txt", "cut.mv5"});
  EXPECT_EQ(decoded.err,
            "marvesk5: warning: 'cut.mv5' looks damaged: line 31: shorter than its "
            "count of 56 by 18 characters, not only blanks: the record is cut off\n"
            "marvesk5: hint: 'marvesk5 info FILE' shows every problem\n");
  // Without --strict a damaged file is still decoded and counts as success, so a caller that looks
  // only at the status has to pass --strict to learn of the damage.
  EXPECT_EQ(decoded.status, 0);
  Outcome strict = batch({"decode", "--strict", "-k", "keys.txt", "-o", "s.txt", "cut.mv5"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_FALSE(dir.exists("s.txt"));
}

// A strict JSON reader: true when text is one JSON value and nothing else.
class Json {
 public:
  // Keeps a reference, so the string must outlive the reader; a temporary may not be passed to a
  // Json that is kept.
  explicit Json(const std::string& s) : s_(s) {}
  bool valid() {
    ws();
    if (!value()) return false;
    ws();
    // Anything left after the first value makes the text invalid, which is how two objects on one
    // line would be caught.
    return i_ == s_.size();
  }

 private:
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  // compare() clips at the end of the text, so a word cut short is unequal and not read past the
  // end. The position moves only on a match.
  bool lit(const char* w) {
    const std::string t(w);
    if (s_.compare(i_, t.size(), t) != 0) return false;
    i_ += t.size();
    return true;
  }
  // Expects the opening quote at i_ and leaves i_ just after the closing one. Running out of text,
  // also in the middle of an escape, returns false.
  bool str() {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    for (++i_; i_ < s_.size(); ++i_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20 || c >= 0x80) return false;  // the writer escapes everything else
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])))
              return false;
          }
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
          return false;
        }
      }
    }
    return false;
  }
  // Takes whole numbers only. A fraction or an exponent is left unread, as is a digit after a
  // leading zero: "012" yields 0, and the 1 that follows makes the caller fail.
  bool num() {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    return i_ > start;
  }
  // Reads one value and calls itself for the members of objects and arrays, which share one loop;
  // the only difference is that an object needs a string and a colon before each value. What
  // begins like nothing else goes to num(), which rejects it unless it is a number.
  bool value() {
    ws();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      ws();
      if (i_ < s_.size() && s_[i_] == close) return ++i_, true;
      for (;;) {
        ws();
        if (c == '{') {
          if (!str()) return false;
          ws();
          if (i_ >= s_.size() || s_[i_++] != ':') return false;
        }
        if (!value()) return false;
        ws();
        if (i_ >= s_.size()) return false;
        // After a comma the loop demands another member, so a trailing comma as in "[1,]" fails.
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        // The bracket must match the one that opened, so "[1}" is refused.
        return s_[i_++] == close;
      }
    }
    if (c == '"') return str();
    if (c == 't') return lit("true");
    if (c == 'f') return lit("false");
    if (c == 'n') return lit("null");
    return num();
  }
  const std::string& s_;
  // The read position shared by all the methods. It is not put back after a failure, so a false
  // result has to end the whole reading, as it does in valid().
  std::size_t i_ = 0;
};

TEST_F(BatchTrust, InfoJsonIsOneValidObjectALineForEveryCodedFile) {
  const std::string coded = dir.read("coded.mv5");
  dir.write("cut.mv5", coded.substr(0, coded.size() - 20));
  dir.write("lf.mv5", [&] {
    std::string s;
    for (char c : coded) {
      if (c != '\r') s += c;
    }
    return s;
  }());
  // The quotes and the tab in the name, and the bytes 01 and FF in the header, would break the
  // JSON if they were copied out unescaped.
  dir.write("odd \"name\"\t.mv5", " $OTHER\x01\xff header\r\n12\r\n\r\n999abc\r\n");
  dir.write("empty.mv5", "");
  std::vector<std::string> files = {"coded.mv5", "cut.mv5", "lf.mv5", "odd \"name\"\t.mv5",
                                    "empty.mv5"};
  for (const char* kind : {"kind1", "kind2", "kind3"}) {
    files.push_back(test_data(std::string("known_answer/") + kind + "/coded.mv5"));
  }
  std::vector<std::string> args = {"info", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  Outcome o = batch(args);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 1);  // some have problems
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < o.out.size(); ++lines) {
    const std::size_t end = o.out.find('\n', pos);
    // Has to be an ASSERT: with npos, end + 1 would wrap to 0 and the loop would start again from
    // the first line without end.
    ASSERT_NE(end, std::string::npos);
    const std::string line = o.out.substr(pos, end - pos);
    EXPECT_TRUE(Json(line).valid()) << line;
    // A bare number or string is valid JSON too, so the opening brace is checked as well.
    EXPECT_EQ(line.front(), '{') << line;
    pos = end + 1;
  }
  // Five files made here and three from the test data, so eight lines, the empty file's among
  // them.
  EXPECT_EQ(lines, files.size());

  // The count of 30 coded lines leaves out the header, while line numbers in reports include it.
  Outcome good = batch({"info", "coded.mv5"});
  EXPECT_EQ(good.out,
            "'coded.mv5': header \"$MARVESK5 V6.2 APR-86\" (this version), hash count 591; 30 "
            "coded lines, longest count 56; no problems\n");
  EXPECT_EQ(good.status, 0);
  Outcome verbose = batch({"info", "-v", "cut.mv5"});
  EXPECT_NE(verbose.out.find("line 31: shorter than its count of 56 by 18 characters"),
            std::string::npos)
      << verbose.out;
  EXPECT_EQ(verbose.status, 1);
  Outcome keys = batch({"info", "-k", "keys.txt", "coded.mv5"});
  // info judges a coded file without keys, so -k is a usage error here.
  EXPECT_EQ(keys.status, 64);
}

TEST_F(BatchTrust, KeyLinesReadOtherwiseThanTheyLookAreWarnedOf) {
  struct Case {
    const char* name;
    std::string keys;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"a left-aligned key", kKeys + "11\r\n",
       "marvesk5: warning: key file 'k.txt' line 7: \"11\" is read as 1100000000: blanks count "
       "as zeros, so a key must stand right-aligned in columns 1 to 10\n"},
      {"a blank last line", kKeys + "\r\n",
       "marvesk5: warning: key file 'k.txt' line 7: a blank line is read as a key of 0\n"},
      {"a repeated key", kKeys + "  87654321\r\n",
       "marvesk5: warning: key file 'k.txt' line 7: the same key as line 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("k.txt", c.keys);
    Outcome o = batch({"encode", "--stdout", "-k", "k.txt", "plain.txt"});
    // Searches for the warning instead of comparing the whole output, so other messages these
    // changed keys may bring do not fail the test.
    EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
    EXPECT_EQ(o.status, 0);
    // The warning names no key digits but those the line shows.
    EXPECT_EQ(o.err.find("87654321"), std::string::npos);
    Outcome quiet = batch({"encode", "--stdout", "-q", "-k", "k.txt", "plain.txt"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, o.out);  // the keys read are the same
  }
}

TEST_F(BatchTrust, AReaderThatClosesThePipeEndsTheRunBySigpipe) {
  std::string big;
  // 200 copies come to some 340,000 bytes, more than the 64 KiB a Linux pipe holds by default. The
  // program therefore still has text to write when head has taken its line and gone; a small text
  // would fit in the pipe and the run would end normally.
  for (int i = 0; i < 200; ++i) big += sample_text();
  dir.write("big.txt", big);
  ASSERT_EQ(batch({"encode", "-k", "keys.txt", "-o", "big.mv5", "big.txt"}).status, 0);
  Outcome o =
      run_program("/bin/bash",
                  {"-c", shell_quoted(marvesk5()) +
                             " decode --stdout -k keys.txt big.mv5 2>err.txt | head -1 >/dev/null;"
                             " exit ${PIPESTATUS[0]}"},
                  dir.path());
  // 141 is 128 + 13, a process ended by SIGPIPE. PIPESTATUS gives the status of the program
  // instead of that of head, and needs bash, as plain sh does not promise it.
  EXPECT_EQ(o.status, 141);
  EXPECT_EQ(dir.read("err.txt"), "");
}

}  // namespace
