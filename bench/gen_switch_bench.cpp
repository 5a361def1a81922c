// Cost of asking a named switch once start-up is done (a flag store and a
// byte load) and of finding one by name in the table.
#include "shared/gen_switch.h"

#include <benchmark/benchmark.h>

namespace {

ZOL_KSWITCH(BenchSwitch, "BenchSwitch", 1);

void start_up() {
  static bool done = [] {
    int argc = 1;
    char prog[] = "gen_switch_bench";
    char *argv[] = {prog, nullptr};
    gen_switch_scan_options(&argc, argv);
    return true;
  }();
  (void)done;
}

void BM_switch_get(benchmark::State &state) {
  start_up();
  for (auto _ : state) benchmark::DoNotOptimize(gen_switch_get(&BenchSwitch));
}

void BM_switch_find(benchmark::State &state) {
  start_up();
  for (auto _ : state) benchmark::DoNotOptimize(gen_switch_find("benchswitch"));
}

}  // namespace

BENCHMARK(BM_switch_get);
BENCHMARK(BM_switch_find);
