// FlashDriver_server_Impl: the service's endpoint of the FlashDriver message
// group. It decodes each of the 18 requests into a call of its handler (pure
// here, implemented by the flash driver), writes the handler's outputs into
// the reply, and offers the 54 host calls through which the driver asks the
// host about the target while a request is being handled.
#pragma once

#include <cstdint>

#include "services/flash/flashdriver/flashdriver_fields.h"
#include "services/flash/flashdriver/flashdriver_tables.h"
#include "shared/stp_transport/stp_specclass.h"

// Only pointers to these two types appear below, so their definitions are not needed here.
class RetryHandler;
struct STPStatus;

// The handlers are declared in a different order from the request table. That does no harm, since
// the invoker table links an id to its handler, but a new request needs a descriptor, an id and an
// invoker as well as a handler here.
class FlashDriver_server_Impl : public STPSpecClass {
 public:
  FlashDriver_server_Impl();
  ~FlashDriver_server_Impl() override;

  // A lost connection needs no action at this level; a derived class can override this to react to
  // it.
  void connectionDown() override {}
  int32_t getDefaultLocalRN() override { return 2; }
  int32_t getDefaultRemoteRN() override { return 1; }
  // The request dispatcher.
  void handleAsciiMessage(STPMessage *message, STPMessage *reply, int32_t id) override;

