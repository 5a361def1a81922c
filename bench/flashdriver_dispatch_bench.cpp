// The FlashDriver request dispatcher on its own: decoding a request, calling
// its handler and writing the reply, for a small request and for one that
// carries a 2 KB programming buffer.
#include <benchmark/benchmark.h>

#include <string>

#include "services/flash/flashdriver/tests/idle_flash_server.h"
#include "shared/stp_transport/stp_message.h"

namespace {

class QuietServer : public IdleFlashServer {
 public:
  QuietServer() {
    setSendLog(nullptr);
    setReceiveLog(nullptr);
  }
  void msg_program_direct(uint64_t, int32_t, const FlashArray8 *buffer, gadr, bool, FlashEInfo *) override {
    benchmark::DoNotOptimize(buffer->data);
  }
  void msg_block_crc(uint64_t, int32_t, bool, FlashEInfo *, uint64_t *crc) override { *crc = 0x12345678; }
};

void dispatch(benchmark::State &state, const std::string &request, int32_t id) {
  QuietServer *server = new QuietServer;
  for (auto _ : state) {
    STPMessage message(request.c_str(), true);
    STPMessage reply(1, 2, STP_TYPE_REPLY, 0, 1, 0, 0, 0);
    server->handleAsciiMessage(&message, &reply, id);
    benchmark::DoNotOptimize(reply._buffer._start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size()));
  server->release();
}

void BM_DispatchBlockCrc(benchmark::State &state) {
  dispatch(state, "block_crc bi:0x07ff612340000 block:0x3 einfo_set:0x1 ", FR_block_crc);
}
BENCHMARK(BM_DispatchBlockCrc);

void BM_DispatchProgramDirect2K(benchmark::State &state) {
  std::string request = "program_direct bi:0x07ff612340000 block:0x3 buffer:{ count:0x800 data:(0x800 )[ ";
  for (int i = 0; i < 0x800; ++i) request += "0x" + std::to_string(i % 10) + "f ";
  request += " ]  } start_addr:{ 0x008004000  } einfo_set:0x1 ";
  dispatch(state, request, FR_program_direct);
}
BENCHMARK(BM_DispatchProgramDirect2K);

}  // namespace
