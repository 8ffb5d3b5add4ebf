// The key bank: from a key file or a list, its hash count, and the warnings on a key file's lines.
#include "files/keys.h"

#include <span>

#include "files/key_lint.h"
#include "lib/internal.h"
#include "lib/line_input.h"
#include "recio/units.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace {

// Feeds each line read to the lint.
class LintedSource final : public recio::RecordSource {
 public:
  LintedSource(recio::RecordSource& in, files::KeyLint& lint) : in_(in), lint_(lint) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    IoResult r = in_.next_record(record);
    if (r.ok()) lint_.add_line(record);
    return r;
  }

 private:
  recio::RecordSource& in_;
  files::KeyLint& lint_;
};

KeyWarningKind key_warning_kind(files::KeyWarningKind k) {
  switch (k) {
    case files::KeyWarningKind::kBlank:
      return KeyWarningKind::kBlank;
    case files::KeyWarningKind::kRepeat:
      return KeyWarningKind::kRepeat;
    case files::KeyWarningKind::kReset:
    case files::KeyWarningKind::kZeroAfterStep:
      return KeyWarningKind::kReset;
    default:
      return KeyWarningKind::kMisaligned;
  }
}

// The sentence of a warning; only a line read otherwise than it looks shows digits, those the
// user typed and what they are read as.
std::string key_warning(const files::KeyWarning& w) {
  const std::string at = "line " + std::to_string(w.line) + ": ";
  const bool randj3 = std::string_view(w.generator) == "RANDJ3";
  switch (w.kind) {
    case files::KeyWarningKind::kNotRightAligned:
    case files::KeyWarningKind::kIgnoredColumns:
    case files::KeyWarningKind::kCommaEnds:
    case files::KeyWarningKind::kBlank:
      return files::key_warning_text(w);
    case files::KeyWarningKind::kRepeat:
      return at + "the same key as line " + std::to_string(w.first_line);
    case files::KeyWarningKind::kReset:
      return at + "this key is replaced by a fixed value: " + w.generator + " resets its " +
             w.part + (randj3 ? " (below 1)" : " (0)") + " when it is first drawn";
    case files::KeyWarningKind::kZeroAfterStep:
      return at + "this key is replaced by a fixed value at its second draw: its first " +
             w.generator + " step makes its " + w.part + " 0";
    case files::KeyWarningKind::kNotAKey:
    case files::KeyWarningKind::kTooMany:
      break;  // the read fails there and says so
  }
  return {};
}

}  // namespace

// ---- Key bank

Keys::Keys() : bank_(std::make_unique<Bank>()) {}
Keys::~Keys() = default;
Keys::Keys(const Keys& other) : origin(other.origin), bank_(std::make_unique<Bank>()) {
  bank_->bank = Access::bank(other);
}
Keys& Keys::operator=(const Keys& other) {
  if (this != &other) {
    origin = other.origin;
    Access::bank(*this) = Access::bank(other);
  }
  return *this;
}
Keys::Keys(Keys&& other) noexcept = default;
Keys& Keys::operator=(Keys&& other) noexcept = default;

int Keys::size() const { return Access::bank(*this).NSIZE; }

std::int32_t Keys::operator[](int i) const {
  const cipher::KeyBank& bank = Access::bank(*this);
  return i >= 0 && i < bank.NSIZE ? bank.KEYS[i + 1] : 0;
}

std::int32_t Keys::hash_count() const { return files::hash_count(Access::bank(*this)); }

Error Keys::check() const {
  return guarded([&]() -> Error {
    if (size() >= mv5::kMinDrawKeys) return {};
    const std::string where =
        origin.path.empty() ? std::string("keys") : "key file " + quoted(origin.path);
    return failure(Code::kTooFewKeys, where + ": " + files::too_few_keys_text(size()), origin.path);
  });
}

