// A double of the service router for the router client's tests. It speaks
// the router's side of the ServiceRouter group over the project's own
// transport: negotiates first (with one of three profiles), answers the
// registration sequence and the requests, records every message it gets,
// and fails on demand. It runs in a process of its own (router_double_main)
// so that it is served while the code under test blocks in its waits; its
// class also works on an in-memory pair for single-threaded tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/group/servicerouter_tables.h"
#include "shared/stp_transport/stp_specclass.h"

enum RouterProfile {
  ROUTER_PROFILE_IDENTITY,  // the same field names and messages as the plugin
  ROUTER_PROFILE_SHIFTED,   // one extra field name first: every tag differs by one
  ROUTER_PROFILE_MISSING,   // lacks NumPersistentServices and PersistentService
  // One extra field name and one extra message first: every tag and every
  // message id differs by one from the plugin's own.
  ROUTER_PROFILE_RENUMBERED,
};

enum RouterFault {
  ROUTER_FAULT_NONE,
  ROUTER_FAULT_CLOSE,   // closes the connection instead of sending the plugin id
  ROUTER_FAULT_SILENT,  // never sends the plugin id
  ROUTER_FAULT_HEADER,  // sends a packet header of an invalid length first
  ROUTER_FAULT_COUNTS,  // reserves route numbers in a record whose counts disagree
};

struct RouterDoubleOptions {
  RouterProfile profile = ROUTER_PROFILE_IDENTITY;
  RouterFault fault = ROUTER_FAULT_NONE;
  uint32_t pluginId = 7;
  uint32_t firstRN = 100;
  int32_t spareRNs = 0;  // route numbers reserved beyond the services named
  uint32_t numPersistent = 1;
  uint32_t numTotal = 3;
  int32_t listenPort = 0;  // reported by LocationEvent
  bool startLogging = false;  // asks for the plugin's log after the plugin id
};

bool router_profile_from_name(const char *name, RouterProfile *profile);
bool router_fault_from_name(const char *name, RouterFault *fault);

struct SRFieldValue;

class ServiceRouter_router : public STPSpecClass, public STPForwardingRouter {
 public:
  explicit ServiceRouter_router(const RouterDoubleOptions &options);
  ~ServiceRouter_router() override;

  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
  void handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t id) override;

  // After negotiation: the plugin id, or the fault asked for instead.
  void greet();
  // Sends one event of the plugin's receive table; values as the codec
  // takes them. Queued, or written at once with sendNow.
  void sendEvent(SRReceivedId which, const void *const *values, bool sendNow);

  // One line per message received: "Name: field:value, ...".
  const std::vector<std::string> &records() const { return _records; }
  // Each record is also appended to this file as it arrives.
  void setRecordFile(const char *path) { _recordFile = path ? path : ""; }
  void record(const std::string &text);

  // The router's part in connections between the plugin's own services,
  // plugin launches and names: answers the message of the send-table index
  // and answers whether it was one of these.
  bool brokerMessage(int32_t index, SRFieldValue *fields);
  // Packets for route numbers the double handed out go back to the plugin.
  STPTransport *forwardingTransport(int32_t remote_rn) override;
  // The environment a StartPlugin passes to the plugin it asks for.
  void setLaunchEnvironment(const std::vector<std::string> &pairs) { _launchEnvironment = pairs; }

 private:
  struct BrokeredConnection {
    std::string serviceName;
    uint32_t serviceRN;
    uint32_t clientRN;
    uint32_t cookie;
  };

  const int32_t *readMap() const;
  int32_t tagBase() const;

  RouterDoubleOptions _options;
  std::vector<STPMessageSpec> _receiveRows;
  std::vector<int32_t> _sentIndexOfRow;  // plugin send-table index of each receive row
  std::vector<STPMessageSpec> _sendRows;
  std::vector<const char *> _tagNames;
  std::vector<std::string> _records;
  std::string _recordFile;
  uint32_t _nextRN;
  std::vector<std::string> _serviceNames;  // by route number from firstRN on
  std::vector<BrokeredConnection> _connections;
  uint32_t _nextClientRN = 500;
  std::vector<std::string> _launchEnvironment;
};

// Serves one plugin over TCP on 127.0.0.1: listens on an ephemeral port,
// writes the port to portFile (atomically) and, when asked, the zone file
// as a router does; accepts one client and serves it until it closes or
// limitMs passes. Answers the process exit code.
struct RouterDoubleRun {
  RouterDoubleOptions options;
  std::string portFile;
  std::string recordFile;
  bool writeZoneFile = false;
  std::string zone;  // empty: no zone
  std::vector<std::string> launchEnvironment;  // (name, value) pairs for StartPlugin
  int32_t limitMs = 20000;
};
int router_double_serve(const RouterDoubleRun &run);
