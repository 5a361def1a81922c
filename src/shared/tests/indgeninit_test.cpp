/*
 * Checks start-up and shut-down of the library as a program, or a service inside a host, would use
 * them. register_host installs a logging host whose callbacks record string events and count
 * buffer requests, and Argv supplies a command line that start-up may edit in place. The tests
 * then call the gen_init family and compare the program's name and path, the remaining arguments,
 * a sample switch and the recorded events. The host must be registered before start-up for its
 * events and requests to be seen.
 */
#include "shared/indgeninit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"
#include "shared/tests/fresh_process.h"

namespace {

// A logging host that writes every event itself, so the test sees each one.
struct Event {
  std::string name;
  std::string value;
};
// Filled by host_writer in the order of arrival; tests clear it between steps to look at one call
// alone.
std::vector<Event> g_events;
int g_buffer_requests;
LogThreadBuffer g_buffer;

// Keeps string events only, since a value of another type cannot be read as text. A null value is
// stored as empty text.
void host_writer(const char *name, const void *value, uint32_t type, uint32_t) {
  if (type == LOG_EV_STRING) g_events.push_back({name, value != nullptr ? static_cast<const char *>(value) : ""});
}
// Counts each request, so a test can tell whether start-up fetched the buffer once, again or not
// at all.
LogThreadBuffer *host_buffer() {
  ++g_buffer_requests;
  return &g_buffer;
}
// Offers no slot and leaves the getter untouched.
void host_lookup(uint32_t **slot, LogBufferGetter *) { *slot = nullptr; }

// The table is static, so its address stays valid after this function returns. The record is reset
// last, so anything logged or requested during registration does not count.
void register_host() {
  static LogServiceTable table{};
  table.version = 3;
  table.get_thread_buffer = host_buffer;
  table.lookup = host_lookup;
  table.write_event = host_writer;
  HERON_SharedLibraryRegistrationCallbackV2(&table);
  g_events.clear();
  g_buffer_requests = 0;
}

// Filters by event name and keeps the order, so unrelated events do not disturb a comparison.
std::vector<std::string> values_of(const char *name) {
  std::vector<std::string> out;
  for (const Event &e : g_events) {
    if (e.name == name) out.push_back(e.value);
  }
  return out;
}

// Owns writable copies of the arguments, with ptrs pointing into store. Do not copy an Argv or
// grow store afterwards: the pointers would still refer to the old strings.
struct Argv {
  std::vector<std::string> store;
  std::vector<char *> ptrs;
  int argc;
  explicit Argv(std::vector<std::string> args) : store(std::move(args)) {
    for (std::string &s : store) ptrs.push_back(&s[0]);
    // Ends the list with a null pointer, as main's argv does; argc does not count it.
    ptrs.push_back(nullptr);
    argc = static_cast<int>(store.size());
  }
  char **argv() { return ptrs.data(); }
};

std::string own_executable() {
  std::string exe;
  plat_executable_path(&exe);
  return exe;
}

}  // namespace

// Start-up sets the program's identity, scans the command line once, turns
// viewpathing on and registers with the logging host, all for the process:
// each test runs in a fresh run of the program.
TEST(GenInit, ProgramNameAndPath) {
  // Only a final ".exe", in either case, is cut from the name: Prog.EXE gives Prog, but
  // prog.exe.bak stays whole. The path keeps its suffix. Repeated calls replace both values. The
  // relative cases expect this test program's own file name, so renaming the binary means changing
  // them.
  ZOL_IN_FRESH_PROCESS({
    struct Case {
      const char *argv0;
      std::string name, path;
    } cases[] = {
        {"/opt/zol/bin/Prog.EXE", "Prog", "/opt/zol/bin/Prog.EXE"},
        {"/opt/zol/bin/prog.exe.bak", "prog.exe.bak", "/opt/zol/bin/prog.exe.bak"},
        {"/opt/zol/bin/tool", "tool", "/opt/zol/bin/tool"},
        // A relative argv[0] says nothing: the executable's own file counts.
        {"prog", "zol_shared_tests", own_executable()},
        {"bin/prog", "zol_shared_tests", own_executable()},
    };
    for (const Case &c : cases) {
      Argv a({c.argv0});
      gen_init(&a.argc, a.argv(), 0, 0);
      EXPECT_STREQ(gen_getprogname(), c.name.c_str()) << c.argv0;
      EXPECT_STREQ(gen_getprogpath(), c.path.c_str()) << c.argv0;
    }
    int argc = 0;
    gen_init(&argc, nullptr, 0, 0);
    EXPECT_STREQ(gen_getprogpath(), own_executable().c_str());
  });
}

// The first scan removes its option, taking argc from 3 to 2 and moving "x" to index 1. The second
// command line is left alone, so its option neither disappears nor changes the switch.
TEST(GenInit, OptionsAreScannedOnceAndTheBufferFetchedOnce) {
  ZOL_IN_FRESH_PROCESS({
    register_host();
    Argv first({"/bin/prog", "-ZOLXSampleKSwitch", "x"});
    gen_init(&first.argc, first.argv(), 0, 0);
    ASSERT_EQ(first.argc, 2);
    EXPECT_STREQ(first.argv()[1], "x");
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
    EXPECT_EQ(g_buffer_requests, 1);

    Argv second({"/bin/prog", "-ZOLZSampleKSwitch"});
    gen_init(&second.argc, second.argv(), 0, 0);
    EXPECT_EQ(second.argc, 2);  // left as it came
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
    EXPECT_EQ(g_buffer_requests, 1);
  });
}

