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

// The most status reads a program or erase step of the simulated flash may
// show busy and still finish. The driver polls an erase at most
// STR_ERASE_MAX_POLLS times, which would allow 99999. The programming agent
// polls without a bound of its own until the agent time-out
// (AGENT_DEFAULT_TIMEOUT_MS, 20 s of wall-clock time on the simulated
// core). One copy_to_flash of JOB_CHUNK_BYTES is 16384 half-word steps, and
// an emulated status poll costs some 40 to 70 ns here (more in a sanitizer
// build or on a loaded machine), so a chunk at 1,000 busy reads takes about
// a second: a margin of more than ten against the time-out on a slow machine.
// Around 18,000 the agent already stalls under heavy load.
constexpr uint64_t CLI_MAX_BUSY_READS = 1000;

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
  bool version = false;
};

// Fills options from argv[1..argc-1] and checks that they fit together and
// describe a run that can work. An option's value may follow it or be
// joined to it by '='; each option may be given once; "--" ends the options.
// False with a one-line message in *error on the first problem.
bool parseOptions(int argc, const char *const *argv, CliOptions *options, std::string *error);

// The text --help prints.
std::string helpText();

// What parseNumber made of a text.
enum class NumberRead {
  Number,      // *value holds it
  NotANumber,  // the text is no number at all
  OutOfRange,  // a number, but negative or above UINT64_MAX: no option takes it
};

// Reads a number: decimal, or hexadecimal after 0x, with an optional minus
// sign in front; with allow_suffix also K or M (times 1024 or 1024 * 1024).
// *value is set only for NumberRead::Number.
NumberRead parseNumber(const char *text, bool allow_suffix, uint64_t *value);

}  // namespace strcli
