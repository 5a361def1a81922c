// A failed accept: the transport forgets its listening socket, and closes
// it when it was asked to close it after the accept; otherwise the socket
// stays the caller's.
#include <dirent.h>
#include <gtest/gtest.h>

#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {

int openDescriptors() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  while (dirent *entry = dir ? readdir(dir) : nullptr)
    if (entry->d_name[0] != '.') ++count;
  if (dir) closedir(dir);
  return count - 1;  // the directory being read
}

TEST(STPTransportAccept, FailedAcceptClosesTheSocketOnlyWhenAskedTo) {
  for (bool close_listener : {true, false}) {
    SCOPED_TRACE(close_listener ? "close after accept" : "caller keeps the socket");
    STPTransport *server = new STPTransport(0x8000);
    const int before = openDescriptors();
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
    EXPECT_EQ(openDescriptors(), close_listener ? before : before + 1);
    if (!close_listener) STPTransport::closeListenSocket(fd, nullptr);
    server->release();
  }
}

}  // namespace
