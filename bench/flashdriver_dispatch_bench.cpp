// The FlashDriver request dispatcher on its own: decoding a request, calling
// its handler and writing the reply, for a small request and for one that
// carries a 2 KB programming buffer. Beside it, the field codec of the most
// frequent host call, target_read: its request written in one append and
// field by field, and its reply read in one pass and through the message's
// readers alone.
#include <benchmark/benchmark.h>

#include <string>

#include "services/flash/flashdriver/flashdriver_fieldwriter.h"
#include "services/flash/flashdriver/tests/idle_flash_server.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// Only the two calls measured here get handlers of their own, and these do next to no work, so the
// time is that of decoding, dispatch and reply.
class QuietServer : public IdleFlashServer {
 public:
  QuietServer() {
    setSendLog(nullptr);
    setReceiveLog(nullptr);
  }
  void msg_program_direct(uint64_t, int32_t, const FlashArray8 *buffer, gadr, bool, FlashEInfo *) override {
    benchmark::DoNotOptimize(buffer->data);
  }
  // The fixed value gives the reply a CRC field to encode.
  void msg_block_crc(uint64_t, int32_t, bool, FlashEInfo *, uint64_t *crc) override { *crc = 0x12345678; }
};

// `id` must belong to the call named by the first word of `request`; the two arrive separately and
// are not compared here.
void dispatch(benchmark::State &state, const std::string &request, int32_t id) {
  QuietServer *server = new QuietServer;
  for (auto _ : state) {
    // Both messages are built anew in each pass, so a pass starts with an unread request and a
    // fresh reply; building and destroying them is part of the measured time.
    STPMessage message(request.c_str(), true);
    STPMessage reply(1, 2, STP_TYPE_REPLY, 0, 1, 0, 0, 0);
    server->handleAsciiMessage(&message, &reply, id);
    benchmark::DoNotOptimize(reply._buffer._start);
  }
  // The rate counts request bytes only, not those of the reply.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size()));
  server->release();
}

void BM_DispatchBlockCrc(benchmark::State &state) {
  dispatch(state, "block_crc bi:0x07ff612340000 block:0x3 einfo_set:0x1 ", FR_block_crc);
}
BENCHMARK(BM_DispatchBlockCrc);

void BM_DispatchProgramDirect2K(benchmark::State &state) {
  std::string request = "program_direct bi:0x07ff612340000 block:0x3 buffer:{ count:0x800 data:(0x800 )[ ";
  // The loop must add as many elements as `count` and the array length announce, 0x800. Element 13
  // becomes "0x3f ", so each takes five characters and the array 10240.
  for (int i = 0; i < 0x800; ++i) request += "0x" + std::to_string(i % 10) + "f ";
  request += " ]  } start_addr:{ 0x008004000  } einfo_set:0x1 ";
  dispatch(state, request, FR_program_direct);
}
BENCHMARK(BM_DispatchProgramDirect2K);

const FlashMessageDesc &kTargetRead = flashdriver_hostcalls[HC_target_read];

void write_target_read(benchmark::State &state, bool gathered) {
  const uint64_t ti = 0x7ff612340000;
  const gadr address{0x80004, 0};
  const uint8_t bits = 32;
  const uint8_t einfo_set = 1;
  // Untyped pointers in the order of `kTargetRead.in`: the descriptor alone tells the writer each
  // value's type, so a changed order or width would go unnoticed by the compiler.
  const void *inputs[] = {&ti, &address, &bits, &einfo_set};
  // The call's name is described as a field too, which lets the gathered write take it together
  // with the four inputs.
  const FlashFieldDesc word(kTargetRead.name, FF_STR);
  for (auto _ : state) {
    STPMessage request(1, 2, STP_TYPE_ASCII, 0, 0, 0, 0, 0);
    if (gathered) {
      flash_fields_write(&request, &word, kTargetRead.in, 4, inputs);
    } else {
      request.putAsciiWord(kTargetRead.name);
      for (int i = 0; i < 4; ++i) flash_field_write(&request, kTargetRead.in[i], inputs[i]);
    }
    benchmark::DoNotOptimize(request._buffer._start);
  }
}

void BM_WriteTargetReadRequest(benchmark::State &state) { write_target_read(state, true); }
BENCHMARK(BM_WriteTargetReadRequest);
void BM_WriteTargetReadRequestFieldByField(benchmark::State &state) { write_target_read(state, false); }
BENCHMARK(BM_WriteTargetReadRequestFieldByField);

void read_target_read(benchmark::State &state, void (*reader)(STPMessage *, const FlashFieldDesc &, void *)) {
  const char *reply = "einfo:{ id:0x0 str:null  } val:0x000000000deadbeef ";
  for (auto _ : state) {
    STPMessage m(reply, true);
    FlashEInfo einfo{0, nullptr};
    uint64_t val = 0;
    // The fields are read in the order they stand in the text, `einfo` before `val`.
    reader(&m, kTargetRead.out[0], &einfo);
    reader(&m, kTargetRead.out[1], &val);
    benchmark::DoNotOptimize(val);
    // Released inside the pass, so nothing a reader stored there piles up over the iterations.
    einfo.release();
  }
}

void BM_ReadTargetReadReply(benchmark::State &state) { read_target_read(state, flash_field_read); }
BENCHMARK(BM_ReadTargetReadReply);
void BM_ReadTargetReadReplyStepwise(benchmark::State &state) { read_target_read(state, flash_field_read_stepwise); }
BENCHMARK(BM_ReadTargetReadReplyStepwise);

}  // namespace
