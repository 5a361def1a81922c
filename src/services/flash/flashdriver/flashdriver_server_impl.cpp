/*
 * Serves the group's requests from tables. The constructor registers the receive and send rows
 * with the base class. An incoming message is then resolved to an id, its fields are decoded into
 * local storage, the invoker at that id calls the driver's handler, and the outputs are encoded
 * into the reply. One id indexes the descriptors, the rows and the invokers, so the three must
 * keep the same order. Decoded and produced values are released last, after the reply and the
 * traces have read them.
 */
#include "services/flash/flashdriver/flashdriver_server_impl.h"

#include <array>
#include <cstring>

#include "services/flash/flashdriver/flashdriver_fieldwriter.h"
#include "shared/gen_log.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

template <size_t N>
constexpr std::array<STPMessageSpec, N> message_rows(const FlashMessageDesc (&messages)[N]) {
  // The array is value-initialised because a constexpr function could not leave it uninitialised
  // before C++20. The loop index becomes the row's id, so block_crc, third in its table, gets id
  // 2.
  std::array<STPMessageSpec, N> rows{};
  for (size_t i = 0; i < N; ++i) rows[i] = STPMessageSpec{messages[i].name, messages[i].format, int32_t(i),
                                                          FLASHDRIVER_ROW_FLAGS};
  return rows;
}

// Built at compile time with static storage, so the pointers given to the base class stay valid
// for every server instance.
constexpr std::array<STPMessageSpec, FR_COUNT> kReceiveRows = message_rows(flashdriver_requests);
constexpr std::array<STPMessageSpec, HC_COUNT> kSendRows = message_rows(flashdriver_hostcalls);

// Calls a request's handler with its decoded inputs and the places of its
// outputs, in the handler's own parameter order.
struct Invoker {
  // Read only by the order check below; dispatch finds an invoker by its position.
  FlashRequestId id;
  void (*call)(FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out);
};

// The indices follow the descriptor's in and out lists, not the handler's parameters. The lambdas
// capture nothing, so they convert to plain function pointers and the table can be constexpr.
constexpr Invoker kInvokers[FR_COUNT] = {
    {FR_asynchronous_erase, [](FlashDriver_server_Impl *s, FlashFieldValue *in,
                               FlashFieldValue *out) { s->msg_asynchronous_erase(in[0].u64, &out[0].u8); }},
    {FR_blank_map,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       // map_bytes comes after the map output in the signature but is the fourth input of the
       // descriptor, hence in[3] between two outputs.
       s->msg_blank_map(in[0].u64, in[1].i32, in[2].i32, &out[0].a8, in[3].i32, in[4].u8 != 0, &out[1].einfo);
     }},
    {FR_block_crc,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_block_crc(in[0].u64, in[1].i32, in[2].u8 != 0, &out[0].einfo, &out[1].u64);
     }},
    {FR_block_erase_done,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_block_erase_done(in[0].u64, in[1].i32, in[2].u8 != 0, &out[0].einfo, &out[1].u8);
     }},
    {FR_block_erased,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_block_erased(in[0].u64, in[1].i32, in[2].u8 != 0, &out[0].einfo, &out[1].u8);
     }},
    {FR_copy_to_flash,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_copy_to_flash(in[0].u64, in[1].i32, in[2].addr, in[3].addr, in[4].addr, in[5].u8 != 0, &out[0].einfo);
     }},
    {FR_detect,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_detect(in[0].addr, in[1].u64, &out[0].u8, &out[1].u8, &out[2].u8, in[2].str);
     }},
    {FR_driver_valid,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       // The handler sees a local copy, while the release after the call works on in[1] itself.
       FlashArray32 arch_info = in[1].a32;
       s->msg_driver_valid(in[0].u64, &arch_info, &out[0].u8, &out[1].str);
     }},
    {FR_driver_version,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_driver_version(in[0].u64, &out[0].str, in[1].i32, in[2].u8 != 0, &out[1].einfo);
     }},
    {FR_find_chip_in_db,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_find_chip_in_db(in[0].u64, in[1].i32, &out[0].u8, in[2].u8 != 0, in[3].u8 != 0, &out[1].u8,
                              &out[2].u8, in[4].str, in[5].str, in[6].str);
     }},
    {FR_get_agent_size, [](FlashDriver_server_Impl *s, FlashFieldValue *in,
                           FlashFieldValue *out) { s->msg_get_agent_size(in[0].u64, &out[0].i32); }},
    {FR_get_detect_rank,
     [](FlashDriver_server_Impl *s, FlashFieldValue *, FlashFieldValue *out) { s->msg_get_detect_rank(&out[0].i32); }},
    {FR_get_flash_type, [](FlashDriver_server_Impl *s, FlashFieldValue *in,
                           FlashFieldValue *out) { s->msg_get_flash_type(in[0].u64, &out[0].i32); }},
    {FR_program_direct,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       FlashArray8 buffer = in[2].a8;
       s->msg_program_direct(in[0].u64, in[1].i32, &buffer, in[3].addr, in[4].u8 != 0, &out[0].einfo);
     }},
    {FR_read_array,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_read_array(in[0].u64, in[1].addr, in[2].i32, &out[0].a8, in[3].u8 != 0, &out[1].einfo);
     }},
    {FR_reset, [](FlashDriver_server_Impl *s, FlashFieldValue *in,
                  FlashFieldValue *out) { s->msg_reset(in[0].u64, in[1].i32, in[2].u8 != 0, &out[0].einfo); }},
    {FR_start_block_erase,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       s->msg_start_block_erase(in[0].u64, in[1].i32, in[2].u8 != 0, &out[0].einfo);
     }},
    {FR_verify,
     [](FlashDriver_server_Impl *s, FlashFieldValue *in, FlashFieldValue *out) {
       FlashArray8 buffer = in[2].a8;
       s->msg_verify(in[0].u64, in[1].i32, &buffer, in[3].u8 != 0, &out[0].einfo, &out[1].u8);
     }},
};

