/*
 * Turns calls with plain C types into requests on the flash server that is handling the current
 * request, and turns the answers back. On the way, 64-bit addresses become gadr values and buffers
 * become counted arrays. Calls without an ErrorInfo skip the request when there is no server and
 * return a preset value. Calls that take one go through have_server() first and then through an
 * ErrorRecord, which fills the caller's record as the function returns. Arrays and strings that a
 * reply brings are released here once they are copied to the caller.
 */
#include "services/flash/host/host_plain.h"

#include <cstring>

#include "services/flash/flashdriver/flashdriver_server.h"
#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_status.h"

namespace {

constexpr char kNoServerText[] = "no flash server is handling a request";
constexpr char kShortReplyText[] = "the host returned %d of the %d bytes asked for";

// Every call goes to the server that is handling the current request.
FlashDriver_server_Impl *server() { return currentFlashServer; }

gadr to_gadr(uint64_t v) {
  gadr a;
  gadr_from_u64(&a, v);
  return a;
}

// strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand and
// a longer text is cut to ERROR_INFO_TEXT_BYTES - 1 characters. A null text becomes an empty one.
void put_text(ErrorInfo *error, const char *text) {
  std::strncpy(error->text, text ? text : "", ERROR_INFO_TEXT_BYTES);
  error->text[ERROR_INFO_TEXT_BYTES - 1] = 0;
}

// The error record of one call: the host's einfo, or the call's own failure
// when there was no answer, handed to the caller's ErrorInfo when it has one.
class ErrorRecord {
 public:
  explicit ErrorRecord(ErrorInfo *caller) : _caller(caller) { _einfo.clear(); }
  // Runs after the return value is formed, so the caller finds the record filled once the call is
  // back. A failed status goes first, because there is then no answer whose einfo could count. The
  // record is also written after success, which replaces an error left from an earlier call. The
  // text has to be copied before release() lets it go.
  ~ErrorRecord() {
    if (_caller) {
      if (!_status.ok()) {
        _caller->id = _status.code();
        put_text(_caller, _status.text());
      } else {
        _caller->id = _einfo.id;
        put_text(_caller, _einfo.str);
      }
    }
    _einfo.release();  // the host's text goes whether or not the caller wanted it
  }
  // A copy would hold the same host text and release it a second time.
  ErrorRecord(const ErrorRecord &) = delete;
  ErrorRecord &operator=(const ErrorRecord &) = delete;

  uint8_t set() const { return _caller ? 1 : 0; }
  FlashEInfo *einfo() { return &_einfo; }
  STPStatus *status() { return &_status; }
  bool answered() const { return _status.ok(); }
  // Fills the record with an error of this interface unless one is there.
  void fail(int32_t id, const char *text) {
    // The first error wins: a failed call or an error from the host is not replaced. A reply with
    // id 0 may still have brought a text, so that is released before the pointer is overwritten.
    // The new text is duplicated because the caller's may be a local array that is gone when the
    // destructor reads it.
    if (_status.ok() && _einfo.id == 0) {
      _einfo.release();
      _einfo.id = id;
      _einfo.str = gen_strdup(text);
    }
  }

