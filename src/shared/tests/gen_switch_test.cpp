/*
 * Exercises switch records from their compiled-in defaults through the environment, a switch file,
 * the command line and run-time changes, down to handing settings on to shared libraries. Tests
 * that depend on once-per-process state run their body inside ZOL_IN_FRESH_PROCESS, or start a
 * separate child program through ChildDir and search its printed output. In-process tests install
 * a message hook that collects texts in g_messages, which saw then searches. Within a body the
 * order of calls matters: gen_switch_scan_options ends start-up, and registration, lookup by name
 * and reads give different results before and after it.
 */
#include "shared/gen_switch.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"
#include "shared/tests/fresh_process.h"

namespace fs = std::filesystem;

namespace {

// Each entry is the level, a colon and the formatted text. Tests search for a piece of the text,
// so they do not depend on the level.
std::vector<std::string> g_messages;

// The signature is the one gen_message_hook expects. Formatting stops at 1023 characters plus the
// terminator, so a phrase a test looks for has to lie within that length.
void capture_message(unsigned level, const char *fmt, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, args);
  g_messages.push_back(std::to_string(level) + ":" + text);
}

// The hook stays installed after the call, which does no harm to other tests because the callers
// run in a fresh process. Calling g_messages.clear() later starts a new observation without
// installing the hook again.
void capture_messages() {
  g_messages.clear();
  gen_message_hook = capture_message;
}

// Matches a substring in a single entry. A phrase spread over two messages is not found.
bool saw(const std::string &text) {
  for (const std::string &m : g_messages) {
    if (m.find(text) != std::string::npos) return true;
  }
  return false;
}

// Copies the child program into a directory of its own, so that a ".ksw"
// file can sit beside it without touching other tests.
struct ChildDir {
  // The directory belongs to this object and goes away with everything in it when the object is
  // destroyed.
  fs::path dir;
  // The program looks for its switch file under its own path with the ending changed, so this
  // copy's location decides which ".ksw" file is read.
  fs::path exe;
  explicit ChildDir(const std::string &tag) {
    // The tag keeps the tests of one run apart, and the process id keeps apart runs of this
    // program going on at the same time.
    dir = fs::temp_directory_path() / ("gen_switch_" + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    exe = dir / "gen_switch_child";
    // A directory left behind by an earlier process with the same id may still hold a copy, and
    // overwriting keeps that from making the constructor throw.
    fs::copy_file(fs::path(ZOL_TEST_CHILD_DIR) / "gen_switch_child", exe, fs::copy_options::overwrite_existing);
  }
  ~ChildDir() {
    // The overload with an error code does not throw on a failed removal, and an exception leaving
    // a destructor would end the program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before a child starts. A second call replaces the earlier content.
  void write_ksw(const std::string &text) const { std::ofstream(dir / "gen_switch_child.ksw") << text; }
  // Runs the child with the environment prefix and arguments; stdout and stderr together.
  std::string run(const std::string &env, const std::string &args) const {
    // Both strings go into the shell command unquoted, so a caller can pass several assignments or
    // arguments in one string and can write '' for an empty value. Only the program path is
    // quoted. With env "A=1" and args "-x" the shell sees: env A=1 '/tmp/.../gen_switch_child' -x
    // 2>&1.
    std::string cmd = "env " + env + " '" + exe.string() + "' " + args + " 2>&1";
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    // Without a child the output is empty, so a check that expects some text fails and shows the
    // problem.
    if (p == nullptr) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
  }
};

}  // namespace

// The hash starts at 0 and multiplies by 37 before adding the next lower-case character: "ab"
// gives 97 * 37 + 98 = 3687.
TEST(GenSwitch, HashFoldsCaseAndSameFileFoldsSeparators) {
  EXPECT_EQ(gen_switch_hash(""), 0u);
  EXPECT_EQ(gen_switch_hash("ab"), uint64_t('a') * 37 + 'b');
  EXPECT_EQ(gen_switch_hash("ReportZOLLogStats"), gen_switch_hash("reportzollogstats"));

  // A null name equals an empty one, and slash and backslash are the same separator. Other
  // punctuation stays distinct, and a name that is merely the beginning of another does not match.
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"src/a.cpp", "src/a.cpp", true}, {"SRC\\A.cpp", "src/a.cpp", true}, {nullptr, "", true},
      {"src/a.cpp", "src/a.cp", false}, {"src/a.cpp", "src/b.cpp", false}, {"a/1", "a\\1", true},
      {"a-1", "a_1", false},
  };
  for (const Case &c : cases) EXPECT_EQ(gen_switch_same_file(c.a, c.b), c.same) << c.a << " " << c.b;
}

