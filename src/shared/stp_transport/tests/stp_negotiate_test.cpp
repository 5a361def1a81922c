/*
 * Covers how two STPSpecClass endpoints agree on ids, flags and tags. An endpoint writes its
 * receive table and tag list as text, and the peer that parses it learns which ids and tag indices
 * to use for its own sends. Some tests hand a message built in place straight to processNegotiate
 * or dispatchMessage; others let a SpecPair exchange packets over two linked transports. The
 * waiting calls awaitTags, negotiate and synchronize end when the peer's message arrives, a retry
 * handler gives up or the connection fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_specclass_texts.h"
#include "shared/stp_transport/tests/stp_testgroup.h"

using namespace stp_test;

namespace {

// A group without tags whose rows start like the flash driver's.
class TaglessSpec : public STPSpecClass {
 public:
  TaglessSpec() {
    // Being static, the rows stay alive after the constructor returns. The columns are name,
    // format, id and flags; the negotiation body carries all but the format, which goes out in the
    // interface answer.
    static constexpr STPMessageSpec rows[] = {
        {"asynchronous_erase", "| ok:%num%", 0, STP_FLAG_WANTS_REPLY},
        {"block_crc", "bi:{} | crc:%num%", 1, STP_FLAG_WANTS_REPLY},
    };
    setGroup("Flashy", "server", "1", 0);
    setReceiveTable(rows, 2);
  }
  // These two numbers apply when setTransport is given 0 for both, as in the interface test below.
  int32_t getDefaultLocalRN() override { return 2; }
  int32_t getDefaultRemoteRN() override { return 1; }
};

TEST(STPNegotiate, BodyIsTheTableWrittenOut) {
  TestSpec *server = new TestSpec("server");
  TaglessSpec *tagless = new TaglessSpec();
  const struct {
    STPSpecClass *spec;
    const char *body;
  } cases[] = {
      {server,
       "name:server vstamp:\"1\" flags:0x0 tags:(0x3 )[ addr count value  ] msgs:(0x4 )[ "
       "{ id:0x0 name:alpha flags:0x1  } { id:0x1 name:beta flags:0x2  } { id:0x2 name:delta flags:0x2  } "
       "{ id:0x3 name:gamma flags:0x1  }  ] "},
      {tagless,
       "name:server vstamp:\"1\" flags:0x0 tags:(0x0 )[  ] msgs:(0x2 )[ "
       "{ id:0x0 name:asynchronous_erase flags:0x1  } { id:0x1 name:block_crc flags:0x1  }  ] "},
  };
  for (const auto &c : cases) {
    STPMessage m(2, 1, STP_TYPE_CONTROL, CTL_MID_NEGOTIATE, 0, STP_FLAG_ONE_WAY, 0, 1);
    c.spec->writeNegotiateBody(&m);
    // The whole string is compared, so spacing and row order are part of the expectation. Counts
    // are hexadecimal, and an empty tag list still has its count and brackets.
    EXPECT_EQ(body_text(&m), c.body);
  }
  server->release();
  tagless->release();
}

// Builds a negotiation body from text and lets the server process it.
void process(TestSpec *spec, const char *body) {
  STPMessage out(1, 2, STP_TYPE_CONTROL, CTL_MID_NEGOTIATE, 0, 0, 0, 0);
  out.putAsciiChars(body);
  // The received copy belongs to this function; processNegotiate does not take it over.
  STPMessage *in = as_received(&out);
  spec->processNegotiate(in);
  delete in;
}

// The peer's counts are not trusted: the walks end with the list.
TEST(STPNegotiate, PeerListsEndWhereTheyEndWhateverTheirCount) {
  const struct {
    const char *what;
    const char *body;
    int32_t count_tag;  // the server's tag map entries of "count" and "value"
    int32_t value_tag;
    int32_t host_call;  // the server's send id of host_call
  } cases[] = {
      {"huge counts", "name:client tags:(0x7fffffff )[ count ] msgs:(0x7fffffff )[ { id:0x5 name:host_call } ] ", 0, -1,
       5},
      {"words behind the list are no tags", "tags:(0x3 )[ count ] value ", 0, -1, -1},
      {"counts without lists", "name:client tags:(0x7fffffff ) msgs:(0x7fffffff ) ", -1, -1, -1},
      {"lists cut short", "name:client tags:(0x40000000 )[ size count msgs:(0x7fffffff )[ { id:0x1 name:host_call", -1,
       -1, -1},
      // A negative count means no elements; the lists are skipped whole.
      {"negative counts", "name:client tags:(0xffffffff )[ count ] msgs:(0x80000000 )[ { id:0x5 name:host_call } ] ", -1,
       -1, -1},
      {"lists without counts", "name:client tags:[ count ] msgs:[ { id:0x5 name:host_call } ] ", -1, -1, -1},
      {"empty body", "", -1, -1, -1},
  };
  // In the first case count is the client's tag 0, so the server's tag 1 maps to 0, while value is
  // not listed and maps to -1; the walk stops at the closing bracket although 0x7fffffff elements
  // were announced. A list without its closing bracket contributes nothing, even though count
  // stands in it. 0xffffffff and 0x80000000 are negative when read as int32_t.
  for (const auto &c : cases) {
    TestSpec *server = new TestSpec("server");
    process(server, c.body);
    // Even an empty body completes the negotiation; names it did not announce are left with id -1.
    EXPECT_TRUE(server->isNegotiated()) << c.what;
    EXPECT_EQ(server->mapTag(1), c.count_tag) << c.what;
    EXPECT_EQ(server->mapTag(2), c.value_tag) << c.what;
    EXPECT_EQ(server->findSentSpecByName("host_call")->id, c.host_call) << c.what;
    EXPECT_EQ(server->findSentSpecByName("omega")->id, -1) << c.what;
    EXPECT_EQ(server->getExtraCount(), 0) << c.what;
    server->release();
  }
}

TEST(STPNegotiate, RenegotiationKeepsOneExtraRowPerName) {
  TestSpec *server = new TestSpec("server");
  process(server,
          "msgs:(0x3 )[ { id:0x0 name:extra flags:0x1  } { id:0x1 name:host_call flags:0x1  } "
          "{ id:0x2 name:zulu flags:0x2  }  ] ");
  process(server,
          "msgs:(0x3 )[ { id:0x4 name:extra flags:0x2  } { id:0x5 name:host_call flags:0x1  } "
          "{ id:0x6 name:zulu flags:0x2  }  ] ");
  // host_call already has a row in the server's send table, so it just takes the new id 5. extra
  // and zulu have none and become extra rows; the second pass replaces their values instead of
  // adding rows, so extra goes from id 0 to 4 and from flags 0x1 to 0x2.
  ASSERT_EQ(server->getExtraCount(), 2);
  const STPMessageSpec *extra = server->findSentSpecByName("extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->id, 4);
  EXPECT_EQ(extra->flags, STP_FLAG_ONE_WAY);
  // A negotiation body carries no formats, so the row has none.
  EXPECT_EQ(extra->format, nullptr);
  EXPECT_EQ(server->findSentSpecByName("zulu")->id, 6);
  EXPECT_EQ(server->findSentSpecByName("host_call")->id, 5);
  EXPECT_EQ(server->findSentSpecByName("omega")->id, -1);
  server->release();
}

TEST(STPNegotiate, ReceiveLogShowsThePeer) {
  TestSpec *server = new TestSpec("server");
  STPTransport *t = new STPTransport(0x8000);
  server->setTransport(t, 0, 0, 0);
  CaptureLog log;
  server->setLog(&log);
  process(server, "name:client vstamp:\"1\" flags:0x0 tags:(0x0 )[  ] msgs:(0x0 )[  ] ");
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0],
            "RECV: CTL_MID_NEGOTIATE from service Widget. localRN: 0x2, remoteRN: 0x1: "
            "name: \"client\", vstamp: \"1\", flags: 0\n");

  // An interface query that asks for no reply is only logged.
  STPMessage out(1, 2, STP_TYPE_CONTROL, CTL_MID_INTERFACE, 0, 0, 0, 1);
  STPMessage *in = as_received(&out);
  // Queued output is measured before and after the query, which would reveal a reply that had been
  // written.
  int32_t pending = t->getOutputPending();
  EXPECT_TRUE(server->dispatchMessage(in, STP_TYPE_CONTROL, CTL_MID_INTERFACE));
  delete in;
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[1], "RECV: Widget: localRN: 0x2, remoteRN: 0x1. Got CTL_MID_INTERFACE\n");
  EXPECT_EQ(t->getOutputPending(), pending);
  server->setLog(nullptr);
  server->release();
  t->release();
}

TEST(STPNegotiate, InterfaceAnswerListsTheFormats) {
  TaglessSpec *spec = new TaglessSpec();
  STPTransport *t = new STPTransport(0x8000);
  // Joined to itself, the transport counts as connected and reads back its own output, so no
  // second endpoint is needed.
  STPTransport::joinInMemoryPair(t, t);
  spec->setTransport(t, 0, 0, 0);
  CaptureLog log;
  spec->setLog(&log);
  STPMessage *reply = t->newReply(2, 1, 5, 0);
  spec->answerInterface(nullptr, reply);
  EXPECT_EQ(body_text(reply),
            "msgs:(0x2 )[ { name:asynchronous_erase fmt:\"| ok:%num%\"  } { name:block_crc fmt:\"bi:{} | crc:%num%\"  }"
            "  ] ");
  ASSERT_EQ(log.texts.size(), 2u);
  // The log shows the same list in another form: the count is decimal, (2) instead of (0x2 ), and
  // no space follows the opening bracket.
  EXPECT_EQ(log.texts[1],
            "SEND: msgs:(2)[{ name:asynchronous_erase fmt:\"| ok:%num%\"  } { name:block_crc fmt:\"bi:{} | "
            "crc:%num%\"  }  ] \n");
  delete reply;
  spec->setLog(nullptr);
  spec->release();
  t->release();
}

// The server's negotiation reaches the client's transport before the client
// has an endpoint listening; awaitTags finds it without servicing.
TEST(STPNegotiate, EarlyNegotiationWaitsInTheUnsolicitedList) {
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kInMemory));
  // With the client taken off its transport, nobody listens for the arriving message and the
  // transport has to keep it.
  p.client->setTransport(nullptr, 0, 0, 0);
  STPStatus st;
  p.server->sendNegotiate(false, nullptr, &st);
  p.client_t->handleRead(nullptr);
  EXPECT_EQ(p.client_t->unsolicitedCount(), 1);

  p.client->setTransport(p.client_t, 0, 0, 0);
  p.client->awaitTags(nullptr, &st);
  EXPECT_TRUE(st.ok()) << st.text();
  EXPECT_TRUE(p.client->isNegotiated());
  EXPECT_EQ(p.client_t->unsolicitedCount(), 0);
}

TEST(STPNegotiate, WaitsReportTheirEnd) {
  namespace text = stp_specclass_text;
  const struct {
    const char *what;
    void (*setup)(SpecPair &);
    int32_t code;
    const char *status;
  } cases[] = {
      {"no transport", [](SpecPair &p) { p.client->setTransport(nullptr, 0, 0, 0); }, STP_STATUS_INVALID_CALL,
       text::kAwaitTagsNullTransport},
      {"receive side down", [](SpecPair &p) { p.client->markReceiveSideDown(); }, STP_STATUS_CONNECTION_LOST,
       text::kAwaitTagsVirtualDown},
      {"the handler gives up", [](SpecPair &) {}, STP_STATUS_TIMEOUT, text::kAwaitTimedOut},
  };
  for (const auto &c : cases) {
    SpecPair p;
    ASSERT_TRUE(p.connect(Link::kInMemory));
    c.setup(p);
    // A budget of 0 makes the handler give up at once. The first two cases get the same handler
    // but report their own reason, so those conditions take precedence over the timeout.
    PumpRetryHandler quick({p.client_t}, 0);
    STPStatus st;
    p.client->awaitTags(&quick, &st);
    EXPECT_EQ(st.code(), c.code) << c.what;
    EXPECT_STREQ(st.text(), c.status) << c.what;
    // A wait that fails must still take back its pending operation.
    EXPECT_EQ(p.client->getPendingOps(), 0u) << c.what;
  }

  // Negotiation refuses to start on a closed virtual connection.
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kInMemory));
  p.client->markSendSideDown();
  STPStatus st;
  p.client->negotiate(nullptr, &st);
  EXPECT_EQ(st.code(), STP_STATUS_CONNECTION_LOST);
  EXPECT_STREQ(st.text(), text::kNegotiateVirtualDown);
}

// Without a retry handler of its own the wait takes STPSpecClass's, which
// ends when the transport fails and reports the transport's reason.
TEST(STPNegotiate, AWaitWithoutHandlerEndsWithTheTransport) {
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kTcp));
  p.server_t->close(nullptr);
  STPStatus st;
  p.client->negotiate(nullptr, &st);
  // The exact code is left open; what counts is that the failed transport ends the wait, not a
  // time limit.
  EXPECT_NE(st.code(), STP_STATUS_OK);
  EXPECT_NE(st.code(), STP_STATUS_TIMEOUT) << st.text();
  EXPECT_FALSE(p.client->isNegotiated());
}

TEST(STPNegotiate, SynchronizeMeetsThePeersSync) {
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kInMemory));
  ASSERT_TRUE(p.negotiate());
  CaptureLog log;
  p.server->setLog(&log);

  // The server's sync goes out first; its own wait gives up at once.
  PumpRetryHandler quick({p.server_t}, 0);
  STPStatus st;
  p.server->synchronize(&quick, &st);
  // The timeout ends the server's wait but does not recall its sync, which the client finds below.
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);
  EXPECT_EQ(log.texts.back(), "SEND: Widget localRN: 0x2, remoteRN: 0x1. Sending CTL_MID_SYNC\n");

  p.client->synchronize(p.pump, &st);
  EXPECT_TRUE(st.ok()) << st.text();
  // The client's wait has used up the server's sync. The client's own sync then stays pending at
  // the server, because no wait is running there to consume it.
  EXPECT_FALSE(p.client->isSyncPending());
  ASSERT_TRUE(p.pumpUntil([&] { return p.server->isSyncPending(); }));
  EXPECT_EQ(log.texts.back(), "RECV: Widget: localRN 0x2, remoteRN: 0x1. Got CTL_MID_SYNC\n");

  // A second sync before the first was consumed is a warning.
  STPMessage out(1, 2, STP_TYPE_CONTROL, CTL_MID_SYNC, 0, STP_FLAG_ONE_WAY, 0, 1);
  STPMessage *in = as_received(&out);
  p.server->dispatchMessage(in, STP_TYPE_CONTROL, CTL_MID_SYNC);
  delete in;
  EXPECT_TRUE(p.server->isSyncPending());
  EXPECT_EQ(log.texts.back(), "WARNING: Received synchronize when we already have a pending unhandled synchronize.\n");
  // log is destroyed before p, so the server has to drop its pointer to it first.
  p.server->setLog(nullptr);
}

}  // namespace
