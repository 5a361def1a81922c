// A failed accept: the transport forgets its listening socket, and closes
// it when it was asked to close it after the accept; otherwise the socket
// stays the caller's.
#include <gtest/gtest.h>

#include "shared/platform/plat_pipe.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {

TEST(STPTransportAccept, FailedAcceptClosesTheSocketOnlyWhenAskedTo) {
  for (bool close_listener : {true, false}) {
    SCOPED_TRACE(close_listener ? "close after accept" : "caller keeps the socket");
    STPTransport *server = new STPTransport(0x8000);
    const int before = plat_open_fd_count();
    // A socket that listens on nothing: accept on it fails at once.
    const int fd = plat_socket_tcp();
    ASSERT_GE(fd, 0);
    STPStatus st;
    ASSERT_TRUE(server->startListenOnFD(fd, &st));
    server->handleRead(&st);  // the socket was reported readable
    EXPECT_FALSE(server->tryAccept(close_listener, &st));
    EXPECT_STREQ(st.text(), stp_text::kNoAccept);
    EXPECT_TRUE(server->isDead());
    EXPECT_EQ(server->getSocket(), -1);
    EXPECT_EQ(plat_open_fd_count(), close_listener ? before : before + 1);
    if (!close_listener) STPTransport::closeListenSocket(fd, nullptr);
    server->release();
  }
}

}  // namespace