  // Request handlers, called with the decoded fields. Outputs arrive preset
  // (zero, null, empty); strings, error texts and array storage a handler
  // puts there come from the allocate hook and become the dispatcher's.
  virtual void msg_detect(gadr base, uint64_t bi, uint8_t *detected, uint8_t *algorithms_selected,
                          uint8_t *geometry_selected, const char *option) = 0;
  // The one request without inputs. Its descriptor's input list is empty, so nothing is decoded
  // and the handler gets only the place for its result.
  virtual void msg_get_detect_rank(int32_t *rank) = 0;
  // As in the other handlers, einfo_set is a byte in the decoded fields and becomes true for each
  // nonzero value.
  virtual void msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo) = 0;
  // done starts at 0, so a handler that returns early with an error also reports the erase as not
  // finished.
  virtual void msg_block_erase_done(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint8_t *done) = 0;
  // Carries three addresses and no data bytes; msg_program_direct and msg_verify are the handlers
  // that receive contents.
  virtual void msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr, gadr buf_end_addr,
                                 gadr flash_start_addr, bool einfo_set, FlashEInfo *einfo) = 0;
  // buffer is valid only during the call, because the dispatcher releases the decoded array once
  // the handler has returned.
  virtual void msg_program_direct(uint64_t bi, int32_t block, const FlashArray8 *buffer, gadr start_addr,
                                  bool einfo_set, FlashEInfo *einfo) = 0;
  // good starts at 0, so the handler has to set it for a match; leaving early counts as a failed
  // comparison.
  virtual void msg_verify(uint64_t bi, int32_t block, const FlashArray8 *buffer, bool einfo_set, FlashEInfo *einfo,
                          uint8_t *good) = 0;
  virtual void msg_reset(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo) = 0;
  // Leaving async untouched answers 0, meaning no.
  virtual void msg_asynchronous_erase(uint64_t bi, uint8_t *async) = 0;
  // err_msg is released after the reply has been written, so it must not point to a string literal
  // or to storage that the driver keeps.
  virtual void msg_driver_valid(uint64_t bi, const FlashArray32 *arch_info, uint8_t *valid, char **err_msg) = 0;
  virtual void msg_get_flash_type(uint64_t bi, int32_t *ftype) = 0;
  // size is an input although it follows the string in the parameters. The dispatcher passes it on
  // without using it, so keeping to it is up to the handler.
  virtual void msg_driver_version(uint64_t bi, char **str, int32_t size, bool einfo_set, FlashEInfo *einfo) = 0;
  // The only request that identifies its subject by ti and bank instead of a bi. A handler that
  // needs the bi can ask the host for it with send_get_bi.
  virtual void msg_find_chip_in_db(uint64_t ti, int32_t bank, uint8_t *device_detected, bool algorithms_in,
                                   bool geometry_in, uint8_t *algorithms_selected, uint8_t *geometry_selected,
                                   const char *userdir, const char *sitedir, const char *sitedefaultdir) = 0;
  virtual void msg_get_agent_size(uint64_t bi, int32_t *size) = 0;
  // size is what the host asks for. The reply's format puts a count of its own before the
  // elements, so the array says how many are returned.
  virtual void msg_read_array(uint64_t bi, gadr address, int32_t size, FlashArray8 *data, bool einfo_set,
                              FlashEInfo *einfo) = 0;
  // crc is the only output of a request that is sent as a 64-bit number.
  virtual void msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint64_t *crc) = 0;
  // A block counts as not erased until the handler sets erased.
  virtual void msg_block_erased(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint8_t *erased) = 0;
  // Two outputs with two inputs between them: map_bytes and einfo_set come from the host, map and
  // einfo go back.
  virtual void msg_blank_map(uint64_t bi, int32_t block, int32_t page_bytes, FlashArray8 *map, int32_t map_bytes,
                             bool einfo_set, FlashEInfo *einfo) = 0;

  // Host calls: request fields, then the reply's outputs (cleared before
  // anything is sent; addresses keep the caller's value until a reply is
  // decoded), then the retry handler (null: the current one) and the status
  // (null: none). Each blocks until its reply has arrived or the call failed.
  void send_bank_clear(uint64_t bi, RetryHandler *rt, STPStatus *status);
  void send_block_erase_elapsed_s(uint64_t bi, int32_t block, int32_t *elapsed_s, RetryHandler *rt,
                                  STPStatus *status);
  void send_block_touched(uint64_t bi, int32_t block, uint8_t *touched, RetryHandler *rt, STPStatus *status);
  void send_f2_block_address(uint64_t bi, int32_t block, gadr *address, RetryHandler *rt, STPStatus *status);
  // count is the only 16-bit field of the group, so it ends at 65535 and the caller has to supply
  // a uint16_t, not an int32_t.
  void send_f2_block_count(uint64_t bi, uint16_t *count, RetryHandler *rt, STPStatus *status);
  void send_f2_block_offset(uint64_t bi, int32_t block, int32_t *offset, RetryHandler *rt, STPStatus *status);
  void send_f2_block_size(uint64_t bi, int32_t block, int32_t *size, RetryHandler *rt, STPStatus *status);
  void send_f2_block_valid(uint64_t bi, int32_t block, uint8_t *valid, RetryHandler *rt, STPStatus *status);
  void send_f2_device_size(uint64_t bi, int32_t *size, RetryHandler *rt, STPStatus *status);
  void send_get_agent_start_addr(uint64_t ti, gadr *addr, RetryHandler *rt, STPStatus *status);
  // Arrays that come back are stored through a pointer; those sent to the host, as in
  // send_set_arch_info, are passed by value.
  void send_get_arch_info(uint64_t bi, FlashArray32 *arch_info, RetryHandler *rt, STPStatus *status);
  void send_get_base_address(uint64_t bi, gadr *base_address, RetryHandler *rt, STPStatus *status);
  // Goes from a ti and a bank number to the bi; send_get_ti goes from a bi to its ti.
  void send_get_bi(uint64_t ti, int32_t bank, uint64_t *bi, RetryHandler *rt, STPStatus *status);
  // The array has its own count in the message, and bytes_copied is a second number after it.
  // send_get_block_buffer has the same shape.
  void send_get_blank_map(uint64_t bi, int32_t block, FlashArray8 *buffer, int32_t *bytes_copied, RetryHandler *rt,
                          STPStatus *status);
  void send_get_block_alignment(uint64_t ti, int32_t *block_alignment, RetryHandler *rt, STPStatus *status);
  void send_get_block_buffer(uint64_t bi, int32_t block, FlashArray8 *buffer, int32_t *bytes_copied,
                             RetryHandler *rt, STPStatus *status);
  void send_get_block_erase_timeout_s(uint64_t bi, int32_t *timeout_s, RetryHandler *rt, STPStatus *status);
  void send_get_chip_bits(uint64_t bi, int32_t *chip_bits, RetryHandler *rt, STPStatus *status);
  // The only host call with a plain string among its outputs; elsewhere returned text travels
  // inside einfo.
  void send_get_cpu_string(uint64_t ti, char **cpu_string, RetryHandler *rt, STPStatus *status);
  void send_get_device_bits(uint64_t bi, int32_t *device_bits, RetryHandler *rt, STPStatus *status);
  void send_get_page_bytes(uint64_t bi, int32_t block, int32_t *page_bytes, RetryHandler *rt, STPStatus *status);
  void send_get_target_ram_bytes(uint64_t ti, int32_t *bytes, RetryHandler *rt, STPStatus *status);
  void send_get_ti(uint64_t bi, uint64_t *ti, RetryHandler *rt, STPStatus *status);
  void send_get_timed_block(uint64_t bi, int32_t *block, RetryHandler *rt, STPStatus *status);
  void send_is_bank_setup(uint64_t bi, uint8_t *setup, RetryHandler *rt, STPStatus *status);
  void send_is_big_endian(uint64_t ti, uint8_t *big_endian, RetryHandler *rt, STPStatus *status);
  void send_is_shadow_bank(uint64_t bi, uint8_t *shadow, RetryHandler *rt, STPStatus *status);
  // There is nothing to return, yet the call waits for a reply like the rest, so each logged line
  // costs a round trip to the host.
  void send_log_message(uint64_t ti, const char *str, RetryHandler *rt, STPStatus *status);
  void send_mark_bank_setup(uint64_t bi, RetryHandler *rt, STPStatus *status);
  void send_print_string(uint64_t ti, int32_t bank, const char *str, uint8_t error, uint8_t verbose_only,
                         RetryHandler *rt, STPStatus *status);
  void send_set_arch_info(uint64_t bi, FlashArray32 arch_info, RetryHandler *rt, STPStatus *status);
  void send_set_big_endian(uint64_t ti, uint8_t big_endian, RetryHandler *rt, STPStatus *status);
  // The array goes out as an input here, and only the number of bytes copied comes back.
  void send_set_block_buffer(uint64_t bi, int32_t block, FlashArray8 buffer, int32_t *bytes_copied,
                             RetryHandler *rt, STPStatus *status);
  void send_set_block_erase_timeout_s(uint64_t bi, int32_t timeout_s, RetryHandler *rt, STPStatus *status);
  void send_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width, RetryHandler *rt,
                             STPStatus *status);
  // Its eight inputs fill FLASH_MAX_IN_FIELDS exactly. valid is a single byte among int32_t
  // values, so its place in the input list must match the row.
  void send_set_ebr(uint64_t bi, int32_t i, int32_t offset, int32_t first_block, int32_t block_count,
                    int32_t block_size, uint8_t valid, int32_t page_bytes, RetryHandler *rt, STPStatus *status);
  void send_set_erased_val(uint64_t bi, int32_t e_val, RetryHandler *rt, STPStatus *status);
  // status_text is the message to show and status the record of how the call went; in the message
  // itself the text field is named "status".
  void send_set_status_message(const char *status_text, RetryHandler *rt, STPStatus *status);
  void send_start_block_timer(uint64_t bi, int32_t block, RetryHandler *rt, STPStatus *status);
  // The only host call without any input.
  void send_svc_flash_version(int32_t *version, RetryHandler *rt, STPStatus *status);
  void send_target_clear_bp(uint64_t ti, int32_t bpid, RetryHandler *rt, STPStatus *status);
  // addr32 is signed, so an address in the upper half of the 32-bit range is passed as a negative
  // number: 0xFFFFF000 becomes -4096.
  void send_target_pad_addr32(uint64_t ti, int32_t addr32, gadr *address, RetryHandler *rt, STPStatus *status);
  // einfo precedes bits in the parameters because it is also the first output of the row.
  void send_target_ptr_bits(uint64_t ti, uint8_t einfo_set, FlashEInfo *einfo, int32_t *bits, RetryHandler *rt,
                            STPStatus *status);
  // bits is a byte, but val is a full uint64_t whatever width is requested.
  void send_target_read(uint64_t ti, gadr address, uint8_t bits, uint8_t einfo_set, FlashEInfo *einfo,
                        uint64_t *val, RetryHandler *rt, STPStatus *status);
  // einfo_set sits between the two outputs, where the row's format has it.
  void send_target_readarray8(uint64_t ti, gadr address, int32_t size, FlashArray8 *data, uint8_t einfo_set,
                              FlashEInfo *einfo, RetryHandler *rt, STPStatus *status);
  void send_target_regread(uint64_t ti, const char *regname, uint8_t einfo_set, FlashEInfo *einfo, uint64_t *val,
                           RetryHandler *rt, STPStatus *status);
  void send_target_regwrite(uint64_t ti, const char *regname, uint64_t data, uint8_t is_addr, uint8_t einfo_set,
                            FlashEInfo *einfo, RetryHandler *rt, STPStatus *status);
  // The agent description is one input field, although its format holds eight members, among them
  // the timeout in milliseconds.
  void send_target_run(uint64_t ti, AgentDescriptor agent, uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt,
                       STPStatus *status);
  // bits is an int32_t here but a uint8_t in send_target_read and send_target_write. callHost
  // takes untyped pointers, so the compiler does not catch a mix-up.
  void send_target_set_bp(uint64_t ti, gadr address, int32_t bits, uint8_t einfo_set, FlashEInfo *einfo,
                          int32_t *id, RetryHandler *rt, STPStatus *status);
  void send_target_write(uint64_t ti, gadr address, uint8_t bits, uint64_t data, uint8_t einfo_set,
                         FlashEInfo *einfo, RetryHandler *rt, STPStatus *status);
  // This and the two forms below differ only in the element type of data; each must go with the
  // row whose array kind has the same width.
  void send_target_writearray16(uint64_t ti, gadr address, FlashArray16 data, uint8_t instructions,
                                uint8_t blockwrite, uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt,
                                STPStatus *status);
  void send_target_writearray32(uint64_t ti, gadr address, FlashArray32 data, uint8_t instructions,
                                uint8_t blockwrite, uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt,
                                STPStatus *status);
  void send_target_writearray8(uint64_t ti, gadr address, FlashArray8 data, uint8_t instructions, uint8_t blockwrite,
                               uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt, STPStatus *status);
  void send_unlock_blocks_enabled(uint64_t bi, uint8_t *unlock, RetryHandler *rt, STPStatus *status);

  // The one form of every host call, driven by the call's row of
  // flashdriver_hostcalls: inputs and outputs point to the fields' in-memory
  // values in the row's order.
  void callHost(FlashHostCallId call, const void *const *inputs, void *const *outputs, RetryHandler *rt,
                STPStatus *status);
};
