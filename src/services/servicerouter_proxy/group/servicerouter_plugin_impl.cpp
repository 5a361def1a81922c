/*
 * Runs the ServiceRouter group's endpoint from tables that describe each message and its fields.
 * An incoming message is found by id, decoded into local storage, traced, and passed to its
 * handler through the invoker table. An outgoing call collects pointers to its arguments in an
 * array and goes through sendOneWay or sendRequest, which share one step for logging and encoding.
 * A row's position is its message id, so the enums, the descriptor tables and the invokers must
 * keep one order.
 */
#include "services/servicerouter_proxy/group/servicerouter_plugin_impl.h"

#include <array>

#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Taking the table by reference lets N come from its real length. The row index becomes the id, so
// inserting or moving a row changes the ids of the rows after it.
template <size_t N>
std::array<STPMessageSpec, N> message_rows(const SRMessageDesc (&messages)[N]) {
  std::array<STPMessageSpec, N> rows{};
  for (size_t i = 0; i < N; ++i)
    rows[i] = STPMessageSpec{messages[i].name, messages[i].format, int32_t(i), messages[i].rowFlags};
  return rows;
}

// Built on first use: the first endpoint is made by a static initialiser
// (the first service factory's), which may run before this file's own.
const STPMessageSpec *receive_rows() {
  // Static, because the endpoint is given a bare pointer to the rows. A table whose length differs
  // from SR_RECV_COUNT does not compile, since the two array types would not match.
  static const std::array<STPMessageSpec, SR_RECV_COUNT> rows = message_rows(kServiceRouterReceived);
  return rows.data();
}
const STPMessageSpec *send_rows() {
  static const std::array<STPMessageSpec, SR_SEND_COUNT> rows = message_rows(kServiceRouterSent);
  return rows.data();
}

// Calls an event's handler with its decoded fields, in the handler's order.
struct Invoker {
  // Read by invokers_in_table_order alone; the dispatch goes by position.
  SRReceivedId id;
  // The lambdas capture nothing, so they convert to this plain pointer and the table can be
  // constexpr.
  void (*call)(ServiceRouter_plugin_Impl *p, SRFieldValue *f);
};

// Each lambda must read the member that slot() gives for the field's kind. A wrong member still
// compiles but passes its default, such as 0 or null. Texts handed to a handler are freed when
// handleBinaryMessage returns, so a handler has to copy what it wants to keep.
constexpr Invoker kInvokers[SR_RECV_COUNT] = {
    {SR_RECV_ConnectionDroppedEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_ConnectionDroppedEvent(f[0].u4, f[1].u4); }},
    {SR_RECV_ConnectionReplyEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) {
       p->msg_ConnectionReplyEvent(f[0].text, f[1].u4, f[2].flag, f[3].flag, f[4].flag, f[5].u4, f[6].u4, f[7].u4,
                                   f[8].text, f[9].u4, f[10].text);
     }},
    {SR_RECV_ConnectionRequestedEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) {
       p->msg_ConnectionRequestedEvent(f[0].u4, f[1].u4, f[2].u4, f[3].u4, f[4].list, f[5].flag, f[6].u4,
                                       f[7].text);
     }},
    {SR_RECV_ForwardedRequestValueOfNameOnPlugin,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) {
       p->msg_ForwardedRequestValueOfNameOnPlugin(f[0].u4, f[1].u4, f[2].text);
     }},
    {SR_RECV_LocationEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_LocationEvent(f[0].text, f[1].u4); }},
    {SR_RECV_PluginConnectedEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_PluginConnectedEvent(f[0].u4, f[1].u4, f[2].text); }},
    {SR_RECV_PluginId, [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_PluginId(f[0].u4); }},
    {SR_RECV_PluginIdForServiceReplyEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) {
       p->msg_PluginIdForServiceReplyEvent(f[0].u4, f[1].text, f[2].u4, f[3].flag);
     }},
    {SR_RECV_RNBlockReservedEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_RNBlockReservedEvent(f[0].array); }},
    {SR_RECV_RequestLogDump,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) {
       // The last field is 64 bits wide and so is found in u8; u4 would still be 0.
       p->msg_RequestLogDump(f[0].text, f[1].flag, f[2].text, f[3].text, f[4].u8);
     }},
    {SR_RECV_ShutdownNowEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_ShutdownNowEvent(f[0].text); }},
    {SR_RECV_StartLogging, [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) { p->msg_StartLogging(f[0].flag); }},
    {SR_RECV_StartPlugin, [](ServiceRouter_plugin_Impl *p,
                             SRFieldValue *f) { p->msg_StartPlugin(f[0].list, f[1].u4, f[2].text, f[3].list); }},
    {SR_RECV_ValueOfNameOnPluginEvent,
     [](ServiceRouter_plugin_Impl *p, SRFieldValue *f) {
       p->msg_ValueOfNameOnPluginEvent(f[0].u4, f[1].text, f[2].text);
     }},
};

