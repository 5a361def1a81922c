#include "sim/sim_target.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <new>

namespace strsim {

namespace {

constexpr uint64_t kPage = 0x1000;

// Banks are mapped in pieces of this size: a sector of the larger bank,
// as much as one program-and-verify step of the driver touches.
constexpr uint32_t kPieceBytes = 0x10000;

// Status reads in a row that find the device unchanged, after which the CPU
// is taken as stuck (see SimHooks::poll): some 40 ms of polling.
constexpr uint64_t kStuckPolls = uint64_t(1) << 20;

uint64_t page_up(uint64_t n) { return (n + kPage - 1) & ~(kPage - 1); }

std::string lower(const std::string &s) {
  std::string out(s);
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct ArchSetup {
  SimArch arch;
  uc_arch uc_arch_id;
  int mode_le;  // -1: byte order not available
  int mode_be;
  int cpu_model;  // -1: the emulator's default
  bool wide;      // 64-bit registers
  uint32_t arm_thumb_bit;
};

// ARM926 stands in for the STR core: the emulator has no ARM7TDMI, and the
// agents use nothing beyond ARMv4T. The PowerPC emulation has no
// little-endian mode.
constexpr ArchSetup kArchSetups[] = {
    {SimArch::Thumb, UC_ARCH_ARM, UC_MODE_THUMB, UC_MODE_THUMB | UC_MODE_BIG_ENDIAN, UC_CPU_ARM_926, false, 0x20},
    {SimArch::Mips, UC_ARCH_MIPS, UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN, UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN, -1,
     false, 0},
    {SimArch::PowerPC, UC_ARCH_PPC, -1, UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN, -1, false, 0},
    {SimArch::ColdFire, UC_ARCH_M68K, -1, UC_MODE_BIG_ENDIAN, UC_CPU_M68K_CFV4E, false, 0},
    {SimArch::AArch64, UC_ARCH_ARM64, UC_MODE_ARM, -1, -1, true, 0},
};

const ArchSetup &setup_of(SimArch arch) {
  for (const ArchSetup &s : kArchSetups)
    if (s.arch == arch) return s;
  return kArchSetups[0];
}

// Registers beyond the CPU's own that each target answers. The fault
// registers are those a flash driver reads after a failed agent run; the
// simulation fills the ones that say what went wrong and leaves the rest 0.
const char *const kArmExtra[] = {
    "configuration_control", "id", "sctlr", "spsr_fiq", "spsr_svc", "spsr_abt", "spsr_irq", "spsr_und",
    "dfsr", "dfar", "ifsr", "ifar", "adfsr", "aifsr", "control", "ipsr", "epsr", "cfsr", "mmfsr", "mmar",
    "bfsr", "bfar", "ufsr", "hfsr", "afsr", "vtor", "rcm_srs0", "rcm_srs1"};
const char *const kMipsExtra[] = {"epc", "badvaddr", "cause"};
const char *const kPpcExtra[] = {"msr", "esr", "srr0", "srr1", "csrr0", "csrr1", "ivpr", "dear",
                                 "dbsr", "tsr", "mcsr", "mcar", "ram_vle"};
const char *const kAarch64Extra[] = {"elr_el1", "far_el1", "esr_el1"};

}  // namespace

// Trampolines from the emulator's C callbacks into the target.
struct SimHooks {
  // One hook per breakpoint address, so a breakpoint costs nothing elsewhere.
  static void breakpoint(uc_engine *uc, uint64_t address, uint32_t, void *user) {
    SimTarget *t = static_cast<SimTarget *>(user);
    if (address == t->step_over_ && !t->stepped_) {
      t->stepped_ = true;  // the run starts on this breakpoint: step over it once
      return;
    }
    t->hit_breakpoint_ = true;
    t->hit_address_ = address;
    uc_emu_stop(uc);
  }

