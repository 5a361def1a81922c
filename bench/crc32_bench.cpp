// Throughput of the flash service's CRC-32 next to zlib's over the same
// buffers, from one cache line to far beyond the caches, so a regression
// against the common baseline shows at once. At 256 MB both are bound by
// memory; a plain read loop over the same buffer gives that bound.
#include "services/flash/str/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kLargest = size_t(256) << 20;

// One buffer for every size, filled once; random, so that no path can
// profit from a pattern.
const uint8_t *bench_data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kLargest);
    std::mt19937_64 rng(7);
    for (size_t i = 0; i < d.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(&d[i], &v, 8);
    }
    return d;
  }();
  return data.data();
}

void BM_crc32_update(benchmark::State &state) {
  const uint8_t *data = bench_data();
  const int32_t n = static_cast<int32_t>(state.range(0));
  if (~crc32_update(0xFFFFFFFFu, data, n) != crc32(0, data, uInt(n))) {
    state.SkipWithError("result differs from zlib");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(crc32_update(0xFFFFFFFFu, data, n));
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_zlib_crc32(benchmark::State &state) {
  const uint8_t *data = bench_data();
  const uInt n = static_cast<uInt>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data, n));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Reads every byte once with the widest loads the machine has, and does
// nothing else with them: the rate at which memory delivers the buffer.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint64_t read_all_avx2(const uint8_t *p, size_t n) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  for (size_t i = 0; i + 128 <= n; i += 128) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 32)));
    c = _mm256_or_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 64)));
    d = _mm256_or_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 96)));
  }
  const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  return uint64_t(_mm256_extract_epi64(all, 0) | _mm256_extract_epi64(all, 3));
}
#endif

uint64_t read_all_words(const uint8_t *p, size_t n) {
  uint64_t a = 0, b = 0;
  for (size_t i = 0; i + 16 <= n; i += 16) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, p + i + 8, 8);
    a |= x;
    b |= y;
  }
  return a | b;
}

void BM_memory_read(benchmark::State &state) {
  const uint8_t *data = bench_data();
  const size_t n = static_cast<size_t>(state.range(0));
#if defined(__x86_64__) || defined(__i386__)
  const bool wide = __builtin_cpu_supports("avx2");
#else
  const bool wide = false;
#endif
  for (auto _ : state) {
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
      benchmark::DoNotOptimize(read_all_avx2(data, n));
      continue;
    }
#endif
    benchmark::DoNotOptimize(read_all_words(data, n));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Each way of computing the register on its own, where the machine has it.
void BM_crc32_path(benchmark::State &state) {
  const Crc32Path path = static_cast<Crc32Path>(state.range(0));
  if (!crc32_path_available(path)) {
    state.SkipWithError("the machine lacks this path");
    return;
  }
  const uint8_t *data = bench_data();
  const int32_t n = static_cast<int32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(crc32_update_path(path, 0xFFFFFFFFu, data, n));
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void sizes(benchmark::internal::Benchmark *b) {
  for (int64_t n : {int64_t(64), int64_t(1) << 10, int64_t(64) << 10, int64_t(1) << 20, int64_t(kLargest)}) b->Arg(n);
}

void path_sizes(benchmark::internal::Benchmark *b) {
  for (int path : {CRC32_PATH_SLICE8, CRC32_PATH_FOLD128, CRC32_PATH_FOLD256})
    for (int64_t n : {int64_t(64), int64_t(1) << 10, int64_t(1) << 20}) b->Args({path, n});
}

}  // namespace

BENCHMARK(BM_crc32_update)->Apply(sizes);
BENCHMARK(BM_zlib_crc32)->Apply(sizes);
BENCHMARK(BM_memory_read)->Arg(int64_t(kLargest));
BENCHMARK(BM_crc32_path)->Apply(path_sizes);
