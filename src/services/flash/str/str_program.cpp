#include "services/flash/str/str_program.h"

#include "services/flash/str/agent_runner.h"
#include "services/flash/str/driver_error.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/flash_agents.h"
#include "services/flash/str/str_detect.h"
#include "services/flash/str/str_flash_regs.h"

namespace {

// The agent moves the buffer in groups of two half-words and stops only when
// its buffer pointer equals the end.
constexpr uint64_t kProgramGroupBytes = 4;
constexpr uint8_t kProgramAgentBits = 16;
constexpr char kProgramStallRegister[] = "r1";

bool ready_at(uint64_t ti, uint64_t address, ErrorInfo *einfo) {
  const uint64_t value = host_target_read(ti, address, 8, einfo);
  if (error_reported(einfo)) return true;
  return (value & STR_STATUS_READY) != 0;
}

// The bank set-up and unlock that erase and programming share.
bool prepare_block(uint64_t bi, int32_t block, ErrorInfo *einfo) {
  if (!host_is_bank_setup(bi)) {
    str_bank_setup(bi, einfo);
    if (error_reported(einfo)) return false;
  }
  str_unlock_block(bi, block, einfo);
  return !error_reported(einfo);
}

}  // namespace

bool str_flash_ready(uint64_t bi, int32_t block, ErrorInfo *einfo) {
  const uint64_t ti = host_get_ti(bi);
  return ready_at(ti, host_f2_block_address(bi, block), einfo);
}

void str_read_array_mode(uint64_t bi, int32_t block) {
  const uint64_t ti = host_get_ti(bi);
  str_read_array_at(ti, host_f2_block_address(bi, block));
}

void str_erase_block(uint64_t bi, int32_t block, ErrorInfo *einfo) {
  const uint64_t ti = host_get_ti(bi);
  if (!prepare_block(bi, block, einfo)) return;

  const uint64_t address = host_f2_block_address(bi, block);
  host_target_write(ti, address, 16, STR_CMD_ERASE_SETUP, nullptr);
  host_target_write(ti, address, 16, STR_CMD_CONFIRM, nullptr);

  // The block's address does not change during the poll, so it is asked once.
  bool ready = false;
  for (int32_t polls = 0; polls < STR_ERASE_MAX_POLLS && !ready; ++polls) ready = ready_at(ti, address, einfo);
  if (!ready) error_set(einfo, DRIVER_ERROR_REQUEST, TEXT_ERASE_TIMEOUT, block, STR_ERASE_MAX_POLLS);

  // The erase leaves the bank showing its status; reads of the flash that
  // follow must see the erased contents.
  str_read_array_at(ti, address);
}

void str_copy_to_flash(uint64_t bi, int32_t block, uint64_t buffer_start, uint64_t buffer_end, uint64_t flash_start,
                       ErrorInfo *einfo) {
  // An end the agent's pointer never meets would run it until its time-out,
  // programming whatever follows the buffer: refuse before touching the target.
  if (buffer_end < buffer_start || (buffer_end - buffer_start) % kProgramGroupBytes != 0) {
    error_set(einfo, DRIVER_ERROR_REQUEST, TEXT_COPY_LENGTH, (long long)(buffer_end - buffer_start));
    return;
  }
  const uint64_t ti = host_get_ti(bi);
  if (!prepare_block(bi, block, einfo)) return;

  AgentRegisterList registers;
  agent_register_add(&registers, "r0", STR_CMD_PROGRAM, 0);
  agent_register_add(&registers, "r1", flash_start, 1);
  agent_register_add(&registers, "r2", STR_STATUS_READY, 0);
  agent_register_add(&registers, "r4", STR_CMD_CLEAR_STATUS, 0);
  agent_register_add(&registers, "r5", buffer_start, 1);
  agent_register_add(&registers, "r6", STR_CMD_READ_ARRAY, 0);
  agent_register_add(&registers, "r8", buffer_end, 1);

  AgentRunDescriptor run{};
  run.agent_size = STR_PROGRAM_AGENT_BYTES;
  run.safe_length = STR_PROGRAM_AGENT_BYTES;
  run_agent(ti, str_program_agent, &run, kProgramAgentBits, registers, kProgramStallRegister, einfo);
}
