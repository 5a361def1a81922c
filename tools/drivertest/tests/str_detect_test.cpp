// Detection, bank description, bank set-up and sector protection on the
// simulated STR part.
#include "services/flash/str/str_detect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivertest/sim_host.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/str_flash_regs.h"

namespace drivertest {
namespace {

using strsim::BankMode;
using strsim::SimConfig;

// Sets only the sizes and bases of the two banks; the identifier, CPU string and everything else
// keep the simulation's defaults.
SimConfig part(uint32_t boot_code, uint32_t boot_base, uint32_t nonboot_code, uint32_t nonboot_base) {
  SimConfig c;
  c.flash.boot_size_code = boot_code;
  c.flash.boot_base = boot_base;
  c.flash.nonboot_size_code = nonboot_code;
  c.flash.nonboot_base = nonboot_base;
  return c;
}

// Texts without a conversion pass through unchanged, because printf functions ignore surplus
// arguments. That lets one table mix driver texts that name a block with fixed host messages. A
// text longer than 63 characters would be cut off.
std::string format_block(const char *format, int block) {
  char text[64];
  std::snprintf(text, sizeof text, format, block);
  return text;
}

struct GeometryCase {
  const char *what;
  uint32_t boot_code, boot_base, nonboot_code, nonboot_base;
  uint64_t bi;
  uint64_t base;
  const char *option;
  uint32_t sector_bytes;
  int32_t sectors;
  int32_t in_smaller;
  int32_t small_is_boot;
  uint32_t smaller_base;
  int32_t large;
};

TEST(StrDetect, DescribesTheBankThatHoldsTheBase) {
  // The expected sizes follow 32 KB << code for the boot bank and 8 KB << code for the other. Boot
  // code 4 gives 512 KB, or eight sectors of 64 KB; non-boot code 2 gives 32 KB, or four of 8 KB.
  // Code 34 acts as 34 - 32 = 2. With codes 0 and 2 both banks have 32 KB, and the boot bank,
  // taken as the larger, holds 32 KB / 64 KB = 0 whole sectors.
  const GeometryCase cases[] = {
      {"512 KB boot bank, base in it", 4, 0, 2, 0x80000, HOST_BI_BOOT, 0, nullptr, 0x10000, 8, 0, 0, 0x80000, 1},
      {"size code 34 shifts as 2", 4, 0, 34, 0x80000, HOST_BI_BOOT, 0x10000, nullptr, 0x10000, 8, 0, 0, 0x80000, 1},
      {"512 KB boot bank, base in the small bank", 4, 0, 2, 0x80000, HOST_BI_NONBOOT, 0x80000, nullptr, 0x2000, 4,
       1, 0, 0x80000, 1},
      {"2 MB boot bank, large sectors", 6, 0, 4, 0x200000, HOST_BI_NONBOOT, 0x200000, nullptr, 0x4000, 8, 1, 0,
       0x200000, 1},
      {"2 MB boot bank, large sectors off", 6, 0, 4, 0x200000, HOST_BI_NONBOOT, 0x200000, "x&supportlargestr=no",
       0x2000, 16, 1, 0, 0x200000, 0},
      {"equal banks: the non-boot bank counts as the smaller", 0, 0, 2, 0x8000, HOST_BI_BOOT, 0x100, nullptr,
       0x10000, 0, 0, 0, 0x8000, 1},
      {"boot bank smaller", 0, 0x400000, 7, 0, HOST_BI_BOOT, 0x400000, "&supportlargestr=1", 0x4000, 2, 1, 1,
       0x400000, 1},
  };
  for (const GeometryCase &c : cases) {
    SCOPED_TRACE(c.what);
    SimHost host(part(c.boot_code, c.boot_base, c.nonboot_code, c.nonboot_base));
    // Slots 1 and 5 are filled beforehand to show what detection must leave alone: slot 1 stays as
    // it is, and in slot 5 only the lowest bit carries the large-sector flag, so 0x1200 becomes
    // 0x1201 or stays 0x1200.
    host.bank(c.bi).arch_info[1] = 0x77;
    host.bank(c.bi).arch_info[5] = 0x1200;
    uint8_t algorithms = 0, geometry = 0;
    ASSERT_TRUE(str_detect(c.base, c.bi, &algorithms, &geometry, c.option));
    EXPECT_EQ(algorithms, 1);
    EXPECT_EQ(geometry, 1);

    const HostBank &bank = host.bank(c.bi);
    EXPECT_EQ(uint32_t(bank.region.block_size), c.sector_bytes);
    EXPECT_EQ(bank.region.block_count, c.sectors);
    EXPECT_EQ(bank.arch_info[0], c.in_smaller);
    EXPECT_EQ(bank.arch_info[1], 0x77);
    // The base of the smaller bank is stored whichever bank was detected, as later protection
    // reads go through that bank.
    EXPECT_EQ(uint32_t(bank.arch_info[2]), c.smaller_base);
    EXPECT_EQ(bank.arch_info[3], 0);
    EXPECT_EQ(bank.arch_info[4], c.small_is_boot);
    EXPECT_EQ(bank.arch_info[5], 0x1200 | c.large);

    // The signature came from the smaller bank, which reads its array again.
    const auto reads = host.callsNamed("target_read");
    bool signature_read = false;
    // Looks through all reads, since the signature need not be the first or the last of them.
    for (const auto &r : reads) signature_read = signature_read || r.address == c.smaller_base + STR_SIG_DEVICE;
    EXPECT_TRUE(signature_read);
    const auto &flash = host.target.flash();
    // A bank left in signature mode would answer later reads with identifier data in place of its
    // contents.
    EXPECT_EQ(flash.mode(flash.smallerBank()), BankMode::ReadArray);
  }
}

TEST(StrDetect, RefusesWhatIsNotAnStrBank) {
  struct Case {
    const char *what;
    const char *cpu;
    uint32_t device_id;
    uint64_t base;
    bool touches_target;
  };
  // The first two rows must be turned down on the base address or the CPU string alone, before the
  // target is accessed. The other two need the target: the wrong identifier has to be read first,
  // and 0x100000 lies behind both the 512 KB bank at 0 and the 32 KB bank at 0x80000.
  const Case cases[] = {
      {"base beyond the flash window", "id1812", 0x04570041, 0x04000000, false},
      {"another core", "ARM920T", 0x04570041, 0, false},
      {"wrong identifier", "id1812", 0x04570042, 0, true},
      {"base in neither bank", "id1812", 0x04570041, 0x100000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SimConfig config = part(4, 0, 2, 0x80000);
    config.cpu_string = c.cpu;
    config.flash.device_id = c.device_id;
    SimHost host(config);
    uint8_t algorithms = 0, geometry = 0;
    EXPECT_FALSE(str_detect(c.base, HOST_BI_BOOT, &algorithms, &geometry, nullptr));
    EXPECT_EQ(algorithms, 0);
    EXPECT_EQ(geometry, 0);
    // A refusal must not leave a half-written bank description at the host.
    EXPECT_FALSE(host.called("set_ebr"));
    EXPECT_FALSE(host.called("set_arch_info"));
    EXPECT_EQ(host.called("target_write") || host.called("target_read"), c.touches_target);
    const auto &flash = host.target.flash();
    // Holds after the wrong identifier too, so the failing path also has to take the bank out of
    // signature mode.
    EXPECT_EQ(flash.mode(flash.smallerBank()), BankMode::ReadArray);
  }
}

TEST(StrDetect, IgnoresBit28OfTheIdentifier) {
  SimConfig config = part(4, 0, 2, 0x80000);
  // Differs from the accepted 0x04570041 only by 0x10000000, which is bit 28.
  config.flash.device_id = 0x14570041;
  SimHost host(config);
  EXPECT_TRUE(str_check_chip(HOST_TI));
}

TEST(StrDetect, LargeSectorOption) {
  // Large sectors are on unless the option says otherwise, with null and empty text included. The
  // option is found between others, its value ends at the next "&", and the comparison is
  // case-sensitive: "no" switches them off, "NO" does not.
  const struct {
    const char *option;
    bool large;
  } cases[] = {{nullptr, true},
               {"", true},
               {"&supportlargestr=0", false},
               {"a&supportlargestr=no&b", false},
               {"&supportlargestr=false", false},
               {"&supportlargestr=NO", true},
               {"&supportlargestr=1", true}};
  for (const auto &c : cases) EXPECT_EQ(str_large_sector_support(c.option), c.large) << (c.option ? c.option : "null");
}

TEST(StrDetect, BankSetupEnablesTheFlashInterfaceOnce) {
  struct Case {
    const char *what;
    uint64_t before;
    bool read_fails;
    bool writes;
    uint64_t after;
  };
  // The bit is 0x40000, so 0x1234 becomes 0x41234 and the other bits survive. Without a good read
  // those bits are unknown, hence no write after a failed one.
  const Case cases[] = {
      {"bit clear", 0x1234, false, true, 0x41234},
      {"bit already set", 0x40001, false, false, 0x40001},
      {"failed read: nothing written", 0x1234, true, false, 0x1234},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SimHost host;
    host.target.setRegister(STR_CONFIG_REGISTER, c.before);
    if (c.read_fails) host.failing.insert("target_regread");
    ErrorInfo einfo{};
    str_bank_setup(HOST_BI_BOOT, &einfo);
    EXPECT_EQ(einfo.id != 0, c.read_fails);
    EXPECT_EQ(host.called("target_regwrite"), c.writes);
    uint64_t now = 0;
    host.target.getRegister(STR_CONFIG_REGISTER, &now);
    EXPECT_EQ(now, c.after);
    // Expected in each row, the failed read included, so a caller learns of the failure from einfo
    // and not from this flag.
    EXPECT_TRUE(host.bank(HOST_BI_BOOT).setup);
  }
}

// Detects the bank at base and locks one sector of the simulated part.
struct LockCase {
  const char *what;
  uint32_t boot_code, nonboot_code, nonboot_base;
  uint64_t bi, base;
  const char *option;
  int flash_bank;
  int sector;
  uint64_t word_address;  // the protection word the driver must read
  unsigned word_bits;
};

TEST(StrDetect, ProtectionBitOfEachLayout) {
  // In all four rows the word lies in the smaller bank, even when the sector belongs to the larger
  // one. With large-sector support on a 2 MB part each bank has its own 32-bit word. Otherwise
  // both share the 16-bit word at +0x10, the larger bank from bit 0 and the smaller from bit 8:
  // sector 3 of the smaller bank is bit 8 + 3 = 11.
  const LockCase cases[] = {
      {"2 MB larger bank, large support: word at +0x14", 6, 4, 0x200000, HOST_BI_BOOT, 0, nullptr,
       strsim::BOOT_BANK, 3, 0x200000 + 0x14, 32},
      {"2 MB, smaller bank, large support: word at +0x18", 6, 4, 0x200000, HOST_BI_NONBOOT, 0x200000, nullptr,
       strsim::NONBOOT_BANK, 5, 0x200000 + 0x18, 32},
      {"no large support, smaller bank: bit 11 of +0x10", 6, 4, 0x200000, HOST_BI_NONBOOT, 0x200000,
       "&supportlargestr=no", strsim::NONBOOT_BANK, 3, 0x200000 + 0x10, 16},
      {"512 KB larger bank: bit 2 of +0x10", 4, 2, 0x80000, HOST_BI_BOOT, 0, nullptr, strsim::BOOT_BANK, 2,
       0x80000 + 0x10, 16},
  };
  for (const LockCase &c : cases) {
    SCOPED_TRACE(c.what);
    SimHost host(part(c.boot_code, 0, c.nonboot_code, c.nonboot_base));
    uint8_t a = 0, g = 0;
    ASSERT_TRUE(str_detect(c.base, c.bi, &a, &g, c.option));
    host.target.flash().setSectorLocked(c.flash_bank, c.sector, true);
    // Drops the calls made by detection, so that the reads examined below come from the lock
    // checks.
    host.calls.clear();

    ErrorInfo einfo{};
    EXPECT_TRUE(str_block_locked(c.bi, uint32_t(c.sector), &einfo));
    // The neighbour is in the same protection word; this fails if the driver tests the whole word
    // or is off by one bit.
    EXPECT_FALSE(str_block_locked(c.bi, uint32_t(c.sector + 1), &einfo));
    EXPECT_EQ(einfo.id, 0);
    const auto reads = host.callsNamed("target_read");
    ASSERT_FALSE(reads.empty());
    // The last read belongs to the check of the neighbour, and it must fetch the same word.
    EXPECT_EQ(reads.back().address, c.word_address);
    EXPECT_EQ(reads.back().count, c.word_bits);
    // The check leaves the flash readable.
    const auto &flash = host.target.flash();
    EXPECT_EQ(flash.mode(flash.smallerBank()), BankMode::ReadArray);
  }
}

TEST(StrDetect, UnlockReportsWhatStaysLocked) {
  struct Case {
    const char *what;
    bool locked;
    bool unlock_enabled;
    bool permanent;
    const char *failing;
    int32_t id;
    const char *text;  // formatted with the block
    bool locked_after;
  };
  // Two rows share id 2 and differ only in their text: unlocking was not allowed, or it was tried
  // without effect. The second can only be noticed by reading the protection again after the
  // attempt.
  const Case cases[] = {
      {"not locked: nothing to do", false, true, false, nullptr, 0, "", false},
      {"locked, unlocking allowed", true, true, false, nullptr, 0, "", false},
      {"locked, unlocking not allowed", true, false, false, nullptr, 2, TEXT_BLOCK_LOCKED, true},
      {"stays locked", true, true, true, nullptr, 2, TEXT_UNLOCK_FAILED, true},
      {"protection read fails", true, true, false, "target_read", HOST_FAILURE_ID, "host: target_read failed", true},
      {"signature write fails", true, true, false, "target_write", HOST_FAILURE_ID, "host: target_write failed", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SimHost host(part(4, 0, 2, 0x80000));
    uint8_t a = 0, g = 0;
    ASSERT_TRUE(str_detect(0x80000, HOST_BI_NONBOOT, &a, &g, nullptr));
    auto &flash = host.target.flash();
    flash.setSectorLocked(strsim::NONBOOT_BANK, 3, c.locked);
    flash.permanent_lock = c.permanent;
    host.bank(HOST_BI_NONBOOT).unlock_enabled = c.unlock_enabled;
    // Set only after detection, which uses the same host calls and would fail first.
    if (c.failing) host.failing.insert(c.failing);

    ErrorInfo einfo{};
    str_unlock_block(HOST_BI_NONBOOT, 3, &einfo);
    EXPECT_EQ(einfo.id, c.id);
    EXPECT_EQ(std::string(einfo.text), format_block(c.text, 3));
    // Read from the simulated flash itself and not through the driver, so it also holds while host
    // calls are made to fail.
    EXPECT_EQ(flash.sectorLocked(strsim::NONBOOT_BANK, 3), c.locked_after);

    // Without a record nothing is reported and the caller carries on.
    if (c.id == 2) {
      str_unlock_block(HOST_BI_NONBOOT, 3, nullptr);
      EXPECT_EQ(flash.sectorLocked(strsim::NONBOOT_BANK, 3), c.locked_after);
    }
  }
}

}  // namespace
}  // namespace drivertest
