/*
 * Ties the parts of a connection to the lifetime of one record, and lets a waiting operation stop
 * early when its endpoint goes down. The record's destructor gives back the endpoint reference,
 * the shared-object connection and the direct listener. The retry handler looks at the endpoint
 * first and leaves the time limit to its base class.
 */
#include "services/servicerouter_proxy/connections/service_connection.h"

#include "services/servicerouter_proxy/connections/direct_connect_listener.h"
#include "services/servicerouter_proxy/hosting/shared_object_connection.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_log.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

ServiceConnection::ServiceConnection(STPSpecClass *spec_class, bool is_shared_object, int32_t plugin_id,
                                     bool is_served, SharedObjectConnection *shared_object_connection,
                                     DirectConnect_STPSocketListener *direct_listener)
    : specClass(spec_class),
      pluginId(plugin_id),
      sharedObject(is_shared_object),
      served(is_served),
      sharedObjectConnection(shared_object_connection),
      directListener(direct_listener) {
  if (specClass) specClass->addRef();
}

ServiceConnection::~ServiceConnection() {
  if (specClass) specClass->release();
  delete sharedObjectConnection;
  if (directListener) {
    // Closed explicitly, since dropping one reference would not end the connection while others
    // still hold the listener. It comes before the release because the transport is reached
    // through the listener.
    if (STPTransport *transport = directListener->getTransport()) transport->close(nullptr);
    directListener->release();
  }
}

ServiceConnRetryHandler::ServiceConnRetryHandler(STPSpecClass *spec_class, int timeout_ms, STPTransport *transport)
    : STPRetryHandler(transport, limitCode(timeout_ms)), specClass(spec_class) {}

ServiceConnRetryHandler::ServiceConnRetryHandler(STPSpecClass *spec_class, int timeout_ms, ServiceRouter_Proxy *proxy)
    : ServiceConnRetryHandler(spec_class, timeout_ms, proxy ? proxy->getRouterTransport() : nullptr) {}

bool ServiceConnRetryHandler::retryOp() {
  // A null endpoint skips this check and leaves only the base handler's limit.
  if (specClass && specClass->isConnectionDown()) {
    gen_log_string(router_text_connection::kRetryLogName, router_text_connection::kConnectionDown);
    return false;
  }
  return STPRetryHandler::retryOp();
}
