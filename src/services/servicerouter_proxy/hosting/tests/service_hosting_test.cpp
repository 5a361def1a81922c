/*
 * Drives ServiceHostTable the way a host process would, but within one process. Host plays the
 * other side: it owns a transport, passes the addresses of that transport's output words to
 * createService() and receives the library's words in return. Requests queued on the host's
 * transport are read by the hosted service when driveIdle() or the event loop runs, and the drive
 * callback then tells the host that there is output. The callbacks count into globals, which the
 * fixture sets to zero before each test. Live transport counts show whether references were given
 * back.
 */
#include "services/servicerouter_proxy/hosting/service_hosting.h"

#include <gtest/gtest.h>

#include "services/servicerouter_proxy/hosting/service_factory.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_specclass.h"

namespace {

constexpr int32_t kAscii = 14;
constexpr uint32_t kWantsReply = 0x1;

// Attaches itself to the transport on construction, as local route 2 and remote route 1, the
// mirror of the numbers the host's requests carry.
class FakeService : public STPSpecClass {
 public:
  FakeService(STPTransport *transport, int32_t localRN, int32_t remoteRN) {
    setGroup("Fake", "server", "1", 0);
    setTransport(transport, localRN, remoteRN, 0);
  }
  int32_t getDefaultLocalRN() override { return 2; }
  int32_t getDefaultRemoteRN() override { return 1; }
  void handleAsciiMessage(STPMessage *, STPMessage *reply, int32_t) override {
    // Counted before the reply is looked at, so that messages that want no answer count too.
    ++handled;
    if (reply) reply->putAsciiHex32("answer", 7);
  }
  int handled = 0;
};

class FakeFactory : public ServiceFactory {
 public:
  FakeFactory(const char *name, int32_t maxInstances) : ServiceFactory(name, maxInstances, true) {}
  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override {
    lastLocal = localRN;
    lastRemote = remoteRN;
    last = new FakeService(transport, localRN, remoteRN);
    return last;
  }
  // A borrowed pointer: the table's reference is the one that keeps the service alive, so this
  // must not be read after destroyService().
  FakeService *last = nullptr;
  int32_t lastLocal = 0;
  int32_t lastRemote = 0;
};

// The callbacks are plain function pointers without a context object, so their results have to go
// into globals.
int g_drives;
int32_t g_lastDriveArg;
void countDrive(int32_t arg) {
  ++g_drives;
  g_lastDriveArg = arg;
}
int g_notifies;
void countNotify(int32_t) { ++g_notifies; }

// The host's side of one connection: a transport of its own whose output
// words the library reads, and the places the library fills in.
struct Host {
  Host() {
    transport = new STPTransport(0x8000);
    transport->getOutputBufferWords(&readOffset, &length, &capacity, &buffer);
  }
  ~Host() { transport->release(); }

  // The values are positional and must follow the field order of ServiceHostArgs. The library's
  // answers go into this Host's own fields, so a second createService() with the same Host
  // overwrites those of the first.
  ServiceHostArgs args(const char *name, int32_t driveArg = 40) {
    return ServiceHostArgs{name,       readOffset,  length,    capacity,    buffer, countNotify, 9,
                           &libOffset, &libLength, &libCapacity, &libBuffer, &libNotify, &libNotifyArg,
                           countDrive, driveArg};
  }
  // A request for the hosted side (route numbers 1 -> 2).
  void queueRequest() {
    STPMessage *m = transport->newMessage(1, 2, kAscii, 0, kWantsReply);
    m->putAsciiWord("ping");
    // Queueing leaves the message with the caller, who still has to delete it.
    transport->enqueueMessage(m);
    delete m;
  }

