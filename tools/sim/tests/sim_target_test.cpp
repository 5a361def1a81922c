#include "sim/sim_target.h"

#include <gtest/gtest.h>

#include <vector>

namespace strsim {
namespace {

constexpr uint64_t RAM = 0x20000000;

TEST(SimTarget, DescribesTheStrPart) {
  SimTarget t;
  ASSERT_TRUE(t.ready());
  EXPECT_EQ(t.cpuString(), "id1812");
  EXPECT_FALSE(t.bigEndian());
  EXPECT_EQ(t.ramBytes(), 0x10000u);
  EXPECT_EQ(t.agentStartAddress(), RAM);
  uint64_t id = 0;
  ASSERT_TRUE(t.getRegister("ID", &id));
  EXPECT_EQ((id >> 16) & 0xF, 5u);
  EXPECT_TRUE(t.setRegister("ID", 0));  // accepted, but the core stays what it is
  t.getRegister("ID", &id);
  EXPECT_EQ((id >> 16) & 0xF, 5u);

  // The unsupported byte order of an architecture is refused, not faked.
  SimConfig ppc_le;
  ppc_le.arch = SimArch::PowerPC;
  EXPECT_FALSE(SimTarget(ppc_le).ready());
}

TEST(SimTarget, RegistersByName) {
  SimTarget t;
  struct Case {
    const char *name;
    uint64_t value;
    uint64_t read_back;
  };
  const Case cases[] = {
      {"r0", 0x11111111, 0x11111111},
      {"r8", 0x88888888, 0x88888888},
      {"R12", 0xCCCC, 0xCCCC},
      {"sp", 0x20008000, 0x20008000},
      {"lr", 0x1234, 0x1234},
      {"configuration_control", 0x40000, 0x40000},
      {"dfsr", 5, 5},
      {"r3", 0x1FFFFFFFFull, 0xFFFFFFFF},  // 32-bit core
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(t.setRegister(c.name, c.value)) << c.name;
    uint64_t v = 0;
    ASSERT_TRUE(t.getRegister(c.name, &v)) << c.name;
    EXPECT_EQ(v, c.read_back) << c.name;
  }
  uint64_t v = 0;
  EXPECT_FALSE(t.getRegister("r13x", &v));
  EXPECT_FALSE(t.setRegister("P5", 1));  // a Blackfin register
  EXPECT_TRUE(t.hasRegister("CPSR"));
  EXPECT_TRUE(t.hasRegister("cpsr"));

  // A pc write keeps the instruction set the CPSR shows.
  t.getRegister("CPSR", &v);
  t.setRegister("CPSR", (v & ~0x1Full) | 0x33);
  t.setRegister("pc", RAM + 0x10);
  t.getRegister("CPSR", &v);
  EXPECT_EQ(v & 0x3F, 0x33u);
  t.getRegister("pc", &v);
  EXPECT_EQ(v, RAM + 0x10);
}

TEST(SimTarget, MemoryMap) {
  SimTarget t;
  uint32_t w = 0;
  ASSERT_TRUE(t.write32(RAM + 8, 0xA1B2C3D4));
  ASSERT_TRUE(t.read32(RAM + 8, &w));
  EXPECT_EQ(w, 0xA1B2C3D4u);
  uint16_t h = 0;
  ASSERT_TRUE(t.read16(RAM + 8, &h));
  EXPECT_EQ(h, 0xC3D4);  // little-endian part
  ASSERT_TRUE(t.read32(FMI_NONBOOT_BASE, &w));
  EXPECT_EQ(w, 0x80000u / 4);
  ASSERT_TRUE(t.write16(0x80000, 0x90));
  ASSERT_TRUE(t.read32(0x80004, &w));
  EXPECT_EQ(w, 0x04570041u);
  EXPECT_FALSE(t.read32(0x30000000, &w));
  EXPECT_FALSE(t.write32(RAM + 0x10000, 0));  // one past the RAM
  EXPECT_FALSE(t.read(RAM, 24, nullptr));

  std::vector<uint8_t> buf(64);
  EXPECT_EQ(t.readArray8(RAM + 0x10000 - 16, buf.data(), 64), 16u);  // stops at the end of RAM
  t.switches.short_read_limit = 10;
  EXPECT_EQ(t.readArray8(RAM, buf.data(), 64), 10u);
}

TEST(SimTarget, BreakpointsAndRunSwitches) {
  SimTarget t;
  // movs r0,#1; adds r0,#1; adds r0,#1; b .
  const uint16_t code[] = {0x2001, 0x3001, 0x3001, 0xE7FE};
  ASSERT_TRUE(t.writeArray16(RAM, code, 4));
  uint64_t cpsr = 0;
  t.getRegister("CPSR", &cpsr);
  t.setRegister("CPSR", (cpsr & ~0x1Full) | 0x33);

  // A breakpoint at the start is stepped over; the one behind stops the run
  // before its instruction executes.
  const int at_start = t.setBreakpoint(RAM, 16);
  const int bp = t.setBreakpoint(RAM + 4, 16);
  ASSERT_GT(at_start, 0);
  ASSERT_GT(bp, 0);
  EXPECT_NE(at_start, bp);
  t.setRegister("pc", RAM);
  RunResult r = t.run(100);
  EXPECT_EQ(r.reason, StopReason::Breakpoint);
  EXPECT_EQ(r.pc, RAM + 4);
  uint64_t r0 = 0;
  t.getRegister("r0", &r0);
  EXPECT_EQ(r0, 2u);

  EXPECT_TRUE(t.clearBreakpoint(bp));
  EXPECT_FALSE(t.clearBreakpoint(bp));
  EXPECT_TRUE(t.clearBreakpoint(at_start));
  t.setRegister("pc", RAM);
  r = t.run(50);
  EXPECT_EQ(r.reason, StopReason::Limit);
  EXPECT_EQ(r.pc, RAM + 6);  // spinning on the last instruction

  t.switches.refuse_breakpoints = true;
  EXPECT_EQ(t.setBreakpoint(RAM + 4, 16), 0);
  t.switches.refuse_breakpoints = false;
  EXPECT_EQ(t.setBreakpoint(RAM + 4, 8), 0);  // not an instruction width

  t.switches.run_error = true;
  t.setRegister("r0", 0);
  t.setRegister("pc", RAM);
  r = t.run(50);
  EXPECT_EQ(r.reason, StopReason::RunError);
  t.getRegister("r0", &r0);
  EXPECT_EQ(r0, 0u);  // nothing ran
}

TEST(SimTarget, UndefinedInstructionTakesTheUndefinedVector) {
  SimTarget t;
  const uint16_t code[] = {0xDE00, 0xE7FE};  // permanently undefined in Thumb
  t.writeArray16(RAM, code, 2);
  uint64_t cpsr = 0;
  t.getRegister("CPSR", &cpsr);
  t.setRegister("CPSR", (cpsr & ~0x1Full) | 0x33);
  t.setRegister("pc", RAM);
  const RunResult r = t.run(10);
  ASSERT_EQ(r.reason, StopReason::Fault);
  EXPECT_EQ(r.fault, FaultKind::Instruction);
  EXPECT_EQ(r.fault_pc, RAM);
  EXPECT_EQ(r.pc, 0x04u);
  uint64_t v = 0;
  t.getRegister("spsr_und", &v);
  EXPECT_EQ(v & 0x3F, 0x33u);
  t.getRegister("cpsr", &v);
  EXPECT_EQ(v & 0x3F, 0x1Bu);
}

void enter_thumb(SimTarget &t) {
  uint64_t cpsr = 0;
  t.getRegister("CPSR", &cpsr);
  t.setRegister("CPSR", (cpsr & ~0x1Full) | 0x33);
}

// Under a time-out alone the CPU runs until the time-out, as fast as the
// emulator goes.
TEST(SimTarget, TimeOutRunsGoOnUntilTheirEnd) {
  SimTarget t;
  // movs r0,#0; adds r0,#1; b .-2 (back to the adds)
  const uint16_t code[] = {0x2000, 0x3001, 0xE7FD};
  ASSERT_TRUE(t.writeArray16(RAM, code, 3));
  enter_thumb(t);
  t.setRegister("pc", RAM);
  RunResult r = t.run(RunLimit{3000, 0});
  EXPECT_EQ(r.reason, StopReason::Limit);
  EXPECT_GE(r.pc, RAM + 2);
  EXPECT_LE(r.pc, RAM + 4);
  uint64_t r0 = 0;
  t.getRegister("r0", &r0);
  EXPECT_GT(r0, 1000u);

  // Neither a time-out nor a budget: nothing runs.
  t.setRegister("r0", 0);
  t.setRegister("pc", RAM);
  r = t.run(RunLimit{});
  EXPECT_EQ(r.reason, StopReason::Limit);
  t.getRegister("r0", &r0);
  EXPECT_EQ(r0, 0u);
}

// Translations outlive a run; a breakpoint set on code that already ran,
// and code the host changes in place, must still be honoured.
TEST(SimTarget, BreakpointsAndRewrittenCodeAfterTheCodeRan) {
  SimTarget t;
  // movs r0,#1; adds r0,#1; adds r0,#1; b .
  const uint16_t code[] = {0x2001, 0x3001, 0x3001, 0xE7FE};
  ASSERT_TRUE(t.writeArray16(RAM, code, 4));
  enter_thumb(t);
  const int end = t.setBreakpoint(RAM + 6, 16);
  t.setRegister("pc", RAM);
  ASSERT_EQ(t.run(RunLimit{1000000, 0}).reason, StopReason::Breakpoint);

  const int middle = t.setBreakpoint(RAM + 4, 16);
  t.setRegister("pc", RAM);
  RunResult r = t.run(RunLimit{1000000, 0});
  EXPECT_EQ(r.reason, StopReason::Breakpoint);
  EXPECT_EQ(r.pc, RAM + 4);
  t.clearBreakpoint(middle);

  ASSERT_TRUE(t.write16(RAM + 2, 0x3005));  // adds r0,#5
  t.setRegister("pc", RAM);
  r = t.run(RunLimit{1000000, 0});
  EXPECT_EQ(r.pc, RAM + 6);
  uint64_t r0 = 0;
  t.getRegister("r0", &r0);
  EXPECT_EQ(r0, 7u);
  t.clearBreakpoint(end);
}

// A command the CPU writes anywhere in a bank changes what every read of
// the bank gives, including reads of parts of it the run had already read
// as memory and parts it had not touched yet; so does the same code run
// again, when the bank is on the device from the start.
TEST(SimTarget, ACommandReachesEveryPartOfTheBank) {
  // r1: start of the bank, r2 and r6 further into it, r0: clear status.
  // ldrh r3,[r1]; strh r0,[r2]; ldrh r4,[r1]; ldrh r5,[r6]; b .
  const std::vector<uint16_t> read_first = {0x880B, 0x8010, 0x880C, 0x8835, 0xE7FE};
  // The same without the first read.
  const std::vector<uint16_t> write_first = {0x8010, 0x880C, 0x8835, 0xE7FE};
  for (const std::vector<uint16_t> &code : {read_first, write_first}) {
    SimTarget t;
    t.flash().cells(BOOT_BANK)[0] = 0x34;
    t.flash().cells(BOOT_BANK)[1] = 0x12;
    ASSERT_TRUE(t.writeArray16(RAM, code.data(), code.size()));
    enter_thumb(t);
    const uint64_t end = RAM + 2 * (code.size() - 1);
    t.setBreakpoint(end, 16);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << code.size() << " units, run " << run);
      ASSERT_TRUE(t.write16(0, FLASH_CMD_READ_ARRAY));
      const std::pair<const char *, uint64_t> inputs[] = {
          {"r0", FLASH_CMD_CLEAR_STATUS}, {"r1", 0}, {"r2", 0x20000}, {"r6", 0x40000}, {"r3", 0}, {"pc", RAM}};
      for (const auto &in : inputs) t.setRegister(in.first, in.second);
      const RunResult r = t.run(RunLimit{1000000, 0});
      ASSERT_EQ(r.reason, StopReason::Breakpoint);
      EXPECT_EQ(r.pc, end);
      uint64_t r3 = 0, r4 = 0, r5 = 0;
      t.getRegister("r3", &r3);
      t.getRegister("r4", &r4);
      t.getRegister("r5", &r5);
      EXPECT_EQ(r3, code.size() == read_first.size() ? 0x1234u : 0u);
      EXPECT_EQ(r4, FLASH_STATUS_READY);
      EXPECT_EQ(r5, FLASH_STATUS_READY);
      EXPECT_EQ(t.flash().mode(BOOT_BANK), BankMode::Status);
    }
  }
}

}  // namespace
}  // namespace strsim
