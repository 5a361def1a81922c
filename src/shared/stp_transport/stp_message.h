// One STP packet being built or received: a 44-byte header of eleven 32-bit
// words followed by an ASCII or binary tagged body, held whole in one byte
// buffer. The transport stamps, frames and hands these around; STPSpecClass
// and the generated message groups write and read their bodies.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_bytebuffer.h"

// Byte offsets of the header words.
enum STPHeaderOffset : int32_t {
  STP_HDR_HEADER_LENGTH = 0,
  STP_HDR_BODY_LENGTH = 4,
  STP_HDR_LOCAL_RN = 8,
  STP_HDR_REMOTE_RN = 12,
  STP_HDR_SERIAL = 16,
  STP_HDR_REPLY_SERIAL = 20,
  STP_HDR_TYPE = 24,
  STP_HDR_MESSAGE_ID = 28,
  STP_HDR_FLAGS = 32,
  STP_HDR_TRANSACTION_ID = 36,
  STP_HDR_DEPTH = 40,
};

constexpr int32_t STP_HEADER_WORDS = 11;
constexpr int32_t STP_HEADER_LENGTH = 44;      // what this system writes
constexpr int32_t STP_MIN_HEADER_LENGTH = 32;  // what a receiver accepts
constexpr int32_t STP_MAX_HEADER_LENGTH = 128;

enum STPMessageType : int32_t {
  STP_TYPE_REPLY = -1,
  STP_TYPE_DISCARD = 4,
  STP_TYPE_SYNC = 5,
  STP_TYPE_CHANNEL = 6,
  STP_TYPE_CONTROL = 12,
  STP_TYPE_COMMAND = 13,
  STP_TYPE_ASCII = 14,
  STP_TYPE_BINARY = 15,
};

// Bits of header word 8. 0x80 and 0x100 belong to message-table rows and
// never travel in a packet sent by this system.
enum STPMessageFlag : uint32_t {
  STP_FLAG_WANTS_REPLY = 0x1,
  STP_FLAG_ONE_WAY = 0x2,
  STP_FLAG_NESTED_ONLY = 0x4,
  STP_FLAG_IMMEDIATE = 0x10,
  STP_FLAG_ROUTER_0X20 = 0x20,
  STP_FLAG_HOLD_TRAFFIC = 0x40,
  STP_FLAG_RAISE_WINDOW = 0x80,
  STP_FLAG_NOT_LOGGED = 0x100,
  STP_FLAG_TAGGED_FORMAT = 0x200,
};

// Whether a received header of these lengths may be framed at all.
inline bool stp_header_acceptable(int32_t header_length, int32_t body_length) {
  return header_length >= STP_MIN_HEADER_LENGTH && header_length <= STP_MAX_HEADER_LENGTH &&
         header_length % 4 == 0 && body_length >= 0;
}

// Bytes a packet takes in the stream: header and body rounded up to 4.
inline int64_t stp_packet_room(int32_t header_length, int32_t body_length) {
  return (int64_t(header_length) + body_length + 3) & ~int64_t(3);
}

// The serial a transport stamps on its next packet: one more than the last,
// skipping 0 when the counter wraps (0xFFFFFFFF is followed by 1), so that
// no packet ever carries serial 0.
inline int32_t stp_next_serial(int32_t last) {
  int32_t next = static_cast<int32_t>(static_cast<uint32_t>(last) + 1);
  return next == 0 ? 1 : next;
}

class STPMessage {
 public:
  // An outgoing message: the header room is zero and the body is written
  // behind it.
  STPMessage(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id, int32_t reply_serial,
             uint32_t flags, int32_t transaction_id, int32_t depth);
  // A received packet of header_length + body_length bytes, copied. An
  // uncounted zero word follows the copy so that text readers always meet a
  // terminator, whatever the peer sent.
  STPMessage(const void *bytes, int32_t header_length, int32_t body_length);
  // An outgoing ASCII message whose body begins with the message name.
  explicit STPMessage(const char *message_name);
  // A plain text wrapped for the ASCII readers (no header).
  STPMessage(const char *text, bool for_reading);
  ~STPMessage();
  STPMessage(const STPMessage &) = delete;
  STPMessage &operator=(const STPMessage &) = delete;

  // A spent message made new again, as the constructor with the same
  // arguments makes it; only its storage is kept, zeroed as new storage is.
  // The transport reuses its messages this way.
  void reuseForSending(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id, int32_t reply_serial,
                       uint32_t flags, int32_t transaction_id, int32_t depth);
  void reuseForReceived(const void *bytes, int32_t header_length, int32_t body_length);
  // Whether a spent message is worth keeping for reuse: one that grew beyond
  // a few KB (a large array) is not, as zeroing it for every later message
  // would cost more than new storage.
  bool worthReusing() const { return _buffer.capacity() <= kReuseCapacityLimit; }
  static constexpr int kReuseCapacityLimit = 4096;

