/*
 * Checks what STPSocketListener tells the event loop about a transport: whether to read or write,
 * whether buffered input is worth a pass and whether the transport is closed. An in-memory
 * transport has no descriptor and is served as a pseudo-socket, while a TCP transport passes on
 * its real one. The listener is registered with the global IdleNotifier and holds a reference to
 * its transport for as long as it lives. The last test runs whole loop passes, from a sent packet
 * to the handler call.
 */
#include "shared/stp_transport/stp_socketlistener.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/tests/stp_testgroup.h"

using namespace stp_test;

namespace {

TEST(STPSocketListener, AnswersForItsTransport) {
  STPTransport *first = nullptr, *second = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&first, &second));
  STPTransport *dead = new STPTransport(0x8000);
  STPMessage m(1, 2, STP_TYPE_ASCII, 0, 0, STP_FLAG_ONE_WAY, 0, 1);
  // The packet goes straight into the words that second reads, so second has input waiting while
  // first has nothing left to write.
  first->enqueueMessage(&m);

  const struct {
    STPTransport *transport;
    bool real, read, write, pending, closed;
  } cases[] = {
      {second, false, true, false, false, false},  // the peer's words hold a packet
      {first, false, false, false, false, false},
      {dead, false, false, false, false, true},
  };
  IdleNotifier *loop = IdleNotifier::getGlobal();
  for (const auto &c : cases) {
    int before = loop->countListeners();
    int32_t refs = c.transport->getRefCount();
    STPSocketListener *listener = new STPSocketListener(c.transport);
    // Construction registers with the loop and takes a reference; destruction has to undo both, or
    // the loop would keep calling a deleted listener and the transport would leak.
    EXPECT_EQ(loop->countListeners(), before + 1);
    EXPECT_EQ(c.transport->getRefCount(), refs + 1);
    EXPECT_EQ(listener->getTransport(), c.transport);
    EXPECT_EQ(listener->hasRealSocket(), c.real);
    EXPECT_EQ(listener->wantsRead(), c.read);
    EXPECT_EQ(listener->wantsWrite(), c.write);
    EXPECT_EQ(listener->hasPendingWork(), c.pending);
    EXPECT_EQ(listener->isClosed(), c.closed);
    EXPECT_EQ(listener->getSocket(), -1);
    delete listener;
    EXPECT_EQ(loop->countListeners(), before);
    EXPECT_EQ(c.transport->getRefCount(), refs);
  }
  first->release();
  second->release();
  dead->release();
}

TEST(STPSocketListener, TcpTransportIsARealSocket) {
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kTcp));
  STPSocketListener listener(p.client_t);
  EXPECT_TRUE(listener.hasRealSocket());
  EXPECT_EQ(listener.getSocket(), p.client_t->getSocket());
  EXPECT_FALSE(listener.wantsWrite());
  STPStatus st;
  // The packet is only queued here; it leaves when handleWrite runs, after which there is nothing
  // more to write.
  p.client->sendNegotiate(false, nullptr, &st);
  EXPECT_TRUE(listener.wantsWrite());
  listener.handleWrite();
  EXPECT_FALSE(listener.wantsWrite());
}

// Buffered bytes are worth a pass from 40 on (not from a whole 44-byte
// header); a handler that runs while the rest of the input is buffered sees
// what its transport's listener reports.
TEST(STPSocketListener, PendingWorkBeginsAtFortyBufferedBytes) {
  struct Probe : ResponseListener {
    STPSocketListener *listener = nullptr;
    int answers = 0;
    bool pending = false;
    bool handleMessage(STPMessage *, bool) override {
      // Records the first call alone, the moment when the bytes behind the first packet are still
      // buffered.
      if (answers++ == 0) pending = listener->hasPendingWork();
      return true;
    }
    const char *getName() override { return "probe"; }
    const char *getMessageName(STPMessage *) override { return nullptr; }
  };
  const struct {
    int32_t behind;  // bytes of the next packet buffered behind the first
    bool pending;
  } cases[] = {{0, false}, {39, false}, {40, true}, {44, true}};
  for (const auto &c : cases) {
    STPTransport *t = new STPTransport(0x8000);
    STPTransport::joinInMemoryPair(t, t);
    STPSocketListener listener(t);
    Probe probe;
    probe.listener = &listener;
    t->addResponseListener(1, 2, &probe, STP_TYPE_ASCII);
    STPMessage first(1, 2, STP_TYPE_ASCII, 0, 0, 0, 0, 1), next(1, 2, STP_TYPE_ASCII, 0, 0, 0, 0, 1);
    // With a 200-character body the second packet stays incomplete even when its 44 header bytes
    // are there, so the probe is called once in all four cases.
    next.putAsciiChars(std::string(200, 'x').c_str());
    first.finalize(2);
    next.finalize(3);
    int32_t h = 0, b = 0;
    const char *packet = reinterpret_cast<const char *>(first.getPacket(&h, &b));
    // Copies the first packet before the next getPacket call overwrites h and b.
    std::string bytes(packet, size_t(h + b));
    bytes.append(reinterpret_cast<const char *>(next.getPacket(&h, &b)), size_t(c.behind));
    t->receiveBytes(bytes.data(), int32_t(bytes.size()), nullptr);
    EXPECT_EQ(probe.answers, 1) << c.behind;
    EXPECT_EQ(probe.pending, c.pending) << c.behind;
    // Once framing has seen that the rest is a partial packet, it waits.
    EXPECT_FALSE(listener.hasPendingWork()) << c.behind;
    t->removeResponseListener(&probe);
    // Drops the test's own reference; the listener's keeps the transport alive until the listener
    // is destroyed at the end of the round.
    t->release();
  }
}

// One pass of the event loop reads the pseudo-socket and delivers.
TEST(STPSocketListener, EventLoopPassDeliversToTheSpecClass) {
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kInMemory));
  // Identity maps let the client send without a negotiation. beta is one-way, so the send below
  // needs no retry handler to wait for a reply.
  p.client->setIdentityMaps();
  STPSocketListener listener(p.server_t);
  STPStatus st;
  ASSERT_TRUE(p.client->send("beta", 3, nullptr, nullptr, &st)) << st.text();
  IdleNotifier::getGlobal()->notifySocketActivity(0, true, false);
  ASSERT_EQ(p.server->calls.size(), 1u);
  EXPECT_EQ(p.server->calls[0].name, "beta");

  // A dead transport leaves the loop after the pass that saw it close.
  int before = IdleNotifier::getGlobal()->countListeners();
  p.server_t->close(nullptr);
  IdleNotifier::getGlobal()->notifySocketActivity(0, true, false);
  EXPECT_EQ(IdleNotifier::getGlobal()->countListeners(), before - 1);
}

}  // namespace