  static bool invalid_memory(uc_engine *, uc_mem_type type, uint64_t address, int, int64_t, void *user) {
    SimTarget *t = static_cast<SimTarget *>(user);
    const int bank = t->bankAt(address);
    if (bank >= 0) {
      if (type == UC_MEM_WRITE_PROT) {
        // A command for a bank that was mapped as memory (only such pieces
        // refuse writes): not a fault. The run hands the bank to the device
        // and repeats the write.
        t->trapped_bank_ = bank;
        return false;
      }
      if (type == UC_MEM_READ_UNMAPPED || type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_FETCH_UNMAPPED) {
        if (t->mapOnTouch(bank, address, type == UC_MEM_WRITE_UNMAPPED)) return true;  // the access is repeated
        if (t->trapped_bank_ >= 0) return false;
      }
    }
    switch (type) {
      case UC_MEM_WRITE_UNMAPPED:
      case UC_MEM_WRITE_PROT: t->fault_ = FaultKind::Write; break;
      case UC_MEM_FETCH_UNMAPPED:
      case UC_MEM_FETCH_PROT: t->fault_ = FaultKind::Fetch; break;
      default: t->fault_ = FaultKind::Read; break;
    }
    t->fault_address_ = address;
    return false;
  }

  static void interrupt(uc_engine *uc, uint32_t, void *user) {
    SimTarget *t = static_cast<SimTarget *>(user);
    if (t->fault_ == FaultKind::None) t->fault_ = FaultKind::Instruction;
    uc_emu_stop(uc);
  }

  // The emulated ARM core in big-endian mode swaps the bytes of every data
  // access itself, device accesses included; the device speaks numbers in
  // the CPU's byte order, so those values are swapped back here.
  static uint32_t device_order(const SimTarget *t, uint32_t value, unsigned size) {
    if (!t->swap_device_values_ || size < 2) return value;
    return size == 2 ? uint32_t(__builtin_bswap16(uint16_t(value))) : __builtin_bswap32(value);
  }

  static uint64_t register_read(uc_engine *, uint64_t offset, unsigned size, void *user) {
    auto *region = static_cast<SimTarget::MmioRegion *>(user);
    SimTarget *t = region->target;
    size = std::min(size, 4u);
    uint32_t value = 0;
    t->flash_->read(region->base + offset, size, &value);
    return device_order(t, value, size);
  }

  // The programming agent makes three of these per half-word it programs,
  // all status polls: that path calls nothing, so it saves no registers.
  // Everything else goes to bank_read_other.
  static uint64_t bank_read(uc_engine *uc, uint64_t offset, unsigned size, void *user) {
    auto *region = static_cast<SimTarget::MmioRegion *>(user);
    SimTarget *t = region->target;
    if (__builtin_expect(t->recording_ || !t->flash_->answersStatus(region->bank), 0))
      return bank_read_other(uc, offset, size, user);
    return poll(uc, t, region->bank, std::min(size, 4u));
  }

  __attribute__((noinline)) static uint64_t bank_read_other(uc_engine *uc, uint64_t offset, unsigned size,
                                                            void *user) {
    auto *region = static_cast<SimTarget::MmioRegion *>(user);
    SimTarget *t = region->target;
    size = std::min(size, 4u);
    if (t->recording_) t->flash_reads_.push_back({region->base + offset, size * 8});
    if (t->flash_->answersStatus(region->bank)) return poll(uc, t, region->bank, size);
    return device_order(t, t->flash_->readCells(region->bank, region->bank_offset + uint32_t(offset), size), size);
  }

  // A CPU that polls a status that has not changed for a million reads is
  // stuck: a status changes only through the CPU's own writes or a busy
  // count, and no agent gives up on a flash.
  __attribute__((always_inline)) static uint64_t poll(uc_engine *uc, SimTarget *t, int bank, unsigned size) {
    const uint32_t status = device_order(t, t->flash_->readStatus(bank), size);
    const uint64_t changes = t->flash_->stateChanges();
    if (changes != t->polled_changes_) {
      t->polled_changes_ = changes;
      t->unchanged_polls_ = 0;
    } else if (++t->unchanged_polls_ == kStuckPolls) {
      return stop_stuck(uc, t, status);
    }
    return status;
  }

  // The run ends as its time-out would end it, only sooner. (The stop comes
  // from inside the CPU's read, so the run cannot go on; it does not need to.)
  __attribute__((noinline, cold)) static uint64_t stop_stuck(uc_engine *uc, SimTarget *t, uint32_t status) {
    t->stuck_ = true;
    uc_emu_stop(uc);
    return status;
  }

