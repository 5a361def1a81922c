/*
 * Exercises STPSpecClass from both ends of a connection. A send names a row of the table, preSend
 * checks the connection and the peer's id for it, and the packet crosses the transport; the
 * receiver resolves the id, sets the delivery class and calls the handler, whose reply returns to
 * the sender. The parameterised tests run this on a negotiated SpecPair over both links. Many
 * others put one endpoint on a transport joined to itself, where feed plays the peer and
 * handleRead brings the reply back.
 */
#include "shared/stp_transport/stp_specclass.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "shared/stp_transport/stp_retryhandler.h"
#include "shared/stp_transport/stp_specclass_texts.h"
#include "shared/stp_transport/tests/stp_testgroup.h"

using namespace stp_test;

namespace {

class SpecOverLink : public ::testing::TestWithParam<Link> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on a connected
  // and negotiated pair.
  void SetUp() override {
    ASSERT_TRUE(pair.connect(GetParam()));
    ASSERT_TRUE(pair.negotiate());
  }
  SpecPair pair;
};

INSTANTIATE_TEST_SUITE_P(Links, SpecOverLink, ::testing::Values(Link::kInMemory, Link::kTcp),
                         [](const ::testing::TestParamInfo<Link> &info) {
                           // GoogleTest builds the test names from this text, so it has to differ
                           // per link and be free of punctuation.
                           return info.param == Link::kInMemory ? std::string("InMemory") : std::string("Tcp");
                         });

TEST_P(SpecOverLink, NegotiationMapsIdsTagsAndFlags) {
  TestSpec *client = pair.client, *server = pair.server;
  EXPECT_STREQ(client->getPeerName(), "server");
  EXPECT_STREQ(server->getPeerName(), "client");
  EXPECT_STREQ(client->getPeerVStamp(), "1");
  EXPECT_EQ(client->getPeerFlags(), 0u);

  // The client's sends take the server's receive ids and flags.
  struct Row {
    TestSpec *spec;
    const char *name;
    int32_t id;
    uint32_t flags;
  } rows[] = {
      {client, "alpha", 0, STP_FLAG_WANTS_REPLY},
      {client, "beta", 1, STP_FLAG_ONE_WAY},
      {client, "gamma", 3, STP_FLAG_WANTS_REPLY},
      {client, "delta", 2, STP_FLAG_ONE_WAY},  // the server receives it; the client keeps it as an extra row
      {server, "host_call", 0, STP_FLAG_WANTS_REPLY | STP_FLAG_IMMEDIATE},
      {server, "omega", -1, STP_FLAG_ONE_WAY},  // the client does not receive it
  };
  // Ids are positions in the receiver's table. The server lists alpha, beta, delta, gamma, so the
  // client sends gamma as 3 and delta as 2, whatever the order of its own rows.
  for (const Row &r : rows) {
    const STPMessageSpec *spec = r.spec->findSentSpecByName(r.name);
    ASSERT_NE(spec, nullptr) << r.name;
    EXPECT_EQ(spec->id, r.id) << r.name;
    EXPECT_EQ(spec->flags, r.flags) << r.name;
  }
  EXPECT_EQ(client->getExtraCount(), 1);
  EXPECT_EQ(server->getExtraCount(), 0);

  // Tags: server {addr, count, value}, client {count, size, value}.
  const int32_t server_map[] = {-1, 0, 2};
  const int32_t client_map[] = {1, -1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(server->mapTag(i), server_map[i]) << i;
    EXPECT_EQ(client->mapTag(i), client_map[i]) << i;
  }
}

