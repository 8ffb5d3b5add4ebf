// The module's calls that look at coded files and find what is wrong with them: the inspection,
// the check, the search for lost settings and the repair, with their results as Python values.
#include "findings.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "marvesk5/marvesk5.h"

namespace mv5py {

namespace {

// What recover and recover_files are asked: the search's options, its stop and its progress
// through the call.
marvesk5::RecoverOptions recover_options(Call& call, bool key_order, bool ignore_hash, int threads,
                                         const std::optional<py::function>& progress) {
  // Fields not set below keep the defaults of RecoverOptions.
  marvesk5::RecoverOptions o;
  o.key_order = key_order;
  o.ignore_hash = ignore_hash;
  o.threads = threads;
  // This function and the one for progress point back at call, so callers declare the Call before
  // the options and it is destroyed after them.
  o.cancel = call.cancel();
  o.progress = call.progress(progress);
  return o;
}

// The fields are passed by position and have to stay in the order of the Inspection dataclass. The
// frozen records hold tuples, so a list is filled first and converted at the end.
py::object inspection_of(const marvesk5::Inspection& i) {
  py::list problems;
  for (const marvesk5::LineProblem& p : i.problems) {
    problems.append(g_module.attr("LineProblem")(p.line, text_of(p.text), p.loses_text));
  }
  // version holds bytes from the file, which need not be UTF-8; Latin-1 accepts each byte, 0x80
  // becoming U+0080. problem_count is the library's own number, not the length of the tuple.
  return g_module.attr("Inspection")(
      i.header, py::bytes(i.version).attr("decode")("latin-1"), i.version_ok, i.hash_read,
      i.hash_count, i.lines, i.coded_lines, i.longest_count, i.problem_count, py::tuple(problems),
      i.damaged, text_of(i.summary), text_of(i.report), text_of(i.json));
}

py::object check_of(const marvesk5::Check& c) {
  // Verdict raises ValueError for a number outside 0 to 4, so a new verdict in the library needs a
  // member in the Python enumeration first.
  return g_module.attr("Check")(g_module.attr("Verdict")(static_cast<int>(c.verdict)),
                                text_of(c.text), inspection_of(c.inspection),
                                py::arg("too_few_to_tell") = c.too_few_to_tell,
                                py::arg("noise_from_line") = c.noise_from_line);
}

py::object candidate_of(const marvesk5::Candidate& c) {
  // c.settings is converted to the Python class bound for marvesk5::Settings, so that class must
  // be registered with pybind11 before a candidate is built.
  return g_module.attr("Candidate")(c.settings, c.reshuffle_low, c.reshuffle_high, c.score,
                                    text_of(c.text));
}

py::object recovery_of(const marvesk5::Recovery& r) {
  py::list candidates, closest;
  // The library's order is kept, because callers read the single answer as candidates[0].
  for (const marvesk5::Candidate& c : r.candidates) candidates.append(candidate_of(c));
  for (const marvesk5::Candidate& c : r.closest) closest.append(candidate_of(c));
  // py::cast turns the keys into a Python sequence through pybind11/stl.h, and py::tuple then
  // makes it immutable like the other fields.
  return g_module.attr("Recovery")(r.found, py::tuple(candidates), py::tuple(closest),
                                   r.margin_score, r.next_score, py::tuple(py::cast(r.keys)),
                                   r.misfit_key, r.misfit_position, r.misfits, text_of(r.config),
                                   text_of(r.text));
}

py::object repair_of(const marvesk5::Repair& r) {
  py::list places, damaged;
  // Texts go through text_of one by one instead of an automatic conversion of the vector, which
  // would throw on a byte that is not UTF-8.
  for (const marvesk5::RepairPlace& p : r.places) {
    py::list explanations;
    for (const std::string& e : p.explanations) explanations.append(text_of(e));
    places.append(g_module.attr("RepairPlace")(p.coded_line, p.text_line, p.mended, p.lines_lost,
                                               text_of(p.found), py::tuple(explanations),
                                               p.chi_square, p.chi_limit));
  }
  for (const marvesk5::RepairedLine& l : r.damaged_lines) {
    damaged.append(g_module.attr("RepairedLine")(l.coded_line, text_of(l.text)));
  }
  return g_module.attr("Repair")(r.needed, r.complete, py::tuple(places), py::tuple(damaged),
                                 r.lines_written, text_of(r.report), text_of(r.json));
}

}  // namespace

// The functions share one order of steps. Arguments are converted first, while the interpreter's
// lock is held, so a bad one raises before the library starts. Then the options are tied to a
// Call, run fills the result by reference, and finish throws on failure. Only after that is the
// result turned into Python objects, so a failed run never returns a half-filled record.
void bind_findings(py::module_& m) {
  m.def(
      "inspect_file",
      [](const py::object& path) {
        // Converted here because path_of calls into Python, which the work inside run must not do
        // without the lock.
        const std::string p = path_of(path);
        Call call;
        marvesk5::Options o;
        // No callbacks are given, but this still sets o.cancel, without which Ctrl-C would be
        // noticed and the run would go on to its end.
        call.wrap(o, std::nullopt, std::nullopt);
        marvesk5::Inspection out;
        // The lambda refers to locals of this function from another thread; that holds because run
        // joins the thread before it returns. Calls on files pass true whatever the size of the
        // file.
        const marvesk5::Error e = call.run([&] { return marvesk5::inspect_file(p, out, o); }, true);
        // keep_findings was not called, so no losses, doubts or warnings were collected; what can
        // be raised here is a kept signal exception or e.
        call.finish(e, std::nullopt, std::nullopt);
        return inspection_of(out);
      },
      py::arg("path"),
      "Look at a coded file without keys, line by line: an Inspection, as 'marvesk5 info' "
      "shows it. Raises only when the file cannot be opened or read.");
  m.def(
      "check_file",
      [](const py::object& path, const marvesk5::Settings& s, const marvesk5::Keys& k,
         int threads) {
        // s and k refer to values inside the caller's Python objects, which the arguments of the
        // call keep alive while the lock is released.
        const std::string p = path_of(path);
        Call call;
        marvesk5::Options o;
        o.threads = threads;
        call.wrap(o, std::nullopt, std::nullopt);
        marvesk5::Check out;
        const marvesk5::Error e =
            call.run([&] { return marvesk5::check_file(p, s, k, out, o); }, true);
        call.finish(e, std::nullopt, std::nullopt);
        return check_of(out);
      },
      py::arg("path"), py::arg("settings"), py::arg("keys"), py::kw_only(), py::arg("threads") = 0,
      "Decode a coded file to nowhere and judge what comes back: a Check, as 'marvesk5 check' "
      "gives it. Raises for unusable settings or keys, or when the file cannot be opened or "
      "read; every other finding is the verdict.");
  m.def(
      "inspect_text",
      [](const py::object& data, const py::object& name) {
        // Declared before the Call and the options, so the buffer is still held when the work
        // reads it and is released last, with the lock taken again. A bytearray is read in place,
        // so its contents should not change during the run.
        const Data coded(data, "data");
        Call call;
        marvesk5::Options o;
        o.name = name_of(name);
        call.wrap(o, std::nullopt, std::nullopt);
        marvesk5::Inspection out;
        // The limit is compared with the size in bytes: 1,048,576 bytes still run in the calling
        // thread and one more gets a thread of its own. A str of 600,000 "é" is 1,200,000 bytes
        // and so goes to a thread.
        const marvesk5::Error e =
            call.run([&] { return marvesk5::inspect_text(coded.view(), out, o); },
                     coded.view().size() > kLargeText);
        call.finish(e, std::nullopt, std::nullopt);
        return inspection_of(out);
      },
      py::arg("data"), py::kw_only(), py::arg("name") = py::none(),
      "inspect_file of a coded file held in memory (str or bytes-like); name: what the reports "
      "call it (None: '-').");
  m.def(
      "check_text",
      [](const py::object& data, const marvesk5::Settings& s, const marvesk5::Keys& k,
         const py::object& name, int threads) {
        // A str is encoded into a new bytes object here, while bytes-like input is read where it
        // lies, so large texts cost less memory as bytes.
        const Data coded(data, "data");
        Call call;
        marvesk5::Options o;
        // name_of may raise for a name that is not a path, which happens before any decoding.
        o.name = name_of(name);
        o.threads = threads;
        call.wrap(o, std::nullopt, std::nullopt);
        marvesk5::Check out;
        // The size test is the one of inspect_text; for a shorter text a signal is not polled for
        // until the check is done.
        const marvesk5::Error e =
            call.run([&] { return marvesk5::check_text(coded.view(), s, k, out, o); },
                     coded.view().size() > kLargeText);
        call.finish(e, std::nullopt, std::nullopt);
        return check_of(out);
      },
      py::arg("data"), py::arg("settings"), py::arg("keys"), py::kw_only(),
      py::arg("name") = py::none(), py::arg("threads") = 0,
      "check_file of a coded file held in memory (str or bytes-like); name: what the sentences "
      "call it (None: 'the input text').");

  m.def(
      "recover",
      [](const py::object& texts, const marvesk5::Keys& k, const py::object& names, bool key_order,
         bool ignore_hash, int threads, const std::optional<py::function>& progress) {
        // Data can be neither copied nor moved, so the vector holds pointers to it. held must live
        // as long as coded, whose views point into these buffers.
        std::vector<std::unique_ptr<Data>> held;
        std::vector<std::string_view> coded;
        // Each Data keeps its own hold on the bytes, so texts may be a generator whose items
        // nobody else refers to.
        for (const py::handle t : texts) {
          held.push_back(std::make_unique<Data>(t, "each coded text"));
          // The view points at the text's bytes and not at the Data or the vector, so it stays
          // valid when held grows and moves its pointers.
          coded.push_back(held.back()->view());
        }
        std::vector<std::string> named;
        if (!names.is_none()) {
          // Names take the route of paths, so str, bytes and os.PathLike are accepted and the
          // messages show them as given.
          for (const py::handle n : names) named.push_back(path_of(n));
        }
        Call call;
        // Built last, after the conversions that may throw, and kept const because the worker only
        // reads it.
        const marvesk5::RecoverOptions o =
            recover_options(call, key_order, ignore_hash, threads, progress);
        marvesk5::Recovery out;
        // Runs in a thread of its own even for short texts, so Ctrl-C can stop the search. A
        // progress callback takes the interpreter's lock from the library's side, which works
        // because run releases it while it waits.
        const marvesk5::Error e =
            call.run([&] { return marvesk5::recover(coded, named, k, out, o); }, true);
        // An exception raised by progress comes out here, and what the search had found until then
        // is dropped.
        call.finish(e, std::nullopt, std::nullopt);
        return recovery_of(out);
      },
      py::arg("texts"), py::arg("keys"), py::kw_only(), py::arg("names") = py::none(),
      py::arg("key_order") = false, py::arg("ignore_hash") = false, py::arg("threads") = 0,
      py::arg("progress") = py::none(),
      "Find the settings (with key_order, also the order of the keys) under which the coded "
      "texts (str or bytes-like) decode to text: a Recovery. names: what the messages call "
      "them. ignore_hash: search also where a header's hash count is not the keys'. "
      "progress(done, total): the tries made and planned. Ctrl-C stops the search.");
  m.def(
      "recover_files",
      [](const py::object& paths, const marvesk5::Keys& k, bool key_order, bool ignore_hash,
         int threads, const std::optional<py::function>& progress) {
        std::vector<std::string> files;
        // A str or bytes can be iterated too: "a.txt" would be taken as five paths of one
        // character each, and the error would then speak of a missing file "a". A single
        // pathlib.Path needs no test, since the loop below raises TypeError for it.
        if (PyUnicode_Check(paths.ptr()) || PyBytes_Check(paths.ptr())) {
          throw py::type_error("paths must be a sequence of paths, not one path");
        }
        // All paths are converted before the search begins, so one unusable item raises before the
        // library is given any file.
        for (const py::handle p : paths) files.push_back(path_of(p));
        Call call;
        const marvesk5::RecoverOptions o =
            recover_options(call, key_order, ignore_hash, threads, progress);
        marvesk5::Recovery out;
        // Only the paths are handed over; reading the files happens inside the work, without the
        // interpreter's lock, and a file that cannot be read comes back as e.
        const marvesk5::Error e =
            call.run([&] { return marvesk5::recover_files(files, k, out, o); }, true);
        call.finish(e, std::nullopt, std::nullopt);
        return recovery_of(out);
      },
      py::arg("paths"), py::arg("keys"), py::kw_only(), py::arg("key_order") = false,
      py::arg("ignore_hash") = false, py::arg("threads") = 0, py::arg("progress") = py::none(),
      "recover of coded files, each read whole (paths: str, bytes or os.PathLike).");
  m.def(
      "repair_file",
      [](const py::object& input, const py::object& output, const marvesk5::Settings& s,
         const marvesk5::Keys& k, bool force, bool sync, const std::string& eol,
         const std::optional<std::string>& mark) {
        // Both paths are converted before anything is opened, so a wrong output argument leaves
        // the file system untouched.
        const std::string in = path_of(input);
        const std::string out = path_of(output);
        Call call;
        marvesk5::Options o;
        o.force = force;
        o.sync = sync;
        // An unknown eol raises ValueError here, before the library has been asked to write.
        o.eol = line_end_of(eol);
        call.wrap(o, std::nullopt, std::nullopt);
        marvesk5::RepairOptions r;
        // Assigned only when the caller gave a mark, so None leaves the default of RepairOptions
        // in place.
        if (mark) r.mark = *mark;
        marvesk5::Repair found;
        // found is filled by the worker and read only after run has joined it. The general options
        // and those of the repair are separate objects, and the cancel function sits in o.
        const marvesk5::Error e =
            call.run([&] { return marvesk5::repair_file(in, out, s, k, found, o, r); }, true);
        call.finish(e, std::nullopt, std::nullopt);
        return repair_of(found);
      },
      py::arg("input"), py::arg("output"), py::arg("settings"), py::arg("keys"), py::kw_only(),
      py::arg("force") = false, py::arg("sync") = true, py::arg("eol") = "crlf",
      py::arg("mark") = py::none(),
      "Decode the coded file input to output as decode_file does, putting the decoder back in "
      "step wherever the text turns to noise (a line lost or added): a Repair. The output is "
      "written even where a place could not be mended (complete is False). mark: the line that "
      "stands for each gap, '%N' the number of lines lost there (None: the library's own). "
      "Ctrl-C stops the run before anything is written.");
}

}  // namespace mv5py
