// One draw of each kind, CIPREC on an 80-character record, and a coded record written and read,
// through the straightforward routines. Each benchmark counts characters (or draws) as items, so
// that the rates compare directly with the whole-program figures of compare.sh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cipher/fast_cipher.h"
#include "cipher/fast_selector.h"
#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "files/coded_file.h"
#include "files/coded_record.h"
#include "files/plain_text.h"
#include "recio/transfer.h"

namespace {

using namespace mv5;

// Keys that never meet a reset, so that no notice is written while timing.
cipher::KeyBank bench_bank() {
  cipher::KeyBank bank;
  const std::int32_t keys[] = {1234567, 7654321, 2020202, 99991, 31415926, 27182818, 14142135};
  for (std::int32_t k : keys) bank.KEYS[++bank.NSIZE] = k;
  return bank;
}

// An 80-character record of words and blanks, as the plain texts of compare.sh hold.
const unsigned char* bench_record() {
  static unsigned char line[kLineSize];
  static bool made = false;
  if (!made) {
    const char* text =
        "the quick brown fox jumps over the lazy dog while seven wizards quietly box a jug";
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, text, 80);
    made = true;
  }
  return line;
}

void BM_DrawReference(benchmark::State& state) {
  cipher::KeyBank bank = bench_bank();
  cipher::NullNoticeSink null;
  std::int16_t KIND = static_cast<std::int16_t>(state.range(0));
  std::int16_t R = 0;
  for (auto _ : state) {
    cipher::RANDJ1(bank, 95, R, KIND, null);
    benchmark::DoNotOptimize(R);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawReference)->Arg(1)->Arg(2)->Arg(3);

// What both record benchmarks work on: the bank, the setup with transposition as range(1) says,
// the state with the kind range(0), and the record.
struct RecordBench {
  explicit RecordBench(const benchmark::State& state) : bank(bench_bank()) {
    setup.TRANSP = state.range(1) != 0 ? 'Y' : 'N';
    cs.KIND = static_cast<std::int16_t>(state.range(0));
    std::memcpy(line, bench_record(), sizeof line);
  }
  cipher::KeyBank bank;
  cipher::NullNoticeSink null;
  cipher::CipherSetup setup;
  cipher::CipherState cs;
  unsigned char line[kLineSize];
};

void BM_CiprecReference(benchmark::State& state) {
  RecordBench b(state);
  for (auto _ : state) {
    // Encoding the same buffer over and over keeps every character within the range.
    cipher::CIPREC(b.line, 80, b.setup, b.cs, b.bank, b.null);
    benchmark::DoNotOptimize(b.line);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CiprecReference)->ArgsProduct({{1, 2, 3}, {0, 1}});

// The fast cipher on the same record. An 80-character record reshuffled on every call makes 160
// draws, so the time per draw is the time per item divided by 2.
void BM_CiprecFast(benchmark::State& state) {
  RecordBench b(state);
  auto fast = std::make_unique<cipher::FastCipher>(b.setup, b.cs, b.bank, b.null);
  for (auto _ : state) {
    fast->transform(b.line, 80);
    benchmark::DoNotOptimize(b.line);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CiprecFast)->ArgsProduct({{1, 2, 3}, {0, 1}});

// The selector draws of a record made ahead (160: an 80-character record that reshuffles).
void BM_SelectorAhead(benchmark::State& state) {
  std::uint32_t seeds[164], positions[164];
  std::uint32_t s = 1234567;
  for (auto _ : state) {
    cipher::fast::select_positions(s, 160, 8, seeds, positions);
    s = seeds[159];
    benchmark::DoNotOptimize(positions);
  }
  state.SetItemsProcessed(state.iterations() * 160);
}
BENCHMARK(BM_SelectorAhead);

// A record sink that keeps only the last record.
class LastRecord final : public recio::RecordSink {
 public:
  [[nodiscard]] recio::IoResult put_record(std::string_view record) override {
    last.assign(record);
    return recio::IoResult::Ok();
  }
  std::string last;
};

// A record source that hands out the same line for ever.
class SameLine final : public recio::RecordSource {
 public:
  explicit SameLine(std::string line) : line_(std::move(line)) {}
  [[nodiscard]] recio::IoResult next_record(std::string_view& record) override {
    record = line_;
    return recio::IoResult::Ok();
  }

 private:
  std::string line_;
};

void BM_CodedWriteReference(benchmark::State& state) {
  LastRecord sink;
  for (auto _ : state) {
    recio::IoResult r = files::write_coded_record(sink, bench_record(), 80);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CodedWriteReference);

void BM_CodedReadReference(benchmark::State& state) {
  SameLine source(" 80" + std::string(reinterpret_cast<const char*>(bench_record()), 80));
  unsigned char line[kLineSize];
  std::int16_t NCHAR = 0;
  for (auto _ : state) {
    recio::IoResult r = files::read_coded_record(source, line, NCHAR);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CodedReadReference);

void BM_PlainReadReference(benchmark::State& state) {
  SameLine source(std::string(reinterpret_cast<const char*>(bench_record()), 60));
  unsigned char line[kLineSize];
  std::int16_t NCHAR = 0;
  for (auto _ : state) {
    recio::IoResult r = files::read_plain_record(source, line, NCHAR);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_PlainReadReference);

void BM_CodedWriteFast(benchmark::State& state) {
  LastRecord sink;
  char room[files::fast::kRecordRoom];
  for (auto _ : state) {
    const int n = files::fast::format_coded(bench_record(), 80, room);
    recio::IoResult r = sink.put_record(std::string_view(room, static_cast<std::size_t>(n)));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CodedWriteFast);

void BM_CodedReadFast(benchmark::State& state) {
  const std::string line = " 80" + std::string(reinterpret_cast<const char*>(bench_record()), 80);
  unsigned char buf[kLineSize];
  std::int16_t NCHAR = 0;
  for (auto _ : state) {
    recio::IoResult r = files::fast::read_coded(line, buf, NCHAR);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CodedReadFast);

void BM_PlainReadFast(benchmark::State& state) {
  const std::string line(reinterpret_cast<const char*>(bench_record()), 60);
  unsigned char buf[kLineSize];
  for (auto _ : state) {
    std::int16_t NCHAR = files::fast::read_plain(line, buf);
    benchmark::DoNotOptimize(NCHAR);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_PlainReadFast);

}  // namespace
