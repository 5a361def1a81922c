/*
 * Checks how the library finds the directories of an installation and the files in them. The
 * fixture tests lay out a scratch tree, usually name the program's directory, then ask the getters
 * and compare the paths as text. Markers, directories and environment variables must be in place
 * before the question whose answer depends on them. Answers come back in two ways: borrowed
 * pointers are read through text_or_null, while strings the caller owns go through take, which
 * frees them. Caught warnings gather in g_messages, where tests compare them with the expected
 * texts.
 */
#include "shared/indconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "message_capture.h"
#include "owned_string.h"
#include "scoped_process_state.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/gen_version.h"
#include "shared/genout.h"
#include "test_tempdir.h"

namespace {

// For pointers the library keeps: nothing is freed here. Null becomes "<null>" because a
// std::string must not be built from a null pointer, and a mismatch then prints readably.
std::string text_or_null(const char *s) { return s != nullptr ? s : "<null>"; }
// For strings handed over to the caller. Using it on a pointer the library keeps would free memory
// still in use.
std::string take(char *s) { return take_owned(s); }

// A scratch installation: the program lives in root/bin, the user's
// configuration in root/user; messages are caught. The directories found are
// kept for the process and each kind of warning is given once, so every test
// runs in a fresh run of the program.
class InstallTest : public testing::Test {
 protected:
  // The savers below are members, so they are built before SetUp runs and hold the values from
  // before these changes. The user directory is only named here, not created; tests that need
  // files in it make it through file().
  void SetUp() override {
    gen_message_hook = capture_message;
    ::setenv("ZOL_VAL_CFG_DIR", user().c_str(), 1);
    ::unsetenv("ZOL_REDIRECT_TOOLS_PATH");
  }
  // Makes the directory before naming it as the program's. Markers and sibling directories are
  // left to the test, which adds them before its first question.
  void program_in(const std::string &rel) {
    std::filesystem::create_directories(tmp_ / rel);
    gen_setprogdir((tmp_ / rel).c_str());
  }
  // Joins text only: ".." is not resolved and links are not followed, so an expected path must be
  // spelled exactly as the library answers it.
  std::string at(const std::string &rel) const { return tmp_ / rel; }
  std::string user() const { return tmp_ / "user"; }
  // Creates missing parent directories and replaces an existing file, so a test need not call
  // dir() first.
  void file(const std::string &rel, const std::string &text = "x\n") const { write_file(at(rel), text); }
  void dir(const std::string &rel) const { std::filesystem::create_directories(at(rel)); }
  // Removes a file or a whole tree, and a missing path is no error, so the loops below can clear
  // places that were never filled. Inside the fixture this name hides the C library's remove.
  void remove(const std::string &rel) const { std::filesystem::remove_all(at(rel)); }

  // Lists the variables the tests change, including the one named by gen_getredirecttoolsenv(). A
  // test that changes another variable must add it here, or the change outlives the fixture.
  ScopedEnv env_{"ZOL_VAL_CFG_DIR", "ZOL_REDIRECT_TOOLS_PATH", "APPDATA", "USERPROFILE"};
  ScopedValue<GenMessageHook> hook_{gen_message_hook};
  // Declared last, so it is destroyed first, before the hook and the environment are put back.
  TestTempDir tmp_;
};

}  // namespace

// The marker's text is taken relative to the directory holding it, without its line end:
// "../tools" in x/bin gives x/tools. Install types 2, 3 and 4 all follow it, and the defaults
// directory moves along.
TEST_F(InstallTest, RedirectedInstallation) {
  ZOL_IN_FRESH_PROCESS({
    program_in("x/bin");
    file("x/bin/.redirect_host32", "../tools\n");
    for (int type : {2, 3, 4}) EXPECT_EQ(text_or_null(gen_getinstalldir(type)), at("x/tools")) << type;
    EXPECT_EQ(text_or_null(gen_getdefaultsdir(2)), at("x/tools/defaults"));
  });
}

