// The library as a host sees it: the names in its dynamic table, and the
// entry points of loaded copies, each with its own state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "services/flash/service_exports.h"
#include "shared/gen_sharedlib.h"
#include "shared/tests/fresh_process.h"

namespace {

const char kLibrary[] = ZOL_STRFLASH_SO;

// Runs nm through the shell into a temporary file and reads that back. If the command fails the
// set is empty, which cannot equal the expected names.
std::set<std::string> definedDynamicNames(const std::string &path) {
  const std::string out = testing::TempDir() + "strflash_dynamic_names.txt";
  const std::string command = "nm -D --defined-only '" + path + "' > '" + out + "'";
  std::set<std::string> names;
  if (std::system(command.c_str()) != 0) return names;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string address, kind, name;
    // A defined symbol has three columns, so "0000000000001139 T negotiate" yields "negotiate"; a
    // line with fewer words is skipped.
    if (words >> address >> kind >> name) names.insert(name);
  }
  return names;
}

TEST(SharedObject, ExportsOnlyTheHostsNames) {
  if (std::system("command -v nm > /dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  // Compared as whole sets, so an extra exported name fails the test just as a missing one does.
  const std::set<std::string> expected = {
      "initializeService",
      "negotiate",
      "driveIdle",
      "shutdownService",
      "KSwitch_SORegistrationCallback",
      "HERON_SharedLibraryRegistrationCallbackV2",
      "HERON_GetSharedLibraryLoggingVersion",
  };
  EXPECT_EQ(definedDynamicNames(kLibrary), expected);
}

// One loaded library file with its entry points and one set of host words. Check complete() before
// calling create() or the function pointers, as the constructor reports no failure itself.
struct LoadedCopy {
  explicit LoadedCopy(const std::string &path) {
    handle = zol_open_shared_library(path.c_str(), 0);
    // The member initialisers have already run, so returning here leaves the function pointers
    // null and complete() false.
    if (!handle) return;
    init = reinterpret_cast<InitializeServiceFn>(zol_get_shared_library_func_ptr(handle, "initializeService"));
    shutdown = reinterpret_cast<ShutdownServiceFn>(zol_get_shared_library_func_ptr(handle, "shutdownService"));
    negotiateFn = reinterpret_cast<NegotiateFn>(zol_get_shared_library_func_ptr(handle, "negotiate"));
    drive = reinterpret_cast<DriveIdleFn>(zol_get_shared_library_func_ptr(handle, "driveIdle"));
  }
  bool complete() const { return handle && init && shutdown && negotiateFn && drive; }

  int32_t create(const char *name) {
    static char program[] = "flash_host";
    return init(name, &readOffset, &length, &capacity, &buffer, nullptr, 0, &libOffset, &libLength, &libCapacity,
                &libBuffer, &libNotify, &libNotifyArg, nullptr, 0, program);
  }

  // Copies are left loaded: their process-wide state lives until exit.
  void *handle = nullptr;
  InitializeServiceFn init = nullptr;
  ShutdownServiceFn shutdown = nullptr;
  NegotiateFn negotiateFn = nullptr;
  DriveIdleFn drive = nullptr;
  int32_t readOffset = 0, length = 0, capacity = 0;
  char *buffer = nullptr;
  // Filled in through create(). A second create() on the same copy passes these same places again,
  // so the test compares the two copies' addresses before it makes a second service.
  int32_t *libOffset = nullptr, *libLength = nullptr, *libCapacity = nullptr;
  char **libBuffer = nullptr;
  ServiceCallback libNotify = nullptr;
  int32_t libNotifyArg = 0;
};

// False if the source cannot be opened, the target cannot be written or the source is empty, since
// inserting no characters sets the output's fail bit. Both streams close on return, so the copy is
// flushed before it gets loaded.
bool copyFile(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in.good() && out.good();
}

// Loaded copies stay loaded with their state until the process ends: the
// test loads them in a fresh run of the program, from a copy of its own
// that no other run writes over while it is mapped.
TEST(SharedObject, EachLoadedCopyKeepsItsOwnServices) {
  // The loader hands back the same library when one file is opened twice, so separate state needs
  // a second file; the differing init addresses confirm it. Both copies then give out id 1. Id 2
  // exists only in the first, so the second answers 0 for it, and its refused name does not
  // disturb the first.
  ZOL_IN_FRESH_PROCESS({
    const std::string second = testing::TempDir() + "libstrflash_copy_" + std::to_string(::getpid()) + ".so";
    ASSERT_TRUE(copyFile(kLibrary, second));
    LoadedCopy a(kLibrary);
    ASSERT_TRUE(a.complete()) << zol_shared_library_error();
    LoadedCopy b(second);
    ASSERT_TRUE(b.complete()) << zol_shared_library_error();
    ASSERT_NE(a.init, b.init);

    EXPECT_EQ(a.create("strFlash_so"), 1);
    EXPECT_EQ(b.create("strFlash_so"), 1);
    EXPECT_NE(a.libLength, b.libLength);
    EXPECT_EQ(a.create("strFlash_so"), 2);
    EXPECT_EQ(b.create("no such service"), -1);
    EXPECT_EQ(b.negotiateFn(2), 0);
    EXPECT_EQ(b.drive(2), 0);

    a.shutdown(1);
    a.shutdown(2);
    b.shutdown(1);
    EXPECT_EQ(a.create("strFlash_so"), 1);
    EXPECT_EQ(b.create("strFlash_so"), 1);
    a.shutdown(1);
    b.shutdown(1);
    std::remove(second.c_str());
  });
}

}  // namespace
