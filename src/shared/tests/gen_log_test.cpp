/*
 * Plays the host for the event logging client and compares what the client hands over, word by
 * word. register_host installs a table of callbacks; an event then finds g_buffer through
 * host_get_buffer or the slot from host_lookup, appends its words at the cursor, and written()
 * reads them back. With a version 3 table that has a writer, events go to g_host_events instead
 * and the buffer stays untouched. The helpers share globals, so the buffer must be reset before a
 * record is compared from word 0.
 */
#include "shared/gen_log.h"
#include "shared/tests/fresh_process.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A logging host of the test's own: one thread buffer, a fixed time stamp.
constexpr size_t kWords = 16384;
uint32_t g_words[kWords];
LogThreadBuffer g_buffer;
// Handed to the client by address in the service table; the marks raise it to 1.
uint8_t g_activity;
uint64_t g_tsc = 0x0000000011223344ull;
pthread_key_t g_key;
// These two counts show whether an event asked the host again or used what it had already found.
int g_get_calls;
int g_lookup_calls;

// Reads g_tsc at each call, so a test can move the time between events.
uint64_t fixed_tsc() { return g_tsc; }

// Storing the buffer under g_key is what lets later events on this thread find it through the
// slot, without another call here.
LogThreadBuffer *host_get_buffer() {
  ++g_get_calls;
  pthread_setspecific(g_key, &g_buffer);
  errno = 77;  // the host may disturb errno; the client must not show it
  return &g_buffer;
}

uint32_t g_slot_index;
void host_lookup(uint32_t **slot_out, LogBufferGetter *getter_out) {
  ++g_lookup_calls;
  // The key is copied to a global because the caller receives its address, which must stay valid
  // after this function returns.
  g_slot_index = static_cast<uint32_t>(g_key);
  *slot_out = &g_slot_index;
  (void)getter_out;  // null getter: the system's thread-local lookup
}

void *host_alloc(size_t count, size_t size) { return std::calloc(count, size); }
void host_free(void *p) { std::free(p); }

struct HostEvent {
  std::string name;
  std::string value;
  uint32_t type;
  uint32_t depth;
};
std::vector<HostEvent> g_host_events;
void host_writer(const char *name, const void *value, uint32_t type, uint32_t depth) {
  // The value is an untyped pointer, so it is read as text only for string events; other types
  // record an empty string, even a scope event that has a label.
  std::string v = (type == LOG_EV_STRING && value) ? static_cast<const char *>(value) : "";
  g_host_events.push_back({name ? name : "", v, type, depth});
}

// The allocator pair is given whole or not at all, so memory from host_alloc always has host_free
// to match.
LogServiceTable make_table(bool with_alloc, int version = 2, LogEventWriter writer = nullptr) {
  LogServiceTable t{};
  t.version = version;
  t.get_thread_buffer = host_get_buffer;
  t.lookup = host_lookup;
  t.activity = &g_activity;
  t.free = with_alloc ? host_free : nullptr;
  t.allocate = with_alloc ? host_alloc : nullptr;
  t.write_event = writer;
  return t;
}

void reset_buffer() {
  // The nonzero fill exposes padding the client failed to write: the NULs after a short string
  // must come from the client, not from a cleared buffer.
  std::memset(g_words, 0xEE, sizeof g_words);
  g_buffer = LogThreadBuffer{};
  g_buffer.cursor = g_words;
  g_buffer.restart = g_words;
  // The limit is compared with where an event starts, so the 4200 words behind it leave room for
  // one that begins just below and runs past.
  g_buffer.limit = g_words + kWords - 4200;
  // Matching the high word of the clock keeps the extra time record out of the first event; the
  // time stamp test sets it differently to get one.
  g_buffer.last_high = static_cast<uint32_t>(g_tsc >> 32);
}

// May run twice in one process. The second call makes a new key, but the client keeps the slot it
// fetched, and g_buffer is still stored under the first key.
void register_host(bool with_alloc = true) {
  pthread_key_create(&g_key, nullptr);
  gen_log_tsc_hook = fixed_tsc;
  reset_buffer();
  LogServiceTable t = make_table(with_alloc);
  HERON_SharedLibraryRegistrationCallbackV2(&t);
}

// Holds only until the buffer wraps: after that the cursor counts from the restart point and the
// range from g_words is no longer one run of records.
std::vector<uint32_t> written() { return std::vector<uint32_t>(g_words, g_buffer.cursor); }

// The words of a packed string as the host sees them.
uint32_t w4(const char *four) {
  // Copies exactly four bytes in the machine's own order, so shorter text must be written out with
  // its NULs, as in "ab\0\0".
  uint32_t w;
  std::memcpy(&w, four, 4);
  return w;
}

}  // namespace

