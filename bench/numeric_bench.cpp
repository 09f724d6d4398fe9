// The numeric helpers' fast paths against the C library doing the same work:
// ParseFortranDouble against strtod, the array swaps against memcpy of the
// same bytes, CompareNoCase against strcasecmp.
#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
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

void BM_ParseFortranDouble(benchmark::State& state) {
  const auto& texts = Numbers().withD;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseFortranDouble(texts[i].c_str()));
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_ParseFortranDouble);

void BM_Strtod(benchmark::State& state) {
  const auto& texts = Numbers().withE;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(texts[i].c_str(), nullptr));
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_Strtod);

// The floor: std::from_chars rounds correctly and reads no more than the
// number (D read as e, as for strtod).
void BM_FromChars(benchmark::State& state) {
  const auto& texts = Numbers().withE;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& text = texts[i];
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_FromChars);

constexpr size_t kItems = 1 << 20;

// Page-aligned buffers, so that neither routine gains or loses by where the
// blocks happen to lie (adjacent heap blocks can alias in the caches).
struct PageBuffer {
  explicit PageBuffer(size_t bytes)
      : data(static_cast<unsigned char*>(std::aligned_alloc(4096, bytes))) {
    std::memset(data, 0x5A, bytes);
  }
  ~PageBuffer() { std::free(data); }
  unsigned char* data;
};

void BM_SwapDoubleArray(benchmark::State& state) {
  PageBuffer buffer(kItems * 8);
  for (auto _ : state) {
    SwapDoubleArray(reinterpret_cast<double*>(buffer.data), static_cast<int>(kItems));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SwapDoubleArray);

void BM_SwapInt4Array(benchmark::State& state) {
  PageBuffer buffer(kItems * 4);
  for (auto _ : state) {
    SwapInt4Array(reinterpret_cast<int32_t*>(buffer.data), static_cast<int>(kItems));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SwapInt4Array);

void BM_Memcpy(benchmark::State& state) {
  size_t bytes = kItems * static_cast<size_t>(state.range(0));
  PageBuffer from(bytes), to(bytes);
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

void BM_CompareNoCase(benchmark::State& state) {
  CaseTexts texts(state);
  for (auto _ : state) benchmark::DoNotOptimize(CompareNoCase(texts.textA, texts.textB));
}
BENCHMARK(BM_CompareNoCase)->Apply(CaseArguments);

void BM_Strcasecmp(benchmark::State& state) {
  CaseTexts texts(state);
  for (auto _ : state) benchmark::DoNotOptimize(strcasecmp(texts.textA, texts.textB));
}
BENCHMARK(BM_Strcasecmp)->Apply(CaseArguments);

void BM_CompareNoCasePlain(benchmark::State& state) {
  CaseTexts texts(state);
  for (auto _ : state) benchmark::DoNotOptimize(CompareNoCasePlain(texts.textA, texts.textB));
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
  return 0;
}
