// The router proxy's record of one service connection (requested by this
// process or served by one of its factories), and the retry handler that
// gives up on a wait once that connection is down.
#pragma once

#include <cstdint>

#include "shared/stp_transport/stp_retryhandler.h"

class DirectConnect_STPSocketListener;
class SharedObjectConnection;
class STPSpecClass;
class ServiceRouter_Proxy;

class ServiceConnection {
 public:
  // Takes a reference on the endpoint, takes over the caller's reference
  // on the direct listener (both may be null), and owns the shared-object
  // connection.
  ServiceConnection(STPSpecClass *spec_class, bool is_shared_object, int32_t plugin_id, bool is_served,
                    SharedObjectConnection *shared_object_connection, DirectConnect_STPSocketListener *direct_listener);
  // Releases the endpoint, deletes the shared-object connection, closes
  // the direct listener's transport and drops the listener.
  ~ServiceConnection();
  ServiceConnection(const ServiceConnection &) = delete;
  ServiceConnection &operator=(const ServiceConnection &) = delete;

  STPSpecClass *getSpecClass() const { return specClass; }
  // The peer's plugin id; -1 for a service in a shared library.
  int32_t getPluginId() const { return pluginId; }
  bool isSharedObject() const { return sharedObject; }
  // Served by a factory of this process (incoming), not requested by it.
  bool isServed() const { return served; }
  SharedObjectConnection *getSharedObjectConnection() const { return sharedObjectConnection; }
  DirectConnect_STPSocketListener *getDirectListener() const { return directListener; }

 private:
  STPSpecClass *specClass;
  int32_t pluginId;
  bool sharedObject;
  bool served;
  SharedObjectConnection *sharedObjectConnection;
  DirectConnect_STPSocketListener *directListener;
};

namespace router_text_connection {
constexpr char kRetryLogName[] = "retryOp";
constexpr char kConnectionDown[] = "bool ServiceConnRetryHandler::retryOp(): Connection down";
}  // namespace router_text_connection

// Waits on one connection: a time limit in milliseconds (for a positive
// timeout), and no further step once the watched connection is down.
class ServiceConnRetryHandler : public STPRetryHandler {
 public:
  ServiceConnRetryHandler(STPSpecClass *spec_class, int timeout_ms, STPTransport *transport);
  // On the proxy's router transport.
  ServiceConnRetryHandler(STPSpecClass *spec_class, int timeout_ms, ServiceRouter_Proxy *proxy);
  ~ServiceConnRetryHandler() override {}

  bool retryOp() override;
  bool unusedQuery() override { return false; }

  // The limit code that makes timeout_ms a time limit.
  static int limitCode(int timeout_ms) { return timeout_ms + 1000000; }

 private:
  STPSpecClass *specClass;
};
