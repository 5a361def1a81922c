/*
 * Recognises an STR part by address window, core and device signature, then works out which bank
 * holds the base and stores that bank's geometry and layout words in the host. The lock check
 * reads those words back, so detection has to come first for a bank. Each signature access writes
 * a command at the smaller bank's base, reads at an offset from it and ends with the read-array
 * command. Unlocking runs the lock check before and after its own two commands. No state stays
 * here between calls; it lives in the host and the target.
 */
#include "services/flash/str/str_detect.h"

#include <cstring>

#include "services/flash/str/driver_error.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/str_flash_regs.h"
#include "services/flash/str/target_cpu.h"

namespace {

// The only core the STR parts carry.
constexpr int32_t kStrCoreVariant = 6;
// Bases at or above this lie outside the flash window of the part.
constexpr uint32_t kFlashWindowEnd = 0x04000000;

// Sector sizes in KB; the larger bank uses 64 throughout, the smaller one 8 or 16.
constexpr uint32_t kLargeSectorKb = 64;
constexpr uint32_t kSmallSectorKb = 8;
constexpr uint32_t kSmallerBankLargeSectorKb = 16;

// Option texts that turn large-sector support off.
constexpr const char *kLargeSectorsOff[] = {"&supportlargestr=0", "&supportlargestr=no", "&supportlargestr=false"};

uint32_t read32(uint64_t ti, uint64_t address, ErrorInfo *einfo) {
  return uint32_t(host_target_read(ti, address, 32, einfo));
}

void write16(uint64_t ti, uint64_t address, uint16_t value, ErrorInfo *einfo) {
  host_target_write(ti, address, 16, value, einfo);
}

// The smaller bank is the boot bank only when the other one is strictly
// larger; equal banks make the non-boot bank the smaller one.
bool small_is_boot(uint32_t boot_bytes, uint32_t nonboot_bytes) { return nonboot_bytes > boot_bytes; }

}  // namespace

void str_read_array_at(uint64_t ti, uint64_t address) { write16(ti, address, STR_CMD_READ_ARRAY, nullptr); }

bool str_check_chip(uint64_t ti) {
  const uint32_t boot_bytes = str_bank_bytes(STR_BOOT_SIZE_UNIT, read32(ti, STR_REG_BOOT_SIZE, nullptr));
  const uint32_t nonboot_bytes = str_bank_bytes(STR_NONBOOT_SIZE_UNIT, read32(ti, STR_REG_NONBOOT_SIZE, nullptr));
  const uint64_t base_register = small_is_boot(boot_bytes, nonboot_bytes) ? STR_REG_BOOT_BASE : STR_REG_NONBOOT_BASE;
  // The register holds the base divided by 4, so 0x20000 stands for address 0x80000.
  const uint32_t base = read32(ti, base_register, nullptr) * 4u;

  write16(ti, base, STR_CMD_READ_SIGNATURE, nullptr);
  const uint32_t identifier = read32(ti, uint64_t(base) + STR_SIG_DEVICE, nullptr);
  // Whatever the answer, the bank must read its array again: a following
  // read or checksum of the flash would otherwise see the signature area.
  str_read_array_at(ti, base);
  // The mask drops bit 28, so 0x04570041 and 0x14570041 both match.
  return (identifier & STR_DEVICE_ID_MASK) == STR_DEVICE_ID;
}

// Plain substring search: the leading '&' is required, and a longer value such as "=none" also
// matches "=no".
bool str_large_sector_support(const char *option) {
  if (option == nullptr) return true;
  for (const char *off : kLargeSectorsOff)
    if (std::strstr(option, off) != nullptr) return false;
  return true;
}

