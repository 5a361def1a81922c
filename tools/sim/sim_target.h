// A simulated debug target for the flash service's tests: an STR part (or,
// for the CRC agents, another architecture) whose RAM, named registers,
// breakpoints and flash memory interface answer what a debugger host would
// ask of real hardware, with agents executed on the Unicorn CPU emulator.
//
// A test host sits in front of it and answers the service's host calls with
// these plain operations: memory reads and writes of 8, 16 and 32 bits and
// arrays, register access by name, breakpoints, run, and the description of
// the CPU (its string, byte order and RAM). The same flash model serves the
// host's accesses and the emulated CPU's, so a command written by either
// side changes what the other reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/run_watchdog.h"
#include "sim/str_flash_model.h"

struct uc_struct;  // the emulator's engine

namespace strsim {

enum class SimArch { Thumb, Mips, PowerPC, ColdFire, AArch64 };

struct SimConfig {
  SimArch arch = SimArch::Thumb;
  bool big_endian = false;
  // What the host answers for the CPU; "id1812" with the ID register below
  // is identified as the STR core.
  std::string cpu_string = "id1812";
  uint32_t id_register = 0x00050000;  // bits 16-19 = 5
  // Agent RAM; the base must be 4 KB aligned. Agents are downloaded at its start.
  uint64_t ram_base = 0x20000000;
  uint32_t ram_bytes = 0x10000;
  bool with_flash = true;
  FlashConfig flash;  // its byte order is taken from big_endian
};

enum class StopReason {
  Breakpoint,  // stopped on a breakpoint; pc is its address
  Limit,       // the time-out or the instruction budget ran out: a stall, pc is where the CPU was
  Fault,       // the CPU took an exception; pc is in the exception vector
  RunError,    // the run could not be started (fault switch or emulator failure)
};

enum class FaultKind { None, Read, Write, Fetch, Instruction };

// What bounds a run. A host gives the agent's time-out in wall-clock time,
// as a real probe waits for a real core; the emulator then runs at its full
// speed. An instruction budget (for tests that want a stall at an exact
// point) makes the emulator count every instruction, which is far slower.
// A run with neither does not start.
struct RunLimit {
  uint64_t timeout_us = 0;    // 0: no time-out
  uint64_t instructions = 0;  // 0: no budget
};

struct RunResult {
  StopReason reason = StopReason::RunError;
  uint64_t pc = 0;                 // program counter after the stop
  FaultKind fault = FaultKind::None;
  uint64_t fault_pc = 0;           // address of the instruction that faulted
  uint64_t fault_address = 0;      // data or fetch address of a memory fault
  RunLimit limit;                  // what bounded the run
};

// One read the emulated CPU made of a flash bank, while recording.
struct FlashRead {
  uint64_t address;
  unsigned bits;
};

// Failure switches a test turns on to see how the service copes.
struct SimSwitches {
  bool refuse_breakpoints = false;  // setBreakpoint refuses every request
  bool run_error = false;           // run fails at once without executing
  uint32_t short_read_limit = 0;    // when not 0, readArray8 delivers at most this many bytes
};

class SimTarget {
 public:
  explicit SimTarget(const SimConfig &config = SimConfig());
  ~SimTarget();
  SimTarget(const SimTarget &) = delete;
  SimTarget &operator=(const SimTarget &) = delete;

  // False when the emulator could not be set up; nothing else works then.
  bool ready() const { return uc_ != nullptr; }

  // Description of the target.
  const std::string &cpuString() const { return config_.cpu_string; }
  bool bigEndian() const { return config_.big_endian; }
  SimArch arch() const { return config_.arch; }
  uint64_t ramBase() const { return config_.ram_base; }
  uint32_t ramBytes() const { return config_.ram_bytes; }
  uint64_t agentStartAddress() const { return config_.ram_base; }

  // Memory as a debugger sees it: RAM, the flash banks (through their
  // command state machines) and the memory-interface registers. Values are
  // numbers in the target's byte order; false for an unmapped address.
  bool read(uint64_t address, unsigned bits, uint64_t *value);
  bool write(uint64_t address, unsigned bits, uint64_t value);
  bool read8(uint64_t address, uint8_t *value);
  bool read16(uint64_t address, uint16_t *value);
  bool read32(uint64_t address, uint32_t *value);
  bool write8(uint64_t address, uint8_t value) { return write(address, 8, value); }
  bool write16(uint64_t address, uint16_t value) { return write(address, 16, value); }
  bool write32(uint64_t address, uint32_t value) { return write(address, 32, value); }
  // Reads up to n bytes; answers how many were delivered (fewer at an
  // unmapped address or under the short-read switch).
  size_t readArray8(uint64_t address, uint8_t *buffer, size_t n);
  bool writeArray8(uint64_t address, const uint8_t *data, size_t count);
  bool writeArray16(uint64_t address, const uint16_t *units, size_t count);
  bool writeArray32(uint64_t address, const uint32_t *units, size_t count);

  // Registers by the names a host uses (compared ignoring case): the CPU's
  // own ("r0".."r12", "sp", "lr", "pc", "CPSR" on ARM; "r0".."r31" on MIPS
  // and PowerPC; "d0".."d7", "a0".."a7" on ColdFire; "r0".."r30" on AArch64)
  // and the target's extra ones ("configuration_control", "ID" and the fault
  // registers). False for a name the target does not have.
  bool hasRegister(const std::string &name) const;
  bool getRegister(const std::string &name, uint64_t *value);
  bool setRegister(const std::string &name, uint64_t value);

