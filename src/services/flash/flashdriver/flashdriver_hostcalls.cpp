// The 54 host calls. Every call has one form (callHost), driven by its row of
// flashdriver_hostcalls; the send_ members only adapt their typed parameters
// to that form, and the compiler checks each adapter's types against the row.
#include <type_traits>

#include "services/flash/flashdriver/flashdriver_fieldwriter.h"
#include "services/flash/flashdriver/flashdriver_server_impl.h"
#include "shared/gen_log.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Flags of a host-call request: a reply is expected, and the wait for it
// holds back other traffic.
constexpr uint32_t kRequestFlags = STP_FLAG_WANTS_REPLY | STP_FLAG_HOLD_TRAFFIC;

// False for every type, so that the assertion below fires only when reached.
template <typename>
struct NoFieldKind : std::false_type {};

// The kind a C++ type stands for: as a request value, or as the target of a
// reply's out-pointer.
template <typename T>
constexpr FlashFieldKind kind_of([[maybe_unused]] bool output) {
  // uint8_t is the one type whose kind depends on direction. As an input it may be a width or a
  // flag and goes out with its value unchanged; as a reply target it is a yes or no, so an answer
  // of 2 is stored as 1.
  if constexpr (std::is_same_v<T, uint64_t>) return FF_U64;
  else if constexpr (std::is_same_v<T, int32_t>) return FF_I32;
  else if constexpr (std::is_same_v<T, uint8_t>) return output ? FF_FLAG : FF_U8;
  else if constexpr (std::is_same_v<T, uint16_t>) return FF_U16;
  else if constexpr (std::is_same_v<T, const char *> || std::is_same_v<T, char *>) return FF_STR;
  else if constexpr (std::is_same_v<T, gadr>) return FF_ADDR;
  else if constexpr (std::is_same_v<T, FlashArray8>) return FF_ARR8;
  else if constexpr (std::is_same_v<T, FlashArray16>) return FF_ARR16;
  else if constexpr (std::is_same_v<T, FlashArray32>) return FF_ARR32;
  else if constexpr (std::is_same_v<T, FlashEInfo>) return FF_EINFO;
  else if constexpr (std::is_same_v<T, AgentDescriptor>) return FF_AGENT;
  else static_assert(NoFieldKind<T>::value, "no field kind for this type");
}

// What each call needs of its row besides the fields, worked out when the
// table is made: the name, padded for the request writer, and the counts.
struct HostCallShape {
  // The request writer uses the name and its padded copy; the FF_STR given to its constructor is
  // never looked at.
  FlashFieldDesc word;
  // How many pointers callHost takes from the inputs array, and below it from the outputs array.
  // The null that ends each array is not counted.
  int in_count = 0;
  int out_count = 0;
};
// An array cannot be a function's return value, so this struct carries it out of make_shapes().
struct HostCallShapes {
  HostCallShape of[HC_COUNT];
};
// Runs over the rows in table order, so shape i belongs to row i. callHost indexes both tables
// with the same call id, which therefore has to be the row's position in flashdriver_hostcalls.
constexpr HostCallShapes make_shapes() {
  HostCallShapes shapes{};
  for (int i = 0; i < HC_COUNT; ++i) {
    const FlashMessageDesc &d = flashdriver_hostcalls[i];
    shapes.of[i].word = FlashFieldDesc(d.name, FF_STR);
    shapes.of[i].in_count = d.inCount();
    shapes.of[i].out_count = d.outCount();
  }
  return shapes;
}
// Built by the compiler, so no call measures a name or counts fields at run time and no start-up
// order matters.
constexpr HostCallShapes kShapes = make_shapes();

// Compares the kinds of an adapter's C++ types with a row's fields, position by position. The
// kinds are all it sees: two neighbours of the same type, such as device_width and chip_width,
// pass in either order, so their order has to be checked against the row by hand.
template <typename... T>
constexpr bool fields_match(const FlashFieldDesc *fields, int count, [[maybe_unused]] bool output) {
  // Has to come first: with a longer row the loop below would index past the end of kinds.
  if (int(sizeof...(T)) != count) return false;
  // The extra FF_U64 keeps the array from having no elements when the pack is empty. The loop
  // stops at count and never compares it: a uint64_t and an int32_t give {FF_U64, FF_I32, FF_U64},
  // of which two are checked.
  const FlashFieldKind kinds[] = {kind_of<T>(output)..., FF_U64};
  for (int i = 0; i < count; ++i)
    if (kinds[i] != fields[i].kind) return false;
  return true;
}