bool str_detect(uint64_t base, uint64_t bi, uint8_t *algorithms_selected, uint8_t *geometry_selected,
                const char *option) {
  const uint64_t ti = host_get_ti(bi);
  const uint32_t base32 = uint32_t(base);
  // Only the low 32 bits count. This test and the core test come before str_check_chip, because
  // that one writes a command into target memory.
  if (base32 >= kFlashWindowEnd) return false;

  int32_t arch = TARGET_ARCH_UNKNOWN;
  int32_t variant = TARGET_VARIANT_NONE;
  identify_target_cpu(ti, &arch, &variant);
  if (variant != kStrCoreVariant) return false;
  if (!str_check_chip(ti)) return false;

  const uint32_t boot_base = read32(ti, STR_REG_BOOT_BASE, nullptr) * 4u;
  const uint32_t boot_bytes = str_bank_bytes(STR_BOOT_SIZE_UNIT, read32(ti, STR_REG_BOOT_SIZE, nullptr));
  const uint32_t nonboot_base = read32(ti, STR_REG_NONBOOT_BASE, nullptr) * 4u;
  const uint32_t nonboot_bytes = str_bank_bytes(STR_NONBOOT_SIZE_UNIT, read32(ti, STR_REG_NONBOOT_SIZE, nullptr));
  // A bank size is a power of two, so size - 1 masks the offset within the bank: 256 KB gives
  // 0x3FFFF, and 0x00012000 with those bits cleared is 0, a match for a bank based at 0.
  const uint32_t boot_mask = boot_bytes - 1u;
  const uint32_t nonboot_mask = nonboot_bytes - 1u;

  const bool smaller_is_boot = small_is_boot(boot_bytes, nonboot_bytes);
  const uint32_t smaller_bytes = smaller_is_boot ? boot_bytes : nonboot_bytes;
  const uint32_t larger_bytes = smaller_is_boot ? nonboot_bytes : boot_bytes;
  const uint32_t smaller_base = smaller_is_boot ? boot_base : nonboot_base;

  // When the base matches both banks, the non-boot bank's test decides.
  bool located = false;
  bool in_smaller = false;
  if ((base32 & ~boot_mask) == boot_base) {
    located = true;
    in_smaller = smaller_is_boot;
  }
  if ((base32 & ~nonboot_mask) == nonboot_base) {
    located = true;
    in_smaller = !smaller_is_boot;
  }
  if (!located) return false;

  const uint32_t bank_bytes = in_smaller ? smaller_bytes : larger_bytes;
  const bool large = str_large_sector_support(option);
  uint32_t sector_kb = kLargeSectorKb;
  // A boot bank of 1 MB (code 5) beside a non-boot bank of 128 KB (code 4) gives the smaller bank
  // 16 KB sectors, 8 in all. With a larger bank of exactly 512 KB the comparison fails and the
  // sectors are 8 KB.
  if (in_smaller)
    sector_kb = large && larger_bytes > STR_LARGE_BANK_BYTES ? kSmallerBankLargeSectorKb : kSmallSectorKb;
  const uint32_t sector_bytes = sector_kb * 1024u;
  const uint32_t count = bank_bytes / sector_bytes;

  // Words the host returned stay as they are; those it did not send go back as 0.
  int32_t words[STR_ARCH_WORDS] = {};
  host_get_arch_info(bi, words, STR_ARCH_WORDS);
  words[STR_ARCH_IN_SMALLER] = in_smaller ? 1 : 0;
  words[STR_ARCH_SMALLER_LO] = int32_t(smaller_base);
  words[STR_ARCH_SMALLER_HI] = 0;
  words[STR_ARCH_SMALL_IS_BOOT] = smaller_is_boot ? 1 : 0;
  // Only the lowest byte is replaced: 0x1234 becomes 0x1201 with large sectors and 0x1200 without.
  words[STR_ARCH_LARGE_SECTORS] = int32_t((uint32_t(words[STR_ARCH_LARGE_SECTORS]) & ~0xFFu) | (large ? 1u : 0u));

  host_set_ebr(bi, 0, 0, 0, int32_t(count), int32_t(sector_bytes), 1, 0);
  host_set_device_ports(bi, 0, 0);
  host_set_arch_info(bi, words, STR_ARCH_WORDS);

  *algorithms_selected = 1;
  *geometry_selected = 1;
  return true;
}