// The host's table, the slot it hands out once per process and the stack
// scope's depth outlive a test: each runs in a fresh run of the program.
TEST(GenLog, NothingHappensBeforeRegistration) {
  // Without a host the buffer and scope calls return null, while the version call still answers.
  ZOL_IN_FRESH_PROCESS({
    reset_buffer();
    errno = 5;
    gen_log_string("a", "b");
    gen_log_printf("a", "%d", 1);
    gen_log_scope_begin(gen_log_stack_scope, "x");
    gen_log_enter();
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(g_buffer.cursor, g_words);
    EXPECT_EQ(gen_log_thread_buffer(), nullptr);
    EXPECT_EQ(gen_log_scope_new("chan"), nullptr);
    EXPECT_EQ(HERON_GetSharedLibraryLoggingVersion(), 4);
  });
}

TEST(GenLog, RecordLayouts) {
  // A named record is the low stamp word, the name, the value, a size word and the type. The size
  // word has the padded name bytes in its low half and those of a string value in its high half:
  // "abc" takes 4 and "hello" with its NUL takes 8, giving (8 << 16) | 4. A four-character name
  // needs 8 bytes, as its NUL opens a new word. 64-bit values go low word first. Flags have no
  // size word and carry their state in the type, 20 for set and 21 for clear.
  ZOL_IN_FRESH_PROCESS({
    register_host();
    const uint32_t tsc = 0x11223344;
    const std::string name300(300, 'n');
    struct Case {
      const char *what;
      std::function<void()> log;
      std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"string",
         [] { gen_log_string("abc", "hello"); },
         {tsc, w4("abc\0"), w4("hell"), w4("o\0\0\0"), (8u << 16) | 4, 4}},
        {"string without value", [] { gen_log_string_alt("abc", nullptr); }, {tsc, w4("abc\0"), 4, 5}},
        {"four-character name", [] { gen_log_int32("abcd", -2); }, {tsc, w4("abcd"), 0, 0xfffffffeu, 8, 6}},
        {"hex", [] { gen_log_int32x_alt("ab", 0xdeadbeef); }, {tsc, w4("ab\0\0"), 0xdeadbeef, 4, 9}},
        {"float", [] { gen_log_float("f", 1.0f); }, {tsc, w4("f\0\0\0"), 0x3f800000, 4, 10}},
        {"int64", [] { gen_log_int64("v", (int64_t(1) << 32) | 2); }, {tsc, w4("v\0\0\0"), 2, 1, 4, 12}},
        {"double", [] { gen_log_double_alt("d", 1.0); }, {tsc, w4("d\0\0\0"), 0, 0x3ff00000, 4, 17}},
        {"flag clear", [] { gen_log_flag(7, 0); }, {tsc, 7, 21}},
        {"flag set", [] { gen_log_flag(7, 1); }, {tsc, 7, 20}},
        {"exit value", [] { gen_log_exit_value(9); }, {tsc, 9, 0, 2}},
    };
    for (const Case &c : cases) {
      // Puts the cursor back at word 0, where the expected words begin.
      reset_buffer();
      c.log();
      EXPECT_EQ(written(), c.words) << c.what;
      // A busy mark left behind would make the client drop the events that follow.
      EXPECT_EQ(g_buffer.busy, 0) << c.what;
    }

    // Names are cut at 255 characters: 63 full words and one ending in NUL.
    reset_buffer();
    gen_log_int32(name300.c_str(), 1);
    std::vector<uint32_t> w = written();
    ASSERT_EQ(w.size(), 1u + 64 + 3);
    EXPECT_EQ(w[64] & 0xff000000u, 0u);
    EXPECT_EQ(w[64], w4("nnn\0"));
    EXPECT_EQ(w[66], 256u);
  });
}

// When the high word goes from 0 to 5, the two words 0 and 3 come before the event's own 9, 1, 20.
// The cursor is then at word 5, above the lowered limit of 2, so the next event leaves the wrap
// mark there and fills words 100 to 102. Its high word is unchanged, so no extra record precedes
// it.
TEST(GenLog, TimeStampHighWordChangeAndWrap) {
  ZOL_IN_FRESH_PROCESS({
    register_host();
    g_buffer.last_high = 0;
    g_tsc = 0x0000000500000009ull;
    gen_log_flag(1, 1);
    EXPECT_EQ(written(), (std::vector<uint32_t>{0, 3, 9, 1, 20}));
    EXPECT_EQ(g_buffer.last_high, 5u);

    // An event that starts above the limit continues at the restart point.
    uint32_t *before = g_buffer.cursor;
    g_buffer.limit = g_words + 2;
    g_buffer.restart = g_words + 100;
    gen_log_flag(2, 0);
    EXPECT_EQ(g_buffer.wrap_mark, before);
    EXPECT_EQ(g_buffer.cursor, g_words + 103);
    EXPECT_EQ(g_words[100], 9u);
  });
}

