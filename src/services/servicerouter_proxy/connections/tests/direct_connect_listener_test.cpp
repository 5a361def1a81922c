/*
 * Drives the listener over real loopback sockets: with a peer in this process, with a peer in a
 * child process, with an accept that fails and with no peer. Each test puts a listener over a
 * transport, and where an accept is wanted calls handleRead itself in place of an event loop. The
 * checks cover the transport's state, the recorded process id and the log texts. Three of the
 * tests also compare the number of open descriptors before and after, so a socket left behind
 * shows up as a difference.
 */
#include "services/servicerouter_proxy/connections/direct_connect_listener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "services/servicerouter_proxy/tests/open_descriptors.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Keeps each text as a string of its own, so the checks do not depend on how long the listener's
// buffer lives.
class TextLog : public STPLog {
 public:
  void writeText(const char *text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A transport listening on a loopback port of the system's choosing.
STPTransport *listeningTransport(int *port) {
  int fd = STPTransport::getListenSocketAndPort(port, nullptr, true);
  EXPECT_GE(fd, 0);
  auto *transport = new STPTransport(0x8000);
  EXPECT_TRUE(transport->startListenOnFD(fd, nullptr));
  return transport;
}

// The listener comes back with one reference, which the test gives up through release.
DirectConnect_STPSocketListener *newListener(int *port, TextLog *log) {
  STPTransport *transport = listeningTransport(port);
  auto *listener = new DirectConnect_STPSocketListener(transport, nullptr, log);
  transport->release();  // the listener holds it now
  return listener;
}

TEST(DirectConnectListener, AcceptsThePeerOfThisProcessAndLogsIt) {
  TextLog log;
  int port = 0;
  DirectConnect_STPSocketListener *listener = newListener(&port, &log);
  auto *peer = new STPTransport(0x8000);
  ASSERT_TRUE(peer->connect("127.0.0.1", port, nullptr));
  // The connect above completes against the listen backlog, so a peer is already waiting and this
  // accept has nothing to block on.
  listener->handleRead();
  EXPECT_TRUE(listener->getTransport()->isConnected());
  EXPECT_EQ(listener->getPeerPid(), getpid());
  EXPECT_TRUE(listener->acceptsAnnouncedPeer(getpid()));
  EXPECT_TRUE(listener->getTransport()->isConnected());
  EXPECT_EQ(log.texts, (std::vector<std::string>{"Accepted direct connection.\n"}));
  listener->release();
  peer->close(nullptr);
  peer->release();
}

TEST(DirectConnectListener, PeerOfAnotherProcessIsKnownAndRefusedWhenNotAnnounced) {
  int before = openDescriptors();
  TextLog log;
  int port = 0;
  DirectConnect_STPSocketListener *listener = newListener(&port, &log);
  std::string program = std::string(ZOL_TEST_CHILD_DIR) + "/direct_peer_child";
  std::string port_text = std::to_string(port);
  const char *argv[] = {program.c_str(), port_text.c_str(), nullptr};
  const int record = plat_child_start(PlatChildStart{program.c_str(), argv, nullptr, nullptr, {-1, -1, -1}, false});
  ASSERT_GT(record, 0);
  const int child = plat_child_pid(record);
  // The child connects when it is ready; accept blocks until it has.
  listener->handleRead();
  ASSERT_TRUE(listener->getTransport()->isConnected());
  EXPECT_EQ(listener->getPeerPid(), child);
  EXPECT_TRUE(listener->acceptsAnnouncedPeer(child));
  // A process id that differs from the peer's by one is enough for a refusal. The refusal closes
  // the connection, which also ends the child's read loop.
  EXPECT_FALSE(listener->acceptsAnnouncedPeer(child + 1));
  EXPECT_TRUE(listener->getTransport()->isDead());
  // The right id no longer helps once the connection is closed. The log is still expected to hold
  // two texts after this call, so this answer adds none.
  EXPECT_FALSE(listener->acceptsAnnouncedPeer(child));
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[1], "Refused direct connection from process " + std::to_string(child) + ", expected process " +
                              std::to_string(child + 1) + ".\n");
  EXPECT_EQ(plat_child_wait(record, 10000), 1);  // it saw the connection close
  plat_child_release(record);
  listener->release();
  EXPECT_EQ(openDescriptors(), before);
}

// An accept that fails is logged with the transport's code and text, and
// leaves no socket behind.
TEST(DirectConnectListener, FailedAcceptIsLoggedAndLeavesNoSocket) {
  const int before = openDescriptors();
  TextLog log;
  // A socket that listens on nothing: accept on it fails.
  auto *transport = new STPTransport(0x8000);
  ASSERT_TRUE(transport->startListenOnFD(plat_socket_tcp(), nullptr));
  auto *listener = new DirectConnect_STPSocketListener(transport, nullptr, &log);
  transport->release();
  listener->handleRead();
  EXPECT_EQ(log.texts, (std::vector<std::string>{
                           "Failed to accept direct connection: Error code 1: [acceptClient]: Could not accept.\n"}));
  EXPECT_TRUE(listener->getTransport()->isDead());
  listener->release();
  EXPECT_EQ(openDescriptors(), before);
}

TEST(DirectConnectListener, ReleasedWithoutPeerLeavesNoSocket) {
  int before = openDescriptors();
  int port = 0;
  DirectConnect_STPSocketListener *listener = newListener(&port, nullptr);
  EXPECT_TRUE(listener->acceptsAnnouncedPeer(1234));  // nobody connected: nothing to refuse
  // The count goes from 1 to 2 and back to 1, so the transport must still be listening. The
  // release after that check takes it to 0 and frees the socket.
  listener->addRef();
  listener->release();
  EXPECT_TRUE(listener->getTransport()->isListening());
  listener->release();
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