void str_bank_setup(uint64_t bi, ErrorInfo *einfo) {
  const uint64_t ti = host_get_ti(bi);
  const uint64_t value = host_target_regread(ti, STR_CONFIG_REGISTER, einfo);
  // A failed read gives 0; writing back only the enable bit would clear
  // whatever else the register holds, so the write waits for a good read.
  if (!error_reported(einfo) && (value & STR_CONFIG_FLASH_ENABLE) == 0)
    host_target_regwrite(ti, STR_CONFIG_REGISTER, value | STR_CONFIG_FLASH_ENABLE, 0, einfo);
  // Marked whether or not the register access succeeded; a failure shows only in the error record.
  host_mark_bank_setup(bi);
}

bool str_block_locked(uint64_t bi, uint32_t block, ErrorInfo *einfo) {
  const uint64_t ti = host_get_ti(bi);
  int32_t words[STR_ARCH_WORDS] = {};
  host_get_arch_info(bi, words, STR_ARCH_WORDS);
  const uint64_t smaller_base =
      uint64_t(uint32_t(words[STR_ARCH_SMALLER_LO])) | uint64_t(uint32_t(words[STR_ARCH_SMALLER_HI])) << 32;
  const bool in_smaller = words[STR_ARCH_IN_SMALLER] != 0;

  // The lock layout depends on the size of the larger bank, which is not among the stored words
  // and is therefore read again from its size register.
  const uint32_t larger_bytes = words[STR_ARCH_SMALL_IS_BOOT] != 0
                                    ? str_bank_bytes(STR_NONBOOT_SIZE_UNIT, read32(ti, STR_REG_NONBOOT_SIZE, nullptr))
                                    : str_bank_bytes(STR_BOOT_SIZE_UNIT, read32(ti, STR_REG_BOOT_SIZE, nullptr));

  FirstError err(einfo);
  write16(ti, smaller_base, STR_CMD_READ_SIGNATURE, err.next());
  // Sector numbers are taken modulo 32, which also keeps the shifts below within the width of the
  // word.
  const uint32_t bit = block & 31u;
  uint32_t value = 0;
  uint32_t mask = 0;
  // Has to agree with the sector size choice in str_detect: the same two conditions select 16 KB
  // sectors there and the 32-bit lock words here.
  if ((uint32_t(words[STR_ARCH_LARGE_SECTORS]) & 0xFFu) != 0 && larger_bytes > STR_LARGE_BANK_BYTES) {
    value = read32(ti, smaller_base + (in_smaller ? STR_SIG_LOCKS_SMALLER : STR_SIG_LOCKS_LARGER), err.next());
    mask = 1u << bit;
  } else {
    value = uint32_t(host_target_read(ti, smaller_base + STR_SIG_LOCKS_SHORT, 16, err.next()));
    // Both banks share this word, the smaller one starting at bit 8: its sector 1 is 0x200, while
    // sector 1 of the larger bank is 0x2.
    mask = (in_smaller ? 0x100u : 1u) << bit;
  }
  // Called for its merge, not its answer: without it an error of the lock read would stay in the
  // step record and never reach the caller.
  err.failed();
  str_read_array_at(ti, smaller_base);
  return (value & mask) != 0;
}

void str_unlock_block(uint64_t bi, int32_t block, ErrorInfo *einfo) {
  const bool locked = str_block_locked(bi, uint32_t(block), einfo);
  // An error already in the record ends the work here as well, so the record should be clear on
  // entry.
  if (!locked || error_reported(einfo)) return;
  if (!host_unlock_blocks_enabled(bi)) {
    error_set(einfo, DRIVER_ERROR_LOCKED, TEXT_BLOCK_LOCKED, block);
    return;
  }
  const uint64_t ti = host_get_ti(bi);
  const uint64_t address = host_f2_block_address(bi, block);
  FirstError err(einfo);
  write16(ti, address, STR_CMD_UNLOCK_SETUP, err.next());
  write16(ti, address, STR_CMD_CONFIRM, err.next());
  if (err.failed()) return;
  // The unlock counts only once the signature shows the bit cleared. An error met during this
  // second check is kept in preference to the unlock text.
  if (!str_block_locked(bi, uint32_t(block), einfo)) return;
  if (!error_reported(einfo)) error_set(einfo, DRIVER_ERROR_LOCKED, TEXT_UNLOCK_FAILED, block);
}