// The first read happens before any scan. It returns the compiled-in value, links the record to
// itself as the first of its name and notes the early use, which later leads to a warning when the
// switch is set.
TEST(GenSwitch, DefaultsAndSourcesBeforeStartUp) {
  ZOL_IN_FRESH_PROCESS({
    EXPECT_FALSE(gen_switch_get(&SampleKSwitch));
    EXPECT_STREQ(gen_switch_source_name(&SampleKSwitch), "Compiled In");
    EXPECT_EQ(SampleKSwitch.real_switch_ptr, &SampleKSwitch);
    EXPECT_TRUE(SampleKSwitch.used_before_init);
    EXPECT_EQ(gen_switch_find("samplekswitch"), &SampleKSwitch);
    EXPECT_EQ(gen_switch_find("NoSuchSwitch"), nullptr);

    KSwitch odd = SampleKSwitch;
    for (uint32_t source = 0; source < 7; ++source) {
      // The copy was made after the read and so carries a link to SampleKSwitch. Clearing it makes
      // the copy stand alone, so that its own source number is what gets named.
      odd.real_switch_ptr = nullptr;
      // Sources 0 to 5 have names of their own. The last pass uses 6, one past them, and has to
      // come back as "Unknown" and not as a read beyond the table.
      odd.source = source;
      const char *names[] = {
          "Compiled In", "Environment Variable", "KSW File", "Command Line", "Command Line Arg", "Runtime", "Unknown"};
      EXPECT_STREQ(gen_switch_source_name(&odd), names[source]);
    }
  });
}

// The first set precedes every read and stays silent. The read then marks the switch as used
// before start-up, so the next set gives both warnings, although it asks for true on a switch that
// is already true.
TEST(GenSwitch, RunTimeSetWarnsAboutEarlierUse) {
  ZOL_IN_FRESH_PROCESS({
    capture_messages();
    gen_switch_set(&SampleKSwitch, true);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
    EXPECT_STREQ(gen_switch_source_name(&SampleKSwitch), "Runtime");
    gen_switch_set(&SampleKSwitch, true);
    EXPECT_TRUE(saw("Attempting to modify switch SampleKSwitch that was used before being initialized."));
    EXPECT_TRUE(saw("Changing switch SampleKSwitch which has been used in the past."));
  });
}

// The twin has the same name, file and line but a compiled-in value of 1. The read still returns 0
// from the first record, links the twin to it and marks the first record used, as happens when one
// definition is present twice in a process.
TEST(GenSwitch, SecondDefinitionAtTheSameSpotSharesTheFirst) {
  ZOL_IN_FRESH_PROCESS({
    KSwitch twin = {"SampleKSwitch", 1, nullptr, 0, 0, 0, 0, SampleKSwitch.file, SampleKSwitch.line};
    EXPECT_FALSE(gen_switch_get(&twin));  // the first record's value answers
    EXPECT_EQ(twin.real_switch_ptr, &SampleKSwitch);
    EXPECT_TRUE(SampleKSwitch.used);
  });
}

// Switch records and the one scan of the command line are once per process:
// the tests that use them run in a fresh run of this program.
TEST(GenSwitchDeathTest, ConflictingDefinitionsEndTheProgram) {
  // The threadsafe style runs the test program again for the dying statement instead of continuing
  // from a fork, so the statement does not inherit what earlier tests did to the switch records.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The name and line agree with the real record and just the file differs, which selects the
  // first of the two error texts.
  KSwitch other_file = {"SampleKSwitch", 0, nullptr, 0, 0, 0, 0, "elsewhere/other.cpp", SampleKSwitch.line};
  // Reading is enough to bring out the conflict, because the first read registers the record. The
  // message names the new file first and the existing one second; the pattern leaves the directory
  // part of the latter open.
  EXPECT_EXIT(gen_switch_get(&other_file), testing::ExitedWithCode(1),
              "Error: KSwitch SampleKSwitch is defined in multiple files \\(elsewhere/other.cpp, .*gen_switch.cpp\\)");
  // Here the file agrees and the line is one further on, so the message gives one file name with
  // both line numbers. The pattern accepts any digits, so that edits to gen_switch.cpp do not
  // break the test.
  KSwitch other_line = {"SampleKSwitch", 0, nullptr, 0, 0, 0, 0, SampleKSwitch.file, SampleKSwitch.line + 1};
  EXPECT_EXIT(gen_switch_get(&other_line), testing::ExitedWithCode(1),
              "defined on multiple lines of the same file: .*gen_switch.cpp#\\([0-9]+,[0-9]+\\)");
}