  static void register_write(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *user) {
    auto *region = static_cast<SimTarget::MmioRegion *>(user);
    SimTarget *t = region->target;
    size = std::min(size, 4u);
    t->flash_->write(region->base + offset, size, device_order(t, uint32_t(value), size));
  }

  static void bank_write(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *user) {
    auto *region = static_cast<SimTarget::MmioRegion *>(user);
    SimTarget *t = region->target;
    size = std::min(size, 4u);
    t->flash_->writeBank(region->bank, region->bank_offset + uint32_t(offset), size,
                         device_order(t, uint32_t(value), size));
  }
};

SimTarget::SimTarget(const SimConfig &config) : config_(config) {
  config_.flash.big_endian = config_.big_endian;
  flash_ = std::make_unique<StrFlashModel>(config_.flash);
  ram_mapped_ = page_up(config_.ram_bytes);
  ram_.reset(static_cast<uint8_t *>(::operator new(ram_mapped_ ? ram_mapped_ : kPage, std::align_val_t(kPage))));
  std::memset(ram_.get(), 0, ram_mapped_);

  const ArchSetup &s = setup_of(config_.arch);
  const int mode = config_.big_endian ? s.mode_be : s.mode_le;
  if (mode < 0 || (config_.ram_base & (kPage - 1)) != 0 || config_.ram_bytes == 0) return;
  uc_engine *uc = nullptr;
  if (uc_open(s.uc_arch_id, uc_mode(mode), &uc) != UC_ERR_OK) return;
  bool ok = s.cpu_model < 0 || uc_ctl_set_cpu_model(uc, s.cpu_model) == UC_ERR_OK;
  ok = ok && uc_mem_map_ptr(uc, config_.ram_base, ram_mapped_, UC_PROT_ALL, ram_.get()) == UC_ERR_OK;
  if (ok && config_.with_flash) {
    // The register block always answers through the device; the banks are
    // mapped piece by piece as the CPU touches them (see mapOnTouch).
    regions_.push_back(std::make_unique<MmioRegion>(MmioRegion{this, FMI_REGISTER_BLOCK, -1, 0}));
    for (int b = 0; b < 2; ++b)
      for (uint32_t at = 0; at < flash_->bankBytes(b); at += kPieceBytes) {
        regions_.push_back(std::make_unique<MmioRegion>(MmioRegion{this, flash_->bankBase(b) + at, b, at}));
        pieces_[b].push_back(BankPiece{BankMap::None, regions_.back().get()});
      }
    ok = uc_mmio_map(uc, FMI_REGISTER_BLOCK, page_up(FMI_REGISTER_BLOCK_BYTES), SimHooks::register_read,
                     regions_[0].get(), SimHooks::register_write, regions_[0].get()) == UC_ERR_OK;
  }
  uc_hook h;
  ok = ok && uc_hook_add(uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(SimHooks::invalid_memory), this,
                         1, 0) == UC_ERR_OK;
  ok = ok && uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void *>(SimHooks::interrupt), this, 1, 0) ==
                 UC_ERR_OK;
  if (!ok) {
    uc_close(uc);
    return;
  }
  uc_ = uc;
  watchdog_ = std::make_unique<RunWatchdog>([uc] { uc_emu_stop(uc); });
  swap_device_values_ = config_.arch == SimArch::Thumb && config_.big_endian;
  changed_pages_.assign(ram_mapped_ / kPage, false);

