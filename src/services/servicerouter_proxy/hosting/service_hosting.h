// The hosting of shared-object services: the table behind the four service
// entry points. It creates each hosted service on an in-process transport
// bound to the host's buffer words, hands out its id, finds it again for
// negotiation and idle calls, and tears it down at shut-down.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/eventloop/ut_idle_listeners.h"
#include "shared/libcxxutil/ut_splaymap.h"
#include "shared/stp_transport/stp_transport.h"

class STPSpecClass;

// The host's drive callback, called with the host's id for the connection.
typedef void (*HostDriveCallback)(int32_t argument);

// A pseudo-socket in the library's own event loop: on every pass it lets the
// host run (its drive callback) and then reads what the host has queued, so
// a host that only acts inside its drive callback can answer while the
// library waits. Holds one reference on the transport.
class HostFuncListener : public SocketListener {
 public:
  HostFuncListener(HostDriveCallback drive, int32_t driveArg, STPTransport *transport);
  ~HostFuncListener() override;
  HostFuncListener(const HostFuncListener &) = delete;
  HostFuncListener &operator=(const HostFuncListener &) = delete;

  bool hasRealSocket() override { return false; }
  int getSocket() override { return -1; }
  bool wantsRead() override { return true; }
  bool wantsWrite() override { return false; }
  bool hasPendingWork() override { return false; }
  bool isClosed() override { return false; }
  void handleRead() override;
  void handleWrite() override {}
  void handlePendingWork() override {}
  void handleClosed() override {}

 private:
  HostDriveCallback _driveCallback;
  int32_t _driveArg;
  STPTransport *_transport;
};

// One hosted service: the service object (one reference held), its host
// listener (owned) and the host's drive callback.
class HostedService {
 public:
  HostedService(STPSpecClass *service, HostFuncListener *listener, HostDriveCallback drive, int32_t driveArg);
  ~HostedService();
  HostedService(const HostedService &) = delete;
  HostedService &operator=(const HostedService &) = delete;

  STPSpecClass *getService() const { return _service; }
  HostDriveCallback getDriveCallback() const { return _driveCallback; }
  int32_t getDriveArg() const { return _driveArg; }
  void callDrive();

 private:
  STPSpecClass *_service;
  HostFuncListener *_listener;
  HostDriveCallback _driveCallback;
  int32_t _driveArg;
};

// Where a new service's words and callbacks come from and go to: the first
// fifteen arguments of initializeService.
struct ServiceHostArgs {
  const char *serviceName;
  // The host's output words and notify callback.
  int32_t *hostReadOffset;
  int32_t *hostLength;
  int32_t *hostCapacity;
  char **hostBuffer;
  STPHostCallback hostNotify;
  int32_t hostNotifyArg;
  // Places that receive the library's output words, its input-ready
  // callback and its transport's registry id.
  int32_t **libReadOffset;
  int32_t **libLength;
  int32_t **libCapacity;
  char ***libBuffer;
  STPHostCallback *libNotify;
  int32_t *libNotifyArg;
  HostDriveCallback drive;
  int32_t driveArg;
};

class ServiceHostTable {
 public:
  ServiceHostTable() = default;
  ~ServiceHostTable();
  ServiceHostTable(const ServiceHostTable &) = delete;
  ServiceHostTable &operator=(const ServiceHostTable &) = delete;

  // The new service's id (1, 2, ... while the table lives), or -1. A failed
  // creation consumes no id and leaves nothing behind.
  int32_t createService(const ServiceHostArgs &args);
  // False when the id names no service.
  bool destroyService(int32_t id);
  int32_t count() const { return _services.count(); }
  int32_t lastId() const { return _nextId; }
  STPSpecClass *findService(int32_t id);
  STPTransport *findTransport(int32_t id);
  // Negotiates the service with the host: 1 when it is negotiated, 0 when it
  // is not or the id names no service.
  int32_t negotiate(int32_t id);
  // Reads the host's output when it has some, then calls the host's drive
  // callback when the reply or other output is waiting for it.
  void driveIdle(int32_t id);

  // Initial size of a hosted transport's buffers.
  static constexpr int32_t kTransportBufferSize = 0x8000;
  // Route numbers of the hosted side of an in-process pair.
  static constexpr int32_t kServiceLocalRN = 2;
  static constexpr int32_t kServiceRemoteRN = 1;

 private:
  HostedService *find(int32_t id);

  int32_t _nextId = 0;
  UTSplayMap<int32_t, HostedService *> _services;
};