TEST_P(SpecOverLink, RequestsReachTheirHandlersAndRepliesComeBack) {
  TestSpec *client = pair.client, *server = pair.server;
  STPStatus st;
  uint32_t echo = 0;
  // The handler answers with the value plus one, so a correct echo shows that the number travelled
  // both ways.
  ASSERT_TRUE(client->send("alpha", 41, &echo, pair.pump, &st)) << st.text();
  EXPECT_EQ(echo, 42u);
  ASSERT_TRUE(client->send("gamma", 7, &echo, pair.pump, &st)) << st.text();
  EXPECT_EQ(echo, 8u);
  ASSERT_TRUE(client->send("beta", 5, nullptr, pair.pump, &st)) << st.text();
  // A one-way send does not wait for the handler, so the connection is pumped until the server has
  // recorded the third call.
  ASSERT_TRUE(pair.pumpUntil([&] { return server->calls.size() == 3; }));

  const struct {
    const char *name;
    int32_t id;
    uint32_t value;
    bool had_reply;
  } expected[] = {{"alpha", 0, 41, true}, {"gamma", 3, 7, true}, {"beta", 1, 5, false}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(server->calls[i].name, expected[i].name);
    EXPECT_EQ(server->calls[i].id, expected[i].id);
    EXPECT_EQ(server->calls[i].value, expected[i].value);
    EXPECT_EQ(server->calls[i].had_reply, expected[i].had_reply);
  }
  // Each finished exchange has to take back its pending operation and its nesting level; a
  // leftover here would mean that one of them was not closed.
  EXPECT_EQ(client->getPendingOps(), 0u);
  EXPECT_EQ(server->getPendingOps(), 0u);
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
}

TEST_P(SpecOverLink, InterfaceQueryFillsTheFormats) {
  TestSpec *client = pair.client;
  STPStatus st;
  client->requestInterface(pair.pump, &st);
  ASSERT_TRUE(st.ok()) << st.text();
  EXPECT_TRUE(client->isInterfaceReceived());
  for (const char *name : {"alpha", "beta", "gamma", "delta"}) {
    // delta is included because its row came from the negotiation and had no format until this
    // query.
    const STPMessageSpec *row = client->findSentSpecByName(name);
    ASSERT_NE(row, nullptr);
    // The received id doubles as the index into kServerReceives, so a name added to this loop must
    // exist in that table; a result of -1 would index outside it.
    const STPMessageSpec *theirs = &kServerReceives[pair.server->findReceivedIdByName(name)];
    ASSERT_NE(row->format, nullptr) << name;
    EXPECT_STREQ(row->format, theirs->format) << name;
  }
}

// The server's handler of alpha makes a host call and waits for it; a
// request of another transaction (gamma) arrives meanwhile. Under 0x40 it
// waits until alpha's handler has returned; without 0x40 it runs nested.
TEST_P(SpecOverLink, NestedExchangeHoldsBackOtherTransactions) {
  const struct {
    uint32_t host_call_flags;
    const char *order;
  } cases[] = {
      {STP_FLAG_HOLD_TRAFFIC, "begin alpha,end alpha,begin gamma,end gamma,"},
      {0, "begin alpha,begin gamma,end gamma,end alpha,"},
  };
  for (const auto &c : cases) {
    TestSpec *client = pair.client, *server = pair.server;
    server->calls.clear();
    server->events.clear();
    client->calls.clear();
    uint32_t host_echo = 0;
    STPStatus host_status;
    // Runs inside the server's handler; id 0 is alpha, so gamma makes no host call. The wait
    // inside send keeps reading the connection, which is how gamma can arrive while alpha's
    // handler is still on the stack.
    server->during = [&](TestSpec *spec, STPMessage *, int32_t id) {
      if (id == 0) spec->send("host_call", 100, &host_echo, pair.pump, &host_status, c.host_call_flags);
    };
    // Two requests of two fresh transactions, queued before either is read.
    for (const char *name : {"alpha", "gamma"}) {
      const STPMessageSpec *row = client->findSentSpecByName(name);
      // Sent as one-way although both rows normally want a reply: the client then waits for
      // nothing and can queue both requests before the server reads.
      STPMessage *m = pair.client_t->newMessage(1, 2, STP_TYPE_ASCII, row->id, STP_FLAG_ONE_WAY);
      m->putAsciiWord(name);
      m->putAsciiHex32("value", 1);
      ASSERT_NE(pair.client_t->enqueueMessage(m), 0);
      delete m;
    }
    ASSERT_TRUE(pair.pumpUntil([&] { return server->events.size() == 4; }));
    std::string order;
    for (const std::string &e : server->events) order += e + ",";
    EXPECT_EQ(order, c.order) << c.host_call_flags;
    EXPECT_TRUE(host_status.ok()) << host_status.text();
    EXPECT_EQ(host_echo, 101u);
    ASSERT_EQ(client->calls.size(), 1u);
    ASSERT_EQ(server->calls.size(), 2u);
    // The host call belongs to alpha's transaction, one level deeper.
    EXPECT_EQ(client->calls[0].transaction, server->calls[0].transaction);
    EXPECT_EQ(client->calls[0].depth, server->calls[0].depth + 1);
    EXPECT_NE(server->calls[1].transaction, server->calls[0].transaction);
    EXPECT_EQ(server->getDelayedCount(), 0);
    EXPECT_EQ(STPTransport::getMessageDepth(), 0);
    // The lambda refers to locals of this round, so it must be gone before they are.
    server->during = nullptr;
  }
}

