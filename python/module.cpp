// The Python module marvesk5: the public interface, its errors raised as marvesk5.Error and the
// subclasses of each kind, the interpreter's lock released while a file or a text is worked.
#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "classes.h"
#include "findings.h"
#include "marvesk5/marvesk5.h"

namespace py = pybind11;
using mv5py::Call;
using mv5py::check;
using mv5py::Data;
using mv5py::g_module;
using mv5py::kLargeText;
using mv5py::line_end_of;
using mv5py::name_of;
using mv5py::path_of;
using mv5py::shown_path;
using mv5py::text_of;

namespace {

// The keys of any sequence of ints, each checked: TypeError for one that is not an int,
// ValueError for one outside 32 bits; then the library's own refusal of too many or too few.
std::unique_ptr<marvesk5::Keys> keys_of(const py::handle& list) {
  // A str is iterable too, so it is refused by name first; otherwise "123" would be walked
  // character by character and be reported as a bad first key. Beyond that only iterability is
  // asked for, so a tuple, a range or a generator passes as well as a list.
  if (PyUnicode_Check(list.ptr()) || !py::isinstance<py::iterable>(list)) {
    throw py::type_error("keys must be a sequence of ints, not " +
                         std::string(py::str(py::type::handle_of(list).attr("__name__"))));
  }
  std::vector<std::int32_t> values;
  // Every pass either throws or adds exactly one value, so values.size() + 1 is the item's place
  // counted from 1: with two keys stored, a message about the next item says "key 3".
  for (const py::handle item : list) {
    const std::string n = std::to_string(values.size() + 1);
    // In Python bool is a subclass of int and would slip in as 0 or 1, so it is ruled out before
    // the index test. That test lets through any object with __index__, such as the integer
    // scalars of NumPy, while a float has none and is refused rather than cut to a whole number.
    if (PyBool_Check(item.ptr()) || !PyIndex_Check(item.ptr())) {
      throw py::type_error("key " + n + " is a " +
                           std::string(py::str(py::type::handle_of(item).attr("__name__"))) +
                           ", not an int");
    }
    // PyNumber_Index returns a new reference, which reinterpret_steal takes over without counting
    // it again. It is null when the object's own __index__ raised, and the next line then passes
    // that pending Python exception on.
    const py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(item.ptr()));
    if (!value) throw py::error_already_set();
    int overflow = 0;
    // For an int too large for long long this returns -1 and sets overflow to 1 or -1 without
    // raising, so overflow has to be tested too: -1 alone is also a valid key. 2**31 does fit long
    // long, leaves overflow at 0, and is caught by the comparison with INT32_MAX.
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0 || v < INT32_MIN || v > INT32_MAX) {
      throw py::value_error("key " + n + " is outside -2147483648 to 2147483647");
    }
    // The range test above makes this narrowing exact.
    values.push_back(static_cast<std::int32_t>(v));
  }
  // The bank is built on the heap because pybind11 takes the returned unique_ptr as the holder of
  // the new Python object.
  auto keys = std::make_unique<marvesk5::Keys>();
  check(marvesk5::make_keys(values, *keys));
  // A second test beside that of make_keys: a bank with too few keys is refused at construction
  // here, while Keys.read and Keys.from_bytes return one and leave the refusal to check().
  check(keys->check());
  return keys;
}

// What encoding and decoding take beside their data.
struct RunArgs {
  // The bindings below fill this struct by position from a brace list, so the order of the fields
  // is part of their contract. Exchanging two neighbours of one type, such as quiet and strict,
  // would still compile and would silently swap their meaning.
  int threads = 0;
  bool quiet = false;
  bool strict = false;
  std::string eol = "crlf";
  // An encoding passes losses and leaves doubts at nullopt, a decoding does the reverse; notices
  // serves both.
  std::optional<py::function> notices, losses, doubts;
  // The file and stream bindings end their brace lists before this field and get its default;
  // encode and decode fill it, as a text in memory has no path for the messages to show.
  std::string name = {};
};