// A scan with nothing but a program name is enough to end start-up. From then on registration
// counts as a program error and exits with code 1.
TEST(GenSwitchDeathTest, RegistrationAfterStartUpIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int argc = 1;
  char prog[] = "prog";
  char *argv[] = {prog, nullptr};
  KSwitch late = {"LateSwitch", 0, nullptr, 0, 0, 0, 0, "late.cpp", 1};
  // The scan belongs inside the dying statement. Run outside it, it would end start-up in the
  // process of this test program and disturb the tests that follow.
  EXPECT_EXIT(
      {
        gen_switch_scan_options(&argc, argv);
        gen_switch_register(&late);
      },
      testing::ExitedWithCode(1), "Switch LateSwitch being registered after initialization is complete.");
}

// The record says 0, yet the read returns true with an error message, so a caller cannot take the
// result for the default. Setting it is reported as well, and neither call registers the record.
TEST(GenSwitch, UnregisteredSwitchAfterStartUpIsAnError) {
  ZOL_IN_FRESH_PROCESS({
    int argc = 1;
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    gen_switch_scan_options(&argc, argv);
    capture_messages();
    KSwitch late = {"LateSwitch", 0, nullptr, 0, 0, 0, 0, "late.cpp", 1};
    EXPECT_TRUE(gen_switch_get(&late));  // 1 whatever the default
    EXPECT_TRUE(saw("Unregistered switch LateSwitch is being used after switch initialization is complete."));
    gen_switch_set(&late, false);
    EXPECT_TRUE(saw("Unregistered switch LateSwitch is being modified after switch initialization is complete."));
    EXPECT_FALSE(late.registered);
  });
}

// After start-up a registered switch still answers through its first
// record, marks that record used and follows later settings.
TEST(GenSwitch, ReadsAfterStartUpGoThroughTheFirstRecord) {
  // The twin has to be registered before the scan, since doing so afterwards would end the
  // program. The used mark is cleared by hand after the scan, which proves that the read through
  // the twin sets it on the first record and leaves the twin's own mark alone. The later set on
  // SampleKSwitch is then visible through both records.
  ZOL_IN_FRESH_PROCESS({
    gen_switch_register_all();
    KSwitch twin = {"SampleKSwitch", 1, nullptr, 0, 0, 0, 0, SampleKSwitch.file, SampleKSwitch.line};
    gen_switch_register(&twin);
    int argc = 1;
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    gen_switch_scan_options(&argc, argv);
    SampleKSwitch.used = 0;
    EXPECT_FALSE(gen_switch_get(&twin));
    EXPECT_TRUE(SampleKSwitch.used);
    EXPECT_FALSE(twin.used);
    gen_switch_set(&SampleKSwitch, true);
    EXPECT_TRUE(gen_switch_get(&twin));
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
  });
}

// Setting by name is refused until the scan has run. Afterwards an empty or null name fails, and
// so does an unknown one when the third argument is false. With true, an unknown name such as
// "Elsewhere" is accepted and passed on, for a library that may know it.
TEST(GenSwitch, SetByNameOnlyAfterStartUpAndQueuesTheSetting) {
  // An accepted setting is recorded in two places besides the switch: the option queue, with X for
  // on and Z for off, and an environment variable holding "1" or "0". Both keep the caller's
  // spelling, hence "samplekswitch" in lower case although the switch was found under its own
  // name.
  ZOL_IN_FRESH_PROCESS({
    capture_messages();
    EXPECT_FALSE(gen_switch_set_by_name("SampleKSwitch", true, false));
    EXPECT_TRUE(saw("Attempted to modify switch by name before initialization is done."));

    int argc = 1;
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    gen_switch_scan_options(&argc, argv);
    g_messages.clear();

    EXPECT_FALSE(gen_switch_set_by_name("", true, true));
    EXPECT_FALSE(gen_switch_set_by_name(nullptr, true, true));
    EXPECT_FALSE(gen_switch_set_by_name("NoSuch", true, false));
    EXPECT_TRUE(saw("Unknown switch name NoSuch, ignoring."));
    EXPECT_TRUE(gen_switch_set_by_name("Elsewhere", false, true));
    EXPECT_TRUE(gen_switch_set_by_name("samplekswitch", true, false));
    EXPECT_TRUE(SampleKSwitch.value);
    EXPECT_STREQ(gen_switch_source_name(&SampleKSwitch), "Runtime");

    std::vector<std::string> queued;
    for (KSwitchOption *o = gen_switch_queued_options(); o != nullptr; o = o->next) queued.push_back(o->text);
    EXPECT_EQ(queued, (std::vector<std::string>{"-ZOLArgZElsewhere", "-ZOLArgXsamplekswitch"}));
    EXPECT_STREQ(std::getenv("ZOL_KSW_Elsewhere"), "0");
    EXPECT_STREQ(std::getenv("ZOL_KSW_samplekswitch"), "1");
  });
}

