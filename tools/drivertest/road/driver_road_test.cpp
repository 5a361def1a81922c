// The driver's answers on the whole road: the test host loads the service
// library and sends the requests; detection, erase, programming and CRCs run
// on the simulated part, and their errors arrive in the reply's record.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/debugger_host.h"
#include "services/flash/str/driver_texts.h"
#include "shared/gen_mem.h"

namespace {

using strhost::DebuggerHost;
using strhost::FieldWriter;
using strhost::HostTarget;
using strhost::ServiceLibrary;

constexpr uint64_t kSmallBank = 0x1001;  // 32 KB at 0x80000, 8 KB sectors
constexpr uint64_t kRam = 0x20000000;

struct Answer {
  int32_t id = -100;
  std::string text;
  uint32_t crc = 0;
};

// Sends one request with its fields in their written form and reads the
// record (and the CRC when there is one) from the reply.
Answer ask(DebuggerHost &host, const char *name, const std::string &fields) {
  Answer a;
  std::unique_ptr<STPMessage> reply =
      host.request(name, [fields](STPMessage &m) { m.putAsciiChars(fields.c_str()); });
  if (!reply) return a;
  if (std::string(name) == "block_crc") a.crc = uint32_t(reply->getAsciiInt64("crc"));
  const char *saved = nullptr;
  reply->openAsciiStruct(&saved, "einfo");
  a.id = reply->getAsciiInt32("id");
  char *s = reply->getAsciiString("str");
  a.text = s ? s : "";
  gen_free(s);
  reply->closeAsciiStruct(saved);
  return a;
}

// CRC-32 of count bytes of one value, bit by bit, as the host would check it.
uint32_t crc_of_run(uint32_t count, uint8_t value) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    crc ^= value;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%09llx", static_cast<unsigned long long>(v));
  return text;
}

std::string copy_fields(uint64_t start, uint64_t end, uint64_t flash) {
  return "bi:" + hex(kSmallBank) + " block:0x1 buf_start_addr:{ " + hex(start) + "  } buf_end_addr:{ " + hex(end) +
         "  } flash_start_addr:{ " + hex(flash) + "  } einfo_set:0x1 ";
}

class Road : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef STRFLASH_SO
    std::string error;
    _lib = ServiceLibrary::open(STRFLASH_SO, &error);
#endif
    if (!_lib) GTEST_SKIP() << "no service library";
    ASSERT_TRUE(_target.sim().ready());
    _host = std::make_unique<DebuggerHost>(*_lib, _target);
    ASSERT_EQ(_host->initialize(), 1);
    ASSERT_TRUE(_host->negotiate());
    const std::string fields = "base:{ 0x000080000  } bi:" + hex(kSmallBank) + " option:null ";
    std::unique_ptr<STPMessage> detected =
        _host->request("detect", [fields](STPMessage &m) { m.putAsciiChars(fields.c_str()); });
    ASSERT_TRUE(detected);
    ASSERT_EQ(detected->getAsciiInt32("detected"), 1);
  }
  void TearDown() override {
    if (_host) _host->shutdown();
  }

  ServiceLibrary *_lib = nullptr;
  HostTarget _target;
  std::unique_ptr<DebuggerHost> _host;
};

TEST_F(Road, EraseReadsBackErased) {
  uint8_t *cells = _target.sim().flash().cells(strsim::NONBOOT_BANK);
  for (int i = 0; i < 0x2000; ++i) cells[0x2000 + i] = uint8_t(i);
  Answer erased = ask(*_host, "start_block_erase", "bi:" + hex(kSmallBank) + " block:0x1 einfo_set:0x1 ");
  EXPECT_EQ(erased.id, 0) << erased.text;
  // The checksum right after the erase sees the erased cells, not the status.
  Answer crc = ask(*_host, "block_crc", "bi:" + hex(kSmallBank) + " block:0x1 einfo_set:0x1 ");
  EXPECT_EQ(crc.id, 0) << crc.text;
  EXPECT_EQ(crc.crc, crc_of_run(0x2000, 0xFF));
  EXPECT_EQ(_target.sim().breakpointCount(), 0u);
}

TEST_F(Road, ErrorsArriveInTheRecord) {
  struct Case {
    const char *what;
    const char *request;
    std::string fields;
    bool lock;
    bool stuck;  // the ready bit never comes
    int32_t id;
    std::string text;
  };
  char locked[64];
  std::snprintf(locked, sizeof locked, TEXT_BLOCK_LOCKED, 1);
  char length[160];
  std::snprintf(length, sizeof length, TEXT_COPY_LENGTH, 6LL);
  const Case cases[] = {
      {"erase of a protected sector", "start_block_erase", "bi:" + hex(kSmallBank) + " block:0x1 einfo_set:0x1 ",
       true, false, 2, locked},
      {"buffer of 6 bytes", "copy_to_flash", copy_fields(kRam + 0x1000, kRam + 0x1006, 0x82000), false, false, 1,
       length},
      {"flash that never gets ready", "copy_to_flash", copy_fields(kRam + 0x1000, kRam + 0x1008, 0x82004), false,
       true, -1, "The target agent stalled at flash address 0x00082004"},
      {"buffer in no memory", "copy_to_flash", copy_fields(0x10000000, 0x10000008, 0x82000), false, false, -1,
       TEXT_AGENT_EXCEPTION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    _target.unlock_enabled = !c.lock;
    _target.sim().flash().setSectorLocked(strsim::NONBOOT_BANK, 1, c.lock);
    _target.sim().flash().never_ready = c.stuck;
    Answer a = ask(*_host, c.request, c.fields);
    EXPECT_EQ(a.id, c.id);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(_target.sim().breakpointCount(), 0u);
  }
}

}  // namespace