// With neither a marker nor a src tree beside bin, each directory asked for is the program's own
// or lies directly below it, and no warning is given.
TEST_F(InstallTest, NormalInstallation) {
  ZOL_IN_FRESH_PROCESS({
    program_in("y/bin");
    EXPECT_EQ(text_or_null(gen_getinstalldir(2)), at("y/bin"));
    EXPECT_EQ(text_or_null(gen_getinstallconfigdir(3)), at("y/bin/config"));
    EXPECT_EQ(text_or_null(gen_getsitedefaultconfigdir(4)), at("y/bin/defaults"));
    EXPECT_EQ(text_or_null(gen_gettargetdir()), at("y/bin/target"));
    EXPECT_EQ(text_or_null(gen_getideconfigdir()), at("y/bin/config"));
    EXPECT_TRUE(g_messages.empty());
  });
}

// A src directory beside the program's directory takes over: target comes from x/src/target, while
// defaults and zol_internal come from x/src/configuration. Both directories are made before the
// first question.
TEST_F(InstallTest, DevelopmentTree) {
  ZOL_IN_FRESH_PROCESS({
    program_in("x/bin");
    dir("x/src/target");
    dir("x/src/configuration");
    EXPECT_EQ(text_or_null(gen_gettargetdir()), at("x/src/target"));
    EXPECT_EQ(text_or_null(gen_getdefaultsdir(2)), at("x/src/configuration/defaults"));
    EXPECT_EQ(text_or_null(gen_getinstallconfigdir(2)), at("x/src/configuration/zol_internal"));
    EXPECT_EQ(text_or_null(gen_getideconfigdir()), at("x/src/configuration/zol_internal"));
  });
}

// Eight calls in two rounds leave three messages, in the order of the first calls. Each of the
// three functions named in the list reports once, and the second round adds nothing.
TEST_F(InstallTest, UnsupportedTypesWarnOncePerFunction) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(gen_getinstalldir(5), nullptr);
      EXPECT_EQ(gen_getinstallconfigdir(1), nullptr);
      EXPECT_EQ(gen_getsitedefaultconfigdir(0), nullptr);
      // Also answers null for an unsupported type, but puts no message under its own name in the
      // list expected below.
      EXPECT_EQ(gen_getdefaultsdir(5), nullptr);
    }
    const std::vector<std::string> want = {"gen_getinstalldir(): Unsupported install type",
                                           "gen_getinstallconfigdir(): Unsupported install type",
                                           "gen_getsitedefaultconfigdir(): Unsupported install type"};
    EXPECT_EQ(g_messages, want);
  });
}

// program_in is deliberately not called. Paths that hang on the program's directory come back
// null, yet the user directory still works because it comes from the environment: only_here.cfg is
// found there, unless the search is limited to defaults.
TEST_F(InstallTest, WithoutAProgramDirectoryNothingIsRelative) {
  ZOL_IN_FRESH_PROCESS({
    EXPECT_EQ(gen_getinstalldir(2), nullptr);
    EXPECT_EQ(gen_getinstalldir(4), nullptr);
    EXPECT_EQ(gen_getdefaultsdir(2), nullptr);
    EXPECT_EQ(gen_gettargetdir(), nullptr);
    EXPECT_EQ(gen_getprogdirpath("x"), nullptr);
    EXPECT_EQ(gen_getconfigfilename(nullptr, "router", true, true), nullptr);
    int types[] = {2, 4, 0};
    file("user/only_here.cfg");
    EXPECT_EQ(take(gen_findconfigfile(types, true, "only_here.cfg", 4)), "<null>");
    EXPECT_EQ(take(gen_findconfigfile(types, false, "only_here.cfg", 4)), at("user/only_here.cfg"));
    int install_warnings = 0;
    for (const std::string &m : g_messages)
      if (m.rfind("gen_getinstalldir(): for ", 0) == 0) {
        // Counts by prefix, since other functions may have put messages of their own in the list.
        // Types 2 and 4 were both asked for, and still only one such warning is expected.
        ++install_warnings;
        EXPECT_EQ(m,
                  "gen_getinstalldir(): for (null) returns NULL\n\tmost "
                  "likely gen_init() was not called with the "
                  "correct argv[0] value");
      }
    EXPECT_EQ(install_warnings, 1);
  });
}

