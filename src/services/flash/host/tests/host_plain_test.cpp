/*
 * Checks the plain host calls against a fake host that records request bodies and answers with
 * scripted ones. Tests script a reply, make a call, then compare the result, the caller's buffers
 * or the error record, and often the exact request text. The calls take no server argument: they
 * find it through currentFlashServer, which the fixture sets before a test and clears after it.
 * Failures are provoked by renegotiating without a call, taking the connection down or clearing
 * that global.
 */
#include "services/flash/host/host_plain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/flash/flashdriver/flashdriver_server.h"
#include "services/flash/flashdriver/tests/flashdriver_fake_host.h"
#include "services/flash/flashdriver/tests/flashdriver_test_server.h"
#include "shared/stp_transport/stp_message.h"

namespace {

using PlainServer = RecordingServerOf<FlashDriver_Server>;

struct PlainHostCalls : ::testing::Test {
  void SetUp() override {
    STPTransport *transport = host.connect();
    server = new PlainServer(transport, 0, 0);
    transport->release();
    server->negotiateLocal(nullptr);
    currentFlashServer = server;
  }
  void TearDown() override {
    // Cleared before the release, so the global never points at a server the fixture has given up.
    currentFlashServer = nullptr;
    server->release();
  }
  // Answers the next calls with this body; answers the last request's body.
  void reply(const char *body) { host.replyBody = body; }
  std::string sent() const { return host.requests.empty() ? "" : host.requests.back().body; }
  // The host's list of what it receives, without the named call.
  void hostLacks(const char *name) {
    // Each entry keeps its table index as id, so leaving one out does not renumber the rest; n
    // counts the entries because the array length is written ahead of them. A name that matches no
    // table entry, as "none" is meant to, offers the full list again.
    std::string msgs;
    int n = 0;
    for (int i = 0; i < HC_COUNT; ++i) {
      if (std::strcmp(flashdriver_hostcalls[i].name, name) == 0) continue;
      msgs += std::string("{ id:") + std::to_string(i) + " name:" + flashdriver_hostcalls[i].name + " flags:0x1 } ";
      ++n;
    }
    std::string body = "name:host vstamp:\"1\" flags:0x0 tags:(0x0 )[ ] msgs:(" + std::to_string(n) + " )[ " + msgs +
                       "] ";
    STPMessage negotiation(body.c_str(), true);
    server->processNegotiate(&negotiation);
  }

  FakeFlashHost host;
  PlainServer *server = nullptr;
};

TEST_F(PlainHostCalls, ErrorRecordFollowsTheCallersWish) {
  reply("einfo:{ id:0x0 str:null  } val:0x0000000ff ");
  EXPECT_EQ(host_target_read(0x12, 0x20000000, 32, nullptr), 0xffu);
  EXPECT_EQ(sent(), "target_read ti:0x000000012 address:{ 0x020000000  } bits:0x20 einfo_set:0x0 ");

  // 300 characters against a 256-byte field: 255 are kept and the last byte is the terminator.
  std::string long_text(300, 'x');
  host.replyBody = "einfo:{ id:0x2 str:\"" + long_text + "\"  } val:0x1 ";
  ErrorInfo error{};
  EXPECT_EQ(host_target_read(0x12, 0x100000000ull, 8, &error), 1u);
  EXPECT_EQ(sent(), "target_read ti:0x000000012 address:{ 0x100000000  } bits:0x8 einfo_set:0x1 ");
  EXPECT_EQ(error.id, 2);
  EXPECT_EQ(std::string(error.text), long_text.substr(0, 255));
}

TEST_F(PlainHostCalls, ArraysAreBoundedByTheReplyAndTheCaller) {
  reply("arch_info:{ count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ]  } ");
  int32_t words[5] = {9, 9, 9, 9, 9};
  host_get_arch_info(1, words, 2);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 2);
  EXPECT_EQ(words[2], 9);  // beyond the caller's count
  host_get_arch_info(1, words, 5);
  EXPECT_EQ(words[2], 3);
  EXPECT_EQ(words[3], 9);  // the host sent three: the caller's own stay
  EXPECT_EQ(words[4], 9);

