// The splay set beside the standard ordered set: random inserts and
// lookups, and the repeated lookup of one key that the splay makes cheap.
#include "shared/libcxxutil/ut_splayset.h"

#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <vector>

namespace {

// The seed is fixed, so both containers get the same keys in the same order. The whole 32-bit
// range is used, so some keys are negative, and a repeated draw would leave a set with fewer than
// n elements.
std::vector<int> keys(size_t n) {
  std::vector<int> v(n);
  std::mt19937 rng(5);
  for (int &k : v) k = static_cast<int>(rng());
  return v;
}

void BM_splay_insert_find(benchmark::State &state) {
  const std::vector<int> k = keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The set lives inside the loop, so its construction and destruction are timed along with the
    // inserts and lookups.
    UTSplaySet<int> set;
    for (int x : k) set.insert(x);
    for (int x : k) benchmark::DoNotOptimize(set.find(x));
  }
  // Each key counts twice, once for its insert and once for its lookup.
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_std_set_insert_find(benchmark::State &state) {
  const std::vector<int> k = keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::set<int> set;
    for (int x : k) set.insert(x);
    for (int x : k) benchmark::DoNotOptimize(set.find(x));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_splay_same_key(benchmark::State &state) {
  const std::vector<int> k = keys(1 << 14);
  UTSplaySet<int> set;
  for (int x : k) set.insert(x);
  // The set outlives the iterations, so the first lookup can bring the key to the root and later
  // ones find it there.
  for (auto _ : state) benchmark::DoNotOptimize(set.find(k[77]));
}

void BM_std_set_same_key(benchmark::State &state) {
  const std::vector<int> k = keys(1 << 14);
  std::set<int> set(k.begin(), k.end());
  // Lookups leave this tree unchanged, so every iteration walks the same path from the root.
  for (auto _ : state) benchmark::DoNotOptimize(set.find(k[77]));
}

}  // namespace

BENCHMARK(BM_splay_insert_find)->Arg(64)->Arg(4096)->Arg(1 << 16);
BENCHMARK(BM_std_set_insert_find)->Arg(64)->Arg(4096)->Arg(1 << 16);
BENCHMARK(BM_splay_same_key);
BENCHMARK(BM_std_set_same_key);
