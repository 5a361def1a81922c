/*
 * Classifies a CPU string into an architecture and a variant by first-match table lookups. A
 * string made of "id" and a hexadecimal digit is split into major and minor numbers, which
 * optional overrides may replace before the identifier table is searched; other strings go through
 * the name table. Register reads come last and refine two results, one ARM variant and PowerPC
 * against PowerPC VLE. They go through a callback with an opaque context, so the string logic does
 * not depend on the host; identify_target_cpu supplies the host's string and reader.
 */
#include "services/flash/str/target_cpu.h"

#include <cstring>

#include "services/flash/host/host_plain.h"
#include "shared/gen_number.h"
#include "shared/gen_string.h"

namespace {

constexpr char kIdPrefix[] = "id";
// The comma belongs to the tag, so "maj" or "min" without a comma before it is not taken as an
// override.
constexpr char kMajorOverride[] = ",maj";
constexpr char kMinorOverride[] = ",min";
constexpr char kIdRegister[] = "ID";
constexpr char kVleRegister[] = "RAM_VLE";

// The largest 32-bit value, so the test minor <= last holds for whatever minor an override gives.
constexpr uint32_t kAnyMinor = 0xFFFFFFFFu;

// One row of the identifier table: minors first..last of a major. The rows of
// a major are tried in order and end with one that takes any minor, so an
// overridden minor above 0xFF lands there.
struct IdRow {
  uint32_t major;
  // Both bounds are inclusive; a row for a single minor repeats it in first and last.
  uint32_t first;
  uint32_t last;
  int32_t arch;
  int32_t variant;
};

constexpr int32_t kNone = TARGET_VARIANT_NONE;

// A row placed after the kAnyMinor row of its major would never be reached. For example, major
// 0x0A with minor 0x27 misses the rows 0x26 and 0x29 to 0x2A and ends as TARGET_ARCH_MIPS, while
// major 0x03 gives unknown for minor 0x07 and ColdFire for 0x08.
constexpr IdRow kIdTable[] = {
    {0x03, 0x00, 0x07, TARGET_ARCH_UNKNOWN, kNone},
    {0x03, 0x00, kAnyMinor, TARGET_ARCH_COLDFIRE, kNone},

    {0x0A, 0x02, 0x02, TARGET_ARCH_MIPS_2, kNone},
    {0x0A, 0x26, 0x26, TARGET_ARCH_MIPS_2, kNone},
    {0x0A, 0x29, 0x2A, TARGET_ARCH_MIPS_2, kNone},
    {0x0A, 0x35, 0x35, TARGET_ARCH_MIPS_2, kNone},
    {0x0A, 0x38, 0x38, TARGET_ARCH_MIPS_2, kNone},
    {0x0A, 0x42, 0x44, TARGET_ARCH_MIPS_2, kNone},
    {0x0A, 0x00, kAnyMinor, TARGET_ARCH_MIPS, kNone},

    {0x10, 0x48, 0x48, TARGET_ARCH_POWERPC, 2},
    {0x10, 0x0D, 0x0E, TARGET_ARCH_POWERPC, 8},
    {0x10, 0x1D, 0x1D, TARGET_ARCH_POWERPC, 8},
    {0x10, 0x23, 0x26, TARGET_ARCH_POWERPC, 8},
    {0x10, 0x34, 0x35, TARGET_ARCH_POWERPC, 8},
    {0x10, 0x3D, 0x3F, TARGET_ARCH_POWERPC, 8},
    {0x10, 0x4F, 0x52, TARGET_ARCH_POWERPC, 8},
    {0x10, 0x80, 0x83, TARGET_ARCH_POWERPC_VLE, kNone},
    {0x10, 0xCC, 0xCC, TARGET_ARCH_POWERPC_VLE, kNone},
    {0x10, 0xE3, 0xE4, TARGET_ARCH_POWERPC_VLE, kNone},
    {0x10, 0xE6, 0xE7, TARGET_ARCH_POWERPC_VLE, kNone},
    {0x10, 0xE9, 0xEA, TARGET_ARCH_POWERPC_VLE, kNone},
    {0x10, 0x00, kAnyMinor, TARGET_ARCH_POWERPC, kNone},

    {0x11, 0x00, kAnyMinor, TARGET_ARCH_MAJOR_11, kNone},

    {0x18, 0x00, 0x01, TARGET_ARCH_UNKNOWN, kNone},
    {0x18, 0x03, 0x05, TARGET_ARCH_UNKNOWN, kNone},
    {0x18, 0x02, 0x02, TARGET_ARCH_ARM, 1},
    {0x18, 0x0F, 0x0F, TARGET_ARCH_ARM, 4},
    {0x18, 0x12, 0x12, TARGET_ARCH_ARM, 5},  // 6 when the "ID" register says so
    {0x18, 0x19, 0x1D, TARGET_ARCH_ARM, 0},
    {0x18, 0x2A, 0x2A, TARGET_ARCH_ARM, 0},
    {0x18, 0x21, 0x21, TARGET_ARCH_ARM, 9},
    {0x18, 0x25, 0x25, TARGET_ARCH_ARM, 7},
    {0x18, 0x2D, 0x2D, TARGET_ARCH_ARM, 11},
    {0x18, 0x45, 0x45, TARGET_ARCH_ARM, 11},
    {0x18, 0x31, 0x31, TARGET_ARCH_ARM, 12},
    {0x18, 0x43, 0x43, TARGET_ARCH_ARM, 12},
    {0x18, 0x36, 0x36, TARGET_ARCH_ARM, 10},
    {0x18, 0x44, 0x44, TARGET_ARCH_ARM, 10},
    {0x18, 0x00, kAnyMinor, TARGET_ARCH_ARM, kNone},

    {0x24, 0x00, kAnyMinor, TARGET_ARCH_BLACKFIN, kNone},
    {0x32, 0x00, kAnyMinor, TARGET_ARCH_AARCH64, kNone},
};

// The ARM core whose variant depends on bits 16 to 19 of its "ID" register.
constexpr uint32_t kCheckedArmMajor = 0x18;
// Must stay in step with the table row for major 0x18, minor 0x12, whose variant 5 is the answer
// when the register field does not match.
constexpr uint32_t kCheckedArmMinor = 0x12;
constexpr uint32_t kCheckedArmIdField = 5;
constexpr int32_t kCheckedArmVariant = 6;

// kFirstSixEqual compares six characters whatever the length of the row's name, which suits
// "mips32" with its six letters.
enum NameTest { kFirstSixEqual, kEqual, kPrefix };

struct NameRow {
  NameTest test;
  const char *name;
  int32_t arch;
};

// Tried in order; the first match decides.
constexpr NameRow kNameTable[] = {
    {kFirstSixEqual, "mips32", TARGET_ARCH_MIPS},
    {kEqual, "bcm7115", TARGET_ARCH_MIPS},
    {kEqual, "ppc755", TARGET_ARCH_POWERPC},
    {kEqual, "PowerPC", TARGET_ARCH_POWERPC},
    {kEqual, "powerpc32", TARGET_ARCH_POWERPC},
    {kPrefix, "MCF5", TARGET_ARCH_COLDFIRE},
    {kEqual, "coldfire", TARGET_ARCH_COLDFIRE},
    {kPrefix, "ARM920T", TARGET_ARCH_ARM},
    {kPrefix, "ARM7T", TARGET_ARCH_ARM},
    {kPrefix, "ARM1136JF", TARGET_ARCH_ARM},
    {kEqual, "thumb", TARGET_ARCH_ARM},
    {kPrefix, "blackfin", TARGET_ARCH_BLACKFIN},
};

// The name table settles the architecture through its "ARM7T" prefix row; this full name is then
// compared again, because it alone among the names yields a variant.
constexpr char kVariantZeroName[] = "ARM7TDMI-S";

bool name_matches(const NameRow &row, const char *s) {
  switch (row.test) {
    case kFirstSixEqual:
      return gen_strnequal(s, row.name, 6) != 0;
    case kEqual:
      return gen_strequal(s, row.name) != 0;
    case kPrefix:
      return gen_strcaseprefix(s, row.name) != 0;
  }
  return false;
}

// The context is the address of the target handle, as identify_target_cpu passes it.
uint64_t read_host_register(void *context, const char *name) {
  return host_target_regread(*static_cast<const uint64_t *>(context), name, nullptr);
}

// Without a reader a register counts as 0, so a string can be classified with no target: the
// checked ARM core keeps variant 5 and PowerPC does not turn into VLE.
uint64_t read_or_zero(TargetRegisterReader read_register, void *context, const char *name) {
  return read_register ? read_register(context, name) : 0;
}

// Replaces *number by the hexadecimal value after the override tag, when the
// tag occurs and a digit follows it.
void apply_override(const char *s, const char *tag, uint32_t *number) {
  // The number stays as it was when no hexadecimal digit follows the tag. The new value is not cut
  // to 8 bits: a major above 0xFF matches no row and leaves the architecture unknown.
  const char *found = gen_strstr(s, tag);
  if (!found) return;
  const char *digits = found + std::strlen(tag);
  if (is_hex_digit(static_cast<unsigned char>(*digits))) *number = gen_strtoul(digits, nullptr, 16);
}

void identify_numeric(const char *s, TargetRegisterReader read_register, void *context, int32_t *arch,
                      int32_t *variant) {
  // Only the low 16 bits count, major in the upper byte and minor in the lower. "id1025,min80"
  // gives 0x1025, so major 0x10 and minor 0x25; the override then makes the minor 0x80, and the
  // result is PowerPC VLE instead of PowerPC variant 8.
  uint32_t v = gen_strtoul(s + sizeof kIdPrefix - 1, nullptr, 16) & 0xFFFFu;
  uint32_t major = (v >> 8) & 0xFF;
  uint32_t minor = v & 0xFF;
  apply_override(s, kMajorOverride, &major);
  apply_override(s, kMinorOverride, &minor);

  *arch = TARGET_ARCH_UNKNOWN;
  *variant = TARGET_VARIANT_NONE;
  for (const IdRow &row : kIdTable) {
    if (row.major == major && minor >= row.first && minor <= row.last) {
      *arch = row.arch;
      *variant = row.variant;
      break;
    }
  }
  // Tested on the numbers after the overrides, so "id1800,min12" reads the register as well. Other
  // identifiers skip the read.
  if (major == kCheckedArmMajor && minor == kCheckedArmMinor) {
    uint64_t id = read_or_zero(read_register, context, kIdRegister);
    // An "ID" value of 0x00050000 has 5 in bits 16 to 19 and changes the variant from 5 to 6.
    if (((id >> 16) & 0xF) == kCheckedArmIdField) *variant = kCheckedArmVariant;
  }
}

void identify_name(const char *s, int32_t *arch, int32_t *variant) {
  *arch = TARGET_ARCH_UNKNOWN;
  for (const NameRow &row : kNameTable) {
    if (name_matches(row, s)) {
      *arch = row.arch;
      break;
    }
  }
  *variant = (*arch == TARGET_ARCH_ARM && gen_strequal(s, kVariantZeroName)) ? 0 : TARGET_VARIANT_NONE;
}

}  // namespace