  auto add_numbered = [this](const char *prefix, int first_id, int count) {
    for (int i = 0; i < count; ++i) cpu_registers_[prefix + std::to_string(i)] = first_id + i;
  };
  auto add_extra = [this](const char *const *names, size_t n) {
    for (size_t i = 0; i < n; ++i) pseudo_[names[i]] = 0;
  };
  switch (config_.arch) {
    case SimArch::Thumb:
      add_numbered("r", UC_ARM_REG_R0, 13);
      cpu_registers_["sp"] = UC_ARM_REG_SP;
      cpu_registers_["lr"] = UC_ARM_REG_LR;
      cpu_registers_["pc"] = UC_ARM_REG_PC;
      cpu_registers_["cpsr"] = UC_ARM_REG_CPSR;
      add_extra(kArmExtra, sizeof kArmExtra / sizeof *kArmExtra);
      pseudo_["id"] = config_.id_register;
      break;
    case SimArch::Mips:
      add_numbered("r", UC_MIPS_REG_0, 32);
      cpu_registers_["pc"] = UC_MIPS_REG_PC;
      add_extra(kMipsExtra, sizeof kMipsExtra / sizeof *kMipsExtra);
      break;
    case SimArch::PowerPC:
      add_numbered("r", UC_PPC_REG_0, 32);
      cpu_registers_["pc"] = UC_PPC_REG_PC;
      add_extra(kPpcExtra, sizeof kPpcExtra / sizeof *kPpcExtra);
      break;
    case SimArch::ColdFire:
      add_numbered("d", UC_M68K_REG_D0, 8);
      add_numbered("a", UC_M68K_REG_A0, 8);
      cpu_registers_["sr"] = UC_M68K_REG_SR;
      cpu_registers_["pc"] = UC_M68K_REG_PC;
      break;
    case SimArch::AArch64:
      add_numbered("r", UC_ARM64_REG_X0, 29);
      cpu_registers_["r29"] = UC_ARM64_REG_X29;
      cpu_registers_["r30"] = UC_ARM64_REG_X30;
      cpu_registers_["sp"] = UC_ARM64_REG_SP;
      cpu_registers_["pc"] = UC_ARM64_REG_PC;
      add_extra(kAarch64Extra, sizeof kAarch64Extra / sizeof *kAarch64Extra);
      break;
  }
}

void SimTarget::PageFree::operator()(uint8_t *p) const { ::operator delete(p, std::align_val_t(kPage)); }

SimTarget::~SimTarget() {
  watchdog_.reset();
  if (uc_) uc_close(uc_);
}

bool SimTarget::inRam(uint64_t address, size_t n) const {
  return address >= config_.ram_base && address - config_.ram_base <= config_.ram_bytes &&
         n <= config_.ram_bytes - (address - config_.ram_base);
}

bool SimTarget::read(uint64_t address, unsigned bits, uint64_t *value) {
  const unsigned bytes = bits / 8;
  if (bytes != 1 && bytes != 2 && bytes != 4) return false;
  if (inRam(address, bytes)) {
    const uint8_t *p = ram_.get() + (address - config_.ram_base);
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (config_.big_endian ? 8 * (bytes - 1 - i) : 8 * i);
    *value = v;
    return true;
  }
  uint32_t v = 0;
  if (!config_.with_flash || !flash_->read(address, bytes, &v)) return false;
  *value = v;
  return true;
}

bool SimTarget::write(uint64_t address, unsigned bits, uint64_t value) {
  const unsigned bytes = bits / 8;
  if (bytes != 1 && bytes != 2 && bytes != 4) return false;
  if (inRam(address, bytes)) {
    uint8_t data[4];
    for (unsigned i = 0; i < bytes; ++i)
      data[i] = uint8_t(value >> (config_.big_endian ? 8 * (bytes - 1 - i) : 8 * i));
    noteRamWrite(address, data, bytes);
    std::memcpy(ram_.get() + (address - config_.ram_base), data, bytes);
    return true;
  }
  return config_.with_flash && flash_->write(address, bytes, uint32_t(value));
}

void SimTarget::noteRamWrite(uint64_t address, const uint8_t *data, size_t n) {
  // The emulator sees the CPU's own writes to code, but not the host's,
  // which land in the mapped RAM behind its back. Only pages whose bytes
  // really change lose their translations: an agent downloaded again to
  // the same place keeps them.
  const size_t offset = size_t(address - config_.ram_base);
  if (std::memcmp(ram_.get() + offset, data, n) == 0) return;
  for (size_t page = offset / kPage; page <= (offset + n - 1) / kPage; ++page) changed_pages_[page] = true;
  any_page_changed_ = true;
}

bool SimTarget::codeChangedAt(uint64_t address) const {
  if (!inRam(address, 1)) return false;
  return changed_pages_[size_t(address - config_.ram_base) / kPage];
}

void SimTarget::dropChangedTranslations() {
  if (!any_page_changed_) return;
  const size_t pages = changed_pages_.size();
  for (size_t first = 0; first < pages;) {
    if (!changed_pages_[first]) {
      ++first;
      continue;
    }
    size_t end = first;
    while (end < pages && changed_pages_[end]) changed_pages_[end++] = false;
    uc_ctl_remove_cache(uc_, config_.ram_base + first * kPage, config_.ram_base + end * kPage);
    first = end;
  }
  any_page_changed_ = false;
}

bool SimTarget::read8(uint64_t address, uint8_t *value) {
  uint64_t v = 0;
  if (!read(address, 8, &v)) return false;
  *value = uint8_t(v);
  return true;
}

bool SimTarget::read16(uint64_t address, uint16_t *value) {
  uint64_t v = 0;
  if (!read(address, 16, &v)) return false;
  *value = uint16_t(v);
  return true;
}

bool SimTarget::read32(uint64_t address, uint32_t *value) {
  uint64_t v = 0;
  if (!read(address, 32, &v)) return false;
  *value = uint32_t(v);
  return true;
}

size_t SimTarget::readArray8(uint64_t address, uint8_t *buffer, size_t n) {
  if (switches.short_read_limit != 0) n = std::min<size_t>(n, switches.short_read_limit);
  size_t done = 0;
  for (; done < n; ++done)
    if (!read8(address + done, buffer + done)) break;
  return done;
}

bool SimTarget::writeUnits(uint64_t address, const void *units, size_t count, unsigned bytes) {
  auto unit = [units, bytes](size_t i) -> uint32_t {
    switch (bytes) {
      case 1: return static_cast<const uint8_t *>(units)[i];
      case 2: return static_cast<const uint16_t *>(units)[i];
      default: return static_cast<const uint32_t *>(units)[i];
    }
  };
  if (count == 0) return true;
  if (count > config_.ram_bytes || !inRam(address, count * bytes)) {
    // Not all in RAM: one unit at a time, as the device sees them.
    for (size_t i = 0; i < count; ++i)
      if (!write(address + i * bytes, bytes * 8, unit(i))) return false;
    return true;
  }
  // All in RAM: the numbers laid out in the target's byte order at once.
  // Bytes, and numbers already in the target's order, go as they are: a
  // staged chunk of an image is 32 KB per copy.
  const bool host_order = bytes == 1 || config_.big_endian == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  if (host_order) {
    const auto *data = static_cast<const uint8_t *>(units);
    noteRamWrite(address, data, count * bytes);
    std::memcpy(ram_.get() + (address - config_.ram_base), data, count * bytes);
    return true;
  }
  std::vector<uint8_t> image(count * bytes);
  for (size_t i = 0; i < count; ++i)
    for (unsigned k = 0; k < bytes; ++k)
      image[i * bytes + k] = uint8_t(unit(i) >> (config_.big_endian ? 8 * (bytes - 1 - k) : 8 * k));
  noteRamWrite(address, image.data(), image.size());
  std::memcpy(ram_.get() + (address - config_.ram_base), image.data(), image.size());
  return true;
}

bool SimTarget::writeArray8(uint64_t address, const uint8_t *data, size_t count) {
  return writeUnits(address, data, count, 1);
}

bool SimTarget::writeArray16(uint64_t address, const uint16_t *units, size_t count) {
  return writeUnits(address, units, count, 2);
}

bool SimTarget::writeArray32(uint64_t address, const uint32_t *units, size_t count) {
  return writeUnits(address, units, count, 4);
}

bool SimTarget::hasRegister(const std::string &name) const {
  const std::string key = lower(name);
  return uc_ && (cpu_registers_.count(key) || pseudo_.count(key));
}

bool SimTarget::getRegister(const std::string &name, uint64_t *value) {
  if (!uc_) return false;
  const std::string key = lower(name);
  auto cpu = cpu_registers_.find(key);
  if (cpu != cpu_registers_.end()) {
    uint64_t v = 0;
    if (uc_reg_read(uc_, cpu->second, &v) != UC_ERR_OK) return false;
    *value = setup_of(config_.arch).wide ? v : v & 0xFFFFFFFFu;
    return true;
  }
  auto extra = pseudo_.find(key);
  if (extra == pseudo_.end()) return false;
  *value = extra->second;
  return true;
}

bool SimTarget::setRegister(const std::string &name, uint64_t value) {
  if (!uc_) return false;
  const std::string key = lower(name);
  auto cpu = cpu_registers_.find(key);
  if (cpu != cpu_registers_.end()) {
    // 32-bit registers are read by the emulator from the low half.
    uint64_t v = setup_of(config_.arch).wide ? value : value & 0xFFFFFFFFu;
    if (config_.arch == SimArch::Thumb && cpu->second == UC_ARM_REG_PC) {
      // The emulator takes bit 0 of a pc write as the instruction set; a
      // debugger's pc write keeps the state the CPSR shows.
      uint64_t cpsr = 0;
      uc_reg_read(uc_, UC_ARM_REG_CPSR, &cpsr);
      v = (v & ~uint64_t(1)) | ((cpsr & setup_of(config_.arch).arm_thumb_bit) ? 1 : 0);
    }
    return uc_reg_write(uc_, cpu->second, &v) == UC_ERR_OK;
  }
  auto extra = pseudo_.find(key);
  if (extra == pseudo_.end()) return false;
  // The core identification cannot be written.
  if (key != "id") extra->second = value;
  return true;
}

void SimTarget::setPseudo(const char *name, uint64_t value) {
  auto it = pseudo_.find(name);
  if (it != pseudo_.end()) it->second = value;
}

int SimTarget::setBreakpoint(uint64_t address, unsigned bits) {
  if (switches.refuse_breakpoints || (bits != 16 && bits != 32) || !uc_) return 0;
  auto at = breakpoint_hooks_.find(address);
  if (at == breakpoint_hooks_.end()) {
    uc_hook h;
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(SimHooks::breakpoint), this, address,
                    address) != UC_ERR_OK)
      return 0;
    // The hook is compiled into translations; one made before it lacks it.
    uc_ctl_remove_cache(uc_, address, address + bits / 8);
    at = breakpoint_hooks_.emplace(address, AddressHook{h, 0}).first;
  }
  ++at->second.users;
  const int id = next_breakpoint_++;
  breakpoints_[id] = Breakpoint{address, bits};
  return id;
}