  // Breakpoints: an id above 0, or 0 when refused. bits is the instruction
  // width (16 or 32); a breakpoint at the address the run starts from is
  // stepped over once, as debuggers do.
  int setBreakpoint(uint64_t address, unsigned bits);
  bool clearBreakpoint(int id);
  size_t breakpointCount() const { return breakpoints_.size(); }

  // Runs from the current pc (in Thumb state when the CPSR says so) until a
  // breakpoint, a CPU fault, the time-out or the end of the instruction budget.
  RunResult run(const RunLimit &limit);
  RunResult run(uint64_t instruction_budget) { return run(RunLimit{0, instruction_budget}); }

  // While recording, every read the CPU makes of a flash bank is kept with
  // its width. Banks in read-array mode are otherwise mapped as plain memory,
  // which the emulator reads without asking the device; recording reaches
  // them through the device's callbacks instead. Turning it on starts a new
  // list; turning it off keeps the list for reading.
  void recordFlashReads(bool on);
  const std::vector<FlashRead> &flashReads() const { return flash_reads_; }

  StrFlashModel &flash() { return *flash_; }
  uint8_t *ram() { return ram_.get(); }

  SimSwitches switches;

 private:
  struct Breakpoint {
    uint64_t address;
    unsigned bits;
  };

  enum class BankMap { None, Device, Memory };

  bool inRam(uint64_t address, size_t n) const;
  bool writeUnits(uint64_t address, const void *units, size_t count, unsigned bytes);
  void noteRamWrite(uint64_t address, const uint8_t *data, size_t n);
  void dropChangedTranslations();
  // True when the host changed the RAM page holding address since the last run.
  bool codeChangedAt(uint64_t address) const;
  // A bank is mapped piece by piece, each piece when the CPU first touches
  // it in a run (see mapOnTouch), so that moving a bank
  // between memory and the device costs only the pieces a run touched.
  int bankAt(uint64_t address) const;
  bool mapPiece(int bank, size_t piece, BankMap how);
  // Unmaps every piece of the bank that is mapped other than as keep.
  bool unmapPieces(int bank, BankMap keep);
  bool hasPieces(int bank, BankMap how) const;
  // The CPU touched an unmapped piece: maps it as the run maps the bank.
  // False when the access must stop the CPU instead (trapped_bank_ is set)
  // or the piece could not be mapped.
  bool mapOnTouch(int bank, uint64_t address, bool write);
  // Moves the bank to the device for the rest of the run.
  bool bankToDevice(int bank);
  // Runs the emulator from pc, passing a breakpoint at pc once (a fresh
  // start, or an instruction that starts again). Answers its status.
  int emulate(uint64_t pc, uint64_t instructions);
  // Runs the emulator from pc, starting it again after each write that
  // trapped a bank mapped as memory, until the run stops for another reason
  // or (with a deadline) its time is up, which sets *out_of_time. *err is
  // the emulator's last status; false when a bank could not be moved.
  bool emulateSlices(uint64_t pc, uint64_t instructions, const RunWatchdog::Clock::time_point *deadline, int *err,
                     bool *out_of_time);

  void applyFault(RunResult *result);
  void setPseudo(const char *name, uint64_t value);

  // The emulator's callbacks, kept out of this header with the emulator's types.
  friend struct SimHooks;
  struct MmioRegion {
    SimTarget *target;
    uint64_t base;
    int bank;              // -1: the register block
    uint32_t bank_offset;  // of base, in the bank
  };

  SimConfig config_;
  ::uc_struct *uc_ = nullptr;
  // Page-aligned, as the emulator maps it directly.
  struct PageFree {
    void operator()(uint8_t *p) const;
  };
  std::unique_ptr<uint8_t[], PageFree> ram_;
  size_t ram_mapped_ = 0;
  std::unique_ptr<StrFlashModel> flash_;
  std::map<std::string, int> cpu_registers_;     // lower-case name -> emulator register id
  std::map<std::string, uint64_t> pseudo_;       // lower-case name -> value
  std::map<int, Breakpoint> breakpoints_;
  struct AddressHook {
    size_t hook;  // the emulator's hook handle
    int users;    // breakpoints at this address
  };
  std::map<uint64_t, AddressHook> breakpoint_hooks_;
  int next_breakpoint_ = 1;
  // RAM pages the host changed since the last run: their translations are stale.
  std::vector<bool> changed_pages_;
  bool any_page_changed_ = false;
  struct BankPiece {
    BankMap map;
    MmioRegion *region;
  };
  std::vector<BankPiece> pieces_[2];
  // How this run maps a piece of each bank when the CPU touches it.
  BankMap bank_kind_[2] = {BankMap::Device, BankMap::Device};
  // Where the last run started and which banks its code wrote to while
  // they were mapped as memory.
  uint64_t last_start_pc_ = ~uint64_t(0);
  bool wrote_bank_[2] = {false, false};
  bool recording_ = false;
  bool swap_device_values_ = false;  // see SimHooks::device_order
  std::vector<FlashRead> flash_reads_;

  // State of the current run, filled by the hooks.
  bool hit_breakpoint_ = false;
  uint64_t hit_address_ = 0;
  uint64_t step_over_ = 0;   // a breakpoint here is passed once: the run (re)starts on it
  bool stepped_ = false;
  int trapped_bank_ = -1;    // a write hit this bank while it was mapped as memory
  // Polls of an unchanging status (see SimHooks::poll).
  uint64_t polled_changes_ = 0;
  uint64_t unchanged_polls_ = 0;
  bool stuck_ = false;
  FaultKind fault_ = FaultKind::None;
  uint64_t fault_address_ = 0;
  std::vector<std::unique_ptr<MmioRegion>> regions_;
  // Ends runs past their time-out; made with the engine, gone before it.
  std::unique_ptr<RunWatchdog> watchdog_;
};

}  // namespace strsim
