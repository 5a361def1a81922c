// The FlashDriver message group as data: its identity, the 18 requests the
// service receives and the 54 host calls it sends, each with its format
// string and the fields it carries. Both lists are sorted by name in byte
// order; a message's position is its id before negotiation.
#pragma once

#include <cstdint>

#include "services/flash/flashdriver/flashdriver_fieldcodec.h"

// The server's constructor passes these four values to setGroup before it registers the two
// tables.
constexpr const char *FLASHDRIVER_GROUP_NAME = "FlashDriver";
constexpr const char *FLASHDRIVER_ROLE = "server";
constexpr const char *FLASHDRIVER_VSTAMP = "1";
constexpr uint32_t FLASHDRIVER_FLAGS = 0;
// Every row of the group: a reply is expected.
constexpr uint32_t FLASHDRIVER_ROW_FLAGS = 0x1;

// Sizes both the descriptor's list and the dispatcher's local value arrays, so a decoded message
// cannot overrun them. set_ebr already uses all eight, and a ninth field needs a larger value
// here.
constexpr int FLASH_MAX_IN_FIELDS = 8;
// Reached by detect and find_chip_in_db. A row with a fourth output would not compile until this
// is raised.
constexpr int FLASH_MAX_OUT_FIELDS = 3;

// One message: the fields written by the sender and those of the reply. For
// requests these are the fields the service actually reads and writes, which
// is not always what the format string's "|" suggests.
struct FlashMessageDesc {
  // Goes into the registered row and is also the word that the traces print.
  const char *name;
  // 64-bit fields appear as %lnum%, narrower numbers as %num%, strings as %str% and addresses as
  // {}. An array is a count followed by that many elements. A field's kind below has to agree with
  // this text.
  const char *format;
  // Filled from the front without gaps. Entries left out are zero-initialised, and the first null
  // name ends the list, so a gap would hide the fields behind it.
  FlashFieldDesc in[FLASH_MAX_IN_FIELDS];
  // The position here is the index of the value in the dispatcher's output array and in the
  // outputs given to callHost.
  FlashFieldDesc out[FLASH_MAX_OUT_FIELDS];

  // copy_to_flash names six fields, so the loop stops at the null name in in[6] and gives 6.
  // set_ebr has no null name and stops at the limit; the limit is tested first, so in[8] is not
  // read.
  constexpr int inCount() const {
    int n = 0;
    while (n < FLASH_MAX_IN_FIELDS && in[n].name) ++n;
    return n;
  }
  // The same count for the reply: bank_clear gives 0, get_detect_rank 1 and detect 3.
  constexpr int outCount() const {
    int n = 0;
    while (n < FLASH_MAX_OUT_FIELDS && out[n].name) ++n;
    return n;
  }
};

// Each value is an index into flashdriver_requests and into the invoker table. A new request goes
// to its sorted place in all three and shifts the ids behind it. The build checks the invokers
// against this enum; the agreement with the descriptors has to be kept by hand.
enum FlashRequestId : int32_t {
  FR_asynchronous_erase,
  // map_bytes and einfo_set stand after the bar in the format but are listed as inputs, so five
  // values are read and two written.
  FR_blank_map,
  FR_block_crc,
  // Sorts before block_erased because the two names first differ at "_" (0x5F) and "d" (0x64), and
  // the order is by byte value.
  FR_block_erase_done,
  FR_block_erased,
  FR_copy_to_flash,
  // option follows the bar in the format but is read as the third input; only the three flags are
  // written back.
  FR_detect,
  // Its input array has 32-bit elements, unlike the 8-bit buffers of program_direct and verify.
  FR_driver_valid,
  // size and einfo_set come from the host although the format puts them behind the bar, between
  // the two outputs.
  FR_driver_version,
  // Has seven inputs, more than any other request, and five of them stand behind the bar. Trusting
  // the format string would leave those unread.
  FR_find_chip_in_db,
  FR_get_agent_size,
  // The format starts with the bar and the input list is empty, so inCount gives 0.
  FR_get_detect_rank,
  FR_get_flash_type,
  FR_program_direct,
  // Another row in which einfo_set is read although it follows the bar.
  FR_read_array,
  FR_reset,
  FR_start_block_erase,
  FR_verify,
  // Must stay last: it comes to 18 because the ids start at 0 without gaps. It sizes the tables
  // and is the upper bound the dispatcher checks an id against.
  FR_COUNT
};