bool SimTarget::clearBreakpoint(int id) {
  auto bp = breakpoints_.find(id);
  if (bp == breakpoints_.end()) return false;
  auto at = breakpoint_hooks_.find(bp->second.address);
  if (at != breakpoint_hooks_.end() && --at->second.users == 0) {
    uc_hook_del(uc_, at->second.hook);
    uc_ctl_remove_cache(uc_, bp->second.address, bp->second.address + bp->second.bits / 8);
    breakpoint_hooks_.erase(at);
  }
  breakpoints_.erase(bp);
  return true;
}

void SimTarget::recordFlashReads(bool on) {
  if (on && !recording_) flash_reads_.clear();
  recording_ = on;
}

int SimTarget::bankAt(uint64_t address) const {
  if (!config_.with_flash) return -1;
  for (int b = 0; b < 2; ++b)
    if (address >= flash_->bankBase(b) && address - flash_->bankBase(b) < flash_->bankBytes(b)) return b;
  return -1;
}

bool SimTarget::mapPiece(int bank, size_t piece, BankMap how) {
  BankPiece &p = pieces_[bank][piece];
  if (p.map == how) return true;
  const uint64_t base = p.region->base;
  const size_t size = page_up(std::min<uint32_t>(kPieceBytes, flash_->bankBytes(bank) - p.region->bank_offset));
  // Unmapping flushes the emulator's TLB page by page: the reason for pieces.
  if (p.map != BankMap::None && uc_mem_unmap(uc_, base, size) != UC_ERR_OK) return false;
  p.map = BankMap::None;
  if (how == BankMap::None) return true;
  // Memory: read-array reads come straight from the cells, and any write
  // traps (see SimHooks::invalid_memory).
  const uc_err err =
      how == BankMap::Memory
          ? uc_mem_map_ptr(uc_, base, size, UC_PROT_READ | UC_PROT_EXEC, flash_->cells(bank) + p.region->bank_offset)
          : uc_mmio_map(uc_, base, size, SimHooks::bank_read, p.region, SimHooks::bank_write, p.region);
  if (err != UC_ERR_OK) return false;
  p.map = how;
  return true;
}

