/*
 * Checks the log buffer and the sinks behind it. Text is collected after logStart, and logEnd
 * sends it off as one string event under the originator's name and, for file and stderr logs, also
 * writes it as a line. LoggingHost registers a table whose writer stores the events in g_events;
 * the registration is process-wide, so a test that installs a writer must put an empty table back.
 */
#include "shared/stp_transport/stp_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"

namespace {

// The logging client's string events, caught through a host writer.
std::vector<std::pair<std::string, std::string>> g_events;
void host_writer(const char *name, const void *value, uint32_t type, uint32_t) {
  if (type == LOG_EV_STRING) g_events.emplace_back(name ? name : "", static_cast<const char *>(value));
}

class LoggingHost : public ::testing::Test {
 protected:
  void SetUp() override {
    LogServiceTable table{};
    table.version = 4;
    table.write_event = host_writer;
    HERON_SharedLibraryRegistrationCallbackV2(&table);
    // Cleared after registering, so that anything the registration itself might write is not
    // counted.
    g_events.clear();
  }
  // A process starts without a logging host; the next test does too.
  void TearDown() override {
    LogServiceTable none{};
    none.version = 4;
    HERON_SharedLibraryRegistrationCallbackV2(&none);
  }
};

struct Endpoint : STPLogOriginator {
  explicit Endpoint(const char *n) : name(n) {}
  const char *getDisplayName() const override { return name; }
  const char *name;
};

int fixed_clock(PlatTimeOfDay *out) {
  *out = PlatTimeOfDay{10, 5, 5, 42};
  return 0;
}

std::string contents(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  int c;
  while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
  return s;
}

TEST(STPLogTest, HexForms) {
  struct Case {
    uint64_t value;
    bool wide, comma;
    const char *text;
  };
  constexpr Case cases[] = {{0, false, false, "0x0"},
                            {0xdeadbeef, false, true, "0xdeadbeef, "},
                            {0x100000000ull, true, false, "0x100000000"},
                            {~0ull, true, true, "0xffffffffffffffff, "}};
  for (const Case &c : cases) {
    STPLog log;
    if (c.wide)
      log.appendHex64(c.value, c.comma);
    else
      log.appendHex(static_cast<uint32_t>(c.value), c.comma);
    EXPECT_STREQ(log.text(), c.text);
  }
}

TEST(STPLogTest, NonGrowableLogCutsAndGrowableLogGrowsAndShrinks) {
  const std::string big(20000, 'x');
  STPLog fixed;
  fixed.append(big.c_str());
  // The 20000 characters are cut to 16383, which leaves one byte of 16384 for the terminator.
  EXPECT_EQ(fixed.length(), 16383u);
  fixed.printf("%s", "more");
  EXPECT_EQ(fixed.length(), 16383u);

  STPLog growing;
  growing.setGrowable(true);
  growing.append(big.c_str());
  EXPECT_EQ(growing.length(), 20000u);
  EXPECT_EQ(growing.capacity(), 0x8000u);
  // Formatting and appending must both grow the buffer: it ends up with 20000 + 20002 + 20000 +
  // 20000 = 80002 characters.
  growing.printf("%s|%d", big.c_str(), 7);
  growing.printf("%s", big.c_str());
  growing.append(big.c_str());
  EXPECT_EQ(std::string(growing.text()), big + big + "|7" + big + big);
  EXPECT_GT(growing.capacity(), STP_LOG_SHRINK_ABOVE);
  // Ending a text empties the log and brings an oversized buffer back to the normal capacity, so
  // one huge text does not hold its memory for good.
  growing.logEnd(nullptr);
  EXPECT_EQ(growing.capacity(), STP_LOG_CAPACITY);
  EXPECT_EQ(growing.length(), 0u);

  STPLog cut;
  cut.append(std::string(16380, 'y').c_str());
  // Behind 16380 characters there is room for 3 more, so 3 of the 6 digits are kept.
  cut.printf("%d", 123456);
  EXPECT_EQ(cut.length(), 16383u);
  EXPECT_EQ(std::string(cut.text()).substr(16380), "123");
}

// The event leaves out the final newline, while the file line ends in exactly one, whether or not
// the text brought its own. Text given to append is taken literally, so %s and %d survive, and an
// empty text still makes an event and a line.
TEST_F(LoggingHost, TextsReachTheClientAndTheFile) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    STPFileLog log(f, false);
    Endpoint a("STP__FlashDriver [2,1]"), b("STP__ServiceRouter [3,4]");
    log.logStart(&a);
    log.append("SEND: detect: ");
    log.append("ti:");
    log.appendHex64(1, false);
    log.append("\n");
    log.logEnd(&a);
    log.logStart(&b);
    log.printf("\tFAILED TO SEND: %s, transport indicates error", "block_crc");
    log.logEnd(&b);
    log.logStart(&a);
    log.append("RECV: %s %d");
    log.logEnd(&a);
    log.logStart(nullptr);
    log.logEnd(nullptr);
  }
  EXPECT_EQ(contents(f),
            "SEND: detect: ti:0x1\n"
            "\tFAILED TO SEND: block_crc, transport indicates error\n"
            "RECV: %s %d\n"
            "\n");
  std::fclose(f);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"STP__FlashDriver [2,1]", "SEND: detect: ti:0x1"},
      {"STP__ServiceRouter [3,4]", "\tFAILED TO SEND: block_crc, transport indicates error"},
      {"STP__FlashDriver [2,1]", "RECV: %s %d"},
      {"NULL originator", ""},
  };
  EXPECT_EQ(g_events, expected);
}

