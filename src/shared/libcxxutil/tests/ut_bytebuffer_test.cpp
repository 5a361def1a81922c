/*
 * Pins down the behaviour of UTByteBuffer: the exact bytes its writes leave, how it grows, and how
 * its reads, cursor moves and text conversions act on whole, short and malformed data. Many checks
 * are table rows that each get a fresh buffer, so one row cannot affect the next. The tests read
 * _start and _end directly and set _tagged_format themselves to run the same calls in both
 * formats. Strings, lines and counted arrays that the buffer allocates are released with
 * gen_free_hook.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_bytebuffer.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes data_of(const UTByteBuffer &b) { return Bytes(b._start, b._end); }

// Copies with memcpy, so the offset need not be aligned. It is not checked against the data end
// either, which lets a test look at words written beyond it but inside the capacity.
uint32_t load_word(const UTByteBuffer &b, int offset) {
  uint32_t v;
  std::memcpy(&v, b._start + offset, sizeof v);
  return v;
}

std::string text_of(const UTByteBuffer &b) { return std::string(b._start, b._end); }

// A reader over the given bytes with the format flag as asked.
struct Reader {
  // The flag has to be set before the first read, since it decides the word order of 64-bit values
  // and whether an array starts with a width byte.
  Reader(const Bytes &bytes, bool tagged) : buf(bytes.data(), static_cast<int>(bytes.size())) {
    buf._tagged_format = tagged;
  }
  UTByteBuffer buf;
};

size_t g_largest_request;
// Records the largest request and still serves it. The record only grows, so a test resets it to 0
// before the call it measures.
void *watching_alloc(size_t count, size_t size) {
  if (count * size > g_largest_request) g_largest_request = count * size;
  return gen_calloc(count, size);
}

}  // namespace

// The wire format: what each put leaves in the buffer, byte for byte.
TEST(UtByteBuffer, PutWritesTheWireFormat) {
  struct Case {
    const char *name;
    bool tagged;
    void (*put)(UTByteBuffer &);
    Bytes expected;
  };
  // These arrays are static so that the lambdas below can use them without a capture; a capturing
  // lambda would not convert to the plain function pointer in Case.
  static const uint16_t halves[] = {0x0102, 0x0304, 0x0506};
  static const uint64_t wides[] = {0x1111111122222222ull, 0x3333333344444444ull};
  static const uint32_t word[] = {0xA1B2C3D4};
  static const uint8_t raw[] = {7, 8};
  // Alignment counts from the start of the buffer: an int32 after one int8 leaves zeros at offsets
  // 1 to 3 and starts at 4. A 64-bit value is two little-endian words, so 0x0000000100000002 is
  // stored as 2, 1 when tagged and 1, 2 when not. A tagged array has a width byte before its
  // padding and elements. String lengths include the terminator: "abc" stores 4 and "" stores 1,
  // which leaves 0 to mean null.
  const Case cases[] = {
      {"int8", false, [](UTByteBuffer &b) { b.putInt8(0x1FF); }, {0xFF}},
      {"int8 int16 aligns to 2", false, [](UTByteBuffer &b) { b.putInt8(0x11); b.putInt16(0x3322); },
       {0x11, 0, 0x22, 0x33}},
      {"int8 int32 aligns to 4", false, [](UTByteBuffer &b) { b.putInt8(0x11); b.putInt32(0x11223344); },
       {0x11, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
      {"int64 tagged: low word first", true, [](UTByteBuffer &b) { b.putInt64(0x0000000100000002ull); },
       {2, 0, 0, 0, 1, 0, 0, 0}},
      {"int64 untagged: high word first", false, [](UTByteBuffer &b) { b.putInt64(0x0000000100000002ull); },
       {1, 0, 0, 0, 2, 0, 0, 0}},
      {"int64 aligns each word to 4", true, [](UTByteBuffer &b) { b.putInt8(9); b.putInt64(0x0000000100000002ull); },
       {9, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}},
      {"float", false, [](UTByteBuffer &b) { b.putFloat(1.0f); }, {0, 0, 0x80, 0x3F}},
      {"double tagged", true, [](UTByteBuffer &b) { b.putDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"double untagged", false, [](UTByteBuffer &b) { b.putDouble(1.0); }, {0, 0, 0xF0, 0x3F, 0, 0, 0, 0}},
      {"chars: unaligned, no terminator", false, [](UTByteBuffer &b) { b.putInt8(1); b.putChars("ab"); },
       {1, 'a', 'b'}},
      {"string null", false, [](UTByteBuffer &b) { b.putString(nullptr); }, {0, 0, 0, 0}},
      {"string empty", false, [](UTByteBuffer &b) { b.putString(""); }, {1, 0, 0, 0, 0}},
      {"string abc", false, [](UTByteBuffer &b) { b.putString("abc"); }, {4, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"string length aligns, no padding after", false,
       [](UTByteBuffer &b) { b.putInt8(1); b.putString("x"); b.putInt8(2); },
       {1, 0, 0, 0, 2, 0, 0, 0, 'x', 0, 2}},
      {"array of 16-bit tagged", true, [](UTByteBuffer &b) { b.putArray(halves, 3, 2); },
       {2, 0, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05}},
      {"array of 16-bit untagged", false, [](UTByteBuffer &b) { b.putInt8(1); b.putArray(halves, 1, 2); },
       {1, 0, 0x02, 0x01}},
      {"counted array of 64-bit tagged", true, [](UTByteBuffer &b) { b.putCountedArray(wides, 2, 8); },
       {2, 0, 0, 0, 8, 0, 0, 0, 0x22, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11,
        0x44, 0x44, 0x44, 0x44, 0x33, 0x33, 0x33, 0x33}},
      {"array of 64-bit untagged: high word first", false, [](UTByteBuffer &b) { b.putArray(wides, 1, 8); },
       {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}},
      {"array of 32-bit tagged", true, [](UTByteBuffer &b) { b.putArray(word, 1, 4); },
       {4, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}},
      {"array of bytes tagged: no padding", true, [](UTByteBuffer &b) { b.putArray(raw, 2, 1); }, {1, 7, 8}},
      {"array of another width: zeros", true, [](UTByteBuffer &b) { b.putArray(raw, 2, 3); },
       {3, 0, 0, 0, 0, 0, 0}},
      {"empty counted array tagged keeps its width byte", true,
       [](UTByteBuffer &b) { b.putCountedArray(nullptr, 0, 4); }, {0, 0, 0, 0, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UTByteBuffer b;
    b._tagged_format = c.tagged;
    c.put(b);
    EXPECT_EQ(data_of(b), c.expected);
  }
}

TEST(UtByteBuffer, GrowthReservesTheWorstCaseAndDoubles) {
  UTByteBuffer a;
  a.putInt8(1);
  // The capacities are exact, so changing how much a put reserves fails here even if the stored
  // bytes stay right.
  EXPECT_EQ(a.capacity(), 15);
  UTByteBuffer b;
  b.putInt32(1);
  EXPECT_EQ(b.capacity(), 21);
  b.grow(3);
  // Growth doubles the old capacity and adds the amount asked for: 2 * 21 + 3 = 45. The bytes
  // already written are kept.
  EXPECT_EQ(b.capacity(), 45);
  EXPECT_EQ(data_of(b), (Bytes{1, 0, 0, 0}));
  // New storage is zero: padding that is skipped reads as zero.
  for (int i = 4; i < b.capacity(); ++i) EXPECT_EQ(b._start[i], 0) << i;

  // A negative size allocates nothing, while a positive one reserves capacity and leaves the data
  // length at 0.
  UTByteBuffer sized(-5);
  EXPECT_EQ(sized._start, nullptr);
  UTByteBuffer writer(8);
  EXPECT_EQ(writer.capacity(), 8);
  EXPECT_EQ(writer.dataLength(), 0);
}

TEST(UtByteBuffer, WritingAtAnOffset) {
  UTByteBuffer b(8);
  b.putInt32(0x11111111);
  // Offset 1 is aligned up to 4, the word fills bytes 4 to 7, and both the return value and the
  // updated offset are 8.
  int at = 1;
  EXPECT_EQ(b.putInt32At(at, 0x22222222), 8);
  EXPECT_EQ(at, 8);
  EXPECT_EQ(b.dataLength(), 4);  // the data end stays
  EXPECT_EQ(load_word(b, 4), 0x22222222u);
  at = 8;
  b.putInt32At(at, 0x33333333);  // past the capacity: grows by the shortfall
  // The word at 8 needs 12 bytes and the capacity is 8, so the shortfall is 4 and the new capacity
  // 20.
  EXPECT_EQ(b.capacity(), 2 * 8 + 4);
  EXPECT_EQ(load_word(b, 8), 0x33333333u);

  // Changing the flag affects later calls only. The low word 6 now lands at offset 0 and the high
  // word 5 at offset 4.
  b._tagged_format = 1;
  at = 0;
  b.putInt64At(at, 0x0000000500000006ull);
  EXPECT_EQ(at, 8);
  EXPECT_EQ(load_word(b, 0), 6u);
  EXPECT_EQ(load_word(b, 4), 5u);

  static const uint16_t halves[] = {0xAAAA, 0xBBBB};
  at = 0;
  b.putArrayAt(at, halves, 2, 2);
  // One width byte, one byte of padding and two 16-bit elements make 6. The data end stays at 4
  // although the array reaches past it.
  EXPECT_EQ(at, 6);
  EXPECT_EQ(b.dataLength(), 4);
  EXPECT_EQ(b._start[0], 2);
  EXPECT_EQ(b._start[2], 0xAA);
  EXPECT_EQ(b._start[5], 0xBB);
}

TEST(UtByteBuffer, ValuesReadBackAsWritten) {
  for (int tagged = 0; tagged < 2; ++tagged) {
    SCOPED_TRACE(tagged);
    UTByteBuffer w;
    w._tagged_format = tagged;
    static const uint16_t halves[] = {1, 0xFFFF, 3};
    static const uint64_t wides[] = {0x0102030405060708ull, 0xF0E0D0C0B0A09080ull};
    // The order of widths forces padding: the int16 starts at 2, the next int8 at 4, the int32 at
    // 8 and the int64 at 12. The reads below must follow the same order and types to skip the same
    // gaps.
    w.putInt8(0xAB);
    w.putInt16(0xBEEF);
    w.putInt8(1);
    w.putInt32(0xDEADBEEF);
    w.putInt64(0x0000000100000002ull);
    w.putFloat(-2.5f);
    w.putDouble(3.25);
    w.putString("hello");
    w.putString(nullptr);
    w.putArray(halves, 3, 2);
    w.putCountedArray(wides, 2, 8);

    UTByteBuffer r(w._start, w.dataLength());
    // The format is not recorded in the bytes, so the reader has to be given the same flag as the
    // writer.
    r._tagged_format = tagged;
    EXPECT_EQ(r.getInt8(), 0xAB);
    EXPECT_EQ(r.getInt16(), 0xBEEF);
    EXPECT_EQ(r.getInt8(), 1);
    EXPECT_EQ(r.getInt32(), 0xDEADBEEFu);
    EXPECT_EQ(r.getInt64(), 0x0000000100000002ull);
    EXPECT_EQ(r.getFloat(), -2.5f);
    EXPECT_EQ(r.getDouble(), 3.25);
    char *s = r.getString();
    EXPECT_STREQ(s, "hello");
    gen_free_hook(s);
    EXPECT_EQ(r.getString(), nullptr);
    uint16_t h[3] = {};
    r.getArray(h, 3, 2);
    EXPECT_EQ(h[1], 0xFFFF);
    EXPECT_EQ(h[2], 3);
    int count = 0;
    uint64_t *got = static_cast<uint64_t *>(r.getCountedArray(count, 8));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(got[0], wides[0]);
    EXPECT_EQ(got[1], wides[1]);
    gen_free_hook(got);
    // Ending exactly at the data end shows that the reads skipped just the padding the writes had
    // put in.
    EXPECT_EQ(r.readOffset(), r.dataLength());
    EXPECT_FALSE(r.readFailed());

    // The offset forms read the same values and leave the cursor alone.
    r.setReadOffset(0);
    // One offset is passed through all the calls below; each aligns it, reads there and moves it
    // past the value.
    int at = 0;
    EXPECT_EQ(r.getInt8At(at), 0xAB);
    EXPECT_EQ(r.getInt16At(at), 0xBEEF);
    EXPECT_EQ(r.getInt8At(at), 1);
    EXPECT_EQ(r.getInt32At(at), 0xDEADBEEFu);
    EXPECT_EQ(r.getInt64At(at), 0x0000000100000002ull);
    EXPECT_EQ(r.getFloatAt(at), -2.5f);
    EXPECT_EQ(r.getDoubleAt(at), 3.25);
    // This points into the buffer itself, so it must not be freed, unlike the result of getString
    // above. The counted array further down is still a separate block.
    EXPECT_STREQ(r.getStringInPlaceAt(at), "hello");
    EXPECT_EQ(r.getStringInPlaceAt(at), nullptr);
    r.getArrayAt(at, h, 3, 2);
    got = static_cast<uint64_t *>(r.getCountedArrayAt(at, count, 8));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(got[1], wides[1]);
    gen_free_hook(got);
    EXPECT_EQ(at, r.dataLength());
    EXPECT_EQ(r.readOffset(), 0);
  }
}

// A read that runs past the data end gives what is there (or zero), leaves
// the cursor at the data end and marks the read as failed.
TEST(UtByteBuffer, ShortScalarReads) {
  struct Case {
    const char *name;
    Bytes data;
    int skip;  // bytes read with getInt8 first
    bool tagged;
    uint64_t (*get)(UTByteBuffer &);
    uint64_t expected;
    bool failed;
  };
  // A short int32 is not assembled from whatever is left: two bytes 0x34, 0x12 give 0x1234 and one
  // byte gives itself, but three give 0. A 64-bit read applies this to each word, so with 6 bytes
  // the first word is whole and the second comes from the last two. In the row that aligns past
  // the end, the cursor moves from 1 to 4 while the data stops at 2, so nothing is left to read.
  const Case cases[] = {
      {"int32 with 3 left", {1, 2, 3}, 0, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt32(); }, 0, true},
      {"int32 with 2 left", {0x34, 0x12}, 0, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt32(); },
       0x1234, true},
      {"int32 with 1 left", {0x7F}, 0, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt32(); }, 0x7F, true},
      {"int32 aligned past the end", {1, 2}, 1, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt32(); }, 0,
       true},
      {"int16 with 1 left", {0x80}, 0, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt16(); }, 0x80, true},
      {"int16 at the end", {1}, 1, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt16(); }, 0, true},
      {"int8 at the end", {1}, 1, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt8(); }, 0, true},
      {"int64 with 6 left, tagged", {2, 0, 0, 0, 1, 0}, 0, true,
       [](UTByteBuffer &b) -> uint64_t { return b.getInt64(); }, 0x0000000100000002ull, true},
      {"int64 with 6 left, untagged", {2, 0, 0, 0, 1, 0}, 0, false,
       [](UTByteBuffer &b) -> uint64_t { return b.getInt64(); }, 0x0000000200000001ull, true},
      {"int32 whole", {1, 0, 0, 0}, 0, false, [](UTByteBuffer &b) -> uint64_t { return b.getInt32(); }, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.data, c.tagged);
    // Moves the cursor off its start, either to the data end or to an offset that the next read
    // must align.
    for (int i = 0; i < c.skip; ++i) r.buf.getInt8();
    EXPECT_EQ(c.get(r.buf), c.expected);
    // Holds for the complete read as well, because that row has exactly four bytes.
    EXPECT_EQ(r.buf.readOffset(), r.buf.dataLength());
    EXPECT_EQ(r.buf.readFailed(), c.failed);
  }
  // A buffer that never had storage reads as zero or null and reports the failure.
  UTByteBuffer none;
  EXPECT_EQ(none.getInt32(), 0u);
  EXPECT_EQ(none.getString(), nullptr);
  EXPECT_TRUE(none.readFailed());
}

TEST(UtByteBuffer, ArraysConvertBetweenWidths) {
  struct Case {
    const char *name;
    Bytes data;
    bool tagged;
    // The count and width the caller asks for. Tagged data carries its own stored width, which may
    // differ; untagged data is read at the width asked for.
    int count, width;
    Bytes expected;  // the caller's memory afterwards
    bool failed;
  };
  // Widening fills with zeros, never the sign: a stored 0xFFFF becomes 0x0000FFFF. Narrowing keeps
  // the low part. With 10 bytes for four 32-bit elements, two are whole, the two spare bytes are
  // dropped and the rest become zero. An unknown stored width gives zero elements but does not
  // count as a failed read.
  const Case cases[] = {
      {"16-bit 0xFFFF read as 32-bit: zero extension", {2, 0, 0xFF, 0xFF}, true, 1, 4, {0xFF, 0xFF, 0, 0}, false},
      {"64-bit read as 32-bit: the low word", {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true, 1, 4, {1, 2, 3, 4}, false},
      {"32-bit read as 64-bit", {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, true, 1, 8,
       {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, false},
      {"bytes read as 16-bit", {1, 0x80, 0x81}, true, 2, 2, {0x80, 0, 0x81, 0}, false},
      {"64-bit read as bytes", {8, 0, 0, 0, 9, 2, 3, 4, 5, 6, 7, 8}, true, 1, 1, {9}, false},
      {"unknown stored width: zero elements", {3, 1, 2, 3}, true, 1, 4, {0, 0, 0, 0}, false},
      {"64-bit untagged: high word first", {1, 0, 0, 0, 2, 0, 0, 0}, false, 1, 8, {2, 0, 0, 0, 1, 0, 0, 0}, false},
      {"four 32-bit with 10 bytes: two whole, two zero", {1, 0, 0, 0, 2, 0, 0, 0, 3, 3}, false, 4, 4,
       {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"tagged, width byte only", {4}, true, 2, 4, {0, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.data, c.tagged);
    // The filler differs from zero so that an element the read should have cleared, but left
    // alone, shows up in the comparison.
    Bytes out(c.expected.size(), 0xEE);
    r.buf.getArray(out.data(), c.count, c.width);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(r.buf.readOffset(), r.buf.dataLength());
    EXPECT_EQ(r.buf.readFailed(), c.failed);
  }
}

// Lengths and counts come from the peer: none of them may make a read run
// past the data or an allocation exceed what the data can hold.
TEST(UtByteBuffer, PeerLengthsAndCountsAreBounded) {
  struct Case {
    const char *name;
    Bytes data;
    bool tagged;
    int width;
    int count;  // elements handed back
    int failed;
  };
  // The count is limited by what the remaining bytes hold at the stored width. In the widened row
  // 5 bytes follow the padding, enough for two 16-bit elements, and the block is then 2 * 8 = 16
  // bytes. A stored width of 0 would let any count fit, so it gives no elements.
  const Case counted[] = {
      {"count far beyond the data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0}, false, 4, 2, true},
      {"count beyond the data, tagged and widened", {0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 1, 0, 2, 0, 3}, true, 8, 2, true},
      {"negative count", {0, 0, 0, 0x80, 1, 0, 0, 0}, false, 4, 0, true},
      {"huge count with stored width 0", {0xFF, 0xFF, 0xFF, 0x7F, 0}, true, 4, 0, true},
      {"count without its elements", {5, 0, 0, 0}, false, 2, 0, true},
      {"count zero", {0, 0, 0, 0, 4}, true, 4, 0, false},
      {"count that fits", {2, 0, 0, 0, 1, 2}, false, 1, 2, false},
  };
  for (const Case &c : counted) {
    SCOPED_TRACE(c.name);
    Reader r(c.data, c.tagged);
    g_largest_request = 0;
    // The watching hook is in place for this one call only, so allocations made by the test
    // framework are not measured.
    gen_alloc_hook = watching_alloc;
    // Starts at a value no row expects, so a call that failed to set the count would be noticed.
    int count = -1;
    void *block = r.buf.getCountedArray(count, c.width);
    gen_alloc_hook = gen_calloc;
    EXPECT_EQ(count, c.count);
    // No elements means a null result, not an empty block.
    EXPECT_EQ(block == nullptr, c.count == 0);
    EXPECT_LE(g_largest_request, size_t(c.count) * c.width);
    EXPECT_EQ(r.buf.readOffset(), r.buf.dataLength());
    EXPECT_EQ(r.buf.readFailed(), c.failed);
    gen_free_hook(block);
  }

  struct StringCase {
    const char *name;
    Bytes data;
    const char *expected;
    int offset_after;  // -1: the data end
    bool failed;
  };
  // In the row with the top bit set, 0x80000003 must count as too long. Dropping the bit would
  // give 3, which fits the bytes that follow exactly and would wrongly produce "ab".
  const StringCase strings[] = {
      {"length 0 consumes only the length", {0, 0, 0, 0, 'x'}, nullptr, 4, false},
      {"length past the end", {9, 0, 0, 0, 'a', 'b', 0}, nullptr, -1, true},
      {"length with the top bit set", {3, 0, 0, 0x80, 'a', 'b', 0}, nullptr, -1, true},
      {"largest length", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 0}, nullptr, -1, true},
      {"length word cut short", {3, 0}, nullptr, -1, true},
      {"a string", {3, 0, 0, 0, 'a', 'b', 0, 'z'}, "ab", 7, false},
  };
  for (const StringCase &c : strings) {
    SCOPED_TRACE(c.name);
    // Two readers, because each call moves the cursor of its own buffer and both must start at 0.
    Reader copy(c.data, false), in_place(c.data, false);
    char *s = copy.buf.getString();
    const char *p = in_place.buf.getStringInPlace();
    if (c.expected) {
      EXPECT_STREQ(s, c.expected);
      EXPECT_STREQ(p, c.expected);
      // The string starts right after its 4-byte length word.
      EXPECT_EQ(p, reinterpret_cast<char *>(in_place.buf._start) + 4);
    } else {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(p, nullptr);
    }
    int after = c.offset_after < 0 ? copy.buf.dataLength() : c.offset_after;
    EXPECT_EQ(copy.buf.readOffset(), after);
    EXPECT_EQ(in_place.buf.readOffset(), after);
    EXPECT_EQ(copy.buf.readFailed(), c.failed);
    gen_free_hook(s);
  }

  // In place, the string must end inside its stored bytes; a copy is always
  // terminated.
  const Bytes unterminated = {3, 0, 0, 0, 'a', 'b', 'c', 'd'};
  Reader in_place(unterminated, false), copy(unterminated, false);
  EXPECT_EQ(in_place.buf.getStringInPlace(), nullptr);
  EXPECT_TRUE(in_place.buf.readFailed());
  // The length word and the three stored bytes are consumed even though the read failed: 4 + 3 =
  // 7, not the data end at 8.
  EXPECT_EQ(in_place.buf.readOffset(), 7);
  char *s = copy.buf.getString();
  EXPECT_STREQ(s, "abc");
  gen_free_hook(s);
}

TEST(UtByteBuffer, Positions) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  Reader r(data, false);
  UTByteBuffer &b = r.buf;
  // The return value is the offset before the move, here 0 and then 3 on the next line.
  EXPECT_EQ(b.setReadOffset(3), 0);
  EXPECT_EQ(b.setReadOffset(100), 3);  // beyond the capacity: the data end
  EXPECT_EQ(b.readOffset(), 8);
  b.setReadOffset(4);
  // Moves are clamped to the data: 4 - 10 stops at 0, and the forward skip of 100 below stops at
  // 8.
  EXPECT_EQ(b.skipRead(-10), 4);
  EXPECT_EQ(b.readOffset(), 0);
  b.skipRead(100);
  EXPECT_EQ(b.readOffset(), 8);
  b.setReadFromEnd(3);
  EXPECT_EQ(b.readOffset(), 5);
  b.setReadFromEnd(30);
  EXPECT_EQ(b.readOffset(), 0);

  // A read limit confines reads to one field; the write offset restores it.
  b.setReadOffset(2);
  b.setReadLimit(3);
  // The limit counts from the cursor: 2 + 3 puts the data end at 5.
  EXPECT_EQ(b.dataLength(), 5);
  b.getInt16();
  // The first read took bytes 2 and 3, so only byte 4 is left inside the limit. The read returns
  // its value 5 and does not touch the 6 behind it.
  EXPECT_EQ(b.getInt16(), 5);
  EXPECT_EQ(b.readOffset(), 5);
  b.setReadLimit(100);
  EXPECT_EQ(b.dataLength(), 8);

  EXPECT_EQ(b.setWriteOffset(2), 8);  // back: truncates without clearing
  EXPECT_EQ(b._start[5], 6);
  b.setWriteOffset(10);  // beyond the capacity: grows
  // Offset 10 is 2 beyond the capacity of 8, which gives 2 * 8 + 2 = 18.
  EXPECT_EQ(b.capacity(), 2 * 8 + 2);
  EXPECT_EQ(b.dataLength(), 10);
}

TEST(UtByteBuffer, TextConversions) {
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
    std::string expected;
  };
  // A CR at the end of a piece is written at once and removed only if the next piece starts with
  // LF. Just the one CR directly before the LF goes, so CR CR LF keeps its first CR.
  const Case cases[] = {
      {"CR LF split across appends", {"a\r", "\nb"}, "a\nb"},
      {"lone CR stays", {"a\rb"}, "a\rb"},
      {"CR CR LF", {"\r\r\n"}, "\r\n"},
      {"CR at the end, then CR LF", {"a\r", "\r\nb"}, "a\r\nb"},
      {"CR at the end stays written", {"x\r"}, "x\r"},
      {"plain text", {"one\ntwo"}, "one\ntwo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UTByteBuffer b;
    int length = 0;
    // The result is the length of the whole text so far, not of the piece, so the last one can be
    // compared with the full expected text.
    for (const std::string &piece : c.pieces) length = b.appendText(piece.data(), static_cast<int>(piece.size()));
    EXPECT_EQ(text_of(b), c.expected);
    EXPECT_EQ(length, static_cast<int>(c.expected.size()));
  }

  UTByteBuffer b;
  b.putChars("a\nbc\n\n");
  // Conversion starts at offset 2, so the LF at offset 1 stays as it is. The other two gain a CR
  // each, taking the length from 6 to 8.
  EXPECT_EQ(b.lfToCrlf(2), 8);
  EXPECT_EQ(text_of(b), "a\nbc\r\n\r\n");
  EXPECT_EQ(b.crlfToLf(0), 6);
  EXPECT_EQ(text_of(b), "a\nbc\n\n");
}

TEST(UtByteBuffer, LinesAndDiscard) {
  UTByteBuffer b;
  b.appendText("x\ny", 3);
  char *line = b.getLine(false);
  EXPECT_STREQ(line, "x");
  gen_free_hook(line);
  // An unfinished last line is not returned with false, and the cursor stays at its start, so it
  // can still be read later. Passing true below hands out the rest as a line.
  EXPECT_EQ(b.getLine(false), nullptr);
  EXPECT_EQ(b.readOffset(), 2);
  line = b.getLine(true);
  EXPECT_STREQ(line, "y");
  gen_free_hook(line);
  EXPECT_EQ(b.getLine(true), nullptr);

  // A NUL also ends a line; a CR before the LF stays part of it.
  UTByteBuffer c;
  c.putChars("ab");
  // putChars writes no terminator, so the NUL has to be added as a byte of its own.
  c.putInt8(0);
  c.putChars("cd\r");
  c.putInt8('\n');
  c.putChars("ef");
  line = c.getLine(false);
  EXPECT_STREQ(line, "ab");
  gen_free_hook(line);
  line = c.getLine(false);
  EXPECT_STREQ(line, "cd\r");
  gen_free_hook(line);

  // Drops the 7 bytes already read and moves the unread "ef" to the start, with the cursor back at
  // 0.
  c.discardRead();
  EXPECT_EQ(c.readOffset(), 0);
  EXPECT_EQ(text_of(c), "ef");
}