bool SimTarget::unmapPieces(int bank, BankMap keep) {
  for (size_t i = 0; i < pieces_[bank].size(); ++i)
    if (pieces_[bank][i].map != keep && !mapPiece(bank, i, BankMap::None)) return false;
  return true;
}

bool SimTarget::hasPieces(int bank, BankMap how) const {
  for (const BankPiece &p : pieces_[bank])
    if (p.map == how) return true;
  return false;
}

bool SimTarget::bankToDevice(int bank) {
  wrote_bank_[bank] = true;
  bank_kind_[bank] = BankMap::Device;
  return unmapPieces(bank, BankMap::Device);
}

bool SimTarget::mapOnTouch(int bank, uint64_t address, bool write) {
  if (write && bank_kind_[bank] == BankMap::Memory) {
    // A command: from now on the device answers every access to the bank.
    // Pieces already read as memory are not unmapped under the running
    // CPU, whose current translation may read them; the CPU stops before
    // the write instead and the run goes on from there.
    if (hasPieces(bank, BankMap::Memory)) {
      trapped_bank_ = bank;
      return false;
    }
    if (!bankToDevice(bank)) return false;  // nothing to unmap
  }
  return mapPiece(bank, size_t((address - flash_->bankBase(bank)) / kPieceBytes), bank_kind_[bank]);
}