// Fails at the first row whose id is not its position: with rows 3 and 4 swapped, it stops at 3.
// Rows left out at the end would be zero-filled, and their id 0 would fail here as well.
bool invokers_in_table_order() {
  for (int i = 0; i < SR_RECV_COUNT; ++i)
    if (kInvokers[i].id != i) return false;
  return true;
}

// Writes one whole entry, from logStart to logEnd. It serves events and the replies to requests
// alike, so a reply appears as received under its request's name.
void trace_line(STPLog *log, const STPLogOriginator *origin, const char *name, const SRFieldDesc *fields, int count,
                const void *const *values) {
  log->logStart(origin);
  log->append("RECV: ");
  log->append(name);
  log->append(": ");
  sr_fields_trace(log, fields, count, values);
  log->append("\n");
  log->logEnd(origin);
}

// A reference on the endpoint for the whole of a send: a handler run by the
// transport's work meanwhile may drop the last other one.
struct Hold {
  // Pairs the reference with its release on every way out, including the early return when preSend
  // refuses.
  explicit Hold(STPSpecClass *s) : spec(s) { spec->addRef(); }
  ~Hold() { spec->release(); }
  STPSpecClass *spec;
};

}  // namespace

ServiceRouter_plugin_Impl::ServiceRouter_plugin_Impl() {
  setGroup(SERVICEROUTER_GROUP_NAME, SERVICEROUTER_ROLE, SERVICEROUTER_VSTAMP, SERVICEROUTER_FLAGS);
  setTags(kServiceRouterTagNames, SR_TAG_COUNT);
  setReceiveTable(receive_rows(), SR_RECV_COUNT);
  setSendTable(send_rows(), SR_SEND_COUNT);
  // The dispatch calls kInvokers[id] without comparing ids, so a misplaced row would run the wrong
  // handler on fields of other kinds.
  GEN_ASSERT(invokers_in_table_order());
}

ServiceRouter_plugin_Impl::~ServiceRouter_plugin_Impl() {}

// Called in place of the message's handler when a record was refused. The fields are all read by
// then, and a refused record is empty among them. Nothing is done with them here.
void ServiceRouter_plugin_Impl::refuseMessage(SRReceivedId, const SRFieldValue *) {}

// Sets the tags as the constructor does and drops what was negotiated; the group and both message
// tables stay as they are.
void ServiceRouter_plugin_Impl::forgetPeer() {
  setTags(kServiceRouterTagNames, SR_TAG_COUNT);
  forgetNegotiation();
}

