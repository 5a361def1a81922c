// The library's printf engine next to the C library's snprintf on the same
// formats: integers, strings and the floating conversions, into a bounded buffer.
#include "shared/gen_format.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

char g_buffer[256];

// `%5u` pads 42 to "   42", `%#x` adds the prefix for "0xbeef", and -9876543210 does not fit in 32
// bits, so the 64-bit path runs too.
void BM_gen_integers(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        gen_snprintf(g_buffer, sizeof g_buffer, "%d %5u %#x %lld", 123456, 42u, 0xbeefu, int64_t{-9876543210}));
  }
}

void BM_libc_integers(benchmark::State &state) {
  for (auto _ : state) {
    // The `LL` suffix matches `%lld` exactly, as `int64_t` is plain `long` on some platforms.
    benchmark::DoNotOptimize(
        std::snprintf(g_buffer, sizeof g_buffer, "%d %5u %#x %lld", 123456, 42u, 0xbeefu, -9876543210LL));
  }
}

// Covers padding and cutting: "bank0" is filled to twelve columns on the right, and the precision
// cuts "abcdef" to "abc".
void BM_gen_strings(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(gen_snprintf(g_buffer, sizeof g_buffer, "%s: %-12s|%.3s", "flash", "bank0", "abcdef"));
  }
}

void BM_libc_strings(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%s: %-12s|%.3s", "flash", "bank0", "abcdef"));
  }
}

// One value for each conversion: `%e` gets a tiny exponent, and `%g` keeps six significant digits,
// so 123456.5 loses its fraction.
void BM_gen_floats(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(gen_snprintf(g_buffer, sizeof g_buffer, "%f %e %g %a", 3.14159, 1e-300, 123456.5, 0.1));
  }
}

void BM_libc_floats(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%f %e %g %a", 3.14159, 1e-300, 123456.5, 0.1));
  }
}

}  // namespace

// Registered in pairs, so each result stands beside its C library counterpart.
BENCHMARK(BM_gen_integers);
BENCHMARK(BM_libc_integers);
BENCHMARK(BM_gen_strings);
BENCHMARK(BM_libc_strings);
BENCHMARK(BM_gen_floats);
BENCHMARK(BM_libc_floats);
