// The Python module marvesk5: the public interface, its errors raised as marvesk5.Error and the
// subclasses of each kind, the interpreter's lock released while a file or a text is worked.
#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"

namespace py = pybind11;

namespace {

// The exception classes, made once when the module is imported.
constexpr const char* kErrors = R"(
class Error(Exception):
    """A failure of marvesk5: .code (marvesk5.Code numbers), .detail with .detail_kind
    (1: an errno, 2: a record-layout number), .reason, .file, .line, .problems."""
    def __init__(self, message, code=0, detail_kind=0, detail=0, reason="", file="", line=0,
                 problems=(), version="", header_hash=0, keys_hash=0):
        super().__init__(message)
        self.message = message
        self.code = code
        self.detail_kind = detail_kind
        self.detail = detail
        self.reason = reason
        self.file = file
        self.line = line
        self.problems = list(problems)
        self.version = version
        self.header_hash = header_hash
        self.keys_hash = keys_hash

class SettingsError(Error):
    """The configuration: it cannot be opened or read, or its values are unusable."""

class KeysError(Error):
    """The key file cannot be opened or read, or holds too few or too many keys."""

class FileError(Error):
    """The input cannot be opened, or the output is refused or cannot be made."""

class HeaderError(Error):
    """The coded file's header: empty, unreadable, another kind of file, keys that do not match."""

class RecordError(Error):
    """Reading or writing the records failed, or a coded line is damaged."""
)";

// The module lives as long as the interpreter: a handle, so that nothing is released at exit.
py::handle g_module;

// Turns a failed Error into the Python exception of its kind and throws it, so it never returns.
// It builds Python objects throughout, so the interpreter's lock must be held; the workers'
// callers reach it after their unlocked block has closed.
[[noreturn]] void raise(const marvesk5::Error& e) {
  const int code = static_cast<int>(e.code);
  // The first bound above the code decides the class: 34 is not below 20 or 30 but is below 40,
  // which gives FileError, while 60 and above fall through to the base Error. A new group of codes
  // needs its bound placed in ascending order, or an earlier test takes it.
  const char* kind = code < 20   ? "SettingsError"
                     : code < 30 ? "KeysError"
                     : code < 40 ? "FileError"
                     : code < 50 ? "HeaderError"
                     : code < 60 ? "RecordError"
                                 : "Error";
  py::list problems;
  for (const marvesk5::Problem& p : e.problems) problems.append(py::make_tuple(p.line, p.text));
  // The keyword names must match the parameters of __init__ in kErrors, otherwise Python raises a
  // TypeError in place of the real failure. The version is decoded as Latin-1 because that maps
  // each byte value to a character, so odd bytes from a damaged header cannot make the decoding
  // fail.
  py::object error = g_module.attr(kind)(
      e.message, py::arg("code") = code, py::arg("detail_kind") = static_cast<int>(e.detail_kind),
      py::arg("detail") = e.detail, py::arg("reason") = e.reason, py::arg("file") = e.file,
      py::arg("line") = e.line, py::arg("problems") = problems,
      py::arg("version") = py::bytes(e.version).attr("decode")("latin-1"),
      py::arg("header_hash") = e.header_hash, py::arg("keys_hash") = e.keys_hash);
  // The error indicator has to be set first: error_already_set picks up the pending Python
  // exception when it is constructed, and pybind11 hands it back to the interpreter at the edge of
  // the call.
  PyErr_SetObject(g_module.attr(kind).ptr(), error.ptr());
  throw py::error_already_set();
}

void check(const marvesk5::Error& e) {
  if (!e.ok()) raise(e);
}

// The options of a run; the callbacks take the lock again to call into Python.
marvesk5::Options options_of(bool force, int threads, bool quiet,
                             std::optional<py::function> notices,
                             std::optional<py::function> progress) {
  // Fields not assigned here keep the defaults of Options. A callback given as None arrives as an
  // empty optional and leaves its member as it was.
  marvesk5::Options o;
  o.force = force;
  o.threads = threads;
  o.quiet = quiet;
  if (notices) {
    // The lambda owns a reference to the Python callable. Copying or dropping it changes a
    // reference count, which needs the lock, so the callers create their Options before releasing
    // the lock and destroy them after it is back.
    o.notices = [f = *notices](const marvesk5::Notice& n) {
      py::gil_scoped_acquire lock;
      f(static_cast<int>(n.kind), std::string(n.text), n.position, n.key_count);
    };
  }
  if (progress) {
    // What the callable returns is discarded, so a progress function cannot steer the run by its
    // return value.
    o.progress = [f = *progress](std::uint64_t done, std::uint64_t total) {
      py::gil_scoped_acquire lock;
      f(done, total);
    };
  }
  return o;
}