// Each case leaves the pair in one state and asks the send checks for a row.
TEST(STPSpecClass, SendRefusalsCarryTheirCodeAndText) {
  namespace text = stp_specclass_text;
  const struct {
    const char *what;
    const char *row;
    void (*setup)(SpecPair &);
    int32_t code;
    const char *refusal;  // null: admitted
  } cases[] = {
      {"no transport", "alpha", [](SpecPair &p) { p.client->setTransport(nullptr, 0, 0, 0); }, STP_STATUS_INVALID_CALL,
       text::kSendNullTransport},
      {"not negotiated", "alpha", [](SpecPair &) {}, STP_STATUS_INVALID_CALL, text::kSendNotNegotiated},
      {"send side down", "beta", [](SpecPair &p) { p.client->setIdentityMaps(), p.client->markSendSideDown(); },
       STP_STATUS_CONNECTION_LOST, text::kSendVirtualDown},
      {"receive side down, reply expected", "alpha",
       [](SpecPair &p) { p.client->setIdentityMaps(), p.client->markReceiveSideDown(); }, STP_STATUS_CONNECTION_LOST,
       text::kSendVirtualDown},
      {"receive side down, one-way", "beta",
       [](SpecPair &p) { p.client->setIdentityMaps(), p.client->markReceiveSideDown(); }, STP_STATUS_OK, nullptr},
      {"transport closed", "alpha", [](SpecPair &p) { p.client->setIdentityMaps(), p.client_t->close(nullptr); },
       STP_STATUS_PEER_CLOSED, text::kSendPhysicalDown},
      {"peer lacks the message", "omega", [](SpecPair &p) { p.negotiate(); }, STP_STATUS_NOT_SUPPORTED,
       text::kSendUnsupported},
      {"peer lacks it but takes unknown names", "omega",
       [](SpecPair &p) {
         STPMessage out(1, 2, STP_TYPE_CONTROL, CTL_MID_NEGOTIATE, 0, 0, 0, 0);
         out.putAsciiWordField("name", "client");
         out.putAsciiHex32("flags", STP_NEGOTIATE_SEND_UNKNOWN);
         STPMessage *in = as_received(&out);
         p.server->processNegotiate(in);
         delete in;
       },
       STP_STATUS_OK, nullptr},
  };
  // Each case gets a fresh pair because the setups leave the connection in different states. The
  // first client is not negotiated either, yet it reports the missing transport, so that check
  // comes first. With the receive side down alpha is refused, as its reply could not arrive, while
  // one-way beta passes.
  for (const auto &c : cases) {
    SpecPair p;
    ASSERT_TRUE(p.connect(Link::kInMemory));
    CaptureLog log;
    // omega is a row of the server's send table; the other rows tested here are sent by the
    // client.
    TestSpec *sender = std::string(c.row) == "omega" ? p.server : p.client;
    sender->setLog(&log);
    c.setup(p);
    const STPMessageSpec *row = sender->findSentSpecByName(c.row);
    ASSERT_NE(row, nullptr) << c.what;
    STPStatus st;
    // Starts as null, so that an admitted send can be seen to fill in the endpoint's own handler.
    RetryHandler *rt = nullptr;
    bool admitted = sender->preSend(row, false, &rt, nullptr, &st);
    EXPECT_EQ(admitted, c.refusal == nullptr) << c.what;
    EXPECT_EQ(st.code(), c.code) << c.what;
    if (c.refusal) {
      EXPECT_STREQ(st.text(), c.refusal) << c.what;
      ASSERT_FALSE(log.texts.empty()) << c.what;
      EXPECT_EQ(log.texts.back(), std::string("SEND FAILED: ") + c.row + " (" + c.refusal + ")\n") << c.what;
    } else {
      EXPECT_EQ(rt, sender->getRetryHandler()) << c.what;
      // An admitted send leaves its log line open for the fields that follow, and logEnd completes
      // it with the newline. A refused send has written its whole line already.
      log.logEnd(sender);
      EXPECT_EQ(log.texts.back(), std::string("SEND: ") + c.row + ": \n") << c.what;
    }
    // log is destroyed before p, so the sender must let go of it here.
    sender->setLog(nullptr);
  }
}

