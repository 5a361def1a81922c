// The target behind the test host: the simulated STR part with the records a
// debugger keeps about it (flash banks with their architecture words, erase
// block regions, set-up mark and block buffers, timers, status and log
// output). The host-call handlers answer from it; tests read it back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host_ebr.h"
#include "sim/sim_target.h"

namespace strhost {

// Handles the host gives out: one target, one bank handle per flash bank.
constexpr uint64_t HOST_TI = 0x12;
constexpr uint64_t HOST_BI_BASE = 0x1000;
constexpr int HOST_BANKS = 2;
// What svc_flash_version answers.
constexpr int32_t HOST_FLASH_VERSION = 2;
// Agents run for their time-out in wall-clock time, as on a real probe.
constexpr uint64_t HOST_MICROSECONDS_PER_MS = 1000;

struct HostBank {
  int flash_bank = 0;  // index into the flash model
  std::vector<int32_t> arch_info;
  std::map<int32_t, HostEbr> ebr;  // by region index
  bool setup = false;
  bool shadow = false;
  int32_t device_width = 32;
  int32_t chip_width = 32;
  int32_t erased_val = 0xFF;
  int32_t erase_timeout_s = 10;
  int32_t timed_block = -1;
  uint32_t timer_start_s = 0;
  std::map<int32_t, std::vector<uint8_t>> block_buffers;  // data to program, by block
  std::map<int32_t, bool> touched;
};

// Where one block of a bank lies.
struct HostBlock {
  uint32_t offset = 0;  // from the bank's base
  uint32_t size = 0;
  uint32_t page_bytes = 0;
  bool valid = false;
};

class HostTarget {
 public:
  explicit HostTarget(const strsim::SimConfig &config = strsim::SimConfig());

  strsim::SimTarget &sim() { return sim_; }
  bool knownTarget(uint64_t ti) const { return ti == HOST_TI; }
  uint64_t bankHandle(int bank) const { return HOST_BI_BASE + uint64_t(bank); }
  // The bank of a handle, or null for a handle the host never gave out.
  HostBank *bank(uint64_t bi);

  uint64_t bankBase(const HostBank &bank) { return sim_.flash().bankBase(bank.flash_bank); }
  uint32_t bankBytes(const HostBank &bank) { return sim_.flash().bankBytes(bank.flash_bank); }
  // Block geometry: from the erase-block regions once the driver has set
  // them, else the device's own sectors.
  int32_t blockCount(const HostBank &bank);
  HostBlock block(const HostBank &bank, int32_t index);
  // Forgets what the driver recorded about the bank.
  void clearBank(HostBank *bank);

  // Seconds for the block timers; tests move it.
  uint32_t now_s = 0;
  bool unlock_enabled = true;
  bool big_endian;

  std::vector<std::string> status_messages;
  std::vector<std::string> log_messages;
  struct Printed {
    int32_t bank;
    std::string text;
    bool error;
    bool verbose_only;
  };
  std::vector<Printed> printed;

 private:
  strsim::SimTarget sim_;
  HostBank banks_[HOST_BANKS];
};

}  // namespace strhost