// The marker file permits the tools directory to be set, once. Type 2 and its defaults then move
// to tools while type 4 stays in bin. Setting the same directory again succeeds even with a
// trailing slash; null or a different directory is refused, and a refusal leaves the earlier
// choice in force.
TEST_F(InstallTest, MarkedInstallationMovesItsTools) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    file("bin/.rtos_is_fortitude", "yes\n");
    EXPECT_TRUE(gen_isfortitudeinstall());
    EXPECT_EQ(text_or_null(gen_getinstalldir(2)), at("bin"));
    EXPECT_EQ(text_or_null(gen_getdefaultsdir(2)), at("bin/defaults"));
    EXPECT_FALSE(gen_setinstalldir(nullptr));
    EXPECT_TRUE(gen_setinstalldir(at("tools").c_str()));
    EXPECT_EQ(text_or_null(gen_getinstalldir(2)), at("tools"));
    EXPECT_EQ(text_or_null(gen_getdefaultsdir(2)), at("tools/defaults"));
    EXPECT_EQ(text_or_null(gen_getinstalldir(4)), at("bin"));
    EXPECT_TRUE(gen_setinstalldir((at("tools") + "/").c_str()));
    EXPECT_FALSE(gen_setinstalldir(at("other").c_str()));
    EXPECT_EQ(text_or_null(gen_getinstalldir(2)), at("tools"));
  });
}

// Without the marker the setter returns false and type 2 stays where the program is.
TEST_F(InstallTest, UnmarkedInstallationKeepsItsTools) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    EXPECT_FALSE(gen_isfortitudeinstall());
    EXPECT_FALSE(gen_setinstalldir(at("tools").c_str()));
    EXPECT_EQ(text_or_null(gen_getinstalldir(2)), at("bin"));
  });
}

// ZOL_VAL_CFG_DIR wins over gen_setuserconfigdir, whether that is called before or after the first
// question. The versioned directory is the user directory plus "/v" and the major version. The
// error pointer starts as a non-null dummy to prove that success writes null to it, and passing
// true creates the directory.
TEST_F(InstallTest, UserDirectoryFollowsTheEnvironment) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    gen_setuserconfigdir(at("other").c_str());
    EXPECT_EQ(text_or_null(gen_getuserconfigdir(false, nullptr)), user());
    gen_setuserconfigdir(at("other").c_str());
    const std::string versioned = user() + "/v" + std::to_string(gen_version_major());
    EXPECT_EQ(text_or_null(gen_getversioneduserconfigdir(false, nullptr)), versioned);
    char *error = reinterpret_cast<char *>(1);
    EXPECT_EQ(text_or_null(gen_getversioneduserconfigdir(true, &error)), versioned);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(versioned));
  });
}

// With the variable unset, the answer is ZOL below the application data directory; both variables
// name the same place, so the test does not depend on which is read. A directory set by hand
// replaces an answer already given, until gen_resetconfigdirs drops it.
TEST_F(InstallTest, UserDirectoryWithoutTheEnvironment) {
  ZOL_IN_FRESH_PROCESS({
    ::unsetenv("ZOL_VAL_CFG_DIR");
    ::setenv("APPDATA", at("appdata").c_str(), 1);
    ::setenv("USERPROFILE", at("appdata").c_str(), 1);
    dir("appdata");
    program_in("bin");
    EXPECT_EQ(text_or_null(gen_getuserconfigdir(false, nullptr)), at("appdata/ZOL"));
    gen_setuserconfigdir("");
    gen_setuserconfigdir(at("mine").c_str());
    EXPECT_EQ(text_or_null(gen_getuserconfigdir(false, nullptr)), at("mine"));
    gen_resetconfigdirs();
    EXPECT_EQ(text_or_null(gen_getuserconfigdir(true, nullptr)), at("appdata/ZOL"));
    EXPECT_TRUE(std::filesystem::is_directory(at("appdata/ZOL")));
  });
}