// Numbered separately from the requests, so the same value means different messages: 0 is
// asynchronous_erase there and bank_clear here. An id of this enum may index only
// flashdriver_hostcalls.
enum FlashHostCallId : int32_t {
  // No outputs, so outCount gives 0 and the reply only confirms the call.
  HC_bank_clear,
  HC_block_erase_elapsed_s,
  HC_block_touched,
  HC_f2_block_address,
  HC_f2_block_count,
  HC_f2_block_offset,
  HC_f2_block_size,
  HC_f2_block_valid,
  HC_f2_device_size,
  HC_get_agent_start_addr,
  HC_get_arch_info,
  HC_get_base_address,
  HC_get_bi,
  // Sent to the host, unlike the request blank_map. The row has no einfo, so an error has no text
  // of its own in the reply.
  HC_get_blank_map,
  HC_get_block_alignment,
  HC_get_block_buffer,
  HC_get_block_erase_timeout_s,
  HC_get_chip_bits,
  HC_get_cpu_string,
  HC_get_device_bits,
  HC_get_page_bytes,
  HC_get_target_ram_bytes,
  // Uses the shared ti descriptor as an output. A descriptor has no direction; that comes from the
  // list it is placed in.
  HC_get_ti,
  // Likewise returns the shared block field, which is an input in most other rows that use it.
  HC_get_timed_block,
  HC_is_bank_setup,
  // Yes/no answers from the host are FF_FLAG, while those sent to it, as in set_big_endian, are
  // plain FF_U8 bytes.
  HC_is_big_endian,
  HC_is_shadow_bank,
  HC_log_message,
  HC_mark_bank_setup,
  HC_print_string,
  HC_set_arch_info,
  HC_set_big_endian,
  // Mirrors get_block_buffer: the array moves to the input list and bytes_copied is the only
  // output.
  HC_set_block_buffer,
  HC_set_block_erase_timeout_s,
  HC_set_device_ports,
  // Six of the eight fields after bi share one kind, so swapping two of them compiles and simply
  // sends wrong values; the order must be that of the format.
  HC_set_ebr,
  HC_set_erased_val,
  HC_set_status_message,
  HC_start_block_timer,
  HC_svc_flash_version,
  HC_target_clear_bp,
  HC_target_pad_addr32,
  // From here to target_writearray8 each row takes einfo_set and returns einfo. No other host call
  // does, so elsewhere a failure can show only in the status.
  HC_target_ptr_bits,
  HC_target_read,
  // The exception among the einfo rows: data is output 0 and einfo output 1, where the others put
  // einfo first. einfo_set is an input although it follows the bar.
  HC_target_readarray8,
  HC_target_regread,
  HC_target_regwrite,
  HC_target_run,
  // The reply holds two ids: the one inside the einfo braces belongs to the error, and the one
  // after them is the separate int32_t output.
  HC_target_set_bp,
  HC_target_write,
  // Byte order compares the digits as characters, so 16 comes before 32 and 32 before 8, giving
  // positions 50, 51 and 52.
  HC_target_writearray16,
  HC_target_writearray32,
  HC_target_writearray8,
  HC_unlock_blocks_enabled,
  // Comes to 54, one more than the last id, and must stay behind all the others because it sizes
  // the table and the send rows.
  HC_COUNT
};

