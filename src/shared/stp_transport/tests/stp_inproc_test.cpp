/*
 * Exercises a transport bound to a host in the same process, where each side reads the other's
 * offset, length and buffer words instead of a socket. TestHost puts packet bytes behind its own
 * words and the transport reads them on its input-ready callback or handleRead; in the other
 * direction a send fires host_notify, which takes the bytes and zeroes the transport's words. The
 * InProcess fixture binds both sides, and some tests repeat its TearDown and SetUp to get a fresh
 * transport midway.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {

// A host of the test's own: its output words, and what it took from the
// transport's words each time the transport notified it.
struct TestHost {
  int32_t read_offset = 0;
  int32_t length = 0;
  int32_t capacity = 4096;
  char storage[4096] = {};
  char *buffer = storage;
  int notifications = 0;
  std::vector<char> received;
  STPTransport *transport = nullptr;
  int32_t *t_offset = nullptr, *t_length = nullptr, *t_capacity = nullptr;
  char **t_buffer = nullptr;
  // When set, the host answers each notification with this packet at once.
  std::vector<char> answer;

  // Appends behind what is still pending and notifies nobody, so the caller must also get the
  // transport to read. The total has to stay within the 4096 bytes of storage.
  void put(const void *bytes, size_t n) {
    std::memcpy(buffer + read_offset + length, bytes, n);
    length += int32_t(n);
  }
  void take() {
    received.insert(received.end(), *t_buffer + *t_offset, *t_buffer + *t_offset + *t_length);
    *t_length = 0;
    *t_offset = 0;
  }
};

// The callback receives just a number, so it finds its host here.
TestHost *g_host;

void host_notify(int32_t) {
  ++g_host->notifications;
  g_host->take();
  if (!g_host->answer.empty()) {
    g_host->put(g_host->answer.data(), g_host->answer.size());
    // Cleared before input_ready, because that call enters the transport again while its send is
    // still running, and a further notification must not answer twice.
    g_host->answer.clear();
    STPHostCallback input_ready = nullptr;
    int32_t id = 0;
    g_host->transport->getHostNotifyCallback(&input_ready, &id);
    input_ready(id);
  }
}

struct Counter : ResponseListener {
  int messages = 0;
  bool handleMessage(STPMessage *, bool) override {
    ++messages;
    return true;
  }
  const char *getName() override { return "counter"; }
  const char *getMessageName(STPMessage *) override { return nullptr; }
};

// The bytes of one packet from the host (local RN 1, remote RN 2).
std::vector<char> host_packet(int32_t type, int32_t reply_serial, int32_t serial = 5) {
  STPMessage m(1, 2, type, type == STP_TYPE_REPLY ? -1 : 3, reply_serial, 0, 0x10001, 1);
  m.putAsciiWord("payload");
  m.finalize(serial);
  int32_t h = 0, b = 0;
  const uint8_t *p = m.getPacket(&h, &b);
  return std::vector<char>(p, p + h + b);
}

class InProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = &host;
    t = new STPTransport(0x8000);
    host.transport = t;
    ASSERT_TRUE(STPTransport::bindSharedBuffers(t, 0, &host.read_offset, &host.length, &host.capacity,
                                                &host.buffer, host_notify, 77));
    // These words belong to t, so they have to be fetched again for each new transport.
    t->getOutputBufferWords(&host.t_offset, &host.t_length, &host.t_capacity, &host.t_buffer);
    t->addResponseListener(1, 2, &counter, STP_TYPE_ASCII);
  }
  void TearDown() override { t->release(); }

  TestHost host;
  Counter counter;
  STPTransport *t = nullptr;
};

TEST_F(InProcess, HostPacketsArriveThroughTheInputReadyCallback) {
  EXPECT_TRUE(t->isConnected());
  EXPECT_TRUE(t->isInMemory());
  EXPECT_FALSE(t->hasSocketOutput());
  std::vector<char> p = host_packet(STP_TYPE_ASCII, 0);
  host.put(p.data(), p.size());
  EXPECT_TRUE(t->wantsRead());
  STPHostCallback input_ready = nullptr;
  int32_t id = 0;
  ASSERT_TRUE(t->getHostNotifyCallback(&input_ready, &id));
  EXPECT_EQ(id, t->getId());
  input_ready(id);
  EXPECT_EQ(counter.messages, 1);
  // The reader sets the words back to zero, as TestHost::take does for the transport's output.
  EXPECT_EQ(host.length, 0);
  EXPECT_EQ(host.read_offset, 0);
  EXPECT_FALSE(t->wantsRead());
}

TEST_F(InProcess, APacketInTwoPiecesIsFramedOnTheSecondRead) {
  std::vector<char> p = host_packet(STP_TYPE_ASCII, 0);
  // Even an empty message takes 48 bytes, so 20 bytes cannot be a whole packet; the transport
  // marks the input incomplete and calls no listener.
  host.put(p.data(), 20);
  t->handleRead(nullptr);
  EXPECT_TRUE(t->isInputIncomplete());
  EXPECT_EQ(counter.messages, 0);
  host.put(p.data() + 20, p.size() - 20);
  t->handleRead(nullptr);
  EXPECT_FALSE(t->isInputIncomplete());
  EXPECT_EQ(counter.messages, 1);
}

TEST_F(InProcess, HostWordsThatDescribeNothingOrTooMuchDeliverNothing) {
  std::vector<char> p = host_packet(STP_TYPE_ASCII, 0);
  // A zero or negative length is ignored, while an impossible offset or length ends the
  // connection. In the row with offset 4090 just 6 bytes remain before the end at 4096, fewer than
  // any packet needs.
  struct Case {
    const char *what;
    int32_t offset, length;
    bool refused;  // the connection is given up
  } cases[] = {
      {"nothing pending", 0, 0, false},
      {"negative length", 0, -48, false},
      {"negative offset", -8, int32_t(p.size()), true},
      {"past the buffer", 4090, int32_t(p.size()), true},
      {"length beyond capacity", 0, 0x7FFFFFFF, true},
  };
  for (const Case &c : cases) {
    // A refused transport stays dead, so each row gets a new one. The host's words are reset in
    // between because SetUp binds them as they stand.
    TearDown();
    host.read_offset = host.length = 0;
    SetUp();
    host.put(p.data(), 20);  // leaves the incomplete flag set
    t->handleRead(nullptr);
    ASSERT_TRUE(t->isInputIncomplete());
    host.read_offset = c.offset;
    host.length = c.length;
    STPStatus st;
    t->handleRead(&st);
    EXPECT_EQ(counter.messages, 0) << c.what;
    EXPECT_EQ(t->isDead(), c.refused) << c.what;
    if (c.refused) {
      EXPECT_STREQ(st.text(), stp_text::kInvalidPacket) << c.what;
    } else {
      EXPECT_TRUE(st.ok()) << c.what;
      // Words that describe no bytes leave the earlier partial packet waiting for its rest.
      EXPECT_TRUE(t->isInputIncomplete()) << c.what;
    }
  }
}

// Neither side has to read the other's capacity word: a host that binds
// none, or leaves it at 0, is read all the same.
TEST_F(InProcess, AHostWithoutACapacityWordIsReadAllTheSame) {
  std::vector<char> p = host_packet(STP_TYPE_ASCII, 0);
  int32_t stale = 0;
  int32_t *const words[] = {nullptr, &stale};
  for (int32_t *capacity : words) {
    TearDown();
    host.read_offset = host.length = 0;
    counter.messages = 0;
    SetUp();
    // Binds the same transport a second time, with this pass's capacity word in place of the one
    // from SetUp.
    ASSERT_TRUE(STPTransport::bindSharedBuffers(t, 0, &host.read_offset, &host.length, capacity, &host.buffer,
                                                host_notify, 77));
    host.put(p.data(), p.size());
    STPStatus st;
    t->handleRead(&st);
    EXPECT_TRUE(st.ok()) << (capacity ? "stale" : "none");
    EXPECT_FALSE(t->isDead()) << (capacity ? "stale" : "none");
    EXPECT_EQ(counter.messages, 1) << (capacity ? "stale" : "none");
    EXPECT_EQ(host.length, 0);
  }
}

TEST_F(InProcess, OnlySendingNotifiesTheHost) {
  STPMessage *queued = t->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_ONE_WAY);
  STPMessage *sent = t->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_ONE_WAY);
  STPMessage *tried = t->newMessage(2, 1, STP_TYPE_ASCII, 4, 0);
  t->enqueueMessage(queued);
  EXPECT_EQ(host.notifications, 0);
  EXPECT_TRUE(t->hasOutput());
  EXPECT_NE(t->sendMessage(sent, nullptr, nullptr), 0);
  EXPECT_EQ(host.notifications, 1);
  // One notification covers both messages: sendMessage also pushes out the one queued before it,
  // and two empty messages make 2 * 48 = 96 bytes.
  EXPECT_EQ(host.received.size(), 2 * 48u);
  EXPECT_FALSE(t->hasOutput());
  EXPECT_NE(t->trySend(tried, 2, nullptr), 0);
  EXPECT_EQ(host.notifications, 2);
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  delete queued;
  delete sent;
  delete tried;
}

TEST_F(InProcess, AHostThatAnswersInsideItsCallbackIsHeardBeforeItReturns) {
  STPMessage *m = t->newMessage(2, 1, STP_TYPE_ASCII, 4, STP_FLAG_WANTS_REPLY | STP_FLAG_HOLD_TRAFFIC);
  // The answer has to name the request's serial before the request is sent. The first send on a
  // new transport gets 2, which the ASSERT below confirms.
  host.answer = host_packet(STP_TYPE_REPLY, 2);
  int32_t serial = t->sendMessage(m, nullptr, nullptr);
  delete m;
  ASSERT_EQ(serial, 2);
  // The reply reached the list while sendMessage was still running, so awaitResponse finds it
  // there.
  EXPECT_EQ(t->replyCount(), 1);
  STPStatus st;
  STPMessage *reply = t->awaitResponse(serial, nullptr, nullptr, &st);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(st.ok());
  EXPECT_EQ(reply->getReplySerial(), 2);
  EXPECT_EQ(STPTransport::getMessageDepth(), 0);
  EXPECT_FALSE(STPTransport::inTransaction());
  delete reply;
}

TEST_F(InProcess, InputReadyForAGoneTransportIsIgnored) {
  STPTransport *gone = new STPTransport(0x8000);
  int32_t id = gone->getId();
  ASSERT_EQ(STPTransport::findById(id), gone);  // now the one the lookup remembers
  gone->release();
  EXPECT_EQ(STPTransport::findById(id), nullptr);

  // Input waits for the live transport; a call for the gone one (or for an
  // id never handed out) reads nobody's words.
  std::vector<char> p = host_packet(STP_TYPE_ASCII, 0);
  host.put(p.data(), p.size());
  // Neither call may fall back to the live transport: its pending input stays untouched until its
  // own id is used.
  stp_input_ready(id);
  stp_input_ready(-5);
  EXPECT_EQ(counter.messages, 0);
  EXPECT_EQ(host.length, int32_t(p.size()));
  EXPECT_TRUE(t->wantsRead());
  stp_input_ready(t->getId());
  EXPECT_EQ(counter.messages, 1);
}

TEST(InProcessPair, TwoTransportsReadEachOthersWords) {
  STPTransport *a = nullptr, *b = nullptr;
  EXPECT_FALSE(STPTransport::createInMemoryPair(&a, nullptr));
  ASSERT_TRUE(STPTransport::createInMemoryPair(&a, &b));
  Counter counter;
  b->addResponseListener(2, 1, &counter, STP_TYPE_BINARY);
  STPMessage *m = a->newMessage(2, 1, STP_TYPE_BINARY, 0, 0);
  a->trySend(m, 2, nullptr);
  delete m;
  EXPECT_TRUE(b->wantsRead());
  b->serviceOnce(10000, nullptr);  // reads at once, never waits
  EXPECT_EQ(counter.messages, 1);
  // Reading by b emptied a's words, so a has nothing left to send.
  EXPECT_FALSE(a->hasOutput());
  a->release();
  b->release();
}

}  // namespace
