/*
 * Feeds requests to a recording flash server and compares what comes out: the call the handler
 * recorded, the reply body, and the RECV and REPLY log texts. Most tests go through the fixture's
 * handle(), which passes a request text straight to handleAsciiMessage and clears the earlier
 * results first, so the checks after it concern that one request. The last test sends a framed
 * packet through a transport bound to a fake host, which covers framing and the way back as well.
 * Another test checks the group's identity and its message tables.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/flash/flashdriver/flashdriver_server_impl.h"
#include "services/flash/flashdriver/tests/flashdriver_fake_host.h"
#include "services/flash/flashdriver/tests/flashdriver_test_server.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// Takes the length from the buffer, as everything past the start of the body, instead of looking
// for a terminating null. Stray bytes at the end of a body therefore make a comparison fail.
std::string body_of(STPMessage &m) {
  return std::string(m.getBody(), size_t(m._buffer.dataLength() - m.getBodyStart()));
}

// Each test gets its own server, with one log receiving both the RECV and the REPLY texts. The
// server is given the address of that log, so it is released in TearDown, while the fixture's
// members still exist.
struct Dispatch : ::testing::Test {
  void SetUp() override {
    server = new RecordingFlashServer;
    server->setLog(&log);
  }
  void TearDown() override { server->release(); }

  // Hands one request body to the dispatcher; answers the reply's body.
  std::string handle(const char *request, int32_t id, bool with_reply = true) {
    // A message built from a text has no id chosen here, which is why the id is passed to the
    // dispatcher separately. That lets one text be tried both by id and by name.
    STPMessage message(request, true);
    STPMessage reply(1, 2, STP_TYPE_REPLY, 0, 7, 0, 0, 0);
    // An ignored request writes neither a call nor a log text. Without these two lines the results
    // of the previous request would remain and look like its own.
    server->call.clear();
    log.texts.clear();
    // When the dispatcher gets a null reply, the local reply stays as constructed, and handle()
    // returns its empty body.
    server->handleAsciiMessage(&message, with_reply ? &reply : nullptr, id);
    return body_of(reply);
  }

  CapturingLog log;
  RecordingFlashServer *server = nullptr;
};

// Each row holds one request and the four texts it must lead to. The recorded call shows the
// decoded arguments, so a decoding error can be told apart from an error in the reply or the
// trace.
TEST_F(Dispatch, EveryRequestDecodedHandledAnsweredAndTraced) {
  // The expected call prints bi and addresses in hex but sizes in decimal: bi:0x12 becomes bi=12,
  // while page_bytes:0x100 becomes 256. Flags are reduced to 0 or 1, so einfo_set:0x5 arrives as
  // 1. Elements of arch_info are signed, so 0xffffffff arrives as -1. A null string such as
  // sitedir:null reaches the handler as a null pointer, yet is traced as an empty string. The
  // block_erase_done row shows that einfo is sent back even when einfo_set is 0.
  struct Case {
    FlashRequestId id;
    const char *request;
    const char *call;
    const char *reply;
    const char *recv;
    const char *sent;
  } cases[] = {
      {FR_asynchronous_erase, "asynchronous_erase bi:0x000000012 ", "asynchronous_erase bi=12", "async:0x0 ",
       "RECV: asynchronous_erase: bi:0x12\n", "REPLY: asynchronous_erase: async:0x0\n"},
      {FR_blank_map, "blank_map bi:0x1 block:0x2 page_bytes:0x100 map_bytes:0x20 einfo_set:0x5 ",
       "blank_map bi=1 block=2 page_bytes=256 map_bytes=32 einfo_set=1",
       "map:{ count:0x0 data:(0x0 )[  ]  } einfo:{ id:0x0 str:null  } ",
       "RECV: blank_map: bi:0x1, block:0x2, page_bytes:0x100, map_bytes:0x20, einfo_set:0x1\n",
       "REPLY: blank_map: map:{count:0x0 data:}, einfo:{id:0x0 str:\"\"}\n"},
      {FR_block_crc, "block_crc bi:0x1 block:0x3 einfo_set:0x1 ", "block_crc bi=1 block=3 einfo_set=1",
       "einfo:{ id:0x0 str:null  } crc:0x000001234 ", "RECV: block_crc: bi:0x1, block:0x3, einfo_set:0x1\n",
       "REPLY: block_crc: einfo:{id:0x0 str:\"\"}, crc:0x1234\n"},
      {FR_block_erase_done, "block_erase_done bi:0x1 block:0x0 einfo_set:0x0 ",
       "block_erase_done bi=1 block=0 einfo_set=0", "einfo:{ id:0x5 str:\"Unimplemented driver function\"  } done:0x0 ",
       "RECV: block_erase_done: bi:0x1, block:0x0, einfo_set:0x0\n",
       "REPLY: block_erase_done: einfo:{id:0x5 str:\"Unimplemented driver function\"}, done:0x0\n"},
      {FR_block_erased, "block_erased bi:0x1 block:0x4 einfo_set:0x1 ", "block_erased bi=1 block=4 einfo_set=1",
       "einfo:{ id:0x0 str:null  } erased:0x1 ", "RECV: block_erased: bi:0x1, block:0x4, einfo_set:0x1\n",
       "REPLY: block_erased: einfo:{id:0x0 str:\"\"}, erased:0x1\n"},
      {FR_copy_to_flash,
       "copy_to_flash bi:0x1 block:0x1 buf_start_addr:{ 0x020000000  } buf_end_addr:{ 0x020000100  } "
       "flash_start_addr:{ 0x008000000  } einfo_set:0x1 ",
       "copy_to_flash bi=1 block=1 20000000 20000100 8000000 einfo_set=1", "einfo:{ id:0x0 str:null  } ",
       "RECV: copy_to_flash: bi:0x1, block:0x1, buf_start_addr:0000000020000000, buf_end_addr:0000000020000100, "
       "flash_start_addr:0000000008000000, einfo_set:0x1\n",
       "REPLY: copy_to_flash: einfo:{id:0x0 str:\"\"}\n"},
      {FR_detect, "detect base:{ 0x008000000  } bi:0x1 option:\"fast\" ", "detect base=0:8000000 bi=1 option=fast",
       "detected:0x1 algorithms_selected:0x0 geometry_selected:0x1 ",
       "RECV: detect: base:0000000008000000, bi:0x1, option:\"fast\"\n",
       "REPLY: detect: detected:0x1, algorithms_selected:0x0, geometry_selected:0x1\n"},
      {FR_driver_valid, "driver_valid bi:0x1 arch_info:{ count:0x2 data:(0x2 )[ 0x7 0xffffffff  ]  } ",
       "driver_valid bi=1 arch_info=2:7;-1;", "valid:0x1 err_msg:\"fine\" ",
       "RECV: driver_valid: bi:0x1, arch_info:{count:0x2 data:0x7, 0xffffffff, }\n",
       "REPLY: driver_valid: valid:0x1, err_msg:\"fine\"\n"},
      {FR_driver_version, "driver_version bi:0x1 size:0x40 einfo_set:0x1 ", "driver_version bi=1 size=64 einfo_set=1",
       "str:\"v1\" einfo:{ id:0x0 str:null  } ", "RECV: driver_version: bi:0x1, size:0x40, einfo_set:0x1\n",
       "REPLY: driver_version: str:\"v1\", einfo:{id:0x0 str:\"\"}\n"},
      {FR_find_chip_in_db,
       "find_chip_in_db ti:0x2 bank:0x0 algorithms_in:0x1 geometry_in:0x0 userdir:\"/u\" sitedir:null "
       "sitedefaultdir:\"/d\" ",
       "find_chip_in_db ti=2 bank=0 in=1,0 dirs=/u,(null),/d",
       "device_detected:0x0 algorithms_selected:0x0 geometry_selected:0x0 ",
       "RECV: find_chip_in_db: ti:0x2, bank:0x0, algorithms_in:0x1, geometry_in:0x0, userdir:\"/u\", sitedir:\"\", "
       "sitedefaultdir:\"/d\"\n",
       "REPLY: find_chip_in_db: device_detected:0x0, algorithms_selected:0x0, geometry_selected:0x0\n"},
      {FR_get_agent_size, "get_agent_size bi:0x1 ", "get_agent_size bi=1", "size:0x400 ",
       "RECV: get_agent_size: bi:0x1\n", "REPLY: get_agent_size: size:0x400\n"},
      {FR_get_detect_rank, "get_detect_rank ", "get_detect_rank", "rank:0x3 ", "RECV: get_detect_rank: \n",
       "REPLY: get_detect_rank: rank:0x3\n"},
      {FR_get_flash_type, "get_flash_type bi:0x1 ", "get_flash_type bi=1", "ftype:0x2 ",
       "RECV: get_flash_type: bi:0x1\n", "REPLY: get_flash_type: ftype:0x2\n"},
      {FR_program_direct,
       "program_direct bi:0x1 block:0x2 buffer:{ count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ]  } "
       "start_addr:{ 0x008000000  } einfo_set:0x1 ",
       "program_direct bi=1 block=2 buffer=3: 1 2 3 start=8000000 einfo_set=1", "einfo:{ id:0x0 str:null  } ",
       "RECV: program_direct: bi:0x1, block:0x2, buffer:{count:0x3 data:0x1, 0x2, 0x3, }, "
       "start_addr:0000000008000000, einfo_set:0x1\n",
       "REPLY: program_direct: einfo:{id:0x0 str:\"\"}\n"},
      {FR_read_array, "read_array bi:0x1 address:{ 0x008000000  } size:0x2 einfo_set:0x1 ",
       "read_array bi=1 address=8000000 size=2 einfo_set=1",
       "data:{ count:0x2 data:(0x2 )[ 0xaa 0x55  ]  } einfo:{ id:0x0 str:null  } ",
       "RECV: read_array: bi:0x1, address:0000000008000000, size:0x2, einfo_set:0x1\n",
       "REPLY: read_array: data:{count:0x2 data:0xaa, 0x55, }, einfo:{id:0x0 str:\"\"}\n"},
      {FR_reset, "reset bi:0x1 block:0x0 einfo_set:0x1 ", "reset bi=1 block=0 einfo_set=1",
       "einfo:{ id:0x0 str:null  } ", "RECV: reset: bi:0x1, block:0x0, einfo_set:0x1\n",
       "REPLY: reset: einfo:{id:0x0 str:\"\"}\n"},
      {FR_start_block_erase, "start_block_erase bi:0x1 block:0x7 einfo_set:0x1 ",
       "start_block_erase bi=1 block=7 einfo_set=1", "einfo:{ id:0x2 str:\"locked\"  } ",
       "RECV: start_block_erase: bi:0x1, block:0x7, einfo_set:0x1\n",
       "REPLY: start_block_erase: einfo:{id:0x2 str:\"locked\"}\n"},
      {FR_verify, "verify bi:0x1 block:0x2 buffer:{ count:0x0 data:(0x0 )[  ]  } einfo_set:0x1 ",
       "verify bi=1 block=2 buffer=0:null einfo_set=1", "einfo:{ id:0x0 str:null  } good:0x1 ",
       "RECV: verify: bi:0x1, block:0x2, buffer:{count:0x0 data:}, einfo_set:0x1\n",
       "REPLY: verify: einfo:{id:0x0 str:\"\"}, good:0x1\n"},
  };
  // A request id added without a row here fails this check. Only the counts are compared, so the
  // rows must stay distinct for the table to cover the whole range of ids.
  ASSERT_EQ(sizeof cases / sizeof cases[0], size_t(FR_COUNT));
  for (const Case &c : cases) {
    // By the header id, and by the name when the packet carried id -1.
    for (int32_t id : {int32_t(c.id), -1}) {
      // This call has to come first, because the checks below read the recorded call and the log
      // texts it leaves behind.
      EXPECT_EQ(handle(c.request, id), c.reply) << c.request;
      EXPECT_EQ(server->call, c.call) << c.request;
      // Stops the test unless there are exactly two texts, since both are indexed next. The
      // request is traced before the reply.
      ASSERT_EQ(log.texts.size(), 2u) << c.request;
      EXPECT_EQ(log.texts[0], c.recv);
      EXPECT_EQ(log.texts[1], c.sent);
    }
  }
}

TEST_F(Dispatch, UnknownRequestsAreIgnored) {
  // The three ids reach the unknown case differently. With -1 only the name is left to search for,
  // and it is in no table. The valid ids run from 0 to 17, so 18 is the first one past the end,
  // and 1000 lies far beyond it.
  for (int32_t id : {-1, 18, 1000}) {
    EXPECT_EQ(handle("no_such_request bi:0x1 ", id), "") << id;
    EXPECT_EQ(server->call, "");
    EXPECT_TRUE(log.texts.empty());
  }
}

TEST_F(Dispatch, WithoutReplyTheHandlerStillRunsAndItsOutputsAreFreed) {
  EXPECT_EQ(handle("driver_valid bi:0x1 ", FR_driver_valid, false), "");
  EXPECT_EQ(server->call, "driver_valid bi=1 arch_info=0:");
  // Only the RECV text is logged: with no reply to fill, there is no REPLY text. The request left
  // out arch_info, which is decoded as an array with count 0 and does not stop the call.
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0], "RECV: driver_valid: bi:0x1, arch_info:{count:0x0 data:}\n");
  // read_array's element storage and err_msg above go back to the heap (the
  // leak checker of the sanitizer build watches this).
  handle("read_array bi:0x1 ", FR_read_array, false);
  // The address, size and einfo_set fields are absent from the request and reach the handler as 0.
  EXPECT_EQ(server->call, "read_array bi=1 address=0 size=0 einfo_set=0");
}

TEST_F(Dispatch, MissingFieldsReadAsEmptyValues) {
  EXPECT_EQ(handle("detect bi:0x1 ", FR_detect), "detected:0x1 algorithms_selected:0x0 geometry_selected:0x1 ");
  // The trace shows a null string and an empty one alike, as two quotes. The recorded call is what
  // proves that a missing option arrives as a null pointer.
  EXPECT_EQ(server->call, "detect base=0:0 bi=1 option=(null)");
  EXPECT_EQ(log.texts[0], "RECV: detect: base:0000000000000000, bi:0x1, option:\"\"\n");
}

TEST_F(Dispatch, NoLogsNoTexts) {
  // SetUp installed one log for both directions, so each direction has to be switched off. The
  // reply must come out the same as in the traced run.
  server->setSendLog(nullptr);
  server->setReceiveLog(nullptr);
  EXPECT_EQ(handle("block_crc bi:0x1 block:0x3 einfo_set:0x1 ", FR_block_crc),
            "einfo:{ id:0x0 str:null  } crc:0x000001234 ");
  EXPECT_TRUE(log.texts.empty());
}

TEST_F(Dispatch, GroupIdentityAndTables) {
  EXPECT_STREQ(server->getGroupName(), "FlashDriver");
  EXPECT_STREQ(server->getRole(), "server");
  EXPECT_STREQ(server->getVStamp(), "1");
  EXPECT_EQ(server->getFlags(), 0u);
  EXPECT_EQ(server->getDefaultLocalRN(), 2);
  EXPECT_EQ(server->getDefaultRemoteRN(), 1);
  ASSERT_EQ(server->getReceivedCount(), FR_COUNT);
  ASSERT_EQ(server->getSendCount(), HC_COUNT);
  // Row i must carry id i, because the enumerators are used directly as row indexes, as with
  // FR_blank_map below. A row inserted in the wrong place would give later messages the wrong
  // format and name.
  for (int32_t i = 0; i < FR_COUNT; ++i) {
    EXPECT_EQ(server->getReceiveTable()[i].id, i);
    EXPECT_EQ(server->getReceiveTable()[i].flags, 1u);
    EXPECT_EQ(std::string(server->getReceiveStatName(i)),
              std::string("FlashDriver[?,?]::msg_") + flashdriver_requests[i].name);
  }
  for (int32_t i = 0; i < HC_COUNT; ++i) {
    EXPECT_EQ(server->getSendSpec(i)->id, i);
    EXPECT_EQ(server->getSendSpec(i)->flags, 1u);
    EXPECT_STREQ(server->getSendSpec(i)->format, flashdriver_hostcalls[i].format);
    EXPECT_EQ(std::string(server->getSendStatName(i)),
              std::string("FlashDriver[?,?]::send_") + flashdriver_hostcalls[i].name);
  }
  // One format is compared in full, so that a change in its spacing, field order or trailing space
  // is noticed.
  EXPECT_STREQ(server->getReceiveTable()[FR_blank_map].format,
               "bi:%lnum% block:%num% page_bytes:%num% | map:{count:%num% data:*(count)[%num%] } map_bytes:%num% "
               "einfo_set:%num% einfo:{id:%num% str:%str% } ");
}

// The whole road: a packet from the host is framed by the transport, handed
// to the endpoint, dispatched, and its reply goes back to the host.
TEST(DispatchRoad, RequestPacketFromTheHostIsAnswered) {
  // The host is a local declared before the transport exists, so it outlives it. This matters
  // because connect() binds the transport to buffer words that are members of the host.
  FakeFlashHost host;
  STPTransport *transport = host.connect();
  RecordingFlashServer *server = new RecordingFlashServer;
  // The server needs its transport and the local negotiation before the packet is delivered below.
  server->setTransport(transport, 0, 0, 0);
  server->negotiateLocal(nullptr);

  // The id travels in the packet header here, and the flag asks for the reply that the test waits
  // for.
  STPMessage request(1, 2, STP_TYPE_ASCII, FR_block_crc, 0, STP_FLAG_WANTS_REPLY, 0, 0);
  request.putAsciiWord("block_crc");
  request.putAsciiHex64("bi", 1);
  request.putAsciiHex32("block", 3);
  request.putAsciiHex32("einfo_set", 1);
  // The name and all fields must be in the message before it is finalized, and the packet is taken
  // only afterwards.
  request.finalize(41);
  int32_t header_length, body_length;
  const uint8_t *packet = request.getPacket(&header_length, &body_length);
  STPStatus status;
  // The length passed is the room the whole packet takes, the same measure by which the fake host
  // steps from one packet to the next. Handling is finished when this call returns, so the results
  // can be checked without waiting.
  transport->receiveBytes(packet, int32_t(stp_packet_room(header_length, body_length)), &status);

  EXPECT_EQ(server->call, "block_crc bi=1 block=3 einfo_set=1");
  // The fake host stores every packet the server sends under requests, replies included. The
  // server's answer is therefore found there as the only entry.
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].body, "einfo:{ id:0x0 str:null  } crc:0x000001234 ");
  transport->release();
  server->release();
}

}  // namespace
