#include "files/config_text.h"

#include <string>

namespace mv5::files {

const Setting kSettings[files::kConfigLines] = {
    {1, "KIND", false, "The generator that makes the keystream: 1, 2 or 3."},
    {2, "KEYFIL", true, "Y: the dialogue reads the keys from a key file; N: they are typed."},
    {3, "TRANSP", true, "Y: the positions of each line are exchanged, not only its codes."},
    {4, "LOCODE", false, "The lowest character code that is coded (32 is the blank)."},
    {5, "HICODE", false, "The highest character code that is coded (126 is the tilde)."},
    {6, "HEADER", true, "Y: the coded file begins with a header line naming its format."},
    {7, "HASHCK", true, "Y: the header carries a check value of the keys; wrong keys are refused."},
    {8, "NSHUF", false, "Lines coded before the positions are shuffled again (1 to 999)."},
    {9, "ECHOIN", true, "Y: the dialogue shows each line as it is read."},
    {10, "ECHOUT", true, "Y: the dialogue shows each line as it is written."},
};

namespace {

std::string code_text(int code) {
  std::string out = std::to_string(code);
  if (code == 32) return out + " (the blank)";
  if (code > 32 && code < 127) return out + " ('" + std::string(1, static_cast<char>(code)) + "')";
  return out;
}

// A flag's sense as the program takes it: on only for the upper-case letter.
std::string flag_sense(char value, char on, std::string_view on_text, std::string_view off_text) {
  std::string out(value == on ? on_text : off_text);
  const char lower = static_cast<char>(on - 'A' + 'a');
  if (value == lower) {
    out += " ('" + std::string(1, lower) + "' is not '" + std::string(1, on) +
           "': only the upper-case letter counts)";
  }
  return out;
}

}  // namespace

std::string setting_meaning(const Config& cfg, int n) {
  switch (n) {
    case 1:
      if (cfg.KIND >= 1 && cfg.KIND <= 3) {
        return "generator kind " + std::to_string(cfg.KIND) + " makes the keystream";
      }
      return "kind " + std::to_string(cfg.KIND) +
             " is not 1, 2 or 3; the key-bank draw serves it as one of them";
    case 2:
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
    case 8:
      return "the positions are reshuffled every " + std::to_string(cfg.NSHUF) +
             (cfg.NSHUF == 1 ? " line" : " lines");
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

}  // namespace mv5::files
