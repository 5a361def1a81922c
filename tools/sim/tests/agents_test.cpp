// Every agent the emulator can execute, run on the simulated target against
// its register contract: the CRC agents over random data (compared with the
// library's own CRC-32), the programming agent into the flash model.
#include "services/flash/str/crc32.h"
#include "services/flash/str/flash_agents.h"
#include "sim/sim_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace strsim {
namespace {

constexpr uint64_t RAM = 0x20000000;
constexpr uint64_t DATA = RAM + 0x2000;  // behind agent and table
constexpr uint64_t BUDGET = 5000000;

enum class Contract { ThumbHalf, ThumbByte, Word, ColdFire, AArch64 };

struct CrcAgent {
  const char *name;
  SimArch arch;
  bool big_endian;
  const void *code;
  uint32_t bytes;
  unsigned unit_bits;
  Contract contract;
  const char *result;
  uint32_t granule;    // the data length must be a multiple of this
  unsigned read_bits;  // width of each read the agent makes of the block
};

const CrcAgent kCrcAgents[] = {
    {"thumb_le", SimArch::Thumb, false, crc_agent_thumb_le, CRC_AGENT_THUMB_LE_BYTES, 16, Contract::ThumbHalf, "r3", 2,
     16},
    {"thumb_be", SimArch::Thumb, true, crc_agent_thumb_be, CRC_AGENT_THUMB_BE_BYTES, 16, Contract::ThumbHalf, "r3", 2,
     16},
    {"thumb_byte", SimArch::Thumb, false, crc_agent_thumb_byte, CRC_AGENT_THUMB_BYTE_BYTES, 16, Contract::ThumbByte,
     "r3", 1, 8},
    {"mips_le", SimArch::Mips, false, crc_agent_mips_le, CRC_AGENT_MIPS_LE_BYTES, 32, Contract::Word, "r3", 4, 32},
    {"mips_be", SimArch::Mips, true, crc_agent_mips_be, CRC_AGENT_MIPS_BE_BYTES, 32, Contract::Word, "r3", 4, 32},
    {"ppc_be", SimArch::PowerPC, true, crc_agent_ppc_be, CRC_AGENT_PPC_BE_BYTES, 32, Contract::Word, "r3", 4, 32},
    {"coldfire", SimArch::ColdFire, true, crc_agent_coldfire, CRC_AGENT_COLDFIRE_BYTES, 16, Contract::ColdFire, "d0",
     2, 16},
    {"aarch64", SimArch::AArch64, false, crc_agent_aarch64, CRC_AGENT_AARCH64_BYTES, 32, Contract::AArch64, "r0", 1,
     8},
};

SimConfig config_for(SimArch arch, bool big_endian) {
  SimConfig c;
  c.arch = arch;
  c.big_endian = big_endian;
  c.ram_base = RAM;
  c.ram_bytes = 0x40000;
  return c;
}

void download(SimTarget &t, const void *code, uint32_t bytes, unsigned unit_bits) {
  if (unit_bits == 16)
    ASSERT_TRUE(t.writeArray16(RAM, static_cast<const uint16_t *>(code), bytes / 2));
  else
    ASSERT_TRUE(t.writeArray32(RAM, static_cast<const uint32_t *>(code), bytes / 4));
}

// Thumb state, supervisor mode, as a flash driver prepares an ARM core.
void enter_thumb(SimTarget &t) {
  uint64_t cpsr = 0;
  ASSERT_TRUE(t.getRegister("CPSR", &cpsr));
  ASSERT_TRUE(t.setRegister("CPSR", (cpsr & 0xFFFFFFE0u) | 0x33));
}

// Downloads the agent and its table, sets the contract's registers for the
// block [address, address + length) and runs it to its final unit.
RunResult run_crc_agent(SimTarget &t, const CrcAgent &a, uint64_t address, uint32_t length,
                        const RunLimit &limit = RunLimit{0, BUDGET}) {
  download(t, a.code, a.bytes, a.unit_bits);
  const uint64_t table = (RAM + a.bytes + 3) & ~uint64_t(3);
  EXPECT_TRUE(t.writeArray32(table, crc32_table(), CRC32_TABLE_ENTRIES));
  switch (a.contract) {
    case Contract::ThumbHalf:
    case Contract::ThumbByte:
      t.setRegister("r0", table);
      t.setRegister("r1", address);
      t.setRegister("r2", address + length);
      t.setRegister("r3", 0xFFFFFFFF);
      t.setRegister("r6", 0xFF);
      enter_thumb(t);
      break;
    case Contract::Word:
      t.setRegister("r1", table);
      t.setRegister("r3", 0xFFFFFFFF);
      t.setRegister("r4", address);
      t.setRegister("r5", address + length - 4);
      break;
    case Contract::ColdFire:
      t.setRegister("d0", 0xFFFFFFFF);
      t.setRegister("d3", 0xFF);
      t.setRegister("a0", table);
      t.setRegister("a1", address);
      t.setRegister("a2", address + length);
      break;
    case Contract::AArch64:
      t.setRegister("r0", address);
      t.setRegister("r1", length);
      t.setRegister("r2", table);
      t.setRegister("r3", 0x5A5A5A5A);  // the agent must start its own CRC
      break;
  }
  const uint64_t finish = RAM + a.bytes - a.unit_bits / 8;
  const int bp = t.setBreakpoint(finish, a.unit_bits);
  EXPECT_GT(bp, 0);
  t.setRegister("pc", RAM);
  RunResult r = t.run(limit);
  t.clearBreakpoint(bp);
  return r;
}

TEST(Agents, CrcAgentsMatchTheLibrary) {
  std::mt19937 rng(2024);
  std::vector<uint8_t> data(8192 + 16);
  for (auto &b : data) b = uint8_t(rng());

  for (const CrcAgent &a : kCrcAgents) {
    SimTarget t(config_for(a.arch, a.big_endian));
    ASSERT_TRUE(t.ready()) << a.name;
    ASSERT_TRUE(t.writeArray8(DATA, data.data(), data.size())) << a.name;
    // An empty block too: the word loops then get a last word below the first.
    std::vector<uint32_t> lengths = {0, a.granule, 4, 12, 2052, 4096, 8192 + 12};
    if (a.granule == 1) lengths.push_back(777);
    for (uint32_t length : lengths) {
      const RunResult r = run_crc_agent(t, a, DATA, length);
      const uint64_t finish = RAM + a.bytes - a.unit_bits / 8;
      ASSERT_EQ(r.reason, StopReason::Breakpoint) << a.name << " length " << length << " pc 0x" << std::hex << r.pc;
      EXPECT_EQ(r.pc, finish) << a.name;
      uint64_t crc = 0;
      ASSERT_TRUE(t.getRegister(a.result, &crc)) << a.name;
      EXPECT_EQ(uint32_t(crc), crc32_update(0xFFFFFFFFu, data.data(), int32_t(length)))
          << a.name << " length " << length;
    }
  }
}

// Each agent over random blocks in flash, under a time-out as a host runs
// it, with every read it makes of the flash recorded: the CRC is the
// library's, and each read has the agent's unit width, so a memory that
// answers only reads of that width serves it.
TEST(Agents, CrcAgentsReadFlashInTheirUnitWidth) {
  constexpr uint64_t kAt = 0x10000;
  std::mt19937 rng(1919);
  for (const CrcAgent &a : kCrcAgents) {
    SimTarget t(config_for(a.arch, a.big_endian));
    ASSERT_TRUE(t.ready()) << a.name;
    uint8_t *cells = t.flash().cells(BOOT_BANK) + kAt;
    for (uint32_t length : {a.granule, 2052u, 4096u}) {
      SCOPED_TRACE(std::string(a.name) + " length " + std::to_string(length));
      for (uint32_t i = 0; i < length; ++i) cells[i] = uint8_t(rng());
      t.recordFlashReads(true);
      const RunResult r = run_crc_agent(t, a, kAt, length, RunLimit{20000000, 0});
      t.recordFlashReads(false);
      ASSERT_EQ(r.reason, StopReason::Breakpoint) << "pc 0x" << std::hex << r.pc;
      uint64_t crc = 0;
      ASSERT_TRUE(t.getRegister(a.result, &crc));
      EXPECT_EQ(uint32_t(crc), crc32_update(0xFFFFFFFFu, cells, int32_t(length)));
      const std::vector<FlashRead> &reads = t.flashReads();
      ASSERT_EQ(reads.size(), length / (a.read_bits / 8));
      for (size_t i = 0; i < reads.size(); ++i) {
        ASSERT_EQ(reads[i].bits, a.read_bits) << "read " << i;
        ASSERT_EQ(reads[i].address, kAt + i * (a.read_bits / 8)) << "read " << i;
      }
    }
  }
}

// The agents that run on the STR itself also checksum the flash array, which
// the emulated CPU reads through the same command state machine.
TEST(Agents, ThumbCrcOverFlashContents) {
  SimTarget t(config_for(SimArch::Thumb, false));
  std::mt19937 rng(5);
  uint8_t *cells = t.flash().cells(BOOT_BANK);
  for (uint32_t i = 0; i < 0x10000; ++i) cells[i] = uint8_t(rng());
  for (const CrcAgent &a : kCrcAgents) {
    if (a.arch != SimArch::Thumb || a.big_endian) continue;
    const RunResult r = run_crc_agent(t, a, 0x10000 - 0x3000, 0x3000);
    ASSERT_EQ(r.reason, StopReason::Breakpoint) << a.name;
    uint64_t crc = 0;
    t.getRegister("r3", &crc);
    EXPECT_EQ(uint32_t(crc), crc32_update(0xFFFFFFFFu, cells + 0x10000 - 0x3000, 0x3000)) << a.name;
  }
}

// The same RAM address gets a different agent: the emulator must not run
// what it translated for the previous one.
TEST(Agents, RedownloadedAgentRunsAnew) {
  SimTarget t(config_for(SimArch::Thumb, false));
  std::vector<uint8_t> data(4096, 0x5A);
  t.writeArray8(DATA, data.data(), data.size());
  const uint32_t want = crc32_update(0xFFFFFFFFu, data.data(), 4096);
  for (int round = 0; round < 2; ++round)
    for (int which : {2, 0}) {  // byte loop, then half-word loop at the same place
      const RunResult r = run_crc_agent(t, kCrcAgents[which], DATA, 4096);
      ASSERT_EQ(r.reason, StopReason::Breakpoint) << kCrcAgents[which].name;
      uint64_t crc = 0;
      t.getRegister("r3", &crc);
      EXPECT_EQ(uint32_t(crc), want) << kCrcAgents[which].name << " round " << round;
    }
}

TEST(Agents, CrcAgentOnUnmappedBlockFaultsOutsideTheAgent) {
  SimTarget t(config_for(SimArch::Thumb, false));
  const RunResult r = run_crc_agent(t, kCrcAgents[0], 0x30000000, 4096);
  ASSERT_EQ(r.reason, StopReason::Fault);
  EXPECT_EQ(r.fault, FaultKind::Read);
  EXPECT_EQ(r.fault_address, 0x30000000u);
  EXPECT_TRUE(r.pc < RAM || r.pc >= RAM + CRC_AGENT_THUMB_LE_BYTES);
  uint64_t v = 0;
  t.getRegister("pc", &v);
  EXPECT_EQ(v, 0x10u);  // data abort vector
  t.getRegister("dfar", &v);
  EXPECT_EQ(v, 0x30000000u);
  t.getRegister("cpsr", &v);
  EXPECT_EQ(v & 0x3F, 0x17u);  // abort mode, ARM state
}

struct ProgramRun {
  explicit ProgramRun(const SimConfig &config = config_for(SimArch::Thumb, false)) : target(config) {}
  SimTarget target;
  uint64_t finish = RAM + STR_PROGRAM_AGENT_BYTES - 2;

