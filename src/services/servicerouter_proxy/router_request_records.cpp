/*
 * Copies the texts of a router's answer into a record and frees them with it, so the record does
 * not depend on the message it came from.
 */
#include "services/servicerouter_proxy/router_request_records.h"

#include "shared/gen_mem.h"
#include "shared/gen_string.h"

ConnectionReply::ConnectionReply(const char *serviceName, uint32_t localRN, bool wasFound, bool is_shared_object,
                                 bool wasAccepted, uint32_t serviceRN, uint32_t plugin_id, uint32_t plugin_pid,
                                 const char *shared_object_name, uint32_t client_cookie, const char *error_msg)
    : serviceName(gen_strdup(serviceName)),
      localRN(localRN),
      wasFound(wasFound),
      is_shared_object(is_shared_object),
      wasAccepted(wasAccepted),
      serviceRN(serviceRN),
      plugin_id(plugin_id),
      plugin_pid(plugin_pid),
      shared_object_name(gen_strdup(shared_object_name)),
      client_cookie(client_cookie),
      error_msg(gen_strdup(error_msg)) {}

// Whoever takes a record must be done with its texts, or have copied them, before deleting it.
ConnectionReply::~ConnectionReply() {
  gen_free(serviceName);
  gen_free(shared_object_name);
  gen_free(error_msg);
}

bool ConnectionReply::answers(const char *name, uint32_t cookie) const {
  // The cookie tells apart two requests for the same service. The null tests come first so that a
  // reply without a name answers no request, not even one whose name is null too.
  return client_cookie == cookie && serviceName && name && gen_strcmp_null(serviceName, name) == 0;
}

PluginIdForServiceReply::PluginIdForServiceReply(const char *serviceName, int32_t pluginId, bool found)
    : serviceName(gen_strdup(serviceName)), pluginId(pluginId), found(found) {}

PluginIdForServiceReply::~PluginIdForServiceReply() { gen_free(serviceName); }
