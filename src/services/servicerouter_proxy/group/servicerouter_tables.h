// The ServiceRouter message group as data: its identity, the field-name
// table whose positions are the field tags, the 14 messages the plugin side
// receives and the 24 it sends, each with its format string and its fields.
// Names are in byte order; a message's position is its id before
// negotiation. The plugin endpoint and the router double both run on these.
#pragma once

#include <cstdint>

constexpr const char *SERVICEROUTER_GROUP_NAME = "ServiceRouter";
constexpr const char *SERVICEROUTER_ROLE = "plugin";
constexpr const char *SERVICEROUTER_VSTAMP = "1";
constexpr uint32_t SERVICEROUTER_FLAGS = 0;

enum SRTag : int32_t {
  SR_TAG__exec = 0,
  SR_TAG__onSameHostAsCaller = 1,
  SR_TAG__persistent = 2,
  SR_TAG__pid = 3,
  SR_TAG__pluginID = 4,
  SR_TAG_accept = 5,
  SR_TAG_args = 6,
  SR_TAG_argv = 7,
  SR_TAG_client_cookie = 8,
  SR_TAG_client_start = 9,
  SR_TAG_cookie = 10,
  SR_TAG_count = 11,
  SR_TAG_data = 12,
  SR_TAG_debug_format = 13,
  SR_TAG_debugger = 14,
  SR_TAG_debugger_opts = 15,
  SR_TAG_direct_connect = 16,
  SR_TAG_direct_connect_addr = 17,
  SR_TAG_direct_connect_port = 18,
  SR_TAG_do_debug = 19,
  SR_TAG_envs = 20,
  SR_TAG_error_message = 21,
  SR_TAG_error_msg = 22,
  SR_TAG_errors = 23,
  SR_TAG_found = 24,
  SR_TAG_history_buf_size = 25,
  SR_TAG_history_dir = 26,
  SR_TAG_host = 27,
  SR_TAG_hostname = 28,
  SR_TAG_is_shared_object = 29,
  SR_TAG_localRN = 30,
  SR_TAG_local_only = 31,
  SR_TAG_log_full_message = 32,
  SR_TAG_message = 33,
  SR_TAG_my_plugin_id = 34,
  SR_TAG_name = 35,
  SR_TAG_name_list = 36,
  SR_TAG_name_value_pairs = 37,
  SR_TAG_no_reuse = 38,
  SR_TAG_num_persistent = 39,
  SR_TAG_num_total = 40,
  SR_TAG_persistent = 41,
  SR_TAG_pluginID = 42,
  SR_TAG_plugin_id = 43,
  SR_TAG_plugin_info = 44,
  SR_TAG_plugin_name = 45,
  SR_TAG_plugin_pid = 46,
  SR_TAG_port = 47,
  SR_TAG_providingPluginID = 48,
  SR_TAG_reason = 49,
  SR_TAG_remoteRN = 50,
  SR_TAG_requesting_plugin_id = 51,
  SR_TAG_requesting_plugin_pid = 52,
  SR_TAG_rn = 53,
  SR_TAG_rn_list = 54,
  SR_TAG_serviceName = 55,
  SR_TAG_serviceRN = 56,
  SR_TAG_service_name = 57,
  SR_TAG_shared_object_name = 58,
  SR_TAG_shutdown_message = 59,
  SR_TAG_startup_if_not_running = 60,
  SR_TAG_success = 61,
  SR_TAG_trace = 62,
  SR_TAG_trace_filename = 63,
  SR_TAG_value = 64,
  SR_TAG_variable = 65,
  SR_TAG_wasAccepted = 66,
  SR_TAG_wasFound = 67,
  SR_TAG_working_dir = 68,
  SR_TAG_COUNT
};

enum SRReceivedId : int32_t {
  SR_RECV_ConnectionDroppedEvent,
  SR_RECV_ConnectionReplyEvent,
  SR_RECV_ConnectionRequestedEvent,
  SR_RECV_ForwardedRequestValueOfNameOnPlugin,
  SR_RECV_LocationEvent,
  SR_RECV_PluginConnectedEvent,
  SR_RECV_PluginId,
  SR_RECV_PluginIdForServiceReplyEvent,
  SR_RECV_RNBlockReservedEvent,
  SR_RECV_RequestLogDump,
  SR_RECV_ShutdownNowEvent,
  SR_RECV_StartLogging,
  SR_RECV_StartPlugin,
  SR_RECV_ValueOfNameOnPluginEvent,
  SR_RECV_COUNT
};

enum SRSentIndex : int32_t {
  SR_SEND_ConnectionAcceptedEvent,
  SR_SEND_DebugPlugin,
  SR_SEND_DropServiceConnection,
  SR_SEND_DumpPluginLog,
  SR_SEND_GetConnectedPluginInfo,
  SR_SEND_GetEnvironmentVariable,
  SR_SEND_LogMessageEvent,
  SR_SEND_NumPersistentServices,
  SR_SEND_PersistentService,
  SR_SEND_RegisterServiceList,
  SR_SEND_ReleaseRN,
  SR_SEND_RequestLocation,
  SR_SEND_RequestPluginConnect,
  SR_SEND_RequestPluginIdForService,
  SR_SEND_RequestPluginLaunch,
  SR_SEND_RequestServiceConnection,
  SR_SEND_RequestServiceRouterDisconnect,
  SR_SEND_RequestValueOfNameOnPlugin,
  SR_SEND_ReserveRNBlock,
  SR_SEND_SetEnvironmentVariable,
  SR_SEND_SetWorkingDir,
  SR_SEND_ShutdownNow,
  SR_SEND_StartPluginEvent,
  SR_SEND_ValueOfNameOnPluginResponseEvent,
  SR_SEND_COUNT
};

// How a field lives in memory and on the wire.
enum SRFieldKind : uint8_t {
  SRF_U1,          // %u1%: bool, one byte, nonzero is true
  SRF_U4,          // %u4%: uint32_t
  SRF_U8,          // %u8%: uint64_t
  SRF_STR,         // %str%: char * or null
  SRF_FN,          // %fn%: a file name, sent in its absolute form
  SRF_STRLIST,     // SRStringList
  SRF_U32ARRAY,    // SRUInt32Array
  SRF_PLUGININFO,  // ConnectedPluginInfoList
};

struct SRFieldDesc {
  const char *name;
  SRTag tag;
  SRFieldKind kind;
};

constexpr int SR_MAX_FIELDS = 11;
constexpr int SR_MAX_REPLY_FIELDS = 2;

struct SRMessageDesc {
  const char *name;
  const char *format;
  uint32_t rowFlags;     // travels in negotiation
  uint32_t packetFlags;  // the header flags a sender writes
  SRFieldDesc fields[SR_MAX_FIELDS];
  SRFieldDesc reply[SR_MAX_REPLY_FIELDS];

  constexpr int fieldCount() const {
    int n = 0;
    while (n < SR_MAX_FIELDS && fields[n].name) ++n;
    return n;
  }
  constexpr int replyCount() const {
    int n = 0;
    while (n < SR_MAX_REPLY_FIELDS && reply[n].name) ++n;
    return n;
  }
};

extern const char *const kServiceRouterTagNames[SR_TAG_COUNT];
extern const SRMessageDesc kServiceRouterReceived[SR_RECV_COUNT];
extern const SRMessageDesc kServiceRouterSent[SR_SEND_COUNT];