TEST(GenLog, ThreadBufferFoundThroughSlotAndBusyDropsEvent) {
  // The first event finds nothing under the key and calls host_get_buffer, which sets errno to 77;
  // the caller must still see 3.
  ZOL_IN_FRESH_PROCESS({
    register_host();
    errno = 3;
    gen_log_flag(1, 1);
    EXPECT_EQ(errno, 3);
    gen_log_flag(1, 1);
    EXPECT_EQ(g_get_calls, 1) << "the second event finds the buffer through the slot";
    EXPECT_EQ(g_lookup_calls, 1);

    uint32_t *before = g_buffer.cursor;
    g_buffer.busy = 1;
    gen_log_string("x", "y");
    EXPECT_EQ(g_buffer.cursor, before);
    EXPECT_EQ(gen_log_thread_buffer(), &g_buffer);

    // A second registration keeps the slot already fetched.
    LogServiceTable again = make_table(true);
    HERON_SharedLibraryRegistrationCallbackV2(&again);
    g_buffer.busy = 0;
    gen_log_flag(1, 1);
    EXPECT_EQ(g_lookup_calls, 1);
  });
}

TEST(GenLog, ScopesNestByDepth) {
  // A begin records the depth after raising it and an end the depth before lowering it, so the
  // pairs carry 1, 2, 2, 1. An end at depth 0 writes nothing. Without a label, the label words are
  // absent and the high half of the size word is 0.
  ZOL_IN_FRESH_PROCESS({
    register_host();
    LogScope scope = {"ch", 0};
    gen_log_scope_end(&scope);
    EXPECT_EQ(g_buffer.cursor, g_words);

    gen_log_scope_begin(&scope, "a");
    gen_log_scope_beginf(&scope, "%d", 5);
    gen_log_scope_end(&scope);
    gen_log_scope_end_label(&scope, "z");
    const uint32_t t = 0x11223344;
    EXPECT_EQ(written(), (std::vector<uint32_t>{
                             t, w4("ch\0\0"), w4("a\0\0\0"), (4u << 16) | 4, 1, 18,  //
                             t, w4("ch\0\0"), w4("5\0\0\0"), (4u << 16) | 4, 2, 18,  //
                             t, w4("ch\0\0"), 4, 2, 19,                              //
                             t, w4("ch\0\0"), w4("z\0\0\0"), (4u << 16) | 4, 1, 19}));
    EXPECT_EQ(scope.depth, 0u);
    gen_log_scope_begin(nullptr, "ignored");

    LogScope *made = gen_log_scope_new("Made");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->channel, "Made");
    EXPECT_EQ(made->depth, 0u);
    gen_log_scope_delete(made);
  });
}

TEST(GenLog, FormattedTextsUseHostAllocatorBeyond127) {
  ZOL_IN_FRESH_PROCESS({
    const std::string long_text(200, 'q');
    struct Case {
      bool with_alloc;
      // Characters that survive: all 200 with an allocator, otherwise 127, which with the NUL make
      // 128 bytes.
      size_t expected_len;
    };
    for (const Case c : {Case{true, 200}, Case{false, 127}}) {
      // The second round registers a table without an allocator, which must replace the one from
      // the first round.
      register_host(c.with_alloc);
      gen_log_printf("n", "%s%s", long_text.c_str(), "");
      std::vector<uint32_t> w = written();
      // The NUL always needs room, so 200 characters take 51 words, not 50, and 127 take 32.
      const size_t value_words = c.expected_len / 4 + 1;
      ASSERT_EQ(w.size(), 1 + 1 + value_words + 2);
      std::string value(reinterpret_cast<const char *>(&w[2]));
      EXPECT_EQ(value, long_text.substr(0, c.expected_len));
      EXPECT_EQ(w.back(), 4u);
    }

    struct Short {
      const char *fmt;
      const char *arg;
      const char *expected;
    };
    const Short shorts[] = {{"%s", "100%d", "100%d"}, {nullptr, "", "(null)"}, {"<%s>", "a", "<a>"}};
    for (const Short &s : shorts) {
      // The last registration had no allocator, so these short texts are formatted without one.
      reset_buffer();
      gen_log_printf_alt("n", s.fmt, s.arg);
      std::vector<uint32_t> w = written();
      // Guards the read from word 2 below.
      ASSERT_GE(w.size(), 4u);
      EXPECT_STREQ(reinterpret_cast<const char *>(&w[2]), s.expected);
      EXPECT_EQ(w.back(), 5u);
    }
  });
}

