// What the router's answers to this process's requests leave behind until
// the waiting request takes them: one record per answer, every text copied.
#pragma once

#include <cstdint>

// One ConnectionReplyEvent: the answer to a connection request.
struct ConnectionReply {
  ConnectionReply(const char *serviceName, uint32_t localRN, bool wasFound, bool is_shared_object, bool wasAccepted,
                  uint32_t serviceRN, uint32_t plugin_id, uint32_t plugin_pid, const char *shared_object_name,
                  uint32_t client_cookie, const char *error_msg);
  ~ConnectionReply();
  ConnectionReply(const ConnectionReply &) = delete;
  ConnectionReply &operator=(const ConnectionReply &) = delete;

  // The reply to the request of this service name and cookie.
  bool answers(const char *name, uint32_t cookie) const;

  char *serviceName;
  uint32_t localRN;
  bool wasFound;
  bool is_shared_object;
  bool wasAccepted;
  uint32_t serviceRN;
  uint32_t plugin_id;
  uint32_t plugin_pid;
  char *shared_object_name;
  uint32_t client_cookie;
  char *error_msg;
};

// The answer to a request for the plugin that serves a service.
struct PluginIdForServiceReply {
  PluginIdForServiceReply(const char *serviceName, int32_t pluginId, bool found);
  ~PluginIdForServiceReply();
  PluginIdForServiceReply(const PluginIdForServiceReply &) = delete;
  PluginIdForServiceReply &operator=(const PluginIdForServiceReply &) = delete;

  char *serviceName;
  int32_t pluginId;
  bool found;
};

// The answer to a plugin launch or connect: the plugin's id and the errors
// text (a heap string that the one who takes the record frees).
struct PluginConnectResult {
  int32_t pluginId;
  char *errors;
};
