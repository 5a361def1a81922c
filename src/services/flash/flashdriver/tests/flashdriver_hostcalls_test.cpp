/*
 * Drives the server's outgoing host calls against a fake host that records each request and
 * answers with a prepared body. A call has to be negotiated first; then its arguments become a
 * text body, the reply is decoded into the caller's outputs, and the status, traffic log and scope
 * events report what happened. The tests compare those texts literally and also cover refusals, a
 * lost connection and empty replies. Some also pass an incoming request to the server to check its
 * log lines and scopes. The fixture shares one server, host and log within a test, so recorded
 * requests and texts are cleared between steps.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "services/flash/flashdriver/flashdriver_server_impl.h"
#include "services/flash/flashdriver/tests/flashdriver_fake_host.h"
#include "services/flash/flashdriver/tests/flashdriver_test_server.h"
#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_status.h"

namespace {

using Server = RecordingFlashServer;

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Results longer than 255 characters are cut off, because vsnprintf stops at the buffer's size.
std::string fmt(const char *f, ...) {
  char buffer[256];
  va_list args;
  va_start(args, f);
  vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

// The take overloads turn an output into text and then free it, so an output must not be used
// after it was taken. Here a null text is shown as (null), which keeps it apart from an empty one.
std::string take(FlashEInfo &e) {
  std::string s = fmt("%d:%s", e.id, e.str ? e.str : "(null)");
  e.release();
  return s;
}
// Text outputs belong to the caller, who frees them through gen_free_hook; the copy has to be made
// before that.
std::string take(char *s) {
  std::string v = s ? s : "(null)";
  gen_free_hook(s);
  return v;
}
// Serves the array outputs: the count in decimal, then the elements in hex. Two bytes 0xde and
// 0xad give "2:de,ad", and an empty array gives "0:".
template <typename A>
std::string take(A &a) {
  std::string s = fmt("%d:", a.count);
  for (int32_t i = 0; i < a.count; ++i) s += fmt(i ? ",%x" : "%x", unsigned(a.data[i]));
  a.release();
  return s;
}
// Prints the high half first, although gadr is initialised with the low half first: gadr{5, 6} is
// shown as "6:5".
std::string addr(const gadr &a) { return fmt("%x:%x", a.high, a.low); }

// Each test gets a new server that is connected and logged but not yet negotiated. Tests have to
// negotiate themselves, which lets some of them check what happens before that.
struct HostCalls : ::testing::Test {
  void SetUp() override {
    server = new Server;
    STPTransport *transport = host.connect();
    server->setTransport(transport, 0, 0, 0);
    // The fixture gives up its hold on the transport once the server has been given it, and uses
    // only the host from then on.
    transport->release();
    server->setLog(&log);
  }
  // The server is reference counted, so it is released and not deleted. This runs before the
  // fixture's members are destroyed, so host and log still exist while the server goes away.
  void TearDown() override { server->release(); }

  FakeFlashHost host;
  CapturingLog log;
  Server *server = nullptr;
};

// Registers a logging host that has only the given writer (none: no host at
// all) and leaves the library without one again, as a process starts.
class LoggingClientScope {
 public:
  // Registration is global to the process. Tying it to a scope object means the writer is removed
  // even when a failed ASSERT leaves the test early, so later tests do not inherit it.
  explicit LoggingClientScope(LogEventWriter writer) { install(writer); }
  ~LoggingClientScope() { install(nullptr); }

 private:
  static void install(LogEventWriter writer) {
    LogServiceTable table{};
    table.version = 4;
    table.write_event = writer;
    HERON_SharedLibraryRegistrationCallbackV2(&table);
  }
};

// In message bodies this 64-bit value appears padded to nine hex digits, 0x000000012, while 32-bit
// fields such as block:0x3 are not padded.
const uint64_t kHandle = 0x12;
const gadr kRam{0x20000000, 0};

// Runs one table row per host call. A row pins down the exact request body, including field order
// and the space after each field, and the outputs decoded from a given reply.
TEST_F(HostCalls, EveryCallSendsItsFieldsAndDecodesItsReply) {
  uint8_t bytes[] = {1, 2};
  int16_t halves[] = {-2, 3};
  int32_t words[] = {7, -1};
  // The members are written in this order in the target_run row below, where the last one, 20000,
  // appears as timeout_ms:0x4e20.
  const AgentDescriptor agent{kRam, {0x200000fe, 0}, 0x100, {0x20001000, 0}, 0x40, 8, 4, 20000};

  struct Case {
    // After local negotiation the enum value is also the id the request must carry.
    FlashHostCallId call;
    std::function<std::string(Server *, STPStatus *)> invoke;  // answers the outputs
    const char *request;
    const char *reply;
    const char *outputs;
  } cases[] = {
      {HC_bank_clear, [](Server *s, STPStatus *st) { s->send_bank_clear(kHandle, nullptr, st); return ""; },
       "bank_clear bi:0x000000012 ", "", ""},
      {HC_block_erase_elapsed_s,
       [](Server *s, STPStatus *st) {
         // Outputs mostly start uninitialised in these rows because a successful call has to write
         // them.
         int32_t v;
         s->send_block_erase_elapsed_s(kHandle, 3, &v, nullptr, st);
         return fmt("%x", v);
       },
       "block_erase_elapsed_s bi:0x000000012 block:0x3 ", "elapsed_s:0x5 ", "5"},
      {HC_block_touched,
       [](Server *s, STPStatus *st) {
         // The reply holds 2 but the expected output is 1: a flag is reduced to 0 or 1 when it is
         // read.
         uint8_t v;
         s->send_block_touched(kHandle, 3, &v, nullptr, st);
         return fmt("%x", v);
       },
       "block_touched bi:0x000000012 block:0x3 ", "touched:0x2 ", "1"},
      {HC_f2_block_address,
       [](Server *s, STPStatus *st) {
         // Starts with both halves at 1 so that a changed address can be seen. The reply
         // 0x108000000 is split into high 1 and low 0x8000000.
         gadr v{1, 1};
         s->send_f2_block_address(kHandle, 3, &v, nullptr, st);
         return addr(v);
       },
       "f2_block_address bi:0x000000012 block:0x3 ", "address:{ 0x108000000  } ", "1:8000000"},
      {HC_f2_block_count,
       [](Server *s, STPStatus *st) {
         // The reply's 0x12345 does not fit in 16 bits; the low 16 bits, 0x2345, are kept.
         uint16_t v;
         s->send_f2_block_count(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "f2_block_count bi:0x000000012 ", "count:0x12345 ", "2345"},
      {HC_f2_block_offset,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_f2_block_offset(kHandle, 3, &v, nullptr, st);
         return fmt("%x", v);
       },
       "f2_block_offset bi:0x000000012 block:0x3 ", "offset:0x4000 ", "4000"},
      {HC_f2_block_size,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_f2_block_size(kHandle, 3, &v, nullptr, st);
         return fmt("%x", v);
       },
       "f2_block_size bi:0x000000012 block:0x3 ", "size:0x2000 ", "2000"},
      {HC_f2_block_valid,
       [](Server *s, STPStatus *st) {
         uint8_t v;
         s->send_f2_block_valid(kHandle, 3, &v, nullptr, st);
         return fmt("%x", v);
       },
       "f2_block_valid bi:0x000000012 block:0x3 ", "valid:0x1 ", "1"},
      {HC_f2_device_size,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_f2_device_size(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "f2_device_size bi:0x000000012 ", "size:0x40000 ", "40000"},
      {HC_get_agent_start_addr,
       [](Server *s, STPStatus *st) {
         gadr v{};
         s->send_get_agent_start_addr(kHandle, &v, nullptr, st);
         return addr(v);
       },
       "get_agent_start_addr ti:0x000000012 ", "addr:{ 0x020000000  } ", "0:20000000"},
      {HC_get_arch_info,
       [](Server *s, STPStatus *st) {
         // The array's storage is handed to the caller with the reply, so take has to release it.
         FlashArray32 v;
         s->send_get_arch_info(kHandle, &v, nullptr, st);
         return take(v);
       },
       "get_arch_info bi:0x000000012 ", "arch_info:{ count:0x2 data:(0x2 )[ 0x1 0x2  ]  } ", "2:1,2"},
      {HC_get_base_address,
       [](Server *s, STPStatus *st) {
         gadr v{};
         s->send_get_base_address(kHandle, &v, nullptr, st);
         return addr(v);
       },
       "get_base_address bi:0x000000012 ", "base_address:{ 0x008000000  } ", "0:8000000"},
      {HC_get_bi,
       [](Server *s, STPStatus *st) {
         // The reply 0x100000002 needs more than 32 bits, so losing the upper half would show up
         // as 2.
         uint64_t v;
         s->send_get_bi(kHandle, 0, &v, nullptr, st);
         return fmt("%llx", (unsigned long long)v);
       },
       "get_bi ti:0x000000012 bank:0x0 ", "bi:0x100000002 ", "100000002"},
      {HC_get_blank_map,
       [](Server *s, STPStatus *st) {
         // The array and bytes_copied are separate fields of the reply. The array's own count
         // comes from within its braces, and both are compared.
         FlashArray8 v;
         int32_t n;
         s->send_get_blank_map(kHandle, 3, &v, &n, nullptr, st);
         return take(v) + fmt(" %d", n);
       },
       "get_blank_map bi:0x000000012 block:0x3 ", "buffer:{ count:0x1 data:(0x1 )[ 0xff  ]  } bytes_copied:0x1 ",
       "1:ff 1"},
      {HC_get_block_alignment,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_block_alignment(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_block_alignment ti:0x000000012 ", "block_alignment:0x4 ", "4"},
      {HC_get_block_buffer,
       [](Server *s, STPStatus *st) {
         FlashArray8 v;
         int32_t n;
         s->send_get_block_buffer(kHandle, 3, &v, &n, nullptr, st);
         return take(v) + fmt(" %d", n);
       },
       "get_block_buffer bi:0x000000012 block:0x3 ", "buffer:{ count:0x2 data:(0x2 )[ 0x1 0x2  ]  } bytes_copied:0x2 ",
       "2:1,2 2"},
      {HC_get_block_erase_timeout_s,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_block_erase_timeout_s(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_block_erase_timeout_s bi:0x000000012 ", "timeout_s:0x1e ", "1e"},
      {HC_get_chip_bits,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_chip_bits(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_chip_bits bi:0x000000012 ", "chip_bits:0x10 ", "10"},
      {HC_get_cpu_string,
       [](Server *s, STPStatus *st) {
         char *v;
         s->send_get_cpu_string(kHandle, &v, nullptr, st);
         return take(v);
       },
       "get_cpu_string ti:0x000000012 ", "cpu_string:\"ARM7TDMI\" ", "ARM7TDMI"},
      {HC_get_device_bits,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_device_bits(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_device_bits bi:0x000000012 ", "device_bits:0x20 ", "20"},
      {HC_get_page_bytes,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_page_bytes(kHandle, 3, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_page_bytes bi:0x000000012 block:0x3 ", "page_bytes:0x100 ", "100"},
      {HC_get_target_ram_bytes,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_target_ram_bytes(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_target_ram_bytes ti:0x000000012 ", "bytes:0x8000 ", "8000"},
      {HC_get_ti,
       [](Server *s, STPStatus *st) {
         uint64_t v;
         s->send_get_ti(kHandle, &v, nullptr, st);
         return fmt("%llx", (unsigned long long)v);
       },
       "get_ti bi:0x000000012 ", "ti:0x000000034 ", "34"},
      {HC_get_timed_block,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_get_timed_block(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "get_timed_block bi:0x000000012 ", "block:0x3 ", "3"},
      {HC_is_bank_setup,
       [](Server *s, STPStatus *st) {
         uint8_t v;
         s->send_is_bank_setup(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "is_bank_setup bi:0x000000012 ", "setup:0x2 ", "1"},
      {HC_is_big_endian,
       [](Server *s, STPStatus *st) {
         // Starts at 9 because the reply is 0: without a non-zero start, a flag that was never
         // written could pass as a correct answer.
         uint8_t v = 9;
         s->send_is_big_endian(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "is_big_endian ti:0x000000012 ", "big_endian:0x0 ", "0"},
      {HC_is_shadow_bank,
       [](Server *s, STPStatus *st) {
         uint8_t v;
         s->send_is_shadow_bank(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "is_shadow_bank bi:0x000000012 ", "shadow:0x1 ", "1"},
      {HC_log_message, [](Server *s, STPStatus *st) { s->send_log_message(kHandle, "hello", nullptr, st); return ""; },
       "log_message ti:0x000000012 str:\"hello\" ", "", ""},
      {HC_mark_bank_setup,
       [](Server *s, STPStatus *st) { s->send_mark_bank_setup(kHandle, nullptr, st); return ""; },
       "mark_bank_setup bi:0x000000012 ", "", ""},
      {HC_print_string,
       [](Server *s, STPStatus *st) { s->send_print_string(kHandle, -1, "hi", 1, 0, nullptr, st); return ""; },
       "print_string ti:0x000000012 bank:0xffffffff str:\"hi\" error:0x1 verbose_only:0x0 ", "", ""},
      {HC_set_arch_info,
       [&](Server *s, STPStatus *st) { s->send_set_arch_info(kHandle, FlashArray32{2, words}, nullptr, st); return ""; },
       "set_arch_info bi:0x000000012 arch_info:{ count:0x2 data:(0x2 )[ 0x7 0xffffffff  ]  } ", "", ""},
      {HC_set_big_endian,
       [](Server *s, STPStatus *st) { s->send_set_big_endian(kHandle, 1, nullptr, st); return ""; },
       "set_big_endian ti:0x000000012 big_endian:0x1 ", "", ""},
      {HC_set_block_buffer,
       [&](Server *s, STPStatus *st) {
         // The call sends an array and gets only a number back, so nothing has to be released. The
         // captured bytes stay owned by the test.
         int32_t n;
         s->send_set_block_buffer(kHandle, 3, FlashArray8{2, bytes}, &n, nullptr, st);
         return fmt("%d", n);
       },
       "set_block_buffer bi:0x000000012 block:0x3 buffer:{ count:0x2 data:(0x2 )[ 0x1 0x2  ]  } ",
       "bytes_copied:0x2 ", "2"},
      {HC_set_block_erase_timeout_s,
       [](Server *s, STPStatus *st) { s->send_set_block_erase_timeout_s(kHandle, 30, nullptr, st); return ""; },
       "set_block_erase_timeout_s bi:0x000000012 timeout_s:0x1e ", "", ""},
      {HC_set_device_ports,
       [](Server *s, STPStatus *st) { s->send_set_device_ports(kHandle, 32, 16, nullptr, st); return ""; },
       "set_device_ports bi:0x000000012 device_width:0x20 chip_width:0x10 ", "", ""},
      {HC_set_ebr,
       [](Server *s, STPStatus *st) {
         // Seven different numbers follow the handle, and the expected request names each of them,
         // so two arguments in swapped places would be noticed unless they are equal.
         s->send_set_ebr(kHandle, 0, 0x4000, 1, 4, 0x2000, 1, 0x100, nullptr, st);
         return "";
       },
       "set_ebr bi:0x000000012 i:0x0 offset:0x4000 first_block:0x1 block_count:0x4 block_size:0x2000 valid:0x1 "
       "page_bytes:0x100 ",
       "", ""},
      {HC_set_erased_val,
       [](Server *s, STPStatus *st) { s->send_set_erased_val(kHandle, 0xff, nullptr, st); return ""; },
       "set_erased_val bi:0x000000012 e_val:0xff ", "", ""},
      {HC_set_status_message,
       [](Server *s, STPStatus *st) { s->send_set_status_message(nullptr, nullptr, st); return ""; },
       "set_status_message status:null ", "", ""},
      {HC_start_block_timer,
       [](Server *s, STPStatus *st) { s->send_start_block_timer(kHandle, 3, nullptr, st); return ""; },
       "start_block_timer bi:0x000000012 block:0x3 ", "", ""},
      {HC_svc_flash_version,
       [](Server *s, STPStatus *st) {
         int32_t v;
         s->send_svc_flash_version(&v, nullptr, st);
         return fmt("%x", v);
       },
       "svc_flash_version ", "version:0x2 ", "2"},
      {HC_target_clear_bp,
       [](Server *s, STPStatus *st) { s->send_target_clear_bp(kHandle, 1, nullptr, st); return ""; },
       "target_clear_bp ti:0x000000012 bpid:0x1 ", "", ""},
      {HC_target_pad_addr32,
       [](Server *s, STPStatus *st) {
         // The argument is negative as an int32_t but goes out as 0x80000000, without sign
         // extension. The padded address comes from the host's reply, whose sixteen digits are
         // split into high 0xffffffff and low 0x80000000.
         gadr v{};
         s->send_target_pad_addr32(kHandle, int32_t(0x80000000u), &v, nullptr, st);
         return addr(v);
       },
       "target_pad_addr32 ti:0x000000012 addr32:0x80000000 ", "address:{ 0xffffffff80000000  } ",
       "ffffffff:80000000"},
      {HC_target_ptr_bits,
       [](Server *s, STPStatus *st) {
         // Two outputs are read from one reply in the order of its fields. The error record with
         // id 0 and a null text is still decoded and has to be released like one that carries
         // text.
         FlashEInfo e;
         int32_t bits;
         s->send_target_ptr_bits(kHandle, 1, &e, &bits, nullptr, st);
         return take(e) + fmt(" %x", bits);
       },
       "target_ptr_bits ti:0x000000012 einfo_set:0x1 ", "einfo:{ id:0x0 str:null  } bits:0x20 ", "0:(null) 20"},
      {HC_target_read,
       [](Server *s, STPStatus *st) {
         FlashEInfo e;
         uint64_t v;
         s->send_target_read(kHandle, kRam, 32, 1, &e, &v, nullptr, st);
         return take(e) + fmt(" %llx", (unsigned long long)v);
       },
       "target_read ti:0x000000012 address:{ 0x020000000  } bits:0x20 einfo_set:0x1 ",
       "einfo:{ id:0x0 str:null  } val:0x0000000ff ", "0:(null) ff"},
      {HC_target_readarray8,
       [](Server *s, STPStatus *st) {
         // The reply also carries einfo_set between the array and the error record. The call takes
         // einfo_set as an input only, so the field has to be passed over for einfo to be read
         // correctly.
         FlashArray8 v;
         FlashEInfo e;
         s->send_target_readarray8(kHandle, kRam, 2, &v, 1, &e, nullptr, st);
         return take(v) + " " + take(e);
       },
       "target_readarray8 ti:0x000000012 address:{ 0x020000000  } size:0x2 einfo_set:0x1 ",
       "data:{ count:0x2 data:(0x2 )[ 0xde 0xad  ]  } einfo_set:0x0 einfo:{ id:0x3 str:\"slow\"  } ",
       "2:de,ad 3:slow"},
      {HC_target_regread,
       [](Server *s, STPStatus *st) {
         FlashEInfo e;
         uint64_t v;
         s->send_target_regread(kHandle, "pc", 1, &e, &v, nullptr, st);
         return take(e) + fmt(" %llx", (unsigned long long)v);
       },
       "target_regread ti:0x000000012 regname:\"pc\" einfo_set:0x1 ", "einfo:{ id:0x0 str:null  } val:0x020000100 ",
       "0:(null) 20000100"},
      {HC_target_regwrite,
       [](Server *s, STPStatus *st) {
         FlashEInfo e;
         s->send_target_regwrite(kHandle, "r0", 5, 0, 1, &e, nullptr, st);
         return take(e);
       },
       "target_regwrite ti:0x000000012 regname:\"r0\" data:0x000000005 is_addr:0x0 einfo_set:0x1 ",
       "einfo:{ id:0x0 str:null  } ", "0:(null)"},
      {HC_target_run,
       [&](Server *s, STPStatus *st) {
         // The host's id 0xffffffff is read as a signed 32-bit number and becomes -1, and the
         // error text arrives together with it.
         FlashEInfo e;
         s->send_target_run(kHandle, agent, 1, &e, nullptr, st);
         return take(e);
       },
       "target_run ti:0x000000012 agent:{ start_addr:{ 0x020000000  } finish_addr:{ 0x0200000fe  } "
       "agent_size:0x100 safe_begin:{ 0x020001000  } safe_length:0x40 wait_cycle_begin_off:0x8 wait_cycle_size:0x4 "
       "timeout_ms:0x4e20  } einfo_set:0x1 ",
       "einfo:{ id:0xffffffff str:\"stall\"  } ", "-1:stall"},
      {HC_target_set_bp,
       [](Server *s, STPStatus *st) {
         FlashEInfo e;
         int32_t id;
         s->send_target_set_bp(kHandle, kRam, 16, 1, &e, &id, nullptr, st);
         return take(e) + fmt(" %x", id);
       },
       "target_set_bp ti:0x000000012 address:{ 0x020000000  } bits:0x10 einfo_set:0x1 ",
       "einfo:{ id:0x0 str:null  } id:0x7 ", "0:(null) 7"},
      {HC_target_write,
       [](Server *s, STPStatus *st) {
         FlashEInfo e;
         s->send_target_write(kHandle, kRam, 32, 0xdeadbeef, 0, &e, nullptr, st);
         return take(e);
       },
       "target_write ti:0x000000012 address:{ 0x020000000  } bits:0x20 data:0x0deadbeef einfo_set:0x0 ",
       "einfo:{ id:0x0 str:null  } ", "0:(null)"},
      {HC_target_writearray16,
       [&](Server *s, STPStatus *st) {
         // Elements are widened with their sign before they are written: the 16-bit -2 goes out as
         // 0xfffffffe, not as 0xfffe.
         FlashEInfo e;
         s->send_target_writearray16(kHandle, kRam, FlashArray16{2, halves}, 1, 0, 1, &e, nullptr, st);
         return take(e);
       },
       "target_writearray16 ti:0x000000012 address:{ 0x020000000  } data:{ count:0x2 data:(0x2 )[ 0xfffffffe 0x3  ]  "
       "} instructions:0x1 blockwrite:0x0 einfo_set:0x1 ",
       "einfo:{ id:0x0 str:null  } ", "0:(null)"},
      {HC_target_writearray32,
       [&](Server *s, STPStatus *st) {
         FlashEInfo e;
         s->send_target_writearray32(kHandle, kRam, FlashArray32{2, words}, 0, 1, 1, &e, nullptr, st);
         return take(e);
       },
       "target_writearray32 ti:0x000000012 address:{ 0x020000000  } data:{ count:0x2 data:(0x2 )[ 0x7 0xffffffff  ]  "
       "} instructions:0x0 blockwrite:0x1 einfo_set:0x1 ",
       "einfo:{ id:0x0 str:null  } ", "0:(null)"},
      {HC_target_writearray8,
       [](Server *s, STPStatus *st) {
         // An empty array with null data is still written as a full record with count 0 and an
         // empty element list.
         FlashEInfo e;
         s->send_target_writearray8(kHandle, kRam, FlashArray8{0, nullptr}, 0, 0, 0, &e, nullptr, st);
         return take(e);
       },
       "target_writearray8 ti:0x000000012 address:{ 0x020000000  } data:{ count:0x0 data:(0x0 )[  ]  } "
       "instructions:0x0 blockwrite:0x0 einfo_set:0x0 ",
       "einfo:{ id:0x0 str:null  } ", "0:(null)"},
      {HC_unlock_blocks_enabled,
       [](Server *s, STPStatus *st) {
         uint8_t v;
         s->send_unlock_blocks_enabled(kHandle, &v, nullptr, st);
         return fmt("%x", v);
       },
       "unlock_blocks_enabled bi:0x000000012 ", "unlock:0x1 ", "1"},
  };
  // A host call added to the enum without a row here fails at this point.
  ASSERT_EQ(sizeof cases / sizeof cases[0], size_t(HC_COUNT));
  // Calls made before negotiation are refused with code 3, so this has to come before the loop.
  server->negotiateLocal(nullptr);
  for (const Case &c : cases) {
    // The host keeps adding to its list, and the checks below expect exactly one request per row.
    host.requests.clear();
    host.replyBody = c.reply;
    STPStatus status;
    // Starting from an old error shows that a successful call resets the status to 0 and does not
    // just leave it alone.
    status.set(99, "stale");
    EXPECT_EQ(c.invoke(server, &status), c.outputs) << c.request;
    EXPECT_EQ(status.code(), 0) << c.request;
    // Stops the test when nothing was sent, because the next checks read requests[0].
    ASSERT_EQ(host.requests.size(), 1u) << c.request;
    EXPECT_EQ(host.requests[0].body, c.request);
    EXPECT_EQ(host.requests[0].id, int32_t(c.call)) << c.request;
    // Both bits of 0x41 must be set; other flag bits are not checked.
    EXPECT_EQ(host.requests[0].flags & 0x41u, 0x41u) << c.request;
    // A finished call must leave no pending operation behind and must give back references it took
    // on the server, which leaves the fixture's single one.
    EXPECT_EQ(server->getPendingOps(), 0u) << c.request;
    EXPECT_EQ(server->getNumRefs(), 1) << c.request;
  }
}

// Checks the log form of a call, which differs from the message body: handles lose their padding,
// addresses are shown with sixteen digits and no braces, and a null text appears as "". The status
// pointer may be null.
TEST_F(HostCalls, TrafficLines) {
  server->negotiateLocal(nullptr);
  host.replyBody = "einfo:{ id:0x0 str:null  } val:0x0000000ff ";
  FlashEInfo e;
  uint64_t v;
  server->send_target_read(kHandle, kRam, 32, 1, &e, &v, nullptr, nullptr);
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[0], "SEND: target_read: ti:0x12, address:0000000020000000, bits:0x20, einfo_set:0x1\n");
  EXPECT_EQ(log.texts[1], "RECV: target_read: einfo:{id:0x0 str:\"\"}, val:0xff\n");

  log.texts.clear();
  host.replyBody = "version:0x1 ";
  int32_t version;
  server->send_svc_flash_version(&version, nullptr, nullptr);
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[0], "SEND: svc_flash_version: \n");
  EXPECT_EQ(log.texts[1], "RECV: svc_flash_version: version:0x1\n");

  log.texts.clear();
  // The reply body is still the version field from the step before. This call has no outputs, so
  // that field is ignored and the receive line stays empty after the name.
  server->send_mark_bank_setup(kHandle, nullptr, nullptr);
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[1], "RECV: mark_bank_setup: \n");
}

TEST_F(HostCalls, RefusedBeforeNegotiationWithOutputsCleared) {
  STPStatus status;
  // The outputs start with non-zero values so that the checks below can tell cleared from
  // untouched.
  FlashEInfo e{4, nullptr};
  uint64_t v = 77;
  server->send_target_read(kHandle, kRam, 32, 1, &e, &v, nullptr, &status);
  EXPECT_EQ(status.code(), 3);
  EXPECT_STREQ(status.text(), "Attempted send before negotiation is complete.");
  EXPECT_EQ(e.id, 0);
  EXPECT_EQ(e.str, nullptr);
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(host.requests.empty());
  // A refused call logs one failure line in place of the usual send and receive pair.
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0], "SEND FAILED: target_read (Attempted send before negotiation is complete.)\n");

  // A failed call leaves an address output as the caller set it.
  gadr base{5, 6};
  server->send_get_base_address(kHandle, &base, nullptr, &status);
  EXPECT_EQ(addr(base), "6:5");
  EXPECT_EQ(server->getNumRefs(), 1);
}

// The host's negotiation: it receives get_ti (flags 0x101: not logged by
// our sends) and target_read, and nothing else.
const char kHostNegotiation[] =
    "name:host vstamp:\"1\" flags:0x0 tags:(0x0 )[  ] msgs:(0x2 )[ { id:0x9 name:get_ti flags:0x101  } "
    "{ id:0xa name:target_read flags:0x1  } ] ";

// With a negotiation from the host, the list in its message decides which calls may go out and
// under which id, unlike negotiateLocal, which leaves the enum values as ids.
TEST_F(HostCalls, CallsTheHostDidNotListAreRefusedWithCode8) {
  STPMessage negotiation(kHostNegotiation, true);
  server->processNegotiate(&negotiation);
  ASSERT_TRUE(server->isNegotiated());

  STPStatus status;
  gadr base{5, 6};
  server->send_get_base_address(kHandle, &base, nullptr, &status);
  // Code 8 is particular to an unlisted call; a call before negotiation gives 3 and a call on a
  // lost connection gives 1.
  EXPECT_EQ(status.code(), 8);
  EXPECT_STREQ(status.text(), "[send]: sending a message the other side does not support");
  EXPECT_TRUE(host.requests.empty());

  // A listed call goes out under the host's id.
  host.replyBody = "einfo:{ id:0x0 str:null  } val:0x1 ";
  FlashEInfo e;
  uint64_t v;
  server->send_target_read(kHandle, kRam, 8, 0, &e, &v, nullptr, &status);
  EXPECT_EQ(status.code(), 0);
  ASSERT_EQ(host.requests.size(), 1u);
  // The id comes from the host's list, where target_read is 0xa, and not from HC_target_read.
  EXPECT_EQ(host.requests[0].id, 0xa);
  EXPECT_EQ(v, 1u);
}

// The bit 0x100 in the host's flags for get_ti suppresses the send line only. The reply is still
// decoded and logged.
TEST_F(HostCalls, UnloggedRowWritesOnlyItsReceiveLine) {
  STPMessage negotiation(kHostNegotiation, true);
  server->processNegotiate(&negotiation);
  // Drops whatever the negotiation logged, so that the count below covers the call alone.
  log.texts.clear();
  host.replyBody = "ti:0x000000034 ";
  uint64_t ti;
  server->send_get_ti(kHandle, &ti, nullptr, nullptr);
  EXPECT_EQ(ti, 0x34u);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0], "RECV: get_ti: ti:0x34\n");
}

// An empty reply is a successful call, so the address is overwritten with zero here, whereas a
// call that fails leaves it as the caller set it.
TEST_F(HostCalls, MissingReplyFieldsReadAsEmpty) {
  server->negotiateLocal(nullptr);
  host.replyBody = "";
  gadr base{5, 6};
  // A non-null start value that must never be read or freed; it only shows that the call stores
  // null when the field is missing.
  char *cpu = reinterpret_cast<char *>(1);
  server->send_get_base_address(kHandle, &base, nullptr, nullptr);
  server->send_get_cpu_string(kHandle, &cpu, nullptr, nullptr);
  EXPECT_EQ(addr(base), "0:0");
  EXPECT_EQ(cpu, nullptr);
  EXPECT_EQ(log.texts.back(), "RECV: get_cpu_string: cpu_string:\"\"\n");
}

// The server is negotiated first so that the lost connection is the only reason left for the
// refusal. Nothing reaches the host, and the number output is cleared from 5 to 0.
TEST_F(HostCalls, ConnectionDownEndsTheCallAtOnce) {
  server->negotiateLocal(nullptr);
  server->markConnectionDown();
  STPStatus status;
  int32_t v = 5;
  server->send_f2_device_size(kHandle, &v, nullptr, &status);
  EXPECT_EQ(status.code(), 1);
  EXPECT_STREQ(status.text(), "[send]: virtual connection is down");
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(host.requests.empty());
}

// The logging client's scope events, caught through a host writer.
std::vector<std::string> g_scopes;
// The writer is a plain function without a context argument, so it collects into a global that
// each user has to clear first. Events of other types are ignored.
void scope_writer(const char *, const void *value, uint32_t type, uint32_t depth) {
  if (type == LOG_EV_SCOPE_BEGIN)
    g_scopes.push_back(fmt("begin %s %u", value ? static_cast<const char *>(value) : "", depth));
  if (type == LOG_EV_SCOPE_END) g_scopes.push_back(fmt("end %u", depth));
}

TEST_F(HostCalls, OneScopePerCallAndPerHandledRequest) {
  LoggingClientScope heard(scope_writer);
  g_scopes.clear();
  // Expected depths are counted from the current one, so the test does not depend on scopes that
  // are already open.
  const uint32_t depth = gen_log_stack_scope->depth;

  // Refused: no scope at all.
  int32_t v;
  server->send_f2_device_size(kHandle, &v, nullptr, nullptr);
  EXPECT_TRUE(g_scopes.empty());

  server->negotiateLocal(nullptr);
  host.replyBody = "size:0x1 ";
  server->send_f2_device_size(kHandle, &v, nullptr, nullptr);
  ASSERT_EQ(g_scopes.size(), 2u);
  // The begin and end events carry the same depth, one more than outside the call, and the name
  // contains the server's identity and the sending method.
  EXPECT_EQ(g_scopes[0], fmt("begin FlashDriver[2,1]::send_f2_device_size %u", depth + 1));
  EXPECT_EQ(g_scopes[1], fmt("end %u", depth + 1));

  g_scopes.clear();
  // Scopes go to the logging client and not to the server's log, so handling a request must still
  // report one with no log set.
  server->setLog(nullptr);
  STPMessage request("block_crc bi:0x1 block:0x3 einfo_set:0x1 ", true);
  // The request is handled without a reply message, and the scope is still opened and closed in
  // balance.
  server->handleAsciiMessage(&request, nullptr, -1);
  ASSERT_EQ(g_scopes.size(), 2u);
  EXPECT_EQ(g_scopes[0], fmt("begin FlashDriver[2,1]::msg_block_crc %u", depth + 1));
  EXPECT_EQ(gen_log_stack_scope->depth, depth);
}

}  // namespace

namespace {

// A log without a sink of its own that counts the texts begun in it.
struct SinklessLog : STPLog {
  bool hasSink() const override { return false; }
  void startText(const STPLogOriginator *) override { ++started; }
  int started = 0;
};

std::vector<std::string> g_strings;
// Keeps only the string events, so the scope events of the same calls do not mix with the traffic
// texts.
void string_writer(const char *, const void *value, uint32_t type, uint32_t) {
  if (type == LOG_EV_STRING) g_strings.push_back(value ? static_cast<const char *>(value) : "");
}

// Building a traffic text costs work, so it is skipped when neither the log has a sink nor a
// logging client has a writer. The same two exchanges run under both conditions and must give the
// same results.
TEST_F(HostCalls, TrafficTextsAreMadeOnlyWhenSomeoneReadsThem) {
  SinklessLog sinkless;
  server->setLog(&sinkless);
  server->negotiateLocal(nullptr);
  host.replyBody = "einfo:{ id:0x0 str:null  } val:0x0000000ff ";
  // One outgoing call and one incoming request together cover the four kinds of traffic line: SEND
  // and RECV for the call, RECV and REPLY for the request.
  const auto call_and_handle = [&] {
    FlashEInfo e;
    uint64_t v = 0;
    server->send_target_read(kHandle, kRam, 32, 1, &e, &v, nullptr, nullptr);
    EXPECT_EQ(v, 0xffu);
    e.release();
    STPMessage request("get_detect_rank ", true);
    STPMessage reply(2, 1, STP_TYPE_REPLY, -1, 1, 0, 0, 0);
    server->handleAsciiMessage(&request, &reply, -1);
    // The reply has to be filled in whether or not its text is logged, so this is checked in both
    // runs.
    EXPECT_NE(std::string(reply.getBody()).find("rank:0x3"), std::string::npos);
  };

  {
    // Registers a client without a writer, so there is no reader at all and the count must stay 0.
    LoggingClientScope none(nullptr);
    sinkless.started = 0;
    call_and_handle();
    EXPECT_EQ(sinkless.started, 0);
  }
  {
    LoggingClientScope heard(string_writer);
    g_strings.clear();
    sinkless.started = 0;
    call_and_handle();
    EXPECT_EQ(sinkless.started, 4);
    // The client receives the texts without the newline that ends the same lines in the capturing
    // log.
    const std::vector<std::string> expected = {
        "SEND: target_read: ti:0x12, address:0000000020000000, bits:0x20, einfo_set:0x1",
        "RECV: target_read: einfo:{id:0x0 str:\"\"}, val:0xff",
        "RECV: get_detect_rank: ",
        "REPLY: get_detect_rank: rank:0x3",
    };
    EXPECT_EQ(g_strings, expected);
  }
  // The server outlives this function's local log and is released only in TearDown, so it must be
  // pointed back at the fixture's log before sinkless is destroyed.
  server->setLog(&log);
}

}  // namespace
