// The agent runner on the simulated STR core: download, breakpoint, processor
// state, input registers, the run, and the diagnosis of a stop elsewhere than
// on the last instruction.
#include "services/flash/str/agent_runner.h"

#include <gtest/gtest.h>

#include <string>

#include "drivertest/sim_host.h"
#include "services/flash/str/driver_error.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/flash_agents.h"

namespace drivertest {
namespace {

// Base of the simulated RAM in most tests and, through SimHost's agent_start, the address agents
// are downloaded to.
constexpr uint64_t kAgentAt = 0x04000000;

strsim::SimConfig core(const char *cpu = "id1812", uint64_t ram = kAgentAt) {
  strsim::SimConfig c;
  c.cpu_string = cpu;
  c.ram_base = ram;
  return c;
}

// Programming-agent registers for a buffer of n bytes at RAM + 0x100.
AgentRegisterList program_registers(uint64_t ram, uint64_t flash, uint64_t n) {
  // r5 is the start and r8 the end of the buffer, so n = 0 makes them equal and leaves nothing to
  // program. The last argument is 1 for registers that hold an address.
  AgentRegisterList regs;
  agent_register_add(&regs, "r0", 0x40, 0);
  agent_register_add(&regs, "r1", flash, 1);
  agent_register_add(&regs, "r2", 0x80, 0);
  agent_register_add(&regs, "r4", 0x50, 0);
  agent_register_add(&regs, "r5", ram + 0x100, 1);
  agent_register_add(&regs, "r6", 0xFF, 0);
  agent_register_add(&regs, "r8", ram + 0x100 + n, 1);
  return regs;
}

// Start, finish and time-out stay 0 here; run_agent fills them in.
AgentRunDescriptor program_run() {
  AgentRunDescriptor run{};
  run.agent_size = STR_PROGRAM_AGENT_BYTES;
  run.safe_length = STR_PROGRAM_AGENT_BYTES;
  return run;
}

TEST(AgentRunner, FinishedRunLeavesNoTrace) {
  SimHost host(core());
  host.target.setRegister("CPSR", 0x600000D3);
  AgentRunDescriptor run = program_run();
  ErrorInfo einfo{};
  run_agent(HOST_TI, str_program_agent, &run, 16, program_registers(kAgentAt, 0x80000, 0), "r1", &einfo);
  EXPECT_EQ(einfo.id, 0) << einfo.text;

  const auto download = host.callsNamed("target_writearray16");
  ASSERT_EQ(download.size(), 1u);
  EXPECT_EQ(download[0].address, kAgentAt);
  // 23 units of 2 bytes make 46 bytes, so the last instruction starts at offset 44 = 0x2C, where
  // the breakpoint is expected.
  EXPECT_EQ(download[0].count, 23);
  const auto bp = host.callsNamed("target_set_bp");
  ASSERT_EQ(bp.size(), 1u);
  EXPECT_EQ(bp[0].address, kAgentAt + 0x2C);
  EXPECT_EQ(run.start_addr, kAgentAt);
  EXPECT_EQ(run.finish_addr, kAgentAt + 0x2C);
  EXPECT_EQ(run.timeout_ms, AGENT_DEFAULT_TIMEOUT_MS);
  EXPECT_EQ(host.last_run.timeout_ms, AGENT_DEFAULT_TIMEOUT_MS);

  // Supervisor mode and Thumb state for the run, the program's CPSR after it.
  bool run_cpsr_written = false;
  // Setting the Thumb bit 0x20 in 0x600000D3 gives 0x600000F3; the mode bits already say
  // supervisor. The whole log is searched because input registers and the restored CPSR are
  // written through the same call.
  for (const auto &w : host.callsNamed("target_regwrite"))
    run_cpsr_written = run_cpsr_written || (w.reg == "CPSR" && w.value == 0x600000F3);
  EXPECT_TRUE(run_cpsr_written);
  uint64_t cpsr = 0;
  host.target.getRegister("CPSR", &cpsr);
  EXPECT_EQ(cpsr, 0x600000D3u);
  EXPECT_EQ(host.target.breakpointCount(), 0u);
  for (const auto &r : host.callsNamed("target_regread")) EXPECT_NE(r.reg, "sctlr");
}

// A Thumb branch from the agent's first unit to target, then nops.
std::vector<uint16_t> branch_agent(uint64_t start, uint64_t target, size_t units) {
  std::vector<uint16_t> code(units, 0x46C0);  // mov r8, r8
  // A Thumb branch counts from its own address plus 4, in steps of 2 bytes. From 0x04000000 to
  // 0x04000010 the offset is 12, so the unit becomes 0xE000 + 6 = 0xE006. The field has 11 bits,
  // so the target must lie within about 2 KB.
  const int64_t offset = int64_t(target) - int64_t(start) - 4;
  code[0] = uint16_t(0xE000 | ((offset / 2) & 0x7FF));
  return code;
}

// The agent jumps straight to a self-loop and never meets the breakpoint on its last instruction,
// so run_agent has to judge the run by where the core stands when the limit is reached.
TEST(AgentRunner, DiagnosesWhereTheAgentStopped) {
  struct Case {
    const char *what;
    const char *cpu;
    uint64_t ram;
    size_t units;
    uint64_t stop;  // the agent branches to a self-loop here (0: it never branches away)
    const char *stall_register;
    int32_t id;
    std::string text;
  };
  // The last of 23 units is at offset 0x2C, so a stop at 0x2E is just behind it. The last of 31
  // units is at 0x3C: a stop at 0x48, 12 bytes further, still passes as finished, while 0x4C, 16
  // bytes further, does not.
  const Case cases[] = {
      {"stop behind the last instruction", "id1812", kAgentAt, 23, kAgentAt + 0x2E, "r1", -1, TEXT_AGENT_EXCEPTION},
      {"stall inside, with a stall register", "id1812", kAgentAt, 23, kAgentAt + 0x10, "r1", -1,
       "The target agent stalled at flash address 0x00080010"},
      {"stall inside, without one", "id1812", kAgentAt, 23, kAgentAt + 0x10, nullptr, -1, TEXT_AGENT_STALLED},
      {"late stop of a variant-7 core inside the window", "id1825", 0x20000000, 31, 0x20000048, nullptr, 0, ""},
      {"late stop of a variant-7 core past the window", "id1825", 0x20000000, 31, 0x2000004C, nullptr, -1,
       TEXT_AGENT_EXCEPTION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    strsim::SimConfig config = core(c.cpu, c.ram);
    SimHost host(config);
    // Limits the run by instruction count, so the self-loop need not use up the real time-out.
    host.instructions_per_ms = 1;
    // Cores without a CPSR of the runner's own keep the state they have.
    host.target.setRegister("CPSR", 0x33);
    // This copy serves stops behind the agent. For a stop inside it the download overwrites the
    // loop, so the code must carry it as well: offset 0x10 is unit 8.
    host.target.write16(c.stop, 0xE7FE);  // b .
    std::vector<uint16_t> code = branch_agent(c.ram, c.stop, c.units);
    if (c.stop < c.ram + c.units * 2) code[(c.stop - c.ram) / 2] = 0xE7FE;
    // The register list is empty and neither the branch nor the loop changes r1, so this is the
    // address the stall message must show.
    host.target.setRegister("r1", 0x00080010);

    AgentRunDescriptor run{};
    run.agent_size = uint32_t(c.units * 2);
    ErrorInfo einfo{};
    run_agent(HOST_TI, code.data(), &run, 16, AgentRegisterList(), c.stall_register, &einfo);
    EXPECT_EQ(einfo.id, c.id);
    EXPECT_EQ(std::string(einfo.text), c.text);
    EXPECT_EQ(host.target.breakpointCount(), 0u);
    // A failed run shows the fault registers in the host's traces.
    const auto reads = host.callsNamed("target_regread");
    EXPECT_EQ(!reads.empty() && reads.back().reg == "rcm_srs1", c.id != 0);
  }
}

TEST(AgentRunner, HardwareExceptionFromAFault) {
  SimHost host(core());
  AgentRunDescriptor run = program_run();
  ErrorInfo einfo{};
  // The buffer lies in unmapped memory: the first load faults.
  AgentRegisterList regs = program_registers(0x10000000, 0x80000, 4);
  // r5 becomes 0x10000100, while RAM starts at 0x04000000. Although r1 is named as stall register,
  // the fault must be reported as an exception and not as a stall.
  run_agent(HOST_TI, str_program_agent, &run, 16, regs, "r1", &einfo);
  EXPECT_EQ(einfo.id, -1);
  EXPECT_STREQ(einfo.text, TEXT_AGENT_EXCEPTION);
  EXPECT_EQ(host.target.breakpointCount(), 0u);
}

TEST(AgentRunner, FailedSetUpStopsBeforeTheRun) {
  struct Case {
    const char *what;
    const char *failing;
    uint8_t bits;
    int32_t id;
    bool breakpoint_planted;
  };
  // The cases follow the order of the set-up, and each stops it one step later. The last column
  // tells whether a breakpoint was already in place and therefore had to be removed.
  const Case cases[] = {
      {"no instruction width", nullptr, 0, DRIVER_ERROR_AGENT_WIDTH, false},
      {"download refused", "target_writearray16", 16, HOST_FAILURE_ID, false},
      {"breakpoint refused", "target_set_bp", 16, HOST_FAILURE_ID, false},
      {"CPSR unreadable", "target_regread", 16, HOST_FAILURE_ID, true},
      {"one input register refused", "target_regwrite:r5", 16, HOST_FAILURE_ID, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SimHost host(core());
    host.target.setRegister("CPSR", 0x600000D3);
    if (c.failing) host.failing.insert(c.failing);
    AgentRunDescriptor run = program_run();
    ErrorInfo einfo{};
    run_agent(HOST_TI, str_program_agent, &run, c.bits, program_registers(kAgentAt, 0x80000, 0), "r1", &einfo);
    EXPECT_EQ(einfo.id, c.id);
    if (c.bits == 0) {
      EXPECT_STREQ(einfo.text, TEXT_AGENT_NO_WIDTH);
    }
    EXPECT_FALSE(host.called("target_run"));
    // Refused calls are logged too, so called() alone would take a refused breakpoint for a
    // planted one.
    EXPECT_EQ(host.called("target_set_bp") && !host.failing.count("target_set_bp"), c.breakpoint_planted);
    EXPECT_EQ(host.target.breakpointCount(), 0u);
    uint64_t cpsr = 0;
    // Asks the simulated core directly, since the host's register read is still set to fail in one
    // case.
    host.target.getRegister("CPSR", &cpsr);
    EXPECT_EQ(cpsr, 0x600000D3u);
    // The register after the refused one was still written.
    if (c.failing && std::string(c.failing) == "target_regwrite:r5") {
      // The CPSR is write 0, then come r0, r1, r2, r4 and the refused r5 as writes 1 to 5, which
      // makes r6 write 6.
      EXPECT_EQ(host.callsNamed("target_regwrite")[6].reg, "r6");
    }
  }
}

TEST(AgentRunner, RegisterListHoldsThirtyTwo) {
  AgentRegisterList regs;
  // The names repeat after r12, so entry 13 is r0 again; the list must keep duplicates as entries
  // of their own.
  for (int i = 0; i < AGENT_MAX_REGISTERS; ++i)
    EXPECT_TRUE(agent_register_add(&regs, ("r" + std::to_string(i % 13)).c_str(), uint64_t(i), 0));
  EXPECT_FALSE(agent_register_add(&regs, "r0", 0, 0));
  AgentRegisterList other;
  EXPECT_FALSE(agent_register_add(&other, "", 0, 0));
  // This name has 16 characters and is refused even though the list is empty.
  EXPECT_FALSE(agent_register_add(&other, "sixteen_letters_", 0, 0));

  SimHost host(core());
  host.instructions_per_ms = 1;  // the values make no sense to the agent
  AgentRunDescriptor run = program_run();
  // Neither a stall register nor an error record is given; the runner must cope with null for
  // both.
  run_agent(HOST_TI, str_program_agent, &run, 16, regs, nullptr, nullptr);
  size_t inputs = 0;
  // CPSR writes are the runner's own and do not count as inputs.
  for (const auto &w : host.callsNamed("target_regwrite")) inputs += w.reg != "CPSR";
  EXPECT_EQ(inputs, size_t(AGENT_MAX_REGISTERS));
  EXPECT_EQ(host.target.breakpointCount(), 0u);
}

}  // namespace
}  // namespace drivertest