void SimTarget::applyFault(RunResult *result) {
  // Take the exception as the core would, so that the pc ends up in the
  // vector (outside any agent) and the fault registers tell the story.
  const uint64_t at = result->fault_pc;
  const uint64_t addr = result->fault_address;
  const bool memory = result->fault != FaultKind::Instruction;
  uint64_t vector = 0;
  switch (config_.arch) {
    case SimArch::Thumb: {
      uint64_t cpsr = 0;
      getRegister("cpsr", &cpsr);
      const bool thumb = (cpsr & 0x20) != 0;
      uint32_t mode = 0x17;  // abort
      uint64_t lr = at + 8;
      if (result->fault == FaultKind::Fetch) {
        vector = 0x0C;
        lr = at + 4;
        setPseudo("ifar", addr);
        setPseudo("ifsr", 0x8);
      } else if (memory) {
        vector = 0x10;
        setPseudo("dfar", addr);
        setPseudo("dfsr", result->fault == FaultKind::Write ? 0x808 : 0x8);
      } else {
        vector = 0x04;
        mode = 0x1B;  // undefined
        lr = at + (thumb ? 2 : 4);
      }
      setPseudo(mode == 0x17 ? "spsr_abt" : "spsr_und", cpsr);
      // ARM state, IRQs masked, the exception's mode; the link register of
      // that mode receives the return address.
      setRegister("cpsr", (cpsr & ~uint64_t(0x3F)) | 0x80 | mode);
      setRegister("lr", lr);
      break;
    }
    case SimArch::Mips:
      vector = 0x80000180;
      setPseudo("epc", at);
      setPseudo("badvaddr", addr);
      // Exception codes: instruction and data bus errors, reserved instruction.
      setPseudo("cause", uint64_t(result->fault == FaultKind::Fetch ? 6 : memory ? 7 : 10) << 2);
      break;
    case SimArch::PowerPC:
      vector = result->fault == FaultKind::Fetch ? 0x400 : memory ? 0x300 : 0x700;
      setPseudo("srr0", at);
      setPseudo("dear", addr);
      setPseudo("esr", result->fault == FaultKind::Write ? 0x00800000 : 0);
      break;
    case SimArch::ColdFire:
      vector = memory ? 0x008 : 0x010;  // access error, illegal instruction
      break;
    case SimArch::AArch64:
      vector = 0x200;
      setPseudo("elr_el1", at);
      setPseudo("far_el1", addr);
      setPseudo("esr_el1", uint64_t(result->fault == FaultKind::Fetch ? 0x21 : memory ? 0x25 : 0x00) << 26);
      break;
  }
  setRegister("pc", vector);
  result->pc = vector;
}

int SimTarget::emulate(uint64_t pc, uint64_t instructions) {
  uint64_t begin = pc;
  if (config_.arch == SimArch::Thumb) {
    uint64_t cpsr = 0;
    getRegister("cpsr", &cpsr);
    if (cpsr & setup_of(config_.arch).arm_thumb_bit) begin |= 1;
  }
  step_over_ = pc;
  stepped_ = false;
  trapped_bank_ = -1;
  // An exit address the agents never reach.
  const uint64_t never = setup_of(config_.arch).wide ? ~uint64_t(3) : 0xFFFFFFFCu;
  // No time-out of the emulator's own: the watchdog stops a run that outlives its time-out.
  return uc_emu_start(uc_, begin, never, 0, instructions);
}