// Of the eight arguments four are removed, so argc becomes 4 and the null terminator moves to
// argv[4]. The "--" itself stays, and the option behind it is neither applied nor removed. The
// bare "-ZOLX" is dropped with a message and not queued, while the unknown NoSuch is reported and
// still queued. An unknown name in the Arg form passes without a message.
TEST(GenSwitch, ScanRemovesOptionsUpToTheDoubleDash) {
  // The scan takes writable strings, so the literals are copied into store first. The pointers are
  // collected after store is complete, because growing the vector could move the strings and leave
  // them dangling. A second scan then leaves both its arguments and the switch as they were, which
  // shows that later calls have no effect.
  ZOL_IN_FRESH_PROCESS({
    capture_messages();
    const char *in[] = {"prog", "-ZOLXSampleKSwitch", "-ZOLArgXOther", "file", "-ZOLX", "-ZOLZNoSuch",
                        "--", "-ZOLZSampleKSwitch"};
    std::vector<char *> argv;
    std::vector<std::string> store(std::begin(in), std::end(in));
    for (std::string &s : store) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    int argc = static_cast<int>(store.size());
    gen_switch_scan_options(&argc, argv.data());

    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[0], "prog");
    EXPECT_STREQ(argv[1], "file");
    EXPECT_STREQ(argv[2], "--");
    EXPECT_STREQ(argv[3], "-ZOLZSampleKSwitch");
    EXPECT_EQ(argv[4], nullptr);
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
    EXPECT_STREQ(gen_switch_source_name(&SampleKSwitch), "Command Line");
    EXPECT_TRUE(saw("No ZOL XSwitch name specified, ignoring argument."));
    EXPECT_TRUE(saw("No ZOL switch found for NoSuch, ignoring"));
    EXPECT_FALSE(saw("Other"));

    std::vector<std::string> queued;
    for (KSwitchOption *o = gen_switch_queued_options(); o != nullptr; o = o->next) queued.push_back(o->text);
    EXPECT_EQ(queued, (std::vector<std::string>{"-ZOLArgXSampleKSwitch", "-ZOLArgXOther", "-ZOLArgZNoSuch"}));

    // The scan runs once per process.
    char again[] = "-ZOLZSampleKSwitch";
    char *argv2[] = {argv[0], again, nullptr};
    int argc2 = 2;
    gen_switch_scan_options(&argc2, argv2);
    EXPECT_EQ(argc2, 2);
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
  });
}

// The vector starts as prog, a, b. Two queued settings go in behind the program name in the order
// they were made, so the count rises from 3 to 5, the call returns 2 and the terminator sits at
// argv[5].
TEST(GenSwitch, QueuedOptionsGoRightAfterTheProgram) {
  // The vector comes from gen_alloc_hook and is passed by address because the call may replace it
  // with a larger one. For the same reason the test releases argv, and the two inserted strings,
  // through gen_free_hook; prog, a and b are local arrays and must not be freed.
  ZOL_IN_FRESH_PROCESS({
    int argc = 1;
    char prog[] = "prog";
    char *scan[] = {prog, nullptr};
    gen_switch_scan_options(&argc, scan);
    gen_switch_set_by_name("SampleKSwitch", true, false);
    gen_switch_set_by_name("Other", false, true);

    char a[] = "a", b[] = "b";
    char **argv = static_cast<char **>(gen_alloc_hook(4, sizeof(char *)));
    argv[0] = prog;
    argv[1] = a;
    argv[2] = b;
    int n = 3;
    EXPECT_EQ(gen_switch_insert_queued_options(&n, &argv, true), 2);
    ASSERT_EQ(n, 5);
    std::vector<std::string> got(argv, argv + n);
    EXPECT_EQ(got, (std::vector<std::string>{"prog", "-ZOLArgXSampleKSwitch", "-ZOLArgZOther", "a", "b"}));
    EXPECT_EQ(argv[5], nullptr);
    gen_free_hook(argv[1]);
    gen_free_hook(argv[2]);
    gen_free_hook(argv);
  });
}