  // Contract registers for [buffer, buffer + length) into flash at address.
  RunResult run(uint64_t flash_address, uint64_t buffer, uint32_t length, const RunLimit &limit = RunLimit{0, BUDGET}) {
    download(target, str_program_agent, STR_PROGRAM_AGENT_BYTES, 16);
    target.setRegister("r0", 0x40);
    target.setRegister("r1", flash_address);
    target.setRegister("r2", 0x80);
    target.setRegister("r4", 0x50);
    target.setRegister("r5", buffer);
    target.setRegister("r6", 0xFF);
    target.setRegister("r8", buffer + length);
    enter_thumb(target);
    const int bp = target.setBreakpoint(finish, 16);
    target.setRegister("pc", RAM);
    RunResult r = target.run(limit);
    target.clearBreakpoint(bp);
    return r;
  }
};

TEST(Agents, ProgrammingAgentWritesOldAndNew) {
  std::mt19937 rng(99);
  for (uint32_t length : {0u, 8u, 64u, 1024u}) {
    ProgramRun p;
    const uint64_t flash_at = 0x80000 + 0x100;  // in the smaller bank
    uint8_t *cells = p.target.flash().cells(NONBOOT_BANK) + 0x100;
    std::vector<uint8_t> old(length + 8), data(length);
    for (auto &b : old) b = uint8_t(rng() | rng());  // mostly set bits, some already cleared
    for (auto &b : data) b = uint8_t(rng());
    std::copy(old.begin(), old.end(), cells);
    p.target.writeArray8(DATA, data.data(), data.size());

    const RunResult r = p.run(flash_at, DATA, length);
    ASSERT_EQ(r.reason, StopReason::Breakpoint) << length;
    EXPECT_EQ(r.pc, p.finish);
    for (uint32_t i = 0; i < length; ++i)
      ASSERT_EQ(cells[i], uint8_t(old[i] & data[i])) << "length " << length << " byte " << i;
    for (uint32_t i = length; i < length + 8; ++i) EXPECT_EQ(cells[i], old[i]) << "untouched byte " << i;
    EXPECT_EQ(p.target.flash().mode(NONBOOT_BANK), BankMode::ReadArray);
    uint64_t r1 = 0, r5 = 0;
    p.target.getRegister("r1", &r1);
    p.target.getRegister("r5", &r5);
    EXPECT_EQ(r1, flash_at + length);
    EXPECT_EQ(r5, DATA + length);
  }
}

// As a host runs it: under the agent's time-out, with the flash read as
// memory until the agent's first command. A flash busy for many status
// reads programs; one that never gets ready is reported as stuck long
// before the 20 s are over.
TEST(Agents, ProgrammingAgentUnderATimeOut) {
  const RunLimit host_limit{20000000, 0};
  std::vector<uint8_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 1);
  for (uint32_t busy_reads : {0u, 2u, 100000u}) {
    SCOPED_TRACE(busy_reads);
    SimConfig config = config_for(SimArch::Thumb, false);
    config.flash.busy_reads = busy_reads;
    ProgramRun p(config);
    p.target.writeArray8(DATA, data.data(), data.size());
    const RunResult r = p.run(0x2000, DATA, uint32_t(data.size()), host_limit);
    ASSERT_EQ(r.reason, StopReason::Breakpoint);
    EXPECT_EQ(0, std::memcmp(p.target.flash().cells(BOOT_BANK) + 0x2000, data.data(), data.size()));
    EXPECT_EQ(p.target.flash().mode(BOOT_BANK), BankMode::ReadArray);
  }
  ProgramRun p;
  p.target.flash().never_ready = true;
  p.target.writeArray8(DATA, data.data(), data.size());
  const RunResult r = p.run(0x3000, DATA, 16, host_limit);
  ASSERT_EQ(r.reason, StopReason::Limit);
  uint64_t r1 = 0;
  p.target.getRegister("r1", &r1);
  EXPECT_EQ(r1, 0x3000u);
}

TEST(Agents, ProgrammingAgentStallsOnAFlashThatNeverGetsReady) {
  ProgramRun p;
  p.target.flash().never_ready = true;
  std::vector<uint8_t> data(16, 0x00);
  p.target.writeArray8(DATA, data.data(), data.size());
  const RunResult r = p.run(0x1000, DATA, 16, RunLimit{0, 20000});
  ASSERT_EQ(r.reason, StopReason::Limit);
  EXPECT_GE(r.pc, RAM);
  EXPECT_LT(r.pc, p.finish);
  uint64_t r1 = 0;
  p.target.getRegister("r1", &r1);
  EXPECT_EQ(r1, 0x1000u);  // the group it was programming
}

TEST(Agents, ProgrammingAgentIntoAProtectedSectorLeavesItAlone) {
  ProgramRun p;
  p.target.flash().setSectorLocked(BOOT_BANK, 0, true);
  std::vector<uint8_t> data(8, 0x00);
  p.target.writeArray8(DATA, data.data(), data.size());
  const RunResult r = p.run(0x0, DATA, 8);
  ASSERT_EQ(r.reason, StopReason::Breakpoint);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.target.flash().cells(BOOT_BANK)[i], 0xFF);
}

}  // namespace
}  // namespace strsim
