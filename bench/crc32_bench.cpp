// Throughput of the flash service's CRC-32 next to zlib's, over the same
// buffers, so a regression against the common baseline shows at once.
#include "services/flash/str/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

const std::vector<uint8_t> &bench_data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(1 << 20);
    std::mt19937 rng(7);
    for (auto &b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

void BM_crc32_update(benchmark::State &state) {
  const auto &data = bench_data();
  const int32_t n = static_cast<int32_t>(state.range(0));
  if (~crc32_update(0xFFFFFFFFu, data.data(), n) != crc32(0, data.data(), uInt(n))) {
    state.SkipWithError("result differs from zlib");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(crc32_update(0xFFFFFFFFu, data.data(), n));
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_zlib_crc32(benchmark::State &state) {
  const auto &data = bench_data();
  const uInt n = static_cast<uInt>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), n));
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_crc32_update)->Arg(64)->Arg(2048)->Arg(8192)->Arg(1 << 20);
BENCHMARK(BM_zlib_crc32)->Arg(64)->Arg(2048)->Arg(8192)->Arg(1 << 20);