// Builds the library's options for all three runners below. The Call given here must be the one
// whose run and finish the runner then uses, since the callbacks and the findings are attached
// through it.
marvesk5::Options options_of(Call& call, const RunArgs& a,
                             const std::optional<py::function>& progress) {
  marvesk5::Options o;
  o.threads = a.threads;
  o.quiet = a.quiet;
  o.strict = a.strict;
  o.eol = line_end_of(a.eol);
  o.name = a.name;
  // Only notices and progress are wrapped into the options. The losses and doubts callbacks are
  // not: the runners hand them to finish, after the run has returned.
  call.wrap(o, a.notices, progress);
  call.keep_findings(o);
  return o;
}

using Worker = marvesk5::Error (*)(std::string_view, std::string&, const marvesk5::Settings&,
                                   const marvesk5::Keys&, const marvesk5::Options&);

// Runs a worker from a view of the caller's data into a string, and gives the result back in the
// type of the input. The order is fixed: take hold of the data, build the options, run, let finish
// deal with the error and the findings, and only then make the Python result.
py::object in_memory(Worker work, const py::handle& data, const marvesk5::Settings& settings,
                     const marvesk5::Keys& keys, const RunArgs& a) {
  // This must stay alive to the end of the function: the worker reads through its view, and like()
  // asks it afterwards whether the result is to be str or bytes.
  const Data in(data, "data");
  Call call;
  // The in-memory calls offer no progress callback, hence the nullopt.
  const marvesk5::Options o = options_of(call, a, std::nullopt);
  std::string out;
  // The worker returns its failure as a value, which is kept for finish. The last argument of run
  // is true only above the threshold, so a text of exactly kLargeText bytes still counts as small;
  // the file and stream runners pass true whatever the size.
  const marvesk5::Error e = call.run([&] { return work(in.view(), out, settings, keys, o); },
                                     in.view().size() > kLargeText);
  // This comes before the result is made, so when it raises, the caller gets the exception and no
  // partial text.
  call.finish(e, a.losses, a.doubts);
  return in.like(out);
}

using FileWorker = marvesk5::Error (*)(const std::string&, const std::string&,
                                       const marvesk5::Settings&, const marvesk5::Keys&,
                                       const marvesk5::Options&);

// Runs a worker between two paths. Both paths are turned into C++ strings before the run, so the
// worker is handed no Python object for them, and a path argument of the wrong type fails before
// any file is touched.
void on_files(FileWorker work, const py::handle& input, const py::handle& output,
              const marvesk5::Settings& settings, const marvesk5::Keys& keys, bool force, bool sync,
              const RunArgs& a, const std::optional<py::function>& progress) {
  const std::string in = path_of(input);
  const std::string out = path_of(output);
  Call call;
  marvesk5::Options o = options_of(call, a, progress);
  // These two concern only an output that is put in place as a file, so they are set here and not
  // carried in RunArgs, which the memory and stream runners share.
  o.force = force;
  o.sync = sync;
  const marvesk5::Error e = call.run([&] { return work(in, out, settings, keys, o); }, true);
  // Called after a successful run as well as a failed one, because a run can succeed and still
  // have losses or doubts to report.
  call.finish(e, a.losses, a.doubts);
}

// A descriptor: an int, or an object with fileno().
int descriptor_of(const py::handle& f) {
  // The bool test keeps True from being taken as descriptor 1, which is standard output. A number
  // is used as it is, and only something that is not one is asked for fileno().
  if (PyIndex_Check(f.ptr()) && !PyBool_Check(f.ptr())) return f.cast<int>();
  if (py::hasattr(f, "fileno")) return f.attr("fileno")().cast<int>();
  throw py::type_error("a file must be a descriptor or have fileno(), not " +
                       std::string(py::str(py::type::handle_of(f).attr("__name__"))));
}

using StreamWorker = marvesk5::Error (*)(int, int, const marvesk5::Settings&, const marvesk5::Keys&,
                                         const marvesk5::Options&);

// Runs a worker between two descriptors. They are only borrowed: their numbers are read once,
// before the run, and nothing here closes them, so the caller has to keep the Python file objects
// open until the call returns.
void on_streams(StreamWorker work, const py::handle& input, const py::handle& output,
                const marvesk5::Settings& settings, const marvesk5::Keys& keys, const RunArgs& a,
                const std::optional<py::function>& progress) {
  const int in = descriptor_of(input);
  const int out = descriptor_of(output);
  Call call;
  const marvesk5::Options o = options_of(call, a, progress);
  const marvesk5::Error e = call.run([&] { return work(in, out, settings, keys, o); }, true);
  call.finish(e, a.losses, a.doubts);
}

