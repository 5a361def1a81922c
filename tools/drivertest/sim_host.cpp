/*
 * Answers the driver's host calls from one SimHost object: each function finds it through a
 * file-wide pointer, logs the call and then uses the bank records or the simulated target. A
 * SimHost must therefore exist before the driver makes a call, and the one constructed last gets
 * the calls. Calls with an error record ask answer() before they touch the target, so a name
 * listed in failing stops them there. When the target itself refuses, target_failed() puts the
 * host's error into the same record.
 */
#include "drivertest/sim_host.h"

#include <algorithm>
#include <cstring>

namespace drivertest {

namespace {

// There is no stack of hosts: when an inner SimHost ends, the pointer becomes null and an outer
// one does not come back.
SimHost *g_current = nullptr;

// The names must match those passed to log(). target_clear_bp is not among them, so removing a
// breakpoint does not count as touching the target.
constexpr const char *kTargetCalls[] = {"target_read",     "target_readarray8", "target_write",
                                        "target_writearray16", "target_writearray32", "target_regread",
                                        "target_regwrite", "target_set_bp",     "target_run"};

// Clearing the array and copying at most one byte less than its size keeps the text terminated; a
// longer text is cut. Callers may pass a null record and then get no report.
void fill(ErrorInfo *einfo, int32_t id, const std::string &text) {
  if (einfo == nullptr) return;
  einfo->id = id;
  std::memset(einfo->text, 0, sizeof einfo->text);
  std::strncpy(einfo->text, text.c_str(), sizeof einfo->text - 1);
}

SimHost &host() { return *SimHost::current(); }

// The host's error for a call the target could not carry out.
void target_failed(const char *call, ErrorInfo *einfo) { fill(einfo, HOST_FAILURE_ID, std::string(call) + " refused"); }

}  // namespace

// RAM size and agent start begin as those of the simulated RAM, but both are public, so a test can
// have the host report something else.
SimHost::SimHost(const strsim::SimConfig &config)
    : target(config), ram_bytes(int32_t(config.ram_bytes)), agent_start(config.ram_base) {
  banks_[0].flash_bank = strsim::BOOT_BANK;
  banks_[1].flash_bank = strsim::NONBOOT_BANK;
  g_current = this;
}

// The check keeps a newer host in service when an older one is destroyed first.
SimHost::~SimHost() {
  if (g_current == this) g_current = nullptr;
}

SimHost *SimHost::current() { return g_current; }

// An unknown handle gives null here, while bank() takes every handle but the non-boot one for the
// boot bank.
HostBank *SimHost::findBank(uint64_t bi) {
  if (bi == HOST_BI_BOOT) return &banks_[0];
  if (bi == HOST_BI_NONBOOT) return &banks_[1];
  return nullptr;
}

// Counts from the region's first block, not from block 0. With offset 0x2000, first_block 1 and a
// block size of 0x2000, block 3 lies 0x2000 + 2 * 0x2000 = 0x6000 above the bank base. An unknown
// handle gives an address of all ones.
uint64_t SimHost::blockAddress(uint64_t bi, int32_t block) {
  HostBank *b = findBank(bi);
  if (b == nullptr) return ~uint64_t(0);
  const uint32_t size = blockSize(bi, block);
  return target.flash().bankBase(b->flash_bank) + uint32_t(b->region.offset) +
         uint64_t(int64_t(block) - b->region.first_block) * size;
}

// The block number plays no part, since a bank has one block size at a time: that of its region,
// or the simulated sector size while the region's is 0.
uint32_t SimHost::blockSize(uint64_t bi, int32_t) {
  HostBank *b = findBank(bi);
  if (b == nullptr) return 0;
  return b->region.block_size != 0 ? uint32_t(b->region.block_size) : target.flash().sectorBytes(b->flash_bank);
}

std::vector<HostCallRecord> SimHost::callsNamed(const std::string &name) const {
  std::vector<HostCallRecord> out;
  for (const HostCallRecord &c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

bool SimHost::touchedTarget() const {
  for (const char *name : kTargetCalls)
    if (called(name)) return true;
  return false;
}

// Success resets the record to id 0 and an empty text, so an error from an earlier call does not
// linger in it. Logging is left to the callers, which log refused calls too.
bool SimHost::answer(const std::string &call, ErrorInfo *einfo) {
  if (failing.count(call) != 0) {
    fill(einfo, HOST_FAILURE_ID, "host: " + call + " failed");
    return false;
  }
  fill(einfo, 0, "");
  return true;
}

}  // namespace drivertest

using drivertest::HostBank;
using drivertest::HostCallRecord;
using drivertest::SimHost;
using drivertest::host;
using drivertest::target_failed;

// Both banks share one target handle; an unknown bank gets 0.
uint64_t host_get_ti(uint64_t bi) {
  host().log({"get_ti", "", 0, bi, 0});
  return host().findBank(bi) != nullptr ? drivertest::HOST_TI : 0;
}

void host_get_arch_info(uint64_t bi, int32_t *words, int32_t count) {
  host().log({"get_arch_info", "", 0, bi, count});
  HostBank *b = host().findBank(bi);
  if (b == nullptr) return;
  // Copies no more than the record holds: with 32 words stored, a count of 40 fills 32 and leaves
  // the last 8 of the caller's array as they were. A negative count copies nothing.
  const size_t n = std::min<size_t>(size_t(std::max(count, 0)), b->arch_info.size());
  std::copy(b->arch_info.begin(), b->arch_info.begin() + long(n), words);
}

void host_set_arch_info(uint64_t bi, const int32_t *words, int32_t count) {
  host().log({"set_arch_info", "", 0, bi, count});
  HostBank *b = host().findBank(bi);
  if (b == nullptr || count < 0) return;
  // The record takes the length of the write, so after a write of 4 words host_get_arch_info
  // returns at most 4.
  b->arch_info.assign(words, words + count);
}

void host_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width) {
  // The log is the only trace of this call: device width under address, chip width under value,
  // and no bank handle.
  host().log({"set_device_ports", "", uint64_t(device_width), uint64_t(chip_width), 0});
  (void)bi;
}

int32_t host_get_device_bits(uint64_t bi) {
  host().log({"get_device_bits", "", 0, bi, 0});
  HostBank *b = host().findBank(bi);
  return b != nullptr ? b->device_bits : 0;
}

int32_t host_get_chip_bits(uint64_t bi) {
  host().log({"get_chip_bits", "", 0, bi, 0});
  HostBank *b = host().findBank(bi);
  return b != nullptr ? b->chip_bits : 0;
}

uint64_t host_get_base_address(uint64_t bi) {
  host().log({"get_base_address", "", 0, bi, 0});
  HostBank *b = host().findBank(bi);
  return b != nullptr ? b->base_address : 0;
}

void host_mark_bank_setup(uint64_t bi) {
  host().log({"mark_bank_setup", "", 0, bi, 0});
  if (HostBank *b = host().findBank(bi)) b->setup = true;
}

uint8_t host_is_bank_setup(uint64_t bi) {
  host().log({"is_bank_setup", "", 0, bi, 0});
  HostBank *b = host().findBank(bi);
  return b != nullptr && b->setup ? 1 : 0;
}

void host_set_ebr(uint64_t bi, int32_t i, int32_t offset, int32_t first_block, int32_t block_count,
                  int32_t block_size, uint8_t valid, int32_t page_bytes) {
  // The record's fields are reused here: address holds the offset, value the block size and count
  // the number of blocks.
  host().log({"set_ebr", "", uint64_t(offset), uint64_t(block_size), block_count});
  HostBank *b = host().findBank(bi);
  if (b != nullptr) b->regions[i] = {offset, first_block, block_count, block_size, valid != 0, page_bytes};
  // Each index is kept in regions, valid or not, but only a valid region 0 becomes the one
  // blockAddress() and blockSize() work with.
  if (b == nullptr || i != 0 || !valid) return;
  b->region = {offset, first_block, block_count, block_size, valid != 0, page_bytes};
  b->region_set = true;
}

uint8_t host_unlock_blocks_enabled(uint64_t bi) {
  host().log({"unlock_blocks_enabled", "", 0, bi, 0});
  HostBank *b = host().findBank(bi);
  return b != nullptr && b->unlock_enabled ? 1 : 0;
}

uint64_t host_get_agent_start_addr(uint64_t ti) {
  host().log({"get_agent_start_addr", "", 0, ti, 0});
  return host().agent_start;
}

int32_t host_get_target_ram_bytes(uint64_t ti) {
  host().log({"get_target_ram_bytes", "", 0, ti, 0});
  return host().ram_bytes;
}

void host_get_cpu_string(uint64_t ti, char *buffer, int32_t size) {
  host().log({"get_cpu_string", "", 0, ti, size});
  // strncpy writes no terminator when the string fills the buffer, hence the zero in the last
  // byte; size must be at least 1.
  std::strncpy(buffer, host().target.cpuString().c_str(), size_t(size));
  buffer[size - 1] = '\0';
}

uint8_t host_is_big_endian(uint64_t ti) {
  host().log({"is_big_endian", "", 0, ti, 0});
  return host().target.bigEndian() ? 1 : 0;
}

uint64_t host_target_read(uint64_t ti, uint64_t address, uint8_t bits, ErrorInfo *einfo) {
  (void)ti;
  uint64_t value = 0;
  if (host().answer("target_read", einfo) && !host().target.read(address, bits, &value)) {
    target_failed("target_read", einfo);
    value = 0;
  }
  // Logged after the read, unlike the writes, so that the record holds the value returned, which
  // is 0 after a failure.
  host().log({"target_read", "", address, value, bits});
  return value;
}

void host_target_readarray8(uint64_t ti, uint64_t address, uint8_t *buffer, int32_t size, ErrorInfo *einfo) {
  (void)ti;
  host().log({"target_readarray8", "", address, 0, size});
  // A size of zero or less counts as success, because answer() has already cleared the record.
  if (!host().answer("target_readarray8", einfo) || size <= 0) return;
  if (host().target.readArray8(address, buffer, size_t(size)) != size_t(size)) target_failed("target_readarray8", einfo);
}

void host_target_write(uint64_t ti, uint64_t address, uint8_t bits, uint64_t data, ErrorInfo *einfo) {
  (void)ti;
  host().log({"target_write", "", address, data, bits});
  if (host().answer("target_write", einfo) && !host().target.write(address, bits, data))
    target_failed("target_write", einfo);
}

void host_target_writearray16(uint64_t ti, uint64_t address, const uint16_t *units, int32_t count,
                              uint8_t instructions, uint8_t blockwrite, ErrorInfo *einfo) {
  (void)ti, (void)instructions, (void)blockwrite;
  // Only address and count are logged, not the units; a test that needs the data must read it back
  // from the target.
  host().log({"target_writearray16", "", address, 0, count});
  if (host().answer("target_writearray16", einfo) && !host().target.writeArray16(address, units, size_t(count)))
    target_failed("target_writearray16", einfo);
}

void host_target_writearray32(uint64_t ti, uint64_t address, const uint32_t *units, int32_t count,
                              uint8_t instructions, uint8_t blockwrite, ErrorInfo *einfo) {
  (void)ti, (void)instructions, (void)blockwrite;
  host().log({"target_writearray32", "", address, 0, count});
  if (host().answer("target_writearray32", einfo) && !host().target.writeArray32(address, units, size_t(count)))
    target_failed("target_writearray32", einfo);
}

uint64_t host_target_regread(uint64_t ti, const char *name, ErrorInfo *einfo) {
  (void)ti;
  uint64_t value = 0;
  if (host().answer("target_regread", einfo) && !host().target.getRegister(name, &value)) {
    target_failed("target_regread", einfo);
    value = 0;
  }
  host().log({"target_regread", name, 0, value, 0});
  return value;
}

void host_target_regwrite(uint64_t ti, const char *name, uint64_t data, uint8_t is_addr, ErrorInfo *einfo) {
  (void)ti, (void)is_addr;
  host().log({"target_regwrite", name, 0, data, 0});
  if (!host().answer("target_regwrite", einfo)) return;
  // Asks under a second name so that a test can refuse one register: "target_regwrite" fails every
  // write, "target_regwrite:r5" only that of r5. The write is already logged either way.
  if (!host().answer(std::string("target_regwrite:") + name, einfo)) return;
  if (!host().target.setRegister(name, data)) target_failed("target_regwrite", einfo);
}

// Returns 0 when no breakpoint was set, whether the test or the target refused it.
uint32_t host_target_set_bp(uint64_t ti, uint64_t address, uint8_t bits, ErrorInfo *einfo) {
  (void)ti;
  host().log({"target_set_bp", "", address, 0, bits});
  if (!host().answer("target_set_bp", einfo)) return 0;
  const int id = host().target.setBreakpoint(address, bits);
  if (id == 0) target_failed("target_set_bp", einfo);
  return uint32_t(id);
}

void host_target_clear_bp(uint64_t ti, int32_t bpid) {
  (void)ti;
  host().log({"target_clear_bp", "", 0, uint64_t(bpid), 0});
  // Clearing does not consult failing, so it works in tests that make other calls fail, and a
  // breakpoint left over there was not cleared by the driver.
  host().target.clearBreakpoint(bpid);
}

void host_target_run(uint64_t ti, const PlainAgentDescriptor *agent, ErrorInfo *einfo) {
  (void)ti;
  host().log({"target_run", "", agent->start_addr, agent->finish_addr, agent->timeout_ms});
  // Kept before the failure check, so last_run also shows the descriptor of a refused run.
  host().last_run = *agent;
  if (!host().answer("target_run", einfo)) return;
  host().target.setRegister("pc", agent->start_addr);
  const uint64_t ms = uint64_t(agent->timeout_ms);
  // With a time-out of 5000 ms, instructions_per_ms of 1 allows 5000 instructions; the default 0
  // makes the second limit 0, which means no instruction budget.
  const strsim::RunResult result = host().target.run(strsim::RunLimit{ms * 1000, ms * host().instructions_per_ms});
  // Other stop reasons, such as a run that reached its limit, leave the record at id 0; the driver
  // has to work out from the target's state where the agent stopped.
  if (result.reason == strsim::StopReason::RunError) target_failed("target_run", einfo);
}

// The arithmetic is in SimHost, where a test can get the same address without adding a call to the
// log.
uint64_t host_f2_block_address(uint64_t bi, int32_t block) {
  host().log({"f2_block_address", "", 0, bi, block});
  return host().blockAddress(bi, block);
}

uint32_t host_f2_block_size(uint64_t bi, int32_t block) {
  host().log({"f2_block_size", "", 0, bi, block});
  return host().blockSize(bi, block);
}
