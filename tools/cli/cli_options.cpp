/*
 * Turns the command line into a CliOptions that describes a run that can work, and builds the help
 * from the same table. parseOptions looks each argument up in kOptions, and the row found says,
 * through its member pointers, which field to fill and within what range. Numbers are read by
 * parseNumber, and readNumber then applies the row's range. When the arguments are read,
 * checkTogether tests what one option alone cannot show: a missing image, bank alignment, overlap
 * and sector sizes. The work is done on a local copy, so the caller's options change only on
 * success.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cstring>

#include "cli/cli_texts.h"
#include "cli/text_format.h"
#include "services/flash/str/str_flash_regs.h"
#include "services/flash/str/str_program.h"

namespace strcli {

namespace {

static_assert(CLI_MAX_BUSY_READS < uint64_t(STR_ERASE_MAX_POLLS), "an erase must get ready within the driver's polls");

// Flash must lie below this address for the driver to accept a base in it.
constexpr uint64_t kFlashLimit = 0x04000000;

// The sectors the driver describes: 64 KB in the larger bank; in the smaller
// one 8 KB, or 16 KB when the larger bank is above STR_LARGE_BANK_BYTES.
constexpr uint64_t kLargerBankSector = 64 * 1024;
constexpr uint64_t kSmallerBankSector = 8 * 1024;
constexpr uint64_t kSmallerBankLargeSector = 16 * 1024;

enum class Arg { None, Text, Number };

// A row must fill the member pointer its arg calls for (flag, text or number), since parseOptions
// follows it without a null test. min and max bound the number, or optional_size where a Text row
// has one; other rows leave them 0.
struct OptionRow {
  const char *name;
  const char *short_name;  // or null
  const char *value_name;  // shown in help and in "needs a value"
  Arg arg;
  bool CliOptions::*flag;
  std::string CliOptions::*text;
  uint64_t CliOptions::*number;
  uint64_t min, max;
  bool hex;  // help shows the range and default in hexadecimal
  // A second, optional number behind the text (--make-sample FILE [SIZE]).
  uint64_t CliOptions::*optional_size;
  const char *help;
  const char *range_reason;  // why the range ends where it does, or null
};

// The order here is the order in the help, and a row's position is its index in seen. Defaults are
// not in the table: helpText takes them from a fresh CliOptions.
constexpr OptionRow kOptions[] = {
    {"--image", nullptr, "FILE", Arg::Text, nullptr, &CliOptions::image, nullptr, 0, 0, false, nullptr,
     "raw binary image to program (ELF, Intel HEX and\n"
     "S-record files are refused: objcopy -O binary makes\na raw one)", nullptr},
    {"--base", nullptr, "ADDR", Arg::Number, nullptr, nullptr, &CliOptions::base, 0, 0xFFFFFFFF, true, nullptr,
     "flash address of the image's first byte", nullptr},
    {"--boot-size-code", nullptr, "N", Arg::Number, nullptr, nullptr, &CliOptions::boot_size_code, 0, 7, false,
     nullptr, "boot-bank size code: 32 KB << N; 0 only with a\nnon-boot bank above 32 KB", nullptr},
    {"--nonboot-size-code", nullptr, "N", Arg::Number, nullptr, nullptr, &CliOptions::nonboot_size_code, 0, 9, false,
     nullptr, "non-boot-bank size code: 8 KB << N; 0 only with a\nboot bank of 512 KB or less", nullptr},
    {"--boot-base", nullptr, "ADDR", Arg::Number, nullptr, nullptr, &CliOptions::boot_base, 0, kFlashLimit - 1, true,
     nullptr, "boot-bank base address, a multiple of its size", nullptr},
    {"--nonboot-base", nullptr, "ADDR", Arg::Number, nullptr, nullptr, &CliOptions::nonboot_base, 0, kFlashLimit - 1,
     true, nullptr, "non-boot-bank base address, a multiple of its size;\nthe banks must not overlap", nullptr},
    {"--busy-reads", nullptr, "N", Arg::Number, nullptr, nullptr, &CliOptions::busy_reads, 0, CLI_MAX_BUSY_READS,
     false, nullptr, "status reads that show busy after each erase or\nprogram step (more stall the programming agent)",
     CLI_TEXT_BUSY_READS_LIMIT},
    {"--log", nullptr, nullptr, Arg::None, &CliOptions::log, nullptr, nullptr, 0, 0, false, nullptr,
     "print the service's send and receive logs (the STP\ntraffic) on standard error", nullptr},
    {"--make-sample", nullptr, "FILE [SIZE]", Arg::Text, nullptr, &CliOptions::sample, nullptr, 1,
     CLI_SAMPLE_MAX_BYTES, false, &CliOptions::sample_bytes,
     "write the sample image and stop; SIZE in bytes,\nK and M allowed (1 to 16M, default 256K)", nullptr},
    {"--library", nullptr, "FILE", Arg::Text, nullptr, &CliOptions::library, nullptr, 0, 0, false, nullptr,
     "flash service library to load (default: the one\ninstalled beside this program, else the one built\nwith it)",
     nullptr},
    {"--version", nullptr, nullptr, Arg::None, &CliOptions::version, nullptr, nullptr, 0, 0, false, nullptr,
     "show the versions of this program and of the\nlibrary, and stop", nullptr},
    {"--help", "-h", nullptr, Arg::None, &CliOptions::help, nullptr, nullptr, 0, 0, false, nullptr,
     "show this text and stop", nullptr},
};

constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

const OptionRow *findOption(const std::string &name) {
  for (const OptionRow &row : kOptions)
    if (name == row.name || (row.short_name && name == row.short_name)) return &row;
  return nullptr;
}

// Leaves *value alone on failure. For --busy-reads 2000 the message gives the range 0 to 1000 and
// then the row's range_reason.
bool readNumber(const OptionRow &row, const char *text, bool allow_suffix, uint64_t min, uint64_t max,
                uint64_t *value, std::string *error) {
  uint64_t v = 0;
  const NumberRead read = parseNumber(text, allow_suffix, &v);
  if (read == NumberRead::NotANumber) {
    *error = text_format(CLI_TEXT_BAD_NUMBER, row.name, text);
    return false;
  }
  // The read result has to be tested along with v: parseNumber leaves v at 0 for -5, and 0 would
  // pass a range that starts at 0.
  if (read == NumberRead::OutOfRange || v < min || v > max) {
    *error = text_format(CLI_TEXT_OUT_OF_RANGE, row.name, text, ull(min), ull(max));
    if (row.range_reason) *error += std::string(": ") + row.range_reason;
    return false;
  }
  *value = v;
  return true;
}

// With the default codes the boot bank is 32 KB << 4, or 512 KB, and the non-boot bank 8 KB << 2,
// or 32 KB.
uint64_t bootBankBytes(const CliOptions &o) { return str_bank_bytes(STR_BOOT_SIZE_UNIT, uint32_t(o.boot_size_code)); }
uint64_t nonbootBankBytes(const CliOptions &o) {
  return str_bank_bytes(STR_NONBOOT_SIZE_UNIT, uint32_t(o.nonboot_size_code));
}

// A larger size code can make a default base wrong: --nonboot-size-code 9 gives a 4 MB bank, and
// 0x80000 is no multiple of 0x400000, so --nonboot-base has to be given too.
bool checkBank(const char *name, uint64_t base, uint64_t bytes, std::string *error) {
  if (base % bytes != 0) {
    *error = text_format(CLI_TEXT_BANK_BASE_ALIGN, name, ull(base), ull(bytes));
    return false;
  }
  // The option's range keeps the base below the limit, and every bank size
  // divides the limit, so an aligned bank also ends below it.
  return true;
}

// Each bank must hold at least one of the sectors the driver divides it
// into, or detect would describe no block in it.
bool checkSectors(const CliOptions &o, std::string *error) {
  struct Bank {
    const char *option, *name;
    uint64_t code, bytes;
  };
  const Bank boot{"--boot-size-code", "boot", o.boot_size_code, bootBankBytes(o)};
  const Bank nonboot{"--nonboot-size-code", "non-boot", o.nonboot_size_code, nonbootBankBytes(o)};
  // Equal banks make the non-boot bank the smaller one.
  const bool boot_smaller = nonboot.bytes > boot.bytes;
  // The sector sizes follow the banks' relative size, not their names. Boot code 0 beside the
  // default non-boot bank makes two banks of 32 KB; boot then counts as the larger and needs 64
  // KB, so it is refused. With non-boot code 4 (128 KB) boot is the smaller, needs only a small
  // sector and passes.
  const Bank &smaller = boot_smaller ? boot : nonboot, &larger = boot_smaller ? nonboot : boot;
  const uint64_t smaller_sector = larger.bytes > STR_LARGE_BANK_BYTES ? kSmallerBankLargeSector : kSmallerBankSector;
  struct Check {
    const Bank &bank;
    const char *role;
    uint64_t sector;
  };
  for (const Check &c : {Check{larger, "larger", kLargerBankSector}, Check{smaller, "smaller", smaller_sector}}) {
    if (c.bank.bytes >= c.sector) continue;
    *error = text_format(CLI_TEXT_BANK_WITHOUT_BLOCKS, c.bank.option, ull(c.bank.code), c.bank.name,
                         ull(c.bank.bytes / 1024), ull(c.sector / 1024), c.role);
    return false;
  }
  return true;
}

// The checks that involve more than one option.
bool checkTogether(const CliOptions &o, std::string *error) {
  if (o.help || o.version) return true;
  if (!o.sample.empty()) {
    if (o.image.empty()) return true;
    *error = CLI_TEXT_SAMPLE_AND_IMAGE;
    return false;
  }
  if (o.image.empty()) {
    *error = CLI_TEXT_NO_IMAGE;
    return false;
  }
  const uint64_t boot = bootBankBytes(o), nonboot = nonbootBankBytes(o);
  if (!checkBank("--boot-base", o.boot_base, boot, error) ||
      !checkBank("--nonboot-base", o.nonboot_base, nonboot, error))
    return false;
  // The ends are exclusive, so banks that touch do not overlap: by default the boot bank ends at
  // 0x80000, where the non-boot bank begins. The bases are below 0x04000000, so the 64-bit sums
  // cannot wrap.
  if (o.boot_base < o.nonboot_base + nonboot && o.nonboot_base < o.boot_base + boot) {
    *error = CLI_TEXT_BANKS_OVERLAP;
    return false;
  }
  return checkSectors(o, error);
}

std::string numberText(uint64_t v, bool hex) { return text_format(hex ? "0x%llx" : "%llu", ull(v)); }

}  // namespace

// Reads sign, prefix, digits and suffix in that order, and takes the text only if nothing is left
// over. So 4K without allow_suffix, 12abc and a bare 0x are not numbers, while -0 is read as 0 and
// -5 is OutOfRange.
NumberRead parseNumber(const char *text, bool allow_suffix, uint64_t *value) {
  if (!text) return NumberRead::NotANumber;
  const char *p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  unsigned radix = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    radix = 16;
    p += 2;
  }
  // Past UINT64_MAX the digits are still read, so that a long number is told
  // apart from a text that is none.
  uint64_t v = 0;
  bool overflow = false;
  const char *digits = p;
  for (; *p; ++p) {
    unsigned d;
    if (*p >= '0' && *p <= '9')
      d = unsigned(*p - '0');
    else if (radix == 16 && *p >= 'a' && *p <= 'f')
      d = unsigned(*p - 'a' + 10);
    else if (radix == 16 && *p >= 'A' && *p <= 'F')
      d = unsigned(*p - 'A' + 10);
    else
      break;
    // Tests before multiplying whether v * radix + d would pass UINT64_MAX. In decimal, v =
    // 1844674407370955161 still takes the digit 5, which makes UINT64_MAX itself, but not 6. Once
    // overflow is set, v may have wrapped and its value no longer counts.
    if (v > (UINT64_MAX - d) / radix) overflow = true;
    v = v * radix + d;
  }
  if (p == digits) return NumberRead::NotANumber;
  uint64_t scale = 1;
  if (allow_suffix && (*p == 'K' || *p == 'k')) {
    scale = 1024;
    ++p;
  } else if (allow_suffix && (*p == 'M' || *p == 'm')) {
    scale = 1024 * 1024;
    ++p;
  }
  if (*p) return NumberRead::NotANumber;
  // Dividing the limit by scale avoids a product that could wrap. 256K passes and gives 256 * 1024
  // = 262144.
  if (overflow || v > UINT64_MAX / scale || (negative && v != 0)) return NumberRead::OutOfRange;
  *value = v * scale;
  return NumberRead::Number;
}

bool parseOptions(int argc, const char *const *argv, CliOptions *options, std::string *error) {
  CliOptions o;
  bool seen[kOptionCount] = {};
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // "--" ends the options; what follows would be arguments, and this
    // program takes none.
    if (std::strcmp(arg, "--") == 0) {
      if (i + 1 == argc) break;
      *error = text_format(CLI_TEXT_UNEXPECTED_ARGUMENT, argv[i + 1]);
      return false;
    }
    // "--name=value" carries its value; a lone "-" or a file name does not.
    const char *equals = std::strncmp(arg, "--", 2) == 0 ? std::strchr(arg, '=') : nullptr;
    const std::string name = equals ? std::string(arg, equals) : std::string(arg);
    const OptionRow *row = findOption(name);
    if (!row) {
      *error = text_format(arg[0] == '-' ? CLI_TEXT_UNKNOWN_OPTION : CLI_TEXT_UNEXPECTED_ARGUMENT, name.c_str());
      return false;
    }
    // Indexed by row and not by spelling, so -h after --help counts as given twice.
    bool &given = seen[row - kOptions];
    if (given) {
      *error = text_format(CLI_TEXT_GIVEN_TWICE, row->name);
      return false;
    }
    given = true;
    if (row->arg == Arg::None) {
      // Tests for the '=' itself, so --log= is refused even though its value is empty.
      if (equals) {
        *error = text_format(CLI_TEXT_TAKES_NO_VALUE, row->name);
        return false;
      }
      o.*(row->flag) = true;
      continue;
    }
    // A following option is not taken for a missing value.
    const char *value = equals ? equals + 1 : i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0 ? argv[++i] : "";
    // An empty value and a missing one end up here alike, so --image= and a final --image give the
    // same message. A value with a single dash does get through: --base -5 is then reported as out
    // of range.
    if (!*value) {
      *error = text_format(CLI_TEXT_MISSING_VALUE, row->name, row->value_name);
      return false;
    }
    if (row->arg == Arg::Text) {
      o.*(row->text) = value;
      // The next argument is taken as SIZE unless it begins with '-', even after
      // --make-sample=FILE. It is consumed before it is judged, so a word that is no number is an
      // error about --make-sample, not an unexpected argument.
      if (row->optional_size && i + 1 < argc && argv[i + 1][0] != '-' &&
          !readNumber(*row, argv[++i], true, row->min, row->max, &(o.*(row->optional_size)), error))
        return false;
    } else if (!readNumber(*row, value, false, row->min, row->max, &(o.*(row->number)), error)) {
      return false;
    }
  }
  if (!checkTogether(o, error)) return false;
  *options = o;
  return true;
}

std::string helpText() {
  const CliOptions defaults;
  std::string text = text_format(CLI_TEXT_USAGE, CLI_PROGRAM, CLI_PROGRAM, CLI_PROGRAM, CLI_PROGRAM);
  constexpr size_t kColumn = 28;
  for (const OptionRow &row : kOptions) {
    std::string left = std::string("  ") + row.name;
    if (row.short_name) left = std::string("  ") + row.short_name + ", " + row.name;
    if (row.value_name) left += std::string(" ") + row.value_name;
    // The widest left side, --make-sample with its two leading blanks and value name, is 27
    // characters and keeps one blank before the help; one of 28 or more would get a line of its
    // own.
    if (left.size() < kColumn)
      left.resize(kColumn, ' ');
    else
      left += "\n" + std::string(kColumn, ' ');
    std::string help = row.help;
    for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1 + kColumn))
      help.insert(at + 1, kColumn, ' ');
    text += left + help + "\n";
    // Only Number rows get a generated range line. The range of SIZE is written out in the
    // --make-sample help, which has to be changed by hand along with min, max or the default.
    if (row.arg != Arg::Number) continue;
    const std::string min = numberText(row.min, row.hex), max = numberText(row.max, row.hex);
    const std::string initial = numberText(defaults.*(row.number), row.hex);
    text += std::string(kColumn, ' ') + text_format(CLI_TEXT_HELP_RANGE, min.c_str(), max.c_str(), initial.c_str());
    text += "\n";
  }
  text += CLI_TEXT_HELP_EXIT;
  return text;
}

}  // namespace strcli
