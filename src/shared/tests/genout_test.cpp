/*
 * Checks message output, program exit and text formatting. Messages go through one sink that
 * writes to standard error, passes an event to the logging host, updates counters and may append
 * the system error text; the tests compare all of these effects. Exits are tested with a hook that
 * returns, or in child processes when the program really has to end. The counters, hooks and
 * program name are global, so tests save them or compare differences.
 */
#include "shared/genout.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/platform/plat_io.h"
#include "shared/tests/scoped_process_state.h"

namespace {

// The logging host sees every message as a string event.
struct Event {
  std::string name, value;
};
std::vector<Event> g_events;
void record_event(const char *name, const void *value, uint32_t, uint32_t) {
  // A null value is stored as an empty string, because std::string cannot be built from null.
  g_events.push_back({name, value ? static_cast<const char *>(value) : ""});
}

void capture_log_events() {
  LogServiceTable t{};
  t.version = 4;
  t.write_event = record_event;
  HERON_SharedLibraryRegistrationCallbackV2(&t);
}

// Packs the arguments into a va_list and calls the hook with a raw level, which also reaches
// levels that have no function of their own.
void send(unsigned level, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gen_message_hook(level, fmt, args);
  va_end(args);
}

// Starts at -1, a status that none of the tests pass.
int g_hook_status = -1;
void remember_exit(int status) { g_hook_status = status; }

// Puts back the program's name and path, the exit hook, the level words and
// the logging host these tests change.
class GenOut : public testing::Test {
 protected:
  ScopedProgram program_;
  ScopedValue<GenExitHook> exit_hook_{gen_exit_hook};
  ScopedValue<bool> sorrel_{gen_use_sorrel_prefixes};
  ScopedLogHost log_host_;
};

}  // namespace

TEST_F(GenOut, MessageSink) {
  gen_setprogname("p");
  capture_log_events();
  // Fetched at run time because the wording differs between systems.
  const std::string enoent = std::strerror(ENOENT);
  const std::string long_text(5000, 'L');
  struct Case {
    // In these rows 102 prints as level 2, fatal, with the text for errno appended if errno is not
    // 0, and then clears errno. Levels 3 and 100 leave errno as it was. Level 107 appends the text
    // although it has no known level word.
    unsigned level;
    const char *fmt;
    const char *arg;
    int errno_in;
    std::string out;
    const char *event;
    // The event text lacks the newline that the sink adds on standard error. It is also cut to
    // 4095 characters, while standard error gets the whole message, as the last row shows.
    std::string logged;
    int counted;  // level whose counter grows, -1 none
    // True in the rows for levels 0 to 3 and false for the others.
    bool in_total;
    int errno_out;
  };
  const Case cases[] = {
      {4, "x", "", 0, "p: warning: x\n", "warning", "p: warning: x", 4, false, 0},
      {6, "x\n", "", 0, "x\n", "DOMESSAGE Unknown Code", "x\n", 6, false, 0},
      {102, "open", "", ENOENT, "p: fatal: open: " + enoent + "\n", "fatal", "p: fatal: open: " + enoent, 2, true, 0},
      {102, "open", "", 0, "p: fatal: open\n", "fatal", "p: fatal: open", 2, true, 0},
      {0, "done", "", 0, "p: done\n", "DOMESSAGE Unknown Code", "p: done", 0, true, 0},
      {3, "%s", "a\n", 9, "p: error: a\n\n", "error", "p: error: a\n", 3, true, 9},
      {3, "", "", 0, "p: error: \n", "error", "p: error: ", 3, true, 0},
      {1, "boom", "", 0, "p: disaster: boom\n", "disaster", "p: disaster: boom", 1, true, 0},
      {5, "i %s", "v", 0, "p: info: i v\n", "info", "p: info: i v", 5, false, 0},
      {50, "odd", "", 0, "p: odd\n", "DOMESSAGE Unknown Code", "p: odd", -1, false, 0},
      {100, "odd", "", ENOENT, "p: odd\n", "DOMESSAGE Unknown Code", "p: odd", -1, false, ENOENT},
      {107, "odd", "", ENOENT, "p: odd: " + enoent + "\n", "DOMESSAGE Unknown Code", "p: odd: " + enoent, -1, false, 0},
      {106, "m", "", ENOENT, "m: " + enoent + "\n", "DOMESSAGE Unknown Code", "m: " + enoent, 6, false, 0},
      {4, "%s", long_text.c_str(), 0, "p: warning: " + long_text + "\n", "warning",
       ("p: warning: " + long_text).substr(0, 4095), 4, false, 0},
  };
  for (const Case &c : cases) {
    uint32_t counts[7];
    // The counters run on through the whole process, so each row compares differences with this
    // snapshot.
    std::memcpy(counts, gen_error_count, sizeof counts);
    uint32_t total = gen_error_total;
    g_events.clear();
    testing::internal::CaptureStderr();
    // Set last, since the capture above could change errno. It is read again straight after send
    // for the same reason.
    errno = c.errno_in;
    send(c.level, c.fmt, c.arg);
    int errno_after = errno;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.out) << c.level << " " << c.fmt;
    EXPECT_EQ(errno_after, c.errno_out) << c.level << " " << c.fmt;
    // Stops here if there is no event, as the lines below index the first one.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].name, c.event) << c.level;
    EXPECT_EQ(g_events[0].value, c.logged) << c.level;
    for (int l = 0; l < 7; ++l) EXPECT_EQ(gen_error_count[l] - counts[l], l == c.counted ? 1u : 0u) << c.level;
    EXPECT_EQ(gen_error_total - total, c.in_total ? 1u : 0u) << c.level;
  }
}