// Plain or coded text: bytes as they are, str as UTF-8 (undecodable bytes come back as
// surrogates, so nothing is lost).
std::string bytes_of(const py::object& data) {
  if (py::isinstance<py::str>(data)) {
    // With surrogateescape a lone byte 0xE9, handed out by like() as U+DCE9, is turned back into
    // the byte 0xE9 here. Surrogates outside U+DC80..U+DCFF still raise UnicodeEncodeError.
    return data.attr("encode")("utf-8", "surrogateescape").cast<std::string>();
  }
  return data.cast<std::string>();
}

// Gives the result the type of the input: str in, str out, and bytes otherwise. The error handler
// must stay the same as in bytes_of(), or text would not survive a round trip.
py::object like(const py::object& data, const std::string& out) {
  py::bytes b(out);
  if (py::isinstance<py::str>(data)) return b.attr("decode")("utf-8", "surrogateescape");
  return b;
}

using Worker = marvesk5::Error (*)(std::string_view, std::string&, const marvesk5::Settings&,
                                   const marvesk5::Keys&, const marvesk5::Options&);

// The shared body of encode and decode: the input is converted under the lock, the worker runs
// without it, and the result is converted under it again.
py::object in_memory(Worker work, const py::object& data, const marvesk5::Settings& settings,
                     const marvesk5::Keys& keys, int threads, bool quiet,
                     std::optional<py::function> notices) {
  // A C++ copy of the input, so the worker reads no Python memory while other Python threads run.
  const std::string in = bytes_of(data);
  std::string out;
  const marvesk5::Options o = options_of(false, threads, quiet, notices, std::nullopt);
  marvesk5::Error e;
  {
    // The lock is taken back at the closing brace, also when the worker throws. The result e is
    // declared outside the block so that it outlives it.
    py::gil_scoped_release unlocked;
    e = work(in, out, settings, keys, o);
  }
  // Checked before the conversion, so output left by a failed run is never returned.
  check(e);
  return like(data, out);
}

using FileWorker = marvesk5::Error (*)(const std::string&, const std::string&,
                                       const marvesk5::Settings&, const marvesk5::Keys&,
                                       const marvesk5::Options&);

// The counterpart of in_memory() for files: only the paths cross over from Python, the worker does
// the reading and writing, and success returns None.
void on_files(FileWorker work, const std::string& input, const std::string& output,
              const marvesk5::Settings& settings, const marvesk5::Keys& keys, bool force,
              int threads, bool quiet, std::optional<py::function> notices,
              std::optional<py::function> progress) {
  const marvesk5::Options o = options_of(force, threads, quiet, notices, progress);
  marvesk5::Error e;
  {
    py::gil_scoped_release unlocked;
    e = work(input, output, settings, keys, o);
  }
  check(e);
}

}  // namespace