// Feeds one packet to a transport that reads back its own output, as if a
// peer had sent it.
int32_t feed(STPTransport *t, int32_t type, int32_t id, uint32_t flags, const char *body) {
  STPMessage out(1, 2, type, id, 0, flags, 0x10001, 1);
  if (body) out.putAsciiChars(body);
  // The serial is fixed at 33 and returned below, so that callers can look up the reply with
  // takeReply.
  out.finalize(33);
  int32_t h = 0, b = 0;
  const uint8_t *packet = out.getPacket(&h, &b);
  // Handling takes place within this call: when feed returns, the handler has run, unless the
  // message had to be delayed.
  t->receiveBytes(packet, h + b, nullptr);
  return 33;
}

// Ids come from the peer: whatever they are, the handler sees them and a
// reply still goes out, and no table is read outside its rows.
TEST(STPSpecClass, ReceivedIdsAreCheckedAgainstTheTable) {
  const struct {
    int32_t type;
    int32_t id;
    const char *body;
    int32_t handled_as;
  } cases[] = {
      {STP_TYPE_ASCII, 3, "gamma value:0x1 ", 3},
      {STP_TYPE_ASCII, 4, "gamma value:0x1 ", 4},
      {STP_TYPE_ASCII, 999, "x ", 999},
      {STP_TYPE_ASCII, -5, "x ", -5},
      {STP_TYPE_ASCII, INT_MIN, "x ", INT_MIN},
      {STP_TYPE_ASCII, INT_MAX, "x ", INT_MAX},
      {STP_TYPE_ASCII, -1, "gamma value:0x1 ", 3},  // resolved by the name in the body
      {STP_TYPE_ASCII, -1, "nosuch value:0x1 ", -1},
      {STP_TYPE_ASCII, -1, "", -1},
      {STP_TYPE_BINARY, 77, nullptr, 77},
      {STP_TYPE_BINARY, -1, nullptr, -1},
  };
  // The server's table has the ids 0 to 3. Id 4 reaches the handler unchanged although its body
  // names gamma; an ASCII body is searched for a name when the id is -1, which gives 3 for gamma
  // and leaves -1 for nosuch and for the empty body. A binary message with id -1 keeps it.
  for (const auto &c : cases) {
    STPTransport *t = new STPTransport(0x8000);
    STPTransport::joinInMemoryPair(t, t);
    TestSpec *spec = new TestSpec("server");
    spec->setTransport(t, 0, 0, 0);
    int32_t serial = feed(t, c.type, c.id, STP_FLAG_WANTS_REPLY, c.body);
    ASSERT_EQ(spec->calls.size(), 1u) << c.id;
    EXPECT_EQ(spec->calls[0].type, c.type);
    EXPECT_EQ(spec->calls[0].id, c.handled_as) << c.id;
    // The reply comes back through the transport's own words.
    t->handleRead(nullptr);
    // The reply found under the request's serial now belongs to the test, which deletes it.
    STPMessage *reply = t->takeReply(serial);
    EXPECT_NE(reply, nullptr) << c.id;
    delete reply;
    spec->release();
    t->release();
  }
}

