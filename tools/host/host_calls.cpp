/*
 * Answers the library's calls from a HostTarget. A handler reads its fields through HostCallIo,
 * looks at or changes a bank or the simulated target, and writes its answer in the order of its
 * put calls. Banks are found by the handle in "bi"; an unknown one gives a default or empty
 * answer, or the change is dropped. Calls that carry einfo collect their first failure in an
 * Outcome and leave the simulator alone once one is set. kHostCalls binds names to handlers:
 * DebuggerHost numbers its listed rows for the negotiation, and findHostCall searches it by name.
 */
#include "host/host_calls.h"

#include <algorithm>
#include <cstring>

#include "host/host_texts.h"

namespace strhost {

namespace {

using strsim::RunResult;
using strsim::StopReason;

// Calls on a bank handle the host never gave out answer zeros.
HostBank &bank_or_scratch(HostTarget &t, uint64_t bi) {
  // One scratch bank is shared by these calls and made new each time, so nothing carries over from
  // one to the next. The reference is meant for the current handler alone.
  static HostBank scratch;
  HostBank *b = t.bank(bi);
  if (b) return *b;
  scratch = HostBank();
  return scratch;
}

// A 64-bit access is refused: 64 gives false, and the caller answers HOST_TEXT_BAD_WIDTH.
bool width_ok(unsigned bits) { return bits == 8 || bits == 16 || bits == 32; }

// The einfo answer of a call that may fail: the text of the first failure.
struct Outcome {
  // Null means no failure so far. The pointer is kept, not a copy, so the text must last until
  // put.
  const char *failure = nullptr;
  // Checks can run on after a failure without hiding its cause: an unknown target with a bad width
  // still answers HOST_TEXT_UNKNOWN_TARGET.
  void fail(const char *text) {
    if (!failure) failure = text;
  }
  // einfo_set decides just whether the text goes along; the id reports the failure either way.
  void put(HostCallIo &io, bool einfo_set) const {
    io.putEinfo(failure ? HOST_ERROR_ID : 0, failure, einfo_set);
  }
};

// --- bank description ------------------------------------------------------

void bank_clear(HostTarget &t, HostCallIo &io) {
  if (HostBank *b = t.bank(io.u64("bi"))) t.clearBank(b);
}

void block_erase_elapsed_s(HostTarget &t, HostCallIo &io) {
  HostBank &b = bank_or_scratch(t, io.u64("bi"));
  const int32_t block = io.i32("block");
  // A bank times one block. With timer_start_s 12 and now_s 17 that block answers 5, and another
  // block answers 0.
  io.putI32("elapsed_s", b.timed_block == block ? int32_t(t.now_s - b.timer_start_s) : 0);
}

void block_touched(HostTarget &t, HostCallIo &io) {
  HostBank &b = bank_or_scratch(t, io.u64("bi"));
  const auto it = b.touched.find(io.i32("block"));
  // Looked up with find so that asking adds no entry; a block without one counts as untouched.
  io.putFlag("touched", it != b.touched.end() && it->second);
}

void f2_block_address(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t index = io.i32("block");
  // An absolute address: base 0x8000000 and block offset 0x20000 give 0x8020000. f2_block_offset
  // answers the offset alone.
  io.putAddress("address", b ? t.bankBase(*b) + t.block(*b, index).offset : 0);
}

void f2_block_count(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  io.putI32("count", b ? t.blockCount(*b) : 0);
}

void f2_block_offset(HostTarget &t, HostCallIo &io) {
  HostBank &b = bank_or_scratch(t, io.u64("bi"));
  // putI32 writes the value back as unsigned, so an offset of 0x80000000 keeps its bits and gets
  // no minus sign.
  io.putI32("offset", int32_t(t.block(b, io.i32("block")).offset));
}

void f2_block_size(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t block = io.i32("block");
  io.putI32("size", b ? int32_t(t.block(*b, block).size) : 0);
}

void f2_block_valid(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t block = io.i32("block");
  // The null test comes first and keeps t.block from being called without a bank.
  io.putFlag("valid", b && t.block(*b, block).valid);
}

void f2_device_size(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  io.putI32("size", b ? int32_t(t.bankBytes(*b)) : 0);
}

void get_agent_start_addr(HostTarget &t, HostCallIo &io) {
  io.putAddress("addr", t.knownTarget(io.u64("ti")) ? t.sim().agentStartAddress() : 0);
}

void get_arch_info(HostTarget &t, HostCallIo &io) { io.putArray("arch_info", bank_or_scratch(t, io.u64("bi")).arch_info); }

void get_base_address(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  io.putAddress("base_address", b ? t.bankBase(*b) : 0);
}

void get_bi(HostTarget &t, HostCallIo &io) {
  const bool known = t.knownTarget(io.u64("ti"));
  const int32_t bank = io.i32("bank");
  // A valid bank runs from 0 to HOST_BANKS - 1; outside that range, or for an unknown target, the
  // handle is 0.
  io.putU64("bi", known && bank >= 0 && bank < HOST_BANKS ? t.bankHandle(bank) : 0);
}

// The blank map has one byte per page: 1 when the page reads erased.
void get_blank_map(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t index = io.i32("block");
  std::vector<uint8_t> map;
  if (b) {
    const HostBlock block = t.block(*b, index);
    // A block without a page size is mapped in steps of 4 bytes, which also keeps the loop below
    // moving forward.
    const uint32_t page = block.page_bytes ? block.page_bytes : 4;
    std::vector<uint8_t> bytes(block.size);
    const size_t got = t.sim().readArray8(t.bankBase(*b) + block.offset, bytes.data(), bytes.size());
    // Maps whole pages that were really read: with 256-byte pages and 600 bytes read, the pages at
    // 0 and 256 are mapped and the last 88 bytes are left out. The erased value is compared as one
    // byte, so -1 matches 0xFF.
    for (uint32_t p = 0; p + page <= got; p += page)
      map.push_back(std::all_of(bytes.begin() + p, bytes.begin() + p + page,
                                [&](uint8_t v) { return v == uint8_t(b->erased_val); }));
  }
  io.putArray8("buffer", map.data(), map.size());
  // Counts map entries, which is pages and not bytes of flash.
  io.putI32("bytes_copied", int32_t(map.size()));
}

void get_block_alignment(HostTarget &t, HostCallIo &io) { io.putI32("block_alignment", t.knownTarget(io.u64("ti")) ? 4 : 0); }

void get_block_buffer(HostTarget &t, HostCallIo &io) {
  HostBank &b = bank_or_scratch(t, io.u64("bi"));
  const auto it = b.block_buffers.find(io.i32("block"));
  // An empty vector with static life lets data be a reference in both cases, so a stored buffer is
  // not copied.
  static const std::vector<uint8_t> none;
  const std::vector<uint8_t> &data = it == b.block_buffers.end() ? none : it->second;
  io.putArray8("buffer", data.data(), data.size());
  io.putI32("bytes_copied", int32_t(data.size()));
}

void get_block_erase_timeout_s(HostTarget &t, HostCallIo &io) {
  io.putI32("timeout_s", bank_or_scratch(t, io.u64("bi")).erase_timeout_s);
}

void get_chip_bits(HostTarget &t, HostCallIo &io) { io.putI32("chip_bits", bank_or_scratch(t, io.u64("bi")).chip_width); }

void get_cpu_string(HostTarget &t, HostCallIo &io) {
  // The text has to be written within this one statement, since a string returned by value would
  // end with it. An unknown target answers a null string, not an empty one.
  io.putStr("cpu_string", t.knownTarget(io.u64("ti")) ? t.sim().cpuString().c_str() : nullptr);
}

void get_device_bits(HostTarget &t, HostCallIo &io) {
  io.putI32("device_bits", bank_or_scratch(t, io.u64("bi")).device_width);
}

void get_page_bytes(HostTarget &t, HostCallIo &io) {
  HostBank &b = bank_or_scratch(t, io.u64("bi"));
  io.putI32("page_bytes", int32_t(t.block(b, io.i32("block")).page_bytes));
}

void get_target_ram_bytes(HostTarget &t, HostCallIo &io) {
  io.putI32("bytes", t.knownTarget(io.u64("ti")) ? int32_t(t.sim().ramBytes()) : 0);
}

// The banks share one target, so a known bank answers HOST_TI.
void get_ti(HostTarget &t, HostCallIo &io) { io.putU64("ti", t.bank(io.u64("bi")) ? HOST_TI : 0); }

void get_timed_block(HostTarget &t, HostCallIo &io) { io.putI32("block", bank_or_scratch(t, io.u64("bi")).timed_block); }

void is_bank_setup(HostTarget &t, HostCallIo &io) { io.putFlag("setup", bank_or_scratch(t, io.u64("bi")).setup); }

void is_big_endian(HostTarget &t, HostCallIo &io) {
  io.putFlag("big_endian", t.knownTarget(io.u64("ti")) && t.big_endian);
}

void is_shadow_bank(HostTarget &t, HostCallIo &io) { io.putFlag("shadow", bank_or_scratch(t, io.u64("bi")).shadow); }

// --- output ----------------------------------------------------------------

void log_message(HostTarget &t, HostCallIo &io) {
  // Read and dropped; the message is logged whatever target it names.
  io.u64("ti");
  t.log_messages.push_back(io.str("str"));
}

void mark_bank_setup(HostTarget &t, HostCallIo &io) {
  if (HostBank *b = t.bank(io.u64("bi"))) b->setup = true;
}

void print_string(HostTarget &t, HostCallIo &io) {
  io.u64("ti");
  HostTarget::Printed p;
  p.bank = io.i32("bank");
  p.text = io.str("str");
  p.error = io.i32("error") != 0;
  p.verbose_only = io.i32("verbose_only") != 0;
  t.printed.push_back(p);
}

void set_arch_info(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  if (b) {
    // Read straight into the bank, so the stored list is what get_arch_info answers next.
    io.array("arch_info", &b->arch_info);
  } else {
    // The array is still read from the request when there is no bank to keep it.
    std::vector<int32_t> unused;
    io.array("arch_info", &unused);
  }
}

void set_big_endian(HostTarget &t, HostCallIo &io) {
  const bool known = t.knownTarget(io.u64("ti"));
  const bool big = io.i32("big_endian") != 0;
  // Both fields have been read by now; an unknown target leaves the byte order as it was.
  if (known) t.big_endian = big;
}

void set_block_buffer(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t block = io.i32("block");
  const std::vector<int32_t> values = io.array("buffer");
  // Keeps the low byte of each element, so 0x1FF is stored as 0xFF.
  std::vector<uint8_t> bytes(values.begin(), values.end());
  // Adds the block's buffer or replaces it whole; get_block_buffer answers from the same entry.
  if (b) b->block_buffers[block] = bytes;
  io.putI32("bytes_copied", b ? int32_t(bytes.size()) : 0);
}

void set_block_erase_timeout_s(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t s = io.i32("timeout_s");
  if (b) b->erase_timeout_s = s;
}

void set_device_ports(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t device = io.i32("device_width");
  const int32_t chip = io.i32("chip_width");
  if (b) {
    b->device_width = device;
    b->chip_width = chip;
  }
}

void set_ebr(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t i = io.i32("i");
  HostEbr r;
  r.offset = io.i32("offset");
  r.first_block = io.i32("first_block");
  r.block_count = io.i32("block_count");
  r.block_size = io.i32("block_size");
  r.valid = io.i32("valid") != 0;
  r.page_bytes = io.i32("page_bytes");
  // The record is gathered in r first, so an entry is replaced in one step and an unknown bank
  // changes nothing.
  if (b) b->ebr[i] = r;
}

void set_erased_val(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t v = io.i32("e_val");
  if (b) b->erased_val = v;
}

void set_status_message(HostTarget &t, HostCallIo &io) { t.status_messages.push_back(io.str("status")); }

void start_block_timer(HostTarget &t, HostCallIo &io) {
  HostBank *b = t.bank(io.u64("bi"));
  const int32_t block = io.i32("block");
  // Starting a second block takes the timer away from the first, whose elapsed time then reads 0,
  // while the touched marks of both remain.
  if (b) {
    b->timed_block = block;
    b->timer_start_s = t.now_s;
    b->touched[block] = true;
  }
}

void svc_flash_version(HostTarget &, HostCallIo &io) { io.putI32("version", HOST_FLASH_VERSION); }

// --- target access ---------------------------------------------------------

void target_clear_bp(HostTarget &t, HostCallIo &io) {
  const bool known = t.knownTarget(io.u64("ti"));
  const int32_t id = io.i32("bpid");
  if (known) t.sim().clearBreakpoint(id);
}

void target_pad_addr32(HostTarget &, HostCallIo &io) {
  io.u64("ti");
  // Going through uint32_t stops the sign from spreading into the upper half: 0x80001000 becomes
  // 0x0000000080001000, not 0xFFFFFFFF80001000.
  io.putAddress("address", uint32_t(io.i32("addr32")));
}

void target_ptr_bits(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  o.put(io, io.i32("einfo_set") != 0);
  io.putI32("bits", o.failure ? 0 : 32);
}

void target_read(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const uint64_t address = io.address("address");
  // The width is taken from the low byte alone, so 0x120 counts as 0x20, which is 32 bits.
  const unsigned bits = unsigned(io.i32("bits")) & 0xFF;
  const bool einfo_set = io.i32("einfo_set") != 0;
  uint64_t value = 0;
  if (!width_ok(bits)) o.fail(HOST_TEXT_BAD_WIDTH);
  // Skipped after an earlier failure, so a refused request does not touch the target.
  if (!o.failure && !t.sim().read(address, bits, &value)) o.fail(HOST_TEXT_READ_FAILED);
  o.put(io, einfo_set);
  io.putU64("val", o.failure ? 0 : value);
}

void target_readarray8(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const uint64_t address = io.address("address");
  const int32_t size = io.i32("size");
  const bool einfo_set = io.i32("einfo_set") != 0;
  // Checked before the vector is sized, because a negative size would turn into a huge size_t.
  if (size < 0 || size > HOST_MAX_ARRAY_BYTES) o.fail(HOST_TEXT_BAD_SIZE);
  std::vector<uint8_t> bytes;
  if (!o.failure) {
    bytes.resize(size_t(size));
    // Shrinks to the bytes really read. If 10 of 16 arrive, those 10 are sent together with
    // HOST_TEXT_READ_FAILED.
    bytes.resize(t.sim().readArray8(address, bytes.data(), bytes.size()));
    if (bytes.size() < size_t(size)) o.fail(HOST_TEXT_READ_FAILED);
  }
  // Here the data goes ahead of einfo, while target_read puts einfo first; the order is part of
  // the reply's form.
  io.putArray8("data", bytes.data(), bytes.size());
  o.put(io, einfo_set);
}

void target_regread(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const std::string name = io.str("regname");
  const bool einfo_set = io.i32("einfo_set") != 0;
  uint64_t value = 0;
  if (!o.failure && !t.sim().getRegister(name, &value)) o.fail(HOST_TEXT_NO_REGISTER);
  o.put(io, einfo_set);
  io.putU64("val", o.failure ? 0 : value);
}

void target_regwrite(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const std::string name = io.str("regname");
  const uint64_t data = io.u64("data");
  // Read and dropped; the register is written the same way for either value.
  io.i32("is_addr");
  const bool einfo_set = io.i32("einfo_set") != 0;
  if (!o.failure && !t.sim().setRegister(name, data)) o.fail(HOST_TEXT_NO_REGISTER);
  o.put(io, einfo_set);
}

// Runs from the agent's start until a breakpoint, a fault or the end of its
// time-out; the stop address is then in "pc".
void target_run(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const HostAgent agent = io.agent("agent");
  const bool einfo_set = io.i32("einfo_set") != 0;
  if (!o.failure) {
    // A timeout of zero or less runs for 1 ms, so a run has a limit in every case. The 64-bit type
    // keeps the conversion to microseconds from overflowing.
    const uint64_t ms = agent.timeout_ms > 0 ? uint64_t(agent.timeout_ms) : 1;
    // The start address has to be in "pc" before the run; if the register is refused, nothing
    // runs.
    if (!t.sim().setRegister("pc", agent.start_addr)) o.fail(HOST_TEXT_RUN_FAILED);
    // Just RunError counts as a failure. A run that ends by its time limit answers success, so the
    // caller has to look at "pc" to learn where it stopped.
    if (!o.failure && t.sim().run(strsim::RunLimit{ms * HOST_MICROSECONDS_PER_MS, 0}).reason == StopReason::RunError)
      o.fail(HOST_TEXT_RUN_FAILED);
  }
  o.put(io, einfo_set);
}

void target_set_bp(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const uint64_t address = io.address("address");
  const int32_t bits = io.i32("bits");
  const bool einfo_set = io.i32("einfo_set") != 0;
  int id = 0;
  if (!o.failure) id = t.sim().setBreakpoint(address, unsigned(bits));
  // Breakpoint ids are positive, so 0 or less means the simulator refused, and 0 is what the reply
  // then carries as id.
  if (!o.failure && id <= 0) o.fail(HOST_TEXT_BP_REFUSED);
  o.put(io, einfo_set);
  io.putI32("id", o.failure ? 0 : id);
}

void target_write(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const uint64_t address = io.address("address");
  const unsigned bits = unsigned(io.i32("bits")) & 0xFF;
  const uint64_t data = io.u64("data");
  const bool einfo_set = io.i32("einfo_set") != 0;
  if (!width_ok(bits)) o.fail(HOST_TEXT_BAD_WIDTH);
  if (!o.failure && !t.sim().write(address, bits, data)) o.fail(HOST_TEXT_WRITE_FAILED);
  o.put(io, einfo_set);
}

// The three array writes differ only in the element width.
template <typename Unit>
void write_units(HostTarget &t, HostCallIo &io) {
  Outcome o;
  if (!t.knownTarget(io.u64("ti"))) o.fail(HOST_TEXT_UNKNOWN_TARGET);
  const uint64_t address = io.address("address");
  const std::vector<int32_t> values = io.array("data");
  // This field and the next are read and dropped; neither changes how the data is written.
  io.i32("instructions");
  io.i32("blockwrite");
  const bool einfo_set = io.i32("einfo_set") != 0;
  // Elements arrive as 32-bit numbers and keep their low bits: 0x12345 becomes 0x2345 for
  // uint16_t.
  std::vector<Unit> units(values.begin(), values.end());
  bool written = false;
  if (!o.failure) {
    // Settled when the template is compiled: the other branches are discarded, as their calls
    // would not accept a pointer to this Unit.
    if constexpr (sizeof(Unit) == 1)
      written = t.sim().writeArray8(address, units.data(), units.size());
    else if constexpr (sizeof(Unit) == 2)
      written = t.sim().writeArray16(address, units.data(), units.size());
    else
      written = t.sim().writeArray32(address, units.data(), units.size());
    if (!written) o.fail(HOST_TEXT_WRITE_FAILED);
  }
  o.put(io, einfo_set);
}

void unlock_blocks_enabled(HostTarget &t, HostCallIo &io) {
  // Needs both a known bank and the target's switch, so an unknown bank answers 0 even when
  // unlocking is on.
  io.putFlag("unlock", t.bank(io.u64("bi")) && t.unlock_enabled);
}

}  // namespace

// Rows must stay in byte order, because findHostCall searches by halves; that is why writearray16
// and writearray32 stand before writearray8. HOST_CALL_COUNT has to match the rows, since a spare
// entry would have a null name for std::strlen. A new row also shifts the ids of the rows behind
// it in the next negotiation.
const HostCall kHostCalls[HOST_CALL_COUNT] = {
    {"bank_clear", bank_clear},
    {"block_erase_elapsed_s", block_erase_elapsed_s},
    {"block_touched", block_touched},
    {"f2_block_address", f2_block_address},
    {"f2_block_count", f2_block_count},
    {"f2_block_offset", f2_block_offset},
    {"f2_block_size", f2_block_size},
    {"f2_block_valid", f2_block_valid},
    {"f2_device_size", f2_device_size},
    {"get_agent_start_addr", get_agent_start_addr},
    {"get_arch_info", get_arch_info},
    {"get_base_address", get_base_address},
    {"get_bi", get_bi},
    {"get_blank_map", get_blank_map},
    {"get_block_alignment", get_block_alignment},
    {"get_block_buffer", get_block_buffer},
    {"get_block_erase_timeout_s", get_block_erase_timeout_s},
    {"get_chip_bits", get_chip_bits},
    {"get_cpu_string", get_cpu_string},
    {"get_device_bits", get_device_bits},
    {"get_page_bytes", get_page_bytes},
    {"get_target_ram_bytes", get_target_ram_bytes},
    {"get_ti", get_ti},
    {"get_timed_block", get_timed_block},
    {"is_bank_setup", is_bank_setup},
    {"is_big_endian", is_big_endian},
    {"is_shadow_bank", is_shadow_bank},
    {"log_message", log_message},
    {"mark_bank_setup", mark_bank_setup},
    {"print_string", print_string},
    {"set_arch_info", set_arch_info},
    {"set_big_endian", set_big_endian},
    {"set_block_buffer", set_block_buffer},
    {"set_block_erase_timeout_s", set_block_erase_timeout_s},
    {"set_device_ports", set_device_ports},
    {"set_ebr", set_ebr},
    {"set_erased_val", set_erased_val},
    {"set_status_message", set_status_message},
    {"start_block_timer", start_block_timer},
    {"svc_flash_version", svc_flash_version},
    {"target_clear_bp", target_clear_bp},
    {"target_pad_addr32", target_pad_addr32},
    {"target_ptr_bits", target_ptr_bits},
    {"target_read", target_read},
    {"target_readarray8", target_readarray8},
    {"target_regread", target_regread},
    {"target_regwrite", target_regwrite},
    {"target_run", target_run},
    {"target_set_bp", target_set_bp},
    {"target_write", target_write},
    {"target_writearray16", write_units<uint16_t>},
    {"target_writearray32", write_units<uint32_t>},
    {"target_writearray8", write_units<uint8_t>},
    {"unlock_blocks_enabled", unlock_blocks_enabled},
};

// name needs no closing null, as length bounds the comparison. Over the shared length the bytes
// decide, then the shorter name goes first: for target_writearray8 the row target_write matches 12
// bytes and, with 12 < 18, sorts before it.
const HostCall *findHostCall(const char *name, size_t length) {
  const HostCall *end = kHostCalls + HOST_CALL_COUNT;
  const HostCall *it = std::lower_bound(kHostCalls, end, nullptr, [&](const HostCall &row, std::nullptr_t) {
    const size_t n = std::strlen(row.name);
    const int c = std::memcmp(row.name, name, std::min(n, length));
    return c < 0 || (c == 0 && n < length);
  });
  // lower_bound gives the first row not below the name, which may be a longer one: target_wri
  // lands on target_write, and the length test turns that into null.
  if (it == end || std::strlen(it->name) != length || std::memcmp(it->name, name, length) != 0) return nullptr;
  return it;
}

}  // namespace strhost
