// Reading one host call's fields from the service's request and writing
// the reply's fields, in the ASCII forms of the FlashDriver group: numbers,
// strings, address records, counted arrays, the agent record and einfo.
// The handlers of the host-call table work only through this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_field_reader.h"
#include "host/host_reply_text.h"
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
  // The request's cursor must stand behind the message name. The reply's
  // text goes into reply, which the caller made a packet or clears.
  HostCallIo(HostFieldReader &request, HostReplyText &reply) : reader_(request), out_(reply) {}
  // A received message, with the reply's text appended to a message as it
  // is written.
  HostCallIo(STPMessage &request, STPMessage &reply)
      : message_side_(new MessageSide(request)),
        reader_(message_side_->reader),
        out_(message_side_->text),
        message_(&reply) {}

  // The handlers name fields with literals, whose length is known when the
  // handler is compiled.
  template <size_t N>
  uint64_t u64(const char (&name)[N]) {
    return uint64_t(reader_.number(name));
  }
  template <size_t N>
  int32_t i32(const char (&name)[N]) {
    return int32_t(uint32_t(reader_.number(name)));
  }
  // A missing or null string reads as empty; is_null tells them apart.
  template <size_t N>
  std::string str(const char (&name)[N], bool *is_null = nullptr) {
    std::string text;
    const bool present = reader_.string(name, N - 1, &text);
    if (is_null) *is_null = !present;
    return text;
  }
  template <size_t N>
  uint64_t address(const char (&name)[N]) {
    return uint64_t(reader_.recordNumber(name));
  }
  // The elements of a counted array record, at most as many as its header
  // announced and the text holds.
  template <size_t N>
  std::vector<int32_t> array(const char (&name)[N]) {
    std::vector<int32_t> values;
    reader_.array(name, N - 1, &values);
    return values;
  }
  template <size_t N>
  void array(const char (&name)[N], std::vector<int32_t> *values) {
    reader_.array(name, N - 1, values);
  }
  HostAgent agent(const char *name);

  template <size_t N>
  void putU64(const char (&name)[N], uint64_t v) {
    out_.hex64(name, N - 1, v);
    flush();
  }
  template <size_t N>
  void putI32(const char (&name)[N], int32_t v) {
    out_.hex32(name, N - 1, uint32_t(v));
    flush();
  }
  template <size_t N>
  void putFlag(const char (&name)[N], bool v) {
    out_.hex32(name, N - 1, v ? 1 : 0);
    flush();
  }
  template <size_t N>
  void putStr(const char (&name)[N], const char *text) {
    out_.string(name, N - 1, text);
    flush();
  }
  template <size_t N>
  void putAddress(const char (&name)[N], uint64_t v) {
    out_.beginStruct(name, N - 1);
    out_.hex64Item(v);
    out_.endStruct();
    flush();
  }
  void putArray(const char *name, const std::vector<int32_t> &values);
  void putArray8(const char *name, const uint8_t *bytes, size_t n);
  // The einfo record: id 0 for success; the text only when the caller asked
  // for one (einfo_set).
  void putEinfo(int32_t id, const char *text, bool with_text) {
    if (id == 0) {
      // Every call that succeeded answers these bytes.
      static constexpr char kSuccess[] = "einfo:{ id:0x0 str:null  } ";
      out_.chars(kSuccess, sizeof kSuccess - 1);
      flush();
      return;
    }
    putFailure(id, with_text ? text : nullptr);
  }

 private:
  void putFailure(int32_t id, const char *text);
  // Hands what was written to the reply message, when there is one.
  void flush() {
    if (message_) {
      message_->putAsciiChars(out_.data(), int32_t(out_.size()));
      out_.clear();
    }
  }

  // The reader and the text of the message form, which the host's own
  // calls do without.
  struct MessageSide {
    explicit MessageSide(STPMessage &request) : reader(request) {}
    HostFieldReader reader;
    HostReplyText text;
  };
  std::unique_ptr<MessageSide> message_side_;
  HostFieldReader &reader_;
  HostReplyText &out_;
  STPMessage *message_ = nullptr;
};

}  // namespace strhost
