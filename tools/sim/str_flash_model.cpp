/*
 * Models a two-bank flash device and its register block as plain memory plus a small state machine
 * per bank. Reads and writes find their target by address. A write goes through writeBank to
 * program when the bank's last command was program set-up, and to command otherwise, so the order
 * of writes to a bank decides what each one means. Erase, unlock and program end in
 * startOperation, which makes later reads of that bank answer its status. The lock flags, set per
 * sector, gate erase and program and also feed the signature area. Byte order is applied only
 * where numbers and memory bytes meet.
 */
#include "sim/str_flash_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace strsim {

namespace {

// Larger devices than this are not built; a size code beyond it is a
// configuration mistake and is clamped rather than allocated.
constexpr uint64_t kMaxBankBytes = 64u << 20;
constexpr size_t kPage = 0x1000;

// The shift is done in 64 bits so that a large code cannot wrap before the clamp. For example,
// 0x8000 with code 4 gives 0x80000 (512 KB), while code 12 would give 128 MB and is cut to 64 MB.
uint32_t bank_bytes(uint32_t unit, uint32_t code) {
  uint64_t size = code < 32 ? uint64_t(unit) << code : kMaxBankBytes;
  return uint32_t(std::min(size, kMaxBankBytes));
}

// Lays out a number as the CPU would store it: 0x04570041 becomes 04 57 00 41 in big-endian order
// and 41 00 57 04 in little-endian order. assemble is the inverse.
void put(uint8_t *p, unsigned bytes, uint32_t value, bool big_endian) {
  for (unsigned i = 0; i < bytes; ++i) {
    unsigned shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
    p[i] = uint8_t(value >> shift);
  }
}

}  // namespace

// Memory from the aligned operator new must go back through the matching aligned delete, which the
// default deleter of unique_ptr would not call.
void StrFlashModel::PageFree::operator()(uint8_t *p) const { ::operator delete(p, std::align_val_t(kPage)); }

void StrFlashModel::allocate(Bank &bank, uint32_t bytes) {
  // Whole pages, erased; a bank is always a multiple of 8 KB.
  const size_t n = std::max<size_t>(kPage, (size_t(bytes) + kPage - 1) & ~(kPage - 1));
  bank.cells.reset(static_cast<uint8_t *>(::operator new(n, std::align_val_t(kPage))));
  std::memset(bank.cells.get(), 0xFF, n);
  bank.bytes = bytes;
}

StrFlashModel::StrFlashModel(const FlashConfig &config) : config_(config) {
  banks_[BOOT_BANK].base = config.boot_base;
  allocate(banks_[BOOT_BANK], bank_bytes(0x8000, config.boot_size_code));
  banks_[NONBOOT_BANK].base = config.nonboot_base;
  allocate(banks_[NONBOOT_BANK], bank_bytes(0x2000, config.nonboot_size_code));

  // The same rule the driver applies: the boot bank is the smaller one only
  // when the other bank is strictly larger.
  smaller_ = bankBytes(NONBOOT_BANK) > bankBytes(BOOT_BANK) ? BOOT_BANK : NONBOOT_BANK;
  // Both banks must have been sized by now: the default sector sizes depend on which bank is
  // smaller and on how large the other is.
  const uint32_t larger_bytes = bankBytes(largerBank());

  const uint32_t configured[2] = {config.boot_sector_bytes, config.nonboot_sector_bytes};
  for (int b = 0; b < 2; ++b) {
    Bank &bank = banks_[b];
    uint32_t sector = configured[b];
    // With the default 512 KB and 32 KB banks, the larger one is not above 0x80000, so the smaller
    // gets 8 KB sectors (4 of them) and the larger 64 KB sectors (8).
    if (sector == 0) sector = b == smaller_ ? (larger_bytes > 0x80000 ? 0x4000 : 0x2000) : 0x10000;
    sector = std::min<uint32_t>(sector, std::max<uint32_t>(1, bankBytes(b)));
    bank.sector_bytes = sector;
    // Rounds up so that a partial last sector has a lock too; any offset inside the bank divided
    // by sector_bytes is then a valid index.
    bank.locks.assign((bankBytes(b) + sector - 1) / sector, 0);
  }
}

bool StrFlashModel::claims(uint64_t address) const {
  return (address >= FMI_REGISTER_BLOCK && address < FMI_REGISTER_BLOCK + FMI_REGISTER_BLOCK_BYTES) ||
         bankOf(address) >= 0;
}

