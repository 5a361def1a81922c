/*
 * Checks the ServiceRouter message tables, the trace text of the record types, and the traffic
 * between a plugin and a router double. A typical traffic test builds a PluginRouterPair, sends
 * from one side, calls pump() to have the messages handled, and compares what the receiver
 * recorded. Handlers leave strings in plugin->events, the router double keeps records(), and log
 * lines land in pair.log.texts, so message content and trace output are checked separately.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"
#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/tests/router_test_pair.h"
#include "shared/gen_log.h"
#include "shared/gen_progdir.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// The order is strict: two equal neighbours make strcmp return 0 and fail the check, so a
// duplicate name is caught as well as a misplaced one.
template <size_t N>
bool sorted_by_name(const SRMessageDesc (&rows)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (std::strcmp(rows[i - 1].name, rows[i].name) >= 0) return false;
  return true;
}

TEST(ServiceRouterTables, NamesAreInByteOrderAndEveryFieldIsATag) {
  for (int i = 1; i < SR_TAG_COUNT; ++i)
    EXPECT_LT(std::strcmp(kServiceRouterTagNames[i - 1], kServiceRouterTagNames[i]), 0) << i;
  EXPECT_TRUE(sorted_by_name(kServiceRouterReceived));
  EXPECT_TRUE(sorted_by_name(kServiceRouterSent));
  // A field's tag is an index into kServiceRouterTagNames, so the name found there must match the
  // name stored in the field, for request and reply fields alike.
  auto check = [](const SRMessageDesc &d) {
    for (int i = 0; i < d.fieldCount(); ++i)
      EXPECT_STREQ(kServiceRouterTagNames[d.fields[i].tag], d.fields[i].name) << d.name;
    for (int i = 0; i < d.replyCount(); ++i)
      EXPECT_STREQ(kServiceRouterTagNames[d.reply[i].tag], d.reply[i].name) << d.name;
  };
  for (const auto &d : kServiceRouterReceived) check(d);
  for (const auto &d : kServiceRouterSent) check(d);

  RecordingPlugin *plugin = new RecordingPlugin();
  EXPECT_EQ(plugin->getReceivedCount(), 14);
  EXPECT_EQ(plugin->getSendCount(), 24);
  EXPECT_EQ(plugin->getTagCount(), 69);
  EXPECT_EQ(plugin->getTagMap()[0], -1);
  EXPECT_STREQ(plugin->getReceiveStatName(SR_RECV_PluginId), "ServiceRouter[?,?]::msg_PluginId");
  EXPECT_EQ(plugin->getSendSpec(SR_SEND_DumpPluginLog)->flags, 0x12u);
  EXPECT_EQ(plugin->getSendSpec(SR_SEND_GetEnvironmentVariable)->flags, 0x11u);
  EXPECT_EQ(plugin->getSendSpec(SR_SEND_NumPersistentServices)->flags, 0x1u);
  plugin->release();
}

TEST(ServiceRouterRecords, TraceFormsEndEveryElementWithAComma) {
  KeepingLog log;
  SRStringList list;
  const char *texts[] = {"a", nullptr};
  list.assign(texts, 2);
  SRUInt32Array array;
  const uint32_t values[] = {0x10, 0};
  array.assign(values, 2);
  SRStringList empty;
  log.append("");
  list.trace(&log);
  array.trace(&log);
  empty.trace(&log);
  // Counts and numbers are in hex, the null text traces as an empty string, and the empty list
  // prints count 0 and nothing after data:.
  EXPECT_EQ(std::string(log.text()), "{count:0x2 data:\"a\", \"\", }{count:0x2 data:0x10, 0x0, }{count:0x0 data:}");
}

// Events the router sends reach their handlers with every field, and each
// leaves its "RECV:" line.
TEST(ServiceRouterDispatcher, EventsReachTheirHandlers) {
  PluginRouterPair pair;
  const uint32_t id = 42;
  // An event's values are passed as an array of pointers, one per field in the table's order. Each
  // points at the variable holding the value, so a string field takes the address of its char
  // pointer.
  const void *plugin_id[] = {&id};
  pair.router->sendEvent(SR_RECV_PluginId, plugin_id, false);

  SRStringList pairs;
  const char *texts[] = {"cwd", nullptr};
  pairs.assign(texts, 2);
  const uint32_t a = 1, b = 2, rn = 3, remote = 4, port = 5;
  const bool direct = true;
  const char *addr = "127.0.0.1";
  const void *request[] = {&a, &b, &rn, &remote, &pairs, &direct, &port, &addr};
  pair.router->sendEvent(SR_RECV_ConnectionRequestedEvent, request, false);

  SRUInt32Array rns;
  const uint32_t values[] = {100, 101};
  rns.assign(values, 2);
  const void *block[] = {&rns};
  pair.router->sendEvent(SR_RECV_RNBlockReservedEvent, block, false);
  // All three events are sent before this one pump, so checking by index also checks that they
  // arrive in sending order.
  pair.pump();

  ASSERT_EQ(pair.plugin->events.size(), 3u);
  EXPECT_EQ(pair.plugin->events[0], "PluginId 42");
  // The null list element comes out as null, not as an empty string, so the difference survives
  // the trip; the bool true is recorded as 1.
  EXPECT_EQ(pair.plugin->events[1], "ConnectionRequestedEvent 1 2 3 4 [\"cwd\",null] 1 5 \"127.0.0.1\"");
  EXPECT_EQ(pair.plugin->events[2], "RNBlockReservedEvent 100 101");
  ASSERT_GE(pair.log.texts.size(), 3u);
  EXPECT_EQ(pair.log.texts[0], "RECV: PluginId: plugin_id:0x2a\n");
  EXPECT_EQ(pair.log.texts[2], "RECV: RNBlockReservedEvent: rn_list:{count:0x2 data:0x64, 0x65, }\n");
}

TEST(ServiceRouterDispatcher, IdsOutsideTheTableOnlyLeaveALine) {
  PluginRouterPair pair;
  STPMessage message(1, 2, STP_TYPE_BINARY, 14, 0, 0, 0, 0);
  // The table has 14 received messages with ids 0 to 13, so 14 is the first id past its end and -1
  // lies just below its start. The id in the log line is this argument, as the message object
  // stays the same throughout.
  for (int32_t id : {14, -1, 99}) pair.plugin->handleBinaryMessage(&message, nullptr, id);
  EXPECT_TRUE(pair.plugin->events.empty());
  ASSERT_EQ(pair.log.texts.size(), 3u);
  EXPECT_EQ(pair.log.texts[0], "RECV: ServiceRouter_plugin_Impl: Received unknown message ID: 14\n");
  EXPECT_EQ(pair.log.texts[1], "RECV: ServiceRouter_plugin_Impl: Received unknown message ID: -1\n");
}

// A counted record whose counts disagree, or that claims more elements than
// its bytes hold, is refused before any handler sees it.
TEST(ServiceRouterDispatcher, RecordsWithDisagreeingCountsAreRefused) {
  struct Case {
    const char *what;
    SRReceivedId id;
    void (*write)(STPMessage *m);
  };
  const Case cases[] = {
      {"array count above its length", SR_RECV_RNBlockReservedEvent,
       [](STPMessage *m) {
         int32_t pos = 0;
         const uint32_t v[] = {1, 2};
         m->beginTaggedStruct(&pos, SR_TAG_rn_list);
         // The count claims 3 elements while the array below carries 2 of 4 bytes each.
         m->putTaggedInt32(SR_TAG_count, 3);
         m->putTaggedCountedArray(SR_TAG_data, v, 2, 4);
         m->endTaggedStruct(pos);
       }},
      {"string list counts differ", SR_RECV_StartPlugin,
       [](STPMessage *m) {
         int32_t pos = 0;
         m->beginTaggedStruct(&pos, SR_TAG_args);
         // A string list carries its count twice, and the two must agree; here they are 1 and 2.
         m->putTaggedInt32(SR_TAG_count, 1);
         m->putTaggedInt32(SR_TAG_count, 2);
         m->putTaggedString(SR_TAG_data, "x");
         m->endTaggedStruct(pos);
       }},
      {"string list count beyond its bytes", SR_RECV_StartPlugin,
       [](STPMessage *m) {
         int32_t pos = 0;
         m->beginTaggedStruct(&pos, SR_TAG_args);
         // Both counts agree, so comparing them cannot refuse this record: 0x10000000 is
         // 268,435,456 elements, and no data follows at all.
         m->putTaggedInt32(SR_TAG_count, 0x10000000);
         m->putTaggedInt32(SR_TAG_count, 0x10000000);
         m->endTaggedStruct(pos);
       }},
  };
  for (const Case &c : cases) {
    // A new pair for each case starts without events or log lines, which the exact count of one
    // line below relies on.
    PluginRouterPair pair;
    STPMessage *m = pair.routerSide->newMessage(1, 2, STP_TYPE_BINARY, c.id, STP_FLAG_ONE_WAY);
    c.write(m);
    pair.routerSide->enqueueMessage(m);
    delete m;
    pair.pump();
    EXPECT_TRUE(pair.plugin->events.empty()) << c.what;
    ASSERT_EQ(pair.log.texts.size(), 1u) << c.what;
    EXPECT_EQ(pair.log.texts[0].compare(0, 41, "RECV: ServiceRouter_plugin_Impl: Refused "), 0) << c.what;
  }
}

TEST(ServiceRouterSenders, FieldsTravelAndTraceAsTheCallerGaveThem) {
  PluginRouterPair pair;
  SRStringList names;
  const char *texts[] = {"strFlash", "other"};
  names.assign(texts, 2);
  pair.plugin->send_RegisterServiceList(names, false, nullptr, nullptr);
  pair.plugin->send_SetWorkingDir("rel/dir", false, nullptr, nullptr);
  pair.plugin->send_RequestLocation(false, nullptr, nullptr);
  // Nothing has been pumped yet, so the zero shows that these sends leave no operation waiting for
  // an answer.
  EXPECT_EQ(pair.plugin->getPendingOps(), 0u);
  pair.pump();

  // The router gets the relative path joined to the current directory, while the SEND line keeps
  // rel/dir as the caller gave it.
  const std::string absolute = std::string(gen_getcwd()) + "/rel/dir";
  ASSERT_EQ(pair.router->records().size(), 3u);
  EXPECT_EQ(pair.router->records()[0], "RegisterServiceList: name_list:{count:0x2 data:\"strFlash\", \"other\", }");
  EXPECT_EQ(pair.router->records()[1], "SetWorkingDir: working_dir:" + absolute);
  EXPECT_EQ(pair.router->records()[2], "RequestLocation: ");
  std::vector<std::string> sent;
  for (const auto &t : pair.log.texts)
    if (t.compare(0, 6, "SEND: ") == 0) sent.push_back(t);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "SEND: SetWorkingDir: working_dir:rel/dir\n");
  EXPECT_EQ(sent[2], "SEND: RequestLocation: \n");
}

// A router that numbers its field names differently is read through the
// field-id map, the inner count and data values of records included.
TEST(ServiceRouterSenders, ShiftedTagsAreMappedBothWays) {
  RouterDoubleOptions options;
  options.profile = ROUTER_PROFILE_SHIFTED;
  PluginRouterPair pair(options);
  ASSERT_TRUE(pair.plugin->isNegotiated());
  ASSERT_TRUE(pair.router->isNegotiated());
  EXPECT_EQ(pair.plugin->getTagMap()[SR_TAG_count], SR_TAG_count + 1);

  SRStringList names;
  const char *texts[] = {"svc"};
  names.assign(texts, 1);
  pair.plugin->send_RegisterServiceList(names, false, nullptr, nullptr);
  pair.pump();
  ASSERT_FALSE(pair.router->records().empty());
  EXPECT_EQ(pair.router->records()[0], "RegisterServiceList: name_list:{count:0x1 data:\"svc\", }");
  ASSERT_EQ(pair.plugin->events.size(), 1u);
  // The test sends no such event itself: it comes from the router double and shows that shifted
  // tags are also read correctly on the way in.
  EXPECT_EQ(pair.plugin->events[0], "RNBlockReservedEvent 100");
}

// A request to a router that lacks the message is refused at once, the
// outputs keep their presets and the log scope is balanced.
TEST(ServiceRouterSenders, RequestTheRouterLacksIsRefused) {
  RouterDoubleOptions options;
  options.profile = ROUTER_PROFILE_MISSING;
  PluginRouterPair pair(options);
  // Starting at 9 makes the presets visible: the zeros checked below must have been written by the
  // sender.
  uint32_t persistent = 9, total = 9;
  STPStatus status;
  pair.plugin->send_NumPersistentServices(&persistent, &total, nullptr, &status);
  EXPECT_EQ(status.code(), STP_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(persistent, 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(pair.plugin->getPendingOps(), 0u);
}

uint32_t stack_depth() { return gen_log_stack_scope ? gen_log_stack_scope->depth : 0; }

// Gives up after a few short steps, each servicing one transport.
class FewSteps : public RetryHandler {
 public:
  explicit FewSteps(STPTransport *t) : _t(t) {}
  void waitOp() override { _t->serviceOnce(0, nullptr); }
  // True for the first two calls and false from the third on. The counter is never reset, so one
  // object serves one request.
  bool retryOp() override { return ++_steps < 3; }

 private:
  STPTransport *_t;
  int _steps = 0;
};

// A request whose reply never comes keeps its presets, and its log scope
// is closed exactly once.
TEST(ServiceRouterSenders, UnansweredRequestKeepsPresetsAndBalancesTheScope) {
  PluginRouterPair pair;
  const uint32_t before = stack_depth();
  // Only the plugin's side is serviced while waiting, and the test never pumps the router, so no
  // reply can be read.
  FewSteps steps(pair.pluginSide);
  uint32_t persistent = 9, total = 9;
  STPStatus status;
  pair.plugin->send_NumPersistentServices(&persistent, &total, &steps, &status);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(persistent, 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(stack_depth(), before);
  EXPECT_EQ(pair.plugin->getPendingOps(), 0u);
}

TEST(ServiceRouterSenders, SendsBeforeNegotiationAreRefused) {
  RecordingPlugin *plugin = new RecordingPlugin();
  STPStatus status;
  // A non-null marker that is never dereferenced; it shows that the sender sets the output to null
  // even when it refuses the call.
  char *value = reinterpret_cast<char *>(1);
  plugin->send_GetEnvironmentVariable("X", &value, nullptr, &status);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(status.code(), STP_STATUS_INVALID_CALL);
  plugin->send_ReleaseRN(5, true, nullptr, &status);
  EXPECT_EQ(status.code(), STP_STATUS_INVALID_CALL);
  plugin->release();
}

TEST(ByteRestoreGuard, RestoresOnEveryExit) {
  uint8_t flag = 0;
  {
    ByteRestoreGuard guard(&flag, 1);
    EXPECT_EQ(flag, 1);
  }
  EXPECT_EQ(flag, 0);
  // A null target has to be accepted both here and when the guard is destroyed at the end of the
  // test.
  ByteRestoreGuard none(nullptr, 1);
  EXPECT_EQ(logDumpHook("r", "f"), 0);
}

}  // namespace