// request<HC_x>(server, inputs...).reply(rt, status, outputs...)
template <FlashHostCallId Call, typename... In>
class Request {
 public:
  // Keeps the addresses of the inputs, not copies, so they must live until reply() returns. The
  // send_ members pass their own parameters and finish the whole exchange in one statement, which
  // meets this.
  Request(FlashDriver_server_Impl *server, const In &...in) : _server(server), _in{&in..., nullptr} {
    static_assert(fields_match<In...>(flashdriver_hostcalls[Call].in, flashdriver_hostcalls[Call].inCount(), false),
                  "request fields differ from the host call's row");
  }

  // Sends the request and waits for its answer; building the Request alone sends nothing. The
  // out-pointers stand last because the compiler can deduce a parameter pack only at the end of
  // the list.
  template <typename... Out>
  void reply(RetryHandler *rt, STPStatus *status, Out *...out) {
    static_assert(fields_match<Out...>(flashdriver_hostcalls[Call].out, flashdriver_hostcalls[Call].outCount(), true),
                  "reply fields differ from the host call's row");
    // The order is that of the row's out fields, which callHost relies on when it casts by kind.
    // The closing null gives calls without reply fields an array of one element rather than none.
    void *const outputs[] = {static_cast<void *>(out)..., nullptr};
    _server->callHost(Call, _in, outputs, rt, status);
  }

 private:
  FlashDriver_server_Impl *_server;
  // One pointer for each input in row order, then the null that keeps the array non-empty for a
  // call without inputs.
  const void *const _in[sizeof...(In) + 1];
};

// Lets a caller name just the call id and have the input types deduced. The parameters are
// references, so the stored pointers lead to the caller's variables and not to copies that end
// with this function.
template <FlashHostCallId Call, typename... In>
Request<Call, In...> request(FlashDriver_server_Impl *server, const In &...in) {
  return Request<Call, In...>(server, in...);
}

}  // namespace

