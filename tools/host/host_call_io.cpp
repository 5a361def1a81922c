/*
 * Holds the longer readers and writers of HostCallIo: the agent record, the counted arrays and the
 * failing einfo. The writers build a whole record in out_ and flush at its end, so a reply message
 * receives it in one piece.
 */
#include "host/host_call_io.h"

#include <cstring>

namespace strhost {

namespace {

// Names of the record fields the host writes, with their lengths known when
// this is compiled.
struct FieldName {
  const char *text;
  size_t length;
};
template <size_t N>
constexpr FieldName field_name(const char (&text)[N]) {
  // N counts the closing null, so "einfo" has N = 6 and length 5.
  return {text, N - 1};
}
constexpr FieldName kEinfo = field_name("einfo");
constexpr FieldName kId = field_name("id");
constexpr FieldName kStr = field_name("str");
constexpr FieldName kCount = field_name("count");
constexpr FieldName kData = field_name("data");

}  // namespace

HostAgent HostCallIo::agent(const char *name) {
  HostAgent a;
  const char *record = nullptr;
  // Opened on the message itself, so a call read in place has to be framed first. The field reads
  // below depend on this record being open, and record is what closes it again.
  reader_.message().openAsciiStruct(&record, name);
  a.start_addr = address("start_addr");
  a.finish_addr = address("finish_addr");
  a.agent_size = i32("agent_size");
  a.safe_begin = address("safe_begin");
  a.safe_length = i32("safe_length");
  a.wait_cycle_begin_off = i32("wait_cycle_begin_off");
  a.wait_cycle_size = i32("wait_cycle_size");
  a.timeout_ms = i32("timeout_ms");
  reader_.message().closeAsciiStruct(record);
  return a;
}

void HostCallIo::putArray(const char *name, const std::vector<int32_t> &values) {
  out_.beginStruct(name, std::strlen(name));
  // The count is written twice, as a field and in the array's own header; both must match the
  // items that follow.
  out_.hex32(kCount.text, kCount.length, uint32_t(values.size()));
  out_.beginArray(kData.text, kData.length, uint32_t(values.size()));
  out_.hex32Items(values.data(), values.size());
  out_.endArray();
  out_.endStruct();
  flush();
}

void HostCallIo::putArray8(const char *name, const uint8_t *bytes, size_t n) {
  out_.beginStruct(name, std::strlen(name));
  out_.hex32(kCount.text, kCount.length, uint32_t(n));
  out_.beginArray(kData.text, kData.length, uint32_t(n));
  for (size_t i = 0; i < n; ++i) out_.hex32Item(bytes[i]);
  out_.endArray();
  out_.endStruct();
  flush();
}

// text may be null, which putEinfo passes when the caller asked for no text.
void HostCallIo::putFailure(int32_t id, const char *text) {
  out_.beginStruct(kEinfo.text, kEinfo.length);
  out_.hex32(kId.text, kId.length, uint32_t(id));
  out_.string(kStr.text, kStr.length, text);
  out_.endStruct();
  flush();
}

}  // namespace strhost
