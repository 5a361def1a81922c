// The library's sorts beside the C library's qsort and the standard stable
// sort on the same arrays of 32-bit integers through a comparison function,
// so the cost of the explicit-stack quicksort shows against common baselines.
#include "shared/gen_sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The fixed seed gives every benchmark the same array for a given n. The modulus keeps values in
// 0..n/4, so n = 64 draws from 17 values and equal keys are common; the + 1 keeps the divisor
// above zero when n is below 4.
std::vector<int> input(size_t n) {
  std::vector<int> v(n);
  std::mt19937 rng(11);
  for (int &x : v) x = static_cast<int>(rng() % (n / 4 + 1));
  return v;
}

int compare_ints(void *, const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  // The second comparison yields 0 or 1, so the result is -1, 0 or 1. Subtracting instead could
  // overflow for distant values.
  return x < y ? -1 : x > y;
}
int compare_ints_c(const void *a, const void *b) { return compare_ints(nullptr, a, b); }

template <class Sort>
void run(benchmark::State &state, Sort sort) {
  const std::vector<int> base = input(static_cast<size_t>(state.range(0)));
  std::vector<int> v;
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting leaves v ordered, so each iteration starts again from the unsorted base; the copy is
    // made while the clock is stopped.
    v = base;
    state.ResumeTiming();
    sort(v);
    // Makes the compiler treat the sorted array as observed memory, so its stores are not dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_gen_sort(benchmark::State &state) {
  run(state, [](std::vector<int> &v) {
    gen_sort(nullptr, v.data(), v.size(), sizeof(int), compare_ints, nullptr);
  });
}
void BM_qsort(benchmark::State &state) {
  run(state, [](std::vector<int> &v) { qsort(v.data(), v.size(), sizeof(int), compare_ints_c); });
}
void BM_gen_stable_sort(benchmark::State &state) {
  run(state, [](std::vector<int> &v) {
    gen_stable_sort(nullptr, v.data(), v.size(), sizeof(int), compare_ints, nullptr);
  });
}
void BM_std_stable_sort(benchmark::State &state) {
  run(state, [](std::vector<int> &v) {
    // The three-way result becomes the strict less-than that the standard algorithm requires.
    std::stable_sort(v.begin(), v.end(), [](int a, int b) { return compare_ints(nullptr, &a, &b) < 0; });
  });
}

}  // namespace

BENCHMARK(BM_gen_sort)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(BM_qsort)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(BM_gen_stable_sort)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(BM_std_stable_sort)->Arg(64)->Arg(4096)->Arg(1 << 18);
