// Encoding and decoding one typical message in the byte buffer: the eleven
// header words, then a body of a string, a few 32- and 64-bit fields and a
// counted array of data bytes, with the format flag set as on the wire.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_bytebuffer.h"

namespace {

constexpr int kHeaderWords = 11;
constexpr int kPayload = 256;

void put_message(UTByteBuffer &b, const uint8_t *payload) {
  for (int i = 0; i < kHeaderWords; ++i) b.putInt32(0);
  b._tagged_format = 1;
  b.putString("block_crc");
  b.putInt64(0x0000000100002000ull);
  b.putInt32(3);
  b.putInt32(0x08000000);
  b.putInt64(0x20000);
  b.putInt8(1);
  b.putInt16(0x1234);
  b.putCountedArray(payload, kPayload, 1);
  int at = 0;
  b._tagged_format = 0;
  for (int i = 0; i < kHeaderWords; ++i) b.putInt32At(at, static_cast<uint32_t>(i));
}

void BM_PutMessage(benchmark::State &state) {
  uint8_t payload[kPayload] = {};
  for (auto _ : state) {
    UTByteBuffer b(128);
    put_message(b, payload);
    benchmark::DoNotOptimize(b._end);
  }
  state.SetBytesProcessed(state.iterations() * (kHeaderWords * 4 + 48 + kPayload));
}
BENCHMARK(BM_PutMessage);

void BM_GetMessage(benchmark::State &state) {
  uint8_t payload[kPayload] = {};
  UTByteBuffer w(128);
  put_message(w, payload);
  UTByteBuffer r(w._start, w.dataLength());
  for (auto _ : state) {
    r.setReadOffset(0);
    r._tagged_format = 0;
    uint32_t sum = 0;
    for (int i = 0; i < kHeaderWords; ++i) sum += r.getInt32();
    r._tagged_format = 1;
    const char *name = r.getStringInPlace();
    uint64_t a = r.getInt64();
    sum += r.getInt32() + r.getInt32();
    uint64_t b = r.getInt64();
    sum += r.getInt8() + r.getInt16();
    int count = 0;
    void *data = r.getCountedArray(count, 1);
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(sum + a + b + count);
    gen_free_hook(data);
  }
  state.SetBytesProcessed(state.iterations() * r.dataLength());
}
BENCHMARK(BM_GetMessage);

}  // namespace