// The count is added to and not overwritten: it starts at 5, so the array holds count - 5 records.
// The caller frees the array through gen_free_hook, but the records in it are the live ones and
// must be left alone.
TEST(GenSwitch, ListHandsBackTheRealRecords) {
  ZOL_IN_FRESH_PROCESS({
    KSwitch twin = {"SampleKSwitch", 1, nullptr, 0, 0, 0, 0, SampleKSwitch.file, SampleKSwitch.line};
    gen_switch_get(&twin);
    int count = 5;
    KSwitch **all = nullptr;
    gen_switch_list(&count, &all);
    ASSERT_GE(count, 6);
    bool found = false;
    for (int i = 0; i < count - 5; ++i) {
      // The twin has been read and therefore linked to SampleKSwitch, so a listing that handed
      // back definitions as they were registered would contain it.
      EXPECT_NE(all[i], &twin);
      // Keeps a hit from an earlier pass, since the position of the record in the list is not
      // fixed.
      found = found || all[i] == &SampleKSwitch;
    }
    EXPECT_TRUE(found);
    gen_free_hook(all);
    // Records of other files were collected by the same first read.
    KSwitch *other = gen_switch_find("heronlogargsonstartup");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->registered);
    EXPECT_TRUE(gen_switch_get(other));
  });
}

// The module path has to agree with what the platform layer reports for the running executable.
TEST(GenSwitch, ModulePathIsThisProgram) {
  std::string exe;
  ASSERT_TRUE(plat_executable_path(&exe));
  EXPECT_EQ(std::string(gen_switch_module_path()), exe);
  // This compares pointers, not text: repeated calls return the same stored string, so callers do
  // not free it.
  EXPECT_EQ(gen_switch_module_path(), gen_switch_module_path());

  // The ending after the last dot is replaced, so debugger.so leads to debugger.ksw in the same
  // directory. The result is newly allocated and belongs to the caller.
  char *ksw = gen_switch_ksw_path("/opt/tools/bin/debugger.so");
  EXPECT_STREQ(ksw, "/opt/tools/bin/debugger.ksw");
  gen_free_hook(ksw);
  // Without a known module path no switch file is looked for anywhere.
  EXPECT_EQ(gen_switch_ksw_path("UNABLE_TO_LOAD_MODULE_FILENAME"), nullptr);
  // A missing path yields null instead of a bare ".ksw", which would be looked up in the current
  // directory.
  EXPECT_EQ(gen_switch_ksw_path(""), nullptr);
  EXPECT_EQ(gen_switch_ksw_path(nullptr), nullptr);
}

// ChildOn is compiled in as 1 and ChildOff as 0, so the two together show a change in either
// direction.
TEST(GenSwitch, EnvironmentValueMustBeExactlyZeroOrOne) {
  ChildDir child("env");
  struct Case {
    // Placed in the shell command as written, so the entry with two quotes reaches the child as an
    // empty value.
    const char *value;
    const char *expect;
  } cases[] = {
      {"0", "ChildOn=0 Environment Variable"}, {"1", "ChildOn=1 Compiled In"}, {"00", "ChildOn=1 Compiled In"},
      {"no", "ChildOn=1 Compiled In"},         {"''", "ChildOn=1 Compiled In"},
  };
  // A rejected value leaves the switch at 1 from "Compiled In". The accepted "1" prints the same,
  // because setting a switch to the value it already has does not change its source.
  for (const Case &c : cases) {
    std::string out = child.run(std::string("ZOL_KSW_ChildOn=") + c.value, "");
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.value << "\n" << out;
  }
  std::string out = child.run("ZOL_KSW_ChildOff=1", "");
  EXPECT_NE(out.find("ChildOff=1 Environment Variable"), std::string::npos) << out;
  // The switch read by a static initialiser already saw the environment.
  out = child.run("ZOL_KSW_ChildOn=0", "");
  EXPECT_NE(out.find("early 0"), std::string::npos) << out;
}

