// Request bodies from a host on the FlashDriver dispatcher's road: each input
// is decoded as one of the 18 requests (or found by the name it starts with,
// or under an id the group does not have), handed to handlers that do
// nothing, and answered into a reply that is traced to the logs. The decoded
// strings and arrays go back to the allocator after the reply is written, so
// a field that is read past its text or freed twice shows under the
// sanitizers.
//
// Input: the first byte picks the request and whether a reply is wanted; the
// rest is the body after the request's name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "services/flash/flashdriver/tests/idle_flash_server.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

using IdleServer = IdleFlashServer;

// Every id of the group, then "find it by name", then an id beyond the group.
constexpr int kSelectors = FR_COUNT + 2;

IdleServer *server() {
  // One server for the whole run: the dispatcher keeps no state between
  // requests, and its logs take every trace line without writing it out.
  static STPLog log;
  static IdleServer *s = [] {
    IdleServer *made = new IdleServer;
    made->setLog(&log);
    return made;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;  // warnings about a host's fields are expected here
  if (size == 0) return 0;
  const int selector = data[0] % kSelectors;
  const bool with_reply = (data[0] / kSelectors) % 2 == 0;
  int32_t id = selector;
  std::string body;
  if (selector == FR_COUNT) {
    id = -1;
  } else if (selector == FR_COUNT + 1) {
    id = FR_COUNT;
  } else {
    body = std::string(flashdriver_requests[id].name) + " ";
  }
  body.append(reinterpret_cast<const char *>(data + 1), size - 1);

  STPMessage message(body.c_str(), true);
  STPMessage reply(1, 2, STP_TYPE_REPLY, 0, 1, 0, 0, 0);
  server()->handleAsciiMessage(&message, with_reply ? &reply : nullptr, id);
  return 0;
}
