// Programming and checking a 256 KB image on the simulated part through the
// loaded service library, as strflash-host does it: erase, copy_to_flash
// from target RAM and block_crc for each of the four 64 KB blocks. Reports
// the time per image and the host calls the library makes per KB.
#include <benchmark/benchmark.h>

#if __has_include("cli/flash_job.h")

#include <string>
#include <vector>

#include "cli/flash_job.h"
#include "cli/sample_image.h"

namespace {

using namespace strcli;

constexpr size_t kImageBytes = 256 * 1024;

void BM_program_verify_256k(benchmark::State &state) {
  FlashSession session;
  std::string error;
  const std::string library = defaultLibraryPath();
  if (library.empty() || !session.start(library, false, &error)) {
    state.SkipWithError(("the flash service did not start: " + error).c_str());
    return;
  }
  const std::vector<uint8_t> image = makeSampleImage(kImageBytes);
  uint64_t calls = 0;
  for (auto _ : state) {
    const JobResult result = programAndVerify(session, 0, image, nullptr);
    if (!result.ok) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    calls += result.host_calls;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
  state.counters["host_calls_per_KB"] =
      benchmark::Counter(double(calls) / double(kImageBytes / 1024), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_program_verify_256k)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
