/*
 * Turns the text of a layout into a flat list of descriptors in one pass from left to right.
 * Parser holds the reading position and hands out characters, numbers and literals; the
 * constructor reads an optional count, then the letter or sign it belongs to, and appends the
 * result. A malformed layout returns at once with valid_ still false, so the list is complete only
 * when valid() is true.
 */
#include "recio/layout.h"

#include <cctype>

namespace mv5::recio {

namespace {

class Parser {
 public:
  Parser(std::string_view text, int limit)
      : text_(text.substr(0, static_cast<std::size_t>(limit < 0 ? 0 : limit))) {}

  // Next character outside a literal, blanks skipped; 0 at the limit.
  char peek() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  char take() {
    char c = peek();
    if (c != '\0') ++pos_;
    return c;
  }
  // An unsigned decimal number, or -1 when none stands here.
  int number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return -1;
    int n = 0;
    // Blanks are skipped between digits too, so "7 2A1" reads as 72A1.
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      n = n * 10 + (take() - '0');
      // -2 tells a number too large for a descriptor's 16-bit fields from -1, no number at all.
      if (n > 32767) return -2;
    }
    return n;
  }
  // The literal after an opening quote, with '' folded; false when the limit comes first.
  bool literal(std::string& out) {
    for (;;) {
      if (pos_ >= text_.size()) return false;
      char c = text_[pos_++];
      if (c == '\'') {
        if (pos_ < text_.size() && text_[pos_] == '\'') {
          ++pos_;
          out.push_back('\'');
          continue;
        }
        return true;
      }
      out.push_back(c);
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Layout::Layout(std::string_view text, int limit) : text_(text) {
  Parser p(text, limit);
  if (p.take() != '(') return;
  for (;;) {
    int count = p.number();
    if (count == -2) return;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(p.take())));
    switch (c) {
      case 'X':
        descriptors_.push_back({Op::kSkip, static_cast<std::int16_t>(count < 0 ? 1 : count), 1});
        break;
      case 'I':
      case 'A': {
        if (count == 0) return;  // a repeat count of 0
        int width = p.number();
        if (width == -2 || (c == 'I' && width <= 0)) return;
        if (width == 0) return;
        descriptors_.push_back({c == 'I' ? Op::kInt : Op::kChars,
                                static_cast<std::int16_t>(width < 0 ? 0 : width),
                                static_cast<std::int16_t>(count < 0 ? 1 : count)});
        has_data_ = true;
        break;
      }
      case '\'': {
        if (count >= 0) return;
        std::string s;
        if (!p.literal(s)) return;
        // All literals share one string, and a descriptor finds its own by a 16-bit start and
        // length.
        if (literals_.size() + s.size() > 65535) return;
        Descriptor d{Op::kLiteral, 0, 1};
        d.text_begin = static_cast<std::uint16_t>(literals_.size());
        d.text_length = static_cast<std::uint16_t>(s.size());
        literals_ += s;
        descriptors_.push_back(d);
        break;
      }
      case '/':
        // 3/ gives three kSlash descriptors, a bare / one, and 0/ none.
        for (int i = 0; i < (count < 0 ? 1 : count); ++i)
          descriptors_.push_back({Op::kSlash, 0, 1});
        break;
      case ',':
        if (count >= 0) return;
        break;
      case ')':
        if (count >= 0) return;
        // A valid list ends in kClose; text after this parenthesis is not looked at.
        descriptors_.push_back({Op::kClose, 0, 1});
        valid_ = true;
        return;
      default:
        return;  // an unknown descriptor, or the limit before the closing parenthesis
    }
  }
}

}  // namespace mv5::recio