// Reads every field before acting on any, so a handler gets a fully decoded message or is not
// called at all. An unknown id or a refused record ends in a log line, if there is a receive log,
// and not in an error for the caller.
void ServiceRouter_plugin_Impl::handleBinaryMessage(STPMessage *message, STPMessage *, int32_t id) {
  // The id indexes both the descriptor and the invoker table below, so it has to lie between 0 and
  // SR_RECV_COUNT - 1.
  if (id < 0 || id >= SR_RECV_COUNT) {
    if (STPLog *log = getReceiveLog()) {
      log->logStart(this);
      log->printf(router_text::kUnknownMessageId, int(id));
      log->logEnd(this);
    }
    return;
  }
  const SRMessageDesc &desc = kServiceRouterReceived[id];
  const int count = desc.fieldCount();
  // Local storage, so texts and records are released on every way out, after the handler has
  // returned. The field count of each event must fit in SR_MAX_FIELDS.
  SRFieldValue fields[SR_MAX_FIELDS];
  const void *values[SR_MAX_FIELDS];
  SRRecordFault refused = SR_RECORD_SOUND;
  for (int i = 0; i < count; ++i) {
    // Points into the decoded storage itself, so the trace shows the same values that the handler
    // is given.
    values[i] = fields[i].slot(desc.fields[i].kind);
    SRRecordFault fault = SR_RECORD_SOUND;
    // Reading goes on after a refusal, so that refuseMessage still sees the other fields. The
    // first fault is kept: if fields 1 and 3 are both refused, the log names the fault of field 1.
    if (!sr_field_read(message, desc.fields[i], getTagMap(), fields[i].slot(desc.fields[i].kind), &fault) &&
        refused == SR_RECORD_SOUND)
      refused = fault;
  }
  if (refused != SR_RECORD_SOUND) {
    if (STPLog *log = getReceiveLog()) {
      log->logStart(this);
      log->printf(router_text::kRefusedRecord, desc.name, sr_record_fault_text(refused));
      log->logEnd(this);
    }
    refuseMessage(SRReceivedId(id), fields);
    return;
  }

  // Covers the trace and the handler. There is no return before the matching end, and an added one
  // would have to close the scope first.
  gen_log_scope_begin(gen_log_stack_scope, getReceiveStatName(id));
  if (STPLog *log = getReceiveLog()) trace_line(log, this, desc.name, desc.fields, count, values);
  kInvokers[id].call(this, fields);
  gen_log_scope_end(gen_log_stack_scope);
}

// Logs the values, then encodes them into a new message that the caller must delete. Unlike
// trace_line it calls logEnd without a logStart of its own; both callers run preSend first, and
// that order has to stay.
STPMessage *ServiceRouter_plugin_Impl::newLoggedMessage(SRSentIndex index, const STPMessageSpec *row,
                                                        const void *const *values) {
  const SRMessageDesc &desc = kServiceRouterSent[index];
  const int count = desc.fieldCount();
  // A row with this flag stays out of the send log even when a log is set.
  if (STPLog *log = getSendLog(); log && !(row->flags & STP_FLAG_NOT_LOGGED)) {
    sr_fields_trace(log, desc.fields, count, values);
    log->append("\n");
    log->logEnd(this);
  }
  // The id comes from the row and the layout from the descriptor. Both are picked by the same
  // index, so they have to describe the same message.
  STPMessage *message =
      getTransport()->newMessage(getLocalRN(), getRemoteRN(), STP_TYPE_BINARY, row->id, desc.packetFlags);
  // No tag base is given, so the fields go out under their descriptors' own tags; the tag map is
  // used on reading alone.
  for (int i = 0; i < count; ++i) sr_field_write(message, desc.fields[i], values[i]);
  return message;
}

