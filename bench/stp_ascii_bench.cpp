// Encoding and decoding of a typical ASCII request: the name word, a few
// numbers, an error record and an array of bytes with its count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// Sets the count field, the array length and the decoder's buffer size together.
constexpr int kBytes = 64;

// The field order here is what the decoder's in-order variant follows. The count field is written
// but not read back by name; the decoder takes its count from the array itself.
void write_request(STPMessage &m) {
  m.putAsciiWord("program_direct");
  m.putAsciiHex64("bi", 0x00007ff612340000ull);
  m.putAsciiHex64("addr", 0x08004000ull);
  m.putAsciiHex32("count", kBytes);
  m.beginAsciiArray("data", kBytes);
  // Multiplication binds before the mask, so items climb by 7 and wrap within a byte: i = 37 gives
  // 259, stored as 3.
  for (uint32_t i = 0; i < kBytes; ++i) m.putAsciiHex32Item(i * 7 & 0xff);
  m.endAsciiArray();
  m.beginAsciiStruct("einfo");
  m.putAsciiHex32("id", 0);
  m.putAsciiString("str", nullptr);
  m.endAsciiStruct();
  m.putAsciiString("note", "block \"A\"\nready");
}

void BM_EncodeRequest(benchmark::State &state) {
  for (auto _ : state) {
    STPMessage m(2, 1, STP_TYPE_ASCII, -1, 0, 0x41, 1, 1);
    write_request(m);
    m.finalize(2);
    // Keeps the encoded buffer observable, so the encoding work cannot be discarded.
    benchmark::DoNotOptimize(m._buffer._start);
  }
}
BENCHMARK(BM_EncodeRequest);

// The flag is fixed at compile time. True reads the two 64-bit fields where they were written;
// false leaves them until after the last field and asks for them in reverse, so the lookup must go
// back.
template <bool InOrder>
void BM_DecodeRequest(benchmark::State &state) {
  STPMessage out(2, 1, STP_TYPE_ASCII, -1, 0, 0x41, 1, 1);
  write_request(out);
  out.finalize(2);
  int32_t h, b;
  // The packet is fetched once, and out stays in scope for the whole loop that reads from it.
  const uint8_t *packet = out.getPacket(&h, &b);
  uint8_t data[kBytes];
  for (auto _ : state) {
    // A new message per iteration starts reading from the beginning, so its construction is part
    // of the measured cost.
    STPMessage in(packet, h, b);
    int32_t n;
    benchmark::DoNotOptimize(in.readAsciiWord(&n));
    const char *saved;
    if (InOrder) {
      benchmark::DoNotOptimize(in.getAsciiInt64("bi"));
      benchmark::DoNotOptimize(in.getAsciiInt64("addr"));
    }
    int32_t count = in.openAsciiArray(&saved, "data");
    // The count comes from the message, so the second bound keeps writes inside data even if it
    // exceeds 64; a negative count stores nothing.
    for (int32_t i = 0; i < count && i < kBytes; ++i) data[i] = static_cast<uint8_t>(in.parseAsciiInt32());
    in.closeAsciiArray(saved);
    // One saved variable serves both the array and this record because the array is closed before
    // the record opens.
    in.openAsciiStruct(&saved, "einfo");
    benchmark::DoNotOptimize(in.getAsciiInt32("id"));
    // Decoded strings belong to the caller and are released through the hook; this one was written
    // from a null pointer.
    gen_free_hook(in.getAsciiString("str"));
    in.closeAsciiStruct(saved);
    gen_free_hook(in.getAsciiString("note"));
    if (!InOrder) {
      benchmark::DoNotOptimize(in.getAsciiInt64("addr"));
      benchmark::DoNotOptimize(in.getAsciiInt64("bi"));
    }
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_DecodeRequest<true>)->Name("BM_DecodeRequestInOrder");
BENCHMARK(BM_DecodeRequest<false>)->Name("BM_DecodeRequestOutOfOrder");

// A reply of records read in order, as the host-call stubs read them: an
// agent record of address records and numbers, then an error record.
void write_records(STPMessage &m) {
  // The name "size" occurs three times inside this record, once after each address, so only
  // reading in order pairs each size with its address.
  m.beginAsciiStruct("agent");
  for (const char *name : {"start_addr", "finish_addr", "safe_begin"}) {
    m.beginAsciiStruct(name);
    m.putAsciiHex64Item(0x08004000ull);
    m.endAsciiStruct();
    m.putAsciiHex32("size", 0x400);
  }
  m.endAsciiStruct();
  m.beginAsciiStruct("einfo");
  m.putAsciiHex32("id", 0);
  m.putAsciiString("str", nullptr);
  m.endAsciiStruct();
}

void BM_DecodeRecordsInOrder(benchmark::State &state) {
  STPMessage out(2, 1, STP_TYPE_ASCII, -1, 0, 0x41, 1, 1);
  write_records(out);
  out.finalize(2);
  int32_t h, b;
  const uint8_t *packet = out.getPacket(&h, &b);
  STPMessage in(packet, h, b);
  for (auto _ : state) {
    // Points the same message at the packet again, so reading restarts without constructing a new
    // object as the request benchmark does.
    in.reuseForReceived(packet, h, b);
    // The address records open while the agent record is still open, so each level needs its own
    // saved position, and the inner one is closed first.
    const char *agent, *address, *einfo;
    in.openAsciiStruct(&agent, "agent");
    for (const char *name : {"start_addr", "finish_addr", "safe_begin"}) {
      in.openAsciiStruct(&address, name);
      // The address was written as an item without a name, so it is parsed at the current position
      // instead of being looked up.
      benchmark::DoNotOptimize(in.parseAsciiInt64());
      in.closeAsciiStruct(address);
      benchmark::DoNotOptimize(in.getAsciiInt32("size"));
    }
    in.closeAsciiStruct(agent);
    in.openAsciiStruct(&einfo, "einfo");
    benchmark::DoNotOptimize(in.getAsciiInt32("id"));
    gen_free_hook(in.getAsciiString("str"));
    in.closeAsciiStruct(einfo);
  }
}
BENCHMARK(BM_DecodeRecordsInOrder);

}  // namespace
