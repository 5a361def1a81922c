/*
 * Runs SharedObjectConnection against real guest libraries, built in variants that work, lack an
 * entry point or refuse the service. The tests follow a connection from connect() through a
 * request and its reply to destruction, and look into the loaded guest with dlsym() to see what
 * reached it. A guest library stays loaded after its connection is deleted, so its globals carry
 * over from one test to the next; the checks therefore compare with a value read earlier where
 * that matters.
 */
#include "services/servicerouter_proxy/hosting/shared_object_connection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_specclass.h"

namespace {

// The path has no extension, so connect() has to get past the bare name and ".dll" before it
// succeeds. Direct dlopen() calls add ".so" themselves.
std::string guest(const char *variant) { return std::string(ZOL_TEST_CHILD_DIR) + "/zol_guest_" + variant; }

class EchoClient : public STPSpecClass {
 public:
  EchoClient() { setGroup("Echo", "client", "1", 0); }
  int32_t getDefaultLocalRN() override { return 1; }
  int32_t getDefaultRemoteRN() override { return 2; }
};

int32_t guest_counter(const std::string &library, const char *name) {
  // RTLD_NOLOAD gives a handle just when the library is already in the process, so the value comes
  // from the copy the connection used. If it is not loaded the answer is -99, which differs from
  // both a call count and the refused id -1.
  void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  int32_t value = handle ? *static_cast<int32_t *>(dlsym(handle, name)) : -99;
  if (handle) dlclose(handle);
  return value;
}

// The library loads only with ".so" appended; the guest then answers over
// the pair.
TEST(SharedObjectConnection, ConnectsNegotiatesAndCarriesRequests) {
  // The test holds its own reference next to the one connect() takes, so the client outlives the
  // connection and is released at the end.
  EchoClient *client = new EchoClient();
  auto *connection = new SharedObjectConnection();
  ASSERT_TRUE(connection->connect(guest("full").c_str(), "echo", client));
  EXPECT_EQ(connection->getLibraryName(), guest("full") + ".so");
  EXPECT_TRUE(client->isNegotiated());
  EXPECT_TRUE(connection->getTransport()->isInMemory());
  EXPECT_EQ(SharedObjectConnection::findById(connection->getRegistryId()), connection);
  // The guest restarts its ids once its last service has gone, so 1 is right as long as no other
  // connection to this library is open.
  EXPECT_EQ(connection->getGuestId(), 1);

  STPTransport *t = connection->getTransport();
  STPMessage *request = t->newMessage(1, 2, STP_TYPE_ASCII, 0, STP_FLAG_WANTS_REPLY);
  request->putAsciiWord("ping");
  STPStatus status;
  // The serial number ties the reply to the request; 0 means that nothing was sent. Request and
  // reply both belong to the test, which deletes them.
  int32_t serial = t->sendMessage(request, nullptr, &status);
  delete request;
  ASSERT_NE(serial, 0);
  STPMessage *reply = t->awaitResponse(serial, nullptr, nullptr, &status);
  ASSERT_NE(reply, nullptr) << status.text();
  EXPECT_EQ(reply->getAsciiInt32("answer"), 42);
  delete reply;

  const int32_t id = connection->getRegistryId();
  const int32_t before = guest_counter(guest("full") + ".so", "g_guestShutdownCalls");
  delete connection;
  EXPECT_EQ(SharedObjectConnection::findById(id), nullptr);
  EXPECT_EQ(guest_counter(guest("full") + ".so", "g_guestShutdownCalls"), before + 1);
  client->release();
}

TEST(SharedObjectConnection, FailuresReportOnceAndAreUndoneByTheDestructor) {
  ScopedMessages messages;
  // Each variant stops connect() at a different step: resolving the entry points, the guest's
  // answer of -1, and opening the library, which fails without a message.
  const struct {
    const char *library;
    const char *message;  // null: none
  } cases[] = {
      {"no_drive_idle", router_text::kNoDriveIdleFunction},
      {"refuses", router_text::kNoSharedObjectTransport},
      {"missing", nullptr},
  };
  for (const auto &c : cases) {
    g_messages.clear();
    EchoClient *client = new EchoClient();
    auto *connection = new SharedObjectConnection();
    EXPECT_FALSE(connection->connect(guest(c.library).c_str(), "echo", client)) << c.library;
    if (c.message) {
      ASSERT_EQ(messages.texts().size(), 1u) << c.library;
      EXPECT_EQ(messages.texts()[0], c.message);
    } else {
      EXPECT_TRUE(messages.texts().empty());
    }
    // Still 0 for the variants that failed before an id was assigned; the refused one has a real
    // id and is registered.
    const int32_t id = connection->getRegistryId();
    if (std::string(c.library) == "refuses") {
      EXPECT_EQ(SharedObjectConnection::findById(id), connection);
    }
    delete connection;
    if (std::string(c.library) == "refuses") {
      // The destructor passes on the id it was given, so a guest that refused is shut down with
      // -1.
      EXPECT_EQ(guest_counter(guest("refuses") + ".so", "g_guestLastShutdownId"), -1);
    }
    EXPECT_EQ(SharedObjectConnection::findById(id), nullptr);
    client->release();
  }
}

// A loaded service library makes one router proxy for all its factories,
// and the proxy contacts nobody: no socket is opened by loading, starting
// or negotiating the service.
TEST(SharedObjectConnection, LoadedLibraryMakesOneIdleRouterProxy) {
  const int sockets_before = count_sockets();
  EchoClient *client = new EchoClient();
  auto *connection = new SharedObjectConnection();
  ASSERT_TRUE(connection->connect(guest("full").c_str(), "echo", client));
  // This extra handle keeps the guest's functions callable after the connection is deleted, until
  // dlclose() below.
  void *handle = dlopen((guest("full") + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto proxy = reinterpret_cast<void *(*)()>(dlsym(handle, "zol_guest_router_proxy"));
  auto connected = reinterpret_cast<int32_t (*)()>(dlsym(handle, "zol_guest_router_proxy_connected"));
  ASSERT_NE(proxy, nullptr);
  void *first = proxy();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(connected(), 0);
  EXPECT_EQ(count_sockets(), sockets_before);
  delete connection;
  // The service has gone by now, yet the proxy is the same object: it belongs to the library and
  // not to a connection.
  EXPECT_EQ(proxy(), first);
  dlclose(handle);
  client->release();
}

TEST(SharedObjectConnection, RegistryIdsAreNeverReused) {
  // These two never connect, so their destructors have no guest to shut down; they serve as
  // addresses to register under an id far above those in use.
  SharedObjectConnection a, b;
  SharedObjectConnection::registerId(1000, &a);
  EXPECT_EQ(SharedObjectConnection::findById(1000), &a);
  // Registering the same id again replaces the entry, so one unregisterId() is enough to empty it.
  SharedObjectConnection::registerId(1000, &b);
  EXPECT_EQ(SharedObjectConnection::findById(1000), &b);
  SharedObjectConnection::unregisterId(1000);
  EXPECT_EQ(SharedObjectConnection::findById(1000), nullptr);
  SharedObjectConnection::driveCallback(12345);  // unknown id: nothing happens

  EchoClient *c1 = new EchoClient();
  EchoClient *c2 = new EchoClient();
  auto *first = new SharedObjectConnection();
  ASSERT_TRUE(first->connect(guest("full").c_str(), "echo", c1));
  auto *second = new SharedObjectConnection();
  ASSERT_TRUE(second->connect(guest("full").c_str(), "echo", c2));
  // Worked out while both connections exist: if they have ids 5 and 6, this is 7, and the third
  // must get 7 although 5 has been freed by then. A late drive call for 5 then cannot reach the
  // wrong connection.
  const int32_t next = second->getRegistryId() + 1;
  EXPECT_EQ(second->getRegistryId(), first->getRegistryId() + 1);
  delete first;
  EchoClient *c3 = new EchoClient();
  auto *third = new SharedObjectConnection();
  ASSERT_TRUE(third->connect(guest("full").c_str(), "echo", c3));
  EXPECT_EQ(third->getRegistryId(), next);
  delete second;
  delete third;
  c1->release();
  c2->release();
  c3->release();
}

}  // namespace
