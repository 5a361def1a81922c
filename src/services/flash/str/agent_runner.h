// Runs a small agent program on the target through the host: downloads it,
// plants a breakpoint on its last instruction, sets the processor state and
// its input registers, lets the host run it, and tells from the program
// counter whether it finished, stalled or took a hardware exception.
#pragma once

#include <cstdint>

#include "services/flash/host/host_plain.h"

constexpr int AGENT_REGISTER_NAME_BYTES = 16;
constexpr int AGENT_MAX_REGISTERS = 32;
// Time-out of a run that names none.
constexpr uint32_t AGENT_DEFAULT_TIMEOUT_MS = 20000;

// One input register of an agent: the target's register name as the host
// knows it, its value, and whether the value is an address.
struct AgentRegister {
  char name[AGENT_REGISTER_NAME_BYTES];
  uint64_t value;
  uint8_t is_addr;
};

// The input registers of one run; the list ends at the first empty name.
struct AgentRegisterList {
  AgentRegister entries[AGENT_MAX_REGISTERS] = {};
};

// Appends a register; false when the list is full or the name does not fit.
bool agent_register_add(AgentRegisterList *list, const char *name, uint64_t value, uint8_t is_addr);

// The host's description of the run, and whether the caller gives the
// addresses. Without them the runner takes the start from the host and fills
// in start and finish; a time-out of 0 becomes the default.
struct AgentRunDescriptor : PlainAgentDescriptor {
  uint8_t addresses_given;
};

// Runs the agent (units of instruction_bits, in target byte order, of
// run->agent_size bytes). Success is a record with id 0; a stall is
// diagnosed from stall_register (may be null). Whatever happens, no
// breakpoint stays set and the processor state is restored.
void run_agent(uint64_t ti, const void *code, AgentRunDescriptor *run, uint8_t instruction_bits,
               const AgentRegisterList &registers, const char *stall_register, ErrorInfo *einfo);

// Reads the fault registers of the target's architecture so that they show
// in the host's traces; the values are not used.
void dump_agent_fault_registers(uint64_t ti);
