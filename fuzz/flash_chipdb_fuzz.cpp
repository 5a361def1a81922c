// Chip databases through the loader, then every chip's geometry through
// the geometry reader. No flash server runs, so the host calls answer 0 and
// the regions go nowhere; what is checked is the reading and the checks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "services/flash/str/chip_database.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_config_reader.h"

namespace {

// One directory per fuzzing process, removed at exit.
const std::string &work_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/zolchipdbXXXXXX";
    const char *made = mkdtemp(tmpl);
    std::string d = made ? made : "/tmp";
    std::atexit([] {
      std::remove((work_dir() + "/chips.cfg").c_str());
      rmdir(work_dir().c_str());
    });
    return d;
  }();
  return dir;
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
  std::string path = work_dir() + "/chips.cfg";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ChipDatabaseLoader("chips.cfg", work_dir().c_str(), nullptr, "/nonexistent");
  walk_chips(chip_database_reader, 0);
  delete chip_database_reader;
  chip_database_reader = nullptr;
  return 0;
}
