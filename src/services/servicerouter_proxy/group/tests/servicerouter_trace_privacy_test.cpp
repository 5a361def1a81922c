/*
 * Traces messages into memory through sr_fields_trace and searches the text for values that must
 * or must not appear. The one test runs first with sr_trace_environment_in_clear off, then with it
 * on; that switch is global, so a scoped guard sets it and restores it afterwards.
 */
#include "services/servicerouter_proxy/group/servicerouter_trace_privacy.h"

#include <gtest/gtest.h>

#include <string>

#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"
#include "services/servicerouter_proxy/group/servicerouter_records.h"
#include "shared/stp_transport/stp_log.h"

namespace {

class TextLog : public STPLog {
 public:
  void writeText(const char *text) override { last = text; }
  std::string last;
};

// values needs one pointer per field of the chosen list, request or reply, in the table's order.
std::string trace(const SRMessageDesc &desc, const void *const *values, bool reply = false) {
  TextLog log;
  log.logStart(nullptr);
  sr_fields_trace(&log, reply ? desc.reply : desc.fields, reply ? desc.replyCount() : desc.fieldCount(), values);
  log.append("\n");
  log.logEnd(nullptr);
  return log.last;
}

class EnvironmentInClear {
 public:
  explicit EnvironmentInClear(bool on) : saved_(sr_trace_environment_in_clear) { sr_trace_environment_in_clear = on; }
  ~EnvironmentInClear() { sr_trace_environment_in_clear = saved_; }

 private:
  bool saved_;
};

TEST(TracePrivacy, EnvironmentValuesAreHiddenUnlessFullMessagesAreAsked) {
  const char *variable = "TOKEN", *value = "s3cret";
  const void *set_values[] = {&variable, &value};
  const SRMessageDesc &set = kServiceRouterSent[SR_SEND_SetEnvironmentVariable];
  const void *get_reply[] = {&value};
  // This reply has no variable field beside its value. It is recognised by the address of its
  // field table, so the trace must be given desc.reply itself, not a copy.
  const SRMessageDesc &get = kServiceRouterSent[SR_SEND_GetEnvironmentVariable];

  SRStringList args, envs;
  const char *env_texts[] = {"A", "one", "B", "two"};
  // Two pairs: entries 0 and 2 are names, entries 1 and 3 are values to be hidden.
  envs.assign(env_texts, 4);
  uint32_t cookie = 3;
  const char *dir = "/w";
  const void *start_values[] = {&args, &cookie, &dir, &envs};
  const SRMessageDesc &start = kServiceRouterReceived[SR_RECV_StartPlugin];

  // A value that is not an environment value stays visible.
  const char *name = "cwd";
  uint32_t plugin = 1;
  const void *named_values[] = {&plugin, &name, &value};
  // Its value field has no field named variable next to it, which is why the trace leaves it
  // readable.
  const SRMessageDesc &named = kServiceRouterReceived[SR_RECV_ValueOfNameOnPluginEvent];

  {
    EnvironmentInClear hidden(false);
    EXPECT_EQ(trace(set, set_values).find("s3cret"), std::string::npos) << trace(set, set_values);
    EXPECT_NE(trace(set, set_values).find("TOKEN"), std::string::npos);
    EXPECT_EQ(trace(get, get_reply, true).find("s3cret"), std::string::npos);
    std::string started = trace(start, start_values);
    EXPECT_EQ(started.find("one"), std::string::npos) << started;
    EXPECT_EQ(started.find("two"), std::string::npos);
    EXPECT_NE(started.find("\"A\""), std::string::npos);
    EXPECT_NE(trace(named, named_values).find("s3cret"), std::string::npos);
  }
  EnvironmentInClear shown(true);
  EXPECT_NE(trace(set, set_values).find("s3cret"), std::string::npos);
  EXPECT_NE(trace(start, start_values).find("two"), std::string::npos);
}

}  // namespace