// Carries out one host call from start to end: clear the outputs, write and send the request, wait
// for the reply with the same serial, read the outputs, log them. Both arrays hold pointers in the
// row's field order, each to the type of its field's kind; the static assertions in Request check
// this. When any step yields no reply, the remaining ones are skipped and the outputs keep their
// cleared state.
void FlashDriver_server_Impl::callHost(FlashHostCallId call, const void *const *inputs, void *const *outputs,
                                       RetryHandler *rt, STPStatus *status) {
  const FlashMessageDesc &desc = flashdriver_hostcalls[call];
  const HostCallShape &shape = kShapes.of[call];
  const int in_count = shape.in_count;
  const int out_count = shape.out_count;
  // A null row means that nothing is sent; the test below then skips the whole exchange.
  const STPMessageSpec *row = getSendSpec(call);

  // The reference is held across the wait and given back at the very end. There is no return in
  // between, so the two calls stay paired on every normal path.
  addRef();
  {
    // The inner braces end this object's life before release() runs, because it was built on this
    // server object.
    STP_RetryCondition condition(this);
    // Done before anything can fail, so a call without a reply leaves zero, null or empty outputs.
    // Addresses are the exception: with false passed here they keep the caller's value. Pointers
    // are overwritten, not freed, so an output must not own storage on entry.
    for (int i = 0; i < out_count; ++i) flash_field_clear(desc.out[i], outputs[i], false);

    // rt goes in by address, so preSend may replace it; the send and the wait below use whatever
    // it holds afterwards.
    if (row && preSend(row, true, &rt, &condition, status)) {
      // Ended further down on the one path that leads out of this block; an early return added in
      // between would leave the scope open.
      gen_log_scope_begin(gen_log_stack_scope, getSendStatName(call));
      // preSend began the text, under the same condition.
      if (isSendLogged(row)) {
        STPLog *send_log = getSendLog();
        flash_fields_trace(send_log, desc.in, in_count, inputs);
        send_log->logEnd(this);
      }

      STPTransport *transport = getTransport();
      STPMessage *request = transport->newMessage(getLocalRN(), getRemoteRN(), STP_TYPE_ASCII, row->id, kRequestFlags);
      // The writer gathers text in a buffer of its own and flushes it when it is destroyed, inside
      // this call, so the body is complete before the message is sent. It reads "name " and then
      // the fields, a number 3 as "field:0x3 ".
      flash_fields_write(request, &shape.word, desc.in, in_count, inputs);
      // The serial is what ties the reply to this request, so the request message itself is not
      // needed for the wait and can be recycled straight away.
      int32_t serial = transport->sendMessage(request, rt, status);
      transport->recycleMessage(request);

      // Stays null when postSend declines the wait or awaitResponse brings nothing back; the tests
      // on it below cover both cases.
      STPMessage *reply = nullptr;
      if (postSend(row, true, rt, &condition, serial)) {
        // Raised just around the wait and lowered whether or not a reply came, so the pending
        // count returns to where it was.
        raisePendingOps();
        reply = transport->awaitResponse(serial, rt, &condition, status);
        lowerPendingOps();
      }
      if (reply) {
        traceTraffic(false);
        // Strings and array elements are made by the reader and now belong to the caller, who
        // gives them back with flash_field_release or the record's release().
        for (int i = 0; i < out_count; ++i) flash_field_read(reply, desc.out[i], outputs[i]);
      }
      // Ends the scope with or without a reply, before the reply is written to the receive log, so
      // that formatting falls outside it.
      gen_log_scope_end(gen_log_stack_scope);
      if (reply) {
        STPLog *receive_log = getReceiveLog();
        // Formatting every field costs time, so it is done only when a log exists and somebody
        // hears it.
        if (receive_log && receive_log->isHeard()) {
          receive_log->logStart(this);
          receive_log->append("RECV: ");
          receive_log->append(desc.name);
          receive_log->append(": ");
          // Logs the decoded outputs and not the raw text: a flag shows as 0 or 1 and an array
          // count as already limited to the elements read.
          flash_fields_trace(receive_log, desc.out, out_count, outputs);
          receive_log->logEnd(this);
        }
        // Comes after the last use of the reply and outside the log test, so the message is
        // recycled whether or not it was logged.
        transport->recycleMessage(reply);
      }
    }
  }
  // Nothing may touch this object's members after this call.
  release();
}

