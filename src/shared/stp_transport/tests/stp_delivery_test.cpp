/*
 * Checks when a transport hands a received message to a listener, when it keeps it for later and
 * how a wait for a reply ends. Packets go in through feed, which passes finished bytes to
 * receiveBytes, or over in-memory and socket pairs; Endpoint and Recorder listen, and small retry
 * handlers decide when a wait gives up. Message depth, the transaction context stack and the await
 * and send-loop counts live outside any one transport, so what a test raises it must also undo, or
 * later delivery decisions change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"
#include "shared/stp_transport/tests/stp_test_support.h"
#include "shared/tests/fresh_process.h"

namespace {

// A received packet as framing makes it.
STPMessage *received(int32_t type, int32_t reply_serial, uint32_t flags, int32_t transaction_id, int32_t depth,
                     int32_t local_rn = 1, int32_t remote_rn = 2) {
  STPMessage out(local_rn, remote_rn, type, 3, reply_serial, flags, transaction_id, depth);
  out.finalize(9);
  int32_t h = 0, b = 0;
  const uint8_t *p = out.getPacket(&h, &b);
  // Built from the packet bytes, so a test sees what a receiver would parse. The caller owns the
  // copy and must delete it.
  return new STPMessage(p, h, b);
}

// Feeds one packet to the transport as if its peer had sent it.
void feed(STPTransport *t, int32_t type, int32_t reply_serial, uint32_t flags, int32_t transaction_id,
          int32_t depth, int32_t local_rn = 1, int32_t remote_rn = 2) {
  STPMessage out(local_rn, remote_rn, type, 3, reply_serial, flags, transaction_id, depth);
  out.finalize(9);
  int32_t h = 0, b = 0;
  const uint8_t *p = out.getPacket(&h, &b);
  // Header and body lie in one run, so p with h + b covers the packet. Listeners are called before
  // this returns, so tests can check their counts right after.
  t->receiveBytes(p, h + b, nullptr);
}

// The upper 16 bits are the origin and the lower 16 the counter: T is origin 1, counter 5. OTHER
// has the same origin and differs in the counter alone.
constexpr int32_t T = 0x00010005;      // the transaction being handled
constexpr int32_t OTHER = 0x00010009;  // an unrelated one

// Endpoint::during is a plain function pointer, so the lambda stored in it cannot capture and
// reaches the host end through this global.
STPTransport *g_host;

// Each row sets up the state that mayDeliverNow reads, asks once and undoes the state. Rows
// explain each other: during an await a message of OTHER passes with STP_FLAG_IMMEDIATE but not
// without a flag, and a nested-only message of T passes at depth 2 but not at depth 1, the depth
// of the context.
TEST(STPDelivery, TheDeliveryDecision) {
  struct Case {
    const char *what;
    int send_loops;
    int depth;             // message depth raised this often
    bool context;          // a context of T at depth 1 is pushed
    // In the row that uses it the reply has depth 2 like the message, and it holds back even an
    // immediate message.
    bool queued_reply;     // a reply for local RN 1 at the message's depth waits in the reply list
    int awaits;
    int32_t reply_serial;  // of the message
    uint32_t flags;
    int32_t transaction;
    int32_t msg_depth;
    bool deliver;
  } cases[] = {
      {"inside a send loop", 1, 0, false, false, 0, 0, STP_FLAG_IMMEDIATE, T, 2, false},
      {"nothing handled", 0, 0, false, false, 1, 0, STP_FLAG_NESTED_ONLY, OTHER, 1, true},
      {"a reply while handling", 0, 1, true, false, 1, 7, STP_FLAG_NESTED_ONLY, OTHER, 1, true},
      {"a reply came first", 0, 1, true, true, 0, 0, STP_FLAG_IMMEDIATE, T, 2, false},
      {"immediate while awaiting", 0, 1, true, false, 1, 0, STP_FLAG_IMMEDIATE, OTHER, 1, true},
      {"plain without awaits", 0, 1, true, false, 0, 0, 0, OTHER, 1, true},
      {"plain while awaiting, other", 0, 1, true, false, 1, 0, 0, OTHER, 1, false},
      {"nested-only, no context", 0, 1, false, false, 0, 0, STP_FLAG_NESTED_ONLY, T, 2, false},
      {"nested-only, deeper in T", 0, 1, true, false, 0, 0, STP_FLAG_NESTED_ONLY, T, 2, true},
      {"nested-only, same depth in T", 0, 1, true, false, 0, 0, STP_FLAG_NESTED_ONLY, T, 1, false},
      {"nested-only, other transaction", 0, 1, true, false, 0, 0, STP_FLAG_NESTED_ONLY, OTHER, 2, false},
      {"plain while awaiting, deeper in T", 0, 1, true, false, 1, 0, 0, T, 2, true},
      {"depth compared on 16 bits", 0, 1, true, false, 0, 0, STP_FLAG_NESTED_ONLY, T, 0x10002, true},
  };
  for (const Case &c : cases) {
    STPTransport *t = new STPTransport(0x8000);
    STPTransport::joinInMemoryPair(t, t);  // connected; nothing is ever read back
    if (c.queued_reply) feed(t, STP_TYPE_REPLY, 99, 0, T, c.msg_depth);
    for (int i = 0; i < c.send_loops; ++i) stp_enter_send_loop();
    for (int i = 0; i < c.depth; ++i) STPTransport::incrementMessageDepth();
    if (c.context) STPTransport::pushTransaction(T, 1, 0);
    for (int i = 0; i < c.awaits; ++i) stp_enter_await();

    STPMessage *m = received(STP_TYPE_ASCII, c.reply_serial, c.flags, c.transaction, c.msg_depth);
    // This is EXPECT and not ASSERT because a failed row must still reach the undo steps, or its
    // raised counts would distort the rows after it.
    EXPECT_EQ(t->mayDeliverNow(m), c.deliver) << c.what;
    delete m;

    for (int i = 0; i < c.awaits; ++i) stp_leave_await();
    if (c.context) STPTransport::popTransaction();
    for (int i = 0; i < c.depth; ++i) STPTransport::decrementMessageDepth();
    for (int i = 0; i < c.send_loops; ++i) stp_leave_send_loop();
    t->release();
  }
}

// A listener that behaves like an endpoint: it asks the delivery check,
// enters the message's context while handling, and may run a nested step.
struct Endpoint : ResponseListener {
  STPTransport *transport = nullptr;
  std::vector<int32_t> handled;  // transaction ids in order
  void (*during)(Endpoint *, STPMessage *) = nullptr;

  bool handleMessage(STPMessage *m, bool) override {
    // False means the message was not taken; the transport keeps it as deferred and offers it
    // again from processInput.
    if (!transport->mayDeliverNow(m)) return false;
    STPTransport::incrementMessageDepth();
    // The context must be in place before the step runs, because newMessage takes its transaction
    // from it and goes one deeper.
    STPTransport::pushTransaction(m->getTransactionId(), m->getDepth(), m->getFlags());
    handled.push_back(m->getTransactionId());
    auto step = during;
    // Cleared before the call, so that the deferred message handled later does not run the step
    // again.
    during = nullptr;
    if (step) step(this, m);
    STPTransport::popTransaction();
    STPTransport::decrementMessageDepth();
    return true;
  }
  const char *getName() override { return "endpoint"; }
  const char *getMessageName(STPMessage *) override { return nullptr; }
};

// Follows a request through refusal and redelivery. The endpoint handles T at depth 1 and awaits
// the host's reply. OTHER is first in the queue, but a plain message of another transaction may
// not interrupt an await, so it is handled after T.
TEST(STPDelivery, ARequestOfAnotherTransactionWaitsOutAHostCall) {
  STPTransport *service = nullptr, *host = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&service, &host));
  Endpoint ep;
  ep.transport = service;
  service->addResponseListener(1, 2, &ep, STP_TYPE_ASCII);
  // While handling T the endpoint makes a host call; the host has already
  // queued an unrelated request and then the answer.
  g_host = host;
  ep.during = [](Endpoint *self, STPMessage *) {
    STPTransport *s = self->transport;
    STPMessage *call = s->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY | STP_FLAG_HOLD_TRAFFIC);
    EXPECT_EQ(call->getTransactionId(), T);
    int32_t serial = s->sendMessage(call, nullptr, nullptr);
    delete call;
    STPMessage other(1, 2, STP_TYPE_ASCII, 3, 0, 0, OTHER, 1);
    g_host->trySend(&other, 1, nullptr);
    STPMessage answer(1, 2, STP_TYPE_REPLY, -1, serial, 0, T, 2);
    g_host->trySend(&answer, 1, nullptr);
    // Reads both queued packets in order: the endpoint refuses OTHER, then the reply with the
    // matching serial ends the wait. The returned message is the caller's to delete.
    STPMessage *reply = s->awaitResponse(serial, nullptr, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    delete reply;
    EXPECT_EQ(s->deferredCount(), 1);
    EXPECT_EQ(self->handled.size(), 1u);
  };
  feed(service, STP_TYPE_ASCII, 0, 0, T, 1);
  EXPECT_EQ(ep.handled.size(), 1u);
  // The end of handling does not itself retry the deferred message. The next processInput offers
  // it again, and at depth 0 nothing holds it back.
  EXPECT_EQ(service->deferredCount(), 1);
  EXPECT_TRUE(service->hasPendingWork());
  service->processInput(nullptr);
  ASSERT_EQ(ep.handled.size(), 2u);
  EXPECT_EQ(ep.handled[1], OTHER);
  EXPECT_EQ(service->deferredCount(), 0);
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  EXPECT_FALSE(STPTransport::inTransaction());
  service->release();
  host->release();
}

struct Recorder : ResponseListener {
  int calls = 0;
  STPTransport *transport = nullptr;
  Recorder *adds = nullptr;  // registered by the first call
  bool handleMessage(STPMessage *, bool) override {
    // Adds a listener for the very key being dispatched, so the set of listeners changes while the
    // transport is delivering to it.
    if (calls++ == 0 && adds) transport->addResponseListener(1, 2, adds, STP_TYPE_ASCII);
    return true;
  }
  const char *getName() override { return "recorder"; }
  const char *getMessageName(STPMessage *) override { return nullptr; }
};

// A listener that returns true does not stop the message from reaching the next one of the same
// key. A message whose key has no listener is stored and counted as unsolicited.
TEST(STPDelivery, EveryListenerOfAKeyHearsAMessageButNotOnesAddedMeanwhile) {
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  Recorder first, second, late;
  first.transport = t;
  first.adds = &late;
  t->addResponseListener(1, 2, &first, STP_TYPE_ASCII);
  t->addResponseListener(1, 2, &second, STP_TYPE_ASCII);
  feed(t, STP_TYPE_ASCII, 0, 0, T, 1);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(late.calls, 0);
  EXPECT_EQ(t->unsolicitedCount(), 0);
  // Another key has no listener: the message is kept for a late one.
  feed(t, STP_TYPE_ASCII, 0, 0, T, 1, 5, 6);
  EXPECT_EQ(t->unsolicitedCount(), 1);
  t->addResponseListener(5, 6, &second, STP_TYPE_ASCII);
  EXPECT_TRUE(t->deliverUnsolicited(5, 6, STP_TYPE_ASCII));
  EXPECT_EQ(second.calls, 2);
  t->removeResponseListener(&second);
  EXPECT_EQ(t->countListeners(STPListenerKey{5, 6, STP_TYPE_ASCII}), 0);
  t->release();
}

// Nobody registers for replies in this system, but one who does hears them
// until it leaves; then they go to the reply list again.
TEST(STPDelivery, AListenerOfTheReplyTypeHearsRepliesWhileRegistered) {
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  Recorder r;
  t->addResponseListener(1, 2, &r, STP_TYPE_REPLY);
  feed(t, STP_TYPE_REPLY, 7, 0, T, 1);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(t->replyCount(), 0);
  t->removeResponseListener(&r);
  feed(t, STP_TYPE_REPLY, 8, 0, T, 1);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(t->replyCount(), 1);
  t->release();
}

TEST(STPDelivery, PacketsOfTheTransportItselfNeverReachListeners) {
  STPTransport *t = new STPTransport(0x8000);
  STPTransport::joinInMemoryPair(t, t);
  Recorder r;
  // Listeners are registered for all three types, so the zero count below cannot be explained by
  // nobody listening.
  for (int32_t type : {STP_TYPE_DISCARD, STP_TYPE_SYNC, STP_TYPE_CHANNEL}) t->addResponseListener(1, 2, &r, type);
  for (int32_t type : {STP_TYPE_DISCARD, STP_TYPE_SYNC, STP_TYPE_CHANNEL}) feed(t, type, 0, 0, T, 1);
  EXPECT_EQ(r.calls, 0);
  EXPECT_EQ(t->unsolicitedCount(), 0);
  // The SYNC packet is remembered under its route numbers, and taking it uses it up.
  EXPECT_TRUE(t->takeSync(1, 2));
  EXPECT_FALSE(t->takeSync(1, 2));
  t->release();
}

// Gives up after a fixed number of looks.
struct CountedRetry : RetryHandler {
  explicit CountedRetry(STPTransport *t, int looks) : transport(t), left(looks) {}
  void waitOp() override { transport->serviceOnce(0, nullptr); }
  // The base class is asked first, and if it refuses the count is not spent. With 3 looks the
  // count goes 2, 1, 0, so two calls say yes and the third ends the wait. Nothing resets the
  // count, so a reused handler goes on from what is left.
  bool retryOp() override { return RetryHandler::retryOp() && --left > 0; }
  STPTransport *transport;
  int left;
};

struct Veto : RetryCondition {
  bool canRetry() override { return false; }
};

// Takes one connection through four ends of a wait: reply present, looks used up, condition
// refused, connection closed. A send that wants a reply raises the depth and leaves a context, and
// awaitResponse undoes both with or without a reply; the zero depth at the end covers all four
// waits.
TEST(STPDelivery, WaitsForRepliesEndByReplyTimeoutOrClose) {
  STPTransport *a = nullptr, *b = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&a, &b));
  STPStatus st;

  // Already there: returned at once, the sender's depth and context undone.
  STPMessage *req = a->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY);
  int32_t serial = a->sendMessage(req, nullptr, nullptr);
  delete req;
  EXPECT_EQ(STPTransport::getMessageDepth(), 1);
  STPMessage *answer = b->newReply(1, 2, serial, 0);
  EXPECT_EQ(answer->getType(), STP_TYPE_REPLY);
  EXPECT_EQ(answer->getMessageId(), -1);
  b->trySend(answer, 1, nullptr);
  delete answer;
  a->serviceOnce(0, nullptr);
  EXPECT_EQ(a->replyCount(), 1);
  STPMessage *reply = a->awaitResponse(serial, nullptr, nullptr, &st);
  ASSERT_NE(reply, nullptr);
  delete reply;
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  EXPECT_FALSE(STPTransport::inTransaction());

  // Timed out: the late reply stays in the list until the close.
  req = a->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY);
  serial = a->sendMessage(req, nullptr, nullptr);
  delete req;
  CountedRetry retry(a, 3);
  EXPECT_EQ(a->awaitResponse(serial, &retry, nullptr, &st), nullptr);
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);
  EXPECT_STREQ(st.text(), stp_text::kAwaitTimeout);
  answer = b->newReply(1, 2, serial, 0);
  b->trySend(answer, 1, nullptr);
  delete answer;
  a->serviceOnce(0, nullptr);
  EXPECT_EQ(a->replyCount(), 1);

  // A condition that refuses ends the wait at the first look.
  req = a->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY);
  serial = a->sendMessage(req, nullptr, nullptr);
  delete req;
  Veto veto;
  CountedRetry patient(a, 1000);
  // The list still holds the late reply from the previous wait, but that one answers another
  // serial and is not returned.
  EXPECT_EQ(a->awaitResponse(serial, &patient, &veto, &st), nullptr);
  // The condition is asked before the retry handler, so none of the 1000 looks is spent.
  EXPECT_EQ(patient.left, 1000);
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);

  a->close(nullptr);
  EXPECT_EQ(a->replyCount(), 0);

  // Dead: the wait says the connection closed.
  req = a->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY);
  STPTransport::incrementMessageDepth();  // what a refused send leaves undone is ours to undo
  STPTransport::pushTransaction(req->getTransactionId(), req->getDepth(), 0);
  delete req;
  EXPECT_EQ(a->awaitResponse(77, &retry, nullptr, &st), nullptr);
  EXPECT_EQ(st.code(), STP_STATUS_CONNECTION_LOST);
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  a->release();
  b->release();
}

TEST(STPDelivery, SyncIsExchangedWithTheRouteNumbersSwapped) {
  STPTransport *a = nullptr, *b = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&a, &b));
  b->sendSync(2, 1);
  STPStatus st;
  a->awaitSync(1, 2, nullptr, &st);
  EXPECT_TRUE(st.ok());
  CountedRetry retry(b, 2);
  // The test never calls sendSync on a, so the sync found here was sent while a was in awaitSync.
  b->awaitSync(2, 1, &retry, &st);  // a's sync is there
  EXPECT_TRUE(st.ok());
  b->awaitSync(2, 1, &retry, &st);  // none this time
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);
  EXPECT_STREQ(st.text(), stp_text::kSyncTimeout);
  a->release();
  b->release();
}

// Without a context a new request starts its own transaction at depth 1, and the next one gets the
// following counter. Inside a context it takes that transaction and goes one deeper, so depth 3
// gives 4, while a reply stays at 3.
TEST(STPDelivery, RequestsTakeTheirTransactionFromTheContextStack) {
  STPTransport *t = new STPTransport(0x8000);
  STPMessage *first = t->newMessage(1, 2, STP_TYPE_ASCII, 0, 0);
  STPMessage *second = t->newMessage(1, 2, STP_TYPE_ASCII, 0, 0);
  EXPECT_EQ(first->getDepth(), 1);
  EXPECT_EQ(second->getTransactionId(), first->getTransactionId() + 1);
  STPTransport::setTransactionOrigin(0x42);
  STPTransport::pushTransaction(0x00070009, 3, 0);
  STPMessage *nested = t->newMessage(1, 2, STP_TYPE_ASCII, 0, 0);
  EXPECT_EQ(nested->getTransactionId(), 0x00070009);
  EXPECT_EQ(nested->getDepth(), 4);
  STPMessage *reply = t->newReply(1, 2, 12, 0);
  EXPECT_EQ(reply->getDepth(), 3);
  EXPECT_EQ(reply->getReplySerial(), 12);
  // The stack belongs to the process: it survives the last transport, which
  // gives back only the entries kept for reuse.
  STPTransport::pushTransaction(0x00070009, 4, 0);
  STPTransport::popTransaction();
  // The entry at depth 4 was popped and kept; the one at depth 3 is still in use and does not
  // count.
  EXPECT_EQ(stp_spare_context_count(), 1);
  t->release();
  EXPECT_EQ(stp_spare_context_count(), 0);
  EXPECT_EQ(STPTransport::liveTransportCount(), 0);
  EXPECT_EQ(STPTransport::currentTransaction()->transactionId(), 0x00070009);
  STPTransport::popTransaction();
  EXPECT_FALSE(STPTransport::inTransaction());
  EXPECT_EQ(STPTransport::transactionForNewRequest()->transactionId() >> 16, 0x42);
  {
    // The scope raises the depth only while a transport exists: it stays 0 here and becomes 1 once
    // u is alive.
    STPMessageDepthScope without_transports(true);
    EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  }
  STPTransport *u = new STPTransport(0x8000);
  {
    STPMessageDepthScope scope(true);
    EXPECT_EQ(STPTransport::getMessageDepth(), 1);
  }
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  u->release();
  for (STPMessage *m : {first, second, nested, reply}) delete m;
}

// The counter runs for the whole process: the test counts from its start in
// a fresh run of the program.
TEST(STPDelivery, FreshTransactionCountersSkipZeroWhenTheyWrap) {
  // The loop makes 65535 requests and ends at 0xFFFF. The next 16-bit value would be 0, which is
  // passed over, so the following request gets 1.
  ZOL_IN_FRESH_PROCESS({
    uint16_t counter = 0;
    for (int i = 0; i < 0xFFFF; ++i) counter = uint16_t(STPTransport::transactionForNewRequest()->counter);
    EXPECT_EQ(counter, 0xFFFF);
    EXPECT_EQ(STPTransport::transactionForNewRequest()->counter, 1);
    // The base context's counter stands only while a request takes it.
    STPTransport::pushTransaction(0x00010002, 1, 0);
    STPTransport::popTransaction();
    EXPECT_EQ(STPTransport::currentTransaction()->counter, 0);
  });
}

TEST(STPDelivery, ANegativeMessageDepthIsFatal) {
  // The statement runs in a child process, so neither the exit nor the depth of -1 reaches the
  // other tests.
  EXPECT_EXIT(STPTransport::decrementMessageDepth(), ::testing::ExitedWithCode(1),
              "Decrement with negative message depth! -1");
}

}  // namespace

namespace {

struct Refuser : RetryHandler {
  void waitOp() override {}
  bool retryOp() override { return false; }
};

using stp_test::SocketPair;

// A failed send returns serial 0, and because that leaves the caller nothing to await, it lowers
// the depth and pops the context itself. The 4 MiB body cannot be written in full while nobody
// reads the other end.
TEST(STPDelivery, ASendThatCannotBeWrittenTimesOutAndEndsItsContext) {
  SocketPair p;
  std::string body(0x400000, 'z');  // more than the socket takes unread
  STPMessage *m = p.a->newMessage(1, 2, STP_TYPE_ASCII, 3, STP_FLAG_WANTS_REPLY);
  m->putAsciiWord(body.c_str());
  Refuser refuser;
  STPStatus st;
  EXPECT_EQ(p.a->sendMessage(m, &refuser, &st), 0);
  delete m;
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);
  EXPECT_STREQ(st.text(), stp_text::kSendTimeout);
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  EXPECT_FALSE(STPTransport::inTransaction());
  EXPECT_EQ(STPTransport::getSendLoopCount(), 0);
  EXPECT_TRUE(p.a->isConnected());
}

TEST(STPDelivery, ServiceFirstServesWhicheverTransportIsReady) {
  SocketPair one, two;
  Recorder r;
  two.b->addResponseListener(1, 2, &r, STP_TYPE_ASCII);
  STPMessage m(1, 2, STP_TYPE_ASCII, 3, 0, 0, T, 1);
  two.a->trySend(&m, 1, nullptr);
  UTSplaySet<void *> set;
  set.insert(one.b);
  set.insert(two.b);
  STPStatus st;
  STPTransport::serviceFirst(1000, &set, &st);
  EXPECT_TRUE(st.ok()) << st.text();
  EXPECT_EQ(r.calls, 1);
  STPTransport *idle = new STPTransport(0x8000);
  set.insert(idle);
  STPTransport::serviceFirst(0, &set, &st);
  // One member that was never connected fails the whole call, although the other two are
  // connected.
  EXPECT_EQ(st.code(), STP_STATUS_CONNECTION_LOST);
  EXPECT_STREQ(st.text(), stp_text::kFirstUnbound);
  idle->serviceOnce(0, &st);
  EXPECT_STREQ(st.text(), stp_text::kServiceUnbound);
  idle->release();
}

}  // namespace
