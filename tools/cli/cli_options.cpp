#include "cli/cli_options.h"

#include <cstring>

#include "cli/cli_texts.h"
#include "cli/text_format.h"

namespace strcli {

namespace {

// Flash must lie below this address for the driver to accept a base in it.
constexpr uint64_t kFlashLimit = 0x04000000;
constexpr uint64_t kBootUnit = 0x8000;     // boot-bank size = 32 KB << code
constexpr uint64_t kNonbootUnit = 0x2000;  // non-boot-bank size = 8 KB << code

enum class Arg { None, Text, Number };

struct OptionRow {
  const char *name;
  const char *value_name;  // shown in help and in "needs a value"
  Arg arg;
  bool CliOptions::*flag;
  std::string CliOptions::*text;
  uint64_t CliOptions::*number;
  uint64_t min, max;
  // A second, optional number behind the text (--make-sample FILE [SIZE]).
  uint64_t CliOptions::*optional_size;
  const char *help;
};

constexpr OptionRow kOptions[] = {
    {"--image", "FILE", Arg::Text, nullptr, &CliOptions::image, nullptr, 0, 0, nullptr,
     "binary image to program"},
    {"--base", "ADDR", Arg::Number, nullptr, nullptr, &CliOptions::base, 0, 0xFFFFFFFF, nullptr,
     "flash address of the image's first byte (default 0x0)"},
    {"--boot-size-code", "N", Arg::Number, nullptr, nullptr, &CliOptions::boot_size_code, 0, 7, nullptr,
     "boot-bank size code: 32 KB << N (default 4, 512 KB)"},
    {"--nonboot-size-code", "N", Arg::Number, nullptr, nullptr, &CliOptions::nonboot_size_code, 0, 9, nullptr,
     "non-boot-bank size code: 8 KB << N (default 2, 32 KB)"},
    {"--boot-base", "ADDR", Arg::Number, nullptr, nullptr, &CliOptions::boot_base, 0, kFlashLimit - 1, nullptr,
     "boot-bank base address (default 0x0)"},
    {"--nonboot-base", "ADDR", Arg::Number, nullptr, nullptr, &CliOptions::nonboot_base, 0, kFlashLimit - 1, nullptr,
     "non-boot-bank base address (default 0x80000)"},
    {"--busy-reads", "N", Arg::Number, nullptr, nullptr, &CliOptions::busy_reads, 0, 1000000, nullptr,
     "status reads that show busy after each erase or program (default 2)"},
    {"--log", nullptr, Arg::None, &CliOptions::log, nullptr, nullptr, 0, 0, nullptr,
     "print the service's send and receive logs (the STP traffic)"},
    {"--make-sample", "FILE [SIZE]", Arg::Text, nullptr, &CliOptions::sample, nullptr, 1, CLI_SAMPLE_MAX_BYTES,
     &CliOptions::sample_bytes, "write the sample image (SIZE bytes, K and M allowed, default 256K) and stop"},
    {"--library", "FILE", Arg::Text, nullptr, &CliOptions::library, nullptr, 0, 0, nullptr,
     "flash service library to load (default: the one built with this program)"},
    {"--help", nullptr, Arg::None, &CliOptions::help, nullptr, nullptr, 0, 0, nullptr, "show this text"},
};

const OptionRow *findOption(const char *name) {
  for (const OptionRow &row : kOptions)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

bool readNumber(const OptionRow &row, const char *text, bool allow_suffix, uint64_t min, uint64_t max,
                uint64_t *value, std::string *error) {
  if (!parseNumber(text, allow_suffix, value)) {
    *error = text_format(CLI_TEXT_BAD_NUMBER, row.name, text);
    return false;
  }
  if (*value < min || *value > max) {
    *error = text_format(CLI_TEXT_OUT_OF_RANGE, row.name, text, static_cast<unsigned long long>(min),
                    static_cast<unsigned long long>(max));
    return false;
  }
  return true;
}

bool checkBank(const char *name, uint64_t base, uint64_t bytes, std::string *error) {
  if (base % bytes != 0) {
    *error = text_format(CLI_TEXT_BANK_BASE_ALIGN, name, static_cast<unsigned long long>(base),
                    static_cast<unsigned long long>(bytes));
    return false;
  }
  // The option's range keeps the base below the limit, and every bank size
  // divides the limit, so an aligned bank also ends below it.
  return true;
}

// The checks that involve more than one option.
bool checkTogether(const CliOptions &o, std::string *error) {
  if (o.help) return true;
  if (!o.sample.empty()) {
    if (o.image.empty()) return true;
    *error = CLI_TEXT_SAMPLE_AND_IMAGE;
    return false;
  }
  if (o.image.empty()) {
    *error = CLI_TEXT_NO_IMAGE;
    return false;
  }
  const uint64_t boot = kBootUnit << o.boot_size_code;
  const uint64_t nonboot = kNonbootUnit << o.nonboot_size_code;
  if (!checkBank("--boot-base", o.boot_base, boot, error) ||
      !checkBank("--nonboot-base", o.nonboot_base, nonboot, error))
    return false;
  if (o.boot_base < o.nonboot_base + nonboot && o.nonboot_base < o.boot_base + boot) {
    *error = CLI_TEXT_BANKS_OVERLAP;
    return false;
  }
  return true;
}

}  // namespace

bool parseNumber(const char *text, bool allow_suffix, uint64_t *value) {
  if (!text || !*text) return false;
  const char *p = text;
  unsigned radix = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    radix = 16;
    p += 2;
  }
  uint64_t v = 0;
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
    if (v > (UINT64_MAX - d) / radix) return false;
    v = v * radix + d;
  }
  if (p == digits) return false;
  uint64_t scale = 1;
  if (allow_suffix && (*p == 'K' || *p == 'k')) {
    scale = 1024;
    ++p;
  } else if (allow_suffix && (*p == 'M' || *p == 'm')) {
    scale = 1024 * 1024;
    ++p;
  }
  if (*p) return false;
  if (v > UINT64_MAX / scale) return false;
  *value = v * scale;
  return true;
}

