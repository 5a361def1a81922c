/*
 * Turns bank handles into bank records and works out block geometry from a bank's recorded
 * erase-block regions or, while it has none, from the sectors of the flash model.
 */
#include "host/host_target.h"

namespace strhost {

HostTarget::HostTarget(const strsim::SimConfig &config) : big_endian(config.big_endian), sim_(config) {
  for (int i = 0; i < HOST_BANKS; ++i) banks_[i].flash_bank = i;
}

HostBank *HostTarget::bank(uint64_t bi) {
  if (bi < HOST_BI_BASE || bi >= HOST_BI_BASE + HOST_BANKS) return nullptr;
  return &banks_[bi - HOST_BI_BASE];
}

int32_t HostTarget::blockCount(const HostBank &bank) {
  if (bank.ebr.empty()) return sim_.flash().sectorCount(bank.flash_bank);
  int32_t count = 0;
  for (const auto &region : bank.ebr) count += region.second.block_count;
  return count;
}

HostBlock HostTarget::block(const HostBank &bank, int32_t index) {
  HostBlock b;
  if (index < 0) return b;
  if (bank.ebr.empty()) {
    const strsim::StrFlashModel &flash = sim_.flash();
    if (index >= flash.sectorCount(bank.flash_bank)) return b;
    b.size = flash.sectorBytes(bank.flash_bank);
    b.offset = uint32_t(index) * b.size;
    b.page_bytes = 256;
    b.valid = true;
    return b;
  }
  for (const auto &entry : bank.ebr) {
    const HostEbr &r = entry.second;
    // The lower bound is checked first, so the difference is not negative. With first_block 2,
    // block_count 1 and offset 0x8000, index 2 passes as 2 - 2 = 0 and the block lies at 0x8000.
    if (index < r.first_block || index - r.first_block >= r.block_count) continue;
    b.size = uint32_t(r.block_size);
    b.offset = uint32_t(r.offset) + uint32_t(index - r.first_block) * b.size;
    b.page_bytes = uint32_t(r.page_bytes);
    b.valid = r.valid;
    return b;
  }
  return b;
}

void HostTarget::clearBank(HostBank *bank) {
  // The link to the flash model must survive the reset; the default of 0 would make bank 1 answer
  // with the geometry of bank 0.
  const int flash_bank = bank->flash_bank;
  *bank = HostBank();
  bank->flash_bank = flash_bank;
}

}  // namespace strhost