 private:
  ErrorInfo *_caller;
  FlashEInfo _einfo;
  STPStatus _status;
};

// No server: the call cannot reach any host, which the caller's record says.
bool have_server(ErrorInfo *error) {
  // Ask this before building an ErrorRecord. It writes the caller's record directly, and the
  // destructor of a record already in place would overwrite that with its own empty one.
  if (server()) return true;
  if (error) {
    error->id = HOST_ERR_NO_SERVER;
    put_text(error, kNoServerText);
  }
  return false;
}

// Folds a null pointer and a count of 0 or less into a count of 0, so the copy loops and outgoing
// arrays need no further check.
int32_t non_negative(int32_t n, const void *p) { return (n > 0 && p) ? n : 0; }

// Copies what the host sent, at most room elements; the caller's elements
// beyond what arrived stay as they were. Answers the number copied.
template <typename Element, typename Target>
int32_t copy_received(FlashArrayOf<Element> &received, Target *out, int32_t room) {
  // With 10 elements received and room for 4, n is 4; the other six go with release(), which also
  // runs when nothing was copied. The array is used up afterwards.
  room = non_negative(room, out);
  int32_t n = received.count < room ? received.count : room;
  for (int32_t i = 0; i < n; ++i) out[i] = Target(received.data[i]);
  received.release();
  return n;
}

// The member pointer picks one of the two requests that share this signature. received is cleared
// first because it is copied from and released even when no server filled it. host_count does not
// depend on length: if the host reports 100 and the buffer takes 40, 40 bytes are stored and the
// caller is told 100.
void receive_block(void (FlashDriver_server_Impl::*call)(uint64_t, int32_t, FlashArray8 *, int32_t *, RetryHandler *,
                                                          STPStatus *),
                   uint64_t bi, int32_t block, uint8_t *buffer, int32_t length, int32_t *bytes_copied) {
  FlashArray8 received;
  received.clear();
  int32_t host_count = 0;
  if (server()) (server()->*call)(bi, block, &received, &host_count, nullptr, nullptr);
  copy_received(received, buffer, length);
  // The host's own count, which is all the caller learns of how much came.
  if (bytes_copied) *bytes_copied = host_count;
}

// The array borrows the caller's memory instead of copying it, so the values must stay in place
// until the request returns. Without values it is an empty array with a null pointer.
template <typename Element>
FlashArrayOf<Element> outgoing(const void *values, int32_t count) {
  FlashArrayOf<Element> a;
  a.count = non_negative(count, values);
  // The stub only reads the elements; signed and unsigned forms of one width alias.
  a.data = a.count ? const_cast<Element *>(static_cast<const Element *>(values)) : nullptr;
  return a;
}

// The address starts out as all ones, so without a server the answer is the invalid address and
// cannot be mistaken for address 0.
uint64_t address_result(void (FlashDriver_server_Impl::*call)(uint64_t, gadr *, RetryHandler *, STPStatus *),
                        uint64_t handle) {
  gadr a;
  gadr_set_invalid(&a);
  if (server()) (server()->*call)(handle, &a, nullptr, nullptr);
  return gadr_to_u64(&a);
}

}  // namespace

// The result is set before the request and is what the caller gets when there is no server: 0 here
// and in the other getters for numbers and flags. The null arguments are the retry handler and the
// status; with no error record in this signature, a failure could not be passed on.
uint64_t host_get_ti(uint64_t bi) {
  uint64_t ti = 0;
  if (server()) server()->send_get_ti(bi, &ti, nullptr, nullptr);
  return ti;
}

uint64_t host_get_bi(uint64_t ti, int32_t bank) {
  uint64_t bi = 0;
  if (server()) server()->send_get_bi(ti, bank, &bi, nullptr, nullptr);
  return bi;
}

// The caller is not told how many words came. Those beyond the reply keep their old values, so
// they should be preset if that matters.
void host_get_arch_info(uint64_t bi, int32_t *words, int32_t count) {
  FlashArray32 received;
  received.clear();
  if (server()) server()->send_get_arch_info(bi, &received, nullptr, nullptr);
  copy_received(received, words, count);
}

// Null words or a count of 0 or less do not stop the request; it then carries an empty array.
void host_set_arch_info(uint64_t bi, const int32_t *words, int32_t count) {
  if (server()) server()->send_set_arch_info(bi, outgoing<int32_t>(words, count), nullptr, nullptr);
}

void host_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width) {
  if (server()) server()->send_set_device_ports(bi, device_width, chip_width, nullptr, nullptr);
}

uint64_t host_get_base_address(uint64_t bi) {
  return address_result(&FlashDriver_server_Impl::send_get_base_address, bi);
}

int32_t host_get_device_bits(uint64_t bi) {
  int32_t v = 0;
  if (server()) server()->send_get_device_bits(bi, &v, nullptr, nullptr);
  return v;
}

int32_t host_get_chip_bits(uint64_t bi) {
  int32_t v = 0;
  if (server()) server()->send_get_chip_bits(bi, &v, nullptr, nullptr);
  return v;
}

void host_mark_bank_setup(uint64_t bi) {
  if (server()) server()->send_mark_bank_setup(bi, nullptr, nullptr);
}

uint8_t host_is_bank_setup(uint64_t bi) {
  uint8_t v = 0;
  if (server()) server()->send_is_bank_setup(bi, &v, nullptr, nullptr);
  return v;
}

int32_t host_get_block_erase_timeout_s(uint64_t bi) {
  int32_t v = 0;
  if (server()) server()->send_get_block_erase_timeout_s(bi, &v, nullptr, nullptr);
  return v;
}

void host_set_block_erase_timeout_s(uint64_t bi, int32_t timeout_s) {
  if (server()) server()->send_set_block_erase_timeout_s(bi, timeout_s, nullptr, nullptr);
}

int32_t host_get_timed_block(uint64_t bi) {
  int32_t v = 0;
  if (server()) server()->send_get_timed_block(bi, &v, nullptr, nullptr);
  return v;
}

void host_start_block_timer(uint64_t bi, int32_t block) {
  if (server()) server()->send_start_block_timer(bi, block, nullptr, nullptr);
}

