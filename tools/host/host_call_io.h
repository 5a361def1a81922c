// Reading one host call's fields from the service's request and writing
// the reply's fields, in the ASCII forms of the FlashDriver group: numbers,
// strings, address records, counted arrays, the agent record and einfo.
// The handlers of the host-call table work only through this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/stp_transport/stp_message.h"

namespace strhost {

// The agent record of target_run.
struct HostAgent {
  uint64_t start_addr = 0;
  uint64_t finish_addr = 0;
  int32_t agent_size = 0;
  uint64_t safe_begin = 0;
  int32_t safe_length = 0;
  int32_t wait_cycle_begin_off = 0;
  int32_t wait_cycle_size = 0;
  int32_t timeout_ms = 0;
};

class HostCallIo {
 public:
  // The request's cursor must stand behind the message name.
  HostCallIo(STPMessage &request, STPMessage &reply) : in_(request), out_(reply) {}

  uint64_t u64(const char *name) { return uint64_t(in_.getAsciiInt64(name)); }
  int32_t i32(const char *name) { return in_.getAsciiInt32(name); }
  // A missing or null string reads as empty; is_null tells them apart.
  std::string str(const char *name, bool *is_null = nullptr);
  uint64_t address(const char *name);
  // The elements of a counted array record, at most as many as its header
  // announced and the text holds.
  std::vector<int32_t> array(const char *name);
  HostAgent agent(const char *name);

  // The handlers name reply fields with literals, whose length is known
  // when the handler is compiled.
  template <size_t N>
  void putU64(const char (&name)[N], uint64_t v) {
    out_.putAsciiHex64(name, int32_t(N - 1), v);
  }
  template <size_t N>
  void putI32(const char (&name)[N], int32_t v) {
    out_.putAsciiHex32(name, int32_t(N - 1), uint32_t(v));
  }
  template <size_t N>
  void putFlag(const char (&name)[N], bool v) {
    out_.putAsciiHex32(name, int32_t(N - 1), v ? 1 : 0);
  }
  template <size_t N>
  void putStr(const char (&name)[N], const char *text) {
    out_.putAsciiString(name, int32_t(N - 1), text);
  }
  void putAddress(const char *name, uint64_t v);
  void putArray(const char *name, const std::vector<int32_t> &values);
  void putArray8(const char *name, const uint8_t *bytes, size_t n);
  // The einfo record: id 0 for success; the text only when the caller asked
  // for one (einfo_set).
  void putEinfo(int32_t id, const char *text, bool with_text);

 private:
  STPMessage &in_;
  STPMessage &out_;
};

}  // namespace strhost
