/*
 * Drives the transport from a single thread over socket pairs, loopback TCP and an in-memory pair,
 * and checks the packets, serials, buffer sizes and status texts that come out. Outgoing traffic
 * is either built as a message and queued through a transport, or forged byte by byte and pushed
 * in underneath, which allows headers a sender would not produce. After that, data advances when a
 * test calls handleWrite, handleRead, serviceOnce or pump, so the order of those calls is part of
 * what is tested. Messages stay the test's to delete after sending, while transports are counted
 * and released.
 */
#include "shared/stp_transport/stp_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport_texts.h"
#include "shared/stp_transport/tests/stp_test_support.h"

namespace {

// Raw bytes of one packet: h/4 header words (the first two are h and b,
// the rest from words), then b body bytes, padded to 4.
std::vector<uint8_t> raw_packet(int32_t h, int32_t b, std::vector<uint32_t> words = {}) {
  // A negative b counts as no body, and the 64-bit type keeps h + b from overflowing in the size
  // below.
  int64_t body = b > 0 ? b : 0;
  // At least 8 bytes are made, so the two length words fit even when h is smaller. The total is
  // rounded up to a multiple of 4: h = 44 and b = 4 give 48 bytes.
  std::vector<uint8_t> bytes(size_t((int64_t(h > 8 ? h : 8) + body + 3) & ~int64_t(3)), 0);
  uint32_t w[2] = {uint32_t(h), uint32_t(b)};
  std::memcpy(bytes.data(), w, 8);
  // A word is copied only if it ends within the header: word i fills bytes 8 + 4i to 11 + 4i, so h
  // = 44 has room for nine. Header words not given stay zero.
  for (size_t i = 0; i < words.size() && 8 + 4 * i + 4 <= size_t(h); ++i)
    std::memcpy(bytes.data() + 8 + 4 * i, &words[i], 4);
  return bytes;
}

void append(std::vector<uint8_t> *to, const std::vector<uint8_t> &bytes) {
  to->insert(to->end(), bytes.begin(), bytes.end());
}

using stp_test::SocketPair;

// The caller deletes the result. With a null body no word is added, which gives the smallest
// message the tests queue.
STPMessage *ascii_message(STPTransport *t, const char *body) {
  STPMessage *m = t->newMessage(1, 2, STP_TYPE_ASCII, 7, 0);
  if (body) m->putAsciiWord(body);
  return m;
}

TEST(STPTransportCore, PacketsCrossASocketPairWithSerialsFromTwo) {
  SocketPair p;
  for (const char *body : {"first", "second"}) {
    STPMessage *m = ascii_message(p.a, body);
    EXPECT_NE(p.a->trySend(m, 2, nullptr), 0);
    // Deleting before pump runs is part of the check: the transport may not depend on the message
    // once trySend has returned.
    delete m;
  }
  p.pump();
  ASSERT_EQ(p.b->unsolicitedCount(), 2);
  int32_t type = 0, id = 0;
  EXPECT_TRUE(p.a->getLastEnqueued(&type, &id));
  EXPECT_EQ(type, STP_TYPE_ASCII);
  EXPECT_EQ(id, 7);
  // The received messages are handed over by matching RNs and type.
  int32_t expected_serial = 2;
  // Each round hands over one message. If a single delivery took both, the first catcher would end
  // with serial 3 instead of 2.
  while (p.b->unsolicitedCount() > 0) {
    struct Catcher : ResponseListener {
      int32_t serial = 0;
      bool handleMessage(STPMessage *m, bool) override {
        serial = m->getSerial();
        return true;
      }
      const char *getName() override { return "catcher"; }
      const char *getMessageName(STPMessage *) override { return nullptr; }
    } catcher;
    p.b->addResponseListener(1, 2, &catcher, STP_TYPE_ASCII);
    EXPECT_TRUE(p.b->deliverUnsolicited(1, 2, STP_TYPE_ASCII));
    // The catcher lives for one round only, so it must be unregistered before it goes out of
    // scope.
    p.b->removeResponseListener(&catcher);
    EXPECT_EQ(catcher.serial, expected_serial++);
  }
}

TEST(STPTransportCore, TcpOnLoopbackConnectsAcceptsAndExchanges) {
  STPStatus st;
  int port = 0;
  int listen_fd = STPTransport::getListenSocketAndPort(&port, &st, true);
  ASSERT_GE(listen_fd, 0) << st.text();
  std::string local;
  ASSERT_TRUE(plat_socket_local_address(listen_fd, &local));
  EXPECT_EQ(local, "127.0.0.1");

  STPTransport *server = new STPTransport(0x8000);
  STPTransport *client = new STPTransport(0x8000);
  ASSERT_TRUE(server->startListenOnFD(listen_fd, &st));
  // Finding no pending connection is not a failure that ends listening, unlike an accept that goes
  // wrong, so the same call can be repeated below.
  EXPECT_FALSE(server->tryAccept(true, &st));  // nobody pending yet
  EXPECT_TRUE(server->isListening());
  ASSERT_TRUE(client->connect("127.0.0.1", port, &st)) << st.text();
  // The server is serviced before each accept so that it can notice the pending connection. The
  // bounded count makes a lost connection fail the assertion instead of hanging the test.
  for (int i = 0; i < 100 && !server->isConnected(); ++i) {
    server->serviceOnce(100, &st);
    server->tryAccept(true, &st);
  }
  ASSERT_TRUE(server->isConnected());
  EXPECT_STREQ(server->getPeerAddress(false), "127.0.0.1");
  EXPECT_STREQ(client->getLocalAddress(false), "127.0.0.1");
  EXPECT_NE(server->getPeerName(false), nullptr);

  STPMessage *m = ascii_message(client, "hello");
  // The expected 2 is the serial, the first one on a new connection; it is unrelated to the 2
  // passed as an argument.
  EXPECT_EQ(client->trySend(m, 2, &st), 2);
  delete m;
  for (int i = 0; i < 100 && server->unsolicitedCount() == 0; ++i) server->serviceOnce(100, &st);
  EXPECT_EQ(server->unsolicitedCount(), 1);

  client->close(&st);
  server->serviceOnce(1000, &st);
  EXPECT_EQ(st.code(), STP_STATUS_PEER_CLOSED);
  EXPECT_STREQ(st.text(), stp_text::kReadPeerClosed);
  EXPECT_TRUE(server->isDead());
  server->release();
  client->release();
}

// On its first wait, looks at the listening socket and connects a client to it.
struct ConnectingRetry : RetryHandler {
  STPTransport *server = nullptr;
  STPTransport *client = new STPTransport(0x8000);
  std::string bound_to;
  int waits = 0;
  ~ConnectingRetry() override { client->release(); }
  void waitOp() override {
    // The connection has to be made from inside the wait, because listen holds the only thread
    // until it succeeds or gives up. Port 0 was requested, so the real port is read from the bound
    // socket.
    if (waits++ == 0) {
      uint16_t port = 0;
      plat_socket_local_address(server->getSocket(), &bound_to);
      plat_socket_local_port(server->getSocket(), &port);
      client->connect("127.0.0.1", port, nullptr);
    }
    server->serviceOnce(100, nullptr);
  }
  // Ends the wait after 50 rounds, so a client that failed to connect makes listen return false.
  bool retryOp() override { return waits < 50; }
};

TEST(STPTransportCore, ListeningBindsTheLoopbackUnlessAskedOtherwise) {
  for (bool any : {false, true}) {
    STPTransport *server = new STPTransport(0x8000);
    ConnectingRetry retry;
    retry.server = server;
    STPStatus st;
    EXPECT_TRUE(server->listen(0, &retry, &st, any)) << st.text();
    EXPECT_EQ(retry.bound_to, any ? "0.0.0.0" : "127.0.0.1");
    EXPECT_TRUE(server->isConnected());
    EXPECT_FALSE(server->isListening());
    server->release();
  }
  // Nobody connects: the wait ends with the retry handler.
  struct Impatient : RetryHandler {
    void waitOp() override {}
    bool retryOp() override { return false; }
  } impatient;
  STPTransport *server = new STPTransport(0x8000);
  STPStatus st;
  EXPECT_FALSE(server->listen(0, &impatient, &st));
  EXPECT_EQ(st.code(), STP_STATUS_TIMEOUT);
  EXPECT_STREQ(st.text(), stp_text::kListenTimeout);
  STPTransport::closeListenSocket(server->getSocket(), nullptr);
  server->release();
}

TEST(STPTransportCore, ConnectFailuresHaveTheirTexts) {
  STPStatus st;
  int port = 0;
  // Opening a listener and closing it again yields a port that was free a moment ago and has
  // nobody listening, so the connect below is refused.
  int fd = STPTransport::getListenSocketAndPort(&port, &st, true);
  ASSERT_GE(fd, 0);
  STPTransport::closeListenSocket(fd, &st);
  STPTransport *t = new STPTransport(0x8000);
  EXPECT_FALSE(t->connect("127.0.0.1", port, &st));
  EXPECT_EQ(st.code(), STP_STATUS_CONNECTION_LOST);
  EXPECT_STREQ(st.text(), stp_text::kConnectRefused);
  // Uses the same transport again: a refused connect leaves it able to try once more, and the new
  // failure replaces the old text.
  EXPECT_FALSE(t->connect("", port, &st));
  EXPECT_STREQ(st.text(), stp_text::kNoResolve);
  EXPECT_TRUE(t->isDead());
  t->release();
}

TEST(STPTransportCore, RefusalsInTheWrongStateLeaveItAsItWas) {
  SocketPair p;
  STPTransport *listening = new STPTransport(0x8000);
  STPStatus st;
  int fd = STPTransport::getListenSocket(0, &st, true);
  listening->startListenOnFD(fd, &st);
  struct Case {
    const char *what;
    bool (*call)(STPTransport *, STPStatus *);
    STPTransport *on;
    // The lambdas capture nothing, so they convert to plain function pointers and all cases fit
    // one table. Descriptor 99 and port 1 are mere fillers, since the state must be refused before
    // either is used.
    const char *text;
  } cases[] = {
      {"connect connected", [](STPTransport *t, STPStatus *s) { return t->connect("127.0.0.1", 1, s); }, p.a,
       stp_text::kConnectConnected},
      {"connect listening", [](STPTransport *t, STPStatus *s) { return t->connect("127.0.0.1", 1, s); },
       listening, stp_text::kConnectListening},
      {"listen connected", [](STPTransport *t, STPStatus *s) { return t->listen(0, nullptr, s); }, p.a,
       stp_text::kListenConnected},
      {"listen listening", [](STPTransport *t, STPStatus *s) { return t->listen(0, nullptr, s); }, listening,
       stp_text::kListenListening},
      {"start connected", [](STPTransport *t, STPStatus *s) { return t->startListenOnFD(99, s); }, p.a,
       stp_text::kStartListenConnected},
      {"accept connected", [](STPTransport *t, STPStatus *s) { return t->tryAccept(true, s); }, p.a,
       stp_text::kAcceptConnected},
      {"bind bound", [](STPTransport *t, STPStatus *s) { return t->bindFD(99, s); }, p.a, stp_text::kBindBound},
      {"bind listening", [](STPTransport *t, STPStatus *s) { return t->bindFD(99, s); }, listening,
       stp_text::kBindListening},
  };
  for (const Case &c : cases) {
    // Taken before the call, so that a refusal which drops or replaces the socket shows up in the
    // comparison afterwards.
    bool was_connected = c.on->isConnected();
    int socket = c.on->getSocket();
    EXPECT_FALSE(c.call(c.on, &st)) << c.what;
    EXPECT_EQ(st.code(), STP_STATUS_INVALID_CALL) << c.what;
    EXPECT_STREQ(st.text(), c.text) << c.what;
    EXPECT_EQ(c.on->isConnected(), was_connected) << c.what;
    EXPECT_EQ(c.on->getSocket(), socket) << c.what;
  }
  STPTransport *idle = new STPTransport(0x8000);
  EXPECT_FALSE(idle->tryAccept(true, &st));
  EXPECT_STREQ(st.text(), stp_text::kAcceptNotListening);
  idle->release();
  STPTransport::closeListenSocket(fd, nullptr);
  listening->release();
}

TEST(STPTransportCore, InvalidHeadersCloseAfterDeliveringWhatCameBefore) {
  struct Case {
    int32_t h, b;
  } cases[] = {{30, 4}, {132, 4}, {46, 4}, {28, 4}, {44, -4}, {44, 64 * 1024 * 1024 + 4}, {44, 0x7FFFFFF0}};
  // 30 and 46 are not multiples of 4, while 28 and 132 are and fail on size alone. The last three
  // have a good header length but a body that is negative, 4 bytes over 64 MiB, or so long that 44
  // + b overflows a signed 32-bit sum.
  for (const Case &c : cases) {
    SocketPair p;
    std::vector<uint8_t> bytes = raw_packet(44, 4, {1, 2, 0, 0, STP_TYPE_ASCII});
    // Built without a body and then patched, so the huge or negative b reaches the wire without
    // that much memory being allocated.
    std::vector<uint8_t> bad = raw_packet(c.h > 8 ? c.h : 8, 0);
    std::memcpy(bad.data(), &c.h, 4);
    std::memcpy(bad.data() + 4, &c.b, 4);
    append(&bytes, bad);
    // Both packets go out in one send, past transport a, so that a single handleRead meets the
    // good one and the bad one together.
    ASSERT_EQ(plat_socket_send(p.fds[0], bytes.data(), bytes.size()), long(bytes.size()));
    STPStatus st;
    p.b->handleRead(&st);
    EXPECT_EQ(st.code(), STP_STATUS_CONNECTION_LOST) << c.h << " " << c.b;
    EXPECT_STREQ(st.text(), stp_text::kInvalidPacket);
    EXPECT_TRUE(p.b->isDead());
    EXPECT_EQ(p.b->unsolicitedCount(), 1) << c.h << " " << c.b;
    EXPECT_EQ(p.b->getInputBuffered(), 0);
  }
}

TEST(STPTransportCore, FramingWaitsForWholePackets) {
  SocketPair p;
  // The packet is 56 bytes long. The steps stop inside the two length words (7), inside the header
  // (20), one byte short of the end (55) and at the end (56), and only the last may deliver.
  std::vector<uint8_t> packet = raw_packet(48, 8, {1, 2, 0, 0, STP_TYPE_ASCII});  // a 48-byte header
  struct Step {
    size_t upto;
    bool incomplete;
    int delivered;
  } steps[] = {{7, true, 0}, {20, true, 0}, {packet.size() - 1, true, 0}, {packet.size(), false, 1}};
  size_t sent = 0;
  for (const Step &s : steps) {
    plat_socket_send(p.fds[0], packet.data() + sent, s.upto - sent);
    sent = s.upto;
    p.b->handleRead(nullptr);
    EXPECT_EQ(p.b->isInputIncomplete(), s.incomplete) << s.upto;
    EXPECT_EQ(p.b->unsolicitedCount(), s.delivered) << s.upto;
  }
}

TEST(STPTransportCore, QueuingFlushesOnlyAboveSixtyFourKiB) {
  SocketPair p;
  // 44 + 65488 + the zero word: exactly 0x10000 bytes.
  std::string body(65488 - 1, 'x');
  STPMessage *m = p.a->newMessage(1, 2, STP_TYPE_ASCII, 7, 0);
  m->putAsciiWord(body.c_str());
  EXPECT_NE(p.a->enqueueMessage(m), 0);
  delete m;
  // Exactly 0x10000 bytes still wait, so the limit itself does not cause a flush; the small
  // message that follows crosses it.
  EXPECT_EQ(p.a->getOutputPending(), 0x10000);
  STPMessage *small = ascii_message(p.a, nullptr);
  p.a->enqueueMessage(small);
  delete small;
  // With nothing sent, 0x10000 + 48 bytes would be pending. The socket does not block and may take
  // only part, so no exact remainder is expected.
  EXPECT_LT(p.a->getOutputPending(), 0x10000 + 48);  // the flush sent at least part
}

TEST(STPTransportCore, LargeTransfersShrinkBothBuffersWhenDrained) {
  SocketPair p;
  // 5 MiB is more than the 0x400080 bytes expected below, so both buffers must first grow past
  // that size and then come back down to it.
  std::string body(0x500000, 'y');
  STPMessage *m = p.a->newMessage(1, 2, STP_TYPE_ASCII, 7, 0);
  m->putAsciiWord(body.c_str());
  p.a->trySend(m, 1, nullptr);
  delete m;
  p.pump();
  EXPECT_EQ(p.a->getOutputPending(), 0);
  EXPECT_EQ(p.a->getOutputCapacity(), 0x400080);
  EXPECT_EQ(p.b->unsolicitedCount(), 1);
  EXPECT_EQ(p.b->getInputCapacity(), 0x400080);
}

TEST(STPTransportCore, WritingToAClosedPeerReportsItsClose) {
  SocketPair p;
  plat_socket_close(p.fds[1]);
  STPMessage *m = ascii_message(p.a, "nobody");
  STPStatus st;
  // No pump is needed: trySend attempts the write itself, so the closed peer shows in the status
  // at once.
  p.a->trySend(m, 2, &st);
  delete m;
  EXPECT_EQ(st.code(), STP_STATUS_PEER_CLOSED);
  EXPECT_STREQ(st.text(), stp_text::kWritePeerClosed);
  EXPECT_TRUE(p.a->isDead());
}

TEST(STPTransportCore, TypeZeroIsRefusedAndSerialsRestartAfterClose) {
  SocketPair p;
  STPMessage *bad = p.a->newMessage(1, 2, 0, 0, 0);
  // Zero means refused, which no valid serial can be confused with, as they start at 2. The
  // refusal uses up no serial: the next message still gets 2.
  EXPECT_EQ(p.a->enqueueMessage(bad), 0);
  EXPECT_STREQ(p.a->getStatus()->text(), stp_text::kInvalidHeader);
  EXPECT_EQ(p.a->getStatus()->code(), STP_STATUS_INVALID_CALL);
  delete bad;
  STPMessage *m = ascii_message(p.a, nullptr);
  EXPECT_EQ(p.a->enqueueMessage(m), 2);
  // Queuing the same message again gives it a new serial, so one object can serve for several
  // sends.
  EXPECT_EQ(p.a->enqueueMessage(m), 3);
  // Must come before bindFD, which refuses a transport that already has a socket.
  p.a->close(nullptr);
  int again[2];
  ASSERT_TRUE(plat_socket_pair(again));
  p.a->bindFD(again[0], nullptr);
  EXPECT_EQ(p.a->enqueueMessage(m), 2);
  // This end was never bound to a transport, so the test closes it.
  plat_socket_close(again[1]);
  delete m;
}

TEST(STPTransportCore, IdsKeepCountingAfterTheRegistryGoes) {
  STPTransport *t = new STPTransport(0x8000);
  int32_t id = t->getId();
  EXPECT_EQ(STPTransport::findById(id), t);
  t->release();
  EXPECT_EQ(STPTransport::findById(id), nullptr);
  STPTransport *u = new STPTransport(0x8000);
  // Released ids are not handed out again, so an old id cannot find a newer transport. The exact
  // id + 1 holds because no other transport is created in between.
  EXPECT_EQ(u->getId(), id + 1);
  u->addRef();
  EXPECT_EQ(u->getRefCount(), 2);
  // One release for the reference a new transport starts with and one for the addRef above.
  u->release();
  u->release();
}

}  // namespace