// Each of the six encoding and decoding functions appends this to its own opening words. The
// joined std::string is a temporary that lives to the end of its m.def statement; that is long
// enough for its c_str(), because pybind11 copies the docstring while it registers the function.
constexpr const char* kRunArgs =
    "threads: threads for the keystream (0: one per core; small inputs take one). quiet: drop "
    "the notices. notices(kind, text, position, key_count): each notice of the keystream's "
    "generators. strict: refuse, with the output left as it was, an encoding that loses text "
    "(Code.PLAIN_LOSS) or a decoding of a damaged file or to what looks like noise "
    "(Code.DAMAGED, Code.NOISE, Code.TURNS_TO_NOISE). eol: 'crlf' or 'lf', the line end of "
    "decoded lines, and of the text encoded: encoding writes the same coded text either way "
    "(it cannot record them), and with 'lf' an LF line end is no loss and a CR LF one is "
    "(LossKind.CR_LF). losses(Loss): each kind of line "
    "that encoding will not give back as it was; without it each is a LossWarning. "
    "doubts(Error): what makes a decoding's output doubtful; without it each is a "
    "DoubtWarning. An exception in a callback, or in a signal handler (Ctrl-C), stops the run "
    "and comes back as it is.";

}  // namespace

// Runs once, when Python first imports the module. The order matters: g_module is set and the
// Python-side classes are made first, then the C++ classes are registered, then the functions that
// take them, so that pybind11 can write the Python names of those classes into the functions'
// signatures.
PYBIND11_MODULE(marvesk5, m) {
  m.doc() = "Encode text files into MARVESK5 coded files and back (not a modern cipher).";
  // The lambdas below capture nothing and so cannot hold m; they reach the module's Python classes
  // through this global when they are called.
  g_module = m;
  // Runs Python source with the module's own dictionary as its globals, so every name it defines
  // at top level becomes an attribute of the module, which is where lookups such as
  // g_module.attr("SettingsWarning") search.
  py::exec(mv5py::kClasses, m.attr("__dict__"));
  m.attr("__version__") = std::string(marvesk5::version());
  m.attr("FORMAT_VERSION") = std::string(marvesk5::format_version());

  // A plain mutable record on the Python side: neither the constructor nor an assignment to an
  // attribute tests a value, so unusable combinations can exist until check() is called. The path
  // is the exception, being read-only.
  py::class_<marvesk5::Settings>(m, "Settings", "The ten settings of a configuration file.")
      .def(py::init([](int kind, bool key_file, bool transpose, int low_code, int high_code,
                       bool header, bool hash_check, int reshuffle, bool echo_in, bool echo_out) {
             // Only the ten values are set and origin keeps its default, which is how path can
             // tell settings made in code from those read from a file.
             marvesk5::Settings s;
             s.kind = kind;
             s.key_file = key_file;
             s.transpose = transpose;
             s.low_code = low_code;
             s.high_code = high_code;
             s.header = header;
             s.hash_check = hash_check;
             s.reshuffle = reshuffle;
             s.echo_in = echo_in;
             s.echo_out = echo_out;
             return s;
           }),
           py::kw_only(), py::arg("kind") = 1, py::arg("key_file") = true,
           py::arg("transpose") = true, py::arg("low_code") = 32, py::arg("high_code") = 126,
           py::arg("header") = true, py::arg("hash_check") = true, py::arg("reshuffle") = 7,
           py::arg("echo_in") = false, py::arg("echo_out") = false,
           "The settings given, the others as mvsetup5 --defaults writes them.")
      .def_static(
          "read",
          [](const py::object& path) {
            // None does not go through path_of; it reaches the library as an empty path, which
            // stands for the search in the current folder.
            const std::string p = path.is_none() ? std::string() : path_of(path);
            marvesk5::Settings s;
            check(marvesk5::read_settings(p, s));
            return s;
          },
          py::arg("path") = py::none(),
          "Read a configuration file (str, bytes or os.PathLike); None: CONFIG.MV5 in the "
          "current folder, in any letter case.")
      .def_readwrite("kind", &marvesk5::Settings::kind,
                     "Line 1: the keystream's generator kind (1, 2 or 3; others fold).")
      .def_readwrite("key_file", &marvesk5::Settings::key_file,
                     "Line 2: the classic dialogue reads its keys from a file (unused here).")
      .def_readwrite("transpose", &marvesk5::Settings::transpose,
                     "Line 3: the positions of each line are exchanged too.")
      .def_readwrite("low_code", &marvesk5::Settings::low_code,
                     "Line 4: the lowest character code that is coded.")
      .def_readwrite("high_code", &marvesk5::Settings::high_code,
                     "Line 5: the highest character code that is coded.")
      .def_readwrite("header", &marvesk5::Settings::header,
                     "Line 6: the coded file begins with a header line.")
      .def_readwrite("hash_check", &marvesk5::Settings::hash_check,
                     "Line 7: the header carries the keys' hash count, and it is tested.")
      .def_readwrite("reshuffle", &marvesk5::Settings::reshuffle,
                     "Line 8: NSHUF, how often the positions are shuffled again.")
      .def_readwrite("echo_in", &marvesk5::Settings::echo_in,
                     "Line 9: the classic dialogue shows each line read (unused here).")
      .def_readwrite("echo_out", &marvesk5::Settings::echo_out,
                     "Line 10: the classic dialogue shows each line written (unused here).")
      .def_property_readonly(
          "path", [](const marvesk5::Settings& s) { return shown_path(s.origin.path); },
          "The configuration file read, or '' when made in code.")
      .def_static(
          "from_bytes",
          [](const py::object& data, const py::object& name) {
            // Holds the caller's data for as long as the view taken from it below is being read.
            const Data text(data, "data");
            marvesk5::Settings s;
            check(marvesk5::read_settings_text(text.view(), s, name_of(name)));
            return s;
          },
          py::arg("data"), py::arg("name") = py::none(),
          "Read a configuration file's text held in memory (str or bytes-like); name: what the "
          "messages call it, as they call a file (None: 'configuration').")
      .def(
          "check",
          [](const marvesk5::Settings& s) {
            // Errors come first: when this raises, no warning is issued, so the warnings below
            // always speak of usable settings.
            check(s.check());
            const py::object warn = py::module_::import("warnings").attr("warn");
            for (const marvesk5::Problem& p : s.warnings()) {
              // The warning is passed as a ready-made instance, from which Python takes the
              // category. A function bound in C++ has no Python frame of its own, so stacklevel 1
              // already points at the line that called check(). If the caller's filters turn
              // warnings into exceptions, the first one leaves the loop and the rest are not
              // issued.
              warn(g_module.attr("SettingsWarning")(text_of(p.text), p.line),
                   py::arg("stacklevel") = 1);
            }
          },
          "Raise SettingsError with every problem when the values are unusable; warn with a "
          "SettingsWarning of each value that works otherwise than it reads.")
      .def("acting_kind", &marvesk5::Settings::acting_kind,
           "The kind whose generator makes the keystream: kind itself for 1, 2 and 3; another "
           "kind acts as one of them (9 and 0 as 1).")
      .def(
          "warnings",
          [](const marvesk5::Settings& s) {
            // The same problems that check() warns of, handed back as data; unlike check(), this
            // does not first test whether the settings are usable.
            py::list out;
            for (const marvesk5::Problem& p : s.warnings()) {
              out.append(py::make_tuple(p.line, text_of(p.text)));
            }
            return out;
          },
          "What in usable settings works otherwise than it reads, as (line, sentence) pairs: a "
          "kind outside 1 to 3, naming the kind it acts as. Empty when nothing does.")
      .def(
          "text", [](const marvesk5::Settings& s) { return text_of(marvesk5::settings_text(s)); },
          "The settings as a configuration file holds them: ten lines, each a value and a "
          "remark, with CR LF line ends.")
      .def(
          "write",
          [](const marvesk5::Settings& s, const py::object& path, bool force,
             unsigned permissions) {
            // The default of permissions is octal, so Python's help shows it as 438. With a umask
            // of 022, a new file gets 0666 less 022, which is 0644.
            check(marvesk5::write_settings_file(path_of(path), s, force, permissions));
          },
          py::arg("path"), py::kw_only(), py::arg("force") = false, py::arg("permissions") = 0666,
          "Write text() as the configuration file path, put in place only when whole; an "
          "existing file is replaced only with force. A file made new gets at most the "
          "permission bits permissions, less the umask.")
      .def("__repr__", [](const marvesk5::Settings& s) {
        // Spells a bool as Python does, because std::to_string would give 1 or 0. The whole text
        // then reads as a constructor call with its ten keywords; the path the settings came from
        // is not part of it.
        const auto yes = [](bool b) { return b ? std::string("True") : std::string("False"); };
        return "marvesk5.Settings(kind=" + std::to_string(s.kind) +
               ", key_file=" + yes(s.key_file) + ", transpose=" + yes(s.transpose) +
               ", low_code=" + std::to_string(s.low_code) +
               ", high_code=" + std::to_string(s.high_code) + ", header=" + yes(s.header) +
               ", hash_check=" + yes(s.hash_check) + ", reshuffle=" + std::to_string(s.reshuffle) +
               ", echo_in=" + yes(s.echo_in) + ", echo_out=" + yes(s.echo_out) + ")";
      });

  m.def(
      "find_settings_file",
      [](const py::object& folder) {
        return shown_path(marvesk5::find_settings_file(path_of(folder)));
      },
      py::arg("folder") = ".",
      "The configuration file that Settings.read() reads in folder: CONFIG.MV5 or its name in "
      "another letter case.");

  m.def(
      "user_settings_file", [] { return shown_path(marvesk5::user_settings_file()); },
      "The user's own configuration file: $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5 (an absolute "
      "XDG_CONFIG_HOME), else ~/.config/marvesk5/CONFIG.MV5; '' when neither variable is set.");
  m.def(
      "setting_texts",
      [] {
        py::list out;
        for (const marvesk5::SettingText& t : marvesk5::setting_texts()) {
          // The fields are passed by position, so this order has to agree with the constructor of
          // the Python class SettingText.
          out.append(g_module.attr("SettingText")(t.line, t.name, t.flag, t.explanation));
        }
        return out;
      },
      "The ten lines of a configuration file explained (SettingText), in file order.");
  m.def(
      "setting_meaning",
      [](const marvesk5::Settings& s, int line) { return marvesk5::setting_meaning(s, line); },
      py::arg("settings"), py::arg("line"),
      "What the value of line (1 to 10) of settings means to the program, in a sentence; '' for "
      "another line.");

  // Python code can make, read, write and walk a bank, but nothing bound on this class changes one
  // after it is made. To alter a key, build a new bank from a changed sequence.
  py::class_<marvesk5::Keys>(m, "Keys", "The key bank: 3 to 999 keys in order.")
      .def(py::init([](const py::object& keys) { return keys_of(keys); }), py::arg("keys"),
           "The keys of a sequence of 3 to 999 ints, each from -2147483648 to 2147483647: "
           "TypeError for one that is not an int, ValueError for one outside, KeysError (also a "
           "ValueError) for too few or too many.")
      .def_static(
          "read",
          [](const py::object& path, const std::optional<marvesk5::Settings>& settings) {
            const std::string p = path_of(path);
            marvesk5::Keys k;
            // Without settings the shorter overload is used, which collects no findings, so
            // nothing can be warned of.
            if (!settings) {
              check(marvesk5::read_keys(p, k));
              return k;
            }
            std::vector<marvesk5::KeyWarning> found;
            // The error is kept, not raised at once, so that the findings made before a failure
            // still reach the caller as warnings; check(e) below raises it afterwards.
            const marvesk5::Error e = marvesk5::read_keys(p, k, *settings, found);
            const py::object warn = py::module_::import("warnings").attr("warn");
            for (const marvesk5::KeyWarning& w : found) {
              // The kind crosses as a plain int, so the library's enum needs no binding of its
              // own. Where the caller's filters turn warnings into exceptions, the first of these
              // ends the call before e is looked at.
              warn(g_module.attr("KeyFileWarning")(text_of(w.text), static_cast<int>(w.kind),
                                                   w.line),
                   py::arg("stacklevel") = 1);
            }
            check(e);
            return k;
          },
          py::arg("path"), py::arg("settings") = py::none(),
          "Read a key file (str, bytes or os.PathLike): one key a line, right-aligned in "
          "columns 1-10. Too few keys are check()'s to refuse. With settings, each line that may "
          "not say what its writer meant is a KeyFileWarning (the keys read are the same).")
      .def_static(
          "from_bytes",
          [](const py::object& data, const std::optional<marvesk5::Settings>& settings,
             const py::object& name) {
            // From here on this follows read() step by step, with a view of memory in place of a
            // path; a change to the order of warnings and error in one belongs in the other too.
            const Data text(data, "data");
            marvesk5::Keys k;
            if (!settings) {
              check(marvesk5::read_keys_text(text.view(), k, name_of(name)));
              return k;
            }
            std::vector<marvesk5::KeyWarning> found;
            // As in read(), the error waits until the findings have been issued as warnings.
            const marvesk5::Error e =
                marvesk5::read_keys_text(text.view(), k, *settings, found, name_of(name));
            const py::object warn = py::module_::import("warnings").attr("warn");
            for (const marvesk5::KeyWarning& w : found) {
              warn(g_module.attr("KeyFileWarning")(text_of(w.text), static_cast<int>(w.kind),
                                                   w.line),
                   py::arg("stacklevel") = 1);
            }
            check(e);
            return k;
          },
          py::arg("data"), py::arg("settings") = py::none(), py::arg("name") = py::none(),
          "Read a key file's text held in memory (str or bytes-like), as read() reads a file; "
          "name: what the messages call it (None: 'keys').")
      .def(
          "write",
          [](const marvesk5::Keys& k, const py::object& path, bool force) {
            check(marvesk5::write_keys_file(path_of(path), k, force));
          },
          py::arg("path"), py::kw_only(), py::arg("force") = false,
          "Write the keys as a key file readable by its owner alone (mode 0600), put in place "
          "only when whole; an existing file is replaced only with force.")
      .def("__len__", &marvesk5::Keys::size, "The number of keys.")
      .def(
          "__iter__",
          [](const marvesk5::Keys& k) {
            // The keys are copied into a list and the iterator runs over that copy, so it holds no
            // pointer into the bank and keeps working after the Keys object is gone.
            py::list out;
            for (int i = 0; i < k.size(); ++i) out.append(k[i]);
            return py::iter(out);
          },
          "The keys in order.")
      .def("__repr__",
           [](const marvesk5::Keys& k) {
             // Shows the number of keys and not their values, so printing or logging a bank does
             // not disclose it.
             std::string r = "<marvesk5.Keys: " + std::to_string(k.size()) + " keys";
             if (!k.origin.path.empty()) {
               // Python's own repr puts the quotes around the path and escapes any control
               // character in it.
               r += " from " + std::string(py::repr(shown_path(k.origin.path)));
             }
             return r + ">";
           })
      .def("hash_count", &marvesk5::Keys::hash_count,
           "The hash count the header of a coded file carries: the running sum of the keys, "
           "remainder by 997 at each step (can be below 0).")
      .def(
          "check", [](const marvesk5::Keys& k) { check(k.check()); },
          "Raise KeysError below the 3 keys that encoding and decoding need.")
      .def_property_readonly(
          "path", [](const marvesk5::Keys& k) { return shown_path(k.origin.path); },
          "The key file read, or '' when made in code.");

  // No constructor is bound, so calling Header() from Python is a TypeError; read_header makes the
  // objects, and their fields are read-only. The version goes out through bytes and latin-1
  // because the columns may hold any byte: latin-1 gives one character for each, where the usual
  // conversion from UTF-8 could fail.
  py::class_<marvesk5::Header>(m, "Header", "The header line of a coded file.")
      .def_readonly("present", &marvesk5::Header::present,
                    "Columns 2-22 hold this format's version tag.")
      .def_property_readonly(
          "version",
          [](const marvesk5::Header& h) { return py::bytes(h.version).attr("decode")("latin-1"); },
          "Columns 2-22 as read.")
      .def_readonly("hash_count", &marvesk5::Header::hash_count, "Columns 33-35.")
      .def(
          "check",
          [](const marvesk5::Header& h, const marvesk5::Settings& s, const marvesk5::Keys& k) {
            check(marvesk5::check_header(h, s, k));
          },
          py::arg("settings"), py::arg("keys"),
          "Raise HeaderError unless the settings expect no header or it fits them and the keys.");

  m.def(
      "read_header",
      [](const py::object& source) {
        marvesk5::Header h;
        // The buffer test comes first and decides what bytes mean here: the content of a coded
        // file, not its path as in Settings.read. A str offers no buffer and so goes on as a path.
        if (PyObject_CheckBuffer(source.ptr())) {
          const Data coded(source, "source");
          check(marvesk5::read_header_text(coded.view(), h));
        } else {
          check(marvesk5::read_header(path_of(source), h));
        }
        return h;
      },
      py::arg("source"),
      "The header of a coded file: a path (str or os.PathLike), or the file's bytes (any "
      "bytes-like object).");

  // pybind11 pairs the py::arg entries with the lambda's parameters by position, so a new
  // parameter needs its entry at the same place in the list. Everything after py::kw_only() must
  // be named by the caller. A None given for an optional callback arrives as nullopt.
  m.def(
      "encode",
      [](const py::object& data, const marvesk5::Settings& s, const marvesk5::Keys& k, int threads,
         bool quiet, const std::optional<py::function>& notices, bool strict,
         const std::string& eol, const std::optional<py::function>& losses,
         const py::object& name) {
        // The brace list follows the order of RunArgs, not that of the parameters: notices stands
        // before strict in the signature but after eol here. The nullopt fills the place of
        // doubts, which an encoding does not have.
        return in_memory(
            &marvesk5::encode, data, s, k,
            {threads, quiet, strict, eol, notices, losses, std::nullopt, name_of(name)});
      },
      py::arg("data"), py::arg("settings"), py::arg("keys"), py::kw_only(), py::arg("threads") = 0,
      py::arg("quiet") = false, py::arg("notices") = py::none(), py::arg("strict") = false,
      py::arg("eol") = "crlf", py::arg("losses") = py::none(), py::arg("name") = py::none(),
      (std::string("Encode plain text (str as UTF-8, or bytes-like) into the coded text: str for "
                   "str, bytes otherwise. name: what the messages call the text, as they call a "
                   "file (None: 'the input text'). ") +
       kRunArgs)
          .c_str());
  m.def(
      "decode",
      [](const py::object& data, const marvesk5::Settings& s, const marvesk5::Keys& k, int threads,
         bool quiet, const std::optional<py::function>& notices, bool strict,
         const std::string& eol, const std::optional<py::function>& doubts,
         const py::object& name) {
        // The mirror of encode: here the nullopt fills the place of losses, and doubts follows it.
        return in_memory(
            &marvesk5::decode, data, s, k,
            {threads, quiet, strict, eol, notices, std::nullopt, doubts, name_of(name)});
      },
      py::arg("data"), py::arg("settings"), py::arg("keys"), py::kw_only(), py::arg("threads") = 0,
      py::arg("quiet") = false, py::arg("notices") = py::none(), py::arg("strict") = false,
      py::arg("eol") = "crlf", py::arg("doubts") = py::none(), py::arg("name") = py::none(),
      (std::string("Decode coded text (str or bytes-like) into the plain text: str for str, "
                   "bytes otherwise. name: as encode's. ") +
       kRunArgs)
          .c_str());

  m.def(
      "encode_file",
      [](const py::object& input, const py::object& output, const marvesk5::Settings& s,
         const marvesk5::Keys& k, bool force, int threads, bool quiet,
         const std::optional<py::function>& notices, const std::optional<py::function>& progress,
         bool strict, const std::string& eol, const std::optional<py::function>& losses,
         bool sync) {
        // The list stops at doubts, so name keeps its default. The progress callback travels
        // beside RunArgs, because the in-memory calls have none.
        on_files(&marvesk5::encode_file, input, output, s, k, force, sync,
                 {threads, quiet, strict, eol, notices, losses, std::nullopt}, progress);
      },
      py::arg("input"), py::arg("output"), py::arg("settings"), py::arg("keys"), py::kw_only(),
      py::arg("force") = false, py::arg("threads") = 0, py::arg("quiet") = false,
      py::arg("notices") = py::none(), py::arg("progress") = py::none(), py::arg("strict") = false,
      py::arg("eol") = "crlf", py::arg("losses") = py::none(), py::arg("sync") = true,
      (std::string("Encode the plain text file input into the coded file output (paths: str, "
                   "bytes or os.PathLike). The output is put in place only when the whole run "
                   "succeeded; otherwise it is left as it was. force: replace an output that "
                   "exists. progress(done, total): the bytes of input read. sync: put the output "
                   "on the disk before it takes its name. ") +
       kRunArgs)
          .c_str());
  m.def(
      "decode_file",
      [](const py::object& input, const py::object& output, const marvesk5::Settings& s,
         const marvesk5::Keys& k, bool force, int threads, bool quiet,
         const std::optional<py::function>& notices, const std::optional<py::function>& progress,
         bool strict, const std::string& eol, const std::optional<py::function>& doubts,
         bool sync) {
        // Again losses is the empty place; handing doubts over in that position would compile and
        // route it to the wrong findings.
        on_files(&marvesk5::decode_file, input, output, s, k, force, sync,
                 {threads, quiet, strict, eol, notices, std::nullopt, doubts}, progress);
      },
      py::arg("input"), py::arg("output"), py::arg("settings"), py::arg("keys"), py::kw_only(),
      py::arg("force") = false, py::arg("threads") = 0, py::arg("quiet") = false,
      py::arg("notices") = py::none(), py::arg("progress") = py::none(), py::arg("strict") = false,
      py::arg("eol") = "crlf", py::arg("doubts") = py::none(), py::arg("sync") = true,
      (std::string("Decode the coded file input into the plain text file output, as "
                   "encode_file does; the header is tested before any output is made. ") +
       kRunArgs)
          .c_str());

  m.def(
      "encode_stream",
      [](const py::object& input, const py::object& output, const marvesk5::Settings& s,
         const marvesk5::Keys& k, int threads, bool quiet,
         const std::optional<py::function>& notices, const std::optional<py::function>& progress,
         bool strict, const std::string& eol, const std::optional<py::function>& losses) {
        // There is no force or sync to pass on, since a stream has no file to replace or to put in
        // place.
        on_streams(&marvesk5::encode_stream, input, output, s, k,
                   {threads, quiet, strict, eol, notices, losses, std::nullopt}, progress);
      },
      py::arg("input"), py::arg("output"), py::arg("settings"), py::arg("keys"), py::kw_only(),
      py::arg("threads") = 0, py::arg("quiet") = false, py::arg("notices") = py::none(),
      py::arg("progress") = py::none(), py::arg("strict") = false, py::arg("eol") = "crlf",
      py::arg("losses") = py::none(),
      (std::string("Encode from the descriptor input, read to its end, to the descriptor output "
                   "(ints, or objects with fileno(); flush a Python file's buffer first); "
                   "neither is closed, and what was written when an error comes stays written. ") +
       kRunArgs)
          .c_str());
  m.def(
      "decode_stream",
      [](const py::object& input, const py::object& output, const marvesk5::Settings& s,
         const marvesk5::Keys& k, int threads, bool quiet,
         const std::optional<py::function>& notices, const std::optional<py::function>& progress,
         bool strict, const std::string& eol, const std::optional<py::function>& doubts) {
        // Uses the same runner as encode_stream; only the worker and the places of losses and
        // doubts differ.
        on_streams(&marvesk5::decode_stream, input, output, s, k,
                   {threads, quiet, strict, eol, notices, std::nullopt, doubts}, progress);
      },
      py::arg("input"), py::arg("output"), py::arg("settings"), py::arg("keys"), py::kw_only(),
      py::arg("threads") = 0, py::arg("quiet") = false, py::arg("notices") = py::none(),
      py::arg("progress") = py::none(), py::arg("strict") = false, py::arg("eol") = "crlf",
      py::arg("doubts") = py::none(),
      (std::string("Decode from the descriptor input to the descriptor output, as encode_stream "
                   "does. ") +
       kRunArgs)
          .c_str());

  // Comes after the py::class_ registrations above, so functions bound there can take or return
  // Settings, Keys and Header with those types already known to pybind11.
  mv5py::bind_findings(m);

  m.def(
      "quoted_name",
      [](const py::object& name) { return text_of(marvesk5::quoted_name(path_of(name))); },
      py::arg("name"),
      "A file's name as the messages show it: in single quotes, each control character as '?'.");
  // The name is tested as it is given, and nothing here strips a folder from it, so a caller with
  // a whole path has to pass its last part.
  m.def(
      "is_temporary_output_name",
      [](const py::object& name) { return marvesk5::is_temporary_output_name(path_of(name)); },
      py::arg("name"),
      "Whether name (the last part of a path) is that of a temporary output a run writes beside "
      "its target, live or left by a run that was killed: never a file to take as an input.");
}
