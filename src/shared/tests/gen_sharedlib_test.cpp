/*
 * Loads real libraries through the shared library wrappers and checks the handles, the error texts
 * and the log scopes they produce. A small host log table is registered first, and its writer
 * records scope begins and ends in g_scopes, so a test can compare the exact nesting of one call.
 * Failures are read back through zol_shared_library_error, which gives up its text once. The last
 * test maps addresses back to the module that contains them.
 */
#include "shared/gen_sharedlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "message_capture.h"
#include "shared/gen_log.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"
#include "shared/tests/scoped_process_state.h"

namespace {

std::vector<std::string> g_scopes;  // "+label" for a begin, "-" for an end
// Only scope events are kept; other event types are dropped. The value of a begin event is read as
// a C string, its label.
void host_writer(const char *, const void *value, uint32_t type, uint32_t) {
  if (type == LOG_EV_SCOPE_BEGIN) g_scopes.push_back(std::string("+") + static_cast<const char *>(value));
  if (type == LOG_EV_SCOPE_END) g_scopes.push_back("-");
}
LogThreadBuffer g_buffer;
LogThreadBuffer *host_buffer() { return &g_buffer; }

// The table is static because its address is handed over and used by log calls after this function
// returns. The scopes are cleared last, so anything logged during registration stays out of the
// exact comparisons in the tests.
void register_host() {
  static LogServiceTable table{};
  table.version = 3;
  table.get_thread_buffer = host_buffer;
  table.write_event = host_writer;
  HERON_SharedLibraryRegistrationCallbackV2(&table);
  g_scopes.clear();
}


}  // namespace

TEST(SharedLibrary, OpenLookUpAndClose) {
  ScopedValue<GenMessageHook> keep_hook(gen_message_hook);
  ScopedLogHost log_host;
  register_host();
  void *libm = zol_open_shared_library("libm.so.6", 0);
  ASSERT_NE(libm, nullptr);
  // Opening also looks up two registration exports in the new library, each in a scope nested
  // inside the outer one. The math library has neither, and the open still succeeds.
  EXPECT_EQ(g_scopes, (std::vector<std::string>{
                          "+zol_open_shared_library: libm.so.6",
                          "+zol_open_shared_library: KSwitch_RegisterSharedLibrary",
                          "-",
                          "+zol_open_shared_library: ZOLLog_RegisterSharedLibrary",
                          "-",
                          "-",
                      }));

  g_scopes.clear();
  auto cosine = reinterpret_cast<double (*)(double)>(zol_get_shared_library_func_ptr(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(g_scopes, (std::vector<std::string>{"+zol_get_shared_library_func_ptr: cos", "-"}));

  // The plain lookup reports a failure only through its null result and the error text, which
  // names the symbol.
  EXPECT_EQ(zol_get_shared_library_func_ptr(libm, "no_such_function"), nullptr);
  EXPECT_NE(std::string(zol_shared_library_error()).find("no_such_function"), std::string::npos);

  gen_message_hook = capture_message;
  g_messages.clear();
  // The checked lookup also sends a failure to gen_message_hook. The later lookup of "sin"
  // succeeds and must leave the count at one message.
  EXPECT_EQ(zol_get_shared_library_func_ptr_checked(libm, "no_such_function"), nullptr);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"Could not resolve \"no_such_function\""}));
  EXPECT_NE(zol_get_shared_library_func_ptr_checked(libm, "sin"), nullptr);
  EXPECT_EQ(g_messages.size(), 1u);

  EXPECT_TRUE(zol_close_shared_library(libm));
  EXPECT_FALSE(zol_close_shared_library(nullptr));
}

TEST(SharedLibrary, MissingLibraryLeavesAnErrorTextOnce) {
  ScopedLogHost log_host;
  register_host();
  const char *missing = "/nonexistent/dir/libmissing.so";
  EXPECT_EQ(zol_open_shared_library(missing, 0), nullptr);
  // With no handle there is nothing to look up, so the two nested registration scopes are absent.
  EXPECT_EQ(g_scopes, (std::vector<std::string>{"+zol_open_shared_library: /nonexistent/dir/libmissing.so", "-"}));

  std::string first = zol_shared_library_error();
  EXPECT_NE(first.find("libmissing.so"), std::string::npos) << first;
  EXPECT_LE(first.size(), 99u);
  // The error was taken: the next text is the one for "no error".
  EXPECT_STREQ(zol_shared_library_error(), std::strerror(0));

  // A null name fails like a missing file and leaves an error of its own, although the previous
  // one was already taken.
  EXPECT_EQ(zol_open_shared_library(nullptr, 0), nullptr);
  EXPECT_STRNE(zol_shared_library_error(), std::strerror(0));
}

TEST(SharedLibrary, LongErrorTextIsCutToTheArea) {
  // The path has 13 + 200 + 8 = 221 characters and the error text begins with it, so the 99
  // characters kept are the 13 of "/nonexistent/" and 86 times 'd'.
  std::string missing = "/nonexistent/" + std::string(200, 'd') + "/libx.so";
  EXPECT_EQ(zol_open_shared_library(missing.c_str(), 0), nullptr);
  const char *text = zol_shared_library_error();
  EXPECT_EQ(std::strlen(text), 99u);
  EXPECT_EQ(std::string(text), missing.substr(0, 99));
}

TEST(SharedLibrary, ModuleOfAnAddressInALoadedLibrary) {
  void *libm = zol_open_shared_library("libm.so.6", 0);
  ASSERT_NE(libm, nullptr);
  void *cosine = zol_get_shared_library_func_ptr(libm, "cos");
  ASSERT_NE(cosine, nullptr);
  std::string path;
  // The library was opened by its bare name, yet the module path comes back absolute.
  ASSERT_TRUE(plat_module_path_of(cosine, &path));
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("libm.so"), std::string::npos) << path;

  std::string exe, own;
  ASSERT_TRUE(plat_executable_path(&exe));
  // This function is linked into the test program, so the module that contains it is the
  // executable itself.
  ASSERT_TRUE(plat_module_path_of(reinterpret_cast<const void *>(&zol_open_shared_library), &own));
  EXPECT_EQ(own, exe);
  zol_close_shared_library(libm);
}
