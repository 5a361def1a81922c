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
// (AGENT_DEFAULT_TIMEOUT_MS, 20 s), which the simulated target turns into an
// instruction budget of HOST_INSTRUCTIONS_PER_MS per millisecond, 20,000,000
// instructions. The agent spends 29 + 8 * busy instructions on each 4-byte
// group, and one copy_to_flash of JOB_CHUNK_BYTES is 8192 groups: the
// budget holds them up to 301 busy reads, and stalls from 302 on.
constexpr uint64_t CLI_MAX_BUSY_READS = 301;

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
// joined to it by '='; each option may be given once. False with a one-line
// message in *error on the first problem.
bool parseOptions(int argc, const char *const *argv, CliOptions *options, std::string *error);

// The text --help prints.
std::string helpText();

// Reads a number: decimal, or hexadecimal after 0x; with allow_suffix also
// K or M (times 1024 or 1024 * 1024). False for anything else or on overflow.
bool parseNumber(const char *text, bool allow_suffix, uint64_t *value);

}  // namespace strcli