void ServiceRouter_plugin_Impl::sendOneWay(SRSentIndex index, const void *const *values, bool sendNow,
                                           RetryHandler *rt, STPStatus *status) {
  // Declared first and so destroyed last: the condition below was given this endpoint and is gone
  // before the reference is released.
  Hold hold(this);
  STP_RetryCondition condition(this);
  const STPMessageSpec *row = getSendSpec(index);
  // The handler goes in by address, so preSend can put another in its place, and the calls below
  // use whatever it left. On a refusal no scope is open and no message exists, so there is nothing
  // to undo.
  if (!preSend(row, sendNow, &rt, &condition, status)) return;

  gen_log_scope_begin(gen_log_stack_scope, getSendStatName(index));
  STPTransport *transport = getTransport();
  STPMessage *message = newLoggedMessage(index, row, values);
  if (sendNow) {
    transport->sendMessage(message, rt, status);
  } else if (transport->enqueueMessage(message) == 0) {
    // Queueing takes no status argument, unlike sendMessage, so after an answer of 0 the
    // transport's own status is copied out for the caller.
    transport->getStatus()->copyTo(status);
  }
  gen_log_scope_end(gen_log_stack_scope);
  // The message still belongs to this function after sending as well as after queueing, so one
  // delete serves both paths.
  delete message;
  // A one-way message has no serial to wait for: failures show in the status.
  postSend(row, sendNow, rt, &condition, -1);
}

// Sends at once, waits for the response to that serial and decodes it into outputs in the order of
// the descriptor's reply fields. Without a reply the outputs are not touched, so a sender that
// must not hand back old values clears them before the call.
void ServiceRouter_plugin_Impl::sendRequest(SRSentIndex index, const void *const *values, void *const *outputs,
                                            RetryHandler *rt, STPStatus *status) {
  Hold hold(this);
  STP_RetryCondition condition(this);
  STPStatus own;
  // From here on status is never null; a caller that passed null just does not see the outcome.
  if (!status) status = &own;
  const STPMessageSpec *row = getSendSpec(index);
  const SRMessageDesc &desc = kServiceRouterSent[index];
  const int replies = desc.replyCount();
  if (!preSend(row, true, &rt, &condition, status)) return;

  gen_log_scope_begin(gen_log_stack_scope, getSendStatName(index));
  // The scope has to end exactly once. With a reply it ends before the reply is traced; after a
  // failed send or a wait without a reply it ends at the bottom.
  bool scopeOpen = true;
  STPTransport *transport = getTransport();
  STPMessage *message = newLoggedMessage(index, row, values);
  const int32_t serial = transport->sendMessage(message, rt, status);
  // The wait goes by serial alone, so the message can be released before it starts.
  delete message;
  if (postSend(row, true, rt, &condition, serial)) {
    // Raised for the wait alone and lowered whether or not a reply came, so the count stays
    // balanced.
    raisePendingOps();
    STPMessage *reply = transport->awaitResponse(serial, rt, &condition, status);
    lowerPendingOps();
    if (reply) {
      traceTraffic(false);
      // Each output must have the in-memory type of its reply field. For a text that is a char **
      // holding null or a hook-allocated text, because the reader frees the old one first.
      for (int i = 0; i < replies; ++i) sr_field_read(reply, desc.reply[i], getTagMap(), outputs[i]);
      gen_log_scope_end(gen_log_stack_scope);
      scopeOpen = false;
      if (STPLog *log = getReceiveLog())
        trace_line(log, this, desc.name, desc.reply, replies, const_cast<const void *const *>(outputs));
      delete reply;
    }
  }
  if (scopeOpen) gen_log_scope_end(gen_log_stack_scope);
}

// ---- the senders ----

