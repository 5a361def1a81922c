// The flash memory interface of a simulated STR part: its size and base
// registers and two banks driven by 16-bit command codes, each with its own
// command state machine. The simulated target maps it into the emulated CPU
// and answers the host's memory accesses through it, so agents and host see
// one and the same device.
//
// Where the device leaves a detail open, the model does what such a part
// plausibly does, and a driver must not rely on more:
// - a command goes to the bank its address falls in; each bank has its own
//   mode, status and busy count;
// - in signature mode the first SIG_AREA_BYTES of the bank read the
//   signature area (identification and both banks' protection, see SIG_*)
//   and the rest of the bank reads 0; both banks show the same area;
// - in status mode, and between the two cycles of unlock and erase, any read
//   of the bank gives the status byte, at any width;
// - erase, program and unlock take effect at once; only the ready bit
//   lags, for FlashConfig::busy_reads status reads;
// - a bad command sequence (a second cycle other than 0xD0, a lone 0xD0, an
//   unknown code) sets both error bits and leaves the bank in status mode;
// - clear status clears the error bits and also leaves the bank in status
//   mode; only read array (0xFF) returns to the array;
// - programming or erasing a protected sector changes nothing and sets the
//   protection and error bits; unlock clears the protection of the sector
//   its confirm cycle addresses;
// - the memory-interface registers ignore writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace strsim {

// Registers of the memory interface (32-bit, read-only here).
constexpr uint32_t FMI_BOOT_SIZE = 0x54000000;     // boot-bank size code: 32 KB << code
constexpr uint32_t FMI_NONBOOT_SIZE = 0x54000004;  // non-boot-bank size code: 8 KB << code
constexpr uint32_t FMI_BOOT_BASE = 0x5400000C;     // boot-bank base / 4
constexpr uint32_t FMI_NONBOOT_BASE = 0x54000010;  // non-boot-bank base / 4
constexpr uint32_t FMI_REGISTER_BLOCK = 0x54000000;
constexpr uint32_t FMI_REGISTER_BLOCK_BYTES = 0x1000;

// Command codes (low 16 bits of a write).
constexpr uint16_t FLASH_CMD_READ_SIGNATURE = 0x90;
constexpr uint16_t FLASH_CMD_UNLOCK_SETUP = 0x60;
constexpr uint16_t FLASH_CMD_ERASE_SETUP = 0x20;
constexpr uint16_t FLASH_CMD_CONFIRM = 0xD0;
constexpr uint16_t FLASH_CMD_PROGRAM = 0x40;
constexpr uint16_t FLASH_CMD_CLEAR_STATUS = 0x50;
constexpr uint16_t FLASH_CMD_READ_ARRAY = 0xFF;

// Status bits.
constexpr uint8_t FLASH_STATUS_READY = 0x80;
constexpr uint8_t FLASH_STATUS_ERASE_ERROR = 0x20;    // also set by a bad command sequence
constexpr uint8_t FLASH_STATUS_PROGRAM_ERROR = 0x10;  // also set by a bad command sequence
constexpr uint8_t FLASH_STATUS_LOCKED = 0x02;         // the operation hit a protected sector

// Offsets of the signature words from the base of a bank in signature mode.
constexpr uint32_t SIG_MANUFACTURER = 0x00;  // 32 bits
constexpr uint32_t SIG_DEVICE = 0x04;        // 32 bits
constexpr uint32_t SIG_LOCKS_SHORT = 0x10;   // 16 bits: larger bank's sectors 0-7, smaller bank's 0-7 from bit 8
constexpr uint32_t SIG_LOCKS_LARGER = 0x14;  // 32 bits: the larger bank's sectors 0-31
constexpr uint32_t SIG_LOCKS_SMALLER = 0x18; // 32 bits: the smaller bank's sectors 0-31
constexpr uint32_t SIG_AREA_BYTES = 0x20;

enum class BankMode { ReadArray, Signature, Status, UnlockSetup, EraseSetup, ProgramSetup };

// Bank indexes: the boot bank and the other one.
constexpr int BOOT_BANK = 0;
constexpr int NONBOOT_BANK = 1;

struct FlashConfig {
  uint32_t boot_size_code = 4;           // 512 KB
  uint32_t boot_base = 0x00000000;
  uint32_t nonboot_size_code = 2;        // 32 KB
  uint32_t nonboot_base = 0x00080000;
  // Sector size of each bank; 0 takes the geometry the driver describes: 64 KB
  // in the larger bank, and in the smaller one 16 KB when the larger bank is
  // above 512 KB, else 8 KB.
  uint32_t boot_sector_bytes = 0;
  uint32_t nonboot_sector_bytes = 0;
  uint32_t manufacturer = 0x00000020;
  uint32_t device_id = 0x04570041;
  // Status reads that still show busy after an erase, program or unlock.
  uint32_t busy_reads = 2;
  bool big_endian = false;               // byte order of the CPU reading the device
};

