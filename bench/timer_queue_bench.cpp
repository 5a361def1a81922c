// The event loop's timer queue with 10,000 timers: queueing and removal,
// and timer passes where none, some or all of the timers are due.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/ut_system.h"

namespace {

constexpr int kTimers = 10000;

int64_t g_now;
int64_t bench_ticks() { return g_now; }

struct BenchTimer : TimerListener {
  void expired(int) override { ++fired; }
  uint64_t fired = 0;
};

// Intervals spread over 1..100 ms in a scattered order.
int interval_of(int i) { return 1 + (i * 37) % 100; }

void BM_AddThenRemoveAll(benchmark::State &state) {
  ut_tick_source = bench_ticks;
  std::vector<BenchTimer> timers(kTimers);
  for (auto _ : state) {
    IdleNotifier loop;
    for (int i = 0; i < kTimers; ++i) loop.addTimer(&timers[i], interval_of(i));
    for (int i = kTimers - 1; i >= 0; --i) loop.removeTimer(&timers[i]);
  }
  state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_AddThenRemoveAll)->Unit(benchmark::kMillisecond);

void BM_PassNothingDue(benchmark::State &state) {
  ut_tick_source = bench_ticks;
  std::vector<BenchTimer> timers(kTimers);
  IdleNotifier loop;
  for (int i = 0; i < kTimers; ++i) loop.addTimer(&timers[i], 1000 + i);
  for (auto _ : state) loop.notifyTimers(false);
}
BENCHMARK(BM_PassNothingDue);

// One pass per simulated millisecond: about one timer in fifty is due.
void BM_PassSomeDue(benchmark::State &state) {
  ut_tick_source = bench_ticks;
  std::vector<BenchTimer> timers(kTimers);
  IdleNotifier loop;
  for (int i = 0; i < kTimers; ++i) loop.addTimer(&timers[i], interval_of(i));
  for (auto _ : state) {
    ++g_now;
    loop.notifyTimers(false);
  }
  uint64_t fired = 0;
  for (const BenchTimer &t : timers) fired += t.fired;
  state.SetItemsProcessed(static_cast<int64_t>(fired));
}
BENCHMARK(BM_PassSomeDue)->Unit(benchmark::kMicrosecond);

// Every timer has interval 0: each pass pops, re-arms and fires all of them.
void BM_PassAllDue(benchmark::State &state) {
  ut_tick_source = bench_ticks;
  std::vector<BenchTimer> timers(kTimers);
  IdleNotifier loop;
  for (int i = 0; i < kTimers; ++i) loop.addTimer(&timers[i], 0);
  for (auto _ : state) loop.notifyTimers(false);
  state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_PassAllDue)->Unit(benchmark::kMicrosecond);

}  // namespace