TEST(STPSpecClass, MessagesTakeTheirDeliveryClass) {
  const struct {
    int32_t type;
    int32_t id;
    uint32_t added;
  } cases[] = {
      {STP_TYPE_CONTROL, CTL_MID_SYNC, STP_FLAG_IMMEDIATE},
      {STP_TYPE_CONTROL, 8, STP_FLAG_IMMEDIATE},
      {STP_TYPE_CONTROL, 9, STP_FLAG_NESTED_ONLY},
      {STP_TYPE_CONTROL, -3, STP_FLAG_IMMEDIATE},
      {STP_TYPE_ASCII, 0, 0},  // the row's flags have neither class
      {STP_TYPE_ASCII, 1000, 0},
  };
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  TestSpec *spec = new TestSpec("client");  // host_call (row 0) is immediate
  spec->setTransport(t, 0, 0, 0);
  // Among the control messages 8 and -3 become immediate and 9 becomes nested-only, so the border
  // lies between 8 and 9 and negative ids fall on the immediate side.
  for (const auto &c : cases) {
    // Addressed from 2 to 1, the client's side. The flags start at 0, so the class bits found
    // afterwards were set by dispatchMessage.
    STPMessage out(2, 1, c.type, c.id, 0, 0, 0, 0);
    out.putAsciiWord("x");
    STPMessage *in = as_received(&out);
    EXPECT_TRUE(spec->dispatchMessage(in, c.type, c.id));
    // An ASCII message takes its class from its row. Id 0 is the client's host_call, which is
    // immediate, so that value replaces the one in the list; id 1000 has no row and gains neither
    // bit.
    uint32_t expected = c.type == STP_TYPE_ASCII && c.id == 0 ? STP_FLAG_IMMEDIATE : c.added;
    EXPECT_EQ(in->getFlags() & (STP_FLAG_IMMEDIATE | STP_FLAG_NESTED_ONLY), expected) << c.id;
    delete in;
  }
  spec->release();
  t->release();
}

TEST(STPSpecClass, CommandsReadTheirActionAndAnswerWithRet) {
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  TestSpec *spec = new TestSpec("server");
  spec->setTransport(t, 0, 0, 0);
  const struct {
    int32_t id;
    const char *body;
  } cases[] = {{0, "alpha __action:0x5 "}, {-1, "alpha __action:0x5 "}};
  // The second case has id -1 and reaches row 0 through the name alpha in its body. In both cases
  // action 5 is read from the __action field, and the handler's result travels back as __ret:0xa.
  for (const auto &c : cases) {
    spec->calls.clear();
    int32_t serial = feed(t, STP_TYPE_COMMAND, c.id, STP_FLAG_WANTS_REPLY, c.body);
    ASSERT_EQ(spec->calls.size(), 1u);
    EXPECT_EQ(spec->calls[0].id, 0);
    EXPECT_EQ(spec->last_action, 5) << c.id;
    t->handleRead(nullptr);
    STPMessage *reply = t->takeReply(serial);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(body_text(reply), "__ret:0xa ");
    delete reply;
  }
  spec->release();
  t->release();
}

// A request that asks for a reply is still handled when the send side is
// down, but its reply stays back.
TEST(STPSpecClass, RepliesStayBackWhenTheSendSideIsDown) {
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  TestSpec *spec = new TestSpec("server");
  spec->setTransport(t, 0, 0, 0);
  spec->markSendSideDown();
  int32_t serial = feed(t, STP_TYPE_ASCII, 0, STP_FLAG_WANTS_REPLY, "alpha value:0x1 ");
  ASSERT_EQ(spec->calls.size(), 1u);
  // The handler still gets a reply to fill, so it needs no special case for a closed send side;
  // the reply is held back after it returns, and the read below finds nothing.
  EXPECT_TRUE(spec->calls[0].had_reply);
  t->handleRead(nullptr);
  EXPECT_EQ(t->takeReply(serial), nullptr);
  spec->release();
  t->release();
}

// The senders' veto holds its endpoint and ends the waits once the
// virtual connection is down.
TEST(STPSpecClass, RetryConditionFollowsTheVirtualConnection) {
  TestSpec *spec = new TestSpec("server");
  {
    STP_RetryCondition condition(spec);
    // One reference belongs to the creator, the other to the condition, which gives it back at the
    // end of the block.
    EXPECT_EQ(spec->getNumRefs(), 2);
    EXPECT_TRUE(condition.canRetry());
    spec->markSendSideDown();
    EXPECT_TRUE(condition.canRetry());  // one side alone is not the connection
    spec->markConnectionDown();
    EXPECT_FALSE(condition.canRetry());
  }
  EXPECT_EQ(spec->getNumRefs(), 1);
  spec->release();
}

class CountedSpec : public TestSpec {
 public:
  // The destructor writes through this pointer, so the flag has to outlive the object.
  explicit CountedSpec(bool *destroyed) : TestSpec("server"), _destroyed(destroyed) {}
  ~CountedSpec() override { *_destroyed = true; }

 private:
  bool *_destroyed;
};