namespace {

// The keys read from in, which the file or text named name gives (over: whether it held more than
// a key file may), linted under settings when given. In the messages, keys unnamed stand alone.
template <typename Over>
Error keys_from(recio::RecordSource& in, Over over, const std::string& name, Keys& out,
                const Settings* settings, std::vector<KeyWarning>& warnings) {
  cipher::KeyBank& bank = Access::bank(out);
  const std::string shown_name = name.empty() ? "keys" : "key file " + quoted(name);
  files::KeyLint lint(static_cast<std::int16_t>(settings ? settings->kind : 1));
  LintedSource linted(in, lint);
  files::KeyFileResult read = files::read_key_file(linted, bank);
  if (settings != nullptr) {
    for (const files::KeyWarning& w : lint.warnings()) {
      std::string text = key_warning(w);
      if (text.empty()) continue;
      std::string message = shown_name;
      message += ' ';
      message += text;
      warnings.push_back({key_warning_kind(w.kind), w.line, std::move(text), std::move(message)});
    }
  }
  Error e;
  if (over()) {
    e = failure(Code::kKeysTooLarge,
                shown_name + " is larger than 1 MiB: a key file holds at most 999 short lines",
                name);
  } else if (read.too_many) {
    e = failure(Code::kTooManyKeys, shown_name + ": " + files::too_many_keys_text(), name);
  } else if (!read.io.ok()) {
    e = failure(Code::kKeysRead, shown_name, name, read.io, read.line);
  }
  if (!e.ok()) {
    bank.wipe();
    bank.NSIZE = 0;
    return e;
  }
  out.origin.path = name;
  return e;
}

void empty_bank(Keys& out, std::vector<KeyWarning>& warnings) {
  warnings.clear();
  cipher::KeyBank& bank = Access::bank(out);
  bank.wipe();
  bank.NSIZE = 0;
  out.origin = Origin{};
}

Error read_keys_linted(const std::string& path, Keys& out, const Settings* settings,
                       std::vector<KeyWarning>& warnings) {
  return guarded([&]() -> Error {
    empty_bank(out, warnings);
    recio::FileUnit unit;
    if (IoResult r = unit.connect_input(path, recio::Dash::kFileName, files::kMaxKeyFileBytes);
        !r.ok()) {
      return failure(Code::kKeysOpen, "cannot open key file " + quoted(path), path, r);
    }
    Error e = keys_from(
        unit, [&] { return unit.over_limit(); }, path, out, settings, warnings);
    if (e.ok()) out.origin = origin_of(path, unit.id());
    return e;
  });
}

Error read_keys_text_linted(std::string_view text, Keys& out, const Settings* settings,
                            std::vector<KeyWarning>& warnings, const std::string& name) {
  return guarded([&]() -> Error {
    empty_bank(out, warnings);
    auto bytes = std::make_unique<ViewSource>(text, files::kMaxKeyFileBytes);
    const ViewSource& view = *bytes;
    LineInput in(std::move(bytes), static_cast<std::int64_t>(text.size()));
    return keys_from(
        in, [&] { return view.over_limit(); }, name, out, settings, warnings);
  });
}

}  // namespace

Error read_keys(const std::string& path, Keys& out) {
  std::vector<KeyWarning> unused;
  return read_keys_linted(path, out, nullptr, unused);
}

Error read_keys(const std::string& path, Keys& out, const Settings& settings,
                std::vector<KeyWarning>& warnings) {
  return read_keys_linted(path, out, &settings, warnings);
}

Error read_keys_text(std::string_view text, Keys& out, const std::string& name) {
  std::vector<KeyWarning> unused;
  return read_keys_text_linted(text, out, nullptr, unused, name);
}

Error read_keys_text(std::string_view text, Keys& out, const Settings& settings,
                     std::vector<KeyWarning>& warnings, const std::string& name) {
  return read_keys_text_linted(text, out, &settings, warnings, name);
}

Error make_keys(std::span<const std::int32_t> list, Keys& out) {
  return guarded([&]() -> Error {
    cipher::KeyBank& bank = Access::bank(out);
    bank.wipe();
    bank.NSIZE = 0;
    out.origin = Origin{};
    if (list.size() > static_cast<std::size_t>(mv5::kMaxKeys)) {
      return failure(Code::kTooManyKeys, "keys: " + files::too_many_keys_text());
    }
    for (std::int32_t key : list) bank.KEYS[++bank.NSIZE] = key;
    return {};
  });
}

}  // namespace marvesk5