int StrFlashModel::bankOf(uint64_t address) const {
  // Comparing the distance from the base, not an end address, keeps a bank at the top of the
  // 32-bit range from wrapping.
  for (int b = 0; b < 2; ++b)
    if (address >= banks_[b].base && address - banks_[b].base < banks_[b].bytes) return b;
  return -1;
}

bool StrFlashModel::sectorLocked(int bank, int sector) const {
  const auto &locks = banks_[bank].locks;
  return sector >= 0 && sector < int(locks.size()) && locks[sector];
}

void StrFlashModel::setSectorLocked(int bank, int sector, bool locked) {
  auto &locks = banks_[bank].locks;
  if (sector >= 0 && sector < int(locks.size())) locks[sector] = locked ? 1 : 0;
}

uint32_t StrFlashModel::assemble(const uint8_t *p, unsigned bytes) const {
  uint32_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    unsigned shift = config_.big_endian ? 8 * (bytes - 1 - i) : 8 * i;
    v |= uint32_t(p[i]) << shift;
  }
  return v;
}

uint32_t StrFlashModel::readRegister(uint32_t offset, unsigned bytes) const {
  uint32_t word = 0;
  switch (offset & ~3u) {
    case FMI_BOOT_SIZE - FMI_REGISTER_BLOCK: word = config_.boot_size_code; break;
    case FMI_NONBOOT_SIZE - FMI_REGISTER_BLOCK: word = config_.nonboot_size_code; break;
    case FMI_BOOT_BASE - FMI_REGISTER_BLOCK: word = config_.boot_base / 4; break;
    case FMI_NONBOOT_BASE - FMI_REGISTER_BLOCK: word = config_.nonboot_base / 4; break;
    default: break;
  }
  // The four spare zero bytes let a 4-byte read at offset 3 stay inside the image. In
  // little-endian order, base 0x80000 is held as 0x20000, so a byte read at offset 0x12 gives
  // 0x02.
  uint8_t image[8] = {};
  put(image, 4, word, config_.big_endian);
  return assemble(image + (offset & 3u), std::min(bytes, 4u));
}

uint32_t StrFlashModel::lockWord(int bank) const {
  uint32_t word = 0;
  const auto &locks = banks_[bank].locks;
  // Sectors from 32 up have no bit in the word, and the bound also keeps the shift defined.
  for (size_t s = 0; s < locks.size() && s < 32; ++s)
    if (locks[s]) word |= 1u << s;
  return word;
}

uint32_t StrFlashModel::readSignature(uint32_t offset, unsigned bytes) const {
  // Every bank in signature mode shows the same area: identification and the
  // protection of both banks in the two layouts a driver may read.
  uint8_t area[SIG_AREA_BYTES + 4] = {};
  const bool be = config_.big_endian;
  const uint32_t larger = lockWord(largerBank());
  const uint32_t smaller = lockWord(smallerBank());
  put(area + SIG_MANUFACTURER, 4, config_.manufacturer, be);
  put(area + SIG_DEVICE, 4, config_.device_id, be);
  // Larger bank's sector 0 and smaller bank's sector 1 protected give 0x0201.
  put(area + SIG_LOCKS_SHORT, 2, (larger & 0xFFu) | (smaller & 0xFFu) << 8, be);
  put(area + SIG_LOCKS_LARGER, 4, larger, be);
  put(area + SIG_LOCKS_SMALLER, 4, smaller, be);
  if (offset >= SIG_AREA_BYTES) return 0;
  return assemble(area + offset, bytes);
}

bool StrFlashModel::read(uint64_t address, unsigned bytes, uint32_t *value) {
  if (address >= FMI_REGISTER_BLOCK && address < FMI_REGISTER_BLOCK + FMI_REGISTER_BLOCK_BYTES) {
    *value = readRegister(uint32_t(address - FMI_REGISTER_BLOCK), bytes);
    return true;
  }
  const int b = bankOf(address);
  if (b < 0) return false;
  *value = readBank(b, uint32_t(address - banks_[b].base), bytes);
  return true;
}

