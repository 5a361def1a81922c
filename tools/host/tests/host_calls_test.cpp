// The host-call table answered directly, without the library: each call's
// request written as the service writes it, the reply compared as text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/host_texts.h"

namespace strhost {
namespace {

// Runs one host call whose request fields are given as body text and
// answers the reply's body text.
std::string call(HostTarget &t, const char *name, const std::string &fields) {
  // The request goes into a packet and out again, so the handler reads a received message as it
  // would from the connection. Reading the name first leaves the handler at the first field. The
  // reply body is returned unparsed, so a comparison covers field order and number format too.
  STPMessage out(1, 2, STP_TYPE_ASCII, 0, 0, STP_FLAG_WANTS_REPLY | STP_FLAG_HOLD_TRAFFIC, 1, 1);
  out.putAsciiWord(name);
  out.putAsciiChars(fields.c_str());
  out.finalize(2);
  int32_t h = 0, b = 0;
  const uint8_t *bytes = out.getPacket(&h, &b);
  STPMessage request(bytes, h, b);
  int32_t length = 0;
  const char *word = request.readAsciiWord(&length);
  const HostCall *row = findHostCall(word, size_t(length));
  // No case expects this text, so a call missing from the table fails its comparison.
  if (!row) return "<no handler>";
  STPMessage reply(2, 1, STP_TYPE_REPLY, -1, 2, 0, 1, 1);
  HostCallIo io(request, reply);
  row->handle(t, io);
  reply.finalize(3);
  return std::string(reply.getBody());
}

// The strict less-than between neighbours checks the order and also refuses a name listed twice,
// so a name leads to one row.
TEST(HostCalls, TableIsSortedAndComplete) {
  EXPECT_EQ(sizeof(kHostCalls) / sizeof(kHostCalls[0]), HOST_CALL_COUNT);
  for (size_t i = 1; i < HOST_CALL_COUNT; ++i)
    EXPECT_LT(std::strcmp(kHostCalls[i - 1].name, kHostCalls[i].name), 0) << kHostCalls[i].name;
  for (const HostCall &row : kHostCalls) {
    // Comparing addresses proves that the lookup lands on the row itself and not on another with a
    // similar name.
    EXPECT_EQ(findHostCall(row.name, std::strlen(row.name)), &row);
    EXPECT_NE(row.handle, nullptr);
  }
  // One name is a character short of target_read and the other a character longer. A lookup that
  // compared just the shared part would accept them.
  EXPECT_EQ(findHostCall("target_rea", 10), nullptr);
  EXPECT_EQ(findHostCall("target_readx", 12), nullptr);
}

// One call and the reply it must get, in an order in which later calls
// see what earlier ones recorded on the target.
struct CallCase {
  const char *name;
  // Body text that follows the call name; null stands for the agent description, which the test
  // puts together itself.
  const char *fields;
  // Compared character for character, spaces included; an empty text means that the reply carries
  // no fields. For example, a block of 0x400 bytes with pages of 0x100 gives four blank-map
  // entries, and they turn from 1 to 0 once the erased value is set to 0.
  const char *reply;
};

// A macro, because neighbouring string literals are joined at compile time and a constexpr pointer
// could not be joined with them. Success is id 0 with a null text. The failures in the table have
// id 1, and with einfo_set 0 their text is null as well, as in the read of 0xc bits.
#define OK_EINFO "einfo:{ id:0x0 str:null  } "
// Describes the two Thumb instructions that a case writes before the run. They take 2 * 2 = 4
// bytes from 0x20000000, which is agent_size, and finish_addr 0x20000002 is the second one, where
// the breakpoint is set. timeout_ms 0xa is 10 ms.
constexpr const char *kAgent =
    "agent:{ start_addr:{ 0x020000000  } finish_addr:{ 0x020000002  } agent_size:0x4 safe_begin:{ 0x020000000  } "
    "safe_length:0x0 wait_cycle_begin_off:0x0 wait_cycle_size:0x0 timeout_ms:0xa  } ";

// Bank 0x1001 starts with the device's sectors: block 2 lies at 0x80000 + 2 * 0x2000 = 0x84000,
// and block 4 is past the count of 4. Bank 0x1000 gets regions of 2 and 1 blocks and counts 3
// until bank_clear drops them and the device's 8 return. The bytes at 0x20000200 come from writes
// of three widths and read back low byte first, 0x3344 as 0x44 0x33. r0 is set to 7 before the run
// and must be 5 after it.
const CallCase kCases[] = {
    // the target and its description
    {"get_bi", "ti:0x000000012 bank:0x1 ", "bi:0x000001001 "},
    {"get_bi", "ti:0x000000012 bank:0x2 ", "bi:0x000000000 "},
    {"get_ti", "bi:0x000001001 ", "ti:0x000000012 "},
    {"get_cpu_string", "ti:0x000000012 ", "cpu_string:\"id1812\" "},
    {"get_cpu_string", "ti:0x000000099 ", "cpu_string:null "},
    {"is_big_endian", "ti:0x000000012 ", "big_endian:0x0 "},
    {"set_big_endian", "ti:0x000000012 big_endian:0x1 ", ""},
    {"is_big_endian", "ti:0x000000012 ", "big_endian:0x1 "},
    {"set_big_endian", "ti:0x000000012 big_endian:0x0 ", ""},
    {"get_target_ram_bytes", "ti:0x000000012 ", "bytes:0x10000 "},
    {"get_agent_start_addr", "ti:0x000000012 ", "addr:{ 0x020000000  } "},
    {"get_block_alignment", "ti:0x000000012 ", "block_alignment:0x4 "},
    {"target_ptr_bits", "ti:0x000000012 einfo_set:0x1 ", OK_EINFO "bits:0x20 "},
    {"target_pad_addr32", "ti:0x000000012 addr32:0xfffffffc ", "address:{ 0x0fffffffc  } "},
    {"svc_flash_version", "", "version:0x2 "},
    // bank geometry, first the device's own sectors, then regions the driver set
    {"get_base_address", "bi:0x000001001 ", "base_address:{ 0x000080000  } "},
    {"f2_device_size", "bi:0x000001001 ", "size:0x8000 "},
    {"f2_block_count", "bi:0x000001001 ", "count:0x4 "},
    {"f2_block_size", "bi:0x000001001 block:0x2 ", "size:0x2000 "},
    {"f2_block_offset", "bi:0x000001001 block:0x2 ", "offset:0x4000 "},
    {"f2_block_address", "bi:0x000001001 block:0x2 ", "address:{ 0x000084000  } "},
    {"f2_block_valid", "bi:0x000001001 block:0x3 ", "valid:0x1 "},
    {"f2_block_valid", "bi:0x000001001 block:0x4 ", "valid:0x0 "},
    {"set_ebr",
     "bi:0x000001000 i:0x0 offset:0x0 first_block:0x0 block_count:0x2 block_size:0x4000 valid:0x1 page_bytes:0x100 ",
     ""},
    {"set_ebr",
     "bi:0x000001000 i:0x1 offset:0x8000 first_block:0x2 block_count:0x1 block_size:0x8000 valid:0x1 "
     "page_bytes:0x200 ",
     ""},
    {"f2_block_count", "bi:0x000001000 ", "count:0x3 "},
    {"f2_block_address", "bi:0x000001000 block:0x2 ", "address:{ 0x000008000  } "},
    {"f2_block_size", "bi:0x000001000 block:0x2 ", "size:0x8000 "},
    {"get_page_bytes", "bi:0x000001000 block:0x2 ", "page_bytes:0x200 "},
    {"set_ebr",
     "bi:0x000001001 i:0x0 offset:0x0 first_block:0x0 block_count:0x1 block_size:0x400 valid:0x1 page_bytes:0x100 ",
     ""},
    {"get_blank_map", "bi:0x000001001 block:0x0 ", "buffer:{ count:0x4 data:(0x4 )[ 0x1 0x1 0x1 0x1  ]  } bytes_copied:0x4 "},
    {"set_erased_val", "bi:0x000001001 e_val:0x0 ", ""},
    {"get_blank_map", "bi:0x000001001 block:0x0 ", "buffer:{ count:0x4 data:(0x4 )[ 0x0 0x0 0x0 0x0  ]  } bytes_copied:0x4 "},
    // what the driver records about a bank
    {"set_arch_info", "bi:0x000001000 arch_info:{ count:0x2 data:(0x2 )[ 0x5 0xffffffff  ]  } ", ""},
    {"get_arch_info", "bi:0x000001000 ", "arch_info:{ count:0x2 data:(0x2 )[ 0x5 0xffffffff  ]  } "},
    {"is_bank_setup", "bi:0x000001000 ", "setup:0x0 "},
    {"mark_bank_setup", "bi:0x000001000 ", ""},
    {"is_bank_setup", "bi:0x000001000 ", "setup:0x1 "},
    {"is_shadow_bank", "bi:0x000001000 ", "shadow:0x0 "},
    {"unlock_blocks_enabled", "bi:0x000001000 ", "unlock:0x1 "},
    {"unlock_blocks_enabled", "bi:0x000000005 ", "unlock:0x0 "},
    {"set_device_ports", "bi:0x000001000 device_width:0x10 chip_width:0x8 ", ""},
    {"get_device_bits", "bi:0x000001000 ", "device_bits:0x10 "},
    {"get_chip_bits", "bi:0x000001000 ", "chip_bits:0x8 "},
    {"set_block_erase_timeout_s", "bi:0x000001000 timeout_s:0x1e ", ""},
    {"get_block_erase_timeout_s", "bi:0x000001000 ", "timeout_s:0x1e "},
    {"get_timed_block", "bi:0x000001000 ", "block:0xffffffff "},
    {"start_block_timer", "bi:0x000001000 block:0x1 ", ""},
    {"get_timed_block", "bi:0x000001000 ", "block:0x1 "},
    {"block_erase_elapsed_s", "bi:0x000001000 block:0x1 ", "elapsed_s:0x0 "},
    {"block_touched", "bi:0x000001000 block:0x1 ", "touched:0x1 "},
    {"block_touched", "bi:0x000001000 block:0x0 ", "touched:0x0 "},
    {"set_block_buffer", "bi:0x000001000 block:0x0 buffer:{ count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ]  } ",
     "bytes_copied:0x3 "},
    {"get_block_buffer", "bi:0x000001000 block:0x0 ",
     "buffer:{ count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ]  } bytes_copied:0x3 "},
    {"bank_clear", "bi:0x000001000 ", ""},
    {"is_bank_setup", "bi:0x000001000 ", "setup:0x0 "},
    {"f2_block_count", "bi:0x000001000 ", "count:0x8 "},
    // memory, registers, breakpoints and a run
    {"target_write", "ti:0x000000012 address:{ 0x020000100  } bits:0x20 data:0x0deadbeef einfo_set:0x1 ", OK_EINFO},
    {"target_read", "ti:0x000000012 address:{ 0x020000100  } bits:0x10 einfo_set:0x1 ", OK_EINFO "val:0x00000beef "},
    {"target_read", "ti:0x000000012 address:{ 0x010000000  } bits:0x20 einfo_set:0x1 ",
     "einfo:{ id:0x1 str:\"target memory read failed\"  } val:0x000000000 "},
    {"target_read", "ti:0x000000012 address:{ 0x020000100  } bits:0xc einfo_set:0x0 ",
     "einfo:{ id:0x1 str:null  } val:0x000000000 "},
    {"target_write", "ti:0x000000099 address:{ 0x020000100  } bits:0x20 data:0x0 einfo_set:0x1 ",
     "einfo:{ id:0x1 str:\"unknown target handle\"  } "},
    {"target_writearray8",
     "ti:0x000000012 address:{ 0x020000200  } data:{ count:0x2 data:(0x2 )[ 0x11 0x22  ]  } instructions:0x0 "
     "blockwrite:0x0 einfo_set:0x1 ",
     OK_EINFO},
    {"target_writearray16",
     "ti:0x000000012 address:{ 0x020000204  } data:{ count:0x1 data:(0x1 )[ 0x3344  ]  } instructions:0x0 "
     "blockwrite:0x0 einfo_set:0x1 ",
     OK_EINFO},
    {"target_writearray32",
     "ti:0x000000012 address:{ 0x020000208  } data:{ count:0x1 data:(0x1 )[ 0x55667788  ]  } instructions:0x0 "
     "blockwrite:0x1 einfo_set:0x1 ",
     OK_EINFO},
    {"target_readarray8", "ti:0x000000012 address:{ 0x020000200  } size:0xc einfo_set:0x1 ",
     "data:{ count:0xc data:(0xc )[ 0x11 0x22 0x0 0x0 0x44 0x33 0x0 0x0 0x88 0x77 0x66 0x55  ]  } " OK_EINFO},
    {"target_readarray8", "ti:0x000000012 address:{ 0x020000200  } size:0x7fffffff einfo_set:0x1 ",
     "data:{ count:0x0 data:(0x0 )[  ]  } einfo:{ id:0x1 str:\"read size out of range\"  } "},
    {"target_regwrite", "ti:0x000000012 regname:\"r0\" data:0x000000007 is_addr:0x0 einfo_set:0x1 ", OK_EINFO},
    {"target_regread", "ti:0x000000012 regname:\"R0\" einfo_set:0x1 ", OK_EINFO "val:0x000000007 "},
    {"target_regread", "ti:0x000000012 regname:\"nosuch\" einfo_set:0x1 ",
     "einfo:{ id:0x1 str:\"no such register\"  } val:0x000000000 "},
    // movs r0, #5 then a branch to itself, run in Thumb state to a breakpoint
    {"target_writearray16",
     "ti:0x000000012 address:{ 0x020000000  } data:{ count:0x2 data:(0x2 )[ 0x2005 0xe7fe  ]  } instructions:0x1 "
     "blockwrite:0x0 einfo_set:0x1 ",
     OK_EINFO},
    {"target_regwrite", "ti:0x000000012 regname:\"CPSR\" data:0x000000033 is_addr:0x0 einfo_set:0x1 ", OK_EINFO},
    {"target_set_bp", "ti:0x000000012 address:{ 0x020000002  } bits:0x10 einfo_set:0x1 ", OK_EINFO "id:0x1 "},
    {"target_run", nullptr, OK_EINFO},
    {"target_regread", "ti:0x000000012 regname:\"pc\" einfo_set:0x1 ", OK_EINFO "val:0x020000002 "},
    {"target_regread", "ti:0x000000012 regname:\"r0\" einfo_set:0x1 ", OK_EINFO "val:0x000000005 "},
    {"target_clear_bp", "ti:0x000000012 bpid:0x1 ", ""},
    // output
    {"log_message", "ti:0x000000012 str:\"agent loaded\" ", ""},
    {"print_string", "ti:0x000000012 bank:0xffffffff str:\"erasing\" error:0x1 verbose_only:0x0 ", ""},
    {"set_status_message", "status:null ", ""},
};

// One target runs through the whole table, so a case that is added, removed or moved can change
// the replies of those behind it. The checks after the loop cover what the empty replies of the
// output calls cannot show: that their texts were recorded.
TEST(HostCalls, EveryCallIsAnswered) {
  HostTarget t;
  // Ends the test at once if the simulator is not ready, as the memory, register and run cases
  // depend on it.
  ASSERT_TRUE(t.sim().ready());
  std::set<std::string> seen;
  for (const CallCase &c : kCases) {
    // Joined at run time, since kAgent is a pointer and not a literal; target_run is the one case
    // with null fields.
    const std::string fields = c.fields ? c.fields : std::string("ti:0x000000012 ") + kAgent + "einfo_set:0x1 ";
    EXPECT_EQ(call(t, c.name, fields), c.reply) << c.name << " " << fields;
    seen.insert(c.name);
  }
  // A row added to kHostCalls without a case in kCases fails here with its name.
  for (const HostCall &row : kHostCalls) EXPECT_TRUE(seen.count(row.name)) << row.name << " has no case";
  // The breakpoint set for the run was cleared by its id 1, so none may remain.
  EXPECT_EQ(t.sim().breakpointCount(), 0u);
  ASSERT_EQ(t.log_messages.size(), 1u);
  EXPECT_EQ(t.log_messages[0], "agent loaded");
  ASSERT_EQ(t.printed.size(), 1u);
  // The request carried bank:0xffffffff, which as a signed 32-bit value is -1.
  EXPECT_EQ(t.printed[0].bank, -1);
  EXPECT_EQ(t.printed[0].text, "erasing");
  EXPECT_TRUE(t.printed[0].error);
  EXPECT_FALSE(t.printed[0].verbose_only);
  // A null status is recorded as an empty message, not skipped.
  EXPECT_EQ(t.status_messages, std::vector<std::string>{""});
}

// A peer's array header may promise more elements than it sends.
TEST(HostCalls, ArrayCountBeyondTheTextIsNotRead) {
  HostTarget t;
  ASSERT_TRUE(t.sim().ready());
  // The header promises 9 elements and the text holds 2, so bytes_copied must be 2.
  EXPECT_EQ(call(t, "set_block_buffer", "bi:0x000001000 block:0x0 buffer:{ count:0x9 data:(0x9 )[ 0x1 0x2  ]  } "),
            "bytes_copied:0x2 ");
  // This text also ends without its closing bracket. The call still replies without fields, and
  // the one element present is kept.
  EXPECT_EQ(call(t, "set_arch_info", "bi:0x000001000 arch_info:{ count:0x7fffffff data:(0x7fffffff )[ 0x1 "), "");
  // The count is 1, from the elements read and not from the promised 0x7fffffff.
  EXPECT_EQ(call(t, "get_arch_info", "bi:0x000001000 "), "arch_info:{ count:0x1 data:(0x1 )[ 0x1  ]  } ");
}

}  // namespace
}  // namespace strhost