// An invoker missing at the end would be zero-filled: position 17 would then hold id 0, the
// comparison would fail and the build would stop.
constexpr bool invokers_in_table_order() {
  for (int i = 0; i < FR_COUNT; ++i)
    if (kInvokers[i].id != i) return false;
  return true;
}
static_assert(invokers_in_table_order(), "one invoker per request, in receive-table order");

// Nothing is formatted for a log that no one would read.
void trace_line(STPLog *log, const STPLogOriginator *origin, const char *prefix, const char *name,
                const FlashFieldDesc *fields, int count, const void *const *values) {
  if (!log || !log->isHeard()) return;
  log->logStart(origin);
  log->append(prefix);
  log->append(name);
  log->append(": ");
  flash_fields_trace(log, fields, count, values);
  log->logEnd(origin);
}

}  // namespace

FlashDriver_server_Impl::FlashDriver_server_Impl() {
  setGroup(FLASHDRIVER_GROUP_NAME, FLASHDRIVER_ROLE, FLASHDRIVER_VSTAMP, FLASHDRIVER_FLAGS);
  setReceiveTable(kReceiveRows.data(), FR_COUNT);
  setSendTable(kSendRows.data(), HC_COUNT);
}

FlashDriver_server_Impl::~FlashDriver_server_Impl() {}

void FlashDriver_server_Impl::handleAsciiMessage(STPMessage *message, STPMessage *reply, int32_t id) {
  int32_t length = 0;
  const char *name = message->readAsciiWord(&length);
  // An id of -1 asks for a lookup by name. The word is read in either case, because the field
  // reads below go on in the same message.
  if (id == -1) id = findReceivedIdByName(name, length);
  // Ids outside 0 to 17 end here, before a table is indexed or a log scope is opened, and leave
  // the reply untouched.
  if (id < 0 || id >= FR_COUNT) return;

  const FlashMessageDesc &desc = flashdriver_requests[id];
  const int in_count = desc.inCount();
  const int out_count = desc.outCount();
  FlashFieldValue in[FLASH_MAX_IN_FIELDS];
  FlashFieldValue out[FLASH_MAX_OUT_FIELDS];
  const void *in_values[FLASH_MAX_IN_FIELDS];
  void *out_values[FLASH_MAX_OUT_FIELDS];
  // Zeroing gives the handler its preset outputs: one it does not set goes out as zero or null,
  // and the release at the end does not meet stray pointers.
  std::memset(in, 0, sizeof in);
  std::memset(out, 0, sizeof out);
  for (int i = 0; i < out_count; ++i) out_values[i] = &out[i];
  for (int i = 0; i < in_count; ++i) {
    in_values[i] = &in[i];
    // Fields are read one after the other, so the descriptor must list them in the order in which
    // they arrive.
    flash_field_read(message, desc.in[i], &in[i]);
  }

  gen_log_scope_begin(gen_log_stack_scope, getReceiveStatName(id));
  trace_line(getReceiveLog(), this, "RECV: ", desc.name, desc.in, in_count, in_values);

  // All values are locals of this call, so a request handled while this handler waits for the host
  // cannot overwrite them.
  kInvokers[id].call(this, in, out);

  // Without a reply object the outputs are neither encoded nor traced, but they are still released
  // below.
  if (reply) {
    flash_fields_write(reply, nullptr, desc.out, out_count, out_values);
    trace_line(getSendLog(), this, "REPLY: ", desc.name, desc.out, out_count, out_values);
  }
  gen_log_scope_end(gen_log_stack_scope);

  // Input strings and arrays end here too, so a handler that needs one after it returns must copy
  // it.
  for (int i = 0; i < in_count; ++i) flash_field_release(desc.in[i], &in[i]);
  for (int i = 0; i < out_count; ++i) flash_field_release(desc.out[i], &out[i]);
}
