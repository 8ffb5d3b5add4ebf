/*
 * Builds the text a dialogue run reads and takes apart the console output it returns. Settings
 * become configuration text or its expected echo, and answers become newline-ended input for a run
 * in the test's folder. The returned output is then split at CR LF to be compared line by line or
 * searched for an error report. Apart from the folder and the program run in it, the helpers share
 * no state.
 */
#include "dialogue_support.h"

namespace mv5test {

namespace {

// Paired by index with the array from fields(), so both must keep the same order.
const char* const kRemarks[10] = {"KIND",   "KEYFIL", "TRANSP", "LOCODE", "HICODE",
                                  "HEADER", "HASHCK", "NSHUF",  "ECHOIN", "ECHOOUT"};

std::string join_answers(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Empty lines survive and a lone LF stays inside its line: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> split_crlf(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t e = bytes.find("\r\n", pos);
    if (e == std::string::npos) break;
    out.push_back(bytes.substr(pos, e - pos));
    pos = e + 2;
  }
  if (pos < bytes.size()) out.push_back(bytes.substr(pos));
  return out;
}

}  // namespace

std::array<std::string, 10> Settings::fields() const {
  return {KIND, KEYFIL, TRANSP, LOCODE, HICODE, HEADER, HASHCK, NSHUF, ECHOIN, ECHOUT};
}

std::string config_text(const Settings& s) {
  std::string text;
  const auto f = s.fields();
  for (int i = 0; i < 10; ++i) text += f[i] + " " + kRemarks[i] + "\r\n";
  return text;
}

std::vector<std::string> config_echo(const Settings& s) {
  std::vector<std::string> lines;
  const auto f = s.fields();
  for (int i = 0; i < 10; ++i) {
    std::string remark = std::string(" ") + kRemarks[i];
    // The leading blank counts towards the 72: " KIND" gets 67 blanks more.
    remark.resize(72, ' ');
    lines.push_back(f[i] + remark);
  }
  return lines;
}

std::string typed_key(std::int32_t key) {
  std::string digits = std::to_string(key);
  // The size test keeps the unsigned subtraction from wrapping: 271828 gets four blanks, while the
  // eleven characters of -2147483648 get none.
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, ' ') + digits;
}

std::string key_file(const std::vector<std::int32_t>& keys) {
  std::string text;
  for (std::int32_t k : keys) text += typed_key(k) + "\r\n";
  return text;
}

std::string screen(const std::vector<std::string>& lines) { return crlf(lines); }

std::vector<std::string> screen_lines(const std::string& out) { return split_crlf(out); }

std::vector<std::string> last_lines(const std::string& out, std::size_t n) {
  std::vector<std::string> all = screen_lines(out);
  // Without this return, a larger n would step back past the start of the vector.
  if (all.size() <= n) return all;
  return {all.end() - static_cast<std::ptrdiff_t>(n), all.end()};
}

std::vector<std::string> file_lines(const std::string& bytes) { return split_crlf(bytes); }

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

Snapshot snapshot(const TempDir& dir) {
  Snapshot s;
  for (const std::string& name : dir.list()) s[name] = dir.read(name);
  return s;
}

testing::AssertionResult ended_with_error_report(const Outcome& o, const std::string& category,
                                                 const std::string& file, int number,
                                                 std::vector<std::string>* before) {
  if (o.status != 2) return testing::AssertionFailure() << "status " << o.status << "\n" << o.out;
  const std::vector<std::string> lines = screen_lines(o.out);
  const std::string head = "? Error: " + category + " error in file " + file;
  std::string code = std::to_string(number);
  // The number is right-aligned in five columns, so 1279 gives "  Error Code 1279,". The comma
  // keeps a longer number from matching as a prefix.
  code = "  Error Code" + std::string(code.size() < 5 ? 5 - code.size() : 0, ' ') + code + ",";
  // Stops one short of the end because the line after the match is read too. The first matching
  // report line decides the result.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != head) continue;
    if (lines[i + 1].rfind(code, 0) != 0) {
      return testing::AssertionFailure() << "error number line: " << lines[i + 1];
    }
    if (before != nullptr) before->assign(lines.begin(), lines.begin() + static_cast<long>(i));
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "no line \"" << head << "\" in\n" << o.out;
}

Outcome Dialogue::answer(const std::vector<std::string>& lines) const {
  return run({marvesk5(), {}, dir.path(), join_answers(lines)});
}

Outcome Dialogue::answer_in_terminal(const std::vector<std::string>& lines) const {
  return run_in_terminal({marvesk5(), {}, dir.path(), join_answers(lines)});
}

Outcome Dialogue::encode(const std::string& in, const std::string& out) const {
  // The empty first answer is for the pause; the order must follow the program's questions.
  return answer({"", "keys.txt", "E", in, out});
}

Outcome Dialogue::decode(const std::string& in, const std::string& out) const {
  return answer({"", "keys.txt", "D", in, out});
}

std::string typed(const std::string& text) { return kTyped + text; }

std::string terminal_screen(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) {
    std::size_t mark = l.find(kTyped);
    if (mark == std::string::npos) {
      s += l + "\r\r\n";
    } else {
      // Skips the mark itself, so an empty typed answer leaves just the prompt and CR LF.
      s += l.substr(0, mark) + l.substr(mark + 1) + "\r\n";
    }
  }
  return s;
}

}  // namespace mv5test
