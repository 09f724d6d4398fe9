// The numeric helpers' fast paths against the C library doing the same work:
// ParseFortranDouble against strtod, the array swaps against memcpy of the
// same bytes, CompareNoCase against strcasecmp; each result checked against
// the plain loop's or the C library's before it is timed.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "bench/result_check.h"
#include "misc/misc.h"
#include "tests/oracles/reference_loops.h"

namespace {

// Numbers as Fortran writes them with D25.17: from the Fortran writer of the
// tests when it was built, otherwise in the same form from printf.
struct FortranNumbers {
  std::vector<std::string> withD;  // as written
  std::vector<std::string> withE;  // D read as e, for strtod
  FortranNumbers() {
#ifdef FORTRAN_WRITER
    if (FILE* pipe = popen(FORTRAN_WRITER " 4096", "r")) {
      char hex[32], d25[64];
      while (std::fscanf(pipe, "%31s %63s %*s %*s", hex, d25) == 2) withD.push_back(d25);
      pclose(pipe);
    }
#endif
    std::mt19937_64 random(5);
    while (withD.size() < 4096) {
      double value =
          std::ldexp(1.0 + (random() >> 11) * 0x1p-53, static_cast<int>(random() % 600) - 300);
      char text[64];
      std::snprintf(text, sizeof text, "%.17E", value);
      *std::strchr(text, 'E') = 'D';
      withD.push_back(text);
    }
    for (std::string text : withD) {
      for (char& c : text) {
        if (c == 'D') c = 'e';
      }
      withE.push_back(text);
    }
  }
};

const FortranNumbers& Numbers() {
  static const FortranNumbers numbers;
  return numbers;
}

// The three readers of the numbers, each on the form it reads.
double ByFortranReader(const FortranNumbers& numbers, size_t i) {
  return ParseFortranDouble(numbers.withD[i].c_str());
}

double ByStrtod(const FortranNumbers& numbers, size_t i) {
  return std::strtod(numbers.withE[i].c_str(), nullptr);
}

// std::from_chars rounds correctly and reads no more than the number.
double ByFromChars(const FortranNumbers& numbers, size_t i) {
  const std::string& text = numbers.withE[i];
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Times kRead over the numbers, once it has given kReference's value, bit
// for bit, for every one of them.
template <double (*kRead)(const FortranNumbers&, size_t),
          double (*kReference)(const FortranNumbers&, size_t)>
void TimeReading(benchmark::State& state, const char* what) {
  const FortranNumbers& numbers = Numbers();
  for (size_t i = 0; i < numbers.withD.size(); ++i) {
    if (!ResultMatches(state, Bits(kRead(numbers, i)) == Bits(kReference(numbers, i)), what,
                       numbers.withD[i])) {
      return;
    }
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kRead(numbers, i));
    i = (i + 1) % numbers.withD.size();
  }
}

void BM_ParseFortranDouble(benchmark::State& state) {
  TimeReading<ByFortranReader, ByStrtod>(state, "ParseFortranDouble differs from strtod");
}
BENCHMARK(BM_ParseFortranDouble);

void BM_Strtod(benchmark::State& state) {
  TimeReading<ByStrtod, ByFromChars>(state, "strtod differs from std::from_chars");
}
BENCHMARK(BM_Strtod);

// The floor (D read as e, as for strtod).
void BM_FromChars(benchmark::State& state) {
  TimeReading<ByFromChars, ByStrtod>(state, "std::from_chars differs from strtod");
}
BENCHMARK(BM_FromChars);

constexpr size_t kItems = 1 << 20;

// Page-aligned buffers, so that neither routine gains or loses by where the
// blocks happen to lie (adjacent heap blocks can alias in the caches).
struct PageBuffer {
  explicit PageBuffer(size_t bytes)
      : data(static_cast<unsigned char*>(std::aligned_alloc(4096, bytes))) {
    // Bytes that differ within every item, so that a wrong order shows.
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 4096);
  }
  ~PageBuffer() { std::free(data); }
  unsigned char* data;
};

// Times kSwap over the items, once it has left them as the plain loop
// leaves a copy.
template <typename Item, void (*kSwap)(Item*, int), void (*kPlain)(Item*, int)>
void TimeSwap(benchmark::State& state, const char* what) {
  const size_t bytes = kItems * sizeof(Item);
  PageBuffer buffer(bytes), plain(bytes);
  std::memcpy(plain.data, buffer.data, bytes);
  kSwap(reinterpret_cast<Item*>(buffer.data), static_cast<int>(kItems));
  kPlain(reinterpret_cast<Item*>(plain.data), static_cast<int>(kItems));
  if (!ResultMatches(state, std::memcmp(buffer.data, plain.data, bytes) == 0, what)) return;
  for (auto _ : state) {
    kSwap(reinterpret_cast<Item*>(buffer.data), static_cast<int>(kItems));
    benchmark::ClobberMemory();
  }
}

void BM_SwapDoubleArray(benchmark::State& state) {
  TimeSwap<double, SwapDoubleArray, SwapDoubleArrayPlain>(
      state, "SwapDoubleArray differs from the byte loop");
}
BENCHMARK(BM_SwapDoubleArray);

void BM_SwapInt4Array(benchmark::State& state) {
  TimeSwap<int32_t, SwapInt4Array, SwapInt4ArrayPlain>(state,
                                                       "SwapInt4Array differs from the byte loop");
}
BENCHMARK(BM_SwapInt4Array);