int32_t host_block_erase_elapsed_s(uint64_t bi, int32_t block) {
  int32_t v = 0;
  if (server()) server()->send_block_erase_elapsed_s(bi, block, &v, nullptr, nullptr);
  return v;
}

void host_set_ebr(uint64_t bi, int32_t i, int32_t offset, int32_t first_block, int32_t block_count,
                  int32_t block_size, uint8_t valid, int32_t page_bytes) {
  if (server())
    server()->send_set_ebr(bi, i, offset, first_block, block_count, block_size, valid, page_bytes, nullptr, nullptr);
}

uint8_t host_unlock_blocks_enabled(uint64_t bi) {
  uint8_t v = 0;
  if (server()) server()->send_unlock_blocks_enabled(bi, &v, nullptr, nullptr);
  return v;
}

void host_bank_clear(uint64_t bi) {
  if (server()) server()->send_bank_clear(bi, nullptr, nullptr);
}

uint8_t host_block_touched(uint64_t bi, int32_t block) {
  uint8_t v = 0;
  if (server()) server()->send_block_touched(bi, block, &v, nullptr, nullptr);
  return v;
}

uint8_t host_is_shadow_bank(uint64_t bi) {
  uint8_t v = 0;
  if (server()) server()->send_is_shadow_bank(bi, &v, nullptr, nullptr);
  return v;
}

void host_get_block_buffer(uint64_t bi, int32_t block, uint8_t *buffer, int32_t length, int32_t *bytes_copied) {
  receive_block(&FlashDriver_server_Impl::send_get_block_buffer, bi, block, buffer, length, bytes_copied);
}

// The count goes through a local variable so that bytes_copied may be null; when it is given it is
// written in any case, with 0 if there is no server.
void host_set_block_buffer(uint64_t bi, int32_t block, const uint8_t *buffer, int32_t length,
                           int32_t *bytes_copied) {
  int32_t copied = 0;
  if (server())
    server()->send_set_block_buffer(bi, block, outgoing<uint8_t>(buffer, length), &copied, nullptr, nullptr);
  if (bytes_copied) *bytes_copied = copied;
}

void host_get_blank_map(uint64_t bi, int32_t block, uint8_t *buffer, int32_t length, int32_t *bytes_copied) {
  receive_block(&FlashDriver_server_Impl::send_get_blank_map, bi, block, buffer, length, bytes_copied);
}

int32_t host_get_block_alignment(uint64_t ti) {
  int32_t v = 0;
  if (server()) server()->send_get_block_alignment(ti, &v, nullptr, nullptr);
  return v;
}

uint64_t host_get_agent_start_addr(uint64_t ti) {
  return address_result(&FlashDriver_server_Impl::send_get_agent_start_addr, ti);
}

int32_t host_get_target_ram_bytes(uint64_t ti) {
  int32_t v = 0;
  if (server()) server()->send_get_target_ram_bytes(ti, &v, nullptr, nullptr);
  return v;
}

// A usable buffer ends up holding a terminated string, which is empty when no name came. With size
// 4 a name of five characters is cut to three. The reply's string belongs to this function and is
// freed after the copy.
void host_get_cpu_string(uint64_t ti, char *buffer, int32_t size) {
  if (!buffer || size < 1) return;
  char *cpu = nullptr;
  if (server()) server()->send_get_cpu_string(ti, &cpu, nullptr, nullptr);
  std::strncpy(buffer, cpu ? cpu : "", size_t(size));
  buffer[size - 1] = 0;
  if (cpu) gen_free_hook(cpu);
}

void host_set_big_endian(uint64_t ti, uint8_t big_endian) {
  if (server()) server()->send_set_big_endian(ti, big_endian, nullptr, nullptr);
}

uint8_t host_is_big_endian(uint64_t ti) {
  uint8_t v = 0;
  if (server()) server()->send_is_big_endian(ti, &v, nullptr, nullptr);
  return v;
}

// This getter asks for the status because one failure has a meaning: a call that is not supported
// answers version 1. Any other outcome returns version, which starts at 0.
int32_t host_svc_flash_version() {
  int32_t version = 0;
  STPStatus status;
  if (server()) server()->send_svc_flash_version(&version, nullptr, &status);
  // A host that predates the call speaks the first version.
  return status.code() == STP_STATUS_NOT_SUPPORTED ? 1 : version;
}

void host_set_erased_val(uint64_t bi, uint8_t e_val) {
  if (server()) server()->send_set_erased_val(bi, e_val, nullptr, nullptr);
}

