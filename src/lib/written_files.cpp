// Files the library writes for its callers: a configuration, each value followed by a remark
// that names its setting as the setup tool writes them, and a key file, readable by its owner
// alone. Both are written beside their names and put in place only when whole.
#include <cerrno>
#include <cstring>

#include "lib/internal.h"
#include "recio/safe_file.h"
#include "recio/transfer.h"
#include "run/config.h"
#include "run/keys.h"

namespace marvesk5 {

namespace {

// The lines written, each with CR LF.
class TextLines final : public recio::RecordSink {
 public:
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    text.append(record);
    text.append("\r\n");
    return IoResult::Ok();
  }
  std::string text;
};

const char* const kNames[run::kConfigLines] = {"KIND",   "KEYFIL", "TRANSP", "LOCODE", "HICODE",
                                               "HEADER", "HASHCK", "NSHUF",  "ECHOIN", "ECHOUT"};

std::string remark_of(const run::Config& c, int n) {
  switch (n) {
    case 1:
      return "generator kind (1, 2 or 3)";
    case 2:
      return c.KEYFIL == 'N' ? "keys typed at the keyboard (Y: from a key file)"
                             : "keys read from a key file (N: typed at the keyboard)";
    case 3:
      return c.TRANSP == 'Y' ? "exchange the positions of each line"
                             : "do not exchange the positions of lines";
    case 4:
      return "lowest character code of the range";
    case 5:
      return "highest character code of the range";
    case 6:
      return c.HEADER == 'Y' ? "the coded file begins with a header line"
                             : "no header line in the coded file";
    case 7:
      return c.HASHCK == 'Y' ? "the header carries the hash count of the keys"
                             : "no hash count of the keys";
    case 8:
      return "reshuffle at a new length and every NSHUF lines of one length";
    case 9:
      return c.ECHOIN == 'Y' ? "show each line as read" : "do not show lines as read";
    default:
      return c.ECHOUT == 'Y' ? "show each line as written" : "do not show lines as written";
  }
}

}  // namespace

std::string settings_text(const Settings& settings) {
  const run::Config c = detail::to_config(settings);
  TextLines lines;
  for (int n = 1; n <= run::kConfigLines; ++n) {
    // The three-column values (the range and NSHUF) take the remark one column on; the others
    // two more, so that every name stands in the same column.
    const bool wide = n == 4 || n == 5 || n == 8;
    std::string text = wide ? " " : "   ";
    std::string name = kNames[n - 1];
    name.resize(8, ' ');
    text += name + remark_of(c, n);
    char REMARK[72];
    std::memset(REMARK, ' ', sizeof REMARK);
    std::memcpy(REMARK, text.data(), std::min(text.size(), sizeof REMARK));
    if (!run::write_config_line(n, lines, c, REMARK).ok()) return {};
  }
  // The remarks' trailing blanks are part of the file as the setup tool writes it.
  return lines.text;
}

namespace {

Error written(recio::OutputFile& out, const std::string& path, std::string_view text) {
  if (!out.write(text.data(), text.size())) {
    const int err = errno;
    out.abandon();
    return detail::failure(Code::kWriteFailed, "cannot write " + detail::quoted(path), path,
                           IoResult::System(err));
  }
  if (IoResult r = out.commit(); !r.ok()) {
    return detail::failure(Code::kWriteFailed, "cannot write " + detail::quoted(path), path, r);
  }
  return {};
}

Error refused(const std::string& path, const IoResult& r) {
  if (r.is_system() && r.number == EEXIST) {
    return detail::failure(Code::kOutputExists, detail::quoted(path) + " exists", path);
  }
  return detail::failure(Code::kOutputOpen, "cannot make " + detail::quoted(path), path, r);
}

}  // namespace

Error write_settings_file(const std::string& path, const Settings& settings, bool force) {
  return detail::guarded([&]() -> Error {
    recio::OutputFile out;
    recio::OutputOptions options;
    options.replace = force;
    options.regular_only = true;
    if (IoResult r = out.open(path, options); !r.ok()) return refused(path, r);
    return written(out, path, settings_text(settings));
  });
}

Error write_keys_file(const std::string& path, const Keys& keys, bool force) {
  return detail::guarded([&]() -> Error {
    TextLines lines;
    const cipher::KeyBank& bank = Access::bank(keys);
    for (int i = 1; i <= bank.NSIZE; ++i) {
      if (IoResult r = run::write_key(lines, bank.KEYS[i]); !r.ok()) {
        return detail::failure(Code::kWriteFailed, "cannot write " + detail::quoted(path), path, r);
      }
    }
    recio::OutputFile out;
    if (IoResult r = out.open_private(path, force); !r.ok()) return refused(path, r);
    Error e = written(out, path, lines.text);
    // The text held the keys: wiped before it is freed.
    volatile char* p = lines.text.data();
    for (std::size_t i = 0; i < lines.text.size(); ++i) p[i] = 0;
    return e;
  });
}

}  // namespace marvesk5