namespace flashdriver_fields {
// bi and ti are both plain 64-bit numbers, so nothing in the types stops one from being passed
// where the other is meant.
constexpr FlashFieldDesc bi{"bi", FF_U64};
constexpr FlashFieldDesc ti{"ti", FF_U64};
constexpr FlashFieldDesc block{"block", FF_I32};
// Has the same name in the message as the next one but a different kind, so the two must not be
// exchanged: the dispatcher's invokers test this one for nonzero to get a bool, while host calls
// send the caller's byte.
constexpr FlashFieldDesc einfo_set_in{"einfo_set", FF_FLAG};  // a request's flag
constexpr FlashFieldDesc einfo_set_u8{"einfo_set", FF_U8};    // a host call's byte
// One field and one output slot, although its format holds both a number and a string.
constexpr FlashFieldDesc einfo{"einfo", FF_EINFO};
}  // namespace flashdriver_fields

// Requests, host to service.
inline constexpr FlashMessageDesc flashdriver_requests[FR_COUNT] = {
    {"asynchronous_erase", "bi:%lnum% | async:%num% ", {flashdriver_fields::bi}, {{"async", FF_FLAG}}},
    {"blank_map",
     "bi:%lnum% block:%num% page_bytes:%num% | map:{count:%num% data:*(count)[%num%] } map_bytes:%num% "
     "einfo_set:%num% einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, flashdriver_fields::block, {"page_bytes", FF_I32}, {"map_bytes", FF_I32},
      flashdriver_fields::einfo_set_in},
     {{"map", FF_ARR8}, flashdriver_fields::einfo}},
    {"block_crc",
     "bi:%lnum% block:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } crc:%lnum% ",
     {flashdriver_fields::bi, flashdriver_fields::block, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo, {"crc", FF_U64}}},
    {"block_erase_done",
     "bi:%lnum% block:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } done:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo, {"done", FF_FLAG}}},
    {"block_erased",
     "bi:%lnum% block:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } erased:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo, {"erased", FF_FLAG}}},
    {"copy_to_flash",
     "bi:%lnum% block:%num% buf_start_addr:{} buf_end_addr:{} flash_start_addr:{} einfo_set:%num% | "
     "einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, flashdriver_fields::block, {"buf_start_addr", FF_ADDR}, {"buf_end_addr", FF_ADDR},
      {"flash_start_addr", FF_ADDR}, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo}},
    {"detect",
     "base:{} bi:%lnum% | detected:%num% algorithms_selected:%num% geometry_selected:%num% option:%str% ",
     {{"base", FF_ADDR}, flashdriver_fields::bi, {"option", FF_STR}},
     {{"detected", FF_FLAG}, {"algorithms_selected", FF_FLAG}, {"geometry_selected", FF_FLAG}}},
    {"driver_valid",
     "bi:%lnum% arch_info:{count:%num% data:*(count)[%num%] } | valid:%num% err_msg:%str% ",
     {flashdriver_fields::bi, {"arch_info", FF_ARR32}},
     {{"valid", FF_FLAG}, {"err_msg", FF_STR}}},
    {"driver_version",
     "bi:%lnum% | str:%str% size:%num% einfo_set:%num% einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, {"size", FF_I32}, flashdriver_fields::einfo_set_in},
     {{"str", FF_STR}, flashdriver_fields::einfo}},
    {"find_chip_in_db",
     "ti:%lnum% bank:%num% | device_detected:%num% algorithms_in:%num% geometry_in:%num% "
     "algorithms_selected:%num% geometry_selected:%num% userdir:%str% sitedir:%str% sitedefaultdir:%str% ",
     {flashdriver_fields::ti, {"bank", FF_I32}, {"algorithms_in", FF_FLAG}, {"geometry_in", FF_FLAG},
      {"userdir", FF_STR}, {"sitedir", FF_STR}, {"sitedefaultdir", FF_STR}},
     {{"device_detected", FF_FLAG}, {"algorithms_selected", FF_FLAG}, {"geometry_selected", FF_FLAG}}},
    {"get_agent_size", "bi:%lnum% | size:%num% ", {flashdriver_fields::bi}, {{"size", FF_I32}}},
    {"get_detect_rank", "| rank:%num% ", {}, {{"rank", FF_I32}}},
    {"get_flash_type", "bi:%lnum% | ftype:%num% ", {flashdriver_fields::bi}, {{"ftype", FF_I32}}},
    {"program_direct",
     "bi:%lnum% block:%num% buffer:{count:%num% data:*(count)[%num%] } start_addr:{} einfo_set:%num% | "
     "einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, flashdriver_fields::block, {"buffer", FF_ARR8}, {"start_addr", FF_ADDR},
      flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo}},
    {"read_array",
     "bi:%lnum% address:{} size:%num% | data:{count:%num% data:*(count)[%num%] } einfo_set:%num% "
     "einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, {"address", FF_ADDR}, {"size", FF_I32}, flashdriver_fields::einfo_set_in},
     {{"data", FF_ARR8}, flashdriver_fields::einfo}},
    {"reset",
     "bi:%lnum% block:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, flashdriver_fields::block, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo}},
    {"start_block_erase",
     "bi:%lnum% block:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::bi, flashdriver_fields::block, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo}},
    {"verify",
     "bi:%lnum% block:%num% buffer:{count:%num% data:*(count)[%num%] } einfo_set:%num% | "
     "einfo:{id:%num% str:%str% } good:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block, {"buffer", FF_ARR8}, flashdriver_fields::einfo_set_in},
     {flashdriver_fields::einfo, {"good", FF_FLAG}}},
};

// Host calls, service to host.
inline constexpr FlashMessageDesc flashdriver_hostcalls[HC_COUNT] = {
    {"bank_clear", "bi:%lnum% ", {flashdriver_fields::bi}, {}},
    {"block_erase_elapsed_s", "bi:%lnum% block:%num% | elapsed_s:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block}, {{"elapsed_s", FF_I32}}},
    {"block_touched", "bi:%lnum% block:%num% | touched:%num% ", {flashdriver_fields::bi, flashdriver_fields::block},
     {{"touched", FF_FLAG}}},
    {"f2_block_address", "bi:%lnum% block:%num% | address:{} ", {flashdriver_fields::bi, flashdriver_fields::block},
     {{"address", FF_ADDR}}},
    {"f2_block_count", "bi:%lnum% | count:%num% ", {flashdriver_fields::bi}, {{"count", FF_U16}}},
    {"f2_block_offset", "bi:%lnum% block:%num% | offset:%num% ", {flashdriver_fields::bi, flashdriver_fields::block},
     {{"offset", FF_I32}}},
    {"f2_block_size", "bi:%lnum% block:%num% | size:%num% ", {flashdriver_fields::bi, flashdriver_fields::block},
     {{"size", FF_I32}}},
    {"f2_block_valid", "bi:%lnum% block:%num% | valid:%num% ", {flashdriver_fields::bi, flashdriver_fields::block},
     {{"valid", FF_FLAG}}},
    {"f2_device_size", "bi:%lnum% | size:%num% ", {flashdriver_fields::bi}, {{"size", FF_I32}}},
    {"get_agent_start_addr", "ti:%lnum% | addr:{} ", {flashdriver_fields::ti}, {{"addr", FF_ADDR}}},
    {"get_arch_info", "bi:%lnum% | arch_info:{count:%num% data:*(count)[%num%] } ", {flashdriver_fields::bi},
     {{"arch_info", FF_ARR32}}},
    {"get_base_address", "bi:%lnum% | base_address:{} ", {flashdriver_fields::bi}, {{"base_address", FF_ADDR}}},
    {"get_bi", "ti:%lnum% bank:%num% | bi:%lnum% ", {flashdriver_fields::ti, {"bank", FF_I32}},
     {flashdriver_fields::bi}},
    {"get_blank_map", "bi:%lnum% block:%num% | buffer:{count:%num% data:*(count)[%num%] } bytes_copied:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block}, {{"buffer", FF_ARR8}, {"bytes_copied", FF_I32}}},
    {"get_block_alignment", "ti:%lnum% | block_alignment:%num% ", {flashdriver_fields::ti},
     {{"block_alignment", FF_I32}}},
    {"get_block_buffer", "bi:%lnum% block:%num% | buffer:{count:%num% data:*(count)[%num%] } bytes_copied:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block}, {{"buffer", FF_ARR8}, {"bytes_copied", FF_I32}}},
    {"get_block_erase_timeout_s", "bi:%lnum% | timeout_s:%num% ", {flashdriver_fields::bi},
     {{"timeout_s", FF_I32}}},
    {"get_chip_bits", "bi:%lnum% | chip_bits:%num% ", {flashdriver_fields::bi}, {{"chip_bits", FF_I32}}},
    {"get_cpu_string", "ti:%lnum% | cpu_string:%str% ", {flashdriver_fields::ti}, {{"cpu_string", FF_STR}}},
    {"get_device_bits", "bi:%lnum% | device_bits:%num% ", {flashdriver_fields::bi}, {{"device_bits", FF_I32}}},
    {"get_page_bytes", "bi:%lnum% block:%num% | page_bytes:%num% ", {flashdriver_fields::bi, flashdriver_fields::block},
     {{"page_bytes", FF_I32}}},
    {"get_target_ram_bytes", "ti:%lnum% | bytes:%num% ", {flashdriver_fields::ti}, {{"bytes", FF_I32}}},
    {"get_ti", "bi:%lnum% | ti:%lnum% ", {flashdriver_fields::bi}, {flashdriver_fields::ti}},
    {"get_timed_block", "bi:%lnum% | block:%num% ", {flashdriver_fields::bi}, {flashdriver_fields::block}},
    {"is_bank_setup", "bi:%lnum% | setup:%num% ", {flashdriver_fields::bi}, {{"setup", FF_FLAG}}},
    {"is_big_endian", "ti:%lnum% | big_endian:%num% ", {flashdriver_fields::ti}, {{"big_endian", FF_FLAG}}},
    {"is_shadow_bank", "bi:%lnum% | shadow:%num% ", {flashdriver_fields::bi}, {{"shadow", FF_FLAG}}},
    {"log_message", "ti:%lnum% str:%str% ", {flashdriver_fields::ti, {"str", FF_STR}}, {}},
    {"mark_bank_setup", "bi:%lnum% ", {flashdriver_fields::bi}, {}},
    {"print_string", "ti:%lnum% bank:%num% str:%str% error:%num% verbose_only:%num% ",
     {flashdriver_fields::ti, {"bank", FF_I32}, {"str", FF_STR}, {"error", FF_U8}, {"verbose_only", FF_U8}}, {}},
    {"set_arch_info", "bi:%lnum% arch_info:{count:%num% data:*(count)[%num%] } ",
     {flashdriver_fields::bi, {"arch_info", FF_ARR32}}, {}},
    {"set_big_endian", "ti:%lnum% big_endian:%num% ", {flashdriver_fields::ti, {"big_endian", FF_U8}}, {}},
    {"set_block_buffer", "bi:%lnum% block:%num% buffer:{count:%num% data:*(count)[%num%] } | bytes_copied:%num% ",
     {flashdriver_fields::bi, flashdriver_fields::block, {"buffer", FF_ARR8}}, {{"bytes_copied", FF_I32}}},
    {"set_block_erase_timeout_s", "bi:%lnum% timeout_s:%num% ", {flashdriver_fields::bi, {"timeout_s", FF_I32}}, {}},
    {"set_device_ports", "bi:%lnum% device_width:%num% chip_width:%num% ",
     {flashdriver_fields::bi, {"device_width", FF_I32}, {"chip_width", FF_I32}}, {}},
    {"set_ebr",
     "bi:%lnum% i:%num% offset:%num% first_block:%num% block_count:%num% block_size:%num% valid:%num% "
     "page_bytes:%num% ",
     {flashdriver_fields::bi, {"i", FF_I32}, {"offset", FF_I32}, {"first_block", FF_I32}, {"block_count", FF_I32},
      {"block_size", FF_I32}, {"valid", FF_U8}, {"page_bytes", FF_I32}},
     {}},
    {"set_erased_val", "bi:%lnum% e_val:%num% ", {flashdriver_fields::bi, {"e_val", FF_I32}}, {}},
    {"set_status_message", "status:%str% ", {{"status", FF_STR}}, {}},
    {"start_block_timer", "bi:%lnum% block:%num% ", {flashdriver_fields::bi, flashdriver_fields::block}, {}},
    {"svc_flash_version", "| version:%num% ", {}, {{"version", FF_I32}}},
    {"target_clear_bp", "ti:%lnum% bpid:%num% ", {flashdriver_fields::ti, {"bpid", FF_I32}}, {}},
    {"target_pad_addr32", "ti:%lnum% addr32:%num% | address:{} ", {flashdriver_fields::ti, {"addr32", FF_I32}},
     {{"address", FF_ADDR}}},
    {"target_ptr_bits", "ti:%lnum% einfo_set:%num% | einfo:{id:%num% str:%str% } bits:%num% ",
     {flashdriver_fields::ti, flashdriver_fields::einfo_set_u8}, {flashdriver_fields::einfo, {"bits", FF_I32}}},
    {"target_read",
     "ti:%lnum% address:{} bits:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } val:%lnum% ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"bits", FF_U8}, flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo, {"val", FF_U64}}},
    {"target_readarray8",
     "ti:%lnum% address:{} size:%num% | data:{count:%num% data:*(count)[%num%] } einfo_set:%num% "
     "einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"size", FF_I32}, flashdriver_fields::einfo_set_u8},
     {{"data", FF_ARR8}, flashdriver_fields::einfo}},
    {"target_regread",
     "ti:%lnum% regname:%str% einfo_set:%num% | einfo:{id:%num% str:%str% } val:%lnum% ",
     {flashdriver_fields::ti, {"regname", FF_STR}, flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo, {"val", FF_U64}}},
    {"target_regwrite",
     "ti:%lnum% regname:%str% data:%lnum% is_addr:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"regname", FF_STR}, {"data", FF_U64}, {"is_addr", FF_U8},
      flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo}},
    {"target_run",
     "ti:%lnum% agent:{start_addr:{} finish_addr:{} agent_size:%num% safe_begin:{} safe_length:%num% "
     "wait_cycle_begin_off:%num% wait_cycle_size:%num% timeout_ms:%num% } einfo_set:%num% | "
     "einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"agent", FF_AGENT}, flashdriver_fields::einfo_set_u8}, {flashdriver_fields::einfo}},
    {"target_set_bp",
     "ti:%lnum% address:{} bits:%num% einfo_set:%num% | einfo:{id:%num% str:%str% } id:%num% ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"bits", FF_I32}, flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo, {"id", FF_I32}}},
    {"target_write",
     "ti:%lnum% address:{} bits:%num% data:%lnum% einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"bits", FF_U8}, {"data", FF_U64},
      flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo}},
    {"target_writearray16",
     "ti:%lnum% address:{} data:{count:%num% data:*(count)[%num%] } instructions:%num% blockwrite:%num% "
     "einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"data", FF_ARR16}, {"instructions", FF_U8},
      {"blockwrite", FF_U8}, flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo}},
    {"target_writearray32",
     "ti:%lnum% address:{} data:{count:%num% data:*(count)[%num%] } instructions:%num% blockwrite:%num% "
     "einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"data", FF_ARR32}, {"instructions", FF_U8},
      {"blockwrite", FF_U8}, flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo}},
    {"target_writearray8",
     "ti:%lnum% address:{} data:{count:%num% data:*(count)[%num%] } instructions:%num% blockwrite:%num% "
     "einfo_set:%num% | einfo:{id:%num% str:%str% } ",
     {flashdriver_fields::ti, {"address", FF_ADDR}, {"data", FF_ARR8}, {"instructions", FF_U8},
      {"blockwrite", FF_U8}, flashdriver_fields::einfo_set_u8},
     {flashdriver_fields::einfo}},
    {"unlock_blocks_enabled", "bi:%lnum% | unlock:%num% ", {flashdriver_fields::bi}, {{"unlock", FF_FLAG}}},
};
