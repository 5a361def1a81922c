// Construction, finalisation and header handling of STP packets.
#include "shared/stp_transport/stp_message.h"

#include <climits>
#include <cstring>

namespace {

// Room for a header and a small body before the buffer first grows.
constexpr int kOutgoingCapacity = 108;
// Every received copy carries this many zero bytes behind its counted end.
constexpr int32_t kGuardBytes = 4;

uint8_t tagged_format_of(uint32_t flags) { return (flags & STP_FLAG_TAGGED_FORMAT) ? 1 : 0; }

int32_t clamp_length(int32_t n) { return n < 0 ? 0 : n; }

}  // namespace

STPMessage::STPMessage(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id, int32_t reply_serial,
                       uint32_t flags, int32_t transaction_id, int32_t depth)
    : _buffer(kOutgoingCapacity) {
  startSending(local_rn, remote_rn, type, message_id, reply_serial, flags, transaction_id, depth);
}

void STPMessage::startSending(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id,
                              int32_t reply_serial, uint32_t flags, int32_t transaction_id, int32_t depth) {
  _headerLength = STP_HEADER_LENGTH;
  _localRN = local_rn;
  _remoteRN = remote_rn;
  _replySerial = reply_serial;
  _type = type;
  _messageId = message_id;
  _flags = flags;
  _transactionId = transaction_id;
  _depth = depth;
  _buffer.setWriteOffset(STP_HEADER_LENGTH);
  _buffer._tagged_format = tagged_format_of(flags);
  placeBody(STP_HEADER_LENGTH, STP_HEADER_LENGTH);
}

void STPMessage::reuseForSending(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id,
                                 int32_t reply_serial, uint32_t flags, int32_t transaction_id, int32_t depth) {
  clearForReuse();
  startSending(local_rn, remote_rn, type, message_id, reply_serial, flags, transaction_id, depth);
  // Writers count on zero bytes behind what they wrote (the padding of a
  // body to whole words), as a newly allocated buffer has them. Zeroed last,
  // so that no argument has to outlive the call.
  if (_buffer._start) std::memset(_buffer._start, 0, size_t(_buffer.capacity()));
}

STPMessage::STPMessage(const void *bytes, int32_t header_length, int32_t body_length)
    : _buffer() {
  takePacket(bytes, header_length, body_length);
}

// Readers stop at the zero word behind the copy and never look further, so
// only that word needs zeroing (holdCopy writes it); the packet overwrites
// the rest. A whole header sets every header member, so only a shorter one
// needs them cleared first.
void STPMessage::reuseForReceived(const void *bytes, int32_t header_length, int32_t body_length) {
  if (header_length < STP_HEADER_LENGTH || header_length > INT32_MAX - kGuardBytes) {
    clearForReuse();
  } else {
    _buffer._pending_cr = 0;
    _buffer._read_failed = 0;
    _delayed = 0;
  }
  takePacket(bytes, header_length, body_length);
}

// Everything a constructor leaves behind starts again from nothing.
void STPMessage::clearForReuse() {
  _buffer._read = _buffer._end = _buffer._start;
  _buffer._tagged_format = 0;
  _buffer._pending_cr = 0;
  _buffer._read_failed = 0;
  _headerLength = _bodyLength = _localRN = _remoteRN = _serial = _replySerial = 0;
  _type = _messageId = _transactionId = _depth = 0;
  _flags = 0;
  _delayed = 0;
  _windowStart = _windowEnd = 0;
  _nextField = nullptr;
  _bodyStart = _bodyEnd = 0;
}

void STPMessage::takePacket(const void *bytes, int32_t header_length, int32_t body_length) {
  header_length = clamp_length(header_length);
  body_length = clamp_length(body_length);
  if (int64_t(header_length) + body_length > INT32_MAX - kGuardBytes) body_length = 0;
  if (int64_t(header_length) + body_length > INT32_MAX - kGuardBytes) header_length = 0;
  int32_t total = header_length + body_length;

  holdCopy(bytes, total, total);

  if (header_length >= STP_HEADER_LENGTH) {
    takeHeaderWords();
  } else {
    takeShortHeader(header_length / 4);
  }
  _buffer._tagged_format = tagged_format_of(_flags);
  placeBody(header_length, total);
}

// The whole header, the form of every packet a peer sends, in one copy.
__attribute__((always_inline)) inline void STPMessage::takeHeaderWords() {
  uint32_t w[STP_HEADER_WORDS];
  std::memcpy(w, _buffer._start, sizeof w);
  _headerLength = static_cast<int32_t>(ut_wire_to_host32(w[0]));
  _bodyLength = static_cast<int32_t>(ut_wire_to_host32(w[1]));
  _localRN = static_cast<int32_t>(ut_wire_to_host32(w[2]));
  _remoteRN = static_cast<int32_t>(ut_wire_to_host32(w[3]));
  _serial = static_cast<int32_t>(ut_wire_to_host32(w[4]));
  _replySerial = static_cast<int32_t>(ut_wire_to_host32(w[5]));
  _type = static_cast<int32_t>(ut_wire_to_host32(w[6]));
  _messageId = static_cast<int32_t>(ut_wire_to_host32(w[7]));
  _flags = ut_wire_to_host32(w[8]);
  _transactionId = static_cast<int32_t>(ut_wire_to_host32(w[9]));
  _depth = static_cast<int32_t>(ut_wire_to_host32(w[10]));
}

