// FlashDriver_Server: the hand-written server of the FlashDriver group that
// every flash driver of this library derives from, with the process-wide
// current server through which the flash algorithms reach their host, and a
// factory that hands service creation to another object.
#pragma once

#include <cstdint>

#include "services/flash/flashdriver/flashdriver_server_impl.h"
#include "services/servicerouter_proxy/hosting/service_factory.h"

class IdleConnRetryHandler;
struct STPStatus;

// The library runs as a service that a host loads; it picks the service name.
constexpr bool isSharedObject = true;

class FlashDriver_Server : public FlashDriver_server_Impl {
 public:
  // Route numbers of 0 take the group's defaults (local 2, remote 1).
  FlashDriver_Server(STPTransport *transport, int32_t localRN, int32_t remoteRN);
  ~FlashDriver_Server() override;

  void connectionDown() override {}

  // A bounded wait that drives the host through the event loop (10000 ms,
  // 500 ms per pass) and its status record. Host calls do not wait under it:
  // they take the endpoint's own unbounded handler, because an agent run may
  // legitimately take longer than its limit.
  IdleConnRetryHandler *getIdleRetryHandler() const { return _retryHandler; }
  STPStatus *getStatus() const { return _status; }

  static constexpr int kIdleRetryLimitMs = 10000;
  static constexpr int kIdleRetryWaitMs = 500;

 private:
  IdleConnRetryHandler *_retryHandler;
  STPStatus *_status;
};

// The server whose connection the plain host-call functions use: set by a
// request handler that calls the host, for its own duration only (it puts
// back the previous value, so nested handling leaves the outer one in place).
extern FlashDriver_Server *currentFlashServer;

// Installs a server as currentFlashServer for one scope.
class CurrentFlashServerScope {
 public:
  explicit CurrentFlashServerScope(FlashDriver_Server *server) : _saved(currentFlashServer) {
    currentFlashServer = server;
  }
  ~CurrentFlashServerScope() { currentFlashServer = _saved; }
  CurrentFlashServerScope(const CurrentFlashServerScope &) = delete;
  CurrentFlashServerScope &operator=(const CurrentFlashServerScope &) = delete;

 private:
  FlashDriver_Server *_saved;
};

// What a FlashDriver_ServiceFactory hands its creations to.
class FlashDriverServiceCreator {
 public:
  virtual ~FlashDriverServiceCreator() {}
  virtual STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) = 0;
};

// An unlimited, registered factory whose services another object makes.
class FlashDriver_ServiceFactory : public ServiceFactory {
 public:
  FlashDriver_ServiceFactory(FlashDriverServiceCreator *delegate, const char *name);
  ~FlashDriver_ServiceFactory() override {}

  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override;

 private:
  FlashDriverServiceCreator *_delegate;
};