// Messages turned away keep STPSpecClass alive until the last of them
// has been delivered, even when its owner has let go meanwhile.
TEST(STPSpecClass, DelayedMessagesHoldTheSpecClass) {
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  bool destroyed = false;
  CountedSpec *spec = new CountedSpec(&destroyed);
  spec->setTransport(t, 0, 0, 0);

  stp_enter_send_loop();  // nothing is delivered inside a write loop
  for (int i = 0; i < 3; ++i) feed(t, STP_TYPE_ASCII, 1, STP_FLAG_ONE_WAY, "beta value:0x1 ");
  // Leaving the send loop does not deliver by itself: the three messages stay stored until
  // processInput runs.
  stp_leave_send_loop();
  EXPECT_EQ(spec->getDelayedCount(), 3);
  // The delayed messages share one reference next to the owner's, so the count is 2 and not 4.
  EXPECT_EQ(spec->getNumRefs(), 2);
  EXPECT_TRUE(spec->calls.empty());

  spec->release();
  EXPECT_FALSE(destroyed);
  // Delivering the last delayed message drops the last reference and destroys the endpoint, so
  // spec must not be used from here on.
  t->processInput(nullptr);
  EXPECT_TRUE(destroyed);
  t->release();
}

TEST(STPSpecClass, SetTransportNamesTheEndpoint) {
  TestSpec *spec = new TestSpec("server");
  char uninitialized[64];
  // Before setTransport the name contains the object's address, so the expected text is built at
  // run time. It needs at most 30 characters, 16 digits and the terminator, which fits in 64
  // bytes.
  std::snprintf(uninitialized, sizeof uninitialized, "Uninitialized STPSpecClass: 0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(spec)));
  EXPECT_STREQ(spec->getDisplayName(), uninitialized);
  EXPECT_STREQ(spec->getReceiveStatName(0), "Widget[?,?]::msg_alpha");
  EXPECT_STREQ(spec->getSendStatName(1), "Widget[?,?]::send_omega");

  STPTransport *t = new STPTransport(0x8000);
  const struct {
    int32_t local, remote;
    const char *name, *recv_stat, *send_stat;
  } cases[] = {
      {0, 0, "STP__Widget [2,1]", "Widget[2,1]::msg_alpha", "Widget[2,1]::send_host_call"},
      {5, 7, "STP__Widget [5,7]", "Widget[5,7]::msg_alpha", "Widget[5,7]::send_host_call"},
  };
  for (const auto &c : cases) {
    // Zeros select the endpoint's default numbers, here 2 and 1. The second round sets the same
    // transport again, and the reference count stays at 2, the test's and the endpoint's, so
    // setting it anew must not add a reference.
    spec->setTransport(t, c.local, c.remote, 0);
    EXPECT_STREQ(spec->getDisplayName(), c.name);
    EXPECT_STREQ(spec->getReceiveStatName(0), c.recv_stat);
    EXPECT_STREQ(spec->getSendStatName(0), c.send_stat);
    EXPECT_EQ(t->getRefCount(), 2);
    // The cast relies on the endpoint still having its default handler, which has to follow the
    // transport that was just set.
    EXPECT_EQ(static_cast<STPRetryHandler *>(spec->getRetryHandler())->getTransport(), t);
  }
  EXPECT_STREQ(spec->getReceivedName(3), "gamma");
  EXPECT_STREQ(spec->getReceivedName(4), "");
  // A name has to match in full: gam is a mere prefix of gamma and gives -1, while the first 5
  // characters of gammas are exactly gamma and give 3.
  EXPECT_EQ(spec->findReceivedIdByName("gam", 3), -1);
  EXPECT_EQ(spec->findReceivedIdByName("gammas", 5), 3);
  EXPECT_EQ(spec->findReceivedIdByName(""), -1);
  spec->release();
  EXPECT_EQ(t->getRefCount(), 1);
  t->release();
}

TEST(STPSpecClassDeathTest, DestroyingAReferencedSpecClassIsFatal) {
  // The statement runs in a child process that is expected to exit with code 1 and this message. A
  // new endpoint starts with one reference, so a plain delete finds the count above 0; endpoints
  // are to be given up through release.
  EXPECT_EXIT(
      {
        TestSpec *spec = new TestSpec("server");
        delete spec;
      },
      ::testing::ExitedWithCode(1), "Assertion \\(refCount == 0\\)");
}

}  // namespace