TEST(GenSwitch, SwitchFileBesideTheProgram) {
  ChildDir child("ksw");
  child.write_ksw(
      "# settings\n"
      "  # indented comment\n"
      "\n"
      "childon 1\n"
      "CHILDON 0\r\n"
      "ChildOff\n"
      "ChildOff x\n"
      "ChildOff 2\n"
      "ChildOff +1\n"
      "ChildOff 1x\n"
      "\tChildOff   1  \n"
      "Stranger 1\n");
  std::string out = child.run("", "");
  // The messages separate a missing value, a value that is not a number, a number other than 0 or
  // 1, and extra characters. Both "+1" and "1x" fall under the last kind.
  const char *expect[] = {
      "ChildOn=0 KSW File",
      "ChildOff=1 KSW File",
      "Invalid switch format on line 6: ChildOff",
      "Invalid switch value format on line 7 for switch ChildOff",
      "Invalid switch value 2 on line 8 for switch ChildOff",
      "Trailing garbage after switch on line 9 for switch ChildOff",
      "Trailing garbage after switch on line 10 for switch ChildOff",
      "Unknown switch specified in .ksw file: Stranger",
  };
  for (const char *e : expect) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
  for (const char *quiet : {"line 1:", "line 3:", "line 4 ", "line 5 ", "line 11", "line 12"}) {
    EXPECT_EQ(out.find(quiet), std::string::npos) << quiet << "\n" << out;
  }

  // Precedence: the file beats the environment, the command line beats both.
  child.write_ksw("ChildOn 1\nChildOff 1\n");
  // ChildOn goes from 1 to 0 by the environment and back to 1 by the file, so the file is its
  // source; without the environment setting the source would have stayed "Compiled In". ChildOff
  // stays 0 under the environment, becomes 1 by the file and 0 again by the command line.
  out = child.run("ZOL_KSW_ChildOn=0 ZOL_KSW_ChildOff=0", "-ZOLZChildOff");
  EXPECT_NE(out.find("ChildOn=1 KSW File"), std::string::npos) << out;
  EXPECT_NE(out.find("ChildOff=0 Command Line"), std::string::npos) << out;
}

TEST(GenSwitch, CommandLineFormsInAFreshProgram) {
  ChildDir child("argv");
  // The child prints its remaining arguments joined by bars, so one search covers both which
  // arguments were removed and the order of the rest.
  std::string out = child.run("", "-ZOLZChildOn -ZOLArgXOther file -- -ZOLXChildOff");
  EXPECT_NE(out.find("args file|--|-ZOLXChildOff"), std::string::npos) << out;
  EXPECT_NE(out.find("null-after 1"), std::string::npos) << out;
  EXPECT_NE(out.find("ChildOn=0 Command Line"), std::string::npos) << out;
  EXPECT_NE(out.find("ChildOff=0 Compiled In"), std::string::npos) << out;
  // The queue holds the Arg form even for an option given in the plain form, and the newline in
  // the pattern shows that nothing follows these two.
  EXPECT_NE(out.find("queued -ZOLArgZChildOn -ZOLArgXOther\n"), std::string::npos) << out;
  EXPECT_NE(out.find("env ChildOn 0"), std::string::npos) << out;
  // The message for an unknown name has a comma right after the name, so the absence of "Other,"
  // means that the Arg form raised no complaint.
  EXPECT_EQ(out.find("Other,"), std::string::npos) << out;

  // Setting a value it already has keeps the source; the Arg forms are source 4.
  out = child.run("", "-ZOLXChildOn -ZOLArgXChildOff");
  EXPECT_NE(out.find("ChildOn=1 Compiled In"), std::string::npos) << out;
  EXPECT_NE(out.find("ChildOff=1 Command Line Arg"), std::string::npos) << out;

  // Prefixes are case-sensitive.
  out = child.run("", "-zolzChildOn");
  EXPECT_NE(out.find("args -zolzChildOn"), std::string::npos) << out;
  EXPECT_NE(out.find("ChildOn=1 Compiled In"), std::string::npos) << out;
}