// A regular file named blocker stands where a parent directory is needed, so creation below it
// must fail. The path is answered all the same, and the error text belongs to the caller, which is
// why take frees it after each call.
TEST_F(InstallTest, FailedCreationIsReportedAndTheDirectoryStillAnswered) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    file("blocker");
    gen_setuserconfigdir(at("blocker/cfg").c_str());
    ::unsetenv("ZOL_VAL_CFG_DIR");
    char *error = nullptr;
    EXPECT_EQ(text_or_null(gen_getuserconfigdir(true, &error)), at("blocker/cfg"));
    EXPECT_EQ(take(error), "Couldn't create user config directory: " + at("blocker/cfg"));
    const std::string versioned = at("blocker/cfg/v") + std::to_string(gen_version_major());
    EXPECT_EQ(text_or_null(gen_getversioneduserconfigdir(true, &error)), versioned);
    EXPECT_EQ(take(error), "Couldn't create user config directory: " + versioned);
  });
}

// Zero ends the type list. Type 5 has no directory and is passed over with a single warning, not
// an abort. An absolute name is answered as it stands if it is a file, while a directory of that
// name counts as not found.
TEST_F(InstallTest, FindInInstallDirsPassesOverMissingTypes) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    file("bin/tool.dat");
    dir("bin/adir");
    const int types[] = {2, 5, 0};
    EXPECT_EQ(take(gen_findininstalldirs(types, "tool.dat", 4)), at("bin/tool.dat"));
    EXPECT_EQ(take(gen_findininstalldirs(types, "missing.dat", 0)), "<null>");
    EXPECT_EQ(take(gen_findininstalldirs(types, at("bin/tool.dat").c_str(), 0)), at("bin/tool.dat"));
    EXPECT_EQ(take(gen_findininstalldirs(types, at("bin/adir").c_str(), 0)), "<null>");
    EXPECT_EQ(g_messages, std::vector<std::string>{"gen_getinstalldir(): Unsupported install type"});
  });
}

// The versioned user directory comes first, then the plain one, config and defaults. For example,
// 0xE leaves out bit 0, so places[1] wins; 0x7 with defaults_only finds nothing, because only bit
// 3 would count. An extra directory given to gen_findconfigfile_in is searched even with
// defaults_only, but after the versioned directory.
TEST_F(InstallTest, ConfigFileSearchOrder) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    const std::string versioned = "user/v" + std::to_string(gen_version_major());
    const std::string places[] = {versioned, "user", "bin/config", "bin/defaults"};
    struct Case {
      unsigned present;  // bit i: places[i] holds the file
      bool defaults_only;
      int winner;  // index into places, -1 none
    };
    constexpr Case cases[] = {
        {0xF, false, 0}, {0xE, false, 1}, {0xC, false, 2},  {0x8, false, 3},
        {0xF, true, 3},  {0x7, true, -1}, {0x0, false, -1},
    };
    const int types[] = {2, 0};
    for (const Case &c : cases) {
      // Clears each place before filling it, so a file left by the previous case cannot win this
      // one.
      for (int i = 0; i < 4; ++i) {
        remove(places[i] + "/a.cfg");
        if (c.present & (1u << i)) file(places[i] + "/a.cfg");
      }
      // The index is tested first, because -1 must never reach places.
      const std::string want = c.winner < 0 ? "<null>" : at(places[c.winner] + "/a.cfg");
      EXPECT_EQ(take(gen_findconfigfile(types, c.defaults_only, "a.cfg", 4)), want) << c.present;
      // A null extra directory must give the same result as the plain search.
      EXPECT_EQ(take(gen_findconfigfile_in(types, nullptr, c.defaults_only, "a.cfg", 4)), want) << c.present;
    }
    file("given/a.cfg");
    EXPECT_EQ(take(gen_findconfigfile_in(types, at("given").c_str(), true, "a.cfg", 4)), at("given/a.cfg"));
    file(versioned + "/a.cfg");
    EXPECT_EQ(take(gen_findconfigfile_in(types, at("given").c_str(), false, "a.cfg", 4)), at(versioned + "/a.cfg"));
  });
}