// Expects a bank that is not answering status and an offset inside it. Bytes past the bank's end
// read as 0xFF.
uint32_t StrFlashModel::readCells(int b, uint32_t offset, unsigned bytes) {
  Bank &bank = banks_[b];
  if (bank.mode == BankMode::Signature) return readSignature(offset, bytes);
  uint8_t tmp[4];
  std::memset(tmp, 0xFF, sizeof tmp);
  const size_t n = std::min<size_t>(bytes, bank.bytes - offset);
  std::memcpy(tmp, bank.cells.get() + offset, n);
  return assemble(tmp, bytes);
}

void StrFlashModel::startOperation(Bank &bank) {
  // With busy_reads at 2, the next two status reads lack the ready bit and the third shows it,
  // unless never_ready is set.
  bank.busy_left = config_.busy_reads;
  bank.mode = BankMode::Status;
}

void StrFlashModel::command(Bank &bank, uint32_t offset, uint16_t code) {
  if (bank.mode == BankMode::UnlockSetup || bank.mode == BankMode::EraseSetup) {
    // Even read array is refused as a second cycle: it sets the error bits instead of returning
    // the bank to the array.
    if (code != FLASH_CMD_CONFIRM) {
      bank.status |= FLASH_STATUS_ERASE_ERROR | FLASH_STATUS_PROGRAM_ERROR;
      bank.mode = BankMode::Status;
      return;
    }
    // The sector is the one the confirm cycle addresses.
    const int sector = int(offset / bank.sector_bytes);
    if (bank.mode == BankMode::UnlockSetup) {
      if (!permanent_lock) bank.locks[sector] = false;
    } else if (bank.locks[sector]) {
      bank.status |= FLASH_STATUS_LOCKED | FLASH_STATUS_ERASE_ERROR;
    } else {
      const uint32_t first = uint32_t(sector) * bank.sector_bytes;
      const uint32_t n = std::min<uint32_t>(bank.sector_bytes, bank.bytes - first);
      std::memset(bank.cells.get() + first, 0xFF, n);
    }
    // An erase refused by a lock comes here too, so it also shows busy before ready.
    startOperation(bank);
    return;
  }
  switch (code) {
    case FLASH_CMD_READ_SIGNATURE: bank.mode = BankMode::Signature; break;
    case FLASH_CMD_UNLOCK_SETUP: bank.mode = BankMode::UnlockSetup; break;
    case FLASH_CMD_ERASE_SETUP: bank.mode = BankMode::EraseSetup; break;
    // The next write to this bank is taken as data, whatever its value.
    case FLASH_CMD_PROGRAM: bank.mode = BankMode::ProgramSetup; break;
    case FLASH_CMD_READ_ARRAY: bank.mode = BankMode::ReadArray; break;
    case FLASH_CMD_CLEAR_STATUS:
      // Leaves the bank showing the register it has just cleared.
      bank.status = 0;
      bank.mode = BankMode::Status;
      break;
    default:
      // A confirm without its set-up cycle, or an unknown code.
      bank.status |= FLASH_STATUS_ERASE_ERROR | FLASH_STATUS_PROGRAM_ERROR;
      bank.mode = BankMode::Status;
      break;
  }
}

void StrFlashModel::program(Bank &bank, uint32_t offset, unsigned bytes, uint32_t value) {
  const int sector = int(offset / bank.sector_bytes);
  if (bank.locks[sector]) {
    bank.status |= FLASH_STATUS_LOCKED | FLASH_STATUS_PROGRAM_ERROR;
  } else {
    // The value's bytes in memory order, lowest first.
    const uint32_t in_order =
        config_.big_endian ? __builtin_bswap32(value) >> (32 - 8 * bytes) : value;
    const unsigned n = std::min<uint32_t>(bytes, bank.bytes - offset);
    uint8_t *cell = bank.cells.get() + offset;
    // Programming can only clear bits; an erase is what sets them again.
    for (unsigned i = 0; i < n; ++i) cell[i] &= uint8_t(in_order >> (8 * i));
  }
  // Leaves program set-up, so each value needs its own program command first.
  startOperation(bank);
}

bool StrFlashModel::write(uint64_t address, unsigned bytes, uint32_t value) {
  // Answers true although nothing changes, so the access counts as mapped.
  if (address >= FMI_REGISTER_BLOCK && address < FMI_REGISTER_BLOCK + FMI_REGISTER_BLOCK_BYTES) return true;
  const int b = bankOf(address);
  if (b < 0) return false;
  writeBank(b, uint32_t(address - banks_[b].base), bytes, value);
  return true;
}

}  // namespace strsim
