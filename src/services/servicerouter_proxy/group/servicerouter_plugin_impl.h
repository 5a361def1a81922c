// ServiceRouter_plugin_Impl: the plugin side of the ServiceRouter message
// group. It installs the group's tables into its endpoint, decodes each
// event the router sends into a call of its handler (pure here, implemented
// by the router proxy), and offers one sender per message the plugin sends.
#pragma once

#include <cstdint>

#include "services/servicerouter_proxy/group/servicerouter_records.h"
#include "services/servicerouter_proxy/group/servicerouter_tables.h"
#include "shared/stp_transport/stp_specclass.h"

class RetryHandler;
struct SRFieldValue;
struct STPStatus;

class ServiceRouter_plugin_Impl : public STPSpecClass {
 public:
  ServiceRouter_plugin_Impl();
  ~ServiceRouter_plugin_Impl() override;

  void connectionDown() override {}
  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
  // The event dispatcher.
  void handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t id) override;

  // Event handlers, in slot order. Strings and records belong to the
  // dispatcher and live until the handler returns.
  virtual void msg_RequestLogDump(const char *reason, bool trace, const char *trace_filename,
                                  const char *history_dir, uint64_t history_buf_size) = 0;
  virtual void msg_LocationEvent(const char *hostname, uint32_t port) = 0;
  virtual void msg_PluginId(uint32_t plugin_id) = 0;
  virtual void msg_ConnectionRequestedEvent(uint32_t requesting_plugin_id, uint32_t requesting_plugin_pid,
                                            uint32_t serviceRN, uint32_t remoteRN,
                                            const SRStringList &name_value_pairs, bool direct_connect,
                                            uint32_t direct_connect_port, const char *direct_connect_addr) = 0;
  virtual void msg_ConnectionDroppedEvent(uint32_t serviceRN, uint32_t remoteRN) = 0;
  virtual void msg_ConnectionReplyEvent(const char *serviceName, uint32_t localRN, bool wasFound,
                                        bool is_shared_object, bool wasAccepted, uint32_t serviceRN,
                                        uint32_t plugin_id, uint32_t plugin_pid, const char *shared_object_name,
                                        uint32_t client_cookie, const char *error_msg) = 0;
  virtual void msg_PluginIdForServiceReplyEvent(uint32_t cookie, const char *service_name, uint32_t plugin_id,
                                                bool found) = 0;
  virtual void msg_RNBlockReservedEvent(const SRUInt32Array &rn_list) = 0;
  virtual void msg_PluginConnectedEvent(uint32_t cookie, uint32_t pluginID, const char *errors) = 0;
  virtual void msg_ForwardedRequestValueOfNameOnPlugin(uint32_t requesting_plugin_id, uint32_t my_plugin_id,
                                                       const char *name) = 0;
  virtual void msg_ValueOfNameOnPluginEvent(uint32_t plugin_id, const char *name, const char *value) = 0;
  virtual void msg_StartPlugin(const SRStringList &args, uint32_t cookie, const char *working_dir,
                               const SRStringList &envs) = 0;
  virtual void msg_StartLogging(bool log_full_message) = 0;
  virtual void msg_ShutdownNowEvent(const char *shutdown_message) = 0;
  // A received message whose records were refused: its handler does not
  // run. The fields that did decode (numbers, texts) are in fields, in the
  // message's order; the refused records are empty. Nothing here.
  virtual void refuseMessage(SRReceivedId id, const SRFieldValue *fields);

  // One-way senders: the fields, then send-now (false: only queued), the
  // retry handler (null: the endpoint's own) and the status (null: none).
  // Records stay the caller's.
  void send_ConnectionAcceptedEvent(uint32_t serviceRN, uint32_t remoteRN, bool accept, bool sendNow,
                                    RetryHandler *rt, STPStatus *status);
  void send_DebugPlugin(const char *plugin_name, bool do_debug, const char *debugger, const char *debugger_opts,
                        const SRStringList &debug_format, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_DropServiceConnection(uint32_t localRN, uint32_t serviceRN, bool sendNow, RetryHandler *rt,
                                  STPStatus *status);
  void send_DumpPluginLog(uint32_t plugin_id, const char *reason, bool trace, const char *trace_filename,
                          const char *history_dir, uint64_t history_buf_size, bool sendNow, RetryHandler *rt,
                          STPStatus *status);
  void send_LogMessageEvent(const char *message, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_PersistentService(bool persistent, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_RegisterServiceList(const SRStringList &name_list, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_ReleaseRN(uint32_t rn, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_RequestLocation(bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_RequestPluginConnect(const char *host, uint32_t port, uint32_t cookie, bool sendNow, RetryHandler *rt,
                                 STPStatus *status);
  void send_RequestPluginIdForService(uint32_t cookie, const char *serviceName, const char *working_dir,
                                      bool startup_if_not_running, bool sendNow, RetryHandler *rt,
                                      STPStatus *status);
  void send_RequestPluginLaunch(const SRStringList &argv, uint32_t cookie, bool client_start,
                                const char *working_dir, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_RequestServiceConnection(const char *serviceName, uint32_t providingPluginID,
                                     const SRStringList &name_value_pairs, const char *working_dir, bool local_only,
                                     uint32_t client_cookie, bool no_reuse, bool client_start, bool direct_connect,
                                     uint32_t direct_connect_port, bool sendNow, RetryHandler *rt,
                                     STPStatus *status);
  void send_RequestServiceRouterDisconnect(bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_RequestValueOfNameOnPlugin(uint32_t plugin_id, const char *name, bool sendNow, RetryHandler *rt,
                                       STPStatus *status);
  void send_ReserveRNBlock(uint32_t count, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_SetEnvironmentVariable(const char *variable, const char *value, bool sendNow, RetryHandler *rt,
                                   STPStatus *status);
  void send_SetWorkingDir(const char *working_dir, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_ShutdownNow(const char *shutdown_message, bool sendNow, RetryHandler *rt, STPStatus *status);
  void send_StartPluginEvent(uint32_t cookie, bool success, const char *error_message, bool sendNow,
                             RetryHandler *rt, STPStatus *status);
  void send_ValueOfNameOnPluginResponseEvent(uint32_t requesting_plugin_id, uint32_t plugin_id, const char *name,
                                             const char *value, bool sendNow, RetryHandler *rt, STPStatus *status);

  // Request senders: always sent at once, then the reply is awaited. The
  // outputs are preset (0, null; the list is left as given) and keep that
  // value when no reply comes. The caller frees the returned value.
  void send_GetConnectedPluginInfo(ConnectedPluginInfoList *plugin_info, RetryHandler *rt, STPStatus *status);
  void send_GetEnvironmentVariable(const char *variable, char **value, RetryHandler *rt, STPStatus *status);
  void send_NumPersistentServices(uint32_t *num_persistent, uint32_t *num_total, RetryHandler *rt,
                                  STPStatus *status);

  // The one form of every sender, driven by the message's row: values point
  // to the request fields in the row's order, outputs (requests only) to
  // the reply fields.
  void sendOneWay(SRSentIndex index, const void *const *values, bool sendNow, RetryHandler *rt, STPStatus *status);
  void sendRequest(SRSentIndex index, const void *const *values, void *const *outputs, RetryHandler *rt,
                   STPStatus *status);

 protected:
  // As before any negotiation, for a new router: its negotiation is awaited
  // and no field tag of the last one stays in use (the message ids are all
  // rewritten by the next negotiation, before which nothing is sent).
  void forgetPeer();

 private:
  // The send-log line of a message and the message itself with its request
  // fields written; the caller sends and deletes it.
  STPMessage *newLoggedMessage(SRSentIndex index, const STPMessageSpec *row, const void *const *values);
};

// Restores one byte on every way out of a scope: the proxy guards its
// re-entry flag of connect-or-launch with one.
class ByteRestoreGuard {
 public:
  ByteRestoreGuard(uint8_t *address, uint8_t value) : _address(address), _saved(0) {
    if (_address) {
      _saved = *_address;
      *_address = value;
    }
  }
  ~ByteRestoreGuard() {
    if (_address) *_address = _saved;
  }
  ByteRestoreGuard(const ByteRestoreGuard &) = delete;
  ByteRestoreGuard &operator=(const ByteRestoreGuard &) = delete;

 private:
  uint8_t *_address;
  uint8_t _saved;
};

// The process's log-dump hook; a program that keeps trace histories would
// dump them here. Does nothing and answers 0.
int logDumpHook(const char *reason, const char *traceFileName);
