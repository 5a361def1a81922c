/*
 * Checks how flash field values become message text and trace text, how message text is read back
 * into values, and whether the message tables agree with their format strings. Each codec check
 * pairs a field descriptor, which gives a name and a kind, with an untyped pointer to a value. The
 * kind alone tells the codec what the pointer refers to, so the two must match.
 */
#include "services/flash/flashdriver/flashdriver_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/flash/flashdriver/flashdriver_fieldcodec.h"
#include "services/flash/flashdriver/flashdriver_tables.h"
#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_bytebuffer.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// A log whose texts stay readable.
struct TextLog : STPLog {
  // Hides the base class's function of the same name, so the qualified call is needed: without it,
  // this function would call itself. The result is a copy that stays valid after the log is gone.
  std::string text() const { return std::string(STPLog::text(), length()); }
};

std::string body_of(STPMessage &m) {
  return std::string(m.getBody(), size_t(m._buffer.dataLength() - m.getBodyStart()));
}

// The value is the address of an object of the type that the kind implies. For a string this is
// the address of the char pointer, not the pointer itself.
std::string written(const FlashFieldDesc &field, const void *value) {
  STPMessage m(1, 2, 14, 0, 0, 0, 0, 0);
  flash_field_write(&m, field, value);
  return body_of(m);
}

std::string traced(const FlashFieldDesc &field, const void *value) {
  TextLog log;
  flash_field_trace(&log, field, value);
  return log.text();
}

