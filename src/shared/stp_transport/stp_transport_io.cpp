// The output queue and writing, reading and framing, forwarding between
// transports, and the listener table.
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_switch.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

ZOL_KSWITCH_LOCAL(RefTransportForDeliver, "RefTransportForDeliver", 1);

namespace {

constexpr int32_t kFlushAbove = 0x10000;        // queuing writes at once beyond this
constexpr int32_t kMaxSend = 0x100000;          // bytes handed to one send
constexpr int32_t kDrainedCapacity = 0x400080;  // what a drained buffer shrinks back to
constexpr int32_t kForwardHighWater = 0xa00000;
constexpr int32_t kReadRoom = 1024;             // free room kept before every read
// A peer may announce any body length; nothing this system sends comes near
// this, and refusing beyond it keeps a peer from making the input grow
// without bound.
constexpr int64_t kMaxBodyLength = 64 * 1024 * 1024;
constexpr int32_t kMaxCapacity = 0x7FFFFFFF;

char *alloc_bytes(int64_t n) { return static_cast<char *>(gen_alloc_hook(1, n > 0 ? size_t(n) : 1)); }

uint32_t word_at(const char *p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return ut_wire_to_host32(w);
}

const stp_text::SocketErrorText *socket_error_row(int error) {
  for (const stp_text::SocketErrorText &row : stp_text::kSocketErrors)
    if (row.error == error) return &row;
  return nullptr;
}

// A new buffer of the given capacity with the n bytes at from moved to its front.
char *replace_buffer(char *old, int32_t from, int32_t n, int64_t capacity) {
  char *b = alloc_bytes(capacity);
  if (n > 0) std::memcpy(b, old + from, size_t(n));
  gen_free_hook(old);
  return b;
}

}  // namespace

// ---- queuing and writing ----

// Apart from appendPacket, so that the queuing of every packet carries
// none of its weight.
__attribute__((noinline)) void STPTransport::growOutput(int32_t room) {
  int64_t capacity = int64_t(_outLength > room ? _outLength : room) + _outLength;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  _outBytes = replace_buffer(_outBytes, _outStart, _outLength, capacity);
  _outCapacity = int32_t(capacity);
  _outStart = 0;
}

bool STPTransport::appendPacket(const void *bytes, int32_t size, int32_t room) {
  // The buffer's words are 32-bit: what would not fit behind the pending
  // bytes is refused rather than written past the buffer's end.
  if (int64_t(_outLength) + room > kMaxCapacity) return false;
  if (int64_t(_outCapacity) < int64_t(_outStart) + _outLength + room) growOutput(room);
  char *at = _outBytes + _outStart + _outLength;
  std::memcpy(at, bytes, size_t(size));
  // At most three bytes round the packet up to a word: no call for them.
  for (int32_t i = size; i < room; ++i) at[i] = 0;
  _outLength += room;
  return true;
}

int32_t STPTransport::enqueueMessage(STPMessage *message) {
  if (message->getType() == 0) {
    fail(STP_STATUS_INVALID_CALL, stp_text::kInvalidHeader);
    return 0;
  }
  int32_t serial = _serial = stp_next_serial(_serial);
  message->finalize(serial);
  int32_t h = 0, b = 0;
  const uint8_t *packet = message->getPacket(&h, &b);
  if (!appendPacket(packet, h + b, int32_t(stp_packet_room(h, b)))) {
    fail(STP_STATUS_INVALID_CALL, stp_text::kInvalidHeader);
    return 0;
  }
  _lastValid = true;
  _lastType = message->getType();
  _lastId = message->getMessageId();
  if (hasSocketOutput() && _outLength > kFlushAbove) handleWrite(nullptr);
  return serial;
}

void STPTransport::notifyHost() {
  if (_hostNotify) _hostNotify(_hostNotifyArgument);
}

int32_t STPTransport::trySend(STPMessage *message, int write_attempts, STPStatus *status) {
  _status.clear();
  int32_t serial = enqueueMessage(message);
  if (serial != 0) {
    if (_sharedBuffers) {
      notifyHost();
    } else {
      stp_enter_send_loop();
      for (int i = 0; i < write_attempts; ++i) {
        handleWrite(nullptr);
        if (!_status.ok() || !hasSocketOutput()) break;
      }
      stp_leave_send_loop();
    }
  }
  _status.copyTo(status);
  return serial;
}

