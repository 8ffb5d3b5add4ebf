// The key bank: from the text of a key file or a list, and its hash count (from a named key file
// in keys_file.cpp).
#include "files/keys.h"

#include <span>

#include "lib/internal.h"
#include "lib/line_input.h"
#include "lib/readers.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

// ---- Key bank

Keys::Keys() : bank_(std::make_unique<Bank>()) {}
Keys::~Keys() = default;
// The copy gets a Bank of its own, so a later change to either object leaves the other alone.
// Access::bank also serves a source whose bank has been moved away, which copies as an empty one.
Keys::Keys(const Keys& other) : origin(other.origin), bank_(std::make_unique<Bank>()) {
  bank_->bank = Access::bank(other);
}
Keys& Keys::operator=(const Keys& other) {
  if (this != &other) {
    origin = other.origin;
    // The target may have lost its Bank to a move; the non-const Access::bank makes a new one
    // before the keys are copied in.
    Access::bank(*this) = Access::bank(other);
  }
  return *this;
}
// A move hands over the Bank pointer and leaves the source with none. Such an object still reads
// as an empty bank, and gets a fresh one when it is next written to.
Keys::Keys(Keys&& other) noexcept = default;
Keys& Keys::operator=(Keys&& other) noexcept = default;

int Keys::size() const { return Access::bank(*this).NSIZE; }

std::int32_t Keys::operator[](int i) const {
  const cipher::KeyBank& bank = Access::bank(*this);
  // KEYS counts from 1, so i = 0 reads KEYS[1]. An index outside the bank gives 0 rather than an
  // error.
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
