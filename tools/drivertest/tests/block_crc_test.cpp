// Block CRCs on the simulated target: the choice between agent and host,
// the agents of each architecture the emulator runs, and the failures.
#include "services/flash/str/block_crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drivertest/sim_host.h"
#include "services/flash/str/crc32.h"
#include "services/flash/str/flash_agents.h"

namespace drivertest {
namespace {

using strsim::SimArch;

// Fills the boot bank with random bytes and describes it as blocks of size.
void prepare(SimHost &host, int32_t block_size, uint32_t seed = 7) {
  // The fixed seed makes mt19937 deliver the same bytes on each run, so a failure can be repeated.
  // The bytes go straight into the simulated cells without an erase or programming step, and they
  // differ from block to block, so a CRC taken over the wrong block shows up.
  std::mt19937 rng(seed);
  auto &flash = host.target.flash();
  uint8_t *cells = flash.cells(strsim::BOOT_BANK);
  for (uint32_t i = 0; i < flash.bankBytes(strsim::BOOT_BANK); ++i) cells[i] = uint8_t(rng());
  host.bank(HOST_BI_BOOT).region.block_size = block_size;
}

// Works out the reference value from the cells with crc32_buffer, going round both paths under
// test. Blocks are taken as uniform from the start of the bank: block 1 of 4096 bytes starts at
// cell 4096.
uint32_t expected(SimHost &host, int32_t block, uint32_t size) {
  const uint8_t *cells = host.target.flash().cells(strsim::BOOT_BANK);
  return crc32_buffer(cells + uint64_t(block) * size, int32_t(size));
}

TEST(BlockCrc, AgentOrHost) {
  struct Case {
    const char *what;
    const char *cpu;
    int32_t block_size;
    int32_t ram_bytes;  // 0: what the simulation has
    bool refuse_breakpoints;
    int32_t device_bits;
    bool agent;
    int64_t agent_units;
  };
  // The agent rounded up to a whole word, plus 1024 bytes for its table. The 19 half-words
  // expected below are 38 bytes, which round up to 40 and give 1064; with one byte of RAM less the
  // host must do the work.
  const int32_t thumb_footprint = int32_t(((CRC_AGENT_THUMB_LE_BYTES + 3) & ~3u) + 1024);
  const Case cases[] = {
      {"2048 bytes: host", "id1812", 2048, 0, false, 16, false, 0},
      {"2052 bytes: agent", "id1812", 2052, 0, false, 16, true, 19},
      {"RAM smaller than the agent: host", "id1812", 4096, 37, false, 16, false, 0},
      {"agent fits, its table does not: host", "id1812", 4096, thumb_footprint - 1, false, 16, false, 0},
      {"agent and table just fit: agent", "id1812", 4096, thumb_footprint, false, 16, true, 19},
      {"trial breakpoint refused: host", "id1812", 4096, 0, true, 16, false, 0},
      {"no agent for PowerPC VLE", "id1080", 4096, 0, false, 16, false, 0},
      {"byte-wise agent on an 8-bit device", "id1821", 4096, 0, false, 8, true, 12},
      {"half-word agent on a 16-bit device", "id1821", 4096, 0, false, 16, true, 19},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    strsim::SimConfig config;
    config.cpu_string = c.cpu;
    SimHost host(config);
    prepare(host, c.block_size);
    if (c.ram_bytes != 0) host.ram_bytes = c.ram_bytes;
    host.target.switches.refuse_breakpoints = c.refuse_breakpoints;
    host.bank(HOST_BI_BOOT).device_bits = c.device_bits;

    ErrorInfo einfo{};
    // Block 1 rather than 0, because an address worked out without the block number would then
    // give another CRC.
    EXPECT_EQ(crc32_block(HOST_BI_BOOT, 1, &einfo), expected(host, 1, uint32_t(c.block_size)));
    EXPECT_EQ(einfo.id, 0) << einfo.text;
    // Both paths must return the same CRC, so only the call log tells which one was taken.
    EXPECT_EQ(host.called("target_run"), c.agent);
    const auto download = host.callsNamed("target_writearray16");
    if (c.agent) {
      ASSERT_EQ(download.size(), 1u);
      EXPECT_EQ(download[0].count, c.agent_units);
      // The table sits on the first word boundary behind the agent.
      const auto table = host.callsNamed("target_writearray32");
      ASSERT_EQ(table.size(), 1u);
      // With a word-aligned start, 38 bytes of agent put the table at (38 + 3) & ~3 = 40, and 24
      // bytes put it at 24.
      EXPECT_EQ(table[0].address, (host.agent_start + c.agent_units * 2 + 3) & ~uint64_t(3));
    }
    // Checked on the host path too: a trial breakpoint must be gone even when no agent ran after
    // it.
    EXPECT_EQ(host.target.breakpointCount(), 0u);
  }
}

TEST(BlockCrc, AgentOfEachArchitecture) {
  struct Case {
    const char *cpu;
    SimArch arch;
    bool big_endian;
  };
  const Case cases[] = {
      {"id1812", SimArch::Thumb, false}, {"id1812", SimArch::Thumb, true},   {"mips32", SimArch::Mips, false},
      {"mips32", SimArch::Mips, true},   {"ppc755", SimArch::PowerPC, true}, {"coldfire", SimArch::ColdFire, true},
      {"id3200", SimArch::AArch64, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cpu) + (c.big_endian ? " big-endian" : ""));
    strsim::SimConfig config;
    config.cpu_string = c.cpu;
    config.arch = c.arch;
    config.big_endian = c.big_endian;
    SimHost host(config);
    // ASSERT returns from the test body, so a target that is not ready also ends the remaining
    // rows.
    ASSERT_TRUE(host.target.ready());
    // 16 KB is far above the 2052 bytes at which the test before already expects the agent, so
    // each row has to run one.
    prepare(host, 0x4000, 11);
    ErrorInfo einfo{};
    EXPECT_EQ(crc32_block(HOST_BI_BOOT, 2, &einfo), expected(host, 2, 0x4000));
    EXPECT_EQ(einfo.id, 0) << einfo.text;
    EXPECT_TRUE(host.called("target_run"));
    EXPECT_EQ(host.target.breakpointCount(), 0u);
  }
}

TEST(BlockCrc, HostPathReadsInPiecesOf8K) {
  strsim::SimConfig config;
  config.cpu_string = "id1100";  // no agent for this family
  SimHost host(config);
  prepare(host, 20000);
  ErrorInfo einfo{};
  EXPECT_EQ(crc32_block(HOST_BI_BOOT, 0, &einfo), expected(host, 0, 20000));
  const auto reads = host.callsNamed("target_readarray8");
  // 20000 bytes split into 8192 + 8192 + 3616, and the last piece starts at 2 * 8192 = 16384.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].count, 8192);
  EXPECT_EQ(reads[1].count, 8192);
  EXPECT_EQ(reads[2].count, 3616);
  EXPECT_EQ(reads[2].address, 16384u);
}

TEST(BlockCrc, Failures) {
  struct Case {
    const char *what;
    const char *cpu;
    const char *failing;
    bool crc_zero;  // else the un-complemented running value of the host path
  };
  const Case cases[] = {
      {"table write refused", "id1812", "target_writearray32", true},
      {"agent run refused", "id1812", "target_run", true},
      {"host read refused", "id1100", "target_readarray8", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    strsim::SimConfig config;
    config.cpu_string = c.cpu;
    SimHost host(config);
    prepare(host, 4096);
    host.failing.insert(c.failing);
    ErrorInfo einfo{};
    const uint32_t crc = crc32_block(HOST_BI_BOOT, 0, &einfo);
    // A failed agent path gives 0. The host path fails on its first read here, so its running
    // value is still the initial 0xFFFFFFFF, returned without the final complement. Neither value
    // marks an error by itself; the caller has to look at einfo.
    EXPECT_EQ(crc, c.crc_zero ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(einfo.id, HOST_FAILURE_ID);
    // The name of the failing call is also part of the expected text, so the first failure must
    // reach the caller unchanged.
    EXPECT_EQ(std::string(einfo.text), std::string("host: ") + c.failing + " failed");
    EXPECT_EQ(host.target.breakpointCount(), 0u);
  }
}

TEST(BlockCrc, AgentStallEndsWithZero) {
  strsim::SimConfig config;
  SimHost host(config);
  prepare(host, 0x4000);
  // At one instruction per millisecond the agent cannot get through 16384 bytes before its
  // time-out.
  host.instructions_per_ms = 1;  // far too few for 16 KB
  ErrorInfo einfo{};
  EXPECT_EQ(crc32_block(HOST_BI_BOOT, 0, &einfo), 0u);
  // The stall is reported by the driver itself, so the text has no "host: " prefix.
  EXPECT_EQ(einfo.id, -1);
  EXPECT_STREQ(einfo.text, "The target agent stalled");
  EXPECT_EQ(host.target.breakpointCount(), 0u);
}

}  // namespace
}  // namespace drivertest