  // The host's count is reported as it gave it, whatever arrived; only what
  // arrived is copied, and the caller's bytes beyond it stay.
  const struct {
    const char *body;
    int32_t length;
    const char *bytes;
    int32_t copied;
  } blocks[] = {
      {"buffer:{ count:0x2 data:(0x2 )[ 0x11 0x22  ]  } bytes_copied:0x100 ", 4, "\x11\x22\x07\x07", 0x100},
      {"buffer:{ count:0x2 data:(0x2 )[ 0x11 0x22  ]  } bytes_copied:0x2 ", 1, "\x11\x07\x07\x07", 2},
      {"buffer:{ count:0x0 data:(0x0 )[  ]  } bytes_copied:0x0 ", 4, "\x07\x07\x07\x07", 0},
  };
  for (const auto &c : blocks) {
    // Both calls have the same signature and copying rules, so each row runs through both. In the
    // second row two bytes arrive, length 1 lets one in, and the count still says 2.
    for (auto call : {host_get_block_buffer, host_get_blank_map}) {
      reply(c.body);
      uint8_t block[4] = {7, 7, 7, 7};
      // Starts at a value no row expects, so a count left unwritten shows up even where 0 is
      // expected.
      int32_t copied = -1;
      call(1, 0, block, c.length, &copied);
      EXPECT_EQ(copied, c.copied) << c.body;
      EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 4), std::string(c.bytes, 4)) << c.body;
    }
  }
  EXPECT_EQ(sent(), "get_blank_map bi:0x000000001 block:0x0 ");
}

TEST_F(PlainHostCalls, ReadArrayCopiesAtMostWhatWasAskedAndReportsShortAnswers) {
  reply("data:{ count:0x4 data:(0x4 )[ 0x1 0x2 0x3 0x4  ]  } einfo:{ id:0x0 str:null  } ");
  uint8_t buffer[4] = {9, 9, 9, 9};
  ErrorInfo error{};
  host_target_readarray8(0x12, 0x8000000, buffer, 3, &error);
  EXPECT_EQ(sent(), "target_readarray8 ti:0x000000012 address:{ 0x008000000  } size:0x3 einfo_set:0x1 ");
  EXPECT_EQ(error.id, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), std::string("\x01\x02\x03\x09", 4));

  reply("data:{ count:0x1 data:(0x1 )[ 0x5  ]  } einfo:{ id:0x0 str:null  } ");
  // The buffer still holds 1 2 3 9 from the call before, so one arriving byte gives 5 2 3 9.
  host_target_readarray8(0x12, 0x8000000, buffer, 4, &error);
  EXPECT_EQ(error.id, HOST_ERR_SHORT_REPLY);
  EXPECT_STREQ(error.text, "the host returned 1 of the 4 bytes asked for");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), std::string("\x05\x02\x03\x09", 4));

  // The host's own error stays what the caller sees.
  reply("data:{ count:0x0 data:(0x0 )[  ]  } einfo:{ id:0x7 str:\"bus error\"  } ");
  // No bytes arrive here either, yet the short-reply id 6 must not replace the host's 7.
  host_target_readarray8(0x12, 0x8000000, buffer, 4, &error);
  EXPECT_EQ(error.id, 7);
  EXPECT_STREQ(error.text, "bus error");
}

TEST_F(PlainHostCalls, ConversionsOfResults) {
  host.replyBody = "cpu_string:\"" + std::string(100, 'c') + "\" ";
  char cpu[64];
  host_get_cpu_string(1, cpu, sizeof cpu);
  EXPECT_EQ(std::string(cpu), std::string(63, 'c'));

  reply("page_bytes:0x12345 ");
  // Cut to 16 bits: 0x12345 gives 0x2345.
  EXPECT_EQ(host_get_page_bytes(1, 0), 0x2345);
  reply("setup:0x2 ");
  // A nonzero answer is turned into 1, so the host's 2 does not reach the caller.
  EXPECT_EQ(host_is_bank_setup(1), 1);

  // The first answer has its upper half set and is taken. The second is not sign-extended, and in
  // the third the argument is already 2^32, so the argument stays.
  struct Pad {
    uint64_t argument;
    const char *answer;
    uint64_t result;
  } pads[] = {
      {0x80000000, "address:{ 0xffffffff80000000  } ", 0xffffffff80000000ull},
      {0x80000000, "address:{ 0x080000000  } ", 0x80000000},
      {0x100000000ull, "address:{ 0xffffffff80000000  } ", 0x100000000ull},
  };
  for (const Pad &p : pads) {
    reply(p.answer);
    EXPECT_EQ(host_target_pad_addr32(1, p.argument), p.result) << p.answer;
  }
  // The request carries just the low 32 bits, which are 0 for the last argument 0x100000000.
  EXPECT_EQ(sent(), "target_pad_addr32 ti:0x000000001 addr32:0x0 ");

  reply("base_address:{ 0x008000000  } ");
  EXPECT_EQ(host_get_base_address(1), 0x8000000u);
}