void BM_Memcpy(benchmark::State& state) {
  size_t bytes = kItems * static_cast<size_t>(state.range(0));
  PageBuffer from(bytes), to(bytes);
  std::memset(to.data, 0, bytes);
  std::memcpy(to.data, from.data, bytes);
  if (!ResultMatches(state, std::equal(from.data, from.data + bytes, to.data),
                     "memcpy left other bytes")) {
    return;
  }
  for (auto _ : state) {
    std::memcpy(to.data, from.data, bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Arg(8)->Arg(4);

// Two texts that differ only in case, compared to their ends, or up to
// a difference: length characters starting offsetA and offsetB bytes into
// page-aligned buffers; with a fourth argument d above 0, the texts differ
// at their d-th byte.
struct CaseTexts {
  explicit CaseTexts(const benchmark::State& state)
      : a(4096 * 3),
        b(4096 * 3),
        textA(reinterpret_cast<char*>(a.data) + state.range(1)),
        textB(reinterpret_cast<char*>(b.data) + state.range(2)) {
    const size_t length = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < length; ++i) {
      textA[i] = static_cast<char>('a' + i % 26);
      textB[i] = static_cast<char>('A' + i % 26);
    }
    textA[length] = textB[length] = 0;
    if (state.range(3) > 0) textB[state.range(3) - 1] = '_';
  }
  PageBuffer a, b;
  char* textA;
  char* textB;
};

// Short and long texts, page-aligned and at odd offsets (different ones, so
// that the two texts reach their page ends at different points), and long
// texts that differ early.
const int64_t kCaseLengths[] = {8, 16, 32, 64, 128, 256, 1024, 4096};
const int64_t kCaseOffsets[][2] = {{0, 0}, {5, 37}};

void CaseArguments(benchmark::internal::Benchmark* benchmark) {
  for (const auto& offsets : kCaseOffsets) {
    for (int64_t length : kCaseLengths) benchmark->Args({length, offsets[0], offsets[1], 0});
    benchmark->Args({4096, offsets[0], offsets[1], 4});
  }
  benchmark->Args({4096, 5, 5, 0})->Args({4096, 37, 37, 0});
}

int Sign(int value) { return (value > 0) - (value < 0); }

// Times kCompare on the texts, once its result has had the sign of
// kReference's.
template <int (*kCompare)(const char*, const char*), int (*kReference)(const char*, const char*)>
void TimeComparison(benchmark::State& state, const char* what) {
  CaseTexts texts(state);
  if (!ResultMatches(
          state,
          Sign(kCompare(texts.textA, texts.textB)) == Sign(kReference(texts.textA, texts.textB)),
          what)) {
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(kCompare(texts.textA, texts.textB));
}

void BM_CompareNoCase(benchmark::State& state) {
  TimeComparison<CompareNoCase, CompareNoCasePlain>(state,
                                                    "CompareNoCase differs from the byte loop");
}
BENCHMARK(BM_CompareNoCase)->Apply(CaseArguments);

void BM_Strcasecmp(benchmark::State& state) {
  TimeComparison<strcasecmp, CompareNoCasePlain>(state, "strcasecmp differs from the byte loop");
}
BENCHMARK(BM_Strcasecmp)->Apply(CaseArguments);

void BM_CompareNoCasePlain(benchmark::State& state) {
  TimeComparison<CompareNoCasePlain, strcasecmp>(state, "the byte loop differs from strcasecmp");
}
BENCHMARK(BM_CompareNoCasePlain)->Args({4096, 0, 0, 0});

// The benchmark's argument part of its name.
std::string CaseName(int64_t length, int64_t offsetA, int64_t offsetB, int64_t differAt) {
  return std::to_string(length) + "/" + std::to_string(offsetA) + "/" + std::to_string(offsetB) +
         "/" + std::to_string(differAt);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("BM_ParseFortranDouble", "BM_Strtod", "0.4x");
  reporter.PrintRatio("BM_ParseFortranDouble", "BM_FromChars", "1.5x");
  reporter.PrintRatio("BM_SwapDoubleArray", "BM_Memcpy/8", "1.0x");
  reporter.PrintRatio("BM_SwapInt4Array", "BM_Memcpy/4", "1.0x");
  // Every comparison at most as slow as glibc's; page-aligned long texts
  // well ahead of it.
  std::vector<std::string> cases;
  for (const auto& offsets : kCaseOffsets) {
    for (int64_t length : kCaseLengths) {
      cases.push_back(CaseName(length, offsets[0], offsets[1], 0));
    }
    cases.push_back(CaseName(4096, offsets[0], offsets[1], 4));
  }
  cases.push_back(CaseName(4096, 5, 5, 0));
  cases.push_back(CaseName(4096, 37, 37, 0));
  for (const std::string& texts : cases) {
    reporter.PrintRatio("BM_CompareNoCase/" + texts, "BM_Strcasecmp/" + texts,
                        texts == "4096/0/0/0" ? "0.85x" : "1.0x");
  }
  reporter.PrintRatio("BM_CompareNoCasePlain/4096/0/0/0", "BM_Strcasecmp/4096/0/0/0");
  return ResultCheckFailed() ? 1 : 0;
}
