#include "shared/stp_transport/stp_socketlistener.h"

#include <gtest/gtest.h>

#include "shared/libcxxutil/ut_idle.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/tests/stp_testgroup.h"

using namespace stp_test;

namespace {

TEST(STPSocketListener, AnswersForItsTransport) {
  STPTransport *first = nullptr, *second = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&first, &second));
  STPTransport *dead = new STPTransport(0x8000);
  STPMessage m(1, 2, STP_TYPE_ASCII, 0, 0, STP_FLAG_ONE_WAY, 0, 1);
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
  p.client->sendNegotiate(false, nullptr, &st);
  EXPECT_TRUE(listener.wantsWrite());
  listener.handleWrite();
  EXPECT_FALSE(listener.wantsWrite());
}

// One pass of the event loop reads the pseudo-socket and delivers.
TEST(STPSocketListener, EventLoopPassDeliversToTheSpecClass) {
  SpecPair p;
  ASSERT_TRUE(p.connect(Link::kInMemory));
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
