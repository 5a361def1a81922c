/*
 * Drives the STR flash server's handlers directly, without a dispatcher, and checks the answers
 * that need no working target: constants, "Unimplemented" error texts and a detection that finds
 * nothing. A table of lambdas adapts the differing handler signatures to one call, and a single
 * test runs each row with and without an error record. The other tests cover the endpoint data and
 * idle retry, the two service factories, and the nesting of the current-server pointer. Tests that
 * construct a factory run in a fresh process, because the factory list is shared by the whole
 * process.
 */
#include "services/flash/str/str_flash_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "services/flash/flashdriver/idleconn_retryhandler.h"
#include "services/flash/str/tests/str_server_fixture.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_status.h"
#include "shared/tests/fresh_process.h"

namespace {

// Gives the suite its name; the server under test and its transport, _server and _ours, come from
// the fixture.
class ServerTest : public StrServerFixture {};

// Runs one handler with the dispatcher's presets and answers its main
// output (0 when it has none); strings and arrays that must stay empty are
// checked here.
typedef int64_t (*HandlerCall)(STRFlash_Server *server, bool einfo_set, FlashEInfo *einfo);

// One handler call with its expected outcome. The two texts are separate because a handler may
// answer differently when the host did not ask for a record.
struct FixedAnswer {
  const char *request;
  HandlerCall call;
  int64_t value;
  const char *textWithRecord;     // null: the error record stays empty
  const char *textWithoutRecord;  // the same when the host asked for none
};

// Kept at namespace scope so that the lambdas below can use it without a capture; a capturing
// lambda would not convert to the HandlerCall function pointer.
const gadr kNoAddress{};

// Lambdas that leave the einfo parameter unnamed call handlers that are given no record, so for
// those rows the reply keeps the zeros it started with.
const FixedAnswer kAnswers[] = {
    {"get_detect_rank",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       int32_t rank = 0;
       s->msg_get_detect_rank(&rank);
       return rank;
     },
     50, nullptr, nullptr},
    {"asynchronous_erase",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       // Starts at a value other than the expected 0, so the row passes only if the handler really
       // writes its answer.
       uint8_t async = 7;
       s->msg_asynchronous_erase(1, &async);
       return async;
     },
     0, nullptr, nullptr},
    {"driver_valid",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       uint8_t valid = 0;
       char *err = nullptr;
       FlashArray32 arch{};
       s->msg_driver_valid(1, &arch, &valid, &err);
       EXPECT_EQ(err, nullptr);
       return valid;
     },
     1, nullptr, nullptr},
    {"get_flash_type",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       int32_t type = 0;
       s->msg_get_flash_type(1, &type);
       return type;
     },
     2, nullptr, nullptr},
    {"get_agent_size",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       int32_t size = 0;
       s->msg_get_agent_size(1, &size);
       return size;
     },
     512, nullptr, nullptr},
    {"find_chip_in_db",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       uint8_t detected = 0, algorithms = 0, geometry = 0;
       s->msg_find_chip_in_db(1, 0, &detected, true, true, &algorithms, &geometry, "u", "s", "d");
       // Joined with a bitwise or, so the single expected 0 requires all three flags to be 0.
       return detected | algorithms | geometry;
     },
     0, nullptr, nullptr},
    {"block_erase_done",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       uint8_t done = 0;
       s->msg_block_erase_done(1, 0, set, e, &done);
       return done;
     },
     0, "Unimplemented driver function block erase done", nullptr},
    {"program_direct",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       FlashArray8 buffer{};
       s->msg_program_direct(1, 0, &buffer, kNoAddress, set, e);
       return 0;
     },
     0, "Unimplemented driver function program direct", nullptr},
    {"verify",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       FlashArray8 buffer{};
       uint8_t good = 0;
       s->msg_verify(1, 0, &buffer, set, e, &good);
       return good;
     },
     0, "Unimplemented driver function verify", nullptr},
    {"reset",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       s->msg_reset(1, 0, set, e);
       return 0;
     },
     0, "Unimplemented driver function reset", nullptr},
    {"driver_version",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       char *str = nullptr;
       s->msg_driver_version(1, &str, 64, set, e);
       // The unimplemented version request must not hand out a string, which the caller would then
       // have to release.
       EXPECT_EQ(str, nullptr);
       return 0;
     },
     0, "Unimplemented driver function version", nullptr},
    {"read_array",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       FlashArray8 data{};
       // The one row that expects its text in both runs: the error goes into the reply even when
       // the host asked for no record. Giving it a null second text, like its neighbours, would
       // make the test fail.
       s->msg_read_array(1, kNoAddress, 16, &data, set, e);
       EXPECT_EQ(data.data, nullptr);
       return data.count;
     },
     0, "Unimplemented driver function read array", "Unimplemented driver function read array"},
    {"block_erased",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       uint8_t erased = 0;
       s->msg_block_erased(1, 0, set, e, &erased);
       return erased;
     },
     0, "Unimplemented driver function block_erased", nullptr},
    {"blank_map",
     [](STRFlash_Server *s, bool set, FlashEInfo *e) -> int64_t {
       FlashArray8 map{};
       s->msg_blank_map(1, 0, 256, &map, 16, set, e);
       // Pointer and count are checked separately, the pointer here and the count through the
       // returned value, so an unimplemented map must come back wholly empty.
       EXPECT_EQ(map.data, nullptr);
       return map.count;
     },
     0, "Unimplemented driver function blank_map", nullptr},
    // Detection reaches the host; without one it finds nothing. Erase,
    // programming and CRCs are tested with their frame and on the road.
    {"detect",
     [](STRFlash_Server *s, bool, FlashEInfo *) -> int64_t {
       uint8_t detected = 0, algorithms = 0, geometry = 0;
       // The error reply is passed as null here, so the handler has to cope without one.
       s->msg_detect(kNoAddress, 1, &detected, &algorithms, &geometry, nullptr);
       return detected | algorithms | geometry;
     },
     0, nullptr, nullptr},
};

