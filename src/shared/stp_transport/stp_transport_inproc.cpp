// In-process mode: the transport shares output-buffer words with a host (or
// with a second transport) in the same process instead of using a socket.
// The owner of a buffer only appends behind read offset + length; the reader
// copies length bytes from buffer + read offset and then zeroes both words.
#include <cstring>

#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {
constexpr int32_t kPairInitialSize = 0x8000;
constexpr int64_t kMaxCapacity = 0x7FFFFFFF;
}  // namespace

void stp_input_ready(int32_t id) {
  STPTransport *t = STPTransport::findById(id);
  if (t) t->handleRead(nullptr);
}

bool STPTransport::bindSharedBuffers(STPTransport *transport, uint8_t, int32_t *host_read_offset,
                                     int32_t *host_length, int32_t *host_capacity, char **host_buffer,
                                     STPHostCallback host_notify, int32_t notify_argument) {
  if (!transport) return false;
  transport->_sharedBuffers = true;
  transport->_hostReadOffset = host_read_offset;
  transport->_hostLength = host_length;
  transport->_hostCapacity = host_capacity;
  transport->_hostBuffer = host_buffer;
  transport->_hostNotify = host_notify;
  transport->_hostNotifyArgument = notify_argument;
  transport->_connected = true;
  return true;
}

void STPTransport::getOutputBufferWords(int32_t **read_offset, int32_t **length, int32_t **capacity,
                                        char ***buffer) {
  if (read_offset) *read_offset = &_outStart;
  if (length) *length = &_outLength;
  if (capacity) *capacity = &_outCapacity;
  if (buffer) *buffer = &_outBytes;
}

bool STPTransport::getHostNotifyCallback(STPHostCallback *callback, int32_t *id) {
  bool found = findById(_id) == this;
  if (callback) *callback = found ? stp_input_ready : nullptr;
  if (id) *id = found ? _id : 0;
  return found;
}

bool STPTransport::joinInMemoryPair(STPTransport *first, STPTransport *second) {
  if (!first || !second) return false;
  bindSharedBuffers(first, 0, &second->_outStart, &second->_outLength, &second->_outCapacity,
                    &second->_outBytes, nullptr, 0);
  bindSharedBuffers(second, 1, &first->_outStart, &first->_outLength, &first->_outCapacity, &first->_outBytes,
                    nullptr, 0);
  return true;
}

bool STPTransport::createInMemoryPair(STPTransport **first, STPTransport **second) {
  if (!first || !second) return false;
  *first = new STPTransport(kPairInitialSize);
  *second = new STPTransport(kPairInitialSize);
  return joinInMemoryPair(*first, *second);
}

// Takes the host's pending bytes. The words come from outside this code: a
// length of 0 or below means nothing is pending, and a negative offset or a
// window too large to buffer is refused rather than read. The protocol does
// not make the host keep its capacity word (it may bind none, or leave it
// stale), so the window is held against it only when there is one to go by.
void STPTransport::readSharedBuffer() {
  if (!_hostLength) return;
  int32_t length = *_hostLength;
  if (length <= 0) return;
  int64_t offset = _hostReadOffset ? *_hostReadOffset : 0;
  const char *source = _hostBuffer ? *_hostBuffer : nullptr;
  int64_t host_capacity = _hostCapacity ? *_hostCapacity : 0;
  bool past_capacity = host_capacity > 0 && offset + length > host_capacity;
  int64_t need = int64_t(_inStart) + _inLength + length;
  if (!source || offset < 0 || past_capacity || 2 * int64_t(_inLength) + length + _inInitial > kMaxCapacity) {
    close(nullptr);
    fail(STP_STATUS_CONNECTION_LOST, stp_text::kInvalidPacket);
    return;
  }
  if (_inCapacity < need) growInput(int64_t(length) + 2 * int64_t(_inLength) + _inInitial);
  std::memcpy(_inBytes + _inStart + _inLength, source + offset, size_t(length));
  _inLength += length;
  *_hostLength = 0;
  if (_hostReadOffset) *_hostReadOffset = 0;
  _inputIncomplete = false;
}