bool SimTarget::emulateSlices(uint64_t pc, uint64_t instructions, const RunWatchdog::Clock::time_point *deadline,
                              int *err, bool *out_of_time) {
  *err = emulate(pc, instructions);
  while (trapped_bank_ >= 0 && !hit_breakpoint_) {
    // The agent writes a command to a bank mapped as memory: the bank now
    // answers through the device for the rest of the run, and the writing
    // instruction runs again (the trap stopped the CPU exactly before it).
    if (!bankToDevice(trapped_bank_)) return false;
    if (deadline && RunWatchdog::Clock::now() >= *deadline) {
      *out_of_time = true;
      break;
    }
    getRegister("pc", &pc);
    *err = emulate(pc, 0);
  }
  return true;
}

RunResult SimTarget::run(const RunLimit &limit) {
  RunResult result;
  result.limit = limit;
  if (!uc_ || switches.run_error) return result;

  uint64_t pc = 0;
  getRegister("pc", &pc);
  hit_breakpoint_ = false;
  fault_ = FaultKind::None;
  fault_address_ = 0;
  if (limit.timeout_us == 0 && limit.instructions == 0) {
    result.reason = StopReason::Limit;
    result.pc = pc;
    return result;
  }
  const bool same_code = pc == last_start_pc_ && !codeChangedAt(pc);
  dropChangedTranslations();
  // A bank in read-array mode is read as memory, unless every read must be
  // seen: when recording, and under an instruction budget, whose count a
  // restart of the emulator would lose. Code that wrote to a bank on its
  // last run (the programming agent, run again for the next chunk) finds
  // it on the device at once: remapping flushes the emulator's TLB page by
  // page, twice per run otherwise. Pieces mapped the other way are dropped
  // here; the run maps what it touches. Where a bank is mapped changes
  // nothing but the speed of its reads.
  const bool sliced = limit.instructions == 0;
  for (int b = 0; b < 2; ++b) {
    const bool as_memory = sliced && !recording_ && flash_->mode(b) == BankMode::ReadArray &&
                           !(same_code && wrote_bank_[b]);
    wrote_bank_[b] = same_code && wrote_bank_[b];
    bank_kind_[b] = as_memory ? BankMap::Memory : BankMap::Device;
    if (!unmapPieces(b, bank_kind_[b])) return result;
  }
  last_start_pc_ = pc;

  stuck_ = false;
  unchanged_polls_ = 0;
  bool timed_out = false;
  int err = UC_ERR_OK;
  if (limit.timeout_us == 0) {
    if (!emulateSlices(pc, limit.instructions, nullptr, &err, &timed_out)) return result;
  } else {
    const RunWatchdog::Clock::time_point deadline =
        RunWatchdog::Clock::now() + std::chrono::microseconds(limit.timeout_us);
    watchdog_->arm(deadline);
    const bool ran = emulateSlices(pc, limit.instructions, &deadline, &err, &timed_out);
    if (watchdog_->disarm()) timed_out = true;
    if (!ran) return result;
  }
  const bool stuck = stuck_ || timed_out;

  getRegister("pc", &result.pc);
  if (hit_breakpoint_) {
    result.reason = StopReason::Breakpoint;
    result.pc = hit_address_;
    return result;
  }
  if (!stuck && (err != UC_ERR_OK || fault_ != FaultKind::None)) {
    result.reason = StopReason::Fault;
    result.fault = fault_ != FaultKind::None ? fault_
                   : err == UC_ERR_FETCH_UNMAPPED || err == UC_ERR_FETCH_PROT ? FaultKind::Fetch
                   : err == UC_ERR_WRITE_UNMAPPED || err == UC_ERR_WRITE_PROT ? FaultKind::Write
                   : err == UC_ERR_READ_UNMAPPED || err == UC_ERR_READ_PROT   ? FaultKind::Read
                                                                              : FaultKind::Instruction;
    result.fault_pc = result.pc;
    result.fault_address = fault_address_;
    applyFault(&result);
    return result;
  }
  result.reason = StopReason::Limit;
  return result;
}

}  // namespace strsim
