// A debugger host in a test's own process: answers the flash driver's plain
// host calls from a simulated STR target, keeps the records a host keeps per
// bank (arch-info words, erase-block region, set-up mark), logs every call
// and fails the calls a test names, so that the driver's steps and its
// handling of host errors can be checked.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host_ebr.h"
#include "services/flash/host/host_plain.h"
#include "sim/sim_target.h"

namespace drivertest {

constexpr uint64_t HOST_TI = 0x51;
// Bank handles: the boot bank and the other one of the simulated part.
constexpr uint64_t HOST_BI_BOOT = 0x1000;
constexpr uint64_t HOST_BI_NONBOOT = 0x1001;
constexpr int32_t HOST_FAILURE_ID = 7;

struct HostBank {
  int flash_bank = 0;
  std::vector<int32_t> arch_info = std::vector<int32_t>(32, 0);
  strhost::HostEbr region;  // block_size 0: the simulated bank's own sectors
  bool region_set = false;
  bool setup = false;
  bool unlock_enabled = true;
  int32_t device_bits = 16;
  int32_t chip_bits = 16;
  uint64_t base_address = 0;
  std::map<int32_t, strhost::HostEbr> regions;  // every set_ebr, by region index
};

// One host call as the driver made it.
struct HostCallRecord {
  std::string name;
  std::string reg;       // register name of register calls
  uint64_t address = 0;  // address of memory calls and breakpoints
  uint64_t value = 0;    // data written or value read
  int64_t count = 0;     // units of array calls
};

class SimHost {
 public:
  explicit SimHost(const strsim::SimConfig &config = strsim::SimConfig());
  ~SimHost();
  SimHost(const SimHost &) = delete;
  SimHost &operator=(const SimHost &) = delete;

  HostBank &bank(uint64_t bi) { return banks_[bi == HOST_BI_NONBOOT ? 1 : 0]; }
  HostBank *findBank(uint64_t bi);

  // Address and size of a block as the host describes them.
  uint64_t blockAddress(uint64_t bi, int32_t block);
  uint32_t blockSize(uint64_t bi, int32_t block);

  // Calls by name, and whether any call of a name was made.
  std::vector<HostCallRecord> callsNamed(const std::string &name) const;
  bool called(const std::string &name) const { return !callsNamed(name).empty(); }
  bool touchedTarget() const;

  // Answers a call with an error when its name (or "target_regwrite:<register>")
  // is listed in failing; fills the caller's record the way the host does.
  bool answer(const std::string &call, ErrorInfo *einfo);
  void log(HostCallRecord record) { calls.push_back(std::move(record)); }

  strsim::SimTarget target;
  std::set<std::string> failing;
  std::vector<HostCallRecord> calls;
  // What the host reports beyond the simulation.
  int32_t ram_bytes;
  uint64_t agent_start;
  // Agents run for their time-out in wall-clock time; a test that wants a
  // stall at an exact point gives them this many instructions per
  // millisecond of it instead (0: no instruction budget).
  uint64_t instructions_per_ms = 0;
  PlainAgentDescriptor last_run{};

  static SimHost *current();

 private:
  HostBank banks_[2];
};

}  // namespace drivertest
