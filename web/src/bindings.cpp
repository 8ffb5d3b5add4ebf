// The library's in-memory calls for JavaScript: bytes in, bytes out, errors and warnings as values.
// marvesk5.mjs wraps these into the module's interface; nothing here throws to JavaScript.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"

namespace {

using emscripten::val;

// A copy of bytes as a Uint8Array of JavaScript's own.
val bytes_of(const std::string& s) {
  // typed_memory_view only points into the module's own heap, where a view goes stale once the
  // string is freed or the memory grows. Building a new Uint8Array from the view copies the bytes
  // out, so the result outlives s.
  return val::global("Uint8Array")
      .new_(
          emscripten::typed_memory_view(s.size(), reinterpret_cast<const std::uint8_t*>(s.data())));
}

// Undefined and null both count as absent, while false, 0 and an empty string count as given; a
// request with transpose: false therefore does turn the flag off.
bool has(const val& v, const char* field) { return !v[field].isUndefined() && !v[field].isNull(); }

std::string text_of(const val& v, const char* field) {
  return has(v, field) ? v[field].as<std::string>() : std::string();
}

val error_of(const marvesk5::Error& e) {
  val out = val::object();
  out.set("code", static_cast<int>(e.code));
  out.set("message", e.message);
  out.set("file", e.file);
  // As a double it arrives as a plain JavaScript number, exact for whole numbers up to 2^53.
  out.set("line", static_cast<double>(e.line));
  out.set("reason", e.reason);
  out.set("detail", e.detail);
  // Set even when there are no problems, so the caller always finds an array.
  val problems = val::array();
  for (const marvesk5::Problem& p : e.problems) {
    val one = val::object();
    one.set("line", p.line);
    one.set("text", p.text);
    problems.call<void>("push", one);
  }
  out.set("problems", problems);
  return out;
}

val warning(const char* kind, const std::string& text) {
  val w = val::object();
  // Embind does not pass raw character pointers as values, hence the std::string.
  w.set("kind", std::string(kind));
  w.set("text", text);
  return w;
}

// Carries the warnings gathered before the failure along with the error. The object run() had
// begun is dropped, and its notices with it.
val failed(const marvesk5::Error& e, const val& warnings) {
  val out = val::object();
  out.set("error", error_of(e));
  out.set("warnings", warnings);
  return out;
}

// The settings of a request: a configuration file's bytes (config, named configName), fields
// (settings), or the defaults; with what in them works otherwise than it reads.
marvesk5::Error settings_of(const val& request, marvesk5::Settings& s, val& warnings) {
  // A config takes precedence: when it is present, the settings fields are not looked at. With
  // neither, s keeps the values it was constructed with.
  if (has(request, "config")) {
    const marvesk5::Error e =
        marvesk5::read_settings_text(text_of(request, "config"), s, text_of(request, "configName"));
    if (!e.ok()) return e;
  } else if (has(request, "settings")) {
    const val f = request["settings"];
    // A field that is absent leaves the member as it was, so a request need name only what differs
    // from the defaults.
    auto number = [&](const char* name, int& to) {
      if (has(f, name)) to = f[name].as<int>();
    };
    auto flag = [&](const char* name, bool& to) {
      if (has(f, name)) to = f[name].as<bool>();
    };
    number("kind", s.kind);
    flag("transpose", s.transpose);
    number("lowCode", s.low_code);
    number("highCode", s.high_code);
    flag("header", s.header);
    flag("hashCheck", s.hash_check);
    number("reshuffle", s.reshuffle);
    // Checked once all fields are in, so the values are judged together and not one at a time.
    if (marvesk5::Error e = s.check(); !e.ok()) return e;
  }
  // Reached only by settings that were accepted, the defaults included.
  for (const marvesk5::Problem& p : s.warnings())
    warnings.call<void>("push", warning("settings", p.message));
  return {};
}

// The keys of a request: a key file's bytes (keyFile, named keysName), whose lines' warnings the
// command line tells, or a list of numbers (keyList).
marvesk5::Error keys_of(const val& request, const marvesk5::Settings& s, marvesk5::Keys& keys,
                        val& warnings) {
  if (has(request, "keyFile")) {
    const std::string name = text_of(request, "keysName");
    std::vector<marvesk5::KeyWarning> lines;
    marvesk5::Error e = marvesk5::read_keys_text(text_of(request, "keyFile"), keys, s, lines, name);
    // The warnings are pushed before e is returned, so a key file that fails to read still reports
    // what was noticed in its lines.
    for (const marvesk5::KeyWarning& w : lines) {
      if (w.kind == marvesk5::KeyWarningKind::kReset) continue;
      const std::string where = name.empty() ? "keys " : "key file '" + name + "' ";
      warnings.call<void>("push", warning("keys", where + w.text));
    }
    return e;
  }
  // Without a keyList the list stays empty and still goes to make_keys, whose Error decides what
  // having no keys means.
  std::vector<std::int32_t> list;
  if (has(request, "keyList")) {
    const val l = request["keyList"];
    const int n = l["length"].as<int>();
    for (int i = 0; i < n; ++i) list.push_back(l[i].as<std::int32_t>());
  }
  return marvesk5::make_keys(list, keys);
}

// The callbacks hold warnings and notices by reference, so both must outlive the returned options;
// run() declares them first for that reason.
marvesk5::Options options_of(const val& request, val& warnings, val& notices) {
  marvesk5::Options o;
  // The callbacks below push into val objects, which may be used only on the thread that created
  // them.
  o.threads = 1;
  o.name = text_of(request, "name");
  o.strict = has(request, "strict") && request["strict"].as<bool>();
  // Only the exact text "lf" selects line feeds; an absent eol or any other spelling gives CR LF.
  o.eol = text_of(request, "eol") == "lf" ? marvesk5::LineEnd::kLf : marvesk5::LineEnd::kCrLf;
  o.losses = [&warnings](const marvesk5::Loss& l) {
    warnings.call<void>("push", warning("loss", l.text));
  };
  o.doubts = [&warnings](const marvesk5::Error& e) {
    warnings.call<void>("push",
                        warning(e.code == marvesk5::Code::kNoise ? "noise" : "damaged", e.message));
  };
  // As the command line shows them.
  o.notices = [&notices](const marvesk5::Notice& n) {
    // A copy, because the seed notice gets a suffix: position 3 with 6 keys appends " (JTEMP=3,
    // JSIZE=6)".
    std::string text(n.text);
    if (n.kind == marvesk5::NoticeKind::kRandj1ZeroSeed) {
      text += " (JTEMP=" + std::to_string(n.position) + ", JSIZE=" + std::to_string(n.key_count) +
              ")";
    }
    notices.call<void>("push", text);
  };
  return o;
}

const char* verdict_name(marvesk5::Verdict v) {
  switch (v) {
    case marvesk5::Verdict::kOk:
      return "ok";
    case marvesk5::Verdict::kDamaged:
      return "damaged";
    case marvesk5::Verdict::kWrongKeys:
      return "wrong-keys";
    case marvesk5::Verdict::kNoise:
      return "noise";
    case marvesk5::Verdict::kOtherKind:
      return "other-kind";
  }
  // Reached only by a value outside the cases above.
  return "damaged";
}

// mode: "encode", "decode", "check" or "info"; data: the input's bytes.
val run(const std::string& mode, const std::string& data, const val& request) {
  val warnings = val::array();
  val notices = val::array();
  val out = val::object();
  // out refers to the same JavaScript arrays, so warnings and notices pushed later still show up
  // in it.
  out.set("warnings", warnings);
  out.set("notices", notices);
  marvesk5::Options options = options_of(request, warnings, notices);
  // Needs neither settings nor keys, and returns before either is read from the request.
  if (mode == "info") {
    marvesk5::Inspection ins;
    if (marvesk5::Error e = marvesk5::inspect_text(data, ins, options); !e.ok()) {
      return failed(e, warnings);
    }
    out.set("json", ins.json);
    out.set("summary", ins.summary);
    out.set("report", ins.report);
    return out;
  }
  marvesk5::Settings settings;
  // Settings come before keys because keys_of hands them to the key file reader.
  if (marvesk5::Error e = settings_of(request, settings, warnings); !e.ok()) {
    return failed(e, warnings);
  }
  marvesk5::Keys keys;
  if (marvesk5::Error e = keys_of(request, settings, keys, warnings); !e.ok()) {
    return failed(e, warnings);
  }
  if (mode == "check") {
    marvesk5::Check check;
    if (marvesk5::Error e = marvesk5::check_text(data, settings, keys, check, options); !e.ok()) {
      return failed(e, warnings);
    }
    out.set("verdict", std::string(verdict_name(check.verdict)));
    out.set("text", check.text);
    out.set("tooFewToTell", check.too_few_to_tell);
    out.set("json", check.inspection.json);
    return out;
  }
  std::string result;
  // Any mode that reaches this point and is not "encode" decodes, so a new mode has to return
  // earlier.
  const marvesk5::Error e = mode == "encode"
                                ? marvesk5::encode(data, result, settings, keys, options)
                                : marvesk5::decode(data, result, settings, keys, options);
  if (!e.ok()) return failed(e, warnings);
  // Set as a std::string, the result would be decoded as UTF-8 text, and bytes that are not valid
  // UTF-8 would be lost.
  out.set("data", bytes_of(result));
  return out;
}

// The settings of a request as fields, with what each line means, or the error of reading them.
val settings(const val& request) {
  val warnings = val::array();
  marvesk5::Settings s;
  if (marvesk5::Error e = settings_of(request, s, warnings); !e.ok()) return failed(e, warnings);
  val out = val::object();
  // The same field names settings_of reads, so this object can be passed back as a request's
  // settings.
  val f = val::object();
  f.set("kind", s.kind);
  f.set("transpose", s.transpose);
  f.set("lowCode", s.low_code);
  f.set("highCode", s.high_code);
  f.set("header", s.header);
  f.set("hashCheck", s.hash_check);
  f.set("reshuffle", s.reshuffle);
  out.set("settings", f);
  val meanings = val::array();
  for (int line = 1; line <= 10; ++line)
    meanings.call<void>("push", marvesk5::setting_meaning(s, line));
  out.set("meanings", meanings);
  out.set("warnings", warnings);
  return out;
}

// The ten lines of a configuration file, each with the explanation the setup tool gives.
val setting_texts() {
  val out = val::array();
  for (const marvesk5::SettingText& t : marvesk5::setting_texts()) {
    val one = val::object();
    one.set("line", t.line);
    one.set("name", t.name);
    one.set("flag", t.flag);
    one.set("explanation", t.explanation);
    out.call<void>("push", one);
  }
  return out;
}

std::string version() { return std::string(marvesk5::version()); }

}  // namespace

EMSCRIPTEN_BINDINGS(marvesk5) {
  // Embind accepts a Uint8Array for the std::string data and takes its bytes unchanged; a
  // JavaScript string would be encoded as UTF-8 first.
  emscripten::function("run", &run);
  emscripten::function("settings", &settings);
  emscripten::function("settingTexts", &setting_texts);
  emscripten::function("version", &version);
}
