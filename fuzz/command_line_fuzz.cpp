// Command lines come from configuration files and from people: the
// splitter, the reading of a child's words, the quote conversion, the "cd"
// prefix and program-word preparation and the quoted line of a vector must
// take any text, and a vector that the quoted line carries reads back as it
// is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/tests/ut_argv_carried.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/process/ut_cmdline.h"
#include "shared/libcxxutil/process/ut_process.h"
#include "shared/libcxxutil/ut_stringlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *line = text.c_str();  // stops at the first NUL, as every caller's text does

  for (int mode = 0; mode < 4; ++mode) {
    int count = -1;
    char **argv = ut_split_command_line(line, count, mode & 1, mode & 2);
    if (count < 0 || argv[count] != nullptr) abort();
    for (int i = 0; i < count; ++i)
      if (strlen(argv[i]) > strlen(line) + 1) abort();  // one '-' at most is added
    if (count > 0) {
      char *quoted = ut_argv_command_line(argv, mode & 1);
      std::vector<std::string> words(argv, argv + count);
      if (ut_argv_carried(words, mode & 1)) {
        int back_count = -1;
        char **back = ut_command_line_argv(quoted, back_count, false);
        if (std::vector<std::string>(back, back + back_count) != words) abort();
        ut_free_argv(back);
      }
      gen_free_hook(quoted);
    }
    ut_free_argv(argv);
  }

  for (bool single_quotes : {false, true}) {
    int count = -1;
    char **argv = ut_command_line_argv(line, count, single_quotes);
    if (count < 0 || argv[count] != nullptr) abort();
    // The quote conversion adds a byte at most for every byte it reads.
    for (int i = 0; i < count; ++i)
      if (strlen(argv[i]) > 2 * strlen(line)) abort();
    ut_free_argv(argv);
  }
  delete ut_split_command_list(line, false);

  char *converted = ut_quote_command_line(line);
  if (strlen(converted) < strlen(line) || strlen(converted) > 2 * strlen(line)) abort();
  gen_free_hook(converted);

  char *dir = nullptr;
  char *prepared = nullptr;
  if (ut_prepare_command_line(line, &dir, &prepared) == (prepared == nullptr)) abort();
  gen_free_hook(dir);
  gen_free_hook(prepared);
  return 0;
}