  // Packet assembly, done by the transport when it queues the message.
  void finalize(int32_t serial);
  void finalizeHeader();
  const uint8_t *getPacket(int32_t *header_length, int32_t *body_length) const;

  int32_t getType() const { return _type; }
  int32_t getMessageId() const { return _messageId; }
  uint32_t getFlags() const { return _flags; }
  int32_t getSerial() const { return _serial; }
  int32_t getReplySerial() const { return _replySerial; }
  int32_t getLocalRN() const { return _localRN; }
  int32_t getRemoteRN() const { return _remoteRN; }
  int32_t getTransactionId() const { return _transactionId; }
  int32_t getDepth() const { return _depth; }
  bool isDelayed() const { return _delayed != 0; }
  void setDelayed(bool delayed) { _delayed = delayed ? 1 : 0; }
  void addFlags(uint32_t flags) { _flags |= flags; }

  UTByteBuffer &buffer() { return _buffer; }
  const char *getBody() const { return reinterpret_cast<const char *>(_buffer._start) + _bodyStart; }
  int32_t getBodyStart() const { return _bodyStart; }
  int32_t getBodyEnd() const { return _bodyEnd; }

  // ASCII body writers.
  void putAsciiWord(const char *text);
  void putAsciiHex32(const char *name, uint32_t value);
  void putAsciiHex64(const char *name, uint64_t value);
  void putAsciiString(const char *name, const char *text);
  void putAsciiStringItem(const char *text);
  void putAsciiWordField(const char *name, const char *word);
  void putAsciiRawString(const char *name, const char *text);
  void putAsciiRawStringItem(const char *text);
  void beginAsciiArray(const char *name, int32_t count);
  void beginAsciiArrayItem(int32_t count);
  void endAsciiArray();
  void beginAsciiStruct(const char *name);
  void beginAsciiStructItem();
  void endAsciiStruct();
  void putAsciiHex32Item(uint32_t value);
  void putAsciiHex64Item(uint64_t value);
  void putAsciiChars(const char *text);
  void putAsciiChars(const char *text, int32_t length);
  // Appends length bytes of text the caller formatted itself and knows to
  // hold no zero byte, without measuring them again.
  void putAsciiText(const char *text, int32_t length);
  // The same writers for a name whose length the caller's table already
  // holds (exactly the characters before its terminating zero), so the hot
  // path never measures it.
  void putAsciiHex32(const char *name, int32_t name_length, uint32_t value);
  void putAsciiHex64(const char *name, int32_t name_length, uint64_t value);
  void putAsciiString(const char *name, int32_t name_length, const char *text);
  void beginAsciiStruct(const char *name, int32_t name_length);

  // ASCII body readers: they walk the received text in place. Strings come
  // from the allocate hook and belong to the caller; words and quoted texts
  // point into the body and are not terminated. What an open stores in
  // saved is meant for the matching close, opened levels closed innermost
  // first.
  const char *findAsciiField(const char *name);
  static const char *skipAsciiValue(const char *value);
  int32_t getAsciiInt32(const char *name);
  int64_t getAsciiInt64(const char *name);
  char *getAsciiString(const char *name);
  const char *getAsciiWord(const char *name, int32_t *length);
  const char *getAsciiQuoted(const char *name, int32_t *length);
  int32_t openAsciiArray(const char **saved, const char *name);
  void closeAsciiArray(const char *saved);
  void openAsciiStruct(const char **saved, const char *name);
  void closeAsciiStruct(const char *saved);
  int32_t openAsciiArrayItem(const char **saved);
  void openAsciiStructItem(const char **saved);
  void enterAsciiStruct();
  int32_t parseAsciiInt32();
  int64_t parseAsciiInt64();
  char *parseAsciiString();
  const char *readAsciiQuoted(int32_t *length);
  const char *readAsciiWord(int32_t *length);
  const char *peekAsciiName(int32_t *length);
  const char *nextAsciiField(const char **name);
  const char *nextAsciiItem();
  const char *getAsciiCursor() const { return reinterpret_cast<const char *>(_buffer._read); }

  // Binary tagged body writers.
  void putTaggedString(int32_t tag, const char *text);
  void putTaggedInt8(int32_t tag, uint8_t value);
  void putTaggedInt16(int32_t tag, uint16_t value);
  void putTaggedInt32(int32_t tag, uint32_t value);
  void putTaggedInt64(int32_t tag, uint64_t value);
  void putTaggedFloat(int32_t tag, float value);
  void putTaggedDouble(int32_t tag, double value);
  void beginTaggedStruct(int32_t *length_position, int32_t tag);
  void beginTaggedStructItem(int32_t *length_position);
  void endTaggedStruct(int32_t length_position);
  void beginTaggedArray(int32_t *length_position, int32_t tag);
  void beginTaggedArrayItem(int32_t *length_position);
  void endTaggedArray(int32_t length_position);
  void putTaggedArray(int32_t tag, const void *values, int32_t count, int32_t width);
  void putTaggedCountedArray(int32_t tag, const void *values, int32_t count, int32_t width);

