// Reading a generated attribute/value configuration file of 1 MB and of
// 10 MB in the same run: blocks, dotted names, strings with escapes, lists,
// numbers, comments, a macro reference and a conditional per block. The
// time per byte should stay the same (linear growth).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "shared/libcxxutil/config/ut_config_reader.h"

namespace {

std::string generated_text(size_t bytes) {
  std::string text = "# generated for the benchmark\n%define MAKER \"bench\"\n";
  char block[1024];
  for (int i = 0; text.size() < bytes; ++i) {
    std::snprintf(block, sizeof block,
                  "chip_%d {\n"
                  "    name = \"chip \\\"%d\\\"\\tfast\"  # a comment\n"
                  "    maker = ${MAKER}\n"
                  "    id = 0x%x; wide = 0x1%08x; small = -%d\n"
                  "    enabled = yes\n"
                  "    files = { \"a%d.bin\", \"b%d.bin\", \\\n"
                  "              \"c%d.bin\" }\n"
                  "%%if %d\n"
                  "    geometry.boot.count = %d\n"
                  "%%endif\n"
                  "    geometry.main { count = 15; size = \"64KB\" }\n"
                  "}\n",
                  i, i, i, i, i, i, i, i, i % 2, i);
    text += block;
  }
  return text;
}

// One file per size, written once and removed at exit.
const std::string &file_of(int megabytes) {
  static std::map<int, std::string> files;
  std::string &path = files[megabytes];
  if (path.empty()) {
    char tmpl[] = "/tmp/zolcfgbenchXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path = tmpl;
    std::string text = generated_text(size_t(megabytes) << 20);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
      cleanup_registered = true;
      std::atexit([] {
        for (auto &entry : files) std::remove(entry.second.c_str());
      });
    }
  }
  return path;
}

void BM_config_read_file(benchmark::State &state) {
  const std::string &path = file_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    UTConfigReader reader("bench", nullptr, false);
    if (!ut_config_read_file(&reader, path.c_str())) state.SkipWithError("the generated file did not read");
    benchmark::DoNotOptimize(reader._first_child);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_config_read_file)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