// Each pass starts from a zeroed reply, so a text or id left by one handler cannot satisfy the
// check of the next. The trace names the request and the mode, since a failure inside a lambda
// would otherwise not tell which run it came from.
TEST_F(ServerTest, FixedAnswers) {
  for (const FixedAnswer &a : kAnswers) {
    for (bool set : {true, false}) {
      SCOPED_TRACE(std::string(a.request) + (set ? " with record" : " without record"));
      FlashEInfo einfo{};
      EXPECT_EQ(a.call(_server, set, &einfo), a.value);
      const char *text = set ? a.textWithRecord : a.textWithoutRecord;
      // In this table a text always comes with id 5, and no text with id 0.
      EXPECT_EQ(einfo.id, text ? 5 : 0);
      if (text) {
        // Stops the test at a missing text, before the comparison and the release below use it.
        ASSERT_NE(einfo.str, nullptr);
        EXPECT_STREQ(einfo.str, text);
      } else {
        EXPECT_EQ(einfo.str, nullptr);
      }
      // The text belongs to whoever receives the reply. The test stands in for the dispatcher here
      // and releases it after each call.
      gen_free_hook(einfo.str);
    }
  }
  // Handlers that make the server current for a while must have given the previous value back,
  // which is null here, by the time they return.
  EXPECT_EQ(currentFlashServer, nullptr);
}

// The handler must share the server's own transport and point back to the server. The order at the
// end matters: a retry is allowed while the connection is up and refused once the server has been
// marked down, so the first retryOp has to come before markConnectionDown.
TEST_F(ServerTest, EndpointAndIdleRetryHandler) {
  EXPECT_STREQ(_server->getGroupName(), "FlashDriver");
  EXPECT_EQ(_server->getLocalRN(), 2);
  EXPECT_EQ(_server->getRemoteRN(), 1);
  EXPECT_EQ(_server->getTransport(), _ours);
  EXPECT_EQ(_server->getStatus()->code(), 0);
  EXPECT_STREQ(_server->getStatus()->text(), "");

  IdleConnRetryHandler *idle = _server->getIdleRetryHandler();
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->getWaitMs(), 500);
  EXPECT_EQ(idle->getSpecClass(), _server);
  EXPECT_EQ(idle->getTransport(), _ours);
  idle->startOp();
  EXPECT_TRUE(idle->retryOp());
  _server->markConnectionDown();
  EXPECT_FALSE(idle->retryOp());
}