// The caller's first list comes after the user directory, and the last list after the defaults.
// With defaults_only the user and config directories are skipped but the last list still counts:
// 0x14 sets bits 2 and 4, and places[4] wins.
TEST_F(InstallTest, SearchConfigFileOrder) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    const std::string first = at("first"), last = at("last");
    const char *first_dirs[] = {first.c_str(), nullptr};
    const char *last_dirs[] = {last.c_str(), nullptr};
    const std::string places[] = {"user", "first", "bin/config", "bin/defaults", "last"};
    struct Case {
      // Bit i puts the file in places[i]: 0x1C fills bits 2, 3 and 4, so bin/config wins.
      unsigned present;
      bool defaults_only;
      // Index into places, or -1 where null is expected.
      int winner;
    };
    constexpr Case cases[] = {
        {0x1F, false, 0}, {0x1E, false, 1}, {0x1C, false, 2}, {0x18, false, 3},
        {0x10, false, 4}, {0x05, true, -1}, {0x14, true, 4},
    };
    for (const Case &c : cases) {
      for (int i = 0; i < 5; ++i) {
        remove(places[i] + "/s.cfg");
        if (c.present & (1u << i)) file(places[i] + "/s.cfg");
      }
      const std::string want = c.winner < 0 ? "<null>" : at(places[c.winner] + "/s.cfg");
      // A non-null dummy, so that the check below proves the call wrote null.
      char *error = reinterpret_cast<char *>(1);
      EXPECT_EQ(take(gen_searchconfigfile("s.cfg", 4, c.defaults_only, first_dirs, last_dirs, &error)), want)
          << c.present;
      // Holds for the case without a winner too: finding no file is not an error.
      EXPECT_EQ(error, nullptr);
    }
    // A directory of that name is no configuration file.
    for (const std::string &p : places) remove(p + "/s.cfg");
    dir("first/s.cfg");
    file("last/s.cfg");
    EXPECT_EQ(take(gen_searchconfigfile("s.cfg", 0, false, first_dirs, last_dirs, nullptr)), last + "/s.cfg");
    EXPECT_EQ(take(gen_searchconfigfile((first + "/s.cfg").c_str(), 0, false, nullptr, nullptr, nullptr)), "<null>");
    EXPECT_EQ(take(gen_searchconfigfile(nullptr, 0, false, first_dirs, last_dirs, nullptr)), "<null>");
  });
}

// The extension given is replaced, so router.txt becomes router.cfg. An existing zol.cfg is
// preferred, and it is also the answer when fallback is false. The override directory counts only
// when asked for and when its file exists. The answer is a name, not a proof of existence:
// router.cfg is returned though never created.
TEST_F(InstallTest, ConfigFileName) {
  ZOL_IN_FRESH_PROCESS({
    const std::string c = at("c");
    struct Case {
      bool zol_cfg, override_cfg, fallback, use_override;
      const char *want;
    };
    constexpr Case cases[] = {
        {true, false, true, false, "zol.cfg"},           {false, false, true, false, "router.cfg"},
        {false, false, false, false, "zol.cfg"},         {true, true, true, false, "zol.cfg"},
        {true, true, true, true, "override/router.cfg"}, {false, false, true, true, "router.cfg"},
    };
    for (const Case &k : cases) {
      // Empties the directory, including any override subdirectory left by the case before.
      remove("c");
      dir("c");
      if (k.zol_cfg) file("c/zol.cfg");
      if (k.override_cfg) file("c/override/router.cfg");
      EXPECT_EQ(take(gen_getconfigfilename(c.c_str(), "router.txt", k.fallback, k.use_override)), c + "/" + k.want)
          << k.want;
    }
  });
}

