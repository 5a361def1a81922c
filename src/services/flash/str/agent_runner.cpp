/*
 * Downloads an agent to the target, runs it up to a breakpoint on its last instruction and judges
 * the outcome from the program counter. Callers fill an AgentRegisterList through
 * agent_register_add and pass it to run_agent, which writes code, breakpoint, processor state and
 * input registers in that order before the host starts the run. Errors travel in the ErrorInfo
 * record, and once the breakpoint is set the first one is kept while clean-up still happens. A run
 * that ends in an error after the program counter is read also has its fault registers dumped.
 */
#include "services/flash/str/agent_runner.h"

#include <cstring>

#include "services/flash/str/driver_error.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/target_cpu.h"

namespace {

constexpr char kPc[] = "pc";
constexpr char kCpsr[] = "CPSR";
constexpr char kEpsr[] = "EPSR";
constexpr char kBlackfinStart[] = "P5";

// Supervisor mode with the Thumb bit: the agents run in Thumb state and must
// not inherit a user or exception mode from the interrupted program.
constexpr uint64_t kCpsrKeptBits = 0xFFFFFFE0;
// Example: a CPSR of 0x600000D0 loses its low five mode bits, giving 0x600000C0, and becomes
// 0x600000F3; the flags and interrupt masks stay as they were.
constexpr uint64_t kCpsrAgentBits = 0x33;
constexpr uint64_t kEpsrThumb = 0x1000000;

// Cores whose debug logic reports a stop a few half-words behind the
// breakpoint when the agent runs from their fast RAM.
constexpr int32_t kLateStopVariant = 7;
constexpr uint32_t kLateStopRamBase = 0x20000000;
constexpr uint32_t kLateStopWindow = 16;

// Cortex-M style cores: no CPSR of their own; two of them need the Thumb bit
// set in the EPSR.
constexpr int32_t kNoCpsrVariants[] = {7, 10, 12};
constexpr int32_t kEpsrVariants[] = {7, 10};

template <size_t N>
bool listed(const int32_t (&list)[N], int32_t value) {
  for (int32_t v : list)
    if (v == value) return true;
  return false;
}

constexpr const char *kPowerPcFaultRegisters[] = {"msr",  "esr", "srr0", "srr1", "csrr0", "csrr1",
                                                  "ivpr", "dear", "dbsr", "tsr", "mcsr",  "mcar"};
// Covers several kinds of ARM core, so one core may have only some of these names; the dump reads
// them without an error record for that reason.
constexpr const char *kArmFaultRegisters[] = {
    "sctlr", "cpsr", "spsr_fiq", "spsr_svc", "spsr_abt", "spsr_irq", "spsr_und", "dfsr", "dfar",
    "ifsr",  "ifar", "adfsr",    "aifsr",    "control",  "ipsr",     "epsr",     "cfsr", "mmfsr",
    "mmar",  "bfsr", "bfar",     "ufsr",     "hfsr",     "afsr",     "vtor",     "rcm_srs0", "rcm_srs1"};

struct FaultRegisterList {
  int32_t arch;
  const char *const *names;
  size_t count;
};

constexpr FaultRegisterList kFaultRegisters[] = {
    {TARGET_ARCH_POWERPC, kPowerPcFaultRegisters, sizeof kPowerPcFaultRegisters / sizeof *kPowerPcFaultRegisters},
    {TARGET_ARCH_POWERPC_VLE, kPowerPcFaultRegisters, sizeof kPowerPcFaultRegisters / sizeof *kPowerPcFaultRegisters},
    {TARGET_ARCH_ARM, kArmFaultRegisters, sizeof kArmFaultRegisters / sizeof *kArmFaultRegisters},
};

// Compares the low 32 bits only. For variant 7 with finish 0x20000100, a pc from 0x20000100 to
// 0x2000010F counts as finished and 0x20000110 does not. The sums are 64-bit, so a finish near 4
// GB does not wrap.
bool finished_at(uint64_t pc, uint64_t finish, int32_t variant) {
  const uint64_t pc32 = uint32_t(pc);
  const uint64_t finish32 = uint32_t(finish);
  if (pc32 == finish32) return true;
  return variant == kLateStopVariant && pc32 >= kLateStopRamBase && pc32 >= finish32 &&
         pc32 < finish32 + kLateStopWindow;
}

// Expects a pc that finished_at has rejected. Inside the agent, from start up to but excluding
// finish, it means a stall; anywhere else means an exception took control.
void diagnose(uint64_t ti, uint64_t pc, uint64_t start, uint64_t finish, const char *stall_register,
              ErrorInfo *einfo) {
  const uint32_t pc32 = uint32_t(pc);
  if (pc32 < uint32_t(start) || pc32 >= uint32_t(finish)) {
    error_set(einfo, DRIVER_ERROR_AGENT, "%s", TEXT_AGENT_EXCEPTION);
  } else if (stall_register != nullptr) {
    const uint32_t at = uint32_t(host_target_regread(ti, stall_register, nullptr));
    error_set(einfo, DRIVER_ERROR_AGENT, TEXT_AGENT_STALLED_AT, at);
  } else {
    error_set(einfo, DRIVER_ERROR_AGENT, "%s", TEXT_AGENT_STALLED);
  }
}

}  // namespace