  // Binary tagged body readers: each looks its tag up within the current
  // level; a missing field reads as 0, null or an empty level.
  uint32_t findTag(int32_t tag);
  void seekTag(int32_t tag);
  uint8_t getTaggedInt8(int32_t tag);
  uint16_t getTaggedInt16(int32_t tag);
  uint32_t getTaggedInt32(int32_t tag);
  uint64_t getTaggedInt64(int32_t tag);
  float getTaggedFloat(int32_t tag);
  double getTaggedDouble(int32_t tag);
  char *getTaggedString(int32_t tag);
  const char *getTaggedStringInPlace(int32_t tag);
  void getTaggedArray(int32_t tag, void *values, int32_t count, int32_t width);
  void *getTaggedCountedArray(int32_t tag, int32_t *count, int32_t width);
  void openTaggedStruct(uint64_t *saved, int32_t tag);
  void openTaggedArray(uint64_t *saved, int32_t tag);
  void openTaggedItem(uint64_t *saved);
  void closeTaggedStruct(uint64_t saved);
  void closeTaggedArray(uint64_t saved);

  UTByteBuffer _buffer;
  // The header words in wire order; all 0 until a constructor sets them.
  int32_t _headerLength = 0;
  int32_t _bodyLength = 0;
  int32_t _localRN = 0;
  int32_t _remoteRN = 0;
  int32_t _serial = 0;
  int32_t _replySerial = 0;
  int32_t _type = 0;
  int32_t _messageId = 0;
  uint32_t _flags = 0;
  int32_t _transactionId = 0;
  int32_t _depth = 0;
  uint8_t _delayed = 0;
  // Received messages: the binary read window (offsets from the buffer start)
  // and the ASCII next-field position.
  int32_t _windowStart = 0;
  int32_t _windowEnd = 0;
  const char *_nextField = nullptr;

 private:
  void startSending(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id, int32_t reply_serial,
                    uint32_t flags, int32_t transaction_id, int32_t depth);
  void takePacket(const void *bytes, int32_t header_length, int32_t body_length);
  void takeHeaderWords();
  void takeShortHeader(int32_t words);
  void clearForReuse();
  void holdCopy(const void *bytes, int32_t copied, int32_t counted);
  void placeBody(int32_t body_start, int32_t body_end);
  void writeHeader();
  char *appendRoom(int32_t n);
  void growRoom(int32_t n);
  void appendBytes(const void *bytes, int32_t n);
  void appendHexField(const char *name, int32_t name_length, uint64_t value, bool wide);
  void appendName(const char *name, int32_t name_length);
  void appendHexItem(uint64_t value, bool wide);
  void giveBackRoom(int32_t unused);
  const char *locateField(const char *name, bool *in_order);
  int64_t getNumberField(const char *name);
  void setCursor(const char *p) { _buffer._read = reinterpret_cast<uint8_t *>(const_cast<char *>(p)); }
  const char *terminator() const { return reinterpret_cast<const char *>(_buffer._start) + _bodyEnd; }
  int32_t openArrayAt(const char *value, const char **bracket);
  int64_t readNumberItem();
  bool deferLevelSkip(const char *value, const char *inside, char closing, const char *looked_from);
  const char *finishLevelSkip(int32_t level);
  void noteNumberItem(const char *from, const char *end);
  void noteInOrderField(const char *from, const char *value, const char *next);
  const char *takeQuoted(const char *value, int32_t *length);
  void enterRecordAt(const char *value);
  void closeLevel(const char *saved, char closing);
  void putTagWord(int32_t tag, uint32_t kind);
  void beginTaggedLevel(int32_t *length_position, int32_t tag, uint32_t kind);
  void openTaggedLevel(uint64_t *saved, int32_t tag);

  // Where the body starts and where its counted bytes end; a received
  // message always has four zero bytes at _bodyEnd.
  int32_t _bodyStart = 0;
  int32_t _bodyEnd = 0;

  // A record or array opened in order whose skip, the next-field position
  // behind it, is put off until its close: by then the reads inside have
  // mostly walked it, and the skip only goes on from where they proved it
  // would be. The open hands out the value's position as its saved.
  struct DeferredLevel {
    const char *value;        // what the open found, and handed out
    const char *reach;        // the skip of the level gets here unchanged
    const char *lookedFrom;   // the enclosing level's reach when it may move behind this one, else null
    char closing;             // ']' or '}': how the skip walks the inside
  };
  static constexpr int32_t kDeferredLevels = 4;
  DeferredLevel _deferred[kDeferredLevels];
  int32_t _deferredDepth = 0;
  // The level finished last, so that a second close of it ends alike.
  const char *_finishedValue = nullptr;
  const char *_finishedBehind = nullptr;
};
