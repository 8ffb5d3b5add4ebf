// The ten settings of CONFIG.MV5 explained, in the words every front end shows: what each line is
// for, and what a value means to the program.
#pragma once

#include <string>
#include <string_view>

#include "files/config.h"

namespace mv5::files {

struct Setting {
  int line;                   // 1..10
  std::string_view name;      // "KIND"
  bool flag;                  // a Y/N character; else an integer
  std::string_view question;  // one line that says what it is for
};

// The settings in file order; kSettings[n - 1] is line n.
extern const Setting kSettings[kConfigLines];

// The 72-column text part written after the value of line n: the setting's name and what its
// value does, so that the program's echo of the configuration reads as a table.
void setting_remark(const Config& cfg, int n, char REMARK[72]);

// What the value of line n means to the program, in a sentence.
std::string setting_meaning(const Config& cfg, int n);

// The kind whose generator KIND draws with: KIND itself for 1, 2 and 3; the others fold onto one
// of them (9 and 0 onto 1).
int acting_kind(int KIND);
// For a KIND outside 1 to 3, the warning that names the kind it acts as; else empty.
std::string kind_warning(int KIND);

}  // namespace mv5::files
