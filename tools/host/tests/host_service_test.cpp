// The flash service library driven end to end through its shared object:
// start-up, negotiation, every request with its answer, the host calls its
// handlers make, the drive road, shut-down and the ids after it, and the
// traffic logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/debugger_host.h"
#include "shared/gen_mem.h"

namespace strhost {
namespace {

#ifdef STRFLASH_SO
// STRFLASH_SO has to be defined by the build as a quoted string, since it is used directly as the
// path.
constexpr const char *kLibraryPath = STRFLASH_SO;
#else
constexpr const char *kLibraryPath = "";
#endif

// The library, or null (and the test skipped) when this build has none with
// the service entry points.
ServiceLibrary *library() {
  // Each test asks for the library itself, and the reason for a failed open goes to stderr, as the
  // skip message does not carry it.
  std::string error;
  ServiceLibrary *lib = *kLibraryPath ? ServiceLibrary::open(kLibraryPath, &error) : nullptr;
  if (!lib) std::fprintf(stderr, "no service library: %s\n", error.c_str());
  return lib;
}

// A macro and not a function, because it declares lib in the test's own scope and GTEST_SKIP has
// to return from the test itself. The closing static_assert only takes the semicolon written after
// the macro.
#define NEED_LIBRARY(lib)                         \
  ServiceLibrary *lib = library();                \
  if (!lib) GTEST_SKIP() << "no service library"; \
  static_assert(true, "")

// Captures its own copy of the text, so the writer stays valid after a temporary argument is gone.
// The text goes into the message as it stands, so callers write it in wire form, with the space
// after each field.
FieldWriter text(const std::string &fields) {
  return [fields](STPMessage &m) { m.putAsciiChars(fields.c_str()); };
}

// The returned characters belong to the caller, so they are copied before gen_free releases them.
// A null pointer becomes <null>, which keeps a missing string apart from an empty one.
std::string str_field(STPMessage &m, const char *name) {
  char *s = m.getAsciiString(name);
  std::string out = s ? s : "<null>";
  gen_free(s);
  return out;
}

// The error record of a reply. The tests take id 0 as success and expect a text that explains any
// other id.
struct Einfo {
  int32_t id;
  std::string str;
};

// The reads of id and str must stay between open and close, and close needs the pointer that open
// stored in saved.
Einfo einfo_field(STPMessage &m) {
  const char *saved = nullptr;
  m.openAsciiStruct(&saved, "einfo");
  Einfo e;
  e.id = m.getAsciiInt32("id");
  e.str = str_field(m, "str");
  m.closeAsciiStruct(saved);
  return e;
}

// Lowest byte first: 2c 00 00 00 gives 44. Each byte is widened to unsigned before its shift,
// since a byte of 0x80 or more moved up by 24 would overflow an int. Offset + 4 must not exceed
// the packet's size; the callers assert the size first.
uint32_t word(const std::vector<uint8_t> &p, size_t offset) {
  return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
         uint32_t(p[offset + 3]) << 24;
}

TEST(HostService, StartsNegotiatesAndShutsDown) {
  NEED_LIBRARY(lib);
  // Runs the whole life of a host twice, once for each setting of negotiate_before, against the
  // same loaded library. The second round also shows that the first left nothing behind, as
  // initialize must give 1 again.
  for (bool before : {false, true}) {
    HostTarget target;
    HostOptions options;
    options.negotiate_before = before;
    DebuggerHost host(*lib, target, options);
    ASSERT_EQ(host.initialize(), 1);
    EXPECT_EQ(lib->negotiate(7), 0) << "an id never handed out";
    ASSERT_TRUE(host.negotiate());
    EXPECT_EQ(host.library_role, "server");
    // Ids count from 0, so 18 requests end at 17. The two names checked below come first and last
    // in alphabetical order and hold the first and the last id.
    EXPECT_EQ(host.library_ids.size(), 18u);
    EXPECT_EQ(host.library_ids["asynchronous_erase"], 0);
    EXPECT_EQ(host.library_ids["verify"], 17);
    EXPECT_FALSE(host.protocol_error);
    host.shutdown();
    // The id was valid a moment ago; after the shut-down both entry points answer 0 for it, as
    // they do for one that was never given out.
    EXPECT_EQ(lib->negotiate(1), 0);
    EXPECT_EQ(lib->driveIdle(1), 0);
  }
}

TEST(HostService, IdsStartAgainAtOneAfterTheLastShutDown) {
  NEED_LIBRARY(lib);
  HostTarget target;
  HostOptions unknown;
  // Differs from the default name, so that creation fails and returns -1 in place of an id.
  unknown.service_name = "strFlash";
  DebuggerHost wrong(*lib, target, unknown);
  EXPECT_EQ(wrong.initialize(), -1);
  // The lifetimes overlap on purpose. Host a takes 1 and b takes 2; a then leaves while b is still
  // up, and c gets 3 and not the freed 1. Only when b and c are gone too does the count start
  // over, so d gets 1.
  auto a = std::make_unique<DebuggerHost>(*lib, target);
  auto b = std::make_unique<DebuggerHost>(*lib, target);
  EXPECT_EQ(a->initialize(), 1) << "a failed creation takes no id";
  EXPECT_EQ(b->initialize(), 2);
  a->shutdown();
  auto c = std::make_unique<DebuggerHost>(*lib, target);
  EXPECT_EQ(c->initialize(), 3);
  b->shutdown();
  c->shutdown();
  DebuggerHost d(*lib, target);
  EXPECT_EQ(d.initialize(), 1);
}

// The request and its reply as bytes, read here word by word rather than
// through the message code the host is built on.
TEST(HostService, RequestAndReplyOnTheWire) {
  NEED_LIBRARY(lib);
  HostTarget target;
  DebuggerHost host(*lib, target);
  ASSERT_EQ(host.initialize(), 1);
  ASSERT_TRUE(host.negotiate());
  // Must come before the exchange, as lastReceivedPacket is read further down.
  host.keepReceivedPackets();
  const int32_t serial = host.queueRequest("get_detect_rank", FieldWriter());
  // Copied here, while the request is still the last packet sent; the exchange that follows may
  // send others.
  const std::vector<uint8_t> request = host.lastSentPacket();
  const char body[] = "get_detect_rank ";  // 16 bytes, then the zero word
  // The text fills 16 bytes, already a multiple of 4, and still a whole zero word follows, so the
  // text always has an end: 44 of header and 16 + 4 of body.
  ASSERT_EQ(request.size(), 44u + 20u);
  // Entry i is compared with the word at offset 4 * i, so the nine entries cover bytes 0 to 35 and
  // serial, entry 4, lies at offset 16. The first two are the lengths of header and body. The 1
  // and 2 after them come back swapped in the reply.
  const uint32_t header[] = {44, 20, 1, 2, uint32_t(serial), 0, 14, uint32_t(host.library_ids["get_detect_rank"]), 1};
  for (size_t i = 0; i < sizeof header / sizeof header[0]; ++i) EXPECT_EQ(word(request, 4 * i), header[i]) << i;
  EXPECT_EQ(word(request, 40), 1u) << "depth of a request outside any transaction";
  EXPECT_EQ(std::memcmp(&request[44], body, 16), 0);
  EXPECT_EQ(word(request, 60), 0u);

  // The request has only been queued so far; this call lets the library read it, and the reply can
  // be taken afterwards.
  host.inputReady();
  std::unique_ptr<STPMessage> reply = host.takeReply(serial);
  ASSERT_TRUE(reply);
  const std::vector<uint8_t> &bytes = host.lastReceivedPacket();
  // Fatal, since the word reads below go up to offset 40 and the text starts at 44. With at least
  // 48 bytes there is also a last word to read.
  ASSERT_GE(bytes.size(), 48u);
  EXPECT_EQ(word(bytes, 0), 44u);
  EXPECT_EQ(word(bytes, 4) % 4, 0u);
  EXPECT_EQ(bytes.size(), 44u + word(bytes, 4));
  EXPECT_EQ(word(bytes, 8), 2u);
  EXPECT_EQ(word(bytes, 12), 1u);
  // The reply names the request it answers: the word at offset 20, which was 0 in the request, now
  // holds the request's serial.
  EXPECT_EQ(word(bytes, 20), uint32_t(serial));
  EXPECT_EQ(word(bytes, 24), 0xFFFFFFFFu);
  EXPECT_EQ(word(bytes, 28), 0xFFFFFFFFu);
  EXPECT_EQ(word(bytes, 32), 0u);
  EXPECT_EQ(word(bytes, 36), word(request, 36)) << "the request's transaction";
  EXPECT_EQ(word(bytes, 40), 1u);
  // Built without a length, so it stops at the first zero of the padding, and the comparison sees
  // the text alone.
  const std::string text(reinterpret_cast<const char *>(&bytes[44]));
  // 0x32 is 50, the rank that kRequests expects when the same field is read through the message
  // code.
  EXPECT_EQ(text, "rank:0x32 ");
  EXPECT_EQ(word(bytes, bytes.size() - 4), 0u);
}

// One request per row; the reply fields named are compared.
struct RequestCase {
  const char *name;
  // Raw wire text for the helper text(), without the request's name.
  const char *fields;
  const char *number;  // a 32-bit reply field and its value, or null
  int32_t value;
  // Zero means the reply has an einfo that reports success, which is not the same as having none.
  int32_t einfo_id;    // -1: the reply has no einfo
  // Compared as a prefix only, so a row may leave out the end of a longer message, as the one for
  // program_direct does.
  const char *einfo_text;
};


// The rows run in this order on one host and one target, so the state left by a row is there for
// the next. The detect of bank 0x1000 therefore comes before the requests that erase, checksum and
// program it. Detect has two rows, one for an address that holds flash and one for an address that
// does not, which makes 19 rows for 18 requests.
const RequestCase kRequests[] = {
    {"get_detect_rank", "", "rank", 50, -1, nullptr},
    {"asynchronous_erase", "bi:0x000001000 ", "async", 0, -1, nullptr},
    {"driver_valid", "bi:0x000001000 arch_info:{ count:0x0 data:(0x0 )[  ]  } ", "valid", 1, -1, nullptr},
    {"get_flash_type", "bi:0x000001000 ", "ftype", 2, -1, nullptr},
    {"get_agent_size", "bi:0x000001000 ", "size", 512, -1, nullptr},
    {"find_chip_in_db", "ti:0x000000012 bank:0x0 algorithms_in:0x1 geometry_in:0x1 ", "device_detected", 0, -1,
     nullptr},
    {"detect", "base:{ 0x000000000  } bi:0x000001000 option:null ", "detected", 1, -1, nullptr},
    {"detect", "base:{ 0x004000000  } bi:0x000001000 option:null ", "detected", 0, -1, nullptr},
    {"block_erase_done", "bi:0x000001000 block:0x0 einfo_set:0x1 ", "done", 0, 5,
     "Unimplemented driver function block erase done"},
    {"program_direct",
     "bi:0x000001000 block:0x0 buffer:{ count:0x1 data:(0x1 )[ 0x1  ]  } start_addr:{ 0x000000000  } einfo_set:0x1 ",
     nullptr, 0, 5, "Unimplemented driver function "},
    {"verify", "bi:0x000001000 block:0x0 buffer:{ count:0x0 data:(0x0 )[  ]  } einfo_set:0x1 ", "good", 0, 5,
     "Unimplemented driver function verify"},
    {"reset", "bi:0x000001000 block:0x0 einfo_set:0x1 ", nullptr, 0, 5, "Unimplemented driver function reset"},
    {"driver_version", "bi:0x000001000 size:0x40 einfo_set:0x1 ", nullptr, 0, 5,
     "Unimplemented driver function version"},
    {"read_array", "bi:0x000001000 address:{ 0x000000000  } size:0x10 einfo_set:0x0 ", nullptr, 0, 5,
     "Unimplemented driver function read array"},
    {"block_erased", "bi:0x000001000 block:0x0 einfo_set:0x1 ", "erased", 0, 5,
     "Unimplemented driver function block_erased"},
    {"blank_map", "bi:0x000001000 block:0x0 page_bytes:0x100 map_bytes:0x100 einfo_set:0x1 ", nullptr, 0, 5,
     "Unimplemented driver function blank_map"},
    {"start_block_erase", "bi:0x000001000 block:0x1 einfo_set:0x1 ", nullptr, 0, 0, ""},
    {"block_crc", "bi:0x000001000 block:0x1 einfo_set:0x1 ", nullptr, 0, 0, ""},
    {"copy_to_flash",
     "bi:0x000001000 block:0x1 buf_start_addr:{ 0x020001000  } buf_end_addr:{ 0x020001010  } "
     "flash_start_addr:{ 0x000010000  } einfo_set:0x1 ",
     nullptr, 0, 0, ""},
};

TEST(HostService, EveryRequestIsAnswered) {
  NEED_LIBRARY(lib);
  HostTarget target;
  ASSERT_TRUE(target.sim().ready());
  // Opened before the host starts, because the loop below looks for each request and its reply in
  // the logged texts.
  ASSERT_TRUE(lib->openLogs());
  DebuggerHost host(*lib, target);
  ASSERT_EQ(host.initialize(), 1);
  ASSERT_TRUE(host.negotiate());
  // The smaller bank must be described before it is erased or programmed.
  std::unique_ptr<STPMessage> detected = host.request("detect", text("base:{ 0x000080000  } bi:0x000001001 option:null "));
  ASSERT_TRUE(detected);
  EXPECT_EQ(detected->getAsciiInt32("detected"), 1);

  std::vector<std::string> names;
  for (const RequestCase &c : kRequests) {
    SCOPED_TRACE(std::string(c.name) + " " + c.fields);
    // The log is shared by the whole library. Without this, the second detect row would be
    // satisfied by the lines the first one left.
    ServiceLibrary::loggedTexts().clear();
    std::unique_ptr<STPMessage> reply = host.request(c.name, text(c.fields));
    ASSERT_TRUE(reply);
    if (c.einfo_id >= 0) {
      const Einfo e = einfo_field(*reply);
      EXPECT_EQ(e.id, c.einfo_id) << e.str;
      EXPECT_EQ(e.str.compare(0, std::strlen(c.einfo_text), c.einfo_text), 0) << e.str;
    }
    if (c.number) {
      EXPECT_EQ(reply->getAsciiInt32(c.number), c.value);
    }
    const std::string recv = std::string("RECV: ") + c.name + ": ";
    const std::string sent = std::string("REPLY: ") + c.name + ": ";
    bool got_recv = false, got_reply = false;
    // Other lines may stand before, between or after the two, so the whole log is searched and
    // each flag stays set once its line is seen.
    for (const LoggedText &t : ServiceLibrary::loggedTexts()) {
      got_recv |= t.text.compare(0, recv.size(), recv) == 0;
      got_reply |= t.text.compare(0, sent.size(), sent) == 0;
    }
    EXPECT_TRUE(got_recv);
    EXPECT_TRUE(got_reply);
    // Checked after each row and not once at the end, so the trace names the request that left it.
    EXPECT_EQ(target.sim().breakpointCount(), 0u) << "a request left a breakpoint set";
    names.push_back(c.name);
  }
  // Sorted first because std::unique drops only neighbours that are equal. The two detect rows
  // fold into one, and the 18 that remain match the number of ids the library negotiates.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names.size(), 18u);
  // The host calls these requests reach; the others have no request that
  // calls them in this driver.
  const char *const reached[] = {
      "f2_block_address", "f2_block_size", "get_agent_start_addr", "get_arch_info", "get_cpu_string",
      "get_target_ram_bytes", "get_ti", "is_bank_setup", "is_big_endian", "mark_bank_setup", "set_arch_info",
      "set_device_ports", "set_ebr", "target_clear_bp", "target_read", "target_regread", "target_regwrite",
      "target_run", "target_set_bp", "target_write", "target_writearray16", "target_writearray32"};
  // The list of answered calls grows over the host's whole life, so calls made during the first
  // detect count as well as those from the table.
  for (const char *call : reached)
    EXPECT_NE(std::find(host.answered.begin(), host.answered.end(), call), host.answered.end()) << call;
  EXPECT_TRUE(host.unlisted_seen.empty());
  EXPECT_FALSE(host.protocol_error);
}

// The CRC of a block against the bytes the model holds: by agent on the
// target, and read through the host when the target refuses the trial
// breakpoint; a target that cannot run the agent fails the request. Both
// banks are taken: the signature check of detection runs on the smaller one,
// which must read its array again when the request that follows checksums it.
TEST(HostService, BlockCrcMatchesTheFlash) {
  NEED_LIBRARY(lib);
  struct Road {
    bool refuse_breakpoints;
    bool run_error;
    const char *telling_call;  // a host call only this road makes
    int flash_bank;
    const char *detect;
    const char *crc;
  };
  const char *const larger_detect = "base:{ 0x000000000  } bi:0x000001000 option:null ";
  const char *const larger_crc = "bi:0x000001000 block:0x1 einfo_set:0x1 ";
  const char *const smaller_detect = "base:{ 0x000080000  } bi:0x000001001 option:null ";
  const char *const smaller_crc = "bi:0x000001001 block:0x1 einfo_set:0x1 ";
  // Each row pairs its bank with a detect and a crc text for that same bank; a mismatch would
  // checksum cells this test never filled. The failing run is tried on the larger bank only.
  const Road roads[] = {
      {false, false, "target_run", strsim::BOOT_BANK, larger_detect, larger_crc},
      {true, false, "target_readarray8", strsim::BOOT_BANK, larger_detect, larger_crc},
      {false, true, "target_run", strsim::BOOT_BANK, larger_detect, larger_crc},
      {false, false, "target_run", strsim::NONBOOT_BANK, smaller_detect, smaller_crc},
      {true, false, "target_readarray8", strsim::NONBOOT_BANK, smaller_detect, smaller_crc},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(std::string(road.telling_call) + (road.run_error ? ", the run fails" : "") + ", bank " +
                 std::to_string(road.flash_bank));
    HostTarget target;
    ASSERT_TRUE(target.sim().ready());
    // Both switches are set before the host starts, so detection already meets the same target
    // behaviour as the checksum after it.
    target.sim().switches.refuse_breakpoints = road.refuse_breakpoints;
    target.sim().switches.run_error = road.run_error;
    strsim::StrFlashModel &flash = target.sim().flash();
    const uint32_t sector = flash.sectorBytes(road.flash_bank);
    // One sector past the start of the bank is block 1, the block that the crc texts ask for.
    uint8_t *cells = flash.cells(road.flash_bank) + sector;
    // The values go 3, 10, 17 and so on. As 7 is odd, each run of 256 bytes holds every byte value
    // once, so skipped or shifted bytes change the checksum.
    for (uint32_t i = 0; i < sector; ++i) cells[i] = uint8_t(i * 7 + 3);
    // The expected value is worked out here, bit by bit, independently of the driver: the usual
    // reflected CRC-32, started with all ones.
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < sector; ++i) {
      crc ^= cells[i];
      // The bracketed term is all ones when the low bit is set and zero otherwise, so the
      // polynomial is applied only after a one bit has been shifted out, without a branch.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    DebuggerHost host(*lib, target);
    ASSERT_EQ(host.initialize(), 1);
    ASSERT_TRUE(host.negotiate());
    std::unique_ptr<STPMessage> detected = host.request("detect", text(road.detect));
    ASSERT_TRUE(detected);
    ASSERT_EQ(detected->getAsciiInt32("detected"), 1);
    std::unique_ptr<STPMessage> reply = host.request("block_crc", text(road.crc));
    ASSERT_TRUE(reply);
    const Einfo e = einfo_field(*reply);
    // When the agent's run fails, the reply must carry an error and a crc of 0, so that no stale
    // or partial sum can pass for a result.
    if (road.run_error) {
      EXPECT_NE(e.id, 0);
      EXPECT_EQ(reply->getAsciiInt64("crc"), 0);
    } else {
      EXPECT_EQ(e.id, 0) << e.str;
      // The final inversion of CRC-32 is done here and not in the loop. The field is read as 64
      // bits and cut to 32, so a checksum with its top bit set compares as unsigned.
      EXPECT_EQ(uint32_t(reply->getAsciiInt64("crc")), ~crc);
    }
    // The checksum alone can't tell the roads apart, as both must give the same value. The call
    // that was answered shows which one was taken.
    EXPECT_NE(std::find(host.answered.begin(), host.answered.end(), road.telling_call), host.answered.end());
  }
}

// Erasing a protected sector: unlocked when the host allows it, refused
// with the driver's text when it does not.
TEST(HostService, ProtectedSectorsAndTheHostsUnlockSetting) {
  NEED_LIBRARY(lib);
  struct Case {
    // The host's own setting, which the driver asks for through unlock_blocks_enabled.
    bool unlock_enabled;
    // A property of the flash model: the sector stays locked even where the host permits
    // unlocking, so permission and success are tested apart.
    bool permanent_lock;
    int32_t id;
    const char *text;
  };
  const Case cases[] = {
      {true, false, 0, ""},
      {false, false, 2, "Block 1 locked"},
      {true, true, 2, "Unable to unlock block 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    HostTarget target;
    ASSERT_TRUE(target.sim().ready());
    target.unlock_enabled = c.unlock_enabled;
    strsim::StrFlashModel &flash = target.sim().flash();
    flash.permanent_lock = c.permanent_lock;
    // The block locked here is the one that the erase request names, block 1 of the bank at
    // 0x1000.
    flash.setSectorLocked(strsim::BOOT_BANK, 1, true);
    DebuggerHost host(*lib, target);
    ASSERT_EQ(host.initialize(), 1);
    ASSERT_TRUE(host.negotiate());
    ASSERT_TRUE(host.request("detect", text("base:{ 0x000000000  } bi:0x000001000 option:null ")));
    std::unique_ptr<STPMessage> reply =
        host.request("start_block_erase", text("bi:0x000001000 block:0x1 einfo_set:0x1 "));
    ASSERT_TRUE(reply);
    const Einfo e = einfo_field(*reply);
    EXPECT_EQ(e.id, c.id);
    // Compared whole, unlike the prefixes in kRequests, so the block number in the text counts
    // too.
    EXPECT_EQ(e.str, c.text);
    // A successful erase leaves the sector unlocked, while both refusals leave the lock in place.
    EXPECT_EQ(flash.sectorLocked(strsim::BOOT_BANK, 1), c.id != 0);
    // The driver must have asked the host in all three cases, also where the lock turns out to be
    // permanent.
    EXPECT_NE(std::find(host.answered.begin(), host.answered.end(), "unlock_blocks_enabled"), host.answered.end());
  }
}

// A host call the host did not offer is refused inside the library; the
// request still gets its answer and the call never reaches the host.
TEST(HostService, UnlistedHostCallIsNotSent) {
  NEED_LIBRARY(lib);
  HostTarget target;
  HostOptions options;
  // The host still negotiates, but leaves this one call out of what it says it supports. Detection
  // needs it, which makes it a call the library is sure to try.
  options.unlisted = {"get_ti"};
  ASSERT_TRUE(lib->openLogs());
  DebuggerHost host(*lib, target, options);
  ASSERT_EQ(host.initialize(), 1);
  ASSERT_TRUE(host.negotiate());
  // Cleared after negotiation, so that the refusal found below comes from the detect request.
  ServiceLibrary::loggedTexts().clear();
  std::unique_ptr<STPMessage> reply = host.request("detect", text("base:{ 0x000000000  } bi:0x000001000 option:null "));
  ASSERT_TRUE(reply);
  // The refusal (code 8) shows in the library's send log.
  bool refused = false;
  for (const LoggedText &t : ServiceLibrary::loggedTexts())
    refused |= t.text.find("SEND FAILED: get_ti ([send]: sending a message the other side does not support)") !=
               std::string::npos;
  EXPECT_TRUE(refused);
  EXPECT_EQ(reply->getAsciiInt32("detected"), 0) << "without its target the bank is not found";
  // Together with the next check this covers both places where the call would show had it arrived:
  // among the unlisted calls seen and among those answered.
  EXPECT_TRUE(host.unlisted_seen.empty());
  EXPECT_EQ(std::find(host.answered.begin(), host.answered.end(), "get_ti"), host.answered.end());
}

// driveIdle reads only when the host has queued bytes, and calls the drive
// callback only when an answer then waits.
TEST(HostService, DriveIdleReadsAndCallsTheDriveCallback) {
  NEED_LIBRARY(lib);
  HostTarget target;
  HostOptions options;
  // The host's negotiation goes out first and is read by the library at once, so the queue is
  // empty when the idle calls begin.
  options.negotiate_before = true;
  // The host doesn't take packets in while it is being notified, so an answer is still waiting
  // when driveIdle looks for one.
  options.take_in_notify = false;
  DebuggerHost host(*lib, target, options);
  ASSERT_EQ(host.initialize(), 1);
  ASSERT_TRUE(host.negotiate());
  EXPECT_EQ(host.words().length, 0) << "the library took the host's negotiation";
  host.driveIdle();
  EXPECT_EQ(host.drive_calls, 0) << "nothing was read, although the library's negotiation waits";
  // Puts bytes in the queue without handing control to the library, which is the one thing that
  // differs between the two idle calls.
  const int32_t serial = host.queueRequest("get_detect_rank", FieldWriter());
  host.driveIdle();
  // The count was 0 before, so exactly one call belongs to this read: the request was taken in and
  // its answer was left waiting.
  EXPECT_EQ(host.drive_calls, 1);
  std::unique_ptr<STPMessage> reply = host.takeReply(serial);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->getAsciiInt32("rank"), 50);
  // Only a lower bound, since the library may notify the host for more than this one reply.
  EXPECT_GE(host.notify_calls, 1);
}

}  // namespace
}  // namespace strhost
