// Attribute/value configuration files through the whole reader: the first
// byte picks the reader's options, the rest is the file and its includes;
// the tree that was read is then written in both styles.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "config_fuzz_support.h"
#include "fuzz_support.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_reader.h"

namespace {

// The written text grows with the depth of what is written: block style
// indents every line by its depth and dotted style repeats every path, so a
// tree nesting tens of thousands of blocks (a few KB of file that includes
// itself) writes gigabytes by design. Such trees are read but not written.
constexpr size_t kMostLevelsWritten = size_t(1) << 24;

// The sum over nodes and attributes of the depth they stand at.
size_t levels_written(UTConfigNode *top) {
  size_t total = 0, depth = 0;
  UTConfigNode *n = top;
  for (;;) {
    total += depth * (1 + n->_attr_count);
    if (n->_first_child) {
      n = n->_first_child;
      ++depth;
      continue;
    }
    while (n != top && !n->_next) {
      n = n->_parent;
      --depth;
    }
    if (n == top) return total;
    n = n->_next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  if (size < 1) return 0;
  uint8_t options = data[0];
  MemoryFiles files(data + 1, size - 1);
  UTConfigReader reader("fuzz", files.newHooks(), true);
  ut_config_set_raw_strings(&reader, options & 1);
  ut_config_set_size_suffixes(&reader, options & 2);
  ut_config_set_int_lists(&reader, options & 4);
  ut_config_set_export_macros(&reader, options & 8);
  ut_config_set_keep_going(&reader, options & 16);
  ut_config_read_file(&reader, "main.cfg");
  if (options & 32) ut_config_read_file(&reader, "a.cfg");
  if (levels_written(&reader) > kMostLevelsWritten) return 0;
  for (bool dotted : {false, true}) {
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    if (!out) continue;
    ut_config_write(&reader, out, nullptr, dotted, nullptr);
    std::fclose(out);
    std::free(buffer);
  }
  return 0;
}
