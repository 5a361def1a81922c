// A small ASCII message group for the STPSpecClass tests: a "server" that
// receives four requests and a "client" that receives one host call, both
// on one configurable endpoint whose handlers record what they saw and
// whose sender follows the pattern of the generated send-and-wait stubs.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/tests/stp_test_support.h"

namespace stp_test {

// Received by the server; sorted by name, ids their own index. The client
// does not send "delta".
constexpr STPMessageSpec kServerReceives[] = {
    {"alpha", "value:%num% | echo:%num%", 0, STP_FLAG_WANTS_REPLY},
    {"beta", "value:%num%", 1, STP_FLAG_ONE_WAY},
    {"delta", "value:%num%", 2, STP_FLAG_ONE_WAY},
    {"gamma", "value:%num% | echo:%num%", 3, STP_FLAG_WANTS_REPLY},
};
constexpr STPMessageSpec kClientSends[] = {
    {"alpha", "", 0, STP_FLAG_WANTS_REPLY},
    {"beta", "", 1, STP_FLAG_ONE_WAY},
    {"gamma", "", 2, STP_FLAG_WANTS_REPLY},
};
// Received by the client: the server's host call, delivered even while the
// client itself waits. The client does not receive "omega".
constexpr STPMessageSpec kClientReceives[] = {
    {"host_call", "value:%num% | echo:%num%", 0, STP_FLAG_WANTS_REPLY | STP_FLAG_IMMEDIATE},
};
constexpr STPMessageSpec kServerSends[] = {
    {"host_call", "", 0, STP_FLAG_WANTS_REPLY},
    {"omega", "", 1, STP_FLAG_ONE_WAY},
};
constexpr const char *kServerTags[] = {"addr", "count", "value"};
constexpr const char *kClientTags[] = {"count", "size", "value"};

struct Call {
  int32_t type;
  int32_t id;
  std::string name;  // the name word at the start of an ASCII body
  uint32_t value;
  int32_t transaction;
  int32_t depth;
  bool had_reply;
};

class TestSpec : public STPSpecClass {
 public:
  // role "server" or "client"; the server uses RNs 2/1 by default, the client 1/2.
  explicit TestSpec(const char *role);
  ~TestSpec() override {}

  int32_t getDefaultLocalRN() override { return _server ? 2 : 1; }
  int32_t getDefaultRemoteRN() override { return _server ? 1 : 2; }
  void handleAsciiMessage(STPMessage *message, STPMessage *reply, int32_t id) override;
  void handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t id) override;
  uint8_t handleCommandMessage(STPMessage *message, STPMessage *reply, int32_t id, int32_t action) override;

  // A send-and-wait stub: the request carries value, the reply echo. Flags
  // beyond the row's own are or-ed into the header (0x40 for a host call).
  bool send(const char *name, uint32_t value, uint32_t *echo, RetryHandler *rt, STPStatus *status,
            uint32_t extra_flags = 0);

  std::vector<Call> calls;
  std::vector<std::string> events;                                // handler entry and exit marks, in order
  std::function<void(TestSpec *, STPMessage *, int32_t)> during;  // runs inside the ASCII handler
  int32_t last_action = 0;

 private:
  bool _server;
};

// A retry handler whose every step services each transport once without
// waiting, so that both ends of a pair make progress on one thread.
class PumpRetryHandler : public RetryHandler {
 public:
  explicit PumpRetryHandler(std::vector<STPTransport *> transports, int limit_ms = 5000);
  void waitOp() override;

 private:
  std::vector<STPTransport *> _transports;
};