// The host's arguments arrive through the registration callback before the service starts. The
// option text passed to gen_init_service has no effect on the switch, and as it is no absolute
// path, the program path falls back to the executable.
TEST(GenInit, HostedServiceTakesOptionsOnlyFromTheHost) {
  ZOL_IN_FRESH_PROCESS({
    register_host();
    char ignored[] = "host";
    char opt[] = "-ZOLXSampleKSwitch";
    char *host_argv[] = {ignored, opt, nullptr};
    KSwitch_SORegistrationCallback("/host/bin/debugger", 2, host_argv);

    gen_log_setup_done = true;
    gen_init_service("-ZOLZSampleKSwitch", 0, 2);
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
    EXPECT_STREQ(gen_switch_source_name(&SampleKSwitch), "Command Line");
    EXPECT_EQ(g_buffer_requests, 0);  // the host owns the thread buffers on this road
    EXPECT_STREQ(gen_getprogpath(), own_executable().c_str());
  });
}

// An absolute name is taken as the program's path without the file having to exist; the name loses
// its ".exe".
TEST(GenInit, ServiceStartWithAbsoluteName) {
  ZOL_IN_FRESH_PROCESS({
    gen_init_service("/host/bin/Debugger.exe", 0, 2);
    EXPECT_STREQ(gen_getprogname(), "Debugger");
    EXPECT_STREQ(gen_getprogpath(), "/host/bin/Debugger.exe");
  });
}

// Arguments are joined by single spaces, and one containing a space is put in quotes. An empty
// argument adds nothing but its separator, hence two spaces between p and q. The last case makes
// 310 characters, to test a long result.
TEST(GenInit, ProgramArgsText) {
  ZOL_IN_FRESH_PROCESS({
    struct Case {
      std::vector<std::string> args;
      // Null stands for the long text, which is built in the loop.
      const char *text;
    } cases[] = {
        {{"ab", "x y"}, "ab \"x y\""},  // exactly fills 8 bytes before the terminator
        {{"a b", "c"}, "\"a b\" c"},   {{"prog"}, "prog"},
        {{"p", "", "q"}, "p  q"},      {{"p", std::string(300, 'w') + " z", "end"}, nullptr},
    };
    for (Case &c : cases) {
      Argv a(c.args);
      char *text = gen_init_program_args_text(a.argc, a.argv());
      std::string want = c.text != nullptr ? c.text : "p \"" + std::string(300, 'w') + " z\" end";
      EXPECT_EQ(std::string(text), want);
      // The text belongs to the caller and goes back through the free hook.
      gen_free_hook(text);
    }
  });
}

// The event is written after the scan, so the library's own option is missing from it. The first
// half relies on HeronLogArgsOnStartup being on by default; turning it off silences the second
// start.
TEST(GenInit, ProgramArgsEventFollowsTheSwitch) {
  ZOL_IN_FRESH_PROCESS({
    register_host();
    Argv a({"/bin/prog", "a b", "-ZOLXSampleKSwitch", "c"});
    gen_init_and_log_args(&a.argc, a.argv(), 0, 0);
    EXPECT_EQ(values_of("PROGRAM_ARGS"), (std::vector<std::string>{"/bin/prog \"a b\" c"}));

    g_events.clear();
    gen_switch_set(&HeronLogArgsOnStartup, false);
    Argv b({"/bin/prog", "d"});
    gen_init_and_log_args(&b.argc, b.argv(), 0, 0);
    EXPECT_TRUE(values_of("PROGRAM_ARGS").empty());
  });
}

// A host is registered, so the missing event cannot be put down to the lack of a writer.
TEST(GenInit, NoProgramArgsEventWithoutAProgram) {
  ZOL_IN_FRESH_PROCESS({
    register_host();
    Argv a({""});
    gen_init_and_log_args(&a.argc, a.argv(), 0, 0);
    EXPECT_TRUE(values_of("PROGRAM_ARGS").empty());
  });
}

// Texts and order are compared exactly, so a step added to gen_destruct must be added here as
// well. The second call stops right after its entry message.
TEST(GenDestruct, RunsOnceAndLogsEachStep) {
  ZOL_IN_FRESH_PROCESS({
    register_host();
    Argv a({"/bin/prog"});
    gen_init(&a.argc, a.argv(), 0, 0);
    gen_destruct();
    EXPECT_EQ(values_of("indgeninit"), (std::vector<std::string>{
                                           "gen_destruct: entered",
                                           "gen_destruct: calling gen_destruct_zol",
                                           "gen_destruct: returned from gen_destruct_zol",
                                           "gen_destruct: calling WSACleanup",
                                           "gen_destruct: returned from WSACleanup",
                                           "gen_destruct: returning",
                                       }));
    g_events.clear();
    gen_destruct();
    EXPECT_EQ(values_of("indgeninit"),
              (std::vector<std::string>{"gen_destruct: entered", "gen_destruct: returning early"}));
    // A later start-up is not refused.
    Argv b({"/bin/again"});
    gen_init(&b.argc, b.argv(), 0, 0);
    EXPECT_STREQ(gen_getprogname(), "again");
  });
}
