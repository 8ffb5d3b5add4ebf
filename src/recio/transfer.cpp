/*
 * Moves values between variables and the columns of records under a layout. Each item call asks
 * LayoutWalk::walk for the next data descriptor, and the walk calls back into the transfer to skip
 * columns, handle literals and end records before it returns. A write builds its record in the
 * sink's scratch string and needs end() to put out the last one; a read takes its first record in
 * the constructor.
 */
#include "recio/transfer.h"

#include <cstring>
#include <limits>

namespace mv5::recio {

namespace {

// Append the decimal form of v right-aligned in w columns; w asterisks when it does not fit.
void append_integer(std::string& out, std::int64_t v, int w) {
  char digits[24];
  int n = 0;
  // Adding 1 before negating keeps the lowest 64-bit value in range; -5 gives -(-4) + 1 = 5.
  std::uint64_t mag =
      v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (v < 0) digits[n++] = '-';
  if (n > w) {
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  out.append(static_cast<std::size_t>(w - n), ' ');
  while (n > 0) out.push_back(digits[--n]);
}

// The rules of an Iw field over a run of columns given one at a time by next().
template <typename Next>
IoResult integer_field(int width, Next next, std::int64_t& value) {
  char collected[37];
  int n = 0;
  for (int i = 0; i < width; ++i) {
    char c = next();
    // A blank inside or after the digits counts as a zero, so "5" and two blanks in three columns
    // read as 500.
    if (c == ' ' || c == '\t') c = '0';
    if (c == ',') break;
    if (c == '0' && n == 0) continue;  // leading zeros, blanks included
    if (n == 36) return IoResult::Format(kErrField);
    collected[n++] = c;
  }
  value = 0;
  if (n == 0) return IoResult::Ok();
  int i = 0;
  bool negative = false;
  if (collected[0] == '+' || collected[0] == '-') {
    negative = collected[0] == '-';
    i = 1;
  }
  if (i == n) return IoResult::Format(kErrConversion);  // a sign alone
  std::int64_t v = 0;
  for (; i < n; ++i) {
    char c = collected[i];
    if (c < '0' || c > '9') return IoResult::Format(kErrConversion);
    v = v * 10 + (c - '0');
    // Testing after each digit keeps v far from overflow. 2147483648 passes here because it is a
    // valid 32-bit value with a minus sign; the test after the sign is applied rejects it when
    // positive.
    if (v > 2147483648LL) return IoResult::Format(kErrConversion);
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return IoResult::Format(kErrConversion);
  value = v;
  return IoResult::Ok();
}

}  // namespace

IoResult OneLineSource::next_record(std::string_view& record) {
  if (used_) return IoResult::End();
  used_ = true;
  record = line_;
  return IoResult::Ok();
}

template <typename Transfer>
const Descriptor* LayoutWalk::walk(Transfer& t, bool items_remain) {
  if (!t.result_.ok()) return nullptr;
  // repeat_left_ includes the item last handed out, so a repeat of 3 returns the descriptor with
  // 3, then 2, then 1, and only then does the walk move on.
  if (repeat_left_ > 1) {
    if (!items_remain) return nullptr;
    --repeat_left_;
    return current_;
  }
  const auto& ds = layout_.descriptors();
  for (;;) {
    const Descriptor& d = ds[pos_];
    switch (d.op) {
      case Op::kSkip:
        t.skip(d.width);
        ++pos_;
        break;
      case Op::kLiteral:
        if (!t.literal(d)) return nullptr;
        ++pos_;
        break;
      case Op::kSlash:
        if (!t.end_record()) return nullptr;
        ++pos_;
        break;
      case Op::kInt:
      case Op::kChars:
        if (!items_remain) return nullptr;
        ++pos_;
        current_ = &d;
        repeat_left_ = d.repeat;
        data_seen_ = true;
        return &d;
      case Op::kClose:
        // Items remain after the last data descriptor: the record ends and the layout starts
        // again. A layout without data descriptors ends the walk instead of looping.
        if (!(data_seen_ && items_remain)) return nullptr;
        if (!t.end_record()) return nullptr;
        pos_ = 0;
        data_seen_ = false;
        break;
    }
  }
}

// walk is defined only here, while the inline next_data() in the header calls it, so both
// instances must be emitted in this file.
template const Descriptor* LayoutWalk::walk(WriteTransfer&, bool);
template const Descriptor* LayoutWalk::walk(ReadTransfer&, bool);

// ---- Writing ----------------------------------------------------------------------------------

WriteTransfer::WriteTransfer(RecordSink& sink, const Layout& layout)
    : LayoutWalk(layout), sink_(sink), record_(sink.scratch()) {
  // record_ refers to the sink's scratch string, so two transfers on one sink must not overlap;
  // clearing removes what an earlier one left.
  record_.clear();
  if (!layout.valid()) result_ = IoResult::Format(kErrLayout);
}

void WriteTransfer::put_record() {
  if (result_.ok()) result_ = sink_.put_record(record_);
  record_.clear();
}

WriteTransfer& WriteTransfer::integer(std::int32_t value) {
  const Descriptor* d = next_data(true);
  if (d == nullptr || d->op != Op::kInt) {
    // A null descriptor with result_ still Ok means the layout has no place for an item; an
    // earlier error is kept rather than overwritten.
    if (result_.ok()) result_ = IoResult::Format(kErrLayout);
    return *this;
  }
  append_integer(record_, value, d->width);
  return *this;
}

WriteTransfer& WriteTransfer::chars(std::string_view text) {
  const Descriptor* d = next_data(true);
  if (d == nullptr || d->op != Op::kChars) {
    if (result_.ok()) result_ = IoResult::Format(kErrLayout);
    return *this;
  }
  // Width 0 takes the text's own length. ABC in width 5 becomes two blanks and ABC; in width 2 it
  // becomes AB.
  std::size_t w = d->width == 0 ? text.size() : static_cast<std::size_t>(d->width);
  if (w > text.size()) {
    record_.append(w - text.size(), ' ');
    record_.append(text);
  } else {
    record_.append(text.substr(0, w));
  }
  return *this;
}

WriteTransfer& WriteTransfer::list(const unsigned char* elements, int count) {
  for (int i = 0; i < count && result_.ok(); ++i) {
    chars(std::string_view(reinterpret_cast<const char*>(elements + i), 1));
  }
  return *this;
}

IoResult WriteTransfer::end() {
  // Literals and blanks after the last item still go into the record; a trailing slash puts that
  // record out, and an empty one follows it.
  next_data(false);
  put_record();
  return result_;
}

// ---- Reading ----------------------------------------------------------------------------------

ReadTransfer::ReadTransfer(RecordSource& source, const Layout& layout)
    : LayoutWalk(layout), source_(source) {
  if (!layout.valid()) {
    result_ = IoResult::Format(kErrLayout);
    return;
  }
  next_record();
}

void ReadTransfer::next_record() {
  result_ = source_.next_record(record_);
  column_ = 0;
}

char ReadTransfer::column() {
  char c = column_ < record_.size() ? record_[column_] : ' ';
  ++column_;
  return c;
}

// A comma leaves column_ just behind it, so the next field starts there even when this one had
// columns left.
IoResult ReadTransfer::read_integer(int width, std::int64_t& value) {
  return integer_field(
      width, [this] { return column(); }, value);
}

ReadTransfer& ReadTransfer::integer(std::int32_t& value) {
  const Descriptor* d = next_data(true);
  if (d == nullptr || d->op != Op::kInt) {
    if (result_.ok()) result_ = IoResult::Format(kErrLayout);
    return *this;
  }
  std::int64_t v = 0;
  result_ = read_integer(d->width, v);
  if (result_.ok()) value = static_cast<std::int32_t>(v);
  return *this;
}

ReadTransfer& ReadTransfer::integer(std::int16_t& value) {
  std::int32_t wide = value;
  integer(wide);
  if (!result_.ok()) return *this;
  if (wide < -32768 || wide > 32767) {
    result_ = IoResult::Format(kErrField);
    return *this;
  }
  value = static_cast<std::int16_t>(wide);
  return *this;
}

ReadTransfer& ReadTransfer::chars(char* item, int n) {
  const Descriptor* d = next_data(true);
  if (d == nullptr || d->op != Op::kChars) {
    if (result_.ok()) result_ = IoResult::Format(kErrLayout);
    return *this;
  }
  // Width 5 into 2 characters keeps the last two, ABCDE giving DE; width 2 into 5 stores AB and
  // three blanks.
  int w = d->width == 0 ? n : d->width;
  if (w > n) {
    column_ += static_cast<std::size_t>(w - n);
    for (int i = 0; i < n; ++i) item[i] = column();
  } else {
    for (int i = 0; i < w; ++i) item[i] = column();
    std::memset(item + w, ' ', static_cast<std::size_t>(n - w));
  }
  return *this;
}

ReadTransfer& ReadTransfer::list(unsigned char* elements, int count) {
  for (int i = 0; i < count && result_.ok(); ++i) chars(reinterpret_cast<char*>(elements + i), 1);
  return *this;
}

IoResult ReadTransfer::end() {
  // A slash still ahead reads another record here, so end() can return the end of the data
  // although every item was filled.
  next_data(false);
  return result_;
}

IoResult parse_integer_field(std::string_view text, int width, std::int32_t& value) {
  std::size_t i = 0;
  std::int64_t v = 0;
  // Columns past the end of text are blanks and so count as zeros: "12" with width 4 gives 1200.
  IoResult r = integer_field(
      width, [&] { return i < text.size() ? text[i++] : (++i, ' '); }, v);
  if (r.ok()) value = static_cast<std::int32_t>(v);
  return r;
}

}  // namespace mv5::recio
