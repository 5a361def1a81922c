/*
 * Checks STPMessage at the byte level. A message takes its header values at construction and its
 * body through the put calls; finalize then writes the header words, pads the body and ends it
 * with a zero word, and getPacket returns header and body as one block. The receive direction
 * starts from such a block, taken from a built message or put together by packet_of, and reads it
 * back through the getters. Further tests cover reuse of one object, header length checks, serial
 * numbering and STPStatus.
 */
#include "shared/stp_transport/stp_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "shared/stp_transport/stp_status.h"

namespace {

// Goes through memcpy because the offset need not suit a uint32_t access; the word keeps the
// host's byte order.
uint32_t word_at(const uint8_t *p, int offset) {
  uint32_t w;
  std::memcpy(&w, p + offset, sizeof w);
  return w;
}

// The lengths in words[0] and words[1] are taken as given, so the caller keeps them in step with
// words.size() and body_bytes. With body_bytes 0 the body may be null, since the copy is skipped.
std::vector<uint8_t> packet_of(const std::vector<uint32_t> &words, const char *body, size_t body_bytes) {
  std::vector<uint8_t> bytes(words.size() * 4 + body_bytes);
  std::memcpy(bytes.data(), words.data(), words.size() * 4);
  if (body_bytes) std::memcpy(bytes.data() + words.size() * 4, body, body_bytes);
  return bytes;
}

TEST(STPMessageTest, EmptyBodyGoesOutAsOneZeroWord) {
  STPMessage m(2, 1, STP_TYPE_ASCII, 7, 0, 0x41, 0x00050003, 4);
  m.finalize(2);
  int32_t h = 0, b = 0;
  const uint8_t *p = m.getPacket(&h, &b);
  EXPECT_EQ(h, 44);
  EXPECT_EQ(b, 4);
  // In order: header length, body length, local and remote number, serial, reply serial, type, id,
  // flags, transaction id, depth. An empty body still counts 4 bytes, hence the data length 44 + 4
  // = 48.
  const uint32_t expected[11] = {44, 4, 2, 1, 2, 0, 14, 7, 0x41, 0x00050003, 4};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(word_at(p, 4 * i), expected[i]) << "word " << i;
  EXPECT_EQ(word_at(p, 44), 0u);
  EXPECT_EQ(m._buffer.dataLength(), 48);
}

TEST(STPMessageTest, BodyIsPaddedAndEndsInZeroWord) {
  STPMessage m(1, 2, STP_TYPE_ASCII, -1, 0, 0, 1, 1);
  m.putAsciiWord("hello");  // six bytes: the zero word goes to offset 52
  m.finalize(3);
  int32_t h = 0, b = 0;
  const uint8_t *p = m.getPacket(&h, &b);
  // The text ends at offset 50, padding brings it to 52 and the zero word ends at 56, so the body
  // is 56 - 44 = 12 bytes.
  EXPECT_EQ(b, 12);
  EXPECT_EQ(std::memcmp(p + 44, "hello \0\0\0\0\0\0", 12), 0);
  EXPECT_EQ(word_at(p, 16), 3u);
}

TEST(STPMessageTest, TaggedFormatFlagTravelsButHeaderWordsStayPlain) {
  STPMessage m(1, 2, STP_TYPE_BINARY, 3, 0, STP_FLAG_TAGGED_FORMAT | STP_FLAG_WANTS_REPLY, 9, 1);
  EXPECT_EQ(m._buffer._tagged_format, 1);
  m.finalize(5);
  EXPECT_EQ(m._buffer._tagged_format, 1);
  int32_t h, b;
  const uint8_t *p = m.getPacket(&h, &b);
  // 0x201 is the tagged-format bit 0x200 plus the wants-reply bit 0x1. Header words are read at
  // fixed offsets, so they must not carry tags even while the buffer is in tagged format.
  EXPECT_EQ(word_at(p, STP_HDR_FLAGS), 0x201u);
  EXPECT_EQ(word_at(p, STP_HDR_DEPTH), 1u);

  STPMessage r(p, h, b);
  EXPECT_EQ(r._buffer._tagged_format, 1);
  EXPECT_EQ(r.getFlags(), 0x201u);
}

// Finalising takes the body's format from the flags as they are then, also
// when the flag was added after construction.
TEST(STPMessageTest, FinalisingSetsTheTaggedFormatFromTheFlags) {
  for (bool whole : {true, false}) {
    STPMessage m(1, 2, STP_TYPE_BINARY, 3, 0, STP_FLAG_WANTS_REPLY, 9, 1);
    EXPECT_EQ(m._buffer._tagged_format, 0);
    m.addFlags(STP_FLAG_TAGGED_FORMAT);
    if (whole) {
      m.finalize(5);
    } else {
      m.finalizeHeader();
    }
    EXPECT_EQ(m._buffer._tagged_format, 1) << whole;
    int32_t h, b;
    EXPECT_EQ(word_at(m.getPacket(&h, &b), STP_HDR_FLAGS), 0x201u) << whole;
  }
}

TEST(STPMessageTest, ReceivedHeaderRoundTrip) {
  STPMessage m(2, 1, STP_TYPE_REPLY, -1, 77, 0, 0x1234abcd, 3);
  m.putAsciiHex32("x", 5);
  m.finalize(0x7fffffff);
  int32_t h, b;
  const uint8_t *p = m.getPacket(&h, &b);
  STPMessage r(p, h, b);
  EXPECT_EQ(r._headerLength, 44);
  EXPECT_EQ(r._bodyLength, b);
  EXPECT_EQ(r.getLocalRN(), 2);
  EXPECT_EQ(r.getRemoteRN(), 1);
  EXPECT_EQ(r.getSerial(), 0x7fffffff);
  EXPECT_EQ(r.getReplySerial(), 77);
  EXPECT_EQ(r.getType(), -1);
  EXPECT_EQ(r.getMessageId(), -1);
  EXPECT_EQ(r.getTransactionId(), 0x1234abcd);
  EXPECT_EQ(r.getDepth(), 3);
  EXPECT_FALSE(r.isDelayed());
  EXPECT_EQ(r.getBodyStart(), 44);
  EXPECT_EQ(r.getBodyEnd(), 44 + b);
  EXPECT_EQ(r.getAsciiInt32("x"), 5);
}

TEST(STPMessageTest, ShortAndLongHeaders) {
  // 32 bytes: no flags, transaction id or depth.
  std::vector<uint8_t> short_packet =
      packet_of({32, 4, 1, 2, 9, 0, 14, 3}, "\0\0\0\0", 4);
  STPMessage s(short_packet.data(), 32, 4);
  EXPECT_EQ(s._headerLength, 32);
  EXPECT_EQ(s.getType(), 14);
  EXPECT_EQ(s.getMessageId(), 3);
  EXPECT_EQ(s.getFlags(), 0u);
  EXPECT_EQ(s.getTransactionId(), 0);
  EXPECT_EQ(s.getDepth(), 0);
  EXPECT_EQ(s.getBody(), reinterpret_cast<const char *>(s._buffer._start) + 32);

  // 48 bytes: the twelfth word is ignored and the body starts behind it.
  std::vector<uint8_t> long_packet =
      packet_of({48, 8, 1, 2, 9, 0, 14, 3, 0x10, 5, 2, 0xdeadbeef}, "a:0x7 \0\0", 8);
  STPMessage l(long_packet.data(), 48, 8);
  EXPECT_EQ(l.getFlags(), 0x10u);
  EXPECT_EQ(l.getDepth(), 2);
  EXPECT_EQ(l.getBodyStart(), 48);
  EXPECT_EQ(l.getAsciiInt32("a"), 7);
}

// A peer's packet need not end in zeros; the copy does, behind its counted end.
TEST(STPMessageTest, ReceivedCopyEndsInUncountedZeroWord) {
  std::vector<uint8_t> packet = packet_of({44, 4, 1, 2, 9, 0, 14, 3, 0, 1, 1}, "abcd", 4);
  STPMessage r(packet.data(), 44, 4);
  EXPECT_EQ(r._buffer.dataLength(), 48);
  // The zero word lies in bytes 48 to 51, past the counted data, so the capacity has to reach 52
  // before it may be read.
  ASSERT_GE(r._buffer.capacity(), 52);
  EXPECT_EQ(word_at(r._buffer._start, 48), 0u);

  STPMessage empty(packet.data(), 44, 0);
  EXPECT_EQ(empty.getBody()[0], 0);
}

TEST(STPMessageTest, NameAndTextConstructors) {
  STPMessage named("detect");
  EXPECT_EQ(named._headerLength, 44);
  EXPECT_EQ(named.getType(), 0);
  EXPECT_STREQ(named.getBody(), "detect ");

  STPMessage text("a:0x1 b:\"x\" ", true);
  EXPECT_EQ(text._headerLength, 0);
  // Twelve characters of text and the 4-byte zero word make 16.
  EXPECT_EQ(text._bodyLength, 16);
  EXPECT_EQ(text.getAsciiInt32("a"), 1);
}

TEST(STPMessageTest, HeaderAcceptance) {
  struct Case {
    int32_t h, b;
    bool ok;
  };
  // Header lengths pass as multiples of 4 from 32 to 128: 46 fails on the multiple, 28 and 132 on
  // the range, 30 on both. A body length of 0 passes, a negative one does not.
  constexpr Case cases[] = {{32, 0, true}, {44, 4, true},  {128, 0, true}, {30, 4, false},
                            {132, 4, false}, {46, 4, false}, {44, -1, false}, {28, 0, false}};
  for (const Case &c : cases) EXPECT_EQ(stp_header_acceptable(c.h, c.b), c.ok) << c.h << "/" << c.b;
  // Room is counted in whole words: a body of 5 bytes takes 8, so 44 + 8 = 52.
  EXPECT_EQ(stp_packet_room(44, 5), 52);
  EXPECT_EQ(stp_packet_room(44, 4), 48);
}

TEST(STPMessageTest, SerialsSkipZeroWhenTheyWrap) {
  struct Case {
    int32_t last, next;
  };
  // A transport's counter starts at 1, so its first packet carries 2.
  constexpr Case cases[] = {{1, 2}, {0x7FFFFFFF, INT32_MIN}, {-2, -1}, {-1, 1}, {0, 1}};
  for (const Case &c : cases) EXPECT_EQ(stp_next_serial(c.last), c.next) << c.last;
}

// Copies header and body out, so that two messages can be compared byte for byte, padding
// included. The message has to be finalised first.
std::vector<uint8_t> packet_of(const STPMessage &m) {
  int32_t h = 0, b = 0;
  const uint8_t *p = m.getPacket(&h, &b);
  return std::vector<uint8_t>(p, p + h + b);
}

// A message used for a long binary or text body and then reused must carry
// nothing of it: the same packet as a new message, the same text read back.
TEST(STPMessageTest, ReusedMessageIsANewMessage) {
  const std::string long_text(300, 'x');
  STPMessage used(1, 2, STP_TYPE_BINARY, 5, 0, STP_FLAG_WANTS_REPLY | STP_FLAG_TAGGED_FORMAT, 3, 1);
  used.putTaggedString(7, long_text.c_str());
  used.finalize(9);

  const auto fill = [](STPMessage &m) {
    m.putAsciiWord("get_ti");
    m.putAsciiHex64("bi", 0x12);
    m.finalize(10);
  };
  // The reuse goes from tagged binary to ASCII, so the tagged format has to go along with the
  // 300-character body; a stale byte in the padding would make the packets differ too.
  used.reuseForSending(2, 1, STP_TYPE_ASCII, -1, 0, 0, 4, 2);
  fill(used);
  STPMessage fresh(2, 1, STP_TYPE_ASCII, -1, 0, 0, 4, 2);
  fill(fresh);
  EXPECT_EQ(packet_of(used), packet_of(fresh));

  STPMessage big(1, 2, STP_TYPE_ASCII, 5, 0, 0, 3, 1);
  big.putAsciiString("text", long_text.c_str());
  big.finalize(11);
  const std::vector<uint8_t> short_packet = packet_of(fresh);
  const std::vector<uint8_t> long_packet = packet_of(big);
  STPMessage received(long_packet.data(), 44, int32_t(long_packet.size()) - 44);
  // Old text left behind the new end would show in getBody or let the lookup of "text" succeed.
  received.reuseForReceived(short_packet.data(), 44, int32_t(short_packet.size()) - 44);
  EXPECT_EQ(received.getSerial(), 10);
  EXPECT_EQ(received.getType(), STP_TYPE_ASCII);
  EXPECT_FALSE(received.isDelayed());
  EXPECT_STREQ(received.getBody(), "get_ti bi:0x000000012 ");
  EXPECT_EQ(received.getAsciiString("text"), nullptr);
  int32_t length = 0;
  // Consumes the leading word get_ti, so that reading goes on with the fields.
  received.readAsciiWord(&length);
  EXPECT_EQ(received.getAsciiInt64("bi"), 0x12);
}

TEST(STPStatusTest, CopiesOutUnlessNullOrSelf) {
  STPStatus s;
  EXPECT_EQ(s.code(), 0);
  EXPECT_STREQ(s.text(), "");
  s.set(STP_STATUS_INVALID_CALL, "[enqueueMessage]: invalid message header");
  STPStatus out;
  s.copyTo(&out);
  EXPECT_EQ(out.code(), 3);
  // EXPECT_EQ on C strings compares addresses: the copy shares the text pointer, so a status text
  // has to outlive the statuses that refer to it.
  EXPECT_EQ(out.text(), s.text());
  s.copyTo(nullptr);
  s.copyTo(&s);
  s.clear();
  EXPECT_TRUE(s.ok());
}

}  // namespace