TEST_F(GenOut, LevelFunctionsAndSorrelWords) {
  gen_setprogname("tool");
  testing::internal::CaptureStderr();
  gen_error("e%d", 1);
  gen_warning("w");
  gen_info("i");
  gen_message("m");
  gen_use_sorrel_prefixes = true;
  gen_error("e");
  // Level 0 normally prints no level word, but with these prefixes it prints ERROR. Output from
  // gen_message stays bare in both styles.
  send(0, "z");
  gen_message("m");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tool: error: e1\ntool: warning: w\ntool: info: i\nm\ntool: ERROR: e\ntool: ERROR: z\nm\n");

  // The name is the library's own copy.
  char name[] = "changing";
  gen_setprogname(name);
  // Changing the caller's buffer must not alter the stored name.
  name[0] = 'X';
  EXPECT_STREQ(gen_getprogname(), "changing");
  gen_setprogpath("/opt/bin/changing");
  EXPECT_STREQ(gen_getprogpath(), "/opt/bin/changing");
}

TEST_F(GenOut, EndingFunctionsCallTheExitHook) {
  // This hook returns, so the ending functions come back and the test can go on. No program name
  // is set here, and the expected lines begin with the level word.
  gen_exit_hook = remember_exit;
  testing::internal::CaptureStderr();
  gen_fatal(4, "bad %s", "thing");
  EXPECT_EQ(g_hook_status, 4);
  errno = 0;  // no system error to append
  gen_perror_exit(6, "gone");
  EXPECT_EQ(g_hook_status, 6);
  gen_exit_ok();
  EXPECT_EQ(g_hook_status, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fatal: bad thing\nfatal: gone\n");
}

TEST(GenOutDeath, FatalEndsWithItsStatus) {
  ScopedProgram program;
  gen_setprogname("p");
  // EXPECT_EXIT runs the call in a child process. Status 0 prints the text without the word
  // "fatal".
  EXPECT_EXIT(gen_fatal(0, "done"), testing::ExitedWithCode(0), "^p: done\n$");
  EXPECT_EXIT(gen_fatal(2, "bad %d", 3), testing::ExitedWithCode(2), "^p: fatal: bad 3\n$");
}

namespace {
void never_runs() { plat_write_stderr("late\n", 5); }
void ends_again() {
  // By the time handlers run, gen_exit must have raised the exiting flag and swapped the free hook
  // for one that frees nothing.
  bool ready = gen_exiting && gen_free_hook == gen_free_nothing;
  // 8 and 12 are the lengths of the two texts, newline included.
  plat_write_stderr(ready ? "exiting\n" : "not exiting\n", ready ? 8 : 12);
  gen_exit_hook(7);
}
}  // namespace

// An exit handler that ends the program again ends it at once: the handlers
// still waiting do not run.
TEST(GenOutDeath, SecondExitEndsAtOnce) {
  // Handlers run in reverse order of registration, so ends_again goes first. Its status 7 replaces
  // the original 0, and the anchored pattern fails if "late" is printed as well.
  EXPECT_EXIT(
      {
        std::atexit(never_runs);
        std::atexit(ends_again);
        gen_exit(0);
      },
      testing::ExitedWithCode(7), "^exiting\n$");
}

TEST_F(GenOut, FormattedOutput) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(gen_fprintf(f, "%d-%s", 42, "x"), 4);
  const std::string big(700, 'b');
  EXPECT_EQ(gen_fprintf(f, "%s", big.c_str()), 700);
  // A stream must be repositioned between writing and reading.
  std::rewind(f);
  // Zeroed, so the four bytes read are already terminated for the string comparison.
  char back[8] = {};
  ASSERT_EQ(std::fread(back, 1, 4, f), 4u);
  EXPECT_STREQ(back, "42-x");
  std::fclose(f);
  EXPECT_EQ(gen_fprintf(nullptr, "x"), -1);
  EXPECT_EQ(gen_fprintf(stdout, nullptr), -1);

  testing::internal::CaptureStderr();
  // Returns 0 on success, not the number of characters as gen_fprintf does.
  EXPECT_EQ(gen_eprintf("to %s", "stderr"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");

  char *s = gen_strdup_printf("%-4d|%.3s|%#x", 7, "abcdef", 255u);
  EXPECT_STREQ(s, "7   |abc|0xff");
  std::free(s);

  // Past the inline area the text continues in the heap area.
  for (size_t n : {size_t(0), size_t(5), size_t(1023), size_t(1024), size_t(1025), size_t(9000)}) {
    const std::string text(n, 'a');
    char *a = gen_asprintf("%s%c", text.c_str(), 'z');
    EXPECT_EQ(std::string(a), text + "z");
    // This text is released through the library's hook, unlike the one from gen_strdup_printf
    // above, which goes to std::free.
    gen_free_hook(a);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(gen_asprintf(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: [gen_asprintf]: Format was NULL (illegal).\n");
}

TEST_F(GenOut, Str64) {
  struct Case {
    int64_t value;
    char format;
    const char *expected;
  };
  // The 'x' format shows the 64 bits as unsigned, so -1 becomes sixteen f's. INT64_MIN is a case
  // of its own because its positive value does not fit in int64_t.
  const Case cases[] = {{255, 'x', "ff"},
                        {0, 'x', "0"},
                        {-1, 'x', "ffffffffffffffff"},
                        {-1, 'd', "-1"},
                        {0, 'd', "0"},
                        {INT64_MIN, 'd', "-9223372036854775808"},
                        {INT64_MAX, 'd', "9223372036854775807"}};
  for (const Case &c : cases) {
    // The longest result, INT64_MIN in decimal, needs 20 characters and a terminator.
    char buf[32];
    EXPECT_STREQ(gen_str64(buf, c.value, c.format), c.expected);
  }
}

TEST(GenOutDeath, Str64Refusals) {
  char buf[32];
  // The pattern is a regular expression, so the parentheses are escaped. Both a null buffer and an
  // unknown format character end the program with status 1.
  EXPECT_EXIT(gen_str64(nullptr, 1, 'x'), testing::ExitedWithCode(1), "fatal: gen_str64\\(\\): Buffer to fill is NULL\n");
  EXPECT_EXIT(gen_str64(buf, 1, 'o'), testing::ExitedWithCode(1), "fatal: gen_str64\\(\\): Unrecognized format character\n");
}
