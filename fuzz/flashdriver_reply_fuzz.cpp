// Host-call replies (and request bodies) on the FlashDriver field readers:
// each input is read field by field as one row of the group, once by
// flash_field_read, which takes fields in our writers' form in one pass, and
// once by the message's readers alone. Both must read the same values and
// leave the message at the same positions; a difference aborts. The decoded
// strings and arrays go back to the allocator, so a read past the text or a
// double free shows under the sanitizers.
//
// Input: the first byte picks the row (host-call replies, then requests);
// the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "services/flash/flashdriver/flashdriver_tables.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"

namespace {

struct Read {
  FlashFieldValue value;
  long cursor;
  long next;
};

bool same_text(const char *a, const char *b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); }

template <typename Element>
bool same_array(const FlashArrayOf<Element> &a, const FlashArrayOf<Element> &b) {
  if (a.count != b.count || !a.data != !b.data) return false;
  return !a.data || std::memcmp(a.data, b.data, size_t(a.count) * sizeof(Element)) == 0;
}

bool same(const FlashFieldDesc &f, const FlashFieldValue &a, const FlashFieldValue &b) {
  switch (f.kind) {
    case FF_U64:
      return a.u64 == b.u64;
    case FF_I32:
      return a.i32 == b.i32;
    case FF_U8:
    case FF_FLAG:
      return a.u8 == b.u8;
    case FF_U16:
      return a.u16 == b.u16;
    case FF_STR:
      return same_text(a.str, b.str);
    case FF_ADDR:
      return a.addr.low == b.addr.low && a.addr.high == b.addr.high;
    case FF_ARR8:
      return same_array(a.a8, b.a8);
    case FF_ARR16:
      return same_array(a.a16, b.a16);
    case FF_ARR32:
      return same_array(a.a32, b.a32);
    case FF_EINFO:
      return a.einfo.id == b.einfo.id && same_text(a.einfo.str, b.einfo.str);
    case FF_AGENT:
      return std::memcmp(&a.agent, &b.agent, sizeof a.agent) == 0;
  }
  return false;
}

Read read_one(STPMessage *m, const FlashFieldDesc &f, void (*reader)(STPMessage *, const FlashFieldDesc &, void *)) {
  Read r;
  std::memset(&r.value, 0, sizeof r.value);
  reader(m, f, &r.value);
  r.cursor = long(m->getAsciiCursor() - m->getBody());
  r.next = long(m->_nextField - m->getBody());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;  // warnings about a peer's fields are expected here
  if (size == 0) return 0;
  const int row = data[0] % (HC_COUNT + FR_COUNT);
  const FlashMessageDesc &d = row < HC_COUNT ? flashdriver_hostcalls[row] : flashdriver_requests[row - HC_COUNT];
  const FlashFieldDesc *fields = row < HC_COUNT ? d.out : d.in;
  const int count = row < HC_COUNT ? d.outCount() : d.inCount();
  const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);

  STPMessage quick(body.c_str(), true);
  STPMessage stepwise(body.c_str(), true);
  for (int i = 0; i < count; ++i) {
    Read a = read_one(&quick, fields[i], flash_field_read);
    Read b = read_one(&stepwise, fields[i], flash_field_read_stepwise);
    if (!same(fields[i], a.value, b.value) || a.cursor != b.cursor || a.next != b.next) std::abort();
    flash_field_release(fields[i], &a.value);
    flash_field_release(fields[i], &b.value);
  }
  return 0;
}