void STPTransport::handleWrite(STPStatus *status) {
  if (_connected && !_sharedBuffers && _outLength > 0) {
    int32_t n = _outLength < kMaxSend ? _outLength : kMaxSend;
    long written = plat_socket_send(_socket, _outBytes + _outStart, size_t(n));
    int error = written < 0 ? plat_socket_error() : PLAT_SOCKERR_NONE;
    if (written == 0 || error == PLAT_SOCKERR_PEER_CLOSED) {
      close(nullptr);
      fail(STP_STATUS_PEER_CLOSED, stp_text::kWritePeerClosed);
    } else if (written < 0) {
      if (error != PLAT_SOCKERR_WOULDBLOCK) {
        const stp_text::SocketErrorText *row = socket_error_row(error);
        close(nullptr);
        fail(STP_STATUS_CONNECTION_LOST, row ? row->write_text : stp_text::kWriteFailed);
      }
    } else {
      if (written >= _outLength) {
        _outStart = _outLength = 0;
        if (_outCapacity > kDrainedCapacity) {
          _outBytes = replace_buffer(_outBytes, 0, 0, kDrainedCapacity);
          _outCapacity = kDrainedCapacity;
        }
      } else {
        _outStart += int32_t(written);
        _outLength -= int32_t(written);
      }
      _status.clear();
    }
  }
  if (_outLength < kForwardHighWater && !_forwarding_blocking_set.empty()) releaseUnblocked();
  _status.copyTo(status);
}

// ---- reading and framing ----

void STPTransport::growInput(int64_t capacity) {
  _inBytes = replace_buffer(_inBytes, _inStart, _inLength, capacity);
  _inCapacity = int32_t(capacity);
  _inStart = 0;
}

void STPTransport::handleRead(STPStatus *status) {
  _status.clear();
  if (_listening) {
    _clientPending = true;
    _status.copyTo(status);
    return;
  }
  if (!_connected) {
    _status.copyTo(status);
    return;
  }
  if (int64_t(_inStart) + _inLength + kReadRoom >= _inCapacity) {
    int64_t capacity = 2 * int64_t(_inLength) + _inInitial;
    // Keep the read room even for a tiny initial size.
    if (capacity < int64_t(_inLength) + kReadRoom) capacity = int64_t(_inLength) + kReadRoom;
    gen_assert(capacity >= _inInitial && capacity <= kMaxCapacity, "0", stp_text::kAssertFile, 1890, 0);
    growInput(capacity);
  }
  if (_sharedBuffers) {
    readSharedBuffer();
  } else {
    readSocket();
  }
  if (!_status.ok()) {
    _status.copyTo(status);
    return;
  }
  processInput(status);
}

void STPTransport::readSocket() {
  int32_t room = _inCapacity - _inStart - _inLength;
  long got = plat_socket_recv(_socket, _inBytes + _inStart + _inLength, size_t(room));
  if (got > 0) {
    _inLength += int32_t(got);
    _inputIncomplete = false;
    return;
  }
  if (got == 0) {
    close(nullptr);
    fail(STP_STATUS_PEER_CLOSED, stp_text::kReadPeerClosed);
    return;
  }
  int error = plat_socket_error();
  if (error == PLAT_SOCKERR_WOULDBLOCK) return;
  const stp_text::SocketErrorText *row = socket_error_row(error);
  close(nullptr);
  fail(STP_STATUS_CONNECTION_LOST, row ? row->read_text : stp_text::kReadFailed);
}

void STPTransport::receiveBytes(const void *bytes, int32_t n, STPStatus *status) {
  _status.clear();
  if (n > 0) {
    int64_t need = int64_t(_inStart) + _inLength + n;
    if (need > kMaxCapacity) {
      close(nullptr);
      fail(STP_STATUS_CONNECTION_LOST, stp_text::kInvalidPacket);
      _status.copyTo(status);
      return;
    }
    if (need > _inCapacity) growInput(need);
    std::memcpy(_inBytes + _inStart + _inLength, bytes, size_t(n));
    _inLength += n;
    _inputIncomplete = false;
  }
  processInput(status);
}

