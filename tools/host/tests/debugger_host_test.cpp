// The host's side of the connection against a small stand-in service made
// from the transport alone: the buffer words, the host's negotiation, host
// calls answered inside the notify callback, requests and their replies.
#include <gtest/gtest.h>

#include <string>

#include "host/debugger_host.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_transport.h"

namespace strhost {
namespace {

// One process-wide stand-in: it negotiates, and answers a "probe" request
// by asking the host for the CPU string through one host call.
struct StandIn : ResponseListener {
  STPTransport *transport = nullptr;
  HostCallback drive = nullptr;
  int32_t drive_arg = 0;
  bool negotiated = false;
  std::string host_role;
  // Ids by call name as the host announced them; the probe request takes the id of its host call
  // from here.
  std::map<std::string, int32_t> host_ids;

  // A control message fills host_role and host_ids and sends nothing back; a message of another
  // type is answered under its own serial. The probe path depends on the control message having
  // come first, since it needs host_ids.
  bool handleMessage(STPMessage *m, bool) override {
    if (m->getType() == STP_TYPE_CONTROL) {
      int32_t length = 0;
      const char *role = m->getAsciiWord("name", &length);
      // The word comes with a length, which bounds the copy.
      host_role.assign(role, size_t(length));
      const char *saved = nullptr;
      const int32_t n = m->openAsciiArray(&saved, "msgs");
      for (int32_t i = 0; i < n; ++i) {
        const char *record = nullptr;
        m->openAsciiStructItem(&record);
        const int32_t id = m->getAsciiInt32("id");
        const char *name = m->getAsciiWord("name", &length);
        host_ids[std::string(name, size_t(length))] = id;
        // Closing with the saved pointer matches the open at the top of the loop, before the next
        // record is read.
        m->closeAsciiStruct(record);
      }
      m->closeAsciiArray(saved);
      negotiated = true;
      return true;
    }
    int32_t length = 0;
    const char *name = m->readAsciiWord(&length);
    // Stays in place for a request other than probe, and for a probe whose host call brings no
    // reply.
    std::string answer = "<no reply>";
    if (std::string(name, size_t(length)) == "probe") {
      auto id = host_ids.find("get_cpu_string");
      STPMessage *call = transport->newMessage(2, 1, STP_TYPE_ASCII, id == host_ids.end() ? -1 : id->second,
                                               STP_FLAG_WANTS_REPLY | STP_FLAG_HOLD_TRAFFIC);
      call->putAsciiWord("get_cpu_string");
      call->putAsciiHex64("ti", HOST_TI);
      const int32_t serial = transport->sendMessage(call, nullptr, nullptr);
      delete call;
      // Waits inside the handler, so the host has to answer this nested call before the outer
      // request gets its reply.
      STPMessage *reply = transport->awaitResponse(serial, nullptr, nullptr, nullptr);
      if (reply) {
        char *cpu = reply->getAsciiString("cpu_string");
        answer = cpu ? cpu : "<null>";
        // answer already holds its own copy of the text.
        gen_free(cpu);
        delete reply;
      }
    }
    STPMessage *out = transport->newReply(2, 1, m->getSerial(), 0);
    out->putAsciiString("answer", answer.c_str());
    transport->sendMessage(out, nullptr, nullptr);
    delete out;
    return true;
  }
  const char *getName() override { return "stand-in"; }
  const char *getMessageName(STPMessage *) override { return nullptr; }
};

StandIn g_service;

// The transport is bound to the host's four words for its input, and the addresses of its own four
// are handed back, so each side reads what the other appends. The listeners are added here because
// negotiation follows and needs them to receive the host's control message.
int32_t stand_in_init(const char *name, int32_t *ro, int32_t *len, int32_t *cap, char **buf, HostCallback notify,
                      int32_t notify_arg, int32_t **lro, int32_t **llen, int32_t **lcap, char ***lbuf,
                      HostCallback *input_ready, int32_t *input_arg, HostCallback drive, int32_t drive_arg, char *) {
  if (std::string(name) != "strFlash_so") return -1;
  g_service.transport = new STPTransport(0x8000);
  STPTransport::bindSharedBuffers(g_service.transport, 0, ro, len, cap, buf, notify, notify_arg);
  g_service.transport->getOutputBufferWords(lro, llen, lcap, lbuf);
  g_service.transport->getHostNotifyCallback(input_ready, input_arg);
  // Incoming messages are matched with 1, 2, the reverse of the 2, 1 on messages sent from here.
  g_service.transport->addResponseListener(1, 2, &g_service, STP_TYPE_CONTROL);
  g_service.transport->addResponseListener(1, 2, &g_service, STP_TYPE_ASCII);
  g_service.drive = drive;
  g_service.drive_arg = drive_arg;
  return 1;
}

// Announces one request, probe, with id 0, then services the transport until the host's control
// message has set negotiated. The bound of 100 rounds turns a silent host into a failed
// negotiation instead of an endless loop.
int32_t stand_in_negotiate(int32_t) {
  STPMessage *m = g_service.transport->newMessage(2, 1, STP_TYPE_CONTROL, 1, STP_FLAG_ONE_WAY);
  m->putAsciiWordField("name", "server");
  m->putAsciiString("vstamp", "1");
  m->putAsciiHex32("flags", 0);
  m->beginAsciiArray("tags", 0);
  m->endAsciiArray();
  m->beginAsciiArray("msgs", 1);
  m->beginAsciiStructItem();
  m->putAsciiHex32("id", 0);
  m->putAsciiWordField("name", "probe");
  m->putAsciiHex32("flags", 1);
  m->endAsciiStruct();
  m->endAsciiArray();
  g_service.transport->trySend(m, 1, nullptr);
  delete m;
  for (int i = 0; i < 100 && !g_service.negotiated; ++i) g_service.transport->serviceOnce(0, nullptr);
  return g_service.negotiated;
}

// Reads waiting input, which leads to handleMessage, and calls the host's drive callback just when
// output is pending afterwards.
int32_t stand_in_drive(int32_t) {
  if (g_service.transport->wantsRead()) {
    g_service.transport->handleRead(nullptr);
    if (g_service.transport->hasOutput()) g_service.drive(g_service.drive_arg);
  }
  return 0;
}

void stand_in_shutdown(int32_t) {
  g_service.transport->removeResponseListener(&g_service);
  g_service.transport->release();
  g_service.transport = nullptr;
}

// g_service is shared by the tests, so what an earlier negotiation left has to go. A negotiated
// flag still true would end the loop in stand_in_negotiate before the new host had announced
// itself.
ServiceLibrary stand_in() {
  g_service.negotiated = false;
  g_service.host_ids.clear();
  ServiceLibrary lib;
  lib.initializeService = stand_in_init;
  lib.negotiate = stand_in_negotiate;
  lib.driveIdle = stand_in_drive;
  lib.shutdownService = stand_in_shutdown;
  return lib;
}

std::string answer_of(STPMessage *reply) {
  if (!reply) return "<none>";
  char *s = reply->getAsciiString("answer");
  std::string out = s ? s : "<null>";
  gen_free(s);
  return out;
}

// Both orders of the exchange must lead to the same tables. The probe then nests a host call
// inside a request: the service receives the request, asks the host for the CPU string, and sends
// that string back as the answer.
TEST(DebuggerHost, NegotiatesAndAnswersHostCallsInsideTheNotifyCallback) {
  for (bool before : {false, true}) {
    SCOPED_TRACE(before ? "negotiation queued before" : "negotiation from the notify callback");
    ServiceLibrary lib = stand_in();
    HostTarget target;
    HostOptions options;
    options.negotiate_before = before;
    DebuggerHost host(lib, target, options);
    ASSERT_EQ(host.initialize(), 1);
    ASSERT_TRUE(host.negotiate());
    EXPECT_EQ(g_service.host_role, HOST_ROLE);
    EXPECT_EQ(g_service.host_ids.size(), HOST_CALL_COUNT);
    EXPECT_EQ(g_service.host_ids["bank_clear"], 0);
    EXPECT_EQ(g_service.host_ids["unlock_blocks_enabled"], 53);
    EXPECT_EQ(host.library_ids["probe"], 0);
    std::unique_ptr<STPMessage> reply = host.request("probe");
    EXPECT_EQ(answer_of(reply.get()), "id1812");
    EXPECT_EQ(host.answered, std::vector<std::string>{"get_cpu_string"});
    EXPECT_EQ(host.words().length, 0) << "the service took all the host queued";
    EXPECT_FALSE(host.protocol_error);
  }
}

TEST(DebuggerHost, UnlistedCallsAreLeftOutOfTheNegotiation) {
  ServiceLibrary lib = stand_in();
  HostTarget target;
  HostOptions options;
  options.unlisted = {"get_cpu_string", "target_run"};
  DebuggerHost host(lib, target, options);
  ASSERT_EQ(host.initialize(), 1);
  ASSERT_TRUE(host.negotiate());
  EXPECT_EQ(g_service.host_ids.size(), HOST_CALL_COUNT - 2);
  EXPECT_EQ(g_service.host_ids.count("get_cpu_string"), 0u);
  // Sent anyway (by name, id -1): the host answers it empty and notes it.
  std::unique_ptr<STPMessage> reply = host.request("probe");
  EXPECT_EQ(answer_of(reply.get()), "<null>");
  EXPECT_EQ(host.unlisted_seen, std::vector<std::string>{"get_cpu_string"});
  EXPECT_TRUE(host.answered.empty());
}

TEST(DebuggerHost, DriveIdleRoad) {
  ServiceLibrary lib = stand_in();
  HostTarget target;
  HostOptions options;
  options.negotiate_before = true;
  options.take_in_notify = false;
  DebuggerHost host(lib, target, options);
  ASSERT_EQ(host.initialize(), 1);
  ASSERT_TRUE(host.negotiate());
  const int32_t serial = host.queueRequest("other", FieldWriter());
  // Nothing has run the service yet, so no reply can be there; driveIdle below brings it.
  EXPECT_EQ(host.takeReply(serial), nullptr);
  host.driveIdle();
  EXPECT_EQ(host.drive_calls, 1);
  EXPECT_EQ(answer_of(host.takeReply(serial).get()), "<no reply>");
}

// The host's output words follow the owner's rule: append at offset +
// length, and a replaced buffer starts with the pending bytes.
TEST(DebuggerHost, OutputWordsGrowWithPendingBytesInFront) {
  // The second append must grow the buffer, since 8 + 4 + 12 = 24 is beyond 16. The 4 unread
  // bytes, 9 to 12, move to the front, the new 12 follow from index 4, and length becomes 16.
  HostOutputWords words(16);
  const uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  words.append(a, 12);
  words.read_offset = 8;  // a reader took 8 bytes without zeroing: keep the rest
  words.length = 4;
  words.append(a, 12);
  EXPECT_EQ(words.read_offset, 0);
  EXPECT_EQ(words.length, 16);
  EXPECT_GE(words.capacity, 16);
  EXPECT_EQ(uint8_t(words.buffer[0]), 9);
  EXPECT_EQ(uint8_t(words.buffer[4]), 1);
}

// The library's output is framed whole; a header no receiver accepts is a
// protocol error and drops what was taken.
TEST(DebuggerHost, LibraryOutputIsFramedAndChecked) {
  struct Case {
    std::vector<int32_t> words;
    bool ok;
    size_t packets;
  };
  // Each whole packet takes 44 + 4 = 48 bytes, so 96 bytes give two. In the third case 44 bytes
  // have come of a promised 44 + 8, so the packet waits without an error. The last three fail on
  // their sizes: a header of 30, a body of -4 and a header of 132. The final one has just 16
  // bytes, which shows that a header is judged before its packet is complete.
  const Case cases[] = {
      {{44, 4, 2, 1, 2, 0, 14, 0, 0, 0, 1, 0}, true, 1},
      {{44, 4, 2, 1, 2, 0, 14, 0, 0, 0, 1, 0, 44, 4, 2, 1, 3, 0, 14, 0, 0, 0, 1, 0}, true, 2},
      {{44, 8, 2, 1, 2, 0, 14, 0, 0, 0, 1}, true, 0},  // the body has not come yet
      {{30, 4, 2, 1, 2, 0, 14, 0}, false, 0},
      {{44, -4, 2, 1, 2, 0, 14, 0, 0, 0, 1}, false, 0},
      {{132, 4, 2, 1}, false, 0},
  };
  for (const Case &c : cases) {
    std::vector<int32_t> bytes = c.words;
    char *buffer = reinterpret_cast<char *>(bytes.data());
    int32_t offset = 0, length = int32_t(bytes.size() * 4), capacity = length;
    LibraryWords words{&offset, &length, &capacity, &buffer};
    LibraryInput input;
    std::vector<std::unique_ptr<STPMessage>> out;
    // Framing happens inside the callback, while packet.bytes still points at the taken data.
    const bool ok = input.takeEach(words, [&](const TakenPacket &packet) { out.push_back(input.frame(packet)); });
    EXPECT_EQ(ok, c.ok) << c.words[0];
    EXPECT_EQ(out.size(), c.packets) << c.words[0];
    // Both words are zero after a refused header too, because takeBytes clears them before a
    // header is looked at.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(offset, 0);
  }
}

}  // namespace
}  // namespace strhost