// One scan per process takes effect. When the host's command line arrives first, it decides the
// switches and the program's own start-up scan does nothing.
TEST(GenSwitch, HostCommandLineWinsOverStartUp) {
  ChildDir child("so");
  std::string out = child.run("GEN_SWITCH_CHILD_SO=1", "-ZOLZChildOn");
  EXPECT_NE(out.find("ChildOn=0 Command Line"), std::string::npos) << out;
  // start-up came second: its option is neither applied nor removed
  EXPECT_NE(out.find("ChildOff=0 Compiled In"), std::string::npos) << out;
  // The count of arguments remaining after start-up shows that its vector was left whole.
  EXPECT_NE(out.find("left 2"), std::string::npos) << out;
}

// The handover is tried with a null handle, which gives a message, with a library that lacks the
// callback, which gives none, and with a small library built on the spot that records what it
// receives.
TEST(GenSwitch, RegisterSharedLibraryHandsOverTheQueuedOptions) {
  // The probe joins its arguments with bars: first the library's own path, then the argument
  // vector, whose first entry is the loader's module path and whose second is the queued option.
  // The text lives in the library's static storage, so it has to be compared before
  // plat_module_close. Both functions carry default visibility so that they can be looked up by
  // name.
  ZOL_IN_FRESH_PROCESS({
    capture_messages();
    KSwitch_RegisterSharedLibrary("libnothing.so", nullptr);
    EXPECT_TRUE(saw("KSwitch_RegisterSharedLibrary:No shared object handle passed in."));

    int argc = 1;
    char prog[] = "prog";
    char *scan[] = {prog, nullptr};
    gen_switch_scan_options(&argc, scan);
    gen_switch_set_by_name("SampleKSwitch", true, false);

    // A library without the export is left alone.
    void *libm = plat_module_open("libm.so.6");
    ASSERT_NE(libm, nullptr);
    g_messages.clear();
    KSwitch_RegisterSharedLibrary("libm.so.6", libm);
    EXPECT_TRUE(g_messages.empty());
    plat_module_close(libm);

    // A library of the family receives the loader's module path and the options.
    fs::path dir = fs::temp_directory_path() / ("gen_switch_lib_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "probe.c")
        << "#include <stdio.h>\n#include <string.h>\n"
           "static char seen[4096];\n"
           "__attribute__((visibility(\"default\"))) void KSwitch_SORegistrationCallback("
           "const char *p, int argc, char **argv) {\n"
           "  snprintf(seen, sizeof seen, \"%s\", p);\n"
           "  for (int i = 0; i < argc; ++i) { strcat(seen, \"|\"); strcat(seen, argv[i]); }\n"
           "}\n"
           "__attribute__((visibility(\"default\"))) const char *probe_seen(void) { return seen; }\n";
    std::string so = (dir / "libprobe.so").string();
    std::string cmd = "cc -shared -fPIC -o '" + so + "' '" + (dir / "probe.c").string() + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      // GTEST_SKIP returns from the function at once, so the directory has to be removed before
      // it.
      fs::remove_all(dir);
      GTEST_SKIP() << "no C compiler to build the probe library";
    }
    void *probe = plat_module_open(so.c_str());
    ASSERT_NE(probe, nullptr);
    KSwitch_RegisterSharedLibrary(so.c_str(), probe);
    auto seen = reinterpret_cast<const char *(*)()>(plat_module_symbol(probe, "probe_seen"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(std::string(seen()), so + "|" + gen_switch_module_path() + "|-ZOLArgXSampleKSwitch");
    plat_module_close(probe);
    fs::remove_all(dir);
  });
}

// The callback applies the host's options with source "Command Line" and skips the first argument.
// Unlike gen_switch_scan_options it leaves the vector it is given intact, since that belongs to
// the host. The second call asks for the opposite value and changes nothing.
TEST(GenSwitch, RegistrationExportRunsOnceAndScansTheHostLine) {
  ZOL_IN_FRESH_PROCESS({
    char host_argv0[] = "ignored";
    char opt[] = "-ZOLXSampleKSwitch";
    char *argv[] = {host_argv0, opt, nullptr};
    KSwitch_SORegistrationCallback("/host/bin/debugger", 2, argv);
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
    EXPECT_STREQ(gen_switch_source_name(&SampleKSwitch), "Command Line");
    EXPECT_STREQ(argv[1], "-ZOLXSampleKSwitch");  // the caller's vector is not touched

    char off[] = "-ZOLZSampleKSwitch";
    char *again[] = {host_argv0, off, nullptr};
    KSwitch_SORegistrationCallback("/host/bin/debugger", 2, again);
    EXPECT_TRUE(gen_switch_get(&SampleKSwitch));
  });
}
