/*
 * Checks the tagged binary body format of STPMessage from both ends. Writer calls are compared
 * with the exact words they produce, messages are written and read back, and hand-built bodies
 * with bad lengths or counts are fed to the reader. Reading works through nested levels: opening a
 * record, array or item saves the current window in a local variable, and the matching close takes
 * it back, so levels must be closed innermost first. The test helpers return heap messages that
 * the tests delete.
 */
#include "shared/stp_transport/stp_bmsg.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/tests/stp_test_support.h"
#include "shared/tests/scoped_process_state.h"

namespace {

STPMessage *receive(STPMessage &out) { return stp_test::as_received(&out, 2); }

// A received binary message whose body is the given words (a zero word is
// not added).
STPMessage *receive_words(const std::vector<uint32_t> &body) {
  // The header is 11 words, hence the 44 bytes, and the second word repeats the body size in
  // bytes. A body of the single word 0x150 gives 4 in both places. Body words go in unchecked, so
  // a test can give lengths the writer would not produce.
  std::vector<uint32_t> packet = {44, static_cast<uint32_t>(body.size() * 4), 1, 2, 3, 0, 15, 0, 0, 1, 1};
  packet.insert(packet.end(), body.begin(), body.end());
  return new STPMessage(packet.data(), 44, static_cast<int32_t>(body.size() * 4));
}

std::vector<uint32_t> body_words(STPMessage &m) {
  // Rounds up to whole words, so 5 body bytes give 2 words. The vector starts zeroed, which makes
  // bytes of the last word that the copy doesn't reach compare as zero.
  std::vector<uint32_t> words((m._buffer.dataLength() - 44 + 3) / 4);
  std::memcpy(words.data(), m._buffer._start + 44, static_cast<size_t>(m._buffer.dataLength() - 44));
  return words;
}

using stp_test::take;
using stp_test::WarningCapture;

TEST(STPBinaryTest, WireLayout) {
  struct Case {
    const char *what;
    uint32_t flags;
    // A plain function pointer, so the lambdas can't capture anything and must hold their own
    // input values.
    void (*write)(STPMessage &);
    std::vector<uint32_t> words;
  };
  // A tag word is the tag shifted left by 8, then four bits of kind, then four bits of width, with
  // width 0 meaning that a length word follows: 0x310 is tag 3, kind 1. A null string has length 0
  // while an empty one has length 1 for its terminator, which is how a reader tells them apart. A
  // plain int64 puts the high word first, and the tagged format puts the low word first.
  const Case cases[] = {
      {"null string", 0, [](STPMessage &m) { m.putTaggedString(3, nullptr); }, {0x310, 0, 0}},
      {"empty string", 0, [](STPMessage &m) { m.putTaggedString(3, ""); }, {0x310, 1, 0, 0}},
      {"int64 plain", 0, [](STPMessage &m) { m.putTaggedInt64(1, 0x100000002ull); }, {0x128, 1, 2, 0}},
      {"int64 tagged format", STP_FLAG_TAGGED_FORMAT, [](STPMessage &m) { m.putTaggedInt64(1, 0x100000002ull); },
       {0x128, 2, 1, 0}},
      {"record with a string",
       0,
       [](STPMessage &m) {
         int32_t at;
         // The record's length is known only once its fields are written, so the offset kept in at
         // links the begin to its end call. The result is 14: 4 for the inner tag, 4 for its
         // length and 6 for "abcde" with its terminator. Padding is not counted.
         m.beginTaggedStruct(&at, 2);
         m.putTaggedString(0, "abcde");
         m.endTaggedStruct(at);
       },
       {0x240, 14, 0x10, 6, 0x64636261, 0x0065, 0}},
      {"array of bytes", 0,
       [](STPMessage &m) {
         const uint8_t v[3] = {1, 2, 3};
         m.putTaggedArray(5, v, 3, 1);
       },
       {0x550, 3, 0x030201, 0}},
      {"counted array", 0,
       [](STPMessage &m) {
         // The length covers the count word as well as the elements: 4 + 2 * 2 = 8.
         const uint16_t v[2] = {7, 8};
         m.putTaggedCountedArray(5, v, 2, 2);
       },
       {0x550, 8, 2, 0x00080007, 0}},
      {"small values and negative tag", 0,
       [](STPMessage &m) {
         m.putTaggedInt8(1, 0xab);
         m.putTaggedInt16(2, 0x1234);
         // A negative tag keeps its sign in the upper 24 bits: -2 with the int32 bits 0x24 gives
         // 0xfffffe24.
         m.putTaggedInt32(-2, 5);
       },
       {0x121, 0xab, 0x222, 0x1234, 0xfffffe24, 5, 0}},
  };
  for (const Case &c : cases) {
    STPMessage m(1, 2, STP_TYPE_BINARY, 0, 0, c.flags, 1, 1);
    c.write(m);
    // Has to come before the words are compared, since the expected lists end with the zero word
    // that closes the body.
    m.finalize(2);
    EXPECT_EQ(body_words(m), c.words) << c.what;
  }
}

TEST(STPBinaryTest, RoundTrip) {
  // Both formats must give the same values back, although they order the halves of an int64
  // differently.
  for (uint32_t flags : {0u, static_cast<uint32_t>(STP_FLAG_TAGGED_FORMAT)}) {
    STPMessage out(1, 2, STP_TYPE_BINARY, 0, 0, flags, 1, 1);
    out.putTaggedString(0, "name");
    out.putTaggedString(1, nullptr);
    out.putTaggedString(2, "");
    out.putTaggedInt8(3, 0xfe);
    out.putTaggedInt16(4, 0xbeef);
    out.putTaggedInt32(5, 0xdeadbeef);
    out.putTaggedInt64(6, 0x0123456789abcdefull);
    out.putTaggedFloat(7, 1.5f);
    out.putTaggedDouble(8, -2.25);
    int32_t rec;
    out.beginTaggedStruct(&rec, 9);
    out.putTaggedInt32(0, 11);
    out.putTaggedString(1, "inner");
    int32_t arr;
    out.beginTaggedArray(&arr, 2);
    for (int i = 0; i < 2; ++i) {
      int32_t item;
      // Array items carry no tag, so the reader gets them by position, one openTaggedItem call
      // after another.
      out.beginTaggedStructItem(&item);
      out.putTaggedInt32(0, 100 + i);
      out.endTaggedStruct(item);
    }
    out.endTaggedArray(arr);
    out.endTaggedStruct(rec);
    const uint32_t words[3] = {1, 2, 3};
    out.putTaggedArray(10, words, 3, 4);
    // The second value has only its high half set, so swapped or dropped halves would show.
    const uint64_t wide[2] = {1, 0xffffffff00000000ull};
    out.putTaggedCountedArray(11, wide, 2, 8);
    out.putTaggedInt32(12, 42);

    STPMessage *in = receive(out);
    EXPECT_EQ(in->getTaggedInt32(12), 42u);  // out of order first
    EXPECT_EQ(take(in->getTaggedString(0)), "name");
    EXPECT_EQ(in->getTaggedString(1), nullptr);
    EXPECT_EQ(take(in->getTaggedString(2)), "");
    EXPECT_EQ(in->getTaggedInt8(3), 0xfe);
    EXPECT_EQ(in->getTaggedInt16(4), 0xbeef);
    EXPECT_EQ(in->getTaggedInt32(5), 0xdeadbeefu);
    EXPECT_EQ(in->getTaggedInt64(6), 0x0123456789abcdefull);
    EXPECT_EQ(in->getTaggedFloat(7), 1.5f);
    EXPECT_EQ(in->getTaggedDouble(8), -2.25);
    uint64_t saved;
    in->openTaggedStruct(&saved, 9);
    EXPECT_STREQ(in->getTaggedStringInPlace(1), "inner");
    EXPECT_EQ(in->getTaggedInt32(0), 11u);
    // Tag 5 does exist one level up, as 0xdeadbeef, so a zero here proves that the lookup stays
    // inside the record.
    EXPECT_EQ(in->getTaggedInt32(5), 0u);  // the enclosing level is out of reach
    uint64_t in_array;
    in->openTaggedArray(&in_array, 2);
    for (uint32_t i = 0; i < 2; ++i) {
      uint64_t item;
      in->openTaggedItem(&item);
      EXPECT_EQ(in->getTaggedInt32(0), 100 + i);
      in->closeTaggedStruct(item);
    }
    in->closeTaggedArray(in_array);
    in->closeTaggedStruct(saved);
    // Filled with 9 so that the zero in the last element must have been written by the call.
    uint32_t got[4] = {9, 9, 9, 9};
    in->getTaggedArray(10, got, 4, 4);  // one more than stored: zero-filled
    EXPECT_EQ(got[0], 1u);
    EXPECT_EQ(got[2], 3u);
    EXPECT_EQ(got[3], 0u);
    int32_t count = 0;
    uint64_t *back = static_cast<uint64_t *>(in->getTaggedCountedArray(11, &count, 8));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(back[1], 0xffffffff00000000ull);
    // The counted array is handed over to the caller, who has to free it.
    gen_free_hook(back);
    EXPECT_EQ(in->getTaggedInt32(-1), 0u);  // a tag the peer lacks
    EXPECT_EQ(in->getTaggedInt32(77), 0u);
    EXPECT_EQ(in->getTaggedString(77), nullptr);
    // count still holds 2 from the earlier call, so this also shows that a missing field resets
    // it.
    EXPECT_EQ(in->getTaggedCountedArray(77, &count, 4), nullptr);
    EXPECT_EQ(count, 0);
    delete in;
  }
}

// Fields found out of order are erased while the switch is on, so repeated
// tags come one after the other; with it off the first is found again.
TEST(STPBinaryTest, RepeatedTagsAfterOutOfOrderLookup) {
  ScopedSwitch keep(FixOutOfOrderSTPTagFinding);
  for (bool fix : {true, false}) {
    gen_switch_set(&FixOutOfOrderSTPTagFinding, fix);
    STPMessage out(1, 2, STP_TYPE_BINARY, 0, 0, 0, 1, 1);
    out.putTaggedInt32(0, 1);
    for (uint32_t i = 0; i < 2; ++i) {
      int32_t at;
      out.beginTaggedStruct(&at, 4);
      out.putTaggedInt32(0, 10 + i);
      out.endTaggedStruct(at);
    }
    out.putTaggedInt32(5, 50);
    STPMessage *in = receive(out);
    // Tag 0 stands in front and is still unread, which makes this lookup, and those of tag 4
    // below, out of order.
    EXPECT_EQ(in->getTaggedInt32(5), 50u);  // leaves the window start at the front
    EXPECT_EQ(in->getTaggedInt32(5), fix ? 0u : 50u);
    for (uint32_t i = 0; i < 2; ++i) {
      uint64_t saved;
      in->openTaggedStruct(&saved, 4);
      // With the switch on, the first record is erased once found, so the passes read 10 and then
      // 11. With it off, both passes find the first record and read 10.
      EXPECT_EQ(in->getTaggedInt32(0), fix ? 10 + i : 10u) << fix;
      in->closeTaggedStruct(saved);
    }
    EXPECT_EQ(in->getTaggedInt32(0), 1u);
    delete in;
  }
}

// Lengths a peer wrote that step backwards or leave the level end the level.
TEST(STPBinaryTest, BadLengthsEndTheLevel) {
  struct Case {
    const char *what;
    std::vector<uint32_t> body;
    int32_t tag;
  };
  // A length of -8 counted from just after the length word leads back to the field's own tag, so a
  // reader that followed it would loop forever. In the nested case, record 1 holds 8 bytes but its
  // inner field claims 100, which must be checked against the record and not the whole body.
  const Case cases[] = {
      {"negative length skipped over", {0x150, 0xfffffff0, 0x224, 7, 0}, 2},
      {"negative string length", {0x210, 0xfffffff8, 0}, 2},
      {"string length -4", {0x210, 0xfffffffc, 0}, 2},
      {"length past the body", {0x150, 0x7fffffff, 0x224, 7, 0}, 2},
      {"record longer than its parent", {0x140, 8, 0x240, 100, 0x24, 1}, 2},
      {"length word missing", {0x150}, 2},
      {"no terminating zero", {0x124, 1, 0x124, 2}, 2},
  };
  for (const Case &c : cases) {
    STPMessage *in = receive_words(c.body);
    EXPECT_EQ(in->findTag(c.tag), 0u) << c.what;
    EXPECT_EQ(in->getTaggedInt32(c.tag), 0u) << c.what;
    EXPECT_EQ(in->getTaggedString(c.tag), nullptr) << c.what;
    uint64_t saved;
    // Repeats the search one level down. Where tag 1 is absent or its length is bad, the opened
    // level must read as empty rather than fall back to the outer fields.
    in->openTaggedStruct(&saved, 1);
    EXPECT_EQ(in->getTaggedInt32(2), 0u) << c.what;
    in->closeTaggedStruct(saved);
    // Even after a rejected length, the read position must not be left beyond the body.
    EXPECT_LE(in->_buffer.readOffset(), in->getBodyEnd()) << c.what;
    delete in;
  }
}

TEST(STPBinaryTest, CountedArraysAreBoundedByTheirBytes) {
  // A count of 0x40000000 words in a value of 8 bytes after the count.
  STPMessage *in = receive_words({0x150, 12, 0x40000000, 5, 6, 0});
  int32_t count = -1;
  uint32_t *values = static_cast<uint32_t *>(in->getTaggedCountedArray(1, &count, 4));
  // The length of 12 leaves 8 bytes after the count word, room for 2 elements of 4 bytes, so the
  // count is cut to 2 and not trusted for the allocation or the copy.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(values[0], 5u);
  EXPECT_EQ(values[1], 6u);
  gen_free_hook(values);
  delete in;

  in = receive_words({0x150, 4, 0xffffffff, 0});
  // Here the length covers the count word alone, so no elements remain and the result is null with
  // a count of 0.
  EXPECT_EQ(in->getTaggedCountedArray(1, &count, 4), nullptr);
  EXPECT_EQ(count, 0);
  delete in;
}

TEST(STPBinaryTest, ZeroLengthValueWarns) {
  STPMessage *in = receive_words({0x140, 0, 0x224, 3, 0});
  WarningCapture warnings;
  uint64_t window;
  in->openTaggedStruct(&window, 1);
  // The empty record must hide the tag 2 that directly follows it. That field becomes readable
  // only after the close, and the whole sequence warns just once.
  EXPECT_EQ(in->getTaggedInt32(2), 0u);
  in->closeTaggedStruct(window);
  EXPECT_EQ(in->getTaggedInt32(2), 3u);
  ASSERT_EQ(WarningCapture::texts().size(), 1u);
  EXPECT_EQ(WarningCapture::texts()[0], "findTag: Length is 0\n");
  delete in;
}

TEST(STPBinaryTest, WindowHelpers) {
  // An end of -1 has all its bits set, so packing must not let its sign spread into the half that
  // holds the start.
  uint64_t w = stp_pack_window(44, -1);
  EXPECT_EQ(stp_window_start(w), 44);
  EXPECT_EQ(stp_window_end(w), -1);
  // The tag is taken out with its sign: 0xffffff24 gives -1, not 0xffffff.
  EXPECT_EQ(stp_tag_of(0xffffff24u), -1);
  EXPECT_EQ(stp_tag_word(-1, STP_TAG_INT32), 0xffffff24u);
  EXPECT_EQ(stp_tag_kind(STP_TAG_ARRAY), 5u);
}

}  // namespace