PYBIND11_MODULE(marvesk5, m) {
  m.doc() = "Encode text files into MARVESK5 coded files and back (not a modern cipher).";
  // Must be set before a bound function can fail, since raise() looks up the exception classes
  // through it.
  g_module = m;
  // Running the text with the module's own dictionary as globals makes the classes module
  // attributes, where raise() finds them by name, and makes them report marvesk5 as their module.
  py::exec(kErrors, m.attr("__dict__"));
  m.attr("__version__") = std::string(marvesk5::version());
  m.attr("FORMAT_VERSION") = std::string(marvesk5::format_version());

  // Assigning a field from Python converts its type but does not test the value against the other
  // settings; that happens when check is called.
  py::class_<marvesk5::Settings>(m, "Settings", "The ten settings of a configuration file.")
      .def(py::init<>())
      .def_static(
          "read",
          [](const std::string& path) {
            marvesk5::Settings s;
            // Throws before the return, so partly read settings do not reach Python. The lock
            // stays held during this read, unlike in the encoding and decoding calls.
            check(marvesk5::read_settings(path, s));
            return s;
          },
          py::arg("path") = "", "Read a configuration file; \"\": CONFIG.MV5 here.")
      .def_readwrite("kind", &marvesk5::Settings::kind)
      .def_readwrite("key_file", &marvesk5::Settings::key_file)
      .def_readwrite("transpose", &marvesk5::Settings::transpose)
      .def_readwrite("low_code", &marvesk5::Settings::low_code)
      .def_readwrite("high_code", &marvesk5::Settings::high_code)
      .def_readwrite("header", &marvesk5::Settings::header)
      .def_readwrite("hash_check", &marvesk5::Settings::hash_check)
      .def_readwrite("reshuffle", &marvesk5::Settings::reshuffle)
      .def_readwrite("echo_in", &marvesk5::Settings::echo_in)
      .def_readwrite("echo_out", &marvesk5::Settings::echo_out)
      .def_property_readonly("path", [](const marvesk5::Settings& s) { return s.origin.path; })
      .def(
          "check", [](const marvesk5::Settings& s) { check(s.check()); },
          "Raise SettingsError with every problem when the values are unusable.");

  py::class_<marvesk5::Keys>(m, "Keys", "The key bank: 3 to 999 keys in order.")
      .def(py::init([](const std::vector<std::int32_t>& list) {
             // The unique_ptr frees the keys if check() throws, and otherwise passes ownership to
             // the Python object. A number outside 32 bits, such as 2147483648, fails the
             // conversion of the list and raises TypeError before this body runs.
             auto keys = std::make_unique<marvesk5::Keys>();
             check(marvesk5::make_keys(list, *keys));
             return keys;
           }),
           py::arg("keys"))
      .def_static(
          "read",
          [](const std::string& path) {
            marvesk5::Keys k;
            check(marvesk5::read_keys(path, k));
            return k;
          },
          py::arg("path"), "Read a key file.")
      .def("__len__", &marvesk5::Keys::size)
      .def("hash_count", &marvesk5::Keys::hash_count)
      .def("check", [](const marvesk5::Keys& k) { check(k.check()); })
      .def_property_readonly("path", [](const marvesk5::Keys& k) { return k.origin.path; });

  // No constructor is bound, so Python code gets a Header from read_header, and its fields are
  // read-only.
  py::class_<marvesk5::Header>(m, "Header", "The header line of a coded file.")
      .def_readonly("present", &marvesk5::Header::present)
      .def_property_readonly(
          "version",
          [](const marvesk5::Header& h) { return py::bytes(h.version).attr("decode")("latin-1"); })
      .def_readonly("hash_count", &marvesk5::Header::hash_count)
      .def(
          "check",
          [](const marvesk5::Header& h, const marvesk5::Settings& s, const marvesk5::Keys& k) {
            check(marvesk5::check_header(h, s, k));
          },
          py::arg("settings"), py::arg("keys"));

  m.def(
      "read_header",
      [](const py::object& source) {
        marvesk5::Header h;
        // Only bytes count as content. Anything else is taken as a path through str(), which
        // admits pathlib objects; a str holding coded text is therefore opened as a file name,
        // unlike in decode.
        if (py::isinstance<py::bytes>(source)) {
          check(marvesk5::read_header_text(source.cast<std::string>(), h));
        } else {
          check(marvesk5::read_header(py::str(source).cast<std::string>(), h));
        }
        return h;
      },
      py::arg("source"), "The header of a coded file: a path, or the file's bytes.");

  m.def(
      "encode",
      [](const py::object& data, const marvesk5::Settings& s, const marvesk5::Keys& k, int threads,
         bool quiet, std::optional<py::function> notices) {
        return in_memory(&marvesk5::encode, data, s, k, threads, quiet, notices);
      },
      py::arg("data"), py::arg("settings"), py::arg("keys"), py::kw_only(), py::arg("threads") = 0,
      py::arg("quiet") = false, py::arg("notices") = py::none(),
      "Encode plain text (bytes, or str as UTF-8) into the coded text, of the same type.");
  m.def(
      "decode",
      [](const py::object& data, const marvesk5::Settings& s, const marvesk5::Keys& k, int threads,
         bool quiet, std::optional<py::function> notices) {
        return in_memory(&marvesk5::decode, data, s, k, threads, quiet, notices);
      },
      py::arg("data"), py::arg("settings"), py::arg("keys"), py::kw_only(), py::arg("threads") = 0,
      py::arg("quiet") = false, py::arg("notices") = py::none(),
      "Decode coded text (bytes or str) into the plain text, of the same type.");

  // Both functions have the same signature, so one loop binds them with the same arguments and
  // defaults.
  for (auto [name, work] : {std::pair{"encode_file", &marvesk5::encode_file},
                            std::pair{"decode_file", &marvesk5::decode_file}}) {
    // A plain variable, because lambdas cannot capture structured bindings before C++20. It is
    // captured by value since the bound function outlives this pass of the loop.
    const FileWorker worker = work;
    m.def(
        name,
        [worker](const py::object& input, const py::object& output, const marvesk5::Settings& s,
                 const marvesk5::Keys& k, bool force, int threads, bool quiet,
                 std::optional<py::function> notices, std::optional<py::function> progress) {
          on_files(worker, py::str(input).cast<std::string>(), py::str(output).cast<std::string>(),
                   s, k, force, threads, quiet, notices, progress);
        },
        py::arg("input"), py::arg("output"), py::arg("settings"), py::arg("keys"), py::kw_only(),
        py::arg("force") = false, py::arg("threads") = 0, py::arg("quiet") = false,
        py::arg("notices") = py::none(), py::arg("progress") = py::none(),
        "Encode or decode one file into another; the output is put in place only at the end.");
  }
}