// The request carries the offset as a signed number; the cast restores it, so 0x80000000 arrives
// negative and leaves as 2147483648.
uint32_t host_f2_block_offset(uint64_t bi, int32_t block) {
  int32_t v = 0;
  if (server()) server()->send_f2_block_offset(bi, block, &v, nullptr, nullptr);
  return uint32_t(v);
}

// Presets the invalid address as address_result() does, which cannot be used here because this
// request also takes a block.
uint64_t host_f2_block_address(uint64_t bi, int32_t block) {
  gadr a;
  gadr_set_invalid(&a);
  if (server()) server()->send_f2_block_address(bi, block, &a, nullptr, nullptr);
  return gadr_to_u64(&a);
}

uint32_t host_f2_block_size(uint64_t bi, int32_t block) {
  int32_t v = 0;
  if (server()) server()->send_f2_block_size(bi, block, &v, nullptr, nullptr);
  return uint32_t(v);
}

uint8_t host_f2_block_valid(uint64_t bi, int32_t block) {
  uint8_t v = 0;
  if (server()) server()->send_f2_block_valid(bi, block, &v, nullptr, nullptr);
  return v;
}

uint16_t host_f2_block_count(uint64_t bi) {
  uint16_t v = 0;
  if (server()) server()->send_f2_block_count(bi, &v, nullptr, nullptr);
  return v;
}

uint32_t host_f2_device_size(uint64_t bi) {
  int32_t v = 0;
  if (server()) server()->send_f2_device_size(bi, &v, nullptr, nullptr);
  return uint32_t(v);
}

uint16_t host_get_page_bytes(uint64_t bi, int32_t block) {
  int32_t v = 0;
  if (server()) server()->send_get_page_bytes(bi, block, &v, nullptr, nullptr);
  return uint16_t(v);
}

// A result of 0 can be data as well as a failure, so the caller has to look at the error record to
// tell them apart. The record's own status is passed along so that a failed call reaches it.
uint64_t host_target_read(uint64_t ti, uint64_t address, uint8_t bits, ErrorInfo *error) {
  uint64_t v = 0;
  if (!have_server(error)) return v;
  ErrorRecord e(error);
  server()->send_target_read(ti, to_gadr(address), bits, e.set(), e.einfo(), &v, nullptr, e.status());
  return v;
}

void host_target_readarray8(uint64_t ti, uint64_t address, uint8_t *buffer, int32_t size, ErrorInfo *error) {
  // Done before the size is sent: with a null buffer the host is asked for 0 bytes, and the check
  // for a short reply then compares 0 with 0 and stays quiet.
  size = non_negative(size, buffer);
  if (!have_server(error)) return;
  FlashArray8 received;
  received.clear();
  ErrorRecord e(error);
  server()->send_target_readarray8(ti, to_gadr(address), size, &received, e.set(), e.einfo(), nullptr, e.status());
  int32_t copied = copy_received(received, buffer, size);
  // A reply of 12 bytes for 16 asked leaves the last four bytes of the buffer as they were and is
  // reported as an error. When the call or the host has already reported one, fail() keeps that.
  if (copied < size) {
    char text[ERROR_INFO_TEXT_BYTES];
    gen_snprintf(text, sizeof text, kShortReplyText, copied, size);
    e.fail(HOST_ERR_SHORT_REPLY, text);
  }
}

void host_target_write(uint64_t ti, uint64_t address, uint8_t bits, uint64_t data, ErrorInfo *error) {
  if (!have_server(error)) return;
  ErrorRecord e(error);
  server()->send_target_write(ti, to_gadr(address), bits, data, e.set(), e.einfo(), nullptr, e.status());
}

void host_target_writearray8(uint64_t ti, uint64_t address, const uint8_t *values, int32_t count,
                             uint8_t instructions, uint8_t blockwrite, ErrorInfo *error) {
  if (!have_server(error)) return;
  ErrorRecord e(error);
  server()->send_target_writearray8(ti, to_gadr(address), outgoing<uint8_t>(values, count), instructions, blockwrite,
                                    e.set(), e.einfo(), nullptr, e.status());
}

// The request's elements are signed, so 0xFFFF travels as -1 with the same bits. The 32-bit form
// below does likewise.
void host_target_writearray16(uint64_t ti, uint64_t address, const uint16_t *values, int32_t count,
                              uint8_t instructions, uint8_t blockwrite, ErrorInfo *error) {
  if (!have_server(error)) return;
  ErrorRecord e(error);
  server()->send_target_writearray16(ti, to_gadr(address), outgoing<int16_t>(values, count), instructions,
                                     blockwrite, e.set(), e.einfo(), nullptr, e.status());
}