// A shorter header fills the members its words reach; the others keep
// their value.
void STPMessage::takeShortHeader(int32_t words) {
  int32_t *members[STP_HEADER_WORDS] = {&_headerLength, &_bodyLength,  &_localRN,
                                        &_remoteRN,     &_serial,      &_replySerial,
                                        &_type,         &_messageId,   reinterpret_cast<int32_t *>(&_flags),
                                        &_transactionId, &_depth};
  for (int32_t i = 0; i < words; ++i) {
    uint32_t word;
    std::memcpy(&word, _buffer._start + 4 * i, sizeof word);
    *members[i] = static_cast<int32_t>(ut_wire_to_host32(word));
  }
}

STPMessage::STPMessage(const char *message_name)
    : STPMessage(0, 0, 0, 0, 0, 0, 0, 0) {
  if (message_name && *message_name) putAsciiWord(message_name);
}

STPMessage::STPMessage(const char *text, bool for_reading)
    : _buffer() {
  (void)for_reading;
  size_t n = text ? std::strlen(text) : 0;
  if (n > size_t(INT32_MAX) - 16) n = size_t(INT32_MAX) - 16;
  int32_t length = static_cast<int32_t>(n);
  // The text and its counted zero word.
  _bodyLength = length + 4;
  holdCopy(text, length, _bodyLength);
  placeBody(0, _bodyLength);
}

STPMessage::~STPMessage() {}

// The copy ends in zero bytes that the counted length does not include: text
// readers stop there even when a peer left its text unterminated.
__attribute__((always_inline)) inline void STPMessage::holdCopy(const void *bytes, int32_t copied, int32_t counted) {
  const int32_t room = counted + kGuardBytes;
  if (_buffer.capacity() < room) _buffer.grow(room - _buffer.capacity());
  if (copied && bytes) std::memcpy(_buffer._start, bytes, static_cast<size_t>(copied));
  // What the copy leaves of a reused buffer, up to and with the guard word:
  // for a packet, the guard word alone.
  if (room - copied == kGuardBytes)
    std::memset(_buffer._start + copied, 0, kGuardBytes);
  else
    std::memset(_buffer._start + copied, 0, static_cast<size_t>(room - copied));
  _buffer.setWriteOffset(counted);
}

// Every reader starts at the body: the read cursor, the tagged readers'
// window and the ASCII next-field position.
__attribute__((always_inline)) inline void STPMessage::placeBody(int32_t body_start, int32_t body_end) {
  _bodyStart = body_start;
  _bodyEnd = body_end;
  _buffer.setReadOffset(body_start);
  _windowStart = body_start;
  _windowEnd = body_end;
  _nextField = getBody();
  _deferredDepth = 0;
  _finishedValue = _finishedBehind = nullptr;
}

void STPMessage::writeHeader() {
  const int32_t words[STP_HEADER_WORDS] = {_headerLength, _bodyLength,  _localRN,
                                           _remoteRN,     _serial,      _replySerial,
                                           _type,         _messageId,   static_cast<int32_t>(_flags),
                                           _transactionId, _depth};
  // Header words are plain words whatever the body's format: the eleven
  // go in at once, into room the buffer gets first when it lacks it.
  if (_buffer.capacity() < STP_HEADER_LENGTH) _buffer.grow(STP_HEADER_LENGTH - _buffer.capacity());
  static_assert(sizeof words == STP_HEADER_LENGTH, "eleven words of four bytes");
  std::memcpy(_buffer._start, words, sizeof words);
}

void STPMessage::finalize(int32_t serial) {
  _serial = serial;
  _buffer.putInt32(0);
  finalizeHeader();
}

void STPMessage::finalizeHeader() {
  _headerLength = STP_HEADER_LENGTH;
  _bodyLength = _buffer.dataLength() - STP_HEADER_LENGTH;
  _bodyStart = STP_HEADER_LENGTH;
  _bodyEnd = _buffer.dataLength();
  writeHeader();
  // The format follows the flags as they stand now: one added after
  // construction counts as much as one given to it.
  _buffer._tagged_format = tagged_format_of(_flags);
}

const uint8_t *STPMessage::getPacket(int32_t *header_length, int32_t *body_length) const {
  if (header_length) *header_length = _headerLength;
  if (body_length) *body_length = _bodyLength;
  return _buffer._start;
}
