#include "services/flash/str/block_crc.h"

#include "services/flash/str/agent_runner.h"
#include "services/flash/str/crc32.h"
#include "services/flash/str/driver_error.h"
#include "services/flash/str/flash_agents.h"
#include "services/flash/str/target_cpu.h"

namespace {

// How an agent takes its input registers.
enum class CrcLayout {
  Word,      // MIPS, PowerPC: table, CRC, first word, last word (inclusive)
  ColdFire,  // CRC, byte mask, table, address, end (exclusive)
  Thumb,     // table, address, end (exclusive), CRC, byte mask
  Blackfin,  // table, address, half-word count, CRC
  AArch64,   // address, size, table; the agent starts its own CRC
};

struct CrcAgent {
  const void *code;
  uint32_t bytes;
  uint8_t unit_bits;
  CrcLayout layout;
  const char *result;
};

constexpr CrcAgent kMipsLe = {crc_agent_mips_le, CRC_AGENT_MIPS_LE_BYTES, 32, CrcLayout::Word, "r3"};
constexpr CrcAgent kMipsBe = {crc_agent_mips_be, CRC_AGENT_MIPS_BE_BYTES, 32, CrcLayout::Word, "r3"};
constexpr CrcAgent kPpcLe = {crc_agent_ppc_le, CRC_AGENT_PPC_LE_BYTES, 32, CrcLayout::Word, "r3"};
constexpr CrcAgent kPpcBe = {crc_agent_ppc_be, CRC_AGENT_PPC_BE_BYTES, 32, CrcLayout::Word, "r3"};
constexpr CrcAgent kColdFire = {crc_agent_coldfire, CRC_AGENT_COLDFIRE_BYTES, 16, CrcLayout::ColdFire, "d0"};
constexpr CrcAgent kThumbLe = {crc_agent_thumb_le, CRC_AGENT_THUMB_LE_BYTES, 16, CrcLayout::Thumb, "r3"};
constexpr CrcAgent kThumbBe = {crc_agent_thumb_be, CRC_AGENT_THUMB_BE_BYTES, 16, CrcLayout::Thumb, "r3"};
constexpr CrcAgent kThumbByte = {crc_agent_thumb_byte, CRC_AGENT_THUMB_BYTE_BYTES, 16, CrcLayout::Thumb, "r3"};
constexpr CrcAgent kBlackfinLe = {crc_agent_blackfin_le, CRC_AGENT_BLACKFIN_LE_BYTES, 16, CrcLayout::Blackfin, "R3"};
constexpr CrcAgent kBlackfinBe = {crc_agent_blackfin_be, CRC_AGENT_BLACKFIN_BE_BYTES, 16, CrcLayout::Blackfin, "R3"};
constexpr CrcAgent kAarch64 = {crc_agent_aarch64, CRC_AGENT_AARCH64_BYTES, 32, CrcLayout::AArch64, "r0"};

// Per architecture: the agent for each byte order (one form serves both
// where the architecture has only one).
struct ArchAgents {
  int32_t arch;
  const CrcAgent *little;
  const CrcAgent *big;
};

constexpr ArchAgents kArchAgents[] = {
    {TARGET_ARCH_MIPS, &kMipsLe, &kMipsBe},       {TARGET_ARCH_MIPS_2, &kMipsLe, &kMipsBe},
    {TARGET_ARCH_POWERPC, &kPpcLe, &kPpcBe},      {TARGET_ARCH_COLDFIRE, &kColdFire, &kColdFire},
    {TARGET_ARCH_ARM, &kThumbLe, &kThumbBe},      {TARGET_ARCH_BLACKFIN, &kBlackfinLe, &kBlackfinBe},
    {TARGET_ARCH_AARCH64, &kAarch64, &kAarch64},
};

// ARM cores whose flash may sit on an 8-bit bus, where half-word reads of
// the block are not possible.
constexpr int32_t kByteBusVariants[] = {3, 9};
constexpr int32_t kByteDeviceBits = 8;

constexpr uint64_t kCrcStart = 0xFFFFFFFF;
constexpr uint64_t kByteMask = 0xFF;

const CrcAgent *pick_agent(uint64_t ti, uint64_t bi, int32_t arch, int32_t variant) {
  if (arch == TARGET_ARCH_ARM) {
    for (int32_t v : kByteBusVariants)
      if (v == variant && host_get_device_bits(bi) == kByteDeviceBits) return &kThumbByte;
  }
  for (const ArchAgents &row : kArchAgents) {
    if (row.arch != arch) continue;
    if (row.little == row.big) return row.little;
    return host_is_big_endian(ti) ? row.big : row.little;
  }
  return nullptr;
}

// Bytes of target RAM from the agent's start to the end of the table.
uint64_t agent_footprint(uint64_t start, uint32_t agent_bytes) {
  const uint64_t table = (start + agent_bytes + 3) & ~uint64_t(3);
  return table - start + BLOCK_CRC_TABLE_BYTES;
}

void fill_registers(const CrcAgent &agent, uint64_t table, uint64_t address, uint32_t size,
                    AgentRegisterList *regs) {
  switch (agent.layout) {
    case CrcLayout::Word:
      agent_register_add(regs, "r1", table, 1);
      agent_register_add(regs, "r3", kCrcStart, 0);
      agent_register_add(regs, "r4", address, 1);
      agent_register_add(regs, "r5", address + size - 4, 1);
      break;
    case CrcLayout::ColdFire:
      agent_register_add(regs, "d0", kCrcStart, 0);
      agent_register_add(regs, "d3", kByteMask, 0);
      agent_register_add(regs, "a0", table, 1);
      agent_register_add(regs, "a1", address, 1);
      agent_register_add(regs, "a2", address + size, 1);
      break;
    case CrcLayout::Thumb:
      agent_register_add(regs, "r0", table, 1);
      agent_register_add(regs, "r1", address, 1);
      agent_register_add(regs, "r2", address + size, 1);
      agent_register_add(regs, "r3", kCrcStart, 0);
      agent_register_add(regs, "r6", kByteMask, 0);
      break;
    case CrcLayout::Blackfin:
      agent_register_add(regs, "P1", table, 1);
      agent_register_add(regs, "P0", address, 1);
      agent_register_add(regs, "P3", size / 2, 0);
      agent_register_add(regs, "R3", kCrcStart, 0);
      break;
    case CrcLayout::AArch64:
      agent_register_add(regs, "r0", address, 1);
      agent_register_add(regs, "r1", size, 0);
      agent_register_add(regs, "r2", table, 1);
      break;
  }
}

}  // namespace