// A factory stays in the process-wide factory list once made, as the static
// object of the service does: the tests that make one of their own do so in
// a fresh run of the program.
TEST(StrFlashFactory, MakesServersUnderTheServiceName) {
  // The numbers 2 and 1 are the local and remote ones, in the order in which the display name
  // shows them. The new service starts with one reference, which belongs to the caller, so a
  // single release gives it up; that happens before the transports are released.
  ZOL_IN_FRESH_PROCESS({
    STRFlash_ServiceFactory factory;
    EXPECT_STREQ(factory.getName(), "strFlash_so");
    EXPECT_EQ(factory.getMaxInstances(), -1);
    EXPECT_NE(FactoryList::findByName("strFlash_so"), nullptr);

    STPTransport *a = nullptr, *b = nullptr;
    ASSERT_TRUE(STPTransport::createInMemoryPair(&a, &b));
    STPSpecClass *service = factory.createService(a, 2, 1);
    ASSERT_NE(service, nullptr);
    EXPECT_NE(dynamic_cast<STRFlash_Server *>(service), nullptr);
    EXPECT_EQ(service->getTransport(), a);
    EXPECT_STREQ(service->getDisplayName(), "STP__FlashDriver [2,1]");
    EXPECT_EQ(service->getNumRefs(), 1);
    EXPECT_TRUE(factory.wasServiceCreated());
    service->release();
    a->release();
    b->release();
  });
}

// A delegate that records the arguments it was called with and answers whatever the test has put
// in result. It does not own that object; the test creates and releases it.
class Creator : public FlashDriverServiceCreator {
 public:
  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override {
    seen = transport;
    local = localRN;
    remote = remoteRN;
    return result;
  }
  STPTransport *seen = nullptr;
  int32_t local = 0, remote = 0;
  // Null until the test sets it, which stands for a creator that cannot make a service.
  STPSpecClass *result = nullptr;
};

TEST(FlashDriverFactory, HandsCreationToItsDelegate) {
  // The prepared server is built with the numbers 0 and 0 while the factory is asked for 4 and 3,
  // so the recorded values can come only from the createService arguments. The result is set to
  // null after its release, so that the second call does not hand out a released object; that call
  // also shows that a null from the delegate is passed on, and wasServiceCreated still answers
  // true afterwards.
  ZOL_IN_FRESH_PROCESS({
    Creator creator;
    FlashDriver_ServiceFactory factory(&creator, "delegated");
    EXPECT_EQ(FactoryList::findByName("delegated"), &factory);
    EXPECT_EQ(factory.getMaxInstances(), -1);

    STPTransport *a = nullptr, *b = nullptr;
    ASSERT_TRUE(STPTransport::createInMemoryPair(&a, &b));
    creator.result = new STRFlash_Server(a, 0, 0);
    EXPECT_EQ(factory.createService(a, 4, 3), creator.result);
    EXPECT_EQ(creator.seen, a);
    EXPECT_EQ(creator.local, 4);
    EXPECT_EQ(creator.remote, 3);
    creator.result->release();
    creator.result = nullptr;
    EXPECT_EQ(factory.createService(a, 2, 1), nullptr);
    EXPECT_TRUE(factory.wasServiceCreated());
    a->release();
    b->release();
  });
}

// Makes no factory, so it can run in the common process. It does rely on earlier tests there
// having left currentFlashServer null.
TEST(CurrentFlashServer, ScopesNestAndRestore) {
  STPTransport *a = nullptr, *b = nullptr;
  ASSERT_TRUE(STPTransport::createInMemoryPair(&a, &b));
  STRFlash_Server *outer = new STRFlash_Server(a, 0, 0);
  STRFlash_Server *inner = new STRFlash_Server(b, 1, 2);
  EXPECT_EQ(currentFlashServer, nullptr);
  {
    CurrentFlashServerScope o(outer);
    EXPECT_EQ(currentFlashServer, outer);
    {
      CurrentFlashServerScope i(inner);
      EXPECT_EQ(currentFlashServer, inner);
    }
    // The inner scope must restore the server it found, not null; otherwise a nested operation
    // would leave the outer one without its current server.
    EXPECT_EQ(currentFlashServer, outer);
  }
  EXPECT_EQ(currentFlashServer, nullptr);
  // Released after both scopes have ended, so the current-server pointer never refers to a
  // released server, and before the transports the servers were built on.
  outer->release();
  inner->release();
  a->release();
  b->release();
}

}  // namespace
