// The flash service library makes its router proxy at load and never
// starts it: loading the library and creating, negotiating and shutting
// down a service open no socket.
#include <gtest/gtest.h>

#include "services/flash/service_exports.h"
#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/gen_sharedlib.h"

namespace {

TEST(FlashRouterProxy, LoadingTheLibraryOpensNoSocket) {
  const int before = count_sockets();
  void *handle = zol_open_shared_library(ZOL_STRFLASH_SO, 0);
  ASSERT_NE(handle, nullptr) << zol_shared_library_error();
  auto init = reinterpret_cast<InitializeServiceFn>(zol_get_shared_library_func_ptr(handle, "initializeService"));
  auto shutdown = reinterpret_cast<void (*)(int32_t)>(zol_get_shared_library_func_ptr(handle, "shutdownService"));
  ASSERT_NE(init, nullptr);
  int32_t readOffset = 0, length = 0, capacity = 0;
  char *buffer = nullptr;
  int32_t *libReadOffset = nullptr, *libLength = nullptr, *libCapacity = nullptr;
  char **libBuffer = nullptr;
  ServiceCallback libNotify = nullptr;
  int32_t libNotifyArg = 0;
  char program[] = "router_proxy_idle_test";
  const int32_t id = init("strFlash_so", &readOffset, &length, &capacity, &buffer, nullptr, 0, &libReadOffset,
                          &libLength, &libCapacity, &libBuffer, &libNotify, &libNotifyArg, nullptr, 0, program);
  EXPECT_GE(id, 1);
  EXPECT_EQ(count_sockets(), before);
  if (id >= 1) shutdown(id);
  EXPECT_EQ(count_sockets(), before);
}

}  // namespace