  STPTransport *transport;
  int32_t *readOffset, *length, *capacity;
  char **buffer;
  int32_t *libOffset = nullptr, *libLength = nullptr, *libCapacity = nullptr;
  char **libBuffer = nullptr;
  STPHostCallback libNotify = nullptr;
  int32_t libNotifyArg = 0;
};

// Each test starts without registered factories and with zero counts.
class ServiceHosting : public ::testing::Test {
 protected:
  void SetUp() override {
    FactoryList::resetForTests();
    g_drives = 0;
    g_lastDriveArg = 0;
    g_notifies = 0;
  }
  void TearDown() override { FactoryList::resetForTests(); }
};

TEST_F(ServiceHosting, NoFactoryListRefuses) {
  Host host;
  ServiceHostTable table;
  EXPECT_EQ(table.createService(host.args("any")), -1);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(ServiceHosting, CreatesOnTheHostsWords) {
  FakeFactory factory("fake", -1);
  Host host;
  ServiceHostTable table;
  // Read after the Host was built, so its transport is already counted and the later "+ 1" is the
  // library's transport alone.
  const int32_t before = STPTransport::liveTransportCount();

  ASSERT_EQ(table.createService(host.args("fake")), 1);
  EXPECT_EQ(factory.lastLocal, 2);
  EXPECT_EQ(factory.lastRemote, 1);
  STPSpecClass *service = table.findService(1);
  ASSERT_EQ(service, factory.last);
  STPTransport *transport = table.findTransport(1);
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(transport, service->getTransport());
  EXPECT_TRUE(transport->isInMemory());
  // One reference on the service and two on the transport are all there are: a single
  // destroyService() has to bring the live count back to its starting value.
  EXPECT_EQ(service->getNumRefs(), 1);
  EXPECT_EQ(transport->getRefCount(), 2);
  EXPECT_EQ(STPTransport::liveTransportCount(), before + 1);

  // The library's words and callback are the transport's own.
  int32_t *off, *len, *cap;
  char **buf;
  transport->getOutputBufferWords(&off, &len, &cap, &buf);
  EXPECT_EQ(host.libOffset, off);
  EXPECT_EQ(host.libLength, len);
  EXPECT_EQ(host.libCapacity, cap);
  EXPECT_EQ(host.libBuffer, buf);
  // The host signals input by calling this function with the transport's id, so both values must
  // belong to the same transport.
  EXPECT_EQ(host.libNotify, &stp_input_ready);
  EXPECT_EQ(host.libNotifyArg, transport->getId());
  EXPECT_EQ(*cap, ServiceHostTable::kTransportBufferSize);

  EXPECT_TRUE(table.destroyService(1));
  EXPECT_EQ(table.findService(1), nullptr);
  EXPECT_EQ(table.findTransport(1), nullptr);
  EXPECT_EQ(STPTransport::liveTransportCount(), before);
}

TEST_F(ServiceHosting, IdsAndFailures) {
  FakeFactory factory("fake", -1);
  FakeFactory none("none", 0);
  Host host;
  ServiceHostTable table;

  struct Step {
    const char *action;  // "create" or "destroy"
    const char *name;
    int32_t id;      // the id to destroy
    int32_t expect;  // the id answered, -1, or 1/0 for a destroy's result
    int32_t count;
  };
  // Failed creations use up no id and destroyed ids do not come back. After 1 and 2, four refusals
  // and the removal of 1, the next service gets 3; even with the table emptied, the one after that
  // gets 4. Destroying 1 twice, or the unknown 7, answers 0 and leaves the count as it was.
  const Step steps[] = {
      {"create", "fake", 0, 1, 1},      {"create", "fake", 0, 2, 2},      {"create", "unknown", 0, -1, 2},
      {"create", "Fake", 0, -1, 2},     {"create", "none", 0, -1, 2},     {"create", nullptr, 0, -1, 2},
      {"destroy", nullptr, 1, 1, 1},    {"destroy", nullptr, 1, 0, 1},    {"destroy", nullptr, 7, 0, 1},
      {"create", "fake", 0, 3, 2},      {"destroy", nullptr, 2, 1, 1},    {"destroy", nullptr, 3, 1, 0},
      {"create", "fake", 0, 4, 1},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.action) + " " + (s.name ? s.name : "(null)") + " " + std::to_string(s.id));
    // The first letter is enough to tell "create" from "destroy".
    if (s.action[0] == 'c') {
      EXPECT_EQ(table.createService(host.args(s.name)), s.expect);
    } else {
      EXPECT_EQ(table.destroyService(s.id) ? 1 : 0, s.expect);
    }
    EXPECT_EQ(table.count(), s.count);
  }
  EXPECT_EQ(table.lastId(), 4);
}

TEST_F(ServiceHosting, MissingHostWordsRefuse) {
  FakeFactory factory("fake", -1);
  Host host;
  ServiceHostTable table;
  const int32_t before = STPTransport::liveTransportCount();
  // Each round clears one of the ten pointers in a fresh copy of the arguments, so a refusal can
  // be put down to that slot alone. The drive callback is not among them because it may be null.
  // The bound must match the number of slots.
  for (int i = 0; i < 10; ++i) {
    ServiceHostArgs a = host.args("fake");
    void **slots[] = {reinterpret_cast<void **>(&a.hostReadOffset), reinterpret_cast<void **>(&a.hostLength),
                      reinterpret_cast<void **>(&a.hostCapacity),   reinterpret_cast<void **>(&a.hostBuffer),
                      reinterpret_cast<void **>(&a.libReadOffset),  reinterpret_cast<void **>(&a.libLength),
                      reinterpret_cast<void **>(&a.libCapacity),    reinterpret_cast<void **>(&a.libBuffer),
                      reinterpret_cast<void **>(&a.libNotify),      reinterpret_cast<void **>(&a.libNotifyArg)};
    *slots[i] = nullptr;
    EXPECT_EQ(table.createService(a), -1) << "slot " << i;
  }
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(STPTransport::liveTransportCount(), before);
  // The ten refusals used up no id, and with all pointers present the same table gives out 1.
  EXPECT_EQ(table.createService(host.args("fake")), 1);
}