void host_target_writearray32(uint64_t ti, uint64_t address, const uint32_t *values, int32_t count,
                              uint8_t instructions, uint8_t blockwrite, ErrorInfo *error) {
  if (!have_server(error)) return;
  ErrorRecord e(error);
  server()->send_target_writearray32(ti, to_gadr(address), outgoing<int32_t>(values, count), instructions,
                                     blockwrite, e.set(), e.einfo(), nullptr, e.status());
}

uint64_t host_target_regread(uint64_t ti, const char *regname, ErrorInfo *error) {
  uint64_t v = 0;
  if (!have_server(error)) return v;
  ErrorRecord e(error);
  server()->send_target_regread(ti, regname, e.set(), e.einfo(), &v, nullptr, e.status());
  return v;
}

void host_target_regwrite(uint64_t ti, const char *regname, uint64_t data, uint8_t is_addr, ErrorInfo *error) {
  if (!have_server(error)) return;
  ErrorRecord e(error);
  server()->send_target_regwrite(ti, regname, data, is_addr, e.set(), e.einfo(), nullptr, e.status());
}

uint32_t host_target_set_bp(uint64_t ti, uint64_t address, uint8_t bits, ErrorInfo *error) {
  int32_t id = 0;
  if (!have_server(error)) return 0;
  ErrorRecord e(error);
  server()->send_target_set_bp(ti, to_gadr(address), bits, e.set(), e.einfo(), &id, nullptr, e.status());
  return uint32_t(id);
}

void host_target_clear_bp(uint64_t ti, int32_t bpid) {
  // The status is received and dropped, since the signature offers no place to report a failure.
  // The printing and logging calls below do the same.
  STPStatus status;
  if (server()) server()->send_target_clear_bp(ti, bpid, nullptr, &status);
}

// Only the low 32 bits are sent, and the answer is used only if it is a sign extension. For
// 0x80001000, an answer of 0xFFFFFFFF80001000 is returned, but one with high 0 leaves the address
// as given. An address of 2^32 or more comes back unchanged whatever the host says.
uint64_t host_target_pad_addr32(uint64_t ti, uint64_t address) {
  gadr padded;
  gadr_set_invalid(&padded);
  if (server()) server()->send_target_pad_addr32(ti, int32_t(uint32_t(address)), &padded, nullptr, nullptr);
  bool sign_extended = (address >> 32) == 0 && padded.high == 0xFFFFFFFFu;
  return sign_extended ? gadr_to_u64(&padded) : address;
}

void host_target_run(uint64_t ti, const PlainAgentDescriptor *agent, ErrorInfo *error) {
  // A missing server is reported even when agent is null. A null agent alone ends the call without
  // a request and leaves the error record as it was.
  if (!have_server(error) || !agent) return;
  AgentDescriptor a;
  a.start_addr = to_gadr(agent->start_addr);
  a.finish_addr = to_gadr(agent->finish_addr);
  a.agent_size = agent->agent_size;
  a.safe_begin = to_gadr(agent->safe_begin);
  a.safe_length = agent->safe_length;
  a.wait_cycle_begin_off = agent->wait_cycle_begin_off;
  a.wait_cycle_size = agent->wait_cycle_size;
  a.timeout_ms = agent->timeout_ms;
  ErrorRecord e(error);
  server()->send_target_run(ti, a, e.set(), e.einfo(), nullptr, e.status());
}

int32_t host_target_ptr_bits(uint64_t ti, ErrorInfo *error) {
  int32_t bits = 0;
  if (!have_server(error)) return bits;
  ErrorRecord e(error);
  server()->send_target_ptr_bits(ti, e.set(), e.einfo(), &bits, nullptr, e.status());
  return bits;
}

void host_print_string(uint64_t ti, int32_t bank, const char *text, uint8_t error, uint8_t verbose_only) {
  STPStatus status;
  if (server()) server()->send_print_string(ti, bank, text, error, verbose_only, nullptr, &status);
}

// There is no bank to name here, so -1 goes in its place; host_print() also passes 0 for the
// target handle.
void host_print_for_target(uint64_t ti, uint8_t error, const char *text, uint8_t verbose_only) {
  host_print_string(ti, -1, text, error, verbose_only);
}

void host_print(const char *text) { host_print_string(0, -1, text, 0, 0); }

void host_set_status_message(const char *text) {
  STPStatus status;
  if (server()) server()->send_set_status_message(text, nullptr, &status);
}

void host_log_message(uint64_t ti, const char *text) {
  STPStatus status;
  if (server()) server()->send_log_message(ti, text, nullptr, &status);
}