// A name may have at most 15 characters, since the terminator is stored too. An empty one is
// refused because an empty name marks a free slot and the end of the list. A repeated name gets a
// second entry, written after the first.
bool agent_register_add(AgentRegisterList *list, const char *name, uint64_t value, uint8_t is_addr) {
  const size_t length = std::strlen(name);
  if (length == 0 || length >= size_t(AGENT_REGISTER_NAME_BYTES)) return false;
  for (AgentRegister &entry : list->entries) {
    if (entry.name[0] != '\0') continue;
    std::memcpy(entry.name, name, length + 1);
    entry.value = value;
    entry.is_addr = is_addr;
    return true;
  }
  return false;
}

void run_agent(uint64_t ti, const void *code, AgentRunDescriptor *run, uint8_t instruction_bits,
               const AgentRegisterList &registers, const char *stall_register, ErrorInfo *einfo) {
  const uint64_t start = run->addresses_given ? run->start_addr : host_get_agent_start_addr(ti);
  int32_t arch = TARGET_ARCH_UNKNOWN;
  int32_t variant = TARGET_VARIANT_NONE;
  identify_target_cpu(ti, &arch, &variant);
  // Checked before anything is written, so a refused run leaves the target untouched.
  if (instruction_bits == 0) {
    error_set(einfo, DRIVER_ERROR_AGENT_WIDTH, "%s", TEXT_AGENT_NO_WIDTH);
    return;
  }

  if (instruction_bits == 16)
    host_target_writearray16(ti, start, static_cast<const uint16_t *>(code), int32_t(run->agent_size / 2), 1, 1,
                             einfo);
  else
    host_target_writearray32(ti, start, static_cast<const uint32_t *>(code), int32_t(run->agent_size / 4), 1, 1,
                             einfo);
  if (error_reported(einfo)) return;

  // The last instruction's address: a 0x40-byte agent of 16-bit units at 0x20000000 finishes at
  // 0x2000003E.
  const uint64_t finish = start + run->agent_size - instruction_bits / 8u;
  const uint32_t breakpoint = host_target_set_bp(ti, finish, instruction_bits, einfo);
  if (error_reported(einfo)) return;

  // From here on every exit clears the breakpoint and gives the CPSR back,
  // so a failed set-up leaves the target as the run found it.
  FirstError err(einfo);
  const bool sets_cpsr = arch == TARGET_ARCH_ARM && !listed(kNoCpsrVariants, variant);
  bool cpsr_touched = false;
  uint64_t saved_cpsr = 0;
  const auto restore = [&]() {
    // Needs a saved value: without the flag, a failed CPSR read would make this write 0. No record
    // is passed, so trouble here cannot replace the run's own error.
    if (cpsr_touched) host_target_regwrite(ti, kCpsr, saved_cpsr, 0, nullptr);
    host_target_clear_bp(ti, int32_t(breakpoint));
  };

  if (sets_cpsr) {
    saved_cpsr = host_target_regread(ti, kCpsr, err.next());
    if (!err.failed()) {
      // Set ahead of the write, so that even a write reported as failed is undone.
      cpsr_touched = true;
      host_target_regwrite(ti, kCpsr, (saved_cpsr & kCpsrKeptBits) | kCpsrAgentBits, 0, err.next());
    }
  }
  if (!err.failed()) {
    // Every register is written even after a failure, so the host's traces
    // show the whole set-up; the first error is kept.
    for (const AgentRegister &entry : registers.entries) {
      if (entry.name[0] == '\0') break;
      host_target_regwrite(ti, entry.name, entry.value, entry.is_addr, err.next());
    }
  }
  if (err.failed()) {
    restore();
    return;
  }

  // Must precede the Blackfin step below, which loads start_addr into P5.
  if (!run->addresses_given) {
    run->start_addr = start;
    run->finish_addr = finish;
  }
  if (run->timeout_ms == 0) run->timeout_ms = AGENT_DEFAULT_TIMEOUT_MS;
  if (arch == TARGET_ARCH_BLACKFIN) host_target_regwrite(ti, kBlackfinStart, run->start_addr, 1, err.next());
  if (listed(kEpsrVariants, variant)) host_target_regwrite(ti, kEpsr, kEpsrThumb, 0, err.next());
  host_target_run(ti, run, err.next());
  // Reached whether or not the run succeeded, so the exits below have nothing left to undo.
  restore();
  if (err.failed()) return;

  const uint64_t pc = host_target_regread(ti, kPc, einfo);
  // The verdict needs a record to go into and a pc that was really read, so a failed read keeps
  // its own error.
  if (einfo != nullptr && einfo->id == 0 && !finished_at(pc, finish, variant))
    diagnose(ti, pc, start, finish, stall_register, einfo);
  if (error_reported(einfo)) dump_agent_fault_registers(ti);
}

// Identifies the CPU itself, so it can be called without a preceding run. An architecture with no
// list reads nothing.
void dump_agent_fault_registers(uint64_t ti) {
  int32_t arch = TARGET_ARCH_UNKNOWN;
  int32_t variant = TARGET_VARIANT_NONE;
  identify_target_cpu(ti, &arch, &variant);
  for (const FaultRegisterList &list : kFaultRegisters) {
    if (list.arch != arch) continue;
    for (size_t i = 0; i < list.count; ++i) host_target_regread(ti, list.names[i], nullptr);
  }
}