// The row has no reply fields, yet the call still waits for the answer, as all of them do. With
// nothing to fill in, the outcome can reach the caller only through rt and status.
void FlashDriver_server_Impl::send_bank_clear(uint64_t bi, RetryHandler *rt, STPStatus *status) {
  request<HC_bank_clear>(this, bi).reply(rt, status);
}
// elapsed_s is 0 when no reply came, the same as a true 0, so status has to be looked at before
// the number is used.
void FlashDriver_server_Impl::send_block_erase_elapsed_s(uint64_t bi, int32_t block, int32_t *elapsed_s,
                                                         RetryHandler *rt, STPStatus *status) {
  request<HC_block_erase_elapsed_s>(this, bi, block).reply(rt, status, elapsed_s);
}
// touched becomes 0 or 1; 0 also stands there when no reply came.
void FlashDriver_server_Impl::send_block_touched(uint64_t bi, int32_t block, uint8_t *touched, RetryHandler *rt,
                                                 STPStatus *status) {
  request<HC_block_touched>(this, bi, block).reply(rt, status, touched);
}
// address is not cleared beforehand: without a reply it still holds what the caller put in, so it
// should be set before the call or used only after looking at status.
void FlashDriver_server_Impl::send_f2_block_address(uint64_t bi, int32_t block, gadr *address, RetryHandler *rt,
                                                    STPStatus *status) {
  request<HC_f2_block_address>(this, bi, block).reply(rt, status, address);
}
// Only the low 16 bits of the number in the reply are kept: 0x10002 would arrive as 2.
void FlashDriver_server_Impl::send_f2_block_count(uint64_t bi, uint16_t *count, RetryHandler *rt, STPStatus *status) {
  request<HC_f2_block_count>(this, bi).reply(rt, status, count);
}
void FlashDriver_server_Impl::send_f2_block_offset(uint64_t bi, int32_t block, int32_t *offset, RetryHandler *rt,
                                                   STPStatus *status) {
  request<HC_f2_block_offset>(this, bi, block).reply(rt, status, offset);
}
void FlashDriver_server_Impl::send_f2_block_size(uint64_t bi, int32_t block, int32_t *size, RetryHandler *rt,
                                                 STPStatus *status) {
  request<HC_f2_block_size>(this, bi, block).reply(rt, status, size);
}
void FlashDriver_server_Impl::send_f2_block_valid(uint64_t bi, int32_t block, uint8_t *valid, RetryHandler *rt,
                                                  STPStatus *status) {
  request<HC_f2_block_valid>(this, bi, block).reply(rt, status, valid);
}
void FlashDriver_server_Impl::send_f2_device_size(uint64_t bi, int32_t *size, RetryHandler *rt, STPStatus *status) {
  request<HC_f2_device_size>(this, bi).reply(rt, status, size);
}
void FlashDriver_server_Impl::send_get_agent_start_addr(uint64_t ti, gadr *addr, RetryHandler *rt,
                                                        STPStatus *status) {
  request<HC_get_agent_start_addr>(this, ti).reply(rt, status, addr);
}
// The elements are allocated while reading, and the caller gives them back with release(). An
// empty answer or none leaves data null and count 0.
void FlashDriver_server_Impl::send_get_arch_info(uint64_t bi, FlashArray32 *arch_info, RetryHandler *rt,
                                                 STPStatus *status) {
  request<HC_get_arch_info>(this, bi).reply(rt, status, arch_info);
}
void FlashDriver_server_Impl::send_get_base_address(uint64_t bi, gadr *base_address, RetryHandler *rt,
                                                    STPStatus *status) {
  request<HC_get_base_address>(this, bi).reply(rt, status, base_address);
}
// A worked case of the row check: ti and bank must match input fields of kinds FF_U64 and FF_I32,
// and bi a single reply field of kind FF_U64.
void FlashDriver_server_Impl::send_get_bi(uint64_t ti, int32_t bank, uint64_t *bi, RetryHandler *rt,
                                          STPStatus *status) {
  request<HC_get_bi>(this, ti, bank).reply(rt, status, bi);
}
// buffer's storage is the caller's to release. bytes_copied is a reply field of its own and is not
// compared with buffer->count here, so a walk over the data has to stay within count.
void FlashDriver_server_Impl::send_get_blank_map(uint64_t bi, int32_t block, FlashArray8 *buffer,
                                                 int32_t *bytes_copied, RetryHandler *rt, STPStatus *status) {
  request<HC_get_blank_map>(this, bi, block).reply(rt, status, buffer, bytes_copied);
}
void FlashDriver_server_Impl::send_get_block_alignment(uint64_t ti, int32_t *block_alignment, RetryHandler *rt,
                                                       STPStatus *status) {
  request<HC_get_block_alignment>(this, ti).reply(rt, status, block_alignment);
}
// Same ownership as in send_get_blank_map: the reader allocates buffer's elements and the caller
// releases them.
void FlashDriver_server_Impl::send_get_block_buffer(uint64_t bi, int32_t block, FlashArray8 *buffer,
                                                    int32_t *bytes_copied, RetryHandler *rt, STPStatus *status) {
  request<HC_get_block_buffer>(this, bi, block).reply(rt, status, buffer, bytes_copied);
}
void FlashDriver_server_Impl::send_get_block_erase_timeout_s(uint64_t bi, int32_t *timeout_s, RetryHandler *rt,
                                                             STPStatus *status) {
  request<HC_get_block_erase_timeout_s>(this, bi).reply(rt, status, timeout_s);
}
void FlashDriver_server_Impl::send_get_chip_bits(uint64_t bi, int32_t *chip_bits, RetryHandler *rt,
                                                 STPStatus *status) {
  request<HC_get_chip_bits>(this, bi).reply(rt, status, chip_bits);
}
// The text is allocated by the reader and has to be given back through the free hook; the pointer
// is null when no reply came.
void FlashDriver_server_Impl::send_get_cpu_string(uint64_t ti, char **cpu_string, RetryHandler *rt,
                                                  STPStatus *status) {
  request<HC_get_cpu_string>(this, ti).reply(rt, status, cpu_string);
}
void FlashDriver_server_Impl::send_get_device_bits(uint64_t bi, int32_t *device_bits, RetryHandler *rt,
                                                   STPStatus *status) {
  request<HC_get_device_bits>(this, bi).reply(rt, status, device_bits);
}
void FlashDriver_server_Impl::send_get_page_bytes(uint64_t bi, int32_t block, int32_t *page_bytes, RetryHandler *rt,
                                                  STPStatus *status) {
  request<HC_get_page_bytes>(this, bi, block).reply(rt, status, page_bytes);
}
void FlashDriver_server_Impl::send_get_target_ram_bytes(uint64_t ti, int32_t *bytes, RetryHandler *rt,
                                                        STPStatus *status) {
  request<HC_get_target_ram_bytes>(this, ti).reply(rt, status, bytes);
}
void FlashDriver_server_Impl::send_get_ti(uint64_t bi, uint64_t *ti, RetryHandler *rt, STPStatus *status) {
  request<HC_get_ti>(this, bi).reply(rt, status, ti);
}
void FlashDriver_server_Impl::send_get_timed_block(uint64_t bi, int32_t *block, RetryHandler *rt, STPStatus *status) {
  request<HC_get_timed_block>(this, bi).reply(rt, status, block);
}
void FlashDriver_server_Impl::send_is_bank_setup(uint64_t bi, uint8_t *setup, RetryHandler *rt, STPStatus *status) {
  request<HC_is_bank_setup>(this, bi).reply(rt, status, setup);
}
void FlashDriver_server_Impl::send_is_big_endian(uint64_t ti, uint8_t *big_endian, RetryHandler *rt,
                                                 STPStatus *status) {
  request<HC_is_big_endian>(this, ti).reply(rt, status, big_endian);
}
void FlashDriver_server_Impl::send_is_shadow_bank(uint64_t bi, uint8_t *shadow, RetryHandler *rt, STPStatus *status) {
  request<HC_is_shadow_bank>(this, bi).reply(rt, status, shadow);
}
// str may be null: the field writer has a form of its own for that and does not follow the
// pointer.
void FlashDriver_server_Impl::send_log_message(uint64_t ti, const char *str, RetryHandler *rt, STPStatus *status) {
  request<HC_log_message>(this, ti, str).reply(rt, status);
}
void FlashDriver_server_Impl::send_mark_bank_setup(uint64_t bi, RetryHandler *rt, STPStatus *status) {
  request<HC_mark_bank_setup>(this, bi).reply(rt, status);
}
// error and verbose_only go out as plain uint8_t values and not folded to 0 or 1, so a 5 is sent
// as 0x5.
void FlashDriver_server_Impl::send_print_string(uint64_t ti, int32_t bank, const char *str, uint8_t error,
                                                uint8_t verbose_only, RetryHandler *rt, STPStatus *status) {
  request<HC_print_string>(this, ti, bank, str, error, verbose_only).reply(rt, status);
}
// Passing the array by value copies count and the pointer, not the elements. They are only read
// here and remain the caller's to free.
void FlashDriver_server_Impl::send_set_arch_info(uint64_t bi, FlashArray32 arch_info, RetryHandler *rt,
                                                 STPStatus *status) {
  request<HC_set_arch_info>(this, bi, arch_info).reply(rt, status);
}
// Sent as the number given, while send_is_big_endian folds the value it reads to 0 or 1.
void FlashDriver_server_Impl::send_set_big_endian(uint64_t ti, uint8_t big_endian, RetryHandler *rt,
                                                  STPStatus *status) {
  request<HC_set_big_endian>(this, ti, big_endian).reply(rt, status);
}
// The buffer is an input here, hence passed by value, and its elements stay the caller's. With
// null data it is sent as count 0.
void FlashDriver_server_Impl::send_set_block_buffer(uint64_t bi, int32_t block, FlashArray8 buffer,
                                                    int32_t *bytes_copied, RetryHandler *rt, STPStatus *status) {
  request<HC_set_block_buffer>(this, bi, block, buffer).reply(rt, status, bytes_copied);
}
void FlashDriver_server_Impl::send_set_block_erase_timeout_s(uint64_t bi, int32_t timeout_s, RetryHandler *rt,
                                                             STPStatus *status) {
  request<HC_set_block_erase_timeout_s>(this, bi, timeout_s).reply(rt, status);
}
// Both widths are int32_t, so the compiler would accept them swapped; keep them in the row's
// order.
void FlashDriver_server_Impl::send_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width,
                                                    RetryHandler *rt, STPStatus *status) {
  request<HC_set_device_ports>(this, bi, device_width, chip_width).reply(rt, status);
}
// The five numbers from i to block_size share one kind, so the row check cannot notice two of them
// changing places. Their order here is the order of the row's fields.
void FlashDriver_server_Impl::send_set_ebr(uint64_t bi, int32_t i, int32_t offset, int32_t first_block,
                                           int32_t block_count, int32_t block_size, uint8_t valid, int32_t page_bytes,
                                           RetryHandler *rt, STPStatus *status) {
  request<HC_set_ebr>(this, bi, i, offset, first_block, block_count, block_size, valid, page_bytes).reply(rt, status);
}
void FlashDriver_server_Impl::send_set_erased_val(uint64_t bi, int32_t e_val, RetryHandler *rt, STPStatus *status) {
  request<HC_set_erased_val>(this, bi, e_val).reply(rt, status);
}
// The sole input is the text, which is kept apart by name from status, the outcome of the call
// itself.
void FlashDriver_server_Impl::send_set_status_message(const char *status_text, RetryHandler *rt, STPStatus *status) {
  request<HC_set_status_message>(this, status_text).reply(rt, status);
}
void FlashDriver_server_Impl::send_start_block_timer(uint64_t bi, int32_t block, RetryHandler *rt,
                                                     STPStatus *status) {
  request<HC_start_block_timer>(this, bi, block).reply(rt, status);
}
// Without inputs the request body is just the call's name and a blank.
void FlashDriver_server_Impl::send_svc_flash_version(int32_t *version, RetryHandler *rt, STPStatus *status) {
  request<HC_svc_flash_version>(this).reply(rt, status, version);
}
void FlashDriver_server_Impl::send_target_clear_bp(uint64_t ti, int32_t bpid, RetryHandler *rt, STPStatus *status) {
  request<HC_target_clear_bp>(this, ti, bpid).reply(rt, status);
}
// addr32 is signed but sent as its 32 bits, so an address from 0x80000000 up is not widened on the
// way out. Without a reply, address keeps its old value.
void FlashDriver_server_Impl::send_target_pad_addr32(uint64_t ti, int32_t addr32, gadr *address, RetryHandler *rt,
                                                     STPStatus *status) {
  request<HC_target_pad_addr32>(this, ti, addr32).reply(rt, status, address);
}
// The pattern of the calls with an error record: einfo_set goes out as a number, and einfo is
// cleared and then filled from the reply. Its id is also 0 when no reply came, so status needs a
// look as well. Its str belongs to the caller afterwards.
void FlashDriver_server_Impl::send_target_ptr_bits(uint64_t ti, uint8_t einfo_set, FlashEInfo *einfo, int32_t *bits,
                                                   RetryHandler *rt, STPStatus *status) {
  request<HC_target_ptr_bits>(this, ti, einfo_set).reply(rt, status, einfo, bits);
}
void FlashDriver_server_Impl::send_target_read(uint64_t ti, gadr address, uint8_t bits, uint8_t einfo_set,
                                               FlashEInfo *einfo, uint64_t *val, RetryHandler *rt, STPStatus *status) {
  request<HC_target_read>(this, ti, address, bits, einfo_set).reply(rt, status, einfo, val);
}
// The parameter order differs from the message's: data stands before einfo_set here, while the
// call below groups inputs and outputs as the row has them. size is not compared with data->count,
// which tells how many elements really came.
void FlashDriver_server_Impl::send_target_readarray8(uint64_t ti, gadr address, int32_t size, FlashArray8 *data,
                                                     uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt,
                                                     STPStatus *status) {
  request<HC_target_readarray8>(this, ti, address, size, einfo_set).reply(rt, status, data, einfo);
}
void FlashDriver_server_Impl::send_target_regread(uint64_t ti, const char *regname, uint8_t einfo_set,
                                                  FlashEInfo *einfo, uint64_t *val, RetryHandler *rt,
                                                  STPStatus *status) {
  request<HC_target_regread>(this, ti, regname, einfo_set).reply(rt, status, einfo, val);
}
// data is a full 64-bit field whatever the register's width; nothing is cut off here.
void FlashDriver_server_Impl::send_target_regwrite(uint64_t ti, const char *regname, uint64_t data, uint8_t is_addr,
                                                   uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt,
                                                   STPStatus *status) {
  request<HC_target_regwrite>(this, ti, regname, data, is_addr, einfo_set).reply(rt, status, einfo);
}
// The agent record goes out whole, its three addresses as nested records. It owns no storage, so
// the by-value copy needs no release.
void FlashDriver_server_Impl::send_target_run(uint64_t ti, AgentDescriptor agent, uint8_t einfo_set,
                                              FlashEInfo *einfo, RetryHandler *rt, STPStatus *status) {
  request<HC_target_run>(this, ti, agent, einfo_set).reply(rt, status, einfo);
}
// bits is an int32_t here but a uint8_t in send_target_read and send_target_write. The row check
// tells the two apart, so the types cannot be evened out without changing the row.
void FlashDriver_server_Impl::send_target_set_bp(uint64_t ti, gadr address, int32_t bits, uint8_t einfo_set,
                                                 FlashEInfo *einfo, int32_t *id, RetryHandler *rt, STPStatus *status) {
  request<HC_target_set_bp>(this, ti, address, bits, einfo_set).reply(rt, status, einfo, id);
}
// data goes out as 64 bits whatever bits says; no masking to the access width happens here.
void FlashDriver_server_Impl::send_target_write(uint64_t ti, gadr address, uint8_t bits, uint64_t data,
                                                uint8_t einfo_set, FlashEInfo *einfo, RetryHandler *rt,
                                                STPStatus *status) {
  request<HC_target_write>(this, ti, address, bits, data, einfo_set).reply(rt, status, einfo);
}
// count is in elements, so 8 bytes are a count of 4. The elements are signed and widened for
// sending: 0xbf00 goes out as 0xffffbf00, with the value in the low 16 bits.
void FlashDriver_server_Impl::send_target_writearray16(uint64_t ti, gadr address, FlashArray16 data,
                                                       uint8_t instructions, uint8_t blockwrite, uint8_t einfo_set,
                                                       FlashEInfo *einfo, RetryHandler *rt, STPStatus *status) {
  request<HC_target_writearray16>(this, ti, address, data, instructions, blockwrite, einfo_set).reply(rt, status, einfo);
}
// Here 8 bytes are a count of 2, and each element is sent as its own 32 bits.
void FlashDriver_server_Impl::send_target_writearray32(uint64_t ti, gadr address, FlashArray32 data,
                                                       uint8_t instructions, uint8_t blockwrite, uint8_t einfo_set,
                                                       FlashEInfo *einfo, RetryHandler *rt, STPStatus *status) {
  request<HC_target_writearray32>(this, ti, address, data, instructions, blockwrite, einfo_set).reply(rt, status, einfo);
}
// The elements are unsigned, so 0xf0 is sent as 0xf0 without sign extension, and count equals the
// number of bytes.
void FlashDriver_server_Impl::send_target_writearray8(uint64_t ti, gadr address, FlashArray8 data,
                                                      uint8_t instructions, uint8_t blockwrite, uint8_t einfo_set,
                                                      FlashEInfo *einfo, RetryHandler *rt, STPStatus *status) {
  request<HC_target_writearray8>(this, ti, address, data, instructions, blockwrite, einfo_set).reply(rt, status, einfo);
}
// A missing reply leaves 0, just as an answer of 0 does; status tells the two apart.
void FlashDriver_server_Impl::send_unlock_blocks_enabled(uint64_t bi, uint8_t *unlock, RetryHandler *rt,
                                                         STPStatus *status) {
  request<HC_unlock_blocks_enabled>(this, bi).reply(rt, status, unlock);
}
