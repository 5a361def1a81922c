// The command line of strflash-host: what to program where, the simulated
// part's bank geometry, and the sample image it can write. Parsing is driven
// by one table of options that also produces the help text.
#pragma once

#include <cstdint>
#include <string>

namespace strcli {

// Sizes of the sample image when --make-sample gives none.
constexpr uint64_t CLI_SAMPLE_DEFAULT_BYTES = 256 * 1024;
constexpr uint64_t CLI_SAMPLE_MAX_BYTES = 16 * 1024 * 1024;

struct CliOptions {
  std::string image;
  uint64_t base = 0;
  // Bank geometry of the simulated part, as its memory interface reports
  // it: boot bank 32 KB << code, non-boot bank 8 KB << code, and their bases.
  uint64_t boot_size_code = 4;
  uint64_t nonboot_size_code = 2;
  uint64_t boot_base = 0x00000000;
  uint64_t nonboot_base = 0x00080000;
  uint64_t busy_reads = 2;
  bool log = false;
  std::string sample;
  uint64_t sample_bytes = CLI_SAMPLE_DEFAULT_BYTES;
  std::string library;
  bool help = false;
};

// Fills options from argv[1..argc-1] and checks that they fit together.
// False with a one-line message in *error on the first problem.
bool parseOptions(int argc, const char *const *argv, CliOptions *options, std::string *error);

// The text --help prints.
std::string helpText();

// Reads a number: decimal, or hexadecimal after 0x; with allow_suffix also
// K or M (times 1024 or 1024 * 1024). False for anything else or on overflow.
bool parseNumber(const char *text, bool allow_suffix, uint64_t *value);

}  // namespace strcli