TEST_F(ServiceHosting, DriveIdleReadsThenDrives) {
  FakeFactory factory("fake", -1);
  Host host;
  ServiceHostTable table;
  ASSERT_EQ(table.createService(host.args("fake", 41)), 1);
  STPTransport *transport = table.findTransport(1);

  // Output waiting but nothing to read: the host is not driven.
  STPMessage *m = transport->newMessage(2, 1, kAscii, 0, 0);
  m->putAsciiWord("note");
  transport->enqueueMessage(m);
  delete m;
  ASSERT_TRUE(transport->hasOutput());
  // The note is output of the library's own. With the host's buffer empty nothing is read, and
  // reading is what leads to a drive call.
  table.driveIdle(1);
  EXPECT_EQ(g_drives, 0);

  // A request read and answered: the host is driven once, after the reply.
  host.queueRequest();
  ASSERT_NE(*host.length, 0);
  table.driveIdle(1);
  // The reader works directly on the host's words: having taken the whole request it sets length
  // and offset back to 0, which the host sees without any call.
  EXPECT_EQ(*host.length, 0);
  EXPECT_EQ(*host.readOffset, 0);
  EXPECT_EQ(factory.last->handled, 1);
  // One drive call covers everything waiting, here the earlier note and the new reply, and it
  // carries the argument given to createService().
  EXPECT_EQ(g_drives, 1);
  EXPECT_EQ(g_lastDriveArg, 41);
  // Just a lower bound, because the number of notifications per message is not part of what is
  // tested.
  EXPECT_GE(g_notifies, 1);

  // Unknown ids do nothing.
  host.queueRequest();
  // Id 2 was never given out, so the request stays in the host's buffer and the drive count stays
  // at 1.
  table.driveIdle(2);
  EXPECT_EQ(g_drives, 1);
  EXPECT_NE(*host.length, 0);
}

TEST_F(ServiceHosting, EventLoopDrivesTheHostUntilShutDown) {
  FakeFactory factory("fake", -1);
  Host host;
  ServiceHostTable table;
  ASSERT_EQ(table.createService(host.args("fake", 5)), 1);
  IdleNotifier *loop = IdleNotifier::getGlobal();
  ASSERT_NE(loop, nullptr);

  host.queueRequest();
  // One pass of the global loop does the work of driveIdle() without the host calling it: the
  // request is read, answered and followed by a drive call with argument 5.
  loop->notifySocketActivity(0, true, false);
  EXPECT_EQ(g_drives, 1);
  EXPECT_EQ(g_lastDriveArg, 5);
  EXPECT_EQ(factory.last->handled, 1);

  ASSERT_TRUE(table.destroyService(1));
  // Destroying the service must also detach it from the loop, or this pass would call back into a
  // host that has finished with it.
  loop->notifySocketActivity(0, true, false);
  EXPECT_EQ(g_drives, 1);
}

// A host may pass no drive callback: the library then only reads.
TEST_F(ServiceHosting, NoDriveCallbackStillReads) {
  FakeFactory factory("fake", -1);
  Host host;
  ServiceHostTable table;
  ServiceHostArgs args = host.args("fake");
  args.drive = nullptr;
  ASSERT_EQ(table.createService(args), 1);
  host.queueRequest();
  IdleNotifier::getGlobal()->notifySocketActivity(0, true, false);
  EXPECT_EQ(factory.last->handled, 1);
  host.queueRequest();
  table.driveIdle(1);
  EXPECT_EQ(factory.last->handled, 2);
  // The request was answered, but with no callback to tell the host, the reply stays queued in the
  // library's transport.
  EXPECT_TRUE(table.findTransport(1)->hasOutput());
  EXPECT_EQ(g_drives, 0);
}

TEST_F(ServiceHosting, TableDestructorReleasesEverything) {
  FakeFactory factory("fake", -1);
  Host host;
  const int32_t before = STPTransport::liveTransportCount();
  {
    ServiceHostTable table;
    ASSERT_EQ(table.createService(host.args("fake")), 1);
    ASSERT_EQ(table.createService(host.args("fake")), 2);
    EXPECT_EQ(STPTransport::liveTransportCount(), before + 2);
  }
  EXPECT_EQ(STPTransport::liveTransportCount(), before);
}

}  // namespace
