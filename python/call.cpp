// Paths, data, errors and the runs of the library for the module's calls.
#include "call.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>

namespace mv5py {

// Carries one call of the library from Python values to a Python result or exception. Paths and
// texts go in as bytes and come back with undecodable bytes as surrogates. Call::run does the work
// with the interpreter's lock released; callbacks take it again, and an exception one raises is
// stored in kept_ while stop_ asks the work to end. Call::finish has to come after run, since it
// reads what the run left behind. g_module must be set before that, because the exception and
// record classes are looked up on it by name.
py::handle g_module;

namespace {

// How often a run in a thread of its own looks for signals.
constexpr auto kSignalLook = std::chrono::milliseconds(20);

}  // namespace

std::string path_of(py::handle path) {
  const py::module_ os = py::module_::import("os");
  const py::object encoded = os.attr("fsencode")(os.attr("fspath")(path));
  std::string out = encoded.cast<std::string>();
  // C functions that take a path stop at the first NUL, so "a", NUL, "b" would name the file "a"
  // instead.
  if (out.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return out;
}

py::str shown_path(const std::string& path) {
  // Wrapping the path in py::bytes hands over the raw bytes; a std::string passed directly would
  // be decoded as strict UTF-8 and throw on a name that is not UTF-8.
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

py::str text_of(const std::string& text) {
  // A stray byte 0xE9, for example, becomes U+DCE9 instead of raising UnicodeDecodeError, so
  // making a message cannot fail over a file's name.
  return py::bytes(text).attr("decode")("utf-8", "surrogateescape");
}

Data::Data(py::handle data, const char* what) {
  if (PyUnicode_Check(data.ptr())) {
    text_ = true;
    // This undoes what text_of does: U+DCE9 goes back to the byte 0xE9. Surrogates outside U+DC80
    // to U+DCFF have no byte to go back to and raise UnicodeEncodeError.
    encoded_ = data.attr("encode")("utf-8", "surrogateescape");
    // From here on a str is treated as its encoded bytes, which encoded_ owns, so both kinds of
    // input share the buffer code below.
    data = encoded_;
  } else if (!PyObject_CheckBuffer(data.ptr())) {
    throw py::type_error(std::string(what) + " must be str or a bytes-like object, not " +
                         std::string(py::str(py::type::handle_of(data).attr("__name__"))));
  }
  // PyBUF_SIMPLE asks for one contiguous run of bytes, so a stepped memoryview such as m[::2]
  // raises BufferError here. While the buffer is held a bytearray cannot be resized, which keeps
  // the pointer valid with the interpreter's lock released.
  if (PyObject_GetBuffer(data.ptr(), &buffer_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  held_ = true;
}

Data::~Data() {
  // Releasing a buffer drops a Python reference, so a Data has to be destroyed with the
  // interpreter's lock held.
  if (held_) PyBuffer_Release(&buffer_);
}

// The view points into the buffer and must not outlive this Data. Its size counts bytes, not
// characters: the str "é" gives 2.
std::string_view Data::view() const {
  return {static_cast<const char*>(buffer_.buf), static_cast<std::size_t>(buffer_.len)};
}

py::object Data::like(const std::string& out) const {
  py::bytes b(out);
  // The counterpart of the constructor's encode: bytes that are not UTF-8 come out as surrogates
  // instead of making the result fail.
  if (text_) return b.attr("decode")("utf-8", "surrogateescape");
  return b;
}

py::object error_of(const marvesk5::Error& e) {
  using marvesk5::Code;
  const int code = static_cast<int>(e.code);
  // The first limit above the code decides: 34 is not below 20 or 30 but is below 40, so it gives
  // FileError, while 20 itself already belongs to KeysError. Codes from 60 up get the plain Error.
  // A code of 0 would come out as SettingsError, so only failures belong here.
  const char* kind = code < 20   ? "SettingsError"
                     : code < 30 ? "KeysError"
                     : code < 40 ? "FileError"
                     : code < 50 ? "HeaderError"
                     : code < 60 ? "RecordError"
                                 : "Error";
  // Where the system said why, an OSError of that errno; an output that exists, as the system
  // would say it; too few or too many keys, a value the caller gave.
  py::object base = py::none();
  py::object err = py::none();
  // detail is an errno only when detail_kind says so; a record-layout number must not be mistaken
  // for one.
  if (e.detail_kind == marvesk5::Detail::kSystem && e.detail != 0) {
    err = py::int_(e.detail);
  } else if (e.code == Code::kOutputExists || e.code == Code::kOutputAppeared) {
    // The library found the existing output itself, so there may be no errno to pass on. EEXIST
    // makes the exception a FileExistsError too, while e.detail is still reported unchanged.
    err = py::int_(EEXIST);
  }
  if (!err.is_none()) {
    // Python picks the subclass for the number: ENOENT gives FileNotFoundError, and a number
    // without a subclass of its own gives plain OSError.
    base = g_module.attr("_os_error_class")(err);
  } else if (e.code == Code::kTooFewKeys || e.code == Code::kTooManyKeys) {
    // PyExc_ValueError is a borrowed reference, so it is borrowed and not stolen; otherwise the
    // destructor of base would drop a count it never took. err stays None here, so _error sets no
    // errno, strerror or filename.
    base = py::reinterpret_borrow<py::object>(PyExc_ValueError);
  }
  py::list problems;
  for (const marvesk5::Problem& p : e.problems)
    problems.append(py::make_tuple(p.line, text_of(p.text)));
  // _error joins the kind and the base into one class, so the same exception can be caught as
  // either, for instance as KeysError or ValueError. The version is decoded as Latin-1 because
  // that maps each byte to one character and cannot fail.
  return g_module.attr("_error")(
      g_module.attr(kind), base, text_of(e.message), err, py::arg("code") = code,
      py::arg("detail_kind") = static_cast<int>(e.detail_kind), py::arg("detail") = e.detail,
      py::arg("reason") = text_of(e.reason), py::arg("file") = shown_path(e.file),
      py::arg("line") = e.line, py::arg("problems") = problems,
      py::arg("version") = py::bytes(e.version).attr("decode")("latin-1"),
      py::arg("header_hash") = e.header_hash, py::arg("keys_hash") = e.keys_hash);
}

void raise(const marvesk5::Error& e) {
  const py::object error = error_of(e);
  // The type is taken from the object itself, since _error may have made a joined class that has
  // no name in the module. PyErr_SetObject takes its own references, and error_already_set then
  // picks the pending exception up for pybind11 to hand to the caller.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

void Call::keep(py::error_already_set&& e) {
  {
    const std::lock_guard<std::mutex> lock(kept_lock_);
    // The first exception wins. Another thread may already be past the test of stop_ in call when
    // it is set, and its later exception must not replace the cause.
    if (!kept_) kept_.emplace(std::move(e));
  }
  // Set only after the exception is stored, so whoever sees stop_ true can count on kept_ being
  // filled.
  stop_ = true;
}

void Call::call(const std::function<void()>& f) {
  // Tested before the interpreter's lock is taken, so once the run is stopping no more Python code
  // is started and no thread waits for the lock in vain.
  if (stop_) return;
  const py::gil_scoped_acquire lock;
  try {
    f();
  } catch (py::error_already_set& e) {
    // The exception is stored here so that it does not unwind through the library's own frames;
    // finish raises it later.
    keep(std::move(e));
  }
}

std::function<bool()> Call::cancel() {
  // The function holds a pointer to this Call, so the Call must outlive the options it is put in.
  // It reads only an atomic and can be asked from a thread without the interpreter's lock.
  return [this] { return stop_.load(); };
}

std::function<void(std::uint64_t, std::uint64_t)> Call::progress(
    const std::optional<py::function>& progress) {
  // Without a callback the result is an empty std::function, not one that does nothing.
  if (!progress) return nullptr;
  // f is held by value, which keeps the Python function alive. Copying or destroying this
  // std::function therefore changes a Python reference count and needs the interpreter's lock.
  return [this, f = *progress](std::uint64_t done, std::uint64_t total) {
    call([&] { f(done, total); });
  };
}

void Call::wrap(marvesk5::Options& o, const std::optional<py::function>& notices,
                const std::optional<py::function>& progress) {
  // Set even when there are no callbacks, because a signal seen by run stops the work through it
  // too.
  o.cancel = cancel();
  if (notices) {
    o.notices = [this, f = *notices](const marvesk5::Notice& n) {
      call([&] {
        // The arguments are built inside call as well, so a kind that NoticeKind does not know is
        // kept like an exception of the callback itself.
        f(g_module.attr("NoticeKind")(static_cast<int>(n.kind)), std::string(n.text), n.position,
          n.key_count);
      });
    };
  }
  o.progress = this->progress(progress);
}

void Call::keep_findings(marvesk5::Options& o) {
  // These three only copy C++ values, so they run without the interpreter's lock. The vectors have
  // no mutex: the callbacks must come one at a time, and the vectors are read only after run has
  // returned.
  o.losses = [this](const marvesk5::Loss& l) { losses_.push_back(l); };
  o.doubts = [this](const marvesk5::Error& e) { doubts_.push_back(e); };
  o.warnings = [this](const std::string& text) { warnings_.push_back(text); };
}

marvesk5::Error Call::run(const std::function<marvesk5::Error()>& work, bool in_thread) {
  if (!in_thread) {
    // Nothing polls for signals on this path, which is why longer work is given in_thread.
    const py::gil_scoped_release unlocked;
    return work();
  }
  // The worker writes to these locals by reference, so this function must not return before the
  // join below.
  marvesk5::Error result;
  std::mutex m;
  std::condition_variable ended;
  bool done = false;
  std::thread worker;
  {
    const py::gil_scoped_release unlocked;
    worker = std::thread([&] {
      marvesk5::Error e = work();
      // result is stored before done, both under m, so the waiting thread that sees done also sees
      // the whole result.
      const std::lock_guard<std::mutex> lock(m);
      result = std::move(e);
      done = true;
      ended.notify_all();
    });
  }
  for (;;) {
    bool finished = false;
    {
      // Declared before the lock on m, so it is destroyed after it: m is free again before this
      // thread waits for the interpreter's lock.
      const py::gil_scoped_release unlocked;
      std::unique_lock<std::mutex> lock(m);
      // Testing done covers a worker that ended before the wait began, and also spurious wakeups.
      // When the time runs out with done still false the result is false, and the loop goes on to
      // the signals.
      finished = ended.wait_for(lock, kSignalLook, [&] { return done; });
    }
    if (finished) break;
    // The Python handler of a signal runs inside PyErr_CheckSignals, and only in the main thread;
    // elsewhere the call returns 0. Constructing error_already_set takes the exception off the
    // interpreter. The loop does not end here: the worker has to notice cancel() and return first.
    if (!stop_ && PyErr_CheckSignals() != 0) keep(py::error_already_set());
  }
  {
    const py::gil_scoped_release unlocked;
    // done is set just before the thread ends, so the join may still wait a moment. A std::thread
    // destroyed without it would terminate the process.
    worker.join();
  }
  return result;
}

void Call::finish(const marvesk5::Error& e, const std::optional<py::function>& losses,
                  const std::optional<py::function>& doubts) {
  // A kept exception goes before whatever e says, since it is what asked the run to stop;
  // warnings, losses and doubts are then not told.
  if (kept_) {
    py::error_already_set kept = std::move(*kept_);
    kept_.reset();
    throw std::move(kept);
  }
  const py::object warn = py::module_::import("warnings").attr("warn");
  for (const std::string& w : warnings_) {
    // A C++ function has no Python frame, so stacklevel 1 points at the caller's own line. If the
    // warning filters turn this into an exception, it leaves finish here and nothing below is
    // told.
    warn(text_of(w), g_module.attr("RunWarning"), py::arg("stacklevel") = 1);
  }
  const auto loss_of = [](const marvesk5::Loss& l) {
    return g_module.attr("Loss")(g_module.attr("LossKind")(static_cast<int>(l.kind)), l.lines,
                                 l.first_line, l.text);
  };
  // Strict refused the losses: the callback hears them, the error says it.
  if (!e.ok()) {
    if (losses) {
      // Without a callback no LossWarning is given on this path. An exception raised by the
      // callback takes the place of e.
      for (const marvesk5::Loss& l : losses_) (*losses)(loss_of(l));
    }
    // raise does not return, so everything below belongs to a successful run.
    raise(e);
  }
  for (const marvesk5::Loss& l : losses_) {
    if (losses) {
      (*losses)(loss_of(l));
    } else {
      // warn gets an instance and takes the category from its class, so the handler of the warning
      // can read kind, lines and first_line from it.
      warn(g_module.attr("LossWarning")(l.text, static_cast<int>(l.kind), l.lines, l.first_line),
           py::arg("stacklevel") = 1);
    }
  }
  // Doubts are errors that did not fail the run. error_of builds the exception, and the callback
  // receives it as a plain value.
  for (const marvesk5::Error& d : doubts_) {
    if (doubts) {
      (*doubts)(error_of(d));
    } else {
      // DoubtWarning accepts only numbers that Code knows and raises ValueError for others,
      // whereas Error keeps an unknown number as it is.
      warn(g_module.attr("DoubtWarning")(text_of(d.message), static_cast<int>(d.code), d.line),
           py::arg("stacklevel") = 1);
    }
  }
}

marvesk5::LineEnd line_end_of(const std::string& eol) {
  if (eol == "crlf") return marvesk5::LineEnd::kCrLf;
  if (eol == "lf") return marvesk5::LineEnd::kLf;
  // The match is exact, so "CRLF" or "\n" also ends here.
  throw py::value_error("eol must be 'crlf' or 'lf', not '" + eol + "'");
}

std::string name_of(const py::object& name) {
  return name.is_none() ? std::string() : path_of(name);
}

}  // namespace mv5py