namespace {

// Packets for remote RN 9 go to the chosen transport; null for the others means they stay with the
// transport that received them. The router does not own its target.
struct FixedRouter : STPForwardingRouter {
  STPTransport *to = nullptr;
  STPTransport *forwardingTransport(int32_t remote_rn) override { return remote_rn == 9 ? to : nullptr; }
};

TEST(STPTransportCore, ForwardedPacketsHoldBackTheSourceUntilTheDestinationDrains) {
  SocketPair p;
  STPTransport *source = p.b;
  STPTransport *destination = nullptr, *reader = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&destination, &reader));
  FixedRouter router;
  router.to = destination;
  source->setForwardingRouter(&router);

  std::vector<uint8_t> bytes = raw_packet(44, 4, {1, 9, 5, 0, STP_TYPE_ASCII});
  append(&bytes, raw_packet(44, 4, {1, 2, 6, 0, STP_TYPE_ASCII}));
  source->receiveBytes(bytes.data(), int32_t(bytes.size()), nullptr);
  EXPECT_EQ(destination->getOutputPending(), 48);  // passed on unchanged
  EXPECT_EQ(source->unsolicitedCount(), 1);        // kept for this side
  EXPECT_TRUE(source->wantsRead());

  // Beyond the high-water mark the source stops reading until the
  // destination's output has drained.
  std::vector<uint8_t> big = raw_packet(44, 0xa00000, {1, 9, 7, 0, STP_TYPE_ASCII});
  // This adds 44 bytes and a 10 MiB body to the 48 already waiting at the destination, enough to
  // hold back the source.
  source->receiveBytes(big.data(), int32_t(big.size()), nullptr);
  EXPECT_FALSE(source->wantsRead());
  destination->handleWrite(nullptr);
  // One write does not lift the hold: the reader has to take the bytes first, and the source is
  // seen reading again after the destination's next handleWrite.
  EXPECT_FALSE(source->wantsRead());
  reader->handleRead(nullptr);
  EXPECT_EQ(destination->getOutputPending(), 0);
  destination->handleWrite(nullptr);
  EXPECT_TRUE(source->wantsRead());
  EXPECT_EQ(reader->unsolicitedCount(), 2);
  // The router is declared after the socket pair and so is destroyed first; the source must let go
  // of it while it still exists.
  source->setForwardingRouter(nullptr);
  destination->release();
  reader->release();
}

}  // namespace