// The marker file switches redirection on. The environment variable can then replace its target,
// unless the second argument is true, but without the marker the variable alone gives null.
TEST_F(InstallTest, RedirectTools) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    const std::string d = at("d");
    dir("d");
    EXPECT_EQ(take(gen_getredirecttools(d.c_str(), false)), "<null>");
    file("d/.redirect_tools", "../tools\n");
    EXPECT_EQ(take(gen_getredirecttools(d.c_str(), false)), at("tools"));
    ::setenv(gen_getredirecttoolsenv(), at("elsewhere").c_str(), 1);
    EXPECT_EQ(take(gen_getredirecttools(d.c_str(), false)), at("elsewhere"));
    EXPECT_EQ(take(gen_getredirecttools(d.c_str(), true)), at("tools"));
    remove("d/.redirect_tools");
    EXPECT_EQ(take(gen_getredirecttools(d.c_str(), false)), "<null>");
  });
}

// The host64 copy is chosen only if it is there and the last argument allows it. Otherwise the
// plain path is answered, even though no bin/cc exists. A directory given by the caller replaces
// the program's.
TEST_F(InstallTest, ToolPath) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    EXPECT_EQ(take(gen_gettoolpath("cc", nullptr, true)), at("bin/cc"));
    file("bin/host64/cc");
    ::chmod(at("bin/host64/cc").c_str(), 0755);
    EXPECT_EQ(take(gen_gettoolpath("cc", nullptr, true)), at("bin/host64/cc"));
    EXPECT_EQ(take(gen_gettoolpath("cc", nullptr, false)), at("bin/cc"));
    EXPECT_EQ(take(gen_gettoolpath("cc", at("t").c_str(), true)), at("t/cc"));
  });
}

// The first path stays with the library, while the second belongs to the caller and is freed by
// take.
TEST_F(InstallTest, ProgramDirectoryPaths) {
  ZOL_IN_FRESH_PROCESS({
    program_in("bin");
    gen_setprogname("tool");
    EXPECT_EQ(text_or_null(gen_getprogpath_in_progdir()), at("bin/tool"));
    EXPECT_EQ(take(gen_getprogdirpath("lib/x")), at("bin/lib/x"));
  });
}

// Names the program by its full path instead of calling program_in, so the directory holding the
// marker has to be derived from that path.
TEST_F(InstallTest, IdeInstallation) {
  ZOL_IN_FRESH_PROCESS({
    file("bin/prog");
    ::chmod(at("bin/prog").c_str(), 0755);
    file("bin/defaults/.ide_sequence");
    gen_setprogpath(at("bin/prog").c_str());
    EXPECT_TRUE(gen_isideinstall());
  });
}

// Here the marker lies in the source tree's defaults. Removing it does not change the second
// answer: the first one is kept for the process.
TEST_F(InstallTest, IdeInstallationInADevelopmentTree) {
  ZOL_IN_FRESH_PROCESS({
    file("x/bin/prog");
    ::chmod(at("x/bin/prog").c_str(), 0755);
    dir("x/src/target");
    file("x/src/configuration/defaults/.ide_sequence");
    gen_setprogpath(at("x/bin/prog").c_str());
    EXPECT_TRUE(gen_isideinstall());
    remove("x/src/configuration/defaults/.ide_sequence");
    EXPECT_TRUE(gen_isideinstall());
  });
}

// Needs no installation and no program directory, so it uses neither the fixture nor a fresh
// process. The platform name ties the test to 64-bit Linux.
TEST(InstallConstants, PlatformAndCharacterLength) {
  EXPECT_STREQ(gen_getplatform(), "linux64");
  EXPECT_STREQ(gen_getredirecttoolsenv(), "ZOL_REDIRECT_TOOLS_PATH");
  EXPECT_EQ(gen_getmbcurmax(), 8);
  EXPECT_TRUE(gen_enablehost64());
  EXPECT_TRUE(gen_host64_enabled());
}