TEST(GenLog, HostWriterTakesEveryEvent) {
  // The end of the scope reports depth 1, the level being closed. After the version 2 table
  // arrives, the flag event goes to the buffer as three words and the writer's list stays at four.
  ZOL_IN_FRESH_PROCESS({
    register_host();
    LogServiceTable t = make_table(true, 3, host_writer);
    HERON_SharedLibraryRegistrationCallbackV2(&t);
    errno = 4;
    gen_log_string("abc", "hello");
    gen_log_printf("p", "%d-%d", 1, 2);
    gen_log_scope_begin(gen_log_stack_scope, "lbl");
    gen_log_scope_end(gen_log_stack_scope);
    EXPECT_EQ(errno, 4);
    EXPECT_EQ(g_buffer.cursor, g_words);
    ASSERT_EQ(g_host_events.size(), 4u);
    EXPECT_EQ(g_host_events[0].value, "hello");
    EXPECT_EQ(g_host_events[1].value, "1-2");
    EXPECT_EQ(g_host_events[2].name, "Stack");
    EXPECT_EQ(g_host_events[2].type, 18u);
    EXPECT_EQ(g_host_events[3].depth, 1u);

    // A table older than version 3 brings no writer.
    LogServiceTable old = make_table(true, 2, host_writer);
    HERON_SharedLibraryRegistrationCallbackV2(&old);
    gen_log_flag(1, 1);
    EXPECT_EQ(g_host_events.size(), 4u);
    EXPECT_EQ(written().size(), 3u);
  });
}

// Whether anyone takes events follows every way a host can register, and a
// scope keeps its depth while nobody does.
TEST(GenLog, ReceiverFollowsTheRegistrations) {
  // The unheard begin still raises the depth, so the later end, now with a writer, reports 1 and
  // returns it to 0. The empty table is registered twice with different results: the first time no
  // slot has been fetched and nobody receives events; the second time the slot remains, so both
  // flags reach the buffer, three words each.
  ZOL_IN_FRESH_PROCESS({
    EXPECT_FALSE(gen_log_has_receiver());
    LogScope scope = {"ch", 0};
    gen_log_scope_begin(&scope, "unheard");
    EXPECT_EQ(scope.depth, 1u);

    LogServiceTable writer_only{};
    writer_only.version = 3;
    writer_only.write_event = host_writer;
    HERON_SharedLibraryRegistrationCallbackV2(&writer_only);
    EXPECT_TRUE(gen_log_has_receiver());
    gen_log_scope_end(&scope);
    ASSERT_EQ(g_host_events.size(), 1u);
    EXPECT_EQ(g_host_events[0].depth, 1u);
    EXPECT_EQ(scope.depth, 0u);

    LogServiceTable nothing{};
    nothing.version = 2;
    HERON_SharedLibraryRegistrationCallbackV2(&nothing);
    EXPECT_FALSE(gen_log_has_receiver());
    gen_log_flag(1, 1);
    EXPECT_EQ(g_host_events.size(), 1u);

    pthread_key_create(&g_key, nullptr);
    gen_log_tsc_hook = fixed_tsc;
    reset_buffer();
    gen_log_register_v1(host_get_buffer, host_lookup);
    EXPECT_TRUE(gen_log_has_receiver());
    gen_log_flag(1, 1);  // fetches the slot
    HERON_SharedLibraryRegistrationCallbackV2(&nothing);
    EXPECT_TRUE(gen_log_has_receiver()) << "the slot already fetched still finds the buffer";
    gen_log_flag(2, 0);
    EXPECT_EQ(written().size(), 6u);
  });
}

TEST(GenLog, MarksRecordTheCallerAndRaiseActivity) {
  // Each mark takes four words: stamp, low and high half of the return address, then type 1 for
  // enter or 2 for exit. The second mark therefore has its address in words 5 and 6. Activity is 1
  // after two marks, so it is a flag and not a count.
  ZOL_IN_FRESH_PROCESS({
    register_host();
    gen_log_enter();
    gen_log_exit();
    EXPECT_EQ(g_activity, 1);
    std::vector<uint32_t> w = written();
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[3], 1u);
    EXPECT_EQ(w[7], 2u);
    uint64_t enter_addr = w[1] | uint64_t(w[2]) << 32;
    uint64_t exit_addr = w[5] | uint64_t(w[6]) << 32;
    EXPECT_NE(enter_addr, 0u);
    EXPECT_LT(enter_addr, exit_addr) << "both return into this test, the exit later";
  });
}
