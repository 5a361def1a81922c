// Programming and checking an image on the simulated part through the
// loaded service library, as strflash-host does it: erase, copy_to_flash
// from target RAM and block_crc for each 64 KB block it covers. The image
// size is the benchmark's argument (64 KB, 256 KB and 1 MB). Reports the
// time per image and the host calls the library makes per KB.
#include <benchmark/benchmark.h>

#if __has_include("cli/flash_job.h")

#include <string>
#include <vector>

#include "cli/flash_job.h"
#include "cli/sample_image.h"

namespace {

using namespace strcli;

// A part whose boot bank holds the largest image: 1 MB, the other bank behind it.
strsim::SimConfig large_part() {
  strsim::SimConfig config;
  config.flash.boot_size_code = 5;
  config.flash.nonboot_base = 0x00100000;
  return config;
}

void BM_program_verify(benchmark::State &state) {
  const size_t image_bytes = size_t(state.range(0));
  FlashSession session(large_part());
  std::string error;
  const std::string library = defaultLibraryPath();
  if (library.empty() || !session.start(library, false, &error)) {
    state.SkipWithError(("the flash service did not start: " + error).c_str());
    return;
  }
  const std::vector<uint8_t> image = makeSampleImage(image_bytes);
  uint64_t calls = 0;
  for (auto _ : state) {
    const JobResult result = programAndVerify(session, 0, image, nullptr);
    if (!result.ok) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    calls += result.host_calls;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image_bytes));
  state.counters["host_calls_per_KB"] =
      benchmark::Counter(double(calls) / double(image_bytes / 1024), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_program_verify)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