void ServiceRouter_plugin_Impl::send_ConnectionAcceptedEvent(uint32_t serviceRN, uint32_t remoteRN, bool accept,
                                                             bool sendNow, RetryHandler *rt, STPStatus *status) {
  // The array is untyped, so the compiler checks neither order nor type: entry i must point to the
  // type that field i of the descriptor calls for. Pointing at the parameters is enough even for a
  // queued message, because they are encoded before sendOneWay returns.
  const void *v[] = {&serviceRN, &remoteRN, &accept};
  sendOneWay(SR_SEND_ConnectionAcceptedEvent, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_DebugPlugin(const char *plugin_name, bool do_debug, const char *debugger,
                                                 const char *debugger_opts, const SRStringList &debug_format,
                                                 bool sendNow, RetryHandler *rt, STPStatus *status) {
  // Texts go in as the address of the pointer, because the codec reads a char pointer through it.
  // The list is a reference, so its address is that of the record itself.
  const void *v[] = {&plugin_name, &do_debug, &debugger, &debugger_opts, &debug_format};
  sendOneWay(SR_SEND_DebugPlugin, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_DropServiceConnection(uint32_t localRN, uint32_t serviceRN, bool sendNow,
                                                           RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&localRN, &serviceRN};
  sendOneWay(SR_SEND_DropServiceConnection, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_DumpPluginLog(uint32_t plugin_id, const char *reason, bool trace,
                                                   const char *trace_filename, const char *history_dir,
                                                   uint64_t history_buf_size, bool sendNow, RetryHandler *rt,
                                                   STPStatus *status) {
  // The codec casts each pointer back by kind, so the widths must match: one byte for trace, four
  // for plugin_id, eight for history_buf_size. Changing a parameter's type means changing the
  // field's kind too.
  const void *v[] = {&plugin_id, &reason, &trace, &trace_filename, &history_dir, &history_buf_size};
  sendOneWay(SR_SEND_DumpPluginLog, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_LogMessageEvent(const char *message, bool sendNow, RetryHandler *rt,
                                                     STPStatus *status) {
  const void *v[] = {&message};
  sendOneWay(SR_SEND_LogMessageEvent, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_PersistentService(bool persistent, bool sendNow, RetryHandler *rt,
                                                       STPStatus *status) {
  const void *v[] = {&persistent};
  sendOneWay(SR_SEND_PersistentService, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RegisterServiceList(const SRStringList &name_list, bool sendNow, RetryHandler *rt,
                                                         STPStatus *status) {
  const void *v[] = {&name_list};
  sendOneWay(SR_SEND_RegisterServiceList, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_ReleaseRN(uint32_t rn, bool sendNow, RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&rn};
  sendOneWay(SR_SEND_ReleaseRN, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestLocation(bool sendNow, RetryHandler *rt, STPStatus *status) {
  // Null is enough for a message without fields, since the loops over the field count never look
  // at the array. A field added to the descriptor would need an array here.
  sendOneWay(SR_SEND_RequestLocation, nullptr, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestPluginConnect(const char *host, uint32_t port, uint32_t cookie,
                                                          bool sendNow, RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&host, &port, &cookie};
  sendOneWay(SR_SEND_RequestPluginConnect, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestPluginIdForService(uint32_t cookie, const char *serviceName,
                                                               const char *working_dir, bool startup_if_not_running,
                                                               bool sendNow, RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&cookie, &serviceName, &working_dir, &startup_if_not_running};
  sendOneWay(SR_SEND_RequestPluginIdForService, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestPluginLaunch(const SRStringList &argv, uint32_t cookie, bool client_start,
                                                         const char *working_dir, bool sendNow, RetryHandler *rt,
                                                         STPStatus *status) {
  const void *v[] = {&argv, &cookie, &client_start, &working_dir};
  sendOneWay(SR_SEND_RequestPluginLaunch, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestServiceConnection(const char *serviceName, uint32_t providingPluginID,
                                                              const SRStringList &name_value_pairs,
                                                              const char *working_dir, bool local_only,
                                                              uint32_t client_cookie, bool no_reuse, bool client_start,
                                                              bool direct_connect, uint32_t direct_connect_port,
                                                              bool sendNow, RetryHandler *rt, STPStatus *status) {
  // Read row by row: local_only is entry 4, client_cookie entry 5 and direct_connect_port entry 9.
  const void *v[] = {&serviceName, &providingPluginID, &name_value_pairs, &working_dir, &local_only,
                     &client_cookie, &no_reuse,         &client_start,     &direct_connect, &direct_connect_port};
  sendOneWay(SR_SEND_RequestServiceConnection, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestServiceRouterDisconnect(bool sendNow, RetryHandler *rt, STPStatus *status) {
  sendOneWay(SR_SEND_RequestServiceRouterDisconnect, nullptr, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_RequestValueOfNameOnPlugin(uint32_t plugin_id, const char *name, bool sendNow,
                                                                RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&plugin_id, &name};
  sendOneWay(SR_SEND_RequestValueOfNameOnPlugin, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_ReserveRNBlock(uint32_t count, bool sendNow, RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&count};
  sendOneWay(SR_SEND_ReserveRNBlock, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_SetEnvironmentVariable(const char *variable, const char *value, bool sendNow,
                                                            RetryHandler *rt, STPStatus *status) {
  // In the send log both texts pass through sr_fields_trace, which decides for each field whether
  // it is shown or hidden.
  const void *v[] = {&variable, &value};
  sendOneWay(SR_SEND_SetEnvironmentVariable, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_SetWorkingDir(const char *working_dir, bool sendNow, RetryHandler *rt,
                                                   STPStatus *status) {
  const void *v[] = {&working_dir};
  sendOneWay(SR_SEND_SetWorkingDir, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_ShutdownNow(const char *shutdown_message, bool sendNow, RetryHandler *rt,
                                                 STPStatus *status) {
  const void *v[] = {&shutdown_message};
  sendOneWay(SR_SEND_ShutdownNow, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_StartPluginEvent(uint32_t cookie, bool success, const char *error_message,
                                                      bool sendNow, RetryHandler *rt, STPStatus *status) {
  const void *v[] = {&cookie, &success, &error_message};
  sendOneWay(SR_SEND_StartPluginEvent, v, sendNow, rt, status);
}
void ServiceRouter_plugin_Impl::send_ValueOfNameOnPluginResponseEvent(uint32_t requesting_plugin_id, uint32_t plugin_id,
                                                                      const char *name, const char *value, bool sendNow,
                                                                      RetryHandler *rt, STPStatus *status) {
  // The first two entries have the same type, so swapping them would still compile and would
  // exchange the two plugin ids in the message.
  const void *v[] = {&requesting_plugin_id, &plugin_id, &name, &value};
  sendOneWay(SR_SEND_ValueOfNameOnPluginResponseEvent, v, sendNow, rt, status);
}

void ServiceRouter_plugin_Impl::send_GetConnectedPluginInfo(ConnectedPluginInfoList *plugin_info, RetryHandler *rt,
                                                            STPStatus *status) {
  // The record goes in by its own address. It is not cleared here, so without a reply it keeps
  // what it held before the call.
  void *out[] = {plugin_info};
  sendRequest(SR_SEND_GetConnectedPluginInfo, nullptr, out, rt, status);
}
void ServiceRouter_plugin_Impl::send_GetEnvironmentVariable(const char *variable, char **value, RetryHandler *rt,
                                                            STPStatus *status) {
  *value = nullptr;
  const void *v[] = {&variable};
  // The parameter is already the char ** that the reader needs, so it goes in without another
  // address. It had to be null by now, because the reader frees what it finds there. The text
  // received belongs to the caller and is released through the free hook.
  void *out[] = {value};
  sendRequest(SR_SEND_GetEnvironmentVariable, v, out, rt, status);
}
void ServiceRouter_plugin_Impl::send_NumPersistentServices(uint32_t *num_persistent, uint32_t *num_total,
                                                           RetryHandler *rt, STPStatus *status) {
  *num_persistent = 0;
  *num_total = 0;
  // The order is that of the reply fields. Both counts were set to 0 above, so after a failed
  // request they read 0 and the status alone tells this from a true zero.
  void *out[] = {num_persistent, num_total};
  sendRequest(SR_SEND_NumPersistentServices, nullptr, out, rt, status);
}

// Ignores both texts and answers 0 whatever they are, null included.
int logDumpHook(const char *, const char *) { return 0; }
