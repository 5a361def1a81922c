/*
 * Checks how factories enter the process-wide FactoryList, how they are looked up by name and when
 * createService() really calls create(). A fake factory records the arguments of create() and
 * hands back a preset pointer, so no real service or transport is needed. Constructing a factory
 * can change the shared list, which is why the fixture resets it around each test.
 */
#include "services/servicerouter_proxy/hosting/service_factory.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a service object: the factory only passes the pointer on.
char g_serviceToken;
// Compared but never dereferenced, so the address of a single char is enough.
STPSpecClass *const kService = reinterpret_cast<STPSpecClass *>(&g_serviceToken);

// Passing a null result makes create() fail while still counting the call.
class FakeFactory : public ServiceFactory {
 public:
  FakeFactory(const char *name, int32_t maxInstances, bool registerInList, STPSpecClass *result = kService)
      : ServiceFactory(name, maxInstances, registerInList), _result(result) {}
  FakeFactory(ServiceRouter_Proxy *proxy, const char *name)
      : ServiceFactory(proxy, name, -1), _result(kService) {}

  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override {
    ++creates;
    lastTransport = transport;
    lastLocal = localRN;
    lastRemote = remoteRN;
    return _result;
  }

  int creates = 0;
  STPTransport *lastTransport = nullptr;
  int32_t lastLocal = 0;
  int32_t lastRemote = 0;

 private:
  STPSpecClass *_result;
};

// Each test starts and ends without registered factories.
class ServiceFactories : public ::testing::Test {
 protected:
  // The reset must also clear the flag behind anyServiceCreated(): one test sets it and a later
  // one expects it to be false.
  void SetUp() override { FactoryList::resetForTests(); }
  void TearDown() override { FactoryList::resetForTests(); }
};

TEST_F(ServiceFactories, FieldsAndRegistration) {
  EXPECT_FALSE(FactoryList::exists());
  EXPECT_EQ(FactoryList::count(), 0);
  EXPECT_EQ(FactoryList::first(), nullptr);
  EXPECT_EQ(FactoryList::findByName("a"), nullptr);

  char name[] = "alpha";
  FakeFactory a(name, -1, true);
  name[0] = 'X';  // the factory keeps its own copy
  EXPECT_STREQ(a.getName(), "alpha");
  EXPECT_EQ(a.getRouteNumber(), -1);
  EXPECT_EQ(a.getMaxInstances(), -1);
  EXPECT_EQ(a.getInstanceCount(), 0);
  EXPECT_FALSE(a.wasServiceCreated());

  // Built between the two listed factories, to show that it takes no place: the count is 2 and
  // beta directly follows alpha, in order of construction.
  FakeFactory hidden("hidden", -1, false);
  FakeFactory b("beta", 3, true);
  ASSERT_TRUE(FactoryList::exists());
  EXPECT_EQ(FactoryList::count(), 2);
  ASSERT_NE(FactoryList::first(), nullptr);
  EXPECT_EQ(FactoryList::first()->value, &a);
  EXPECT_EQ(FactoryList::first()->next->value, &b);
  EXPECT_EQ(FactoryList::findByName("hidden"), nullptr);
}

TEST_F(ServiceFactories, FindByNameIsExactAndFirstWins) {
  FakeFactory first("strFlash", -1, true);
  FakeFactory second("strFlash", -1, true);
  FakeFactory upper("STRFlash_so", -1, true);

  struct Case {
    const char *name;
    ServiceFactory *expected;
  };
  // The misses cover a different case, an added suffix, a shortened name, an empty name and null.
  // The duplicate "strFlash" resolves to the factory built first.
  const Case cases[] = {
      {"strFlash", &first},     {"STRFlash_so", &upper}, {"STRFlash", nullptr}, {"strflash", nullptr},
      {"strFlash_so", nullptr}, {"strFlas", nullptr},    {"", nullptr},         {nullptr, nullptr},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FactoryList::findByName(c.name), c.expected) << (c.name ? c.name : "(null)");
  }
}

TEST_F(ServiceFactories, CreateServiceHonoursTheLimit) {
  STPTransport *transport = reinterpret_cast<STPTransport *>(&g_serviceToken);

  // With a limit of 0 the refusal comes before create() is called, hence the zero count of calls.
  FakeFactory none("none", 0, true);
  EXPECT_FALSE(none.canCreate());
  EXPECT_EQ(none.createService(transport, 2, 1), nullptr);
  EXPECT_EQ(none.creates, 0);
  EXPECT_FALSE(none.wasServiceCreated());
  EXPECT_FALSE(ServiceFactory::anyServiceCreated());

  // A limit of -1 means no limit, so all three rounds succeed.
  FakeFactory any("any", -1, true);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(any.createService(transport, 2, 1), kService);
    EXPECT_EQ(any.creates, i);
  }
  EXPECT_EQ(any.lastTransport, transport);
  EXPECT_EQ(any.lastLocal, 2);
  EXPECT_EQ(any.lastRemote, 1);
  EXPECT_TRUE(any.wasServiceCreated());
  EXPECT_TRUE(ServiceFactory::anyServiceCreated());
  EXPECT_FALSE(none.wasServiceCreated());
  // Three successful creations still read 0, so createService() does not itself raise the instance
  // count.
  EXPECT_EQ(any.getInstanceCount(), 0);
}

TEST_F(ServiceFactories, FailedCreateMarksNothing) {
  // The limit of 1 lets the call through to create(), which runs once and returns null. Both
  // created flags depend on the result, not on the attempt.
  FakeFactory failing("failing", 1, true, nullptr);
  EXPECT_TRUE(failing.canCreate());
  EXPECT_EQ(failing.createService(nullptr, 2, 1), nullptr);
  EXPECT_EQ(failing.creates, 1);
  EXPECT_FALSE(failing.wasServiceCreated());
  EXPECT_FALSE(ServiceFactory::anyServiceCreated());
}

TEST_F(ServiceFactories, ProxyConstructorLeavesTheListAlone) {
  // This constructor accepts a null proxy and takes no part in the list, so the factory cannot be
  // found by name.
  FakeFactory offered(nullptr, "offered");
  EXPECT_STREQ(offered.getName(), "offered");
  EXPECT_EQ(offered.getMaxInstances(), -1);
  EXPECT_FALSE(FactoryList::exists());
  EXPECT_EQ(FactoryList::findByName("offered"), nullptr);
}

}  // namespace
