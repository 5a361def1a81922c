/*
 * Gives the array, error, agent and address types their text on the wire and in the logs. The
 * ASCII writers and readers expect the enclosing record to be open already, and each pair visits
 * the same names in the same order, so a change to one needs the same change in the other. An
 * array's element storage comes from gen_alloc_hook while reading and goes back through
 * gen_free_hook in release(). A null data pointer makes an array empty wherever it is written or
 * traced, whatever its count says.
 */
#include "services/flash/flashdriver/flashdriver_fields.h"

#include <cstring>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_bytebuffer.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// Widened before the shift, so the high half moves up in 64-bit arithmetic: high 0x1 and low
// 0x80000000 give 0x180000000.
uint64_t address_value(const gadr &a) { return (uint64_t(a.high) << 32) | a.low; }

void set_address(gadr *a, uint64_t v) {
  a->low = uint32_t(v);
  a->high = uint32_t(v >> 32);
}

void put_address_record(STPMessage *m, const char *name, const gadr &a) {
  m->beginAsciiStruct(name);
  writeFlashAddressAscii(m, a);
  m->endAsciiStruct();
}

void get_address_record(STPMessage *m, const char *name, gadr *a) {
  const char *saved = nullptr;
  m->openAsciiStruct(&saved, name);
  readFlashAddressAscii(m, a);
  m->closeAsciiStruct(saved);
}

// Each element takes at least one character of text, so the text left behind
// the cursor bounds what a peer's array header may make us allocate.
int32_t bounded_element_count(STPMessage *m, int32_t header_count) {
  // Tested before the cast below, which would turn a negative count into a huge one. A header of
  // 1000000 with 40 characters left gives 40.
  if (header_count <= 0) return 0;
  size_t left = std::strlen(m->getAsciiCursor());
  return size_t(header_count) > left ? int32_t(left) : header_count;
}

// A record without storage has no elements, whatever its count says.
template <typename Element>
int32_t elements_of(const FlashArrayOf<Element> &a) {
  return a.data && a.count > 0 ? a.count : 0;
}

}  // namespace

template <typename Element>
void FlashArrayOf<Element>::release() {
  // count stays as it was; the writer and trace() look at data first, so a released array of 3
  // goes out with count 0.
  if (data) gen_free_hook(data);
  data = nullptr;
}

template <typename Element>
void FlashArrayOf<Element>::trace(STPLog *log) const {
  const int32_t n = elements_of(*this);
  log->append("{count:");
  log->appendHex(uint32_t(data ? count : 0), false);
  log->append(" data:");
  // Widened through int32_t, so 16-bit elements show sign-extended: -1 is 0xffffffff, while the
  // byte 0xff stays 0xff.
  for (int32_t i = 0; i < n; ++i) log->appendHex(uint32_t(int32_t(data[i])), true);
  log->append("}");
}

template <typename Element>
void FlashArrayOf<Element>::writeAscii(STPMessage *m) const {
  const int32_t n = elements_of(*this);
  m->putAsciiHex32("count", uint32_t(data ? count : 0));
  m->beginAsciiArray("data", data ? count : 0);
  // n, not count, bounds the walk: a negative count is sent as it stands but brings no elements.
  for (int32_t i = 0; i < n; ++i) m->putAsciiHex32Item(uint32_t(int32_t(data[i])));
  m->endAsciiArray();
}

template <typename Element>
void FlashArrayOf<Element>::readAscii(STPMessage *m) {
  int32_t sent = m->getAsciiInt32("count");
  const char *saved = nullptr;
  // The open runs before the bound is taken, so the text is measured from the array's cursor and
  // not from the record's.
  int32_t n = bounded_element_count(m, m->openAsciiArray(&saved, "data"));
  data = n > 0 ? static_cast<Element *>(gen_alloc_hook(size_t(n), sizeof(Element))) : nullptr;
  // Narrowing undoes the writer's widening: 0xffffffff read into an int16_t is -1 again.
  for (int32_t i = 0; i < n; ++i) data[i] = Element(m->parseAsciiInt32());
  m->closeAsciiArray(saved);
  // The separate count field may claim less than the array holds but not more: with 3 elements
  // decoded, 5 becomes 3, 2 stays 2 and -1 becomes 0.
  count = sent < 0 ? 0 : (sent > n ? n : sent);
}

