/*
 * Drives the flash model as a CPU would, with reads and writes at bus addresses, and compares what
 * comes back with the expected data, status or identification values. The command test plays lists
 * of accesses against a fresh model per case; the other tests vary bank sizes, fault switches and
 * byte order. The order of accesses matters, because the model keeps its command mode, status,
 * cells and sector locks from one access to the next. Even a status read moves it on: a program or
 * erase shows busy on two reads and ready on the third.
 */
#include "sim/str_flash_model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace strsim {
namespace {

// Default device: a 512 KB boot bank at 0 (eight 64 KB sectors) and a 32 KB
// non-boot bank at 0x80000 (four 8 KB sectors), the smaller one.
constexpr uint32_t SMALL = 0x80000;

// For 'w' the value is what gets written; for any other kind it is what the read must return.
struct Op {
  char kind;  // 'w' write, 'r' read and compare
  uint32_t address;
  unsigned bytes;
  uint32_t value;
};

// The sector counts from 0 within its own bank: with the default sizes, {BOOT_BANK, 3} covers
// 0x30000 to 0x3FFFF.
struct Lock {
  int bank;
  int sector;
};

struct Case {
  const char *what;
  std::vector<Lock> locks;
  std::vector<Op> ops;
};

// W takes the value before the width, R the width before the value. Swapped arguments still
// compile, as both are plain integers.
Op W(uint32_t a, uint32_t v, unsigned bytes = 2) { return {'w', a, bytes, v}; }
Op R(uint32_t a, unsigned bytes, uint32_t v) { return {'r', a, bytes, v}; }

TEST(StrFlashModel, CommandSequences) {
  // Programming 0x00FF over 0x1234 leaves 0x1234 & 0x00FF = 0x0034. Locks on boot sector 3 and
  // non-boot sector 2 read back as 0x0408: 1 << 3 in the low byte, 1 << 2 in the high byte. The
  // erase is given at 0x1FFFE, the last half-word of the sector at 0x10000, so an address anywhere
  // in a sector selects it, while the zero at 0x20000, the next sector, must survive.
  const Case cases[] = {
      {"memory-interface registers", {},
       {R(FMI_BOOT_SIZE, 4, 4), R(FMI_NONBOOT_SIZE, 4, 2), R(FMI_BOOT_BASE, 4, 0), R(FMI_NONBOOT_BASE, 4, SMALL / 4),
        R(FMI_NONBOOT_BASE, 2, 0x0000), R(FMI_NONBOOT_BASE + 2, 1, 0x02)}},
      {"signature mode shows identification, only in the bank addressed", {},
       {W(SMALL, 0x90), R(SMALL + 4, 4, 0x04570041), R(SMALL, 4, 0x20), R(SMALL + 0x10, 2, 0), R(SMALL + 0x40, 4, 0),
        R(0x100, 4, 0xFFFFFFFF)}},
      {"read array leaves signature mode", {}, {W(SMALL, 0x90), W(SMALL, 0xFF), R(SMALL + 4, 4, 0xFFFFFFFF)}},
      {"program clears bits only, status busy then ready", {},
       {W(0x10, 0x40), W(0x10, 0x1234), R(0x10, 2, 0x00), R(0x22, 1, 0x00), R(0x10, 2, 0x80), W(0x10, 0x50),
        W(0x10, 0xFF), R(0x10, 2, 0x1234), W(0x10, 0x40), W(0x10, 0x00FF), W(0x10, 0xFF), R(0x10, 2, 0x0034),
        R(0x12, 2, 0xFFFF)}},
      {"a 32-bit program write programs both half-words", {},
       {W(0x20, 0x40), W(0x20, 0x11223344, 4), W(0x20, 0xFF), R(0x20, 4, 0x11223344), R(0x20, 2, 0x3344)}},
      {"erase sets the whole sector and nothing else", {},
       {W(0x10000, 0x40), W(0x10000, 0x0000), W(0x20000, 0x40), W(0x20000, 0x0000), W(0x10000, 0xFF),
        W(0x1FFFE, 0x20), W(0x1FFFE, 0xD0), R(0x10000, 1, 0x00), R(0x10000, 1, 0x00), R(0x10000, 1, 0x80),
        W(0x10000, 0xFF), R(0x10000, 2, 0xFFFF), R(0x20000, 2, 0x0000)}},
      {"erase set-up followed by another code is a sequence error", {},
       {W(0x0, 0x20), W(0x0, 0xFF), R(0x0, 1, 0xB0), W(0x0, 0x50), R(0x0, 1, 0x80)}},
      {"confirm without set-up is a sequence error", {}, {W(0x0, 0xD0), R(0x0, 2, 0xB0)}},
      {"unknown command is a sequence error", {}, {W(SMALL, 0x12), R(SMALL, 2, 0xB0)}},
      {"program into a protected sector fails and keeps the data", {{BOOT_BANK, 0}},
       {W(0x10, 0x40), W(0x10, 0x0000), R(0x10, 2, 0x12), R(0x10, 2, 0x12), R(0x10, 2, 0x92), W(0x10, 0xFF),
        R(0x10, 2, 0xFFFF)}},
      {"erase of a protected sector fails", {{NONBOOT_BANK, 1}},
       {W(SMALL + 0x2000, 0x20), W(SMALL + 0x2000, 0xD0), W(SMALL, 0x50), W(SMALL + 0x2000, 0x20),
        W(SMALL + 0x2000, 0xD0), R(SMALL, 1, 0x22), R(SMALL, 1, 0x22), R(SMALL, 1, 0xA2)}},
      {"protection in both layouts", {{BOOT_BANK, 3}, {NONBOOT_BANK, 2}},
       {W(SMALL, 0x90), R(SMALL + 0x10, 2, 0x0408), R(SMALL + 0x14, 4, 0x8), R(SMALL + 0x18, 4, 0x4),
        R(SMALL + 0x11, 1, 0x04)}},
      {"unlock clears the protection of the sector confirmed", {{BOOT_BANK, 1}, {BOOT_BANK, 2}},
       {W(0x10000, 0x60), W(0x10000, 0xD0), R(0x10000, 2, 0x00), R(0x10000, 2, 0x00), R(0x10000, 2, 0x80),
        W(SMALL, 0x90), R(SMALL + 0x14, 4, 0x4), R(SMALL + 0x10, 2, 0x0004)}},
  };
  // A new model for each case keeps modes, cells and locks from leaking into the next one.
  for (const Case &c : cases) {
    StrFlashModel flash{FlashConfig{}};
    for (const Lock &l : c.locks) flash.setSectorLocked(l.bank, l.sector, true);
    int step = 0;
    for (const Op &op : c.ops) {
      ++step;
      if (op.kind == 'w') {
        // A refused access ends the test, since later steps build on it; a wrong value is recorded
        // and the case goes on.
        ASSERT_TRUE(flash.write(op.address, op.bytes, op.value)) << c.what << " step " << step;
      } else {
        // No case expects this value, so a read that reports success without storing a result
        // fails the comparison.
        uint32_t v = 0xDEADBEEF;
        ASSERT_TRUE(flash.read(op.address, op.bytes, &v)) << c.what << " step " << step;
        EXPECT_EQ(v, op.value) << c.what << " step " << step << std::hex << " read 0x" << v;
      }
    }
  }
}

// The size codes count from different units: code 4 is 512 KB for the boot bank but 128 KB for the
// non-boot bank. The larger bank has 64 KB sectors, unless the whole bank is smaller, as with 32
// KB.
TEST(StrFlashModel, GeometryFollowsTheBankSizes) {
  struct Geometry {
    uint32_t boot_code, nonboot_code;
    int smaller;
    uint32_t boot_sector, nonboot_sector;
  };
  const Geometry cases[] = {
      {0, 2, NONBOOT_BANK, 0x8000, 0x2000},   // 32 KB and 32 KB: the non-boot bank counts as smaller
      {4, 2, NONBOOT_BANK, 0x10000, 0x2000},  // 512 KB + 32 KB
      {6, 4, NONBOOT_BANK, 0x10000, 0x4000},  // 2 MB + 128 KB: 16 KB sectors in the smaller bank
      {0, 4, BOOT_BANK, 0x2000, 0x10000},     // 32 KB boot bank below a 128 KB one
  };
  for (const Geometry &g : cases) {
    FlashConfig config;
    config.boot_size_code = g.boot_code;
    config.nonboot_size_code = g.nonboot_code;
    // The default base 0x80000 would lie inside a 2 MB boot bank, which ends at 0x1FFFFF.
    config.nonboot_base = 0x00400000;
    StrFlashModel flash(config);
    EXPECT_EQ(flash.smallerBank(), g.smaller) << g.boot_code << "/" << g.nonboot_code;
    EXPECT_EQ(flash.sectorBytes(BOOT_BANK), g.boot_sector) << g.boot_code << "/" << g.nonboot_code;
    EXPECT_EQ(flash.sectorBytes(NONBOOT_BANK), g.nonboot_sector) << g.boot_code << "/" << g.nonboot_code;
  }
}

TEST(StrFlashModel, LargeBankProtectionWord) {
  FlashConfig config;
  config.boot_size_code = 6;  // 2 MB: 32 sectors of 64 KB
  config.nonboot_base = 0x00400000;
  config.nonboot_size_code = 4;
  StrFlashModel flash(config);
  // Sector 20 shows only in the 32-bit word; the short layout keeps 1 << 3 and (1 << 5) << 8,
  // which gives 0x2008.
  flash.setSectorLocked(BOOT_BANK, 3, true);
  flash.setSectorLocked(BOOT_BANK, 20, true);
  flash.setSectorLocked(NONBOOT_BANK, 5, true);
  ASSERT_TRUE(flash.write(0x00400000, 2, 0x90));
  uint32_t v = 0;
  ASSERT_TRUE(flash.read(0x00400014, 4, &v));
  EXPECT_EQ(v, (1u << 3) | (1u << 20));
  ASSERT_TRUE(flash.read(0x00400018, 4, &v));
  EXPECT_EQ(v, 1u << 5);
  ASSERT_TRUE(flash.read(0x00400010, 2, &v));
  EXPECT_EQ(v, 0x2008u);  // only sectors 0-7 of each bank fit the short layout
}

TEST(StrFlashModel, FaultSwitches) {
  StrFlashModel flash{FlashConfig{}};
  flash.never_ready = true;
  flash.write(0x0, 2, 0x40);
  flash.write(0x0, 2, 0x0000);
  uint32_t v = 0;
  for (int i = 0; i < 100; ++i) {
    flash.read(0x0, 2, &v);
    ASSERT_EQ(v & FLASH_STATUS_READY, 0u);
  }
  flash.never_ready = false;

  // The same unlock sequence runs twice and only the switch differs, so the lock that stays the
  // first time is due to the switch. The program begun above never showed ready, yet the bank must
  // still take these commands.
  flash.permanent_lock = true;
  flash.setSectorLocked(BOOT_BANK, 2, true);
  flash.write(0x20000, 2, 0x60);
  flash.write(0x20000, 2, 0xD0);
  EXPECT_TRUE(flash.sectorLocked(BOOT_BANK, 2));
  flash.permanent_lock = false;
  flash.write(0x20000, 2, 0x60);
  flash.write(0x20000, 2, 0xD0);
  EXPECT_FALSE(flash.sectorLocked(BOOT_BANK, 2));
}

TEST(StrFlashModel, BigEndianReadsAndAddressesOutside) {
  FlashConfig config;
  config.big_endian = true;
  StrFlashModel flash(config);
  // Cells are set directly, lowest address first; a little-endian read of them would give 0x3412.
  flash.cells(BOOT_BANK)[0] = 0x12;
  flash.cells(BOOT_BANK)[1] = 0x34;
  uint32_t v = 0;
  ASSERT_TRUE(flash.read(0x0, 2, &v));
  EXPECT_EQ(v, 0x1234u);
  flash.write(SMALL, 2, 0x90);
  ASSERT_TRUE(flash.read(SMALL + 4, 4, &v));
  EXPECT_EQ(v, 0x04570041u);
  // The half-word at the lower address is the upper half of the 32-bit register; in little-endian
  // order it would be 0x0041.
  ASSERT_TRUE(flash.read(SMALL + 4, 2, &v));
  EXPECT_EQ(v, 0x0457u);

  // First address past the 32 KB non-boot bank: 0x80000 + 0x8000.
  EXPECT_FALSE(flash.claims(0x00088000));
  EXPECT_FALSE(flash.read(0x00088000, 4, &v));
  EXPECT_FALSE(flash.write(0x00088000, 2, 0x90));
}

}  // namespace
}  // namespace strsim
