// A host call's body from the library, read by the test host's in-order
// pass (on the message and where the bytes lie) and by the message's own
// readers: the two must agree on every value and position, whatever the
// bytes. The first byte picks the reads, two bits each; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/host_field_reader.h"
#include "shared/genout.h"

namespace {

using strhost::HostFieldReader;
using strhost::HostFramer;

std::unique_ptr<STPMessage> received(const uint8_t *body, size_t n) {
  std::vector<uint8_t> packet(STP_HEADER_LENGTH, 0);
  packet.insert(packet.end(), body, body + n);
  return std::unique_ptr<STPMessage>(new STPMessage(packet.data(), STP_HEADER_LENGTH, int32_t(n)));
}

struct InPlace {
  const uint8_t *body;
  size_t n;
  std::unique_ptr<STPMessage> framed;
  static STPMessage *frame(void *context) {
    InPlace *self = static_cast<InPlace *>(context);
    self->framed = received(self->body, self->n);
    return self->framed.get();
  }
};

// One read by the fast pass (fast) or the message's readers; the result as
// text so that every kind compares alike.
std::string read(HostFieldReader &r, int kind, bool fast) {
  std::string text;
  std::vector<int32_t> values;
  switch (kind) {
    case 0: return std::to_string(fast ? r.number("bi") : r.numberByLookup("bi"));
    case 1: return std::to_string(fast ? r.recordNumber("address") : r.recordNumberByLookup("address"));
    case 2: return (fast ? r.string("str", 3, &text) : r.stringByLookup("str", &text)) ? "\"" + text : "null";
    default:
      if (fast)
        r.array("data", 4, &values);
      else
        r.arrayByLookup("data", &values);
      for (int32_t v : values) text += std::to_string(v) + ",";
      return text;
  }
}

std::vector<long> offsets(const HostFieldReader &r, const char *body) {
  const strhost::host_scan::Positions at = r.positions();
  return {at.cursor - body, at.next - body, at.end - body};
}

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;  // warnings about a peer's body are expected here
  if (size < 1) return 0;
  const unsigned reads = data[0];
  const uint8_t *body = data + 1;
  const size_t n = size - 1;
  std::unique_ptr<STPMessage> a = received(body, n), b = received(body, n);
  HostFieldReader fast(*a), lookup(*b);
  InPlace in_place{body, n, nullptr};
  const bool readable_in_place = n > 0 && body[n - 1] == 0;
  HostFieldReader where_it_lies(reinterpret_cast<const char *>(body), n, HostFramer{InPlace::frame, &in_place});
  for (int i = 0; i < 4; ++i) {
    const int kind = int(reads >> (2 * i)) & 3;
    const std::string expected = read(lookup, kind, false);
    require(read(fast, kind, true) == expected);
    require(offsets(fast, a->getBody()) == offsets(lookup, b->getBody()));
    if (!readable_in_place) continue;
    require(read(where_it_lies, kind, true) == expected);
    const char *start = in_place.framed ? in_place.framed->getBody() : reinterpret_cast<const char *>(body);
    require(offsets(where_it_lies, start) == offsets(lookup, b->getBody()));
  }
  return 0;
}