uint32_t crc32_block_on_host(uint64_t bi, int32_t block, ErrorInfo *einfo) {
  const uint64_t ti = host_get_ti(bi);
  const uint32_t size = host_f2_block_size(bi, block);
  // Zeroed: without a record a short read is not reported, and the bytes the
  // host did not send must still be defined ones.
  uint8_t buffer[BLOCK_CRC_READ_BYTES] = {};
  uint32_t crc = uint32_t(kCrcStart);
  for (uint32_t offset = 0; offset < size; offset += BLOCK_CRC_READ_BYTES) {
    const uint32_t n = size - offset < BLOCK_CRC_READ_BYTES ? size - offset : BLOCK_CRC_READ_BYTES;
    const uint64_t address = host_f2_block_address(bi, block) + offset;
    host_target_readarray8(ti, address, buffer, int32_t(n), einfo);
    if (error_reported(einfo)) return crc;
    crc = crc32_update(crc, buffer, int32_t(n));
    if (size - offset <= BLOCK_CRC_READ_BYTES) break;  // the next offset would wrap past 4 GB
  }
  return ~crc;
}

uint32_t crc32_block(uint64_t bi, int32_t block, ErrorInfo *einfo) {
  const uint64_t ti = host_get_ti(bi);
  crc32_build_table();
  int32_t arch = TARGET_ARCH_UNKNOWN;
  int32_t variant = TARGET_VARIANT_NONE;
  identify_target_cpu(ti, &arch, &variant);
  const CrcAgent *agent = pick_agent(ti, bi, arch, variant);
  const uint32_t size = host_f2_block_size(bi, block);

  if (agent != nullptr && size > BLOCK_CRC_AGENT_MIN_BYTES) {
    // The table lies behind the agent, so both must fit in the RAM the host
    // gives agents; otherwise the agent would write its table past the end.
    const uint64_t ram = uint32_t(host_get_target_ram_bytes(ti));
    if (ram >= agent_footprint(host_get_agent_start_addr(ti), agent->bytes)) {
      // A target that cannot stop at the agent would run it until the
      // time-out; such a target is read through the host instead.
      ErrorInfo trial{};
      const uint32_t bp = host_target_set_bp(ti, host_get_agent_start_addr(ti), agent->unit_bits, &trial);
      host_target_clear_bp(ti, int32_t(bp));
      if (trial.id == 0) {
        const uint64_t table = (host_get_agent_start_addr(ti) + agent->bytes + 3) & ~uint64_t(3);
        host_target_writearray32(ti, table, crc32_table(), CRC32_TABLE_ENTRIES, 0, 1, einfo);
        if (error_reported(einfo)) return 0;

        AgentRegisterList registers;
        fill_registers(*agent, table, host_f2_block_address(bi, block), size, &registers);
        AgentRunDescriptor run{};
        run.agent_size = agent->bytes;
        run.safe_length = agent->bytes;
        run_agent(ti, agent->code, &run, agent->unit_bits, registers, nullptr, einfo);
        if (error_reported(einfo)) return 0;
        return ~uint32_t(host_target_regread(ti, agent->result, einfo));
      }
    }
  }
  return crc32_block_on_host(bi, block, einfo);
}
