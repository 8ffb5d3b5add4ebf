// A repair's report: what each try stands for in words, and the places and damaged lines in
// text and in JSON.
#include <cstdio>
#include <string>
#include <vector>

#include "lib/repair.h"

namespace marvesk5::detail::mending {

namespace {

// Quotes s for JSON. Bytes from 0x20 up, those above 0x7F included, go through as they are, so
// UTF-8 stays UTF-8.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

// n characters, in words.
std::string of(int n) { return plural(static_cast<std::uint64_t>(n), "character", "characters"); }

}  // namespace

// Puts lost in place of each %N in the mark; a mark without one comes back unchanged.
std::string mark_line(const std::string& mark, const std::string& lost) {
  std::string out = mark;
  for (std::size_t at = out.find("%N"); at != std::string::npos; at = out.find("%N", at)) {
    out.replace(at, 2, lost);
    // Steps past what was put in, so a %N inside lost is not replaced again and the loop ends.
    at += lost.size();
  }
  return out;
}

std::vector<std::string> Repairer::explain(const Try& t, int before) const {
  const std::string after = " after coded line " + std::to_string(t.q + header_lines_);
  const std::string at = std::to_string(t.q + 1 + header_lines_);
  std::vector<std::string> out;
  switch (t.guess) {
    case Guess::kAdded:
      out.push_back("coded line " + at +
                    " added (a line that was not coded there, or one coded twice): left out");
      break;
    case Guess::kLost:
      out.push_back("one line of " + of(t.n) + " lost" + after);
      // Two lines that each start a run draw twice their characters: 4 and 6 draw 8 + 12 = 20,
      // just as one line of 10 does. Each needs two characters or more, hence the 4.
      if (t.n >= 4) {
        out.push_back("two lines lost there whose draws add up alike (" + std::to_string(t.n) +
                      " characters together, each of two or more)");
      }
      break;
    case Guess::kSwapped:
      out.push_back("two lines swapped at coded lines " + at + " and " +
                    std::to_string(t.q + 2 + header_lines_));
      break;
    case Guess::kCount:
      out.push_back("the count of coded line " + at + " was changed: it stands for " + of(t.n) +
                    ", not " + std::to_string(lines_[t.q].n));
      break;
    case Guess::kPair:
      if (t.n == t.m) {
        out.push_back("two lines of " + of(t.n) + " each lost" + after);
      } else {
        out.push_back("two lines lost" + after + ": one of " + of(t.n) + ", then one of " +
                      of(t.m));
      }
      break;
    case Guess::kDraws:
      explain_draws(t, before, after, out);
      break;
    // Here m is a number of draws, not a length, while n is the length of the line lost last.
    case Guess::kDrawsThen: {
      const std::string then = ", then one of " + of(t.n);
      const int m = t.m;
      // A line that starts a run draws twice its length, so 20 draws fit a line of 10. It would
      // start none if it were as long as the line before, nor would the line of n after it if both
      // were alike.
      if (m % 2 == 0 && m / 2 >= 2 && m / 2 != before && m / 2 != t.n) {
        out.push_back("two lines lost" + after + ": one of " + of(m / 2) + then);
      }
      // A line going on the run before it draws only its own length, so m equals before.
      if (m == before && before != t.n) {
        out.push_back("two lines lost" + after + ": one as long as the line before them (" + of(m) +
                      ")" + then);
      }
      // One character makes one draw and leaves the table alone, so the line of n must differ from
      // the run before it to start its own.
      if (m == 1 && before != t.n)
        out.push_back("two lines lost" + after + ": one of 1 character" + then);
      if (out.empty()) {
        out.push_back("lines lost" + after + " whose draws number " + std::to_string(m) + then);
      }
      break;
    }
  }
  return out;
}

void Repairer::explain_draws(const Try& t, int before, const std::string& after,
                             std::vector<std::string>& out) const {
  // A line of two or more characters makes twice its draws where it starts a run of its
  // length, and as many as its characters where it goes on the run of the line before.
  // The last line lost that set the table is of another length than the next one (m).
  const int D = t.n;
  const int next = t.m;
  // The lost character leaves the run as it was, so the next line starts a new one only if its
  // length differs from before.
  if (D == 1 && before != next) out.push_back("one line of 1 character lost" + after);
  const int widest = longest_ == mv5::kLineSize ? mv5::kLineSize : longest_ / 2;
  // One line that starts its own run: 60 draws fit a line of 30, unless the line before or the
  // next one is 30 long too.
  if (D % 2 == 0 && D / 2 >= 2 && D / 2 <= widest && D / 2 != before && D / 2 != next) {
    out.push_back("one line of " + of(D / 2) + " lost" + after);
  }
  if (D == before && before != next) {
    out.push_back("one line as long as the line before it (" + of(D) + ") lost" + after);
  }
  if (D == 2 && before != next) out.push_back("two lines of 1 character each lost" + after);
  // Two new runs together draw twice their joint length, and two lines of at least two characters
  // make that length 4 or more.
  if (D % 2 == 0 && D / 2 >= 4) {
    out.push_back("two lines lost there whose draws add up alike (" + std::to_string(D / 2) +
                  " characters together, each of two or more)");
  }
  // The first line goes on the old run and the second starts its own: with before 20, 80 draws are
  // 20 + 2 * 30, a line of 20 and then one of 30.
  if (before >= 2 && D > before && (D - before) % 2 == 0 && (D - before) / 2 >= 2 &&
      (D - before) / 2 != before && (D - before) / 2 != next) {
    out.push_back("two lines lost" + after + ": one as long as the line before them (" +
                  of(before) + "), then one of " + of((D - before) / 2));
  }
  // An odd number needs a single draw beside a doubled length: 21 is 1 + 2 * 10.
  if (D % 2 == 1 && (D - 1) / 2 >= 2 && (D - 1) / 2 != next) {
    out.push_back("two lines lost" + after + ": one of 1 character and one of " + of((D - 1) / 2));
  }
  // No simple reading fits, so the number of draws itself is given and the list does not stay
  // empty.
  if (out.empty()) {
    out.push_back("lines lost" + after + " whose draws number " + std::to_string(D));
  }
}

// Builds the text and the JSON side by side, so both list the same places in the same order; with
// no places and no damaged lines the text is empty.
void word_report(Repair& r) {
  std::string text;
  std::string json = "{\"needed\": " + std::string(r.needed ? "true" : "false") +
                     ", \"complete\": " + (r.complete ? "true" : "false") +
                     ", \"lines_written\": " + std::to_string(r.lines_written) + ", \"places\": [";
  bool first = true;
  for (const RepairPlace& p : r.places) {
    text += "coded line " + std::to_string(p.coded_line) + ": the text turns to noise; " + p.found;
    // A text line of 0 means that no gap was marked in the text.
    if (p.text_line != 0) text += "; marked at text line " + std::to_string(p.text_line);
    if (p.mended) {
      text += "; after the mend the chi-square statistic is " + number(p.chi_square) +
              " (noise stays below " + number(p.chi_limit) + ")";
    }
    text += "\n";
    // Starts at 1 because a mended place found from lost lines already shows its first explanation
    // as found; an unmended place has none, and the loop does not run.
    for (std::size_t i = 1; i < p.explanations.size(); ++i) {
      text += "  or: " + p.explanations[i] + "\n";
    }
    json += std::string(first ? "" : ", ") + "{\"coded_line\": " + std::to_string(p.coded_line) +
            ", \"text_line\": " + std::to_string(p.text_line) +
            ", \"mended\": " + (p.mended ? "true" : "false") +
            ", \"lines_lost\": " + std::to_string(p.lines_lost) +
            ", \"found\": " + json_string(p.found) + ", \"explanations\": [";
    for (std::size_t i = 0; i < p.explanations.size(); ++i) {
      json += (i == 0 ? "" : ", ") + json_string(p.explanations[i]);
    }
    json += "], \"chi_square\": " + number(p.chi_square) +
            ", \"chi_limit\": " + number(p.chi_limit) + "}";
    first = false;
  }
  json += "], \"damaged_lines\": [";
  // Set again so that the second array opens without a comma.
  first = true;
  for (const RepairedLine& l : r.damaged_lines) {
    text += "coded line " + std::to_string(l.coded_line) + " is damaged: " + l.text + "\n";
    json += std::string(first ? "" : ", ") + "{\"coded_line\": " + std::to_string(l.coded_line) +
            ", \"text\": " + json_string(l.text) + "}";
    first = false;
  }
  json += "]}\n";
  r.report = text;
  r.json = json;
}

}  // namespace marvesk5::detail::mending
