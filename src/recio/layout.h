// Record layouts such as "(1X,I3,72A1)", parsed once into descriptors.
//
// A layout describes, left to right, the fields of one or more records: nX blank columns, Iw
// integers, rAw characters, quoted literals ('' inside one stands for a quote), / record ends,
// commas between. Outside literals blanks are ignored and letters may be of either case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv5::recio {

enum class Op : std::uint8_t { kSkip, kInt, kChars, kLiteral, kSlash, kClose };

struct Descriptor {
  Op op;
  std::int16_t width;            // columns of nX (n), Iw, Aw; 0 for an A without width
  std::int16_t repeat;           // items served by a data descriptor
  std::uint16_t text_begin = 0;  // a literal's text within Layout::literals()
  std::uint16_t text_length = 0;
};

class Layout {
 public:
  static constexpr int kNoLimit = 32767;

  // Parse at most `limit` characters of `text`. A malformed layout gives valid() false; a transfer
  // through it fails with the layout error.
  explicit Layout(std::string_view text, int limit = kNoLimit);

  bool valid() const { return valid_; }
  const std::string& text() const { return text_; }
  const std::vector<Descriptor>& descriptors() const { return descriptors_; }
  std::string_view literal(const Descriptor& d) const {
    return std::string_view(literals_).substr(d.text_begin, d.text_length);
  }
  bool has_data() const { return has_data_; }

 private:
  std::string text_;
  std::string literals_;
  std::vector<Descriptor> descriptors_;
  bool valid_ = false;
  bool has_data_ = false;
};

}  // namespace mv5::recio