void STPTransport::consumeInput(int32_t room) {
  _inStart += room;
  _inLength -= room;
}

void STPTransport::processInput(STPStatus *status) {
  // A handler may drop the last other reference; the transport must outlive
  // the loop that called it.
  bool hold = gen_switch_get(&RefTransportForDeliver);
  if (hold) addRef();
  if (!_deferred.empty()) offerDeferred();
  while (_inLength > 0 && !_inputIncomplete) {
    if (_inLength < 8) {
      _inputIncomplete = true;
      break;
    }
    const char *at = _inBytes + _inStart;
    int32_t h = int32_t(word_at(at));
    int32_t b = int32_t(word_at(at + 4));
    if (!stp_header_acceptable(h, b) || b > kMaxBodyLength) {
      close(nullptr);
      fail(STP_STATUS_CONNECTION_LOST, stp_text::kInvalidPacket);
      break;
    }
    int64_t room = stp_packet_room(h, b);
    if (_inLength < room) {
      _inputIncomplete = true;
      break;
    }
    STPTransport *destination = _router ? _router->forwardingTransport(int32_t(word_at(at + 12))) : nullptr;
    if (destination) {
      forwardPacket(destination, h, b);  // a failure closes and empties the input
      continue;
    }
    STPMessage *message = takeSpare();
    if (message)
      message->reuseForReceived(at, h, b);
    else
      message = new STPMessage(at, h, b);
    consumeInput(int32_t(room));
    dispatch(message);
  }
  if (_inLength == 0) {
    _inStart = 0;
    if (_inCapacity > kDrainedCapacity) growInput(kDrainedCapacity);
    _inputIncomplete = false;
  }
  _status.copyTo(status);
  if (hold) release();
}

// ---- forwarding ----

void STPTransport::forwardPacket(STPTransport *destination, int32_t header_length, int32_t body_length) {
  int64_t room = stp_packet_room(header_length, body_length);
  // A destination that is never drained while its source is still read
  // (a plain service pass reads whatever the source wants) would otherwise
  // outgrow its buffer; the source's connection ends instead.
  if (!destination->appendPacket(_inBytes + _inStart, header_length + body_length, int32_t(room))) {
    close(nullptr);
    fail(STP_STATUS_CONNECTION_LOST, stp_text::kForwardOverflow);
    return;
  }
  consumeInput(int32_t(room));
  if (destination->_outLength > kForwardHighWater) {
    _forwarding_blocked_by_set.insert(destination);
    destination->_forwarding_blocking_set.insert(this);
  }
}

void STPTransport::releaseUnblocked() {
  for (auto *n = _forwarding_blocking_set.first(); n != _forwarding_blocking_set.end(); n = n->next)
    static_cast<STPTransport *>(n->key)->_forwarding_blocked_by_set.erase(this);
  _forwarding_blocking_set.clear();
}

void STPTransport::unlinkForwarding() {
  releaseUnblocked();
  for (auto *n = _forwarding_blocked_by_set.first(); n != _forwarding_blocked_by_set.end(); n = n->next)
    static_cast<STPTransport *>(n->key)->_forwarding_blocking_set.erase(this);
  _forwarding_blocked_by_set.clear();
}

// ---- listener table ----

void STPTransport::addResponseListener(int32_t first_rn, int32_t second_rn, ResponseListener *listener,
                                       int32_t type) {
  if (!listener) return;
  _listeners.append(STPListenerEntry{STPListenerKey{first_rn, second_rn, type}, listener});
  if (type == STP_TYPE_REPLY) ++_replyListeners;
}

void STPTransport::removeResponseListener(ResponseListener *listener) {
  for (auto *n = _listeners.head(); n;) {
    if (n->value.listener != listener) {
      n = n->next;
      continue;
    }
    if (n->value.key.type == STP_TYPE_REPLY) --_replyListeners;
    n = _listeners.eraseNode(n);
  }
}

int32_t STPTransport::countListeners(const STPListenerKey &key) const {
  int32_t count = 0;
  for (auto *n = _listeners.head(); n; n = n->next)
    if (n->value.key == key) ++count;
  return count;
}
