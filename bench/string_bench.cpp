// Costs of the string layer's scanning functions on long inputs: glob
// matching against patterns with many stars, folded search, and cutting a
// long multibyte string near a byte limit with and without the short scan.
#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

#include "shared/gen_hash.h"
#include "shared/gen_locale.h"
#include "shared/gen_string.h"

namespace {

void BM_globmatch_many_stars(benchmark::State &state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  const char *pattern = "*a*a*a*a*a*a*a*a*b";
  for (auto _ : state)
    benchmark::DoNotOptimize(gen_globmatch(pattern, text.data(), static_cast<int64_t>(text.size()), 0));
}
BENCHMARK(BM_globmatch_many_stars)->Arg(64)->Arg(1024)->Arg(16384);

void BM_strcasestr(benchmark::State &state) {
  std::string text(static_cast<size_t>(state.range(0)), 'x');
  text += "NeEdLe";
  for (auto _ : state) benchmark::DoNotOptimize(gen_strcasestr(text.c_str(), "needle"));
}
BENCHMARK(BM_strcasestr)->Arg(1024)->Arg(65536);

std::string utf8_text(size_t chars) {
  std::string s;
  for (size_t i = 0; i < chars; ++i) s += (i % 3) ? "a" : "\xC3\xA9";
  return s;
}

// The pointer form may start its scan next to the limit.
void BM_mbfit_near_limit(benchmark::State &state) {
  gen_setlocale(LC_ALL, "C.UTF-8");
  const std::string s = utf8_text(static_cast<size_t>(state.range(0)));
  const int n = static_cast<int>(s.size()) - 7;
  for (auto _ : state) benchmark::DoNotOptimize(gen_mbfit_pos(s.c_str(), n));
}
BENCHMARK(BM_mbfit_near_limit)->Arg(1024)->Arg(65536);

// Counting characters always scans from the start.
void BM_mbfit_count(benchmark::State &state) {
  gen_setlocale(LC_ALL, "C.UTF-8");
  const std::string s = utf8_text(static_cast<size_t>(state.range(0)));
  const int n = static_cast<int>(s.size()) - 7;
  for (auto _ : state) benchmark::DoNotOptimize(gen_mbfit_count(s.c_str(), n));
}
BENCHMARK(BM_mbfit_count)->Arg(1024)->Arg(65536);

void BM_strhash(benchmark::State &state) {
  const std::string key(static_cast<size_t>(state.range(0)), 'k');
  for (auto _ : state) benchmark::DoNotOptimize(gen_strhash(key.data(), static_cast<int64_t>(key.size())));
}
BENCHMARK(BM_strhash)->Arg(8)->Arg(4096);

}  // namespace