int is_hex_digit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? 1 : 0;
}

// The third character can be read once the prefix has matched, since it is at worst the
// terminator. A name that starts with "id" but goes on with another character is still looked up
// by name. The VLE check follows both branches, so it also covers PowerPC found by name; it
// changes the architecture alone, and a variant such as 8 is kept.
void identify_target_cpu_string(const char *cpu_string, TargetRegisterReader read_register, void *context,
                                int32_t *arch, int32_t *variant) {
  if (!cpu_string || !*cpu_string) {
    *arch = TARGET_ARCH_UNKNOWN;
    return;
  }
  if (gen_strprefix(cpu_string, kIdPrefix) && is_hex_digit(static_cast<unsigned char>(cpu_string[2])))
    identify_numeric(cpu_string, read_register, context, arch, variant);
  else
    identify_name(cpu_string, arch, variant);

  // A PowerPC core running VLE code says so in this register.
  if (*arch == TARGET_ARCH_POWERPC && read_or_zero(read_register, context, kVleRegister) != 0)
    *arch = TARGET_ARCH_POWERPC_VLE;
}

void identify_target_cpu(uint64_t ti, int32_t *arch, int32_t *variant) {
  // Zeroed first, so a host that writes nothing leaves an empty string, which is answered as
  // unknown.
  char cpu_string[TARGET_CPU_STRING_BYTES] = {};
  host_get_cpu_string(ti, cpu_string, TARGET_CPU_STRING_BYTES);
  // The reader gets the address of the local handle, which is valid for the duration of this call.
  identify_target_cpu_string(cpu_string, read_host_register, &ti, arch, variant);
}
