// The plain host-call interface of the flash algorithms: one function per
// FlashDriver host call, with 64-bit addresses, caller-owned arrays and a
// fixed-size error record, each making one call on the connection of the
// current flash server and waiting for the host's reply.
#pragma once

#include <cstdint>

constexpr int ERROR_INFO_TEXT_BYTES = 256;

// The caller's error record; id 0 means no error. A failed call (refused,
// connection lost, no reply) and a reply that carries fewer bytes than were
// asked for also end up here, so callers never take them for success.
struct ErrorInfo {
  int32_t id;
  char text[ERROR_INFO_TEXT_BYTES];  // always terminated
};

// Error ids this interface sets itself, besides the host's own: a failed call
// carries the code of its status record (1, 3, 5, 7 or 8); these two the rest.
constexpr int32_t HOST_ERR_NO_SERVER = 3;     // no flash server is handling a request
constexpr int32_t HOST_ERR_SHORT_REPLY = 6;   // the host sent fewer bytes than asked for

// An agent run for host_target_run.
struct PlainAgentDescriptor {
  uint64_t start_addr;
  uint64_t finish_addr;
  uint32_t agent_size;
  uint64_t safe_begin;
  uint32_t safe_length;
  uint32_t wait_cycle_begin_off;
  uint32_t wait_cycle_size;
  uint32_t timeout_ms;
};

// Bank and target description. Results are 0 (addresses all ones) when the
// call was not answered.
uint64_t host_get_ti(uint64_t bi);
uint64_t host_get_bi(uint64_t ti, int32_t bank);
// Copies at most count words; the caller's words beyond what the host sent
// stay as they were.
void host_get_arch_info(uint64_t bi, int32_t *words, int32_t count);
void host_set_arch_info(uint64_t bi, const int32_t *words, int32_t count);
void host_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width);
uint64_t host_get_base_address(uint64_t bi);
int32_t host_get_device_bits(uint64_t bi);
int32_t host_get_chip_bits(uint64_t bi);
void host_mark_bank_setup(uint64_t bi);
uint8_t host_is_bank_setup(uint64_t bi);
int32_t host_get_block_erase_timeout_s(uint64_t bi);
void host_set_block_erase_timeout_s(uint64_t bi, int32_t timeout_s);
int32_t host_get_timed_block(uint64_t bi);
void host_start_block_timer(uint64_t bi, int32_t block);
int32_t host_block_erase_elapsed_s(uint64_t bi, int32_t block);
void host_set_ebr(uint64_t bi, int32_t i, int32_t offset, int32_t first_block, int32_t block_count,
                  int32_t block_size, uint8_t valid, int32_t page_bytes);
uint8_t host_unlock_blocks_enabled(uint64_t bi);
void host_bank_clear(uint64_t bi);
uint8_t host_block_touched(uint64_t bi, int32_t block);
uint8_t host_is_shadow_bank(uint64_t bi);
// Block buffers: at most length bytes are copied and the rest of the buffer
// stays as it was; *bytes_copied is the host's own count (0 unanswered),
// which may differ from what arrived.
void host_get_block_buffer(uint64_t bi, int32_t block, uint8_t *buffer, int32_t length, int32_t *bytes_copied);
void host_set_block_buffer(uint64_t bi, int32_t block, const uint8_t *buffer, int32_t length, int32_t *bytes_copied);
void host_get_blank_map(uint64_t bi, int32_t block, uint8_t *buffer, int32_t length, int32_t *bytes_copied);
int32_t host_get_block_alignment(uint64_t ti);
uint64_t host_get_agent_start_addr(uint64_t ti);
int32_t host_get_target_ram_bytes(uint64_t ti);
// The host's text cut to size - 1 characters; empty when unanswered.
void host_get_cpu_string(uint64_t ti, char *buffer, int32_t size);
void host_set_big_endian(uint64_t ti, uint8_t big_endian);
uint8_t host_is_big_endian(uint64_t ti);
// 1 when the host's group lacks the call.
int32_t host_svc_flash_version();
void host_set_erased_val(uint64_t bi, uint8_t e_val);
uint32_t host_f2_block_offset(uint64_t bi, int32_t block);
uint64_t host_f2_block_address(uint64_t bi, int32_t block);
uint32_t host_f2_block_size(uint64_t bi, int32_t block);
uint8_t host_f2_block_valid(uint64_t bi, int32_t block);
uint16_t host_f2_block_count(uint64_t bi);
uint32_t host_f2_device_size(uint64_t bi);
uint16_t host_get_page_bytes(uint64_t bi, int32_t block);

// Target access. A null ErrorInfo sends einfo_set 0.
uint64_t host_target_read(uint64_t ti, uint64_t address, uint8_t bits, ErrorInfo *error);
// At most size bytes land in the buffer, the rest stays as it was; a short
// answer is an error of its own.
void host_target_readarray8(uint64_t ti, uint64_t address, uint8_t *buffer, int32_t size, ErrorInfo *error);
void host_target_write(uint64_t ti, uint64_t address, uint8_t bits, uint64_t data, ErrorInfo *error);
void host_target_writearray8(uint64_t ti, uint64_t address, const uint8_t *values, int32_t count,
                             uint8_t instructions, uint8_t blockwrite, ErrorInfo *error);
void host_target_writearray16(uint64_t ti, uint64_t address, const uint16_t *values, int32_t count,
                              uint8_t instructions, uint8_t blockwrite, ErrorInfo *error);
void host_target_writearray32(uint64_t ti, uint64_t address, const uint32_t *values, int32_t count,
                              uint8_t instructions, uint8_t blockwrite, ErrorInfo *error);
uint64_t host_target_regread(uint64_t ti, const char *regname, ErrorInfo *error);
void host_target_regwrite(uint64_t ti, const char *regname, uint64_t data, uint8_t is_addr, ErrorInfo *error);
uint32_t host_target_set_bp(uint64_t ti, uint64_t address, uint8_t bits, ErrorInfo *error);
void host_target_clear_bp(uint64_t ti, int32_t bpid);
// A sign-extended answer replaces an address below 2^32; anything else keeps it.
uint64_t host_target_pad_addr32(uint64_t ti, uint64_t address);
void host_target_run(uint64_t ti, const PlainAgentDescriptor *agent, ErrorInfo *error);
int32_t host_target_ptr_bits(uint64_t ti, ErrorInfo *error);

// Output.
void host_print_string(uint64_t ti, int32_t bank, const char *text, uint8_t error, uint8_t verbose_only);
void host_print_for_target(uint64_t ti, uint8_t error, const char *text, uint8_t verbose_only);
void host_print(const char *text);
void host_set_status_message(const char *text);
void host_log_message(uint64_t ti, const char *text);