bool parseOptions(int argc, const char *const *argv, CliOptions *options, std::string *error) {
  CliOptions o;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const OptionRow *row = findOption(arg);
    if (!row) {
      *error = text_format(arg[0] == '-' ? CLI_TEXT_UNKNOWN_OPTION : CLI_TEXT_UNEXPECTED_ARGUMENT, arg);
      return false;
    }
    if (row->arg == Arg::None) {
      o.*(row->flag) = true;
      continue;
    }
    if (i + 1 >= argc) {
      *error = text_format(CLI_TEXT_MISSING_VALUE, row->name, row->value_name);
      return false;
    }
    const char *value = argv[++i];
    if (row->arg == Arg::Text) {
      if (!*value) {
        *error = text_format(CLI_TEXT_MISSING_VALUE, row->name, row->value_name);
        return false;
      }
      o.*(row->text) = value;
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
  std::string text = std::string("usage: ") + CLI_PROGRAM +
                     " --image FILE [options]\n"
                     "       " +
                     CLI_PROGRAM +
                     " --make-sample FILE [SIZE]\n\n"
                     "Programs a binary image into the flash of a simulated STR part through the flash\n"
                     "service library: detects the device, erases the blocks the image covers, programs\n"
                     "them and checks each block's CRC against the image.\n\n"
                     "options:\n";
  for (const OptionRow &row : kOptions) {
    std::string left = std::string("  ") + row.name;
    if (row.value_name) left += std::string(" ") + row.value_name;
    if (left.size() < 28) left.resize(28, ' ');
    else left += "\n" + std::string(28, ' ');
    text += left + row.help + "\n";
  }
  text += "\nexit status: 0 when every block was programmed and matches the image,\n"
          "1 when the service or the target failed, 2 for a wrong command line.\n";
  return text;
}

}  // namespace strcli
