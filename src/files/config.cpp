/*
 * Moves the ten configuration lines between a record source or sink and a Config, and judges the
 * values. One table, kLines, gives each line its layouts and says whether its value is an integer
 * or a character; the read, echo and write functions look up the line there and reach the member
 * through the two field accessors. read_config leaves the derived range members alone, so
 * derive_range has to run after it, and config_problems is a separate step that a caller must ask
 * for.
 */
#include "files/config.h"

#include <cstdlib>

#include "format.h"
#include "recio/layout.h"

namespace mv5::files {

using recio::IoResult;
using recio::Layout;
using recio::ReadTransfer;
using recio::WriteTransfer;

namespace {

enum class Field : std::uint8_t { kInt, kChar };

// The first item of both layouts must agree with field, and field must agree with which accessor
// returns non-null for that line, because the transfers dereference the pointer unchecked.
struct LineLayout {
  Layout read;
  Layout echo;
  Field field;
};

// Lines 1..10, in file order.
const LineLayout kLines[kConfigLines] = {
    {Layout("(I1,72A1)"), Layout("(1X,I1,72A1)"), Field::kInt},   // KIND
    {Layout("(A1,72A1)"), Layout("(1X,A1,72A1)"), Field::kChar},  // KEYFIL
    {Layout("(A1,72A1)"), Layout("(1X,A1,72A1)"), Field::kChar},  // TRANSP
    {Layout("(I3,72A1)"), Layout("(1X,I3,72A1)"), Field::kInt},   // LOCODE
    {Layout("(I3,72A1)"), Layout("(1X,I3,72A1)"), Field::kInt},   // HICODE
    {Layout("(A1,72A1)"), Layout("(1X,A1,72A1)"), Field::kChar},  // HEADER
    {Layout("(A1,72A1)"), Layout("(1X,A1,72A1)"), Field::kChar},  // HASHCK
    {Layout("(I3,72A1)"), Layout("(1X,I3,72A1)"), Field::kInt},   // NSHUF
    {Layout("(A1,72A1)"), Layout("(1X,A1,72A1)"), Field::kChar},  // ECHOIN
    {Layout("(A1,72A1)"), Layout("(1X,A1,72A1)"), Field::kChar},  // ECHOUT
};

}  // namespace

std::string config_too_large_text() {
  return "THE FILE IS LARGER THAN 1 MiB; A CONFIGURATION IS TEN SHORT LINES";
}

std::int16_t* config_int_field(Config& cfg, int n) {
  switch (n) {
    case 1:
      return &cfg.KIND;
    case 4:
      return &cfg.LOCODE;
    case 5:
      return &cfg.HICODE;
    case 8:
      return &cfg.NSHUF;
    default:
      return nullptr;
  }
}

char* config_flag_field(Config& cfg, int n) {
  switch (n) {
    case 2:
      return &cfg.KEYFIL;
    case 3:
      return &cfg.TRANSP;
    case 6:
      return &cfg.HEADER;
    case 7:
      return &cfg.HASHCK;
    case 9:
      return &cfg.ECHOIN;
    case 10:
      return &cfg.ECHOUT;
    default:
      return nullptr;
  }
}

// Here, as in the echo and write functions, n must be 1..10: it indexes kLines without a check.
IoResult read_config_line(int n, recio::RecordSource& source, Config& cfg, char REMARK[72]) {
  const LineLayout& l = kLines[n - 1];
  ReadTransfer t(source, l.read);
  if (l.field == Field::kInt) {
    t.integer(*config_int_field(cfg, n));
  } else {
    t.chars(config_flag_field(cfg, n), 1);
  }
  return t.list(reinterpret_cast<unsigned char*>(REMARK), 72).end();
}

IoResult echo_config_line(int n, recio::RecordSink& sink, const Config& cfg,
                          const char REMARK[72]) {
  // The echo layout differs from the read one only by its leading 1X: a LOCODE of 32 comes out as
  // one blank, then " 32", then the remark.
  const LineLayout& l = kLines[n - 1];
  Config& c = const_cast<Config&>(cfg);  // the field accessors serve reading and writing
  WriteTransfer t(sink, l.echo);
  if (l.field == Field::kInt) {
    t.integer(*config_int_field(c, n));
  } else {
    t.chars(std::string_view(config_flag_field(c, n), 1));
  }
  return t.list(reinterpret_cast<const unsigned char*>(REMARK), 72).end();
}

IoResult write_config_line(int n, recio::RecordSink& sink, const Config& cfg,
                           const char REMARK[72]) {
  // The read layouts serve for writing too: Iw puts the value right-aligned in its w columns.
  const LineLayout& l = kLines[n - 1];
  Config& c = const_cast<Config&>(cfg);
  WriteTransfer t(sink, l.read);
  if (l.field == Field::kInt) {
    t.integer(*config_int_field(c, n));
  } else {
    t.chars(std::string_view(config_flag_field(c, n), 1));
  }
  return t.list(reinterpret_cast<const unsigned char*>(REMARK), 72).end();
}

// Lines before a failing one have already overwritten their members, so after an error cfg is a
// mix of new and earlier values. Without REMARKS each text part lands in the same scratch buffer
// and is dropped.
ConfigReadResult read_config(recio::RecordSource& source, Config& cfg, char (*REMARKS)[72]) {
  char scratch[72];
  for (int n = 1; n <= kConfigLines; ++n) {
    IoResult r = read_config_line(n, source, cfg, REMARKS != nullptr ? REMARKS[n - 1] : scratch);
    if (!r.ok()) return {r, n};
  }
  return {};
}

// For 32..126 this gives NRANGE 95 and NRANG2 190. An inverted range gives zero or less, which is
// stored as it is; config_problems reports it from the two bounds.
void derive_range(Config& cfg) {
  // Three-column values keep both within 16 bits: NRANGE lies in -1097..1099.
  cfg.NRANGE = static_cast<std::int16_t>(cfg.HICODE - cfg.LOCODE + 1);
  cfg.NRANG2 = static_cast<std::int16_t>(2 * cfg.NRANGE);
}

std::vector<ConfigProblem> config_problems(const Config& cfg) {
  std::vector<ConfigProblem> out;
  // Each bound is judged on its own line first: "32 " reads as 320, and the user should hear
  // that line 4 is wrong, not only that the range came out empty.
  auto outside = [](const char* name, std::int16_t v) {
    return std::string(name) + " " + std::to_string(v) +
           " IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3";
  };
  if (cfg.LOCODE < 0 || cfg.LOCODE > 255) out.push_back({4, outside("LOCODE", cfg.LOCODE)});
  if (cfg.HICODE < 0 || cfg.HICODE > 255) out.push_back({5, outside("HICODE", cfg.HICODE)});
  if (cfg.HICODE < cfg.LOCODE)
    out.push_back({5, "HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY"});
  // False for every code when the range is empty, so an inverted range gets no line-end message as
  // well.
  auto holds = [&](int code) { return cfg.LOCODE <= code && code <= cfg.HICODE; };
  if (holds(kCodeLF) || holds(kCodeCR)) {
    out.push_back({4, "THE CHARACTER RANGE HOLDS CODE 10 OR 13, A LINE END; START IT ABOVE 13"});
  }
  if (cfg.NSHUF == 0) out.push_back({8, "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE"});
  return out;
}

std::string user_config_file() {
  std::string base;
  // A relative or empty XDG_CONFIG_HOME is passed over, and HOME decides as if the variable were
  // unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return {};
  }
  return base + "/marvesk5/" + std::string(kConfigFileName);
}

}  // namespace mv5::files
