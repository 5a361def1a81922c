#include "host/host_call_io.h"

#include "shared/gen_mem.h"

namespace strhost {

namespace {

// Names of the record fields the host writes, with their lengths known when
// this is compiled.
struct FieldName {
  const char *text;
  int32_t length;
};
template <size_t N>
constexpr FieldName field_name(const char (&text)[N]) {
  return {text, int32_t(N - 1)};
}
constexpr FieldName kEinfo = field_name("einfo");
constexpr FieldName kId = field_name("id");
constexpr FieldName kStr = field_name("str");
constexpr FieldName kCount = field_name("count");

}  // namespace

std::string HostCallIo::str(const char *name, bool *is_null) {
  char *s = in_.getAsciiString(name);
  if (is_null) *is_null = s == nullptr;
  std::string out = s ? s : "";
  gen_free(s);
  return out;
}

uint64_t HostCallIo::address(const char *name) {
  const char *saved = nullptr;
  in_.openAsciiStruct(&saved, name);
  const uint64_t v = uint64_t(in_.parseAsciiInt64());
  in_.closeAsciiStruct(saved);
  return v;
}

std::vector<int32_t> HostCallIo::array(const char *name) {
  std::vector<int32_t> values;
  const char *record = nullptr;
  in_.openAsciiStruct(&record, name);
  in_.getAsciiInt32("count");
  const char *saved = nullptr;
  const int32_t n = in_.openAsciiArray(&saved, "data");
  // The count comes from the peer: take elements only while the text has
  // them, so a wrong count costs nothing.
  for (int32_t i = 0; i < n; ++i) {
    const char *p = in_.getAsciiCursor();
    while (*p == ' ') ++p;
    if (*p == ']' || *p == '\0') break;
    values.push_back(in_.parseAsciiInt32());
  }
  in_.closeAsciiArray(saved);
  in_.closeAsciiStruct(record);
  return values;
}

HostAgent HostCallIo::agent(const char *name) {
  HostAgent a;
  const char *record = nullptr;
  in_.openAsciiStruct(&record, name);
  a.start_addr = address("start_addr");
  a.finish_addr = address("finish_addr");
  a.agent_size = i32("agent_size");
  a.safe_begin = address("safe_begin");
  a.safe_length = i32("safe_length");
  a.wait_cycle_begin_off = i32("wait_cycle_begin_off");
  a.wait_cycle_size = i32("wait_cycle_size");
  a.timeout_ms = i32("timeout_ms");
  in_.closeAsciiStruct(record);
  return a;
}

void HostCallIo::putAddress(const char *name, uint64_t v) {
  out_.beginAsciiStruct(name);
  out_.putAsciiHex64Item(v);
  out_.endAsciiStruct();
}

void HostCallIo::putArray(const char *name, const std::vector<int32_t> &values) {
  out_.beginAsciiStruct(name);
  out_.putAsciiHex32(kCount.text, kCount.length, uint32_t(values.size()));
  out_.beginAsciiArray("data", int32_t(values.size()));
  for (int32_t v : values) out_.putAsciiHex32Item(uint32_t(v));
  out_.endAsciiArray();
  out_.endAsciiStruct();
}

void HostCallIo::putArray8(const char *name, const uint8_t *bytes, size_t n) {
  out_.beginAsciiStruct(name);
  out_.putAsciiHex32(kCount.text, kCount.length, uint32_t(n));
  out_.beginAsciiArray("data", int32_t(n));
  for (size_t i = 0; i < n; ++i) out_.putAsciiHex32Item(bytes[i]);
  out_.endAsciiArray();
  out_.endAsciiStruct();
}

void HostCallIo::putEinfo(int32_t id, const char *text, bool with_text) {
  out_.beginAsciiStruct(kEinfo.text, kEinfo.length);
  out_.putAsciiHex32(kId.text, kId.length, uint32_t(id));
  out_.putAsciiString(kStr.text, kStr.length, id != 0 && with_text ? text : nullptr);
  out_.endAsciiStruct();
}

}  // namespace strhost
