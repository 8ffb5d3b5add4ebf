/*
 * Turns a command line into options and operands by a table, and checks the values of common
 * options. parse_options() makes one pass and returns at the first mistake with a sentence in
 * error, so a caller must look at error before using the rest. The take_ functions then check
 * single values and end the program through Reporter::usage() when one breaks a rule.
 */
#include "front/common/options.h"

#include <charconv>

namespace mv5::front {

namespace {

const OptionSpec* find_short(std::span<const OptionSpec> specs, char c) {
  for (const OptionSpec& s : specs) {
    if (s.short_name != 0 && s.short_name == c) return &s;
  }
  return nullptr;
}

const OptionSpec* find_long(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& s : specs) {
    // The test for an empty name keeps an argument such as "--=x" from matching an option that has
    // only a short name.
    if (!s.long_name.empty() && s.long_name == name) return &s;
  }
  return nullptr;
}

}  // namespace

ParsedArgs parse_options(int argc, const char* const* argv, std::span<const OptionSpec> specs) {
  ParsedArgs out;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone "-" and an empty argument are operands, as is everything after "--", a second "--"
    // included.
    if (options_ended || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      out.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      std::string_view body = arg.substr(2);
      std::size_t eq = body.find('=');
      // Only the first "=" splits: "--keys=a=b" gives the value "a=b". Without one, eq is npos and
      // the name is the whole body.
      std::string_view name = body.substr(0, eq);
      std::string written = "--" + std::string(name);
      const OptionSpec* spec = find_long(specs, name);
      if (spec == nullptr) {
        out.error = "unknown option '" + written + "'";
        return out;
      }
      ParsedOption opt{spec->id, {}, written};
      if (spec->takes_value) {
        if (eq != std::string_view::npos) {
          opt.value = body.substr(eq + 1);
        } else if (i + 1 < argc) {
          // The next argument is taken as it stands, even if it begins with a dash, and the raised
          // i keeps it from being parsed again.
          opt.value = argv[++i];
        } else {
          out.error = "option '" + written + "' needs a value";
          return out;
        }
      } else if (eq != std::string_view::npos) {
        out.error = "option '" + written + "' takes no value";
        return out;
      }
      out.options.push_back(std::move(opt));
      continue;
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      std::string written = std::string("-") + arg[k];
      const OptionSpec* spec = find_short(specs, arg[k]);
      if (spec == nullptr) {
        out.error = "unknown option '" + written + "'";
        return out;
      }
      ParsedOption opt{spec->id, {}, written};
      if (spec->takes_value) {
        if (k + 1 < arg.size()) {
          // The rest of the cluster is the value: if f is a flag and k takes a value, "-fkq" gives
          // f, then k with "q".
          opt.value = arg.substr(k + 1);
        } else if (i + 1 < argc) {
          opt.value = argv[++i];
        } else {
          out.error = "option '" + written + "' needs a value";
          return out;
        }
        out.options.push_back(std::move(opt));
        break;
      }
      out.options.push_back(std::move(opt));
    }
  }
  return out;
}

bool parse_count(std::string_view text, int lo, int hi, int& value) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Parsing must reach the end of the text, so "12x" is refused, as are a leading blank or plus
  // sign and a number too large for int. On failure value is left untouched.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

void take_threads(Reporter& rep, const ParsedOption& opt, int& into) {
  if (!parse_count(opt.value, 0, 1024, into)) {
    rep.usage("option '" + opt.written +
              "' needs a number of threads from 1 to 1024, or 0 for the default");
  }
}

void take_file_once(Reporter& rep, const ParsedOption& opt, std::string& into) {
  // A non-empty target marks the option as already given, so it must start empty; refusing empty
  // names below keeps that test sound.
  if (!into.empty()) rep.usage("option '" + opt.written + "' is given twice");
  if (opt.value.empty()) rep.usage("option '" + opt.written + "' needs a file name");
  into = opt.value;
}

}  // namespace mv5::front
