// Bytes from a peer on the received-packet road: fed to a transport, which
// frames them (in two pieces, so that partial packets wait) and hands each
// packet to a listener that runs every ASCII and tagged reader over it. The
// same readers also run over each packet framed directly and over the whole
// input read as one body.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_bmsg.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxElements = 64;
constexpr int kTags = 8;
const char *const kNames[] = {"", "a", "bi", "count", "data", "einfo", "id", "str", "__ret", "__action", "name"};

void read_ascii_level(STPMessage &m, int depth);

void read_ascii_value(STPMessage &m, const char *value, int depth) {
  if (!value || depth > kMaxDepth) return;
  const char *saved;
  if (*value == '{') {
    m.openAsciiStructItem(&saved);
    read_ascii_level(m, depth + 1);
    m.closeAsciiStruct(saved);
  } else if (*value == '(' || *value == '[') {
    int32_t count = m.openAsciiArrayItem(&saved);
    for (int32_t i = 0; i < count && i < kMaxElements; ++i) {
      switch (i % 4) {
        case 0: m.parseAsciiInt32(); break;
        case 1: gen_free_hook(m.parseAsciiString()); break;
        case 2: m.parseAsciiInt64(); break;
        default: {
          int32_t n;
          m.readAsciiQuoted(&n);
        }
      }
    }
    while (const char *item = m.nextAsciiItem()) read_ascii_value(m, item, depth + 1);
    m.closeAsciiArray(saved);
  } else {
    gen_free_hook(m.parseAsciiString());
    m.parseAsciiInt64();
  }
}

void read_ascii_level(STPMessage &m, int depth) {
  for (const char *name : kNames) {
    int32_t n;
    switch (depth % 3) {
      case 0: m.getAsciiInt32(name); break;
      case 1: gen_free_hook(m.getAsciiString(name)); break;
      default: m.getAsciiQuoted(name, &n);
    }
    const char *saved;
    m.openAsciiStruct(&saved, name);
    m.getAsciiWord("id", &n);
    m.closeAsciiStruct(saved);
    int32_t count = m.openAsciiArray(&saved, name);
    for (int32_t i = 0; i < count && i < kMaxElements; ++i) m.parseAsciiInt32();
    m.closeAsciiArray(saved);
  }
  const char *field_name;
  while (const char *value = m.nextAsciiField(&field_name)) read_ascii_value(m, value, depth + 1);
}

void read_tagged_level(STPMessage &m, int depth) {
  for (int32_t tag = -1; tag < kTags; ++tag) {
    m.getTaggedInt8(tag);
    m.getTaggedInt16(tag);
    m.getTaggedInt32(tag);
    m.getTaggedInt64(tag);
    m.getTaggedFloat(tag);
    m.getTaggedDouble(tag);
    gen_free_hook(m.getTaggedString(tag));
    m.getTaggedStringInPlace(tag);
    uint32_t values[4];
    m.getTaggedArray(tag, values, 4, 4);
    int32_t count;
    gen_free_hook(m.getTaggedCountedArray(tag, &count, 8));
    gen_free_hook(m.getTaggedCountedArray(tag, &count, 2));
    if (depth < kMaxDepth) {
      // Only levels that hold something are entered, so the walk stays in
      // proportion to the body.
      uint64_t saved;
      m.openTaggedStruct(&saved, tag);
      if (m._windowStart < m._windowEnd) read_tagged_level(m, depth + 1);
      m.closeTaggedStruct(saved);
      m.openTaggedItem(&saved);
      if (m._windowStart < m._windowEnd) read_tagged_level(m, depth + 1);
      m.closeTaggedArray(saved);
    }
  }
}

void read_packet(const uint8_t *bytes, int32_t header_length, int32_t body_length) {
  {
    STPMessage m(bytes, header_length, body_length);
    int32_t n;
    m.peekAsciiName(&n);
    m.readAsciiWord(&n);
    read_ascii_level(m, 0);
  }
  {
    STPMessage m(bytes, header_length, body_length);
    read_tagged_level(m, 0);
  }
}

void read_message(STPMessage &m) {
  int32_t n;
  m.peekAsciiName(&n);
  m.readAsciiWord(&n);
  read_ascii_level(m, 0);
  // The tagged readers start from the window the message was received with.
  m._buffer.setReadOffset(m.getBodyStart());
  read_tagged_level(m, 0);
}

// Reads every packet of the route numbers the seeds use; packets for other
// routes wait in the transport's unsolicited list until it goes.
class ReadingListener : public ResponseListener {
 public:
  bool handleMessage(STPMessage *message, bool) override {
    read_message(*message);
    return true;
  }
  const char *getName() override { return "fuzz"; }
  const char *getMessageName(STPMessage *) override { return "fuzz"; }
};

constexpr int32_t kTypes[] = {STP_TYPE_REPLY, STP_TYPE_CONTROL, STP_TYPE_COMMAND, STP_TYPE_ASCII, STP_TYPE_BINARY};

void feed_transport(const uint8_t *data, size_t size) {
  ReadingListener listener;
  STPTransport *transport = new STPTransport(0x8000);
  for (int32_t type : kTypes) transport->addResponseListener(2, 1, &listener, type);
  feed_in_two_pieces(transport, data, size);
  transport->removeResponseListener(&listener);
  transport->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;  // warnings about a peer's body are expected here
  if (size > (1u << 20)) return 0;

  feed_transport(data, size);

  // Framing as the transport does it: valid headers one after the other.
  for_each_whole_packet(data, size, read_packet);

  // The whole input as the body behind a bare 32-byte header.
  uint8_t *packet = static_cast<uint8_t *>(gen_alloc_hook(size + 32, 1));
  const int32_t header[8] = {32, static_cast<int32_t>(size), 1, 2, 3, 0, STP_TYPE_ASCII, -1};
  std::memcpy(packet, header, sizeof header);
  if (size) std::memcpy(packet + 32, data, size);
  read_packet(packet, 32, static_cast<int32_t>(size));
  gen_free_hook(packet);
  return 0;
}
