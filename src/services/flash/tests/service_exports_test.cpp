/*
 * Calls the library's entry points inside the test process, so the services, the id count and the
 * initCalled flag carry over from one test to the next. Each test therefore shuts down what it
 * created, since the next expects its first service to get id 1. HostSide lends the library one
 * set of host words and receives the library's own. The negotiation test lends a real transport's
 * words instead and puts HostEndpoint on it to play the host.
 */
#include "services/flash/service_exports.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Words and places of one host connection; the library only stores the
// host's word addresses when it creates a service.
struct HostSide {
  int32_t readOffset = 0, length = 0, capacity = 0;
  char *buffer = nullptr;
  int32_t *libOffset = nullptr, *libLength = nullptr, *libCapacity = nullptr;
  char **libBuffer = nullptr;
  ServiceCallback libNotify = nullptr;
  int32_t libNotifyArg = 0;

  int32_t init(const char *name) {
    static char program[] = "flash_host";
    return initializeService(name, &readOffset, &length, &capacity, &buffer, nullptr, 0, &libOffset, &libLength,
                             &libCapacity, &libBuffer, &libNotify, &libNotifyArg, nullptr, 0, program);
  }
};

TEST(ServiceExports, RefusesWhenTheLibraryWasNotInitialised) {
  ASSERT_TRUE(initCalled);  // the library's own start-up ran
  initCalled = false;
  HostSide host;
  testing::internal::CaptureStderr();
  EXPECT_EQ(host.init("strFlash_so"), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("error: _init not called in shared object.\n"), std::string::npos) << err;
  // A refused call hands out nothing: the pointer is still the null HostSide began with.
  EXPECT_EQ(host.libLength, nullptr);
  // Later tests create services too, and with the flag left false they would get -1.
  initCalled = true;
  EXPECT_EQ(host.init("strFlash_so"), 1);
  shutdownService(1);
}

TEST(ServiceExports, NoServiceAnswersZero) {
  for (int32_t id : {-1, 0, 1, 2}) {
    EXPECT_EQ(negotiate(id), 0);
    EXPECT_EQ(driveIdle(id), 0);
    shutdownService(id);
  }
  HostSide host;
  ASSERT_EQ(host.init("strFlash_so"), 1);
  EXPECT_EQ(negotiate(2), 0);
  EXPECT_EQ(driveIdle(2), 0);
  shutdownService(2);
  EXPECT_EQ(negotiate(2), 0);
  shutdownService(1);
}

TEST(ServiceExports, IdsStartAgainOnceTheLastServiceIsGone) {
  HostSide host;
  struct Step {
    const char *create;  // null: shut down `id`
    int32_t id;
    int32_t expect;
  };
  // Refused names use up no id, and ids are not reused while a service lives: after 1 and 2, two
  // refusals and the end of 1, the next is 3. Once 2 and 3 are gone too, counting restarts at 1.
  // The last row leaves service 1 alive for the shutdown after the loop.
  const Step steps[] = {
      {"strFlash_so", 0, 1}, {"strFlash_so", 0, 2}, {"strFlash", 0, -1}, {"STRFlash_so", 0, -1},
      {nullptr, 1, 0},       {"strFlash_so", 0, 3}, {nullptr, 2, 0},     {nullptr, 9, 0},
      {nullptr, 3, 0},       {"strFlash_so", 0, 1}, {nullptr, 1, 0},     {"strFlash_so", 0, 1},
  };
  for (const Step &s : steps) {
    if (s.create) {
      EXPECT_EQ(host.init(s.create), s.expect) << s.create;
      if (s.expect > 0) {
        EXPECT_NE(host.libLength, nullptr);
        EXPECT_NE(host.libNotify, nullptr);
      }
    } else {
      shutdownService(s.id);
    }
  }
  shutdownService(1);
}

// The host's endpoint of the group, as far as negotiation needs one.
class HostEndpoint : public STPSpecClass {
 public:
  explicit HostEndpoint(STPTransport *transport) {
    setGroup("FlashDriver", "client", "1", 0);
    setTransport(transport, 1, 2, 0);
  }
  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
};

int g_drives;
void countDrive(int32_t) { ++g_drives; }

TEST(ServiceExports, NegotiatesWithTheHostAndIsDrivenByIt) {
  g_drives = 0;
  STPTransport *hostTransport = new STPTransport(0x8000);
  HostSide host;
  int32_t *off, *len, *cap;
  char **buf;
  // The two sides swap word addresses: the library needs the host transport's at creation, and
  // only then are its own known for bindSharedBuffers.
  hostTransport->getOutputBufferWords(&off, &len, &cap, &buf);
  static char program[] = "flash_host";
  const int32_t id = initializeService("strFlash_so", off, len, cap, buf, nullptr, 0, &host.libOffset,
                                       &host.libLength, &host.libCapacity, &host.libBuffer, &host.libNotify,
                                       &host.libNotifyArg, countDrive, 3, program);
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(STPTransport::bindSharedBuffers(hostTransport, 1, host.libOffset, host.libLength, host.libCapacity,
                                              host.libBuffer, nullptr, 0));
  HostEndpoint *endpoint = new HostEndpoint(hostTransport);

  // The host's negotiation is queued before the library asks for it.
  endpoint->sendNegotiate(false, nullptr, nullptr);
  ASSERT_NE(*len, 0);
  EXPECT_EQ(negotiate(id), 1);
  EXPECT_EQ(*len, 0);
  ASSERT_NE(*host.libLength, 0);  // the library's own negotiation
  hostTransport->handleRead(nullptr);
  EXPECT_TRUE(endpoint->isNegotiated());
  EXPECT_EQ(*host.libLength, 0);

  // A request read by driveIdle is answered, and the host is driven once.
  STPMessage *request = hostTransport->newMessage(1, 2, 14, -1, 0x1);
  request->putAsciiWord("get_detect_rank");
  hostTransport->enqueueMessage(request);
  delete request;
  // A missing id also answers 0, so the return value proves little; the drive count and the
  // library's filled length word show that the request was handled.
  EXPECT_EQ(driveIdle(id), 0);
  EXPECT_EQ(g_drives, 1);
  EXPECT_NE(*host.libLength, 0);

  // The service goes first because it still holds addresses of the host transport's words.
  shutdownService(id);
  endpoint->release();
  hostTransport->release();
}

}  // namespace
