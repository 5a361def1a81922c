// Helpers of the command-line host's tests: scratch file paths of their own
// per test process, and the check that this build's library carries the
// flash service at all (tests of the whole road skip without it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/flash_session.h"
#include "host/service_library.h"
#include "shared/platform/plat_process.h"

namespace strcli {

inline std::string testPath(const std::string &name) {
  return ::testing::TempDir() + "strflash_cli_" + std::to_string(plat_getpid()) + "_" + name;
}

inline bool serviceAvailable(std::string *why) {
  const std::string path = defaultLibraryPath();
  if (path.empty()) {
    *why = "this build has no service library";
    return false;
  }
  return strhost::ServiceLibrary::open(path, why) != nullptr;
}

// Whether the service carries the driver's detection, erase, programming and
// CRC: a build whose driver answers them with placeholders skips the tests
// that need them. Any other trouble is left for the test itself to report.
inline bool driverAvailable(std::string *why) {
  if (!serviceAvailable(why)) return false;
  FlashSession session;
  if (!session.start(defaultLibraryPath(), false, why)) return true;
  strhost::DebuggerHost &host = session.host();
  const uint64_t ram = session.target().sim().ramBase() + 0x1000;
  const uint32_t erased = 0xFFFFFFFF;
  session.target().sim().writeArray8(ram, reinterpret_cast<const uint8_t *>(&erased), 4);
  const char *const probes[][2] = {
      {"detect", "base:{ 0x000080000  } bi:0x000001001 option:null "},
      {"start_block_erase", "bi:0x000001001 block:0x0 einfo_set:0x1 "},
      {"copy_to_flash",
       "bi:0x000001001 block:0x0 buf_start_addr:{ 0x020001000  } buf_end_addr:{ 0x020001004  } "
       "flash_start_addr:{ 0x000080000  } einfo_set:0x1 "},
      {"block_crc", "bi:0x000001001 block:0x0 einfo_set:0x1 "},
  };
  for (size_t i = 0; i < sizeof probes / sizeof probes[0]; ++i) {
    const std::string fields = probes[i][1];
    std::unique_ptr<STPMessage> reply =
        host.request(probes[i][0], [&](STPMessage &m) { m.putAsciiChars(fields.c_str()); });
    if (!reply) return true;
    const std::string body(reply->getAsciiCursor());
    const bool missing = i == 0 ? reply->getAsciiInt32("detected") == 0
                                : body.find("Unimplemented driver function") != std::string::npos;
    if (missing) {
      *why = std::string("the driver's ") + probes[i][0] + " has not landed";
      return false;
    }
  }
  return true;
}

#define NEED_DRIVER()                                            \
  do {                                                           \
    std::string why_;                                            \
    if (!driverAvailable(&why_)) GTEST_SKIP() << why_;           \
  } while (0)

#define NEED_SERVICE()                                           \
  do {                                                           \
    std::string why_;                                            \
    if (!serviceAvailable(&why_)) GTEST_SKIP() << why_;          \
  } while (0)

}  // namespace strcli
