// The STR flash memory interface as the driver sees it: the bank size and
// base registers, the 16-bit command codes written into the flash, the status
// bit, the device signature, and the arch-info words the driver keeps in the
// host per bank.
#pragma once

#include <cstdint>

// Memory-interface registers (32-bit reads).
constexpr uint64_t STR_REG_BOOT_SIZE = 0x54000000;     // boot-bank size = 32 KB << code
constexpr uint64_t STR_REG_NONBOOT_SIZE = 0x54000004;  // non-boot-bank size = 8 KB << code
constexpr uint64_t STR_REG_BOOT_BASE = 0x5400000C;     // boot-bank base / 4
constexpr uint64_t STR_REG_NONBOOT_BASE = 0x54000010;  // non-boot-bank base / 4
constexpr uint32_t STR_BOOT_SIZE_UNIT = 0x8000;
constexpr uint32_t STR_NONBOOT_SIZE_UNIT = 0x2000;

// Command codes (16-bit writes into the flash).
constexpr uint16_t STR_CMD_READ_SIGNATURE = 0x90;
constexpr uint16_t STR_CMD_UNLOCK_SETUP = 0x60;
constexpr uint16_t STR_CMD_ERASE_SETUP = 0x20;
constexpr uint16_t STR_CMD_CONFIRM = 0xD0;
constexpr uint16_t STR_CMD_PROGRAM = 0x40;
constexpr uint16_t STR_CMD_CLEAR_STATUS = 0x50;
constexpr uint16_t STR_CMD_READ_ARRAY = 0xFF;

constexpr uint32_t STR_STATUS_READY = 0x80;

// Signature mode: offsets from the smaller bank's base.
constexpr uint32_t STR_SIG_DEVICE = 0x04;        // 32 bits: device identifier
constexpr uint32_t STR_SIG_LOCKS_SHORT = 0x10;   // 16 bits: larger bank from bit 0, smaller from bit 8
constexpr uint32_t STR_SIG_LOCKS_LARGER = 0x14;  // 32 bits: sectors of the larger bank
constexpr uint32_t STR_SIG_LOCKS_SMALLER = 0x18; // 32 bits: sectors of the smaller bank
constexpr uint32_t STR_DEVICE_ID = 0x04570041;
constexpr uint32_t STR_DEVICE_ID_MASK = 0xEFFFFFFF;  // bit 28 differs between parts of the family

// Banks above this size get larger sectors in the smaller bank and 32-bit
// protection words.
constexpr uint32_t STR_LARGE_BANK_BYTES = 0x80000;

// Bank set-up: the register and the bit that enables the flash interface.
constexpr char STR_CONFIG_REGISTER[] = "configuration_control";
constexpr uint64_t STR_CONFIG_FLASH_ENABLE = 0x40000;

// The driver's arch-info words in the host.
constexpr int STR_ARCH_WORDS = 32;
constexpr int STR_ARCH_IN_SMALLER = 0;    // 1: the detected base lies in the smaller bank
constexpr int STR_ARCH_SMALLER_LO = 2;    // smaller bank's base, low half
constexpr int STR_ARCH_SMALLER_HI = 3;    // and high half
constexpr int STR_ARCH_SMALL_IS_BOOT = 4; // 1: the boot bank is the smaller one
constexpr int STR_ARCH_LARGE_SECTORS = 5; // lowest byte: large-sector support

// Bank sizes follow from a size code; the shift is taken modulo 32 as the
// hardware computes it in a 32-bit register.
constexpr uint32_t str_bank_bytes(uint32_t unit, uint32_t code) { return unit << (code & 31u); }
