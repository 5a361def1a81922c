// Chip databases through the loader, then every chip's geometry through
// the geometry reader. No flash server runs, so the host calls answer 0 and
// the regions go nowhere; what is checked is the reading and the checks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "services/flash/str/chip_database.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_reader.h"

namespace {

// One directory per fuzzing process, removed at exit. Plain arrays: they
// outlive the exit handler, which a static string would not.
char g_dir[64];
char g_file[96];

const char *work_dir() {
  if (!g_dir[0]) {
    std::snprintf(g_dir, sizeof g_dir, "/tmp/zolchipdbXXXXXX");
    if (!mkdtemp(g_dir)) std::snprintf(g_dir, sizeof g_dir, "/tmp");
    std::snprintf(g_file, sizeof g_file, "%s/chips.cfg", g_dir);
    std::atexit([] {
      std::remove(g_file);
      rmdir(g_dir);
    });
  }
  return g_dir;
}

void walk_chips(UTConfigNode *node, int depth) {
  for (UTConfigNode *c = ut_config_first_child(node, false); c; c = ut_config_next_sibling(c, false)) {
    uint8_t ok = 2;
    GeometryReader(c, 1, &ok, 256);
    if (depth < 2) walk_chips(c, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  const char *dir = work_dir();
  FILE *f = std::fopen(g_file, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ChipDatabaseLoader("chips.cfg", dir, nullptr, "/nonexistent");
  walk_chips(chip_database_reader, 0);
  delete chip_database_reader;
  chip_database_reader = nullptr;
  return 0;
}
