#include "services/flash/str/target_cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// Register file of a fake target; remembers which registers were read, in order.
struct FakeRegisters {
  std::map<std::string, uint64_t> values;
  std::string reads;

  static uint64_t read(void *context, const char *name) {
    auto *self = static_cast<FakeRegisters *>(context);
    if (!self->reads.empty()) self->reads += ",";
    self->reads += name;
    auto it = self->values.find(name);
    return it == self->values.end() ? 0 : it->second;
  }
};

struct Case {
  const char *cpu;
  uint64_t id;       // value of "ID"
  uint64_t ram_vle;  // value of "RAM_VLE"
  int32_t arch;
  int32_t variant;
  const char *reads;
};

constexpr Case kCases[] = {
    // Numeric form.
    {"id1812", 0x50000, 0, 4, 6, "ID"},
    {"id1812", 0x60000, 0, 4, 5, "ID"},
    {"id1812", 0xFFF5FFFF, 0, 4, 6, "ID"},  // only bits 16 to 19 count
    {"id1812", 0, 0, 4, 5, "ID"},           // an unanswered read keeps 5
    {"id1803", 0, 0, 9, 13, ""},
    {"id1800", 0, 0, 9, 13, ""},
    {"id1802", 0, 0, 4, 1, ""},
    {"id181b", 0, 0, 4, 0, ""},
    {"id1821", 0, 0, 4, 9, ""},
    {"id1825", 0, 0, 4, 7, ""},
    {"id1845", 0, 0, 4, 11, ""},
    {"id1843", 0, 0, 4, 12, ""},
    {"id1836", 0, 0, 4, 10, ""},
    {"id1848", 0, 0, 4, 13, ""},  // major 0x18 is ARM whatever the minor 0x48 means elsewhere
    {"id10,maj18,min21", 0, 0, 4, 9, ""},
    {"id1812,min25", 0, 0, 4, 7, ""},  // major 0x18 from the number, minor from the override
    {"id1812,min", 0x50000, 0, 4, 6, "ID"},  // no digit after the tag: no override
    {"id18,maj", 0, 0, 9, 13, ""},           // major 0, minor 0x18: not in the table
    {"id1800,min100", 0, 0, 4, 13, ""},  // a minor above 0xFF takes the row of other minors
    {"id0,maj118,min2", 0, 0, 9, 13, ""},  // a major above 0xFF is in no row
    {"id11812", 0, 0, 4, 5, "ID"},  // only the low 16 bits of the identifier count
    {"id123451812", 0, 0, 9, 13, ""},  // beyond 32 bits the number saturates (0xFFFF)
    {"id0305", 0, 0, 9, 13, ""},
    {"id0308", 0, 0, 3, 13, ""},
    {"id0A29", 0, 0, 7, 13, ""},
    {"id0A27", 0, 0, 0, 13, ""},
    {"id1048", 0, 0, 1, 2, "RAM_VLE"},
    {"id1048", 0, 1, 2, 2, "RAM_VLE"},
    {"id1048", 0, 0x100000000ull, 2, 2, "RAM_VLE"},  // the whole 64-bit value counts
    {"id1024", 0, 0, 1, 8, "RAM_VLE"},
    {"id10e9", 0, 1, 2, 13, ""},  // VLE from the table: no register read
    {"id1001", 0, 0, 1, 13, "RAM_VLE"},
    {"id11ab", 0, 0, 6, 13, ""},
    {"id2400", 0, 0, 5, 13, ""},
    {"id3201", 0, 0, 8, 13, ""},
    {"id4000", 0, 0, 9, 13, ""},
    // Name form.
    {"ID1812", 0, 0, 9, 13, ""},
    {"idle", 0, 0, 9, 13, ""},
    {"arm7tdmi-s", 0, 0, 4, 0, ""},
    {"ARM7TDMI", 0, 0, 4, 13, ""},
    {"arm920t-ej", 0, 0, 4, 13, ""},
    {"ARM1136JF-S", 0, 0, 4, 13, ""},
    {"Thumb", 0, 0, 4, 13, ""},
    {"thumb2", 0, 0, 9, 13, ""},
    {"MIPS32-74K", 0, 0, 0, 13, ""},
    {"mips3", 0, 0, 9, 13, ""},
    {"BCM7115", 0, 0, 0, 13, ""},
    {"PowerPC", 0, 0, 1, 13, "RAM_VLE"},
    {"powerpc32", 0, 1, 2, 13, "RAM_VLE"},
    {"PPC755", 0, 0, 1, 13, "RAM_VLE"},
    {"PowerPC e200", 0, 1, 9, 13, ""},
    {"mcf5282", 0, 0, 3, 13, ""},
    {"ColdFire", 0, 0, 3, 13, ""},
    {"Blackfin BF537", 0, 0, 5, 13, ""},
    {"z80", 0, 0, 9, 13, ""},
};

TEST(TargetCpu, IdentifiesNumericAndNamedCpus) {
  for (const Case &c : kCases) {
    FakeRegisters regs;
    regs.values = {{"ID", c.id}, {"RAM_VLE", c.ram_vle}};
    int32_t arch = TARGET_ARCH_UNKNOWN, variant = TARGET_VARIANT_NONE;
    identify_target_cpu_string(c.cpu, FakeRegisters::read, &regs, &arch, &variant);
    EXPECT_EQ(arch, c.arch) << c.cpu;
    EXPECT_EQ(variant, c.variant) << c.cpu;
    EXPECT_EQ(regs.reads, c.reads) << c.cpu;
  }
}

// Presets other than the usual ones show which codes each path writes.
TEST(TargetCpu, EmptyStringSetsOnlyTheArchitecture) {
  FakeRegisters regs;
  int32_t arch = 4, variant = 7;
  identify_target_cpu_string("", FakeRegisters::read, &regs, &arch, &variant);
  EXPECT_EQ(arch, TARGET_ARCH_UNKNOWN);
  EXPECT_EQ(variant, 7);
  EXPECT_EQ(regs.reads, "");

  arch = 4, variant = 7;
  identify_target_cpu_string("id4000", FakeRegisters::read, &regs, &arch, &variant);
  EXPECT_EQ(arch, TARGET_ARCH_UNKNOWN);
  EXPECT_EQ(variant, TARGET_VARIANT_NONE);

  arch = 4, variant = 7;
  identify_target_cpu_string("z80", FakeRegisters::read, &regs, &arch, &variant);
  EXPECT_EQ(arch, TARGET_ARCH_UNKNOWN);
  EXPECT_EQ(variant, TARGET_VARIANT_NONE);
}

TEST(TargetCpu, WithoutRegisterReaderReadsCountAsZero) {
  int32_t arch = TARGET_ARCH_UNKNOWN, variant = TARGET_VARIANT_NONE;
  identify_target_cpu_string("id1812", nullptr, nullptr, &arch, &variant);
  EXPECT_EQ(arch, TARGET_ARCH_ARM);
  EXPECT_EQ(variant, 5);
  identify_target_cpu_string("PowerPC", nullptr, nullptr, &arch, &variant);
  EXPECT_EQ(arch, TARGET_ARCH_POWERPC);
}

TEST(TargetCpu, HexDigits) {
  for (int c = 0; c < 256; ++c) {
    bool want = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(is_hex_digit(c), want ? 1 : 0) << c;
  }
}

}  // namespace