// The member templates are defined in this source file, so other files link against these three
// instances. A further element type needs its own line here.
template struct FlashArrayOf<uint8_t>;
template struct FlashArrayOf<int16_t>;
template struct FlashArrayOf<int32_t>;

void FlashEInfo::release() {
  if (str) gen_free_hook(str);
  str = nullptr;
}

void FlashEInfo::trace(STPLog *log) const {
  log->append("{id:");
  log->appendHex(uint32_t(id), false);
  log->append(" str:");
  traceFlashString(log, str);
  log->append("}");
}

void FlashEInfo::writeAscii(STPMessage *m) const {
  m->putAsciiHex32("id", uint32_t(id));
  m->putAsciiString("str", str);
}

void FlashEInfo::readAscii(STPMessage *m) {
  id = m->getAsciiInt32("id");
  str = m->getAsciiString("str");
}

void AgentDescriptor::clear() {
  agent_size = 0;
  safe_length = 0;
  wait_cycle_begin_off = 0;
  wait_cycle_size = 0;
  timeout_ms = 0;
}

void AgentDescriptor::trace(STPLog *log) const {
  log->append("{start_addr:");
  traceFlashAddress(log, start_addr);
  log->append(" finish_addr:");
  traceFlashAddress(log, finish_addr);
  log->append(" agent_size:");
  log->appendHex(agent_size, false);
  log->append(" safe_begin:");
  traceFlashAddress(log, safe_begin);
  log->append(" safe_length:");
  log->appendHex(safe_length, false);
  log->append(" wait_cycle_begin_off:");
  log->appendHex(wait_cycle_begin_off, false);
  log->append(" wait_cycle_size:");
  log->appendHex(wait_cycle_size, false);
  log->append(" timeout_ms:");
  log->appendHex(timeout_ms, false);
  log->append("}");
}

void AgentDescriptor::writeAscii(STPMessage *m) const {
  put_address_record(m, "start_addr", start_addr);
  put_address_record(m, "finish_addr", finish_addr);
  m->putAsciiHex32("agent_size", agent_size);
  put_address_record(m, "safe_begin", safe_begin);
  m->putAsciiHex32("safe_length", safe_length);
  m->putAsciiHex32("wait_cycle_begin_off", wait_cycle_begin_off);
  m->putAsciiHex32("wait_cycle_size", wait_cycle_size);
  m->putAsciiHex32("timeout_ms", timeout_ms);
}

void AgentDescriptor::readAscii(STPMessage *m) {
  get_address_record(m, "start_addr", &start_addr);
  get_address_record(m, "finish_addr", &finish_addr);
  // The reader yields signed numbers; the cast keeps all 32 bits, so values from 0x80000000 up
  // come back unchanged.
  agent_size = uint32_t(m->getAsciiInt32("agent_size"));
  get_address_record(m, "safe_begin", &safe_begin);
  safe_length = uint32_t(m->getAsciiInt32("safe_length"));
  wait_cycle_begin_off = uint32_t(m->getAsciiInt32("wait_cycle_begin_off"));
  wait_cycle_size = uint32_t(m->getAsciiInt32("wait_cycle_size"));
  timeout_ms = uint32_t(m->getAsciiInt32("timeout_ms"));
}

void writeFlashAddressAscii(STPMessage *m, const gadr &a) { m->putAsciiHex64Item(address_value(a)); }

void readFlashAddressAscii(STPMessage *m, gadr *a) { set_address(a, uint64_t(m->parseAsciiInt64())); }

void traceFlashAddress(STPLog *log, const gadr &a) { log->printf("%.8x%.8x", a.high, a.low); }

void writeFlashAddressBinary(UTByteBuffer *b, const gadr &a) {
  b->putInt32(a.low);
  b->putInt32(a.high);
}

void readFlashAddressBinary(UTByteBuffer *b, gadr *a) {
  a->low = b->getInt32();
  a->high = b->getInt32();
}

void traceFlashAddressPair(STPLog *log, const gadr &a) { log->printf("%x%x", a.low, a.high); }

void traceFlashString(STPLog *log, const char *text) {
  log->append("\"");
  if (text) log->append(text);
  log->append("\"");
}
