// The echo group of the router client's tests and benchmark: a service
// that answers every request with answer 42, the factory that makes it
// (counting the connections it is told of, and keeping the trace id of
// the last), and the client side.
#pragma once

#include <cstdint>

#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_specclass.h"

class EchoService : public STPSpecClass {
 public:
  EchoService(STPTransport *transport, int32_t localRN, int32_t remoteRN) {
    setGroup("Echo", "server", "1", 0);
    setTransport(transport, localRN, remoteRN, 0);
  }
  int32_t getDefaultLocalRN() override { return 2; }
  int32_t getDefaultRemoteRN() override { return 1; }
  void handleAsciiMessage(STPMessage *, STPMessage *reply, int32_t) override {
    if (reply) reply->putAsciiHex32("answer", 42);
  }
};

class EchoFactory : public ServiceFactory {
 public:
  explicit EchoFactory(const char *name = "echo") : ServiceFactory(name, -1, true) {}
  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override {
    return new EchoService(transport, localRN, remoteRN);
  }
  void serviceConnected(STPSpecClass *service) override {
    ++connected;
    lastTraceId = service->getTraceId();
    ServiceFactory::serviceConnected(service);
  }
  int connected = 0;
  uint32_t lastTraceId = 0;
};

class EchoClient : public STPSpecClass {
 public:
  EchoClient() { setGroup("Echo", "client", "1", 0); }
  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
};