TEST_F(PlainHostCalls, OutputCalls) {
  reply("");
  host_print("hello");
  EXPECT_EQ(sent(), "print_string ti:0x000000000 bank:0xffffffff str:\"hello\" error:0x0 verbose_only:0x0 ");
  host_print_for_target(5, 1, "bad", 1);
  EXPECT_EQ(sent(), "print_string ti:0x000000005 bank:0xffffffff str:\"bad\" error:0x1 verbose_only:0x1 ");
  host_set_status_message(nullptr);
  EXPECT_EQ(sent(), "set_status_message status:null ");

  // Halfwords travel as signed values: 0xffff is -1 and appears widened as 0xffffffff, while 1 is
  // unchanged.
  const uint16_t halves[] = {0xffff, 1};
  host_target_writearray16(1, 0x20000000, halves, 2, 1, 0, nullptr);
  EXPECT_EQ(sent(),
            "target_writearray16 ti:0x000000001 address:{ 0x020000000  } data:{ count:0x2 data:(0x2 )[ 0xffffffff 0x1  "
            "]  } instructions:0x1 blockwrite:0x0 einfo_set:0x0 ");

  PlainAgentDescriptor agent{0x20000000, 0x200000fe, 0x100, 0x20001000, 0x40, 8, 4, 20000};
  reply("einfo:{ id:0xffffffff str:\"stalled\"  } ");
  ErrorInfo error{};
  host_target_run(1, &agent, &error);
  // The id is signed, so 0xffffffff in the reply reads back as -1.
  EXPECT_EQ(error.id, -1);
  EXPECT_STREQ(error.text, "stalled");
  EXPECT_EQ(sent(),
            "target_run ti:0x000000001 agent:{ start_addr:{ 0x020000000  } finish_addr:{ 0x0200000fe  } "
            "agent_size:0x100 safe_begin:{ 0x020001000  } safe_length:0x40 wait_cycle_begin_off:0x8 "
            "wait_cycle_size:0x4 timeout_ms:0x4e20  } einfo_set:0x1 ");
}

TEST_F(PlainHostCalls, CallsTheHostDoesNotTakeFailInTheErrorRecord) {
  hostLacks("target_write");
  ErrorInfo error{};
  host_target_write(1, 0x20000000, 32, 5, &error);
  // The refusal comes before anything is sent, and id 8 is the code of the failed call's status
  // record.
  EXPECT_TRUE(host.requests.empty());
  EXPECT_EQ(error.id, 8);
  EXPECT_STREQ(error.text, "[send]: sending a message the other side does not support");

  hostLacks("svc_flash_version");
  // Here a missing call is not an error: the version falls back to 1. Once the full list is
  // offered again, the host's 3 is returned.
  EXPECT_EQ(host_svc_flash_version(), 1);
  reply("version:0x3 ");
  hostLacks("none");
  EXPECT_EQ(host_svc_flash_version(), 3);
}

TEST_F(PlainHostCalls, UnansweredCallsLeaveTheirPresets) {
  server->markConnectionDown();
  ErrorInfo error{};
  uint8_t buffer[2] = {9, 9};
  EXPECT_EQ(host_get_base_address(1), ~uint64_t(0));
  EXPECT_EQ(host_f2_block_address(1, 0), ~uint64_t(0));
  // Unanswered, this does not fall back on its argument 0x1000 but gives all ones like the other
  // addresses.
  EXPECT_EQ(host_target_pad_addr32(1, 0x1000), ~uint64_t(0));
  EXPECT_EQ(host_get_device_bits(1), 0);
  host_target_readarray8(1, 0, buffer, 2, &error);
  EXPECT_EQ(error.id, 1);
  EXPECT_STREQ(error.text, "[send]: virtual connection is down");
  EXPECT_EQ(buffer[0], 9);  // nothing arrived, nothing copied
  EXPECT_EQ(buffer[1], 9);
  EXPECT_TRUE(host.requests.empty());

  // With no server the error is id 3 instead of the connection's 1. The fixture keeps its own
  // pointer, so TearDown can still release the server.
  currentFlashServer = nullptr;
  EXPECT_EQ(host_target_read(1, 0, 8, &error), 0u);
  EXPECT_EQ(error.id, HOST_ERR_NO_SERVER);
  // Filled first, so the empty result proves that the call wrote the terminator.
  char cpu[8] = "x";
  host_get_cpu_string(1, cpu, sizeof cpu);
  EXPECT_STREQ(cpu, "");
}

}  // namespace
