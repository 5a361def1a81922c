/*
 * Tests the small parts around the proxy one at a time, without a router: name look-ups, reply
 * matching, listener lists, the forwarding log and the launch of plugins. The listener tests are
 * mainly about lists that change while they are being walked. The forwarding log tests have the
 * receiver write back into the log that called it. The plugin tests check that environment and
 * directory are changed for the launch only and come back as they were.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/forwarding_log.h"
#include "services/servicerouter_proxy/hosting/tests/echo_service.h"
#include "services/servicerouter_proxy/name_value_resolver.h"
#include "services/servicerouter_proxy/plugin_launch.h"
#include "services/servicerouter_proxy/router_listeners.h"
#include "services/servicerouter_proxy/router_request_records.h"
#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/gen_progdir.h"
#include "shared/libcxxutil/process/ut_command.h"

namespace {

TEST(NameValueResolver, ResolvesOnlyItsOwnName) {
  NameValueResolver cwd(true, "cwd", "/work");
  NameValueResolver unnamed(false, nullptr, "v");
  EXPECT_TRUE(cwd.passOn());
  EXPECT_STREQ(cwd.resolve("cwd"), "/work");
  // The whole name has to match; a leading part such as "cw" is not enough.
  EXPECT_EQ(cwd.resolve("cw"), nullptr);
  EXPECT_EQ(cwd.resolve(nullptr), nullptr);
  // A resolver without a name matches nothing. Two null names must not count as equal.
  EXPECT_FALSE(unnamed.matches(nullptr));
  EXPECT_EQ(unnamed.resolve("v"), nullptr);
}

TEST(NameValueResolver, KeysOrderByPluginThenName) {
  std::map<PluginNameKey, int> values;
  values[{7, "b"}] = 1;
  values[{7, "a"}] = 2;
  values[{3, "z"}] = 3;
  values[{7, "a"}] = 4;  // the same key replaces
  std::vector<int> order;
  for (auto &entry : values) order.push_back(entry.second);
  // Plugin 3 comes first although its name "z" sorts last, then 7 with "a" and 7 with "b". The
  // value for 7 with "a" is 4, because the second assignment replaced 2.
  EXPECT_EQ(order, (std::vector<int>{3, 4, 1}));
}

TEST(ConnectionReply, AnswersOnlyItsOwnRequest) {
  // The request is identified by service name and the number 4 near the end. The 5 given earlier
  // is another field, and asking with it below shows that the two are not mixed up.
  ConnectionReply reply("svc", 5, true, false, true, 9, 2, 100, nullptr, 4, "no");
  EXPECT_TRUE(reply.answers("svc", 4));
  EXPECT_FALSE(reply.answers("svc", 5));
  EXPECT_FALSE(reply.answers("other", 4));
  EXPECT_FALSE(reply.answers(nullptr, 4));
  EXPECT_STREQ(reply.error_msg, "no");
  EXPECT_EQ(reply.shared_object_name, nullptr);
}

// An endpoint is only a watched address here; the listeners never touch it
// except through addRef and release, which the plain constructor skips.
class Recorder : public ConnectionDiedListener {
 public:
  Recorder(std::vector<std::string> *trace, const char *name, bool remove) : trace(trace), name(name), remove(remove) {}
  void connectionDied(STPSpecClass *) override { trace->push_back(name); }
  bool removeWhenDied() override { return remove; }
  std::vector<std::string> *trace;
  const char *name;
  bool remove;
};

TEST(RouterListeners, DeadConnectionsReachEveryListenerAndOnlyWatchersLeave) {
  std::vector<std::string> trace;
  // Without a watched endpoint a listener is never removed, even when it asks.
  Recorder other(&trace, "other", true), keeper(&trace, "keeper", false);
  UTList<ConnectionDiedListener *> listeners;
  listeners.append(&other);
  listeners.append(&keeper);
  auto *dead = reinterpret_cast<STPSpecClass *>(&trace);
  notifyConnectionDiedListeners(listeners, dead);
  // A null connection must not be taken as a match for a listener that watches none. "other" asks
  // to be removed, yet both listeners are told again and the count stays at 2.
  notifyConnectionDiedListeners(listeners, nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"other", "keeper", "other", "keeper"}));
  EXPECT_EQ(listeners.count(), 2);
}

// Carries the trace through the base class's data pointer, so getData() is tested along with the
// notification. The proxy pointer is only stored and never followed, so any address will do.
class ShutdownRecorder : public SRProxyShutdownListener {
 public:
  explicit ShutdownRecorder(std::vector<void *> *trace) : SRProxyShutdownListener(trace) {}
  void proxyShutdown(ServiceRouter_Proxy *proxy) override {
    static_cast<std::vector<void *> *>(getData())->push_back(proxy);
  }
};

TEST(RouterListeners, ShutdownListenersAreToldOnceInOrder) {
  std::vector<void *> trace;
  ShutdownRecorder first(&trace), second(&trace);
  UTList<SRProxyShutdownListener *> listeners;
  listeners.append(&first);
  listeners.append(&second);
  auto *proxy = reinterpret_cast<ServiceRouter_Proxy *>(&listeners);
  notifyProxyShutdownListeners(listeners, proxy);
  // The first pass empties the list, so the second tells nobody and the trace stays at two
  // entries.
  notifyProxyShutdownListeners(listeners, proxy);
  EXPECT_EQ(trace, (std::vector<void *>{proxy, proxy}));
  EXPECT_TRUE(listeners.empty());
}

// A listener that takes another (or itself) off the list while it is told:
// one removed before its turn is not told, and one that removed itself is
// not asked about its removal (it may be gone).
class Remover : public ConnectionDiedListener {
 public:
  Remover(STPSpecClass *watched, UTList<ConnectionDiedListener *> *list) : ConnectionDiedListener(watched), list(list) {}
  void connectionDied(STPSpecClass *) override {
    ++told;
    // Changes the list in the middle of the notifying pass. The victim may be a later listener or
    // this one.
    if (victim) list->eraseFirst(victim);
  }
  // The comma counts the question and then answers true, so asked shows whether the pass came back
  // to this listener after its callback.
  bool removeWhenDied() override { return ++asked, true; }
  UTList<ConnectionDiedListener *> *list;
  ConnectionDiedListener *victim = nullptr;
  int told = 0;
  int asked = 0;
};

// Removes itself and deletes itself in its callback.
class SelfDeleting : public ConnectionDiedListener {
 public:
  SelfDeleting(STPSpecClass *watched, UTList<ConnectionDiedListener *> *list) : ConnectionDiedListener(watched), list(list) {}
  void connectionDied(STPSpecClass *) override {
    list->eraseFirst(this);
    // Nothing may touch the object after this line, so a pass that calls removeWhenDied() or reads
    // the entry afterwards would use freed memory.
    delete this;
  }
  bool removeWhenDied() override { return true; }
  UTList<ConnectionDiedListener *> *list;
};

TEST(RouterListeners, ListenersRemovedDuringThePassAreLeftAlone) {
  // A real endpoint is needed here, since listeners that watch one take a reference on it.
  auto *dead = new EchoClient();
  UTList<ConnectionDiedListener *> listeners;
  Remover first(dead, &listeners), second(dead, &listeners), third(dead, &listeners);
  first.victim = &second;  // removed before its turn
  third.victim = &third;   // removes itself
  listeners.append(&first);
  // On the heap because it deletes itself when told; no one else frees it.
  listeners.append(new SelfDeleting(dead, &listeners));
  listeners.append(&second);
  listeners.append(&third);
  // The pass goes: first is told, takes second off, is asked and removed; the self-deleting one
  // goes by itself; second is skipped; third is told, takes itself off and is not asked. That
  // leaves the list empty.
  notifyConnectionDiedListeners(listeners, dead);
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 0);
  EXPECT_EQ(third.told, 1);
  EXPECT_EQ(first.asked, 1);
  EXPECT_EQ(third.asked, 0);
  EXPECT_TRUE(listeners.empty());
  dead->release();
}

class ShutdownRemover : public SRProxyShutdownListener {
 public:
  explicit ShutdownRemover(UTList<SRProxyShutdownListener *> *list) : list(list) {}
  void proxyShutdown(ServiceRouter_Proxy *) override {
    ++told;
    // Keeps the answer of eraseFirst, which is true only if the victim was still on the list. It
    // shows that a listener waiting for its turn stays on the list and can still be removed.
    if (victim) removed = list->eraseFirst(victim);
  }
  UTList<SRProxyShutdownListener *> *list;
  SRProxyShutdownListener *victim = nullptr;
  bool removed = false;
  int told = 0;
};

TEST(RouterListeners, ShutdownListenerRemovedByAnotherIsNotTold) {
  UTList<SRProxyShutdownListener *> listeners;
  ShutdownRemover first(&listeners), second(&listeners);
  first.victim = &second;
  listeners.append(&first);
  listeners.append(&second);
  notifyProxyShutdownListeners(listeners, nullptr);
  EXPECT_TRUE(first.removed);
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 0);
  EXPECT_TRUE(listeners.empty());
}

// Sends each forwarded text and logs the send into the same log, as the
// proxy does when the forwarding log is its traffic log.
class LoggingForwarder : public LogMessageForwarder {
 public:
  // Runs while the log is still finishing a text, and writes a new entry into that same log. If
  // that entry were forwarded too, each forwarding would cause another without end.
  void forwardLogMessage(const char *text) override {
    sent.push_back(text);
    log->logStart(nullptr);
    log->printf("SEND: LogMessageEvent: text:%s\n", text);
    log->logEnd(nullptr);
  }
  STPLog *log = nullptr;
  std::vector<std::string> sent;
};

TEST(ForwardingLog, ForwardsEachTextOnceAndNeverItsOwnForwarding) {
  LoggingForwarder forwarder;
  ForwardingSTPLog log(&forwarder);
  // Log and forwarder need each other, so this link is set after both exist. It must be in place
  // before the first logEnd, because forwardLogMessage uses the pointer unchecked.
  forwarder.log = &log;
  log.logStart(nullptr);
  log.append("hello\n");
  log.logEnd(nullptr);
  ASSERT_EQ(forwarder.sent.size(), 1u);
  EXPECT_NE(forwarder.sent[0].find("hello"), std::string::npos);
  EXPECT_NE(forwarder.sent[0].find(gen_getprogname() ? gen_getprogname() : ""), std::string::npos);
}

TEST(ForwardingLog, LongTextsAreCutAtCapacityUnlessGrowable) {
  for (bool growable : {false, true}) {
    LoggingForwarder forwarder;
    ForwardingSTPLog log(&forwarder);
    forwarder.log = &log;
    log.setGrowable(growable);
    // Twice the capacity, so the text cannot fit unless the buffer grows.
    std::string long_text(STP_LOG_CAPACITY * 2, 'x');
    log.logStart(nullptr);
    log.append(long_text.c_str());
    log.logEnd(nullptr);
    ASSERT_EQ(forwarder.sent.size(), 1u);
    // A growable log forwards the full text plus what the log adds around it, hence more than
    // long_text. A fixed one must stay below STP_LOG_CAPACITY.
    if (growable)
      EXPECT_GT(forwarder.sent[0].size(), long_text.size());
    else
      EXPECT_LT(forwarder.sent[0].size(), STP_LOG_CAPACITY);
  }
}

TEST(PluginEnvironment, SetForTheLaunchAndRestoredExactly) {
  ScopedEnvValue set_before("ZOL_PLUGIN_SET", "old");
  ScopedEnvValue unset_before("ZOL_PLUGIN_UNSET", nullptr);
  {
    // Names and values alternate, and the 6 below counts array entries, not pairs. ZOL_PLUGIN_SET
    // appears twice to test the restore: putting back "old" and then the "new" saved at its second
    // setting would leave "new" behind.
    const char *envs[] = {"ZOL_PLUGIN_SET", "new", "ZOL_PLUGIN_UNSET", "v", "ZOL_PLUGIN_SET", "newer"};
    PluginEnvironmentScope scope(envs, 6);
    EXPECT_STREQ(getenv("ZOL_PLUGIN_SET"), "newer");
    EXPECT_STREQ(getenv("ZOL_PLUGIN_UNSET"), "v");
  }
  EXPECT_STREQ(getenv("ZOL_PLUGIN_SET"), "old");
  EXPECT_EQ(getenv("ZOL_PLUGIN_UNSET"), nullptr);  // unset, not set to ""
  {
    // Three entries leave a name without a value. The list is then refused as a whole, so even the
    // complete first pair is not set.
    const char *odd[] = {"ZOL_PLUGIN_UNSET", "v", "ZOL_PLUGIN_SET"};
    PluginEnvironmentScope scope(odd, 3);
    EXPECT_EQ(getenv("ZOL_PLUGIN_UNSET"), nullptr);
  }
}

// A file that cannot be opened gives no lines, so a child that wrote nothing fails the comparison.
std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PluginLaunch, PluginSeesItsEnvironmentAndDirectoryWhichAreThenRestored) {
  TestTempDir dir;
  ScopedEnvValue unset_before("ZOL_PLUGIN_VALUE", nullptr);
  std::string program = std::string(ZOL_TEST_CHILD_DIR) + "/plugin_env_child";
  std::string out = dir / "seen";
  std::string cwd_before = gen_getcwd();
  // Seven words, the program included, which is the fewest a launch accepts. The child gets the
  // file to write to and the name of the variable to look up.
  const char *args[] = {program.c_str(), out.c_str(), "ZOL_PLUGIN_VALUE", "a", "b", "c", "d"};
  const char *envs[] = {"ZOL_PLUGIN_VALUE", "secret"};
  const char *error = nullptr;
  UTCommand *plugin = launchPluginForRouter(args, 7, dir.path().c_str(), envs, 2, &error);
  ASSERT_NE(plugin, nullptr) << error;
  EXPECT_TRUE(plugin->wait(10000));
  EXPECT_EQ(plugin->getExitStatus(), 0);
  // The caller owns the returned command and deletes it once the child has been waited for.
  delete plugin;
  // The child reports its working directory first and the variable's value second.
  EXPECT_EQ(readLines(out), (std::vector<std::string>{dir.path(), "secret"}));
  // The variable and the directory were changed in this process for the launch, so both are
  // checked again here.
  EXPECT_EQ(getenv("ZOL_PLUGIN_VALUE"), nullptr);
  EXPECT_EQ(std::string(gen_getcwd()), cwd_before);
}

// A null word counts as a bad argument: the command line would end there.
TEST(PluginLaunch, TooFewArgumentsOrNoProgramStartNothing) {
  // One word short of the seven required. The next array has enough words but no such program, and
  // so gets the other message; the third has its null at index 3, inside the count.
  const char *few[] = {"/bin/true", "1", "2", "3", "4", "5"};
  const char *missing[] = {"/nonexistent/plugin", "1", "2", "3", "4", "5", "6"};
  const char *nullWord[] = {"/bin/true", "1", "2", nullptr, "4", "5", "6"};
  struct Case {
    const char *const *args;
    int32_t count;
    const char *error;
  } cases[] = {
      {few, 6, "Invalid arguments specified when attempting to launch plugin."},
      {missing, 7, "Unable to launch plugin."},
      {nullWord, 7, "Invalid arguments specified when attempting to launch plugin."},
  };
  for (const Case &c : cases) {
    const char *error = nullptr;
    EXPECT_EQ(launchPluginForRouter(c.args, c.count, nullptr, nullptr, 0, &error), nullptr);
    EXPECT_STREQ(error, c.error);
  }
}

}  // namespace