// A log that keeps every finished text.
class CaptureLog : public STPLog {
 public:
  void writeText(const char *text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

// The body text of a message being built or received.
inline std::string body_text(const STPMessage *message) { return std::string(message->getBody()); }


inline TestSpec::TestSpec(const char *role) : _server(std::string(role) == "server") {
  setGroup("Widget", role, "1", 0);
  if (_server) {
    setReceiveTable(kServerReceives, 4);
    setSendTable(kServerSends, 2);
    setTags(kServerTags, 3);
  } else {
    setReceiveTable(kClientReceives, 1);
    setSendTable(kClientSends, 3);
    setTags(kClientTags, 3);
  }
}

inline void TestSpec::handleAsciiMessage(STPMessage *message, STPMessage *reply, int32_t id) {
  int32_t length = 0;
  const char *name = message->readAsciiWord(&length);
  Call call{STP_TYPE_ASCII,
            id,
            std::string(name, size_t(length)),
            uint32_t(message->getAsciiInt32("value")),
            message->getTransactionId(),
            message->getDepth(),
            reply != nullptr};
  calls.push_back(call);
  events.push_back("begin " + call.name);
  if (during) during(this, message, id);
  if (reply) reply->putAsciiHex32("echo", call.value + 1);
  events.push_back("end " + call.name);
}

inline void TestSpec::handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t id) {
  calls.push_back(Call{STP_TYPE_BINARY, id, "", 0, message->getTransactionId(), message->getDepth(), reply != nullptr});
}

inline uint8_t TestSpec::handleCommandMessage(STPMessage *message, STPMessage *reply, int32_t id, int32_t action) {
  calls.push_back(
      Call{STP_TYPE_COMMAND, id, "", 0, message->getTransactionId(), message->getDepth(), reply != nullptr});
  last_action = action;
  return uint8_t(action * 2);
}

inline bool TestSpec::send(const char *name, uint32_t value, uint32_t *echo, RetryHandler *rt, STPStatus *status,
                           uint32_t extra_flags) {
  const STPMessageSpec *row = findSentSpecByName(name);
  if (!row) return false;
  addRef();
  bool expects = (row->flags & STP_FLAG_WANTS_REPLY) != 0;
  STP_RetryCondition condition(this);
  if (!preSend(row, expects, &rt, &condition, status)) {
    release();
    return false;
  }
  if (getSendLog() && !(row->flags & STP_FLAG_NOT_LOGGED)) {
    getSendLog()->append("value:");
    getSendLog()->appendHex(value, false);
    getSendLog()->logEnd(this);
  }
  STPMessage *m = getTransport()->newMessage(getLocalRN(), getRemoteRN(), STP_TYPE_ASCII, row->id,
                                             (expects ? STP_FLAG_WANTS_REPLY : STP_FLAG_ONE_WAY) | extra_flags);
  m->putAsciiWord(name);
  m->putAsciiHex32("value", value);
  int32_t serial = getTransport()->sendMessage(m, rt, status);
  delete m;
  bool ok = postSend(row, expects, rt, &condition, serial);
  if (ok && expects) {
    raisePendingOps();
    STPMessage *reply = getTransport()->awaitResponse(serial, rt, &condition, status);
    lowerPendingOps();
    traceTraffic(false);
    ok = reply != nullptr;
    if (reply && echo) *echo = uint32_t(reply->getAsciiInt32("echo"));
    delete reply;
  }
  release();
  return ok;
}

inline PumpRetryHandler::PumpRetryHandler(std::vector<STPTransport *> transports, int limit_ms)
    : _transports(std::move(transports)) {
  setTimeLimit(limit_ms);
}

inline void PumpRetryHandler::waitOp() {
  for (STPTransport *t : _transports) t->serviceOnce(0, nullptr);
}

enum class Link { kInMemory, kTcp };

// A client and a server endpoint joined by an in-memory pair or by TCP on
// 127.0.0.1, with a pump that drives both ends.
struct SpecPair {
  STPTransport *client_t = nullptr;
  STPTransport *server_t = nullptr;
  TestSpec *client = nullptr;
  TestSpec *server = nullptr;
  PumpRetryHandler *pump = nullptr;

  // Connects the transports and gives each endpoint its transport.
  bool connect(Link link) {
    if (link == Link::kInMemory) {
      if (!STPTransport::createInMemoryPair(&client_t, &server_t)) return false;
    } else {
      STPStatus st;
      int port = 0;
      int ls = STPTransport::getListenSocketAndPort(&port, &st, true);
      if (ls < 0) return false;
      server_t = new STPTransport(0x8000);
      client_t = new STPTransport(0x8000);
      if (!server_t->startListenOnFD(ls, &st)) return false;
      if (!client_t->connect("127.0.0.1", port, &st)) return false;
      for (int i = 0; i < 200 && !server_t->isConnected(); ++i) {
        server_t->serviceOnce(5, &st);
        server_t->tryAccept(true, &st);
      }
      if (!server_t->isConnected()) return false;
    }
    pump = new PumpRetryHandler({client_t, server_t});
    client = new TestSpec("client");
    server = new TestSpec("server");
    client->setTransport(client_t, 0, 0, 11);
    server->setTransport(server_t, 0, 0, 22);
    return true;
  }

  // Both sides send their list; each waits until it has the other's.
  bool negotiate() {
    STPStatus a, b;
    client->sendNegotiate(false, nullptr, &a);
    server->negotiate(pump, &b);
    client->awaitTags(pump, &a);
    return a.ok() && b.ok() && client->isNegotiated() && server->isNegotiated();
  }

  // Services both ends until done() holds or the steps run out.
  template <typename Done>
  bool pumpUntil(Done done, int steps = 2000) {
    for (int i = 0; i < steps && !done(); ++i) pump->waitOp();
    return done();
  }

  ~SpecPair() {
    if (client) client->release();
    if (server) server->release();
    if (client_t) client_t->release();
    if (server_t) server_t->release();
    delete pump;
  }
};

}  // namespace stp_test