class StrFlashModel {
 public:
  explicit StrFlashModel(const FlashConfig &config);

  // True when the address lies in the register block or in a bank.
  bool claims(uint64_t address) const;
  // Reads or writes 1, 2 or 4 bytes as the CPU (or a debugger) would. Values
  // are numbers in the CPU's byte order. False when the address is not ours.
  bool read(uint64_t address, unsigned bytes, uint32_t *value);
  bool write(uint64_t address, unsigned bytes, uint32_t value);
  // The same for an offset known to lie in a bank, as the CPU's accesses to
  // a mapped bank arrive.
  uint32_t readBank(int bank, uint32_t offset, unsigned bytes) {
    return answersStatus(bank) ? readStatus(bank) : readCells(bank, offset, bytes);
  }
  // The two halves of readBank, for a caller that has already asked
  // answersStatus: a status poll, the read an agent makes most, and a read
  // of a bank in read-array or signature mode.
  uint32_t readStatus(int bank) { return readStatus(banks_[bank]); }
  uint32_t readCells(int bank, uint32_t offset, unsigned bytes);
  void writeBank(int bank, uint32_t offset, unsigned bytes, uint32_t value) {
    // Kept here, beside the read, as the CPU's writes to a bank on the
    // device arrive four times per half-word the programming agent programs.
    ++state_changes_;
    Bank &b = banks_[bank];
    if (b.mode == BankMode::ProgramSetup)
      program(b, offset, bytes, value);
    else
      command(b, offset, uint16_t(bytes == 1 ? value & 0xFFu : value & 0xFFFFu));
  }

  // Bank geometry.
  uint32_t bankBase(int bank) const { return banks_[bank].base; }
  uint32_t bankBytes(int bank) const { return banks_[bank].bytes; }
  uint32_t sectorBytes(int bank) const { return banks_[bank].sector_bytes; }
  int sectorCount(int bank) const { return int(banks_[bank].locks.size()); }
  int smallerBank() const { return smaller_; }
  int largerBank() const { return 1 - smaller_; }

  // Direct views for tests and for a host that preloads the device. The
  // cells are page-aligned, so the simulated target can map a bank in
  // read-array mode straight into the emulated CPU's memory.
  uint8_t *cells(int bank) { return banks_[bank].cells.get(); }
  bool sectorLocked(int bank, int sector) const;
  void setSectorLocked(int bank, int sector, bool locked);
  BankMode mode(int bank) const { return banks_[bank].mode; }
  // True when reads of the bank answer its status register.
  bool answersStatus(int bank) const {
    return banks_[bank].mode != BankMode::ReadArray && banks_[bank].mode != BankMode::Signature;
  }
  uint8_t statusBits(int bank) const { return banks_[bank].status; }

  // Fault switches.
  bool never_ready = false;     // status bit 7 never comes up
  bool permanent_lock = false;  // unlock commands leave the protection as it is

  // Counts the accesses that changed the device's state: a CPU that polls a
  // status while the count stands still is waiting for nothing.
  uint64_t stateChanges() const { return state_changes_; }

 private:
  struct PageFree {
    void operator()(uint8_t *p) const;
  };
  struct Bank {
    uint32_t base = 0;
    uint32_t sector_bytes = 0;
    uint32_t bytes = 0;
    std::unique_ptr<uint8_t[], PageFree> cells;
    std::vector<uint8_t> locks;  // 1: the sector is protected
    BankMode mode = BankMode::ReadArray;
    uint8_t status = 0;
    uint32_t busy_left = 0;
  };

  int bankOf(uint64_t address) const;
  uint32_t readRegister(uint32_t offset, unsigned bytes) const;
  uint32_t readSignature(uint32_t offset, unsigned bytes) const;
  uint32_t readStatus(Bank &bank) {
    if (never_ready) return bank.status & ~FLASH_STATUS_READY;
    if (bank.busy_left > 0) {
      --bank.busy_left;
      ++state_changes_;
      return bank.status & ~FLASH_STATUS_READY;
    }
    return bank.status | FLASH_STATUS_READY;
  }
  void command(Bank &bank, uint32_t offset, uint16_t code);
  void program(Bank &bank, uint32_t offset, unsigned bytes, uint32_t value);
  void startOperation(Bank &bank);
  static void allocate(Bank &bank, uint32_t bytes);
  uint32_t lockWord(int bank) const;
  uint32_t assemble(const uint8_t *p, unsigned bytes) const;

  FlashConfig config_;
  Bank banks_[2];
  int smaller_ = NONBOOT_BANK;
  uint64_t state_changes_ = 0;
};

}  // namespace strsim
