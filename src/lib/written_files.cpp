// Files the library writes for its callers: a configuration, as the setup tool writes it, a
// key file, readable by its owner alone, and the report of a repair. Both are written beside their
// names and put in place only when whole.
#include <cerrno>
#include <cstring>

#include "files/config.h"
#include "files/config_text.h"
#include "files/keys.h"
#include "lib/internal.h"
#include "recio/safe_file.h"
#include "recio/transfer.h"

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

}  // namespace

std::string settings_text(const Settings& settings) {
  const files::Config c = detail::to_config(settings);
  TextLines lines;
  for (int n = 1; n <= files::kConfigLines; ++n) {
    char REMARK[72];
    files::setting_remark(c, n, REMARK);
    if (!files::write_config_line(n, lines, c, REMARK).ok()) return {};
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

Error write_settings_file(const std::string& path, const Settings& settings, bool force,
                          unsigned permissions) {
  return detail::guarded([&]() -> Error {
    recio::OutputFile out;
    recio::OutputOptions options;
    options.replace = force;
    options.regular_only = true;
    options.new_file_permissions = static_cast<mode_t>(permissions & 0666);
    if (IoResult r = out.open(path, options); !r.ok()) return refused(path, r);
    return written(out, path, settings_text(settings));
  });
}

Error write_repair_report(const std::string& path, const Repair& repair, bool force) {
  return detail::guarded([&]() -> Error {
    recio::OutputFile out;
    recio::OutputOptions options;
    options.replace = force;
    if (IoResult r = out.open(path, options); !r.ok()) return refused(path, r);
    return written(out, path, repair.json);
  });
}

Error write_keys_file(const std::string& path, const Keys& keys, bool force) {
  return detail::guarded([&]() -> Error {
    TextLines lines;
    const cipher::KeyBank& bank = Access::bank(keys);
    for (int i = 1; i <= bank.NSIZE; ++i) {
      if (IoResult r = files::write_key(lines, bank.KEYS[i]); !r.ok()) {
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