TEST_F(LoggingHost, LeftoverTextIsReportedAndDropped) {
  STPLog log;
  Endpoint a("A");
  log.logStart(&a);
  log.append("never ended");
  // This start finds text that was never ended: it reports that under the originator and under
  // STPLogError, drops the old text and begins anew.
  log.logStart(&a);
  log.append("next");
  log.logEnd(&a);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A", "logStart called but still have log data"},
      {"STPLogError", "logStart called but still have log data"},
      {"A", "next"},
  };
  EXPECT_EQ(g_events, expected);
}

TEST_F(LoggingHost, RenamedWriterIsFiledUnderItsNewName) {
  STPLog log;
  Endpoint a("Uninitialized STPSpecClass: 0x1");
  log.logStart(&a);
  log.logEnd(&a);
  // The originator object stays the same, so a name remembered for its pointer would file the next
  // event wrongly.
  a.name = "STP__FlashDriver [2,1]";
  log.logStart(&a);
  log.logEnd(&a);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].first, "Uninitialized STPSpecClass: 0x1");
  EXPECT_EQ(g_events[1].first, "STP__FlashDriver [2,1]");
}

// Without a logging host only a log with a sink of its own is worth a text;
// with a host that takes events, every log is.
TEST(STPLogTest, HeardWhenItHasASinkOrTheClientHasAReceiver) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  STPLog plain;
  STPFileLog file(f, true);
  // Counts as a sink even with a null file: being heard goes by the kind of log, not by an open
  // file.
  TimestampedSTPFileLog stamped(nullptr, false);
  TimestampedSTPStdErrLog standard_error;
  const STPLog *sinks[] = {&file, &stamped, &standard_error};

  LogServiceTable none{};
  none.version = 4;
  HERON_SharedLibraryRegistrationCallbackV2(&none);
  EXPECT_FALSE(plain.isHeard());
  for (const STPLog *log : sinks) EXPECT_TRUE(log->isHeard());

  LogServiceTable host = none;
  host.write_event = host_writer;
  HERON_SharedLibraryRegistrationCallbackV2(&host);
  EXPECT_TRUE(plain.isHeard());
  // A plain TEST has no fixture to restore the table, so the writer is removed here for the tests
  // that follow.
  HERON_SharedLibraryRegistrationCallbackV2(&none);
}

TEST(STPLogTest, FullLogGivesUpItsLastCharacterForTheNewline) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  STPFileLog log(f, true);
  // The buffer is full at 16383 characters, so the newline replaces the last z instead of being
  // added.
  log.append(std::string(20000, 'z').c_str());
  log.logEnd(nullptr);
  std::string text = contents(f);
  EXPECT_EQ(text.size(), 16383u);
  EXPECT_EQ(text.back(), '\n');
  STPFileLog nowhere(nullptr, true);
  nowhere.append("dropped");
  nowhere.logEnd(nullptr);
}

TEST(STPLogTest, TimeStamps) {
  stp_log_clock = fixed_clock;
  char buf[32];
  // The time takes 15 characters, with the 42 microseconds padded to six digits, and the separator
  // 2, which makes 17.
  EXPECT_EQ(stp_time_of_day(buf, sizeof buf, ": "), 17);
  EXPECT_STREQ(buf, "10:05:05.000042: ");
  char *stamp = STPLog::newTimestampText();
  EXPECT_STREQ(stamp, "10:05:05.000042");
  // The stamp is allocated for the caller, who frees it through the hook.
  gen_free_hook(stamp);

  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    TimestampedSTPFileLog log(f, false);
    log.logStart(nullptr);
    log.append("SEND: x: ");
    log.logEnd(nullptr);
  }
  EXPECT_EQ(contents(f), "10:05:05.000042: SEND: x: \n");
  std::fclose(f);

  TimestampedSTPStdErrLog err;
  testing::internal::CaptureStderr();
  err.logStart(nullptr);
  // Used as a format, these marks would look for arguments that were never passed; the expected
  // output shows them written as plain text.
  err.append("fmt:\"%s%d%n\"");
  err.logEnd(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "10:05:05.000042: fmt:\"%s%d%n\"\n");
}

}  // namespace
