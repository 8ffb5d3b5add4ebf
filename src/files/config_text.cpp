#include "files/config_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cipher/rules.h"

namespace mv5::files {

// Entries must stay in file order, because setting_remark finds a name by index n - 1 and does not
// look at the line member.
const Setting kSettings[files::kConfigLines] = {
    {1, "KIND", false, "The generator that makes the keystream: 1, 2 or 3."},
    {2, "KEYFIL", true, "Y: the dialogue reads the keys from a key file; N: they are typed."},
    {3, "TRANSP", true, "Y: the positions of each line are exchanged, not only its codes."},
    {4, "LOCODE", false, "The lowest character code that is coded (32 is the blank)."},
    {5, "HICODE", false, "The highest character code that is coded (126 is the tilde)."},
    {6, "HEADER", true, "Y: the coded file begins with a header line naming its format."},
    {7, "HASHCK", true, "Y: the header carries a check value of the keys; wrong keys are refused."},
    {8, "NSHUF", false,
     "The positions are reshuffled at a new line length and every NSHUF lines of one length."},
    {9, "ECHOIN", true, "Y: the dialogue shows each line as it is read."},
    {10, "ECHOUT", true, "Y: the dialogue shows each line as it is written."},
};

namespace {

// The short text written after a value, with the value's sense where it is a flag.
std::string_view remark_text(const Config& cfg, int n) {
  switch (n) {
    case 1:
      return "generator kind (1, 2 or 3)";
    case 2:
      // KEYFIL is the one flag tested against 'N': a blank or any other character selects the key
      // file.
      return cfg.KEYFIL == 'N' ? "keys typed at the keyboard (Y: from a key file)"
                               : "keys read from a key file (N: typed at the keyboard)";
    case 3:
      return cfg.TRANSP == 'Y' ? "exchange the positions of each line"
                               : "do not exchange the positions of lines";
    case 4:
      return "lowest character code of the range";
    case 5:
      return "highest character code of the range";
    case 6:
      return cfg.HEADER == 'Y' ? "the coded file begins with a header line"
                               : "no header line in the coded file";
    case 7:
      return cfg.HASHCK == 'Y' ? "the header carries the hash count of the keys"
                               : "no hash count of the keys";
    case 8:
      return "reshuffle at a new length and every NSHUF lines of one length";
    case 9:
      return cfg.ECHOIN == 'Y' ? "show each line as read" : "do not show lines as read";
    case 10:
      return cfg.ECHOUT == 'Y' ? "show each line as written" : "do not show lines as written";
    default:
      return "";
  }
}

std::string code_text(int code) {
  std::string out = std::to_string(code);
  if (code == 32) return out + " (the blank)";
  // Only 33..126 are shown as characters, so 126 gives "126 ('~')" while 127 or 200 gives the bare
  // number.
  if (code > 32 && code < 127) return out + " ('" + std::string(1, static_cast<char>(code)) + "')";
  return out;
}

// A flag's sense as the program takes it: on only for the upper-case letter.
std::string flag_sense(char value, char on, std::string_view on_text, std::string_view off_text) {
  std::string out(value == on ? on_text : off_text);
  // Relies on the letters being contiguous in both cases: 'Y' is 24 past 'A', which leads to 'y',
  // 24 past 'a'.
  const char lower = static_cast<char>(on - 'A' + 'a');
  // A lower-case letter has already received the off text above; the note tells the user why.
  // KEYFIL 'n' thus reads as keys from a key file, followed by the remark that 'n' is not 'N'.
  if (value == lower) {
    out += " ('" + std::string(1, lower) + "' is not '" + std::string(1, on) +
           "': only the upper-case letter counts)";
  }
  return out;
}

}  // namespace

// The folding is left to the cipher's own rule, so that the text shown cannot drift from the
// generator the rule picks. The value is narrowed to 16 bits first, the width KIND has in Config.
int acting_kind(int KIND) { return cipher::rules::generator_of(static_cast<std::int16_t>(KIND)); }

std::string kind_warning(int KIND) {
  if (KIND >= 1 && KIND <= 3) return "";
  return "generator kind " + std::to_string(KIND) + " is not 1, 2 or 3: it acts as kind " +
         std::to_string(acting_kind(KIND));
}

std::string setting_meaning(const Config& cfg, int n) {
  switch (n) {
    case 1:
      if (cfg.KIND >= 1 && cfg.KIND <= 3) {
        return "generator kind " + std::to_string(cfg.KIND) + " makes the keystream";
      }
      return kind_warning(cfg.KIND);
    case 2:
      // The trailing batch note is added whichever way the flag stands.
      return flag_sense(cfg.KEYFIL, 'N', "the dialogue asks for the keys at the keyboard",
                        "the dialogue reads the keys from a key file") +
             " (batch: -k)";
    case 3:
      return flag_sense(cfg.TRANSP, 'Y', "the positions of each line are exchanged",
                        "the positions of lines are not exchanged");
    case 4:
      return "the lowest code of the character range is " + code_text(cfg.LOCODE);
    case 5:
      return "the highest code is " + code_text(cfg.HICODE) + "; the range holds " +
             std::to_string(cfg.NRANGE) + " codes";
    case 6:
      return flag_sense(cfg.HEADER, 'Y', "the coded file begins with a header line",
                        "the coded file has no header line");
    case 7: {
      std::string out = flag_sense(cfg.HASHCK, 'Y', "the hash count of the keys",
                                   "no hash count (the header carries 0)");
      if (cfg.HASHCK == 'Y') {
        out += cfg.HEADER == 'Y' ? " is written and tested when decoding"
                                 : " is not written: line 6 is not Y";
      }
      return out;
    }
    case 8: {
      // The interval shown comes from the cipher's rule and not from NSHUF itself; a negative
      // NSHUF also gets an "acts as" prefix naming the interval in force.
      const int every = cipher::rules::reshuffle_every(cfg.NSHUF);
      std::string out = cfg.NSHUF < 0 ? "acts as " + std::to_string(every) + ": " : "";
      out += "the positions are reshuffled at the first line, at each new length, and ";
      out += every == 1 ? std::string("at every line")
                        : "after every " + std::to_string(every) + " lines of one length";
      return out + " (lines under 2 characters do not count)";
    }
    case 9:
      return flag_sense(cfg.ECHOIN, 'Y', "the dialogue shows each line as it is read",
                        "lines are not shown as they are read");
    case 10:
      return flag_sense(cfg.ECHOUT, 'Y', "the dialogue shows each line as it is written",
                        "lines are not shown as they are written");
    default:
      return "";
  }
}

// REMARK receives exactly 72 characters and no terminating null, so it must be handled by length.
// n must be 1..10, as it indexes kSettings.
void setting_remark(const Config& cfg, int n, char REMARK[72]) {
  // One-column values get two more blanks, so that every name stands in the same column.
  std::string text = (n == 4 || n == 5 || n == 8) ? " " : "   ";
  std::string name(kSettings[n - 1].name);
  // The name is padded to eight columns, which puts the start of the remark text in column 13 on
  // each line; a name longer than eight would be cut.
  name.resize(8, ' ');
  text += name;
  text += remark_text(cfg, n);
  // The blanks go in first because the text is usually shorter than 72; the copy is capped at 72
  // so that a longer one loses its tail and does not run past REMARK.
  std::memset(REMARK, ' ', 72);
  std::memcpy(REMARK, text.data(), std::min<std::size_t>(text.size(), 72));
}

}  // namespace mv5::files