TEST(FlashFields, WrittenAndTracedForms) {
  uint8_t bytes[] = {1, 2, 3};
  FlashArray8 three{3, bytes};
  FlashArray8 empty{0, nullptr};
  // A count without storage must not lead to a read through null, so it is written and traced as
  // an empty array, with count 0.
  FlashArray8 no_storage{2, nullptr};
  // Narrow signed elements are widened with their sign before printing, so -1 comes out as
  // 0xffffffff, not 0xffff.
  int16_t halves[] = {-1, 2};
  FlashArray16 signed16{2, halves};
  // The low word comes first in the initializer. The value is therefore 0x100002000 in the message
  // and sixteen digits, 0000000100002000, in the trace.
  gadr address{0x2000, 1};
  FlashEInfo no_error{0, nullptr};
  // The quotes inside the text are escaped in the message, where a parser has to find the end of
  // the string, but not in the trace.
  char text[] = "bad \"x\"";
  FlashEInfo error{5, text};
  uint64_t all_ones = ~uint64_t(0);
  int32_t minus_one = -1;
  // The same value is used for two kinds: FF_U8 keeps it as 2, while FF_FLAG turns any nonzero
  // value into 1.
  uint8_t two = 2;
  const char *null_text = nullptr;
  AgentDescriptor agent{{0x100, 0}, {0x1fe, 0}, 0x40, {0x2000, 0}, 0x10, 4, 8, 20000};

  struct Case {
    FlashFieldDesc field;
    const void *value;
    const char *ascii;
    const char *trace;
  } cases[] = {
      {{"buffer", FF_ARR8}, &three, "buffer:{ count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ]  } ",
       "{count:0x3 data:0x1, 0x2, 0x3, }"},
      {{"data", FF_ARR8}, &empty, "data:{ count:0x0 data:(0x0 )[  ]  } ", "{count:0x0 data:}"},
      {{"data", FF_ARR8}, &no_storage, "data:{ count:0x0 data:(0x0 )[  ]  } ", "{count:0x0 data:}"},
      {{"data", FF_ARR16}, &signed16, "data:{ count:0x2 data:(0x2 )[ 0xffffffff 0x2  ]  } ",
       "{count:0x2 data:0xffffffff, 0x2, }"},
      {{"base", FF_ADDR}, &address, "base:{ 0x100002000  } ", "0000000100002000"},
      {{"einfo", FF_EINFO}, &no_error, "einfo:{ id:0x0 str:null  } ", "{id:0x0 str:\"\"}"},
      {{"einfo", FF_EINFO}, &error, "einfo:{ id:0x5 str:\"bad \\\"x\\\"\"  } ", "{id:0x5 str:\"bad \"x\"\"}"},
      {{"crc", FF_U64}, &all_ones, "crc:0xffffffffffffffff ", "0xffffffffffffffff"},
      {{"bank", FF_I32}, &minus_one, "bank:0xffffffff ", "0xffffffff"},
      {{"error", FF_U8}, &two, "error:0x2 ", "0x2"},
      {{"valid", FF_FLAG}, &two, "valid:0x1 ", "0x1"},
      {{"status", FF_STR}, &null_text, "status:null ", "\"\""},
      {{"agent", FF_AGENT}, &agent,
       "agent:{ start_addr:{ 0x000000100  } finish_addr:{ 0x0000001fe  } agent_size:0x40 "
       "safe_begin:{ 0x000002000  } safe_length:0x10 wait_cycle_begin_off:0x4 wait_cycle_size:0x8 "
       "timeout_ms:0x4e20  } ",
       "{start_addr:0000000000000100 finish_addr:00000000000001fe agent_size:0x40 safe_begin:0000000000002000 "
       "safe_length:0x10 wait_cycle_begin_off:0x4 wait_cycle_size:0x8 timeout_ms:0x4e20}"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(written(c.field, c.value), c.ascii) << c.field.name;
    EXPECT_EQ(traced(c.field, c.value), c.trace) << c.field.name;
  }
}

// What the readers make of a reply body.
struct Reply {
  explicit Reply(const char *text) : m(text, true) {}
  STPMessage m;
};

TEST(FlashFields, ArraysReadBackWithinWhatWasDecoded) {
  struct Case {
    const char *body;
    int32_t count;
    std::string stored;  // the decoded elements
  } cases[] = {
      {"data:{ count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ]  } ", 3, std::string("\x01\x02\x03", 3)},
      {"data:{ count:0x0 data:(0x0 )[  ]  } ", 0, ""},
      {"other:0x1 ", 0, ""},                                             // missing record
      {"data:{ count:0x9 data:(0x2 )[ 0x1 0x102  ]  } ", 2, "\x01\x02"},  // count beyond the elements
      {"data:{ count:0x1 data:(0x2 )[ 0x7 0x8  ]  } ", 1, "\x07\x08"},    // fewer counted than carried
      {"data:{ count:-5 data:(0x1 )[ 0x7  ]  } ", 0, "\x07"},             // negative count
  };
  for (const Case &c : cases) {
    Reply r(c.body);
    FlashArray8 a{};
    flash_field_read(&r.m, {"data", FF_ARR8}, &a);
    // The count is the smaller of the announced number and the number of elements carried, and
    // never negative: 9 announced with 2 carried gives 2, and -5 gives 0.
    EXPECT_EQ(a.count, c.count) << c.body;
    if (c.stored.empty()) {
      EXPECT_EQ(a.data, nullptr) << c.body;
    } else {
      ASSERT_NE(a.data, nullptr) << c.body;
      // Compares as many bytes as were carried, not as many as were counted, because storage can
      // hold more than count says. An element too wide for its type keeps its low bits, so 0x102
      // is stored as 0x02.
      EXPECT_EQ(std::string(reinterpret_cast<char *>(a.data), c.stored.size()), c.stored) << c.body;
    }
    // Needed even when count is 0, since the row with the negative count still has storage.
    a.release();
  }
}

TEST(FlashFields, ArrayHeaderCannotAllocateBeyondTheText) {
  // A peer that announces two billion elements gets storage for what its text can hold.
  Reply r("data:{ count:0x7fffffff data:(0x7fffffff )[ 0x1 0x2 ] } tail:0x1 ");
  FlashArray32 a{};
  flash_field_read(&r.m, {"data", FF_ARR32}, &a);
  ASSERT_NE(a.data, nullptr);
  EXPECT_EQ(a.data[0], 1);
  EXPECT_EQ(a.data[1], 2);
  // A loose bound: it only requires a count in the range of the text's own length, not the
  // announced 0x7fffffff.
  EXPECT_LE(a.count, 64);
  // The field after the oversized array must still be found.
  EXPECT_EQ(r.m.getAsciiInt32("tail"), 1);
  a.release();
}

TEST(FlashFields, RecordsAndAddressesReadBack) {
  Reply r("einfo:{ id:0xffffffff str:\"locked\"  } address:{ 0x100002000  } agent:{ start_addr:{ 0x10 } "
          "finish_addr:{ 0x20 } agent_size:0x30 safe_begin:{ 0x40 } safe_length:0x50 wait_cycle_begin_off:0x60 "
          "wait_cycle_size:0x70 timeout_ms:0x80 } ");
  FlashEInfo e{};
  // Starts with nonzero words, so the checks below show that both were overwritten.
  gadr a{7, 7};
  AgentDescriptor agent{};
  flash_field_read(&r.m, {"einfo", FF_EINFO}, &e);
  flash_field_read(&r.m, {"address", FF_ADDR}, &a);
  flash_field_read(&r.m, {"agent", FF_AGENT}, &agent);
  EXPECT_EQ(e.id, -1);
  EXPECT_STREQ(e.str, "locked");
  EXPECT_EQ(a.high, 1u);
  EXPECT_EQ(a.low, 0x2000u);
  EXPECT_EQ(agent.start_addr.low, 0x10u);
  EXPECT_EQ(agent.finish_addr.low, 0x20u);
  EXPECT_EQ(agent.agent_size, 0x30u);
  EXPECT_EQ(agent.safe_begin.low, 0x40u);
  EXPECT_EQ(agent.timeout_ms, 0x80u);
  e.release();

  // Missing fields read as empty values; a missing address as 0.
  Reply none("other:0x1 ");
  FlashEInfo e2{3, nullptr};
  gadr a2{7, 7};
  uint8_t flag = 9;
  // An invalid pointer that must be replaced by null without being followed or freed.
  char *s = reinterpret_cast<char *>(1);
  flash_field_read(&none.m, {"einfo", FF_EINFO}, &e2);
  flash_field_read(&none.m, {"address", FF_ADDR}, &a2);
  flash_field_read(&none.m, {"valid", FF_FLAG}, &flag);
  flash_field_read(&none.m, {"option", FF_STR}, &s);
  EXPECT_EQ(e2.id, 0);
  EXPECT_EQ(e2.str, nullptr);
  EXPECT_EQ(a2.low | a2.high, 0u);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(s, nullptr);
}

TEST(FlashFields, NarrowReplyValues) {
  Reply r("setup:0x2 count:0x12345 big:-1 ");
  uint8_t setup = 0;
  uint16_t count = 0;
  uint8_t big = 0;
  flash_field_read(&r.m, {"setup", FF_FLAG}, &setup);
  // Only the low 16 bits fit, so 0x12345 becomes 0x2345.
  flash_field_read(&r.m, {"count", FF_U16}, &count);
  flash_field_read(&r.m, {"big", FF_FLAG}, &big);
  // Flags are tested for nonzero before they are narrowed to a byte: both 2 and -1 give 1.
  EXPECT_EQ(setup, 1);
  EXPECT_EQ(count, 0x2345);
  EXPECT_EQ(big, 1);
}

TEST(FlashFields, BinaryAddressAndPairTrace) {
  UTByteBuffer b(16);
  writeFlashAddressBinary(&b, gadr{0x11223344, 0x55});
  // Nothing rewinds the buffer between the write and the read, so reading starts at the first byte
  // written.
  gadr back{};
  readFlashAddressBinary(&b, &back);
  EXPECT_EQ(back.low, 0x11223344u);
  EXPECT_EQ(back.high, 0x55u);
  TextLog log;
  traceFlashAddressPair(&log, gadr{0xab, 0x1});
  // This form puts the low word first and pads neither word: 0xab and 0x1 give ab1, the reverse of
  // the order used in the sixteen-digit trace.
  EXPECT_EQ(log.text(), "ab1");
}

template <size_t N>
void expect_sorted(const FlashMessageDesc (&rows)[N]) {
  // The comparison is strict, so duplicate names fail as well. Underscore sorts before lowercase
  // letters, which puts block_erase_done ahead of block_erased.
  for (size_t i = 1; i < N; ++i)
    EXPECT_LT(std::strcmp(rows[i - 1].name, rows[i].name), 0) << rows[i - 1].name << " / " << rows[i].name;
  for (const FlashMessageDesc &d : rows) {
    size_t n = std::strlen(d.format);
    // An empty format would make the index n - 1 below wrap around.
    ASSERT_GT(n, 0u);
    EXPECT_EQ(d.format[n - 1], ' ') << d.name;
    // Every field the message carries is named in its format string.
    for (int i = 0; i < d.inCount(); ++i)
      EXPECT_NE(std::strstr(d.format, (std::string(d.in[i].name) + ":").c_str()), nullptr) << d.name;
    // The colon belongs to the search text, so that map is not taken as found inside map_bytes.
    for (int i = 0; i < d.outCount(); ++i)
      EXPECT_NE(std::strstr(d.format, (std::string(d.out[i].name) + ":").c_str()), nullptr) << d.name;
  }
}

TEST(FlashTables, SortedByNameInByteOrder) {
  expect_sorted(flashdriver_requests);
  expect_sorted(flashdriver_hostcalls);
  // Spot checks that the enumerators follow the same order as the sorted rows.
  EXPECT_STREQ(flashdriver_requests[FR_block_crc].name, "block_crc");
  EXPECT_STREQ(flashdriver_hostcalls[HC_target_read].name, "target_read");
  EXPECT_STREQ(flashdriver_hostcalls[HC_unlock_blocks_enabled].name, "unlock_blocks_enabled");
}

}  // namespace
