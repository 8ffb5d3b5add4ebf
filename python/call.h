// What every call of the module shares: paths and data taken from Python objects, the library's
// errors raised as the module's exceptions, and a run of the library with the interpreter's lock
// released that the caller's callbacks and signals can stop.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marvesk5/marvesk5.h"

namespace mv5py {

namespace py = pybind11;

// The module, which lives as long as the interpreter: a handle, so that nothing is released at
// exit.
extern py::handle g_module;

// A path as os.open takes it: str, bytes or os.PathLike, through os.fspath and os.fsencode.
// TypeError for anything else, ValueError for a NUL, as open() raises them.
std::string path_of(py::handle path);
// A path as Python shows it: os.fsdecode of the bytes.
py::str shown_path(const std::string& path);
// A sentence of the library, which may hold a file's name as it is: UTF-8, any other byte as
// its surrogate (as os.fsdecode gives names).
py::str text_of(const std::string& text);

// An in-memory text larger than this runs in a thread of its own, so that a signal stops it.
inline constexpr std::size_t kLargeText = std::size_t{1} << 20;

// The line end named by eol: "crlf" or "lf", ValueError otherwise.
marvesk5::LineEnd line_end_of(const std::string& eol);
// The name messages give a text held in memory: a path's form, or None for none.
std::string name_of(const py::object& name);

// Plain or coded text handed in: str (as UTF-8, undecodable bytes as their surrogates) or any
// bytes-like object (bytes, bytearray, memoryview, ...), viewed without a copy while the call
// holds it. TypeError for anything else, None included.
class Data {
 public:
  Data(py::handle data, const char* what);
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  ~Data();
  [[nodiscard]] std::string_view view() const;
  [[nodiscard]] bool is_text() const { return text_; }
  // The other text, of the type handed in: str for str, bytes otherwise.
  [[nodiscard]] py::object like(const std::string& out) const;

 private:
  bool text_ = false;
  py::object encoded_;  // the UTF-8 of a str
  Py_buffer buffer_{};
  bool held_ = false;
};

// The library's error as the module's exception: the subclass of its kind, also an OSError of
// its errno where the system said why.
py::object error_of(const marvesk5::Error& e);
[[noreturn]] void raise(const marvesk5::Error& e);
inline void check(const marvesk5::Error& e) {
  if (!e.ok()) raise(e);
}

// One call of the library with the caller's callbacks. The callbacks are called with the lock
// taken again; the first exception one raises is kept and stops the run, and so does a signal
// whose handler raises (Ctrl-C: KeyboardInterrupt). After the run the kept exception is raised
// as it is; the library's error otherwise.
class Call {
 public:
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The options of a run: o.cancel set, and the callbacks given here wrapped.
  void wrap(marvesk5::Options& o, const std::optional<py::function>& notices,
            const std::optional<py::function>& progress);
  // The stop request of a run: true once an exception is kept.
  std::function<bool()> cancel();
  // progress(done, total) called with the lock taken; nothing without it.
  std::function<void(std::uint64_t, std::uint64_t)> progress(
      const std::optional<py::function>& progress);
  // Losses, doubts and the run's warnings are kept for after the run (see finish()).
  void keep_findings(marvesk5::Options& o);

  // Run work with the lock released. With in_thread, the work runs in a thread of its own
  // while this one looks for signals every few hundredths of a second; otherwise here.
  marvesk5::Error run(const std::function<marvesk5::Error()>& work, bool in_thread);

  // After run: a kept exception raised; then each warning of the run as a RunWarning; then the
  // error raised (the losses told first when strict refused them); then each loss and doubt
  // told, to losses and doubts when given, else as a LossWarning or a DoubtWarning.
  void finish(const marvesk5::Error& e, const std::optional<py::function>& losses,
              const std::optional<py::function>& doubts);

 private:
  // Call f with the lock taken; its exception kept.
  void call(const std::function<void()>& f);
  void keep(py::error_already_set&& e);

  std::atomic<bool> stop_{false};
  std::mutex kept_lock_;
  std::optional<py::error_already_set> kept_;
  std::vector<marvesk5::Loss> losses_;
  std::vector<marvesk5::Error> doubts_;
  std::vector<std::string> warnings_;
};

}  // namespace mv5py
