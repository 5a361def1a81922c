// Negotiation of a message group with its peer, and the two control messages
// that serve tools: the interface query and the synchronisation point.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_specclass_texts.h"

namespace text = stp_specclass_text;

namespace {

// Byte-order comparison of a terminated name with text[0..length).
int compare_name(const char *name, const char *text, int32_t length) {
  int c = std::strncmp(name, text, size_t(length));
  if (c != 0) return c;
  return name[length] == '\0' ? 0 : 1;
}

// Whether the reader stands at the end of the current list: its closing
// bracket or the end of the text. The peer's announced count is not trusted
// to say when its list ends.
bool at_list_end(const STPMessage *message) {
  const char *p = message->getAsciiCursor();
  while (*p == ' ') ++p;
  return *p == ']' || *p == '}' || *p == '\0';
}

bool negotiated(const STPSpecClass *spec) { return spec->isNegotiated(); }
bool sync_pending(const STPSpecClass *spec) { return spec->isSyncPending(); }

// Holds a reference on an endpoint for the length of a call.
class SpecHold {
 public:
  explicit SpecHold(STPSpecClass *spec) : _spec(spec) { _spec->addRef(); }
  ~SpecHold() { _spec->release(); }
  SpecHold(const SpecHold &) = delete;
  SpecHold &operator=(const SpecHold &) = delete;

 private:
  STPSpecClass *_spec;
};

}  // namespace

// The rows of the extra table by name, so that a peer's long list costs one
// lookup per name rather than a scan of every row appended before it. The
// views point at the rows' own copies of the names.
struct STPExtraIndex {
  std::unordered_map<std::string_view, int32_t> rows;
};

void STPSpecClass::writeNegotiateBody(STPMessage *message) const {
  message->putAsciiWordField(text::kFieldName, _role);
  message->putAsciiString(text::kFieldVStamp, _vstamp);
  message->putAsciiHex32(text::kFieldFlags, _flags);
  message->beginAsciiArray(text::kFieldTags, _tagCount);
  for (int32_t i = 0; i < _tagCount; ++i) message->putAsciiWord(_tagNames[i]);
  message->endAsciiArray();
  message->beginAsciiArray(text::kFieldMsgs, _recvCount);
  for (int32_t i = 0; i < _recvCount; ++i) {
    message->beginAsciiStructItem();
    message->putAsciiHex32(text::kFieldId, uint32_t(_recvTable[i].id));
    message->putAsciiWordField(text::kFieldName, _recvTable[i].name);
    message->putAsciiHex32(text::kFieldFlags, _recvTable[i].flags);
    message->endAsciiStruct();
  }
  message->endAsciiArray();
}

void STPSpecClass::sendNegotiate(bool wait, RetryHandler *, STPStatus *status) {
  SpecHold hold(this);
  if (!_transport) {
    if (status) status->set(STP_STATUS_INVALID_CALL, text::kNegotiateNullTransport);
    return;
  }
  if (!_sendSideUp) {
    if (status) status->set(STP_STATUS_CONNECTION_LOST, text::kNegotiateVirtualDown);
    return;
  }
  STPMessage *message =
      _transport->newMessage(_localRN, _remoteRN, STP_TYPE_CONTROL, CTL_MID_NEGOTIATE, STP_FLAG_ONE_WAY);
  if (!message) return;
  writeNegotiateBody(message);
  if (wait) {
    ++_pendingOps;
    _transport->trySend(message, 1, status);
    lowerPendingOps();
  } else if (_transport->enqueueMessage(message) == 0) {
    _transport->getStatus()->copyTo(status);
  } else if (status) {
    status->clear();
  }
  delete message;
}

void STPSpecClass::negotiate(RetryHandler *rt, STPStatus *status) {
  SpecHold hold(this);
  STPStatus own;
  STPStatus *st = status ? status : &own;
  st->clear();
  sendNegotiate(true, rt, st);
  if (st->ok()) awaitTags(rt, st);
}

void STPSpecClass::awaitTags(RetryHandler *rt, STPStatus *status) {
  SpecHold hold(this);
  if (!_transport) {
    if (status) status->set(STP_STATUS_INVALID_CALL, text::kAwaitTagsNullTransport);
    return;
  }
  if (!_receiveSideUp) {
    if (status) status->set(STP_STATUS_CONNECTION_LOST, text::kAwaitTagsVirtualDown);
    return;
  }
  // The peer's negotiation may have arrived before our listener existed.
  _transport->deliverUnsolicited(_remoteRN, _localRN, STP_TYPE_CONTROL);
  waitUntil(negotiated, rt, status);
}

// The wait of awaitTags and synchronize. Without a handler of the caller's,
// STPSpecClass's own one services the transport without a time limit.
bool STPSpecClass::waitUntil(bool (*done)(const STPSpecClass *), RetryHandler *rt, STPStatus *status) {
  if (!rt) rt = getRetryHandler();
  bool reached = true;
  ++_pendingOps;
  rt->startOp();
  while (!done(this)) {
    if (!rt->retryOp()) {
      // A transport that failed reports its own reason, not a time-out.
      STPStatus *transport_status = _transport ? _transport->getStatus() : nullptr;
      if (transport_status && !transport_status->ok()) {
        transport_status->copyTo(status);
      } else if (status) {
        status->set(STP_STATUS_TIMEOUT, text::kAwaitTimedOut);
      }
      reached = false;
      break;
    }
    rt->waitOp();
  }
  rt->endOp();
  lowerPendingOps();
  return reached;
}

void STPSpecClass::negotiateLocal(RetryHandler *) { setIdentityMaps(); }

void STPSpecClass::setIdentityMaps() {
  for (int32_t i = 0; i < _tagCount; ++i) _tagMap[i] = i;
  for (int32_t i = 0; i < _sendCount; ++i) _sendTable[i].id = i;
  _negotiated = true;
}

void STPSpecClass::processNegotiate(STPMessage *message) {
  if (_receiveLog) {
    _receiveLog->logStart(this);
    _receiveLog->printf(text::kLogRecvNegotiate, logGroupName(), _localRN, _remoteRN);
  }
  int32_t length = 0;
  const char *word = message->getAsciiWord(text::kFieldName, &length);
  gen_free_hook(_peerName);
  _peerName = gen_strndup(word, length);
  gen_free_hook(_peerVStamp);
  _peerVStamp = message->getAsciiString(text::kFieldVStamp);
  _peerFlags = uint32_t(message->getAsciiInt32(text::kFieldFlags));
  if (_receiveLog) {
    _receiveLog->printf(text::kLogRecvNegotiatePeer, _peerName, _peerVStamp ? _peerVStamp : "(null)",
                        int32_t(_peerFlags));
    _receiveLog->logEnd(this);
  }
  readPeerTags(message);
  readPeerMessages(message);
  _negotiated = true;
}

// Both tag lists are sorted in byte order, so one forward walk over ours
// finds every tag the two sides share.
void STPSpecClass::readPeerTags(STPMessage *message) {
  const char *saved = nullptr;
  int32_t count = message->openAsciiArray(&saved, text::kFieldTags);
  int32_t i = 0;
  for (int32_t j = 0; j < count && !at_list_end(message); ++j) {
    int32_t length = 0;
    const char *word = message->readAsciiWord(&length);
    if (length <= 0) continue;
    while (i < _tagCount) {
      int c = compare_name(_tagNames[i], word, length);
      if (c < 0) {
        ++i;
        continue;
      }
      if (c == 0) _tagMap[i] = j;
      break;
    }
  }
  message->closeAsciiArray(saved);
}

// The peer's received messages become our send ids; rows it does not name
// end with -1, and names we do not send go to the extra table.
void STPSpecClass::readPeerMessages(STPMessage *message) {
  const char *saved = nullptr;
  int32_t count = message->openAsciiArray(&saved, text::kFieldMsgs);
  STPExtraIndex index;
  for (int32_t i = 0; i < _extraCount; ++i) index.rows.emplace(_extraTable[i].name, i);
  int32_t row = 0;
  for (int32_t j = 0; j < count && !at_list_end(message); ++j) {
    const char *record = nullptr;
    message->openAsciiStructItem(&record);
    int32_t id = message->getAsciiInt32(text::kFieldId);
    int32_t length = 0;
    const char *name = message->getAsciiWord(text::kFieldName, &length);
    uint32_t flags = uint32_t(message->getAsciiInt32(text::kFieldFlags));
    message->closeAsciiStruct(record);
    if (length <= 0) continue;
    bool matched = false;
    while (row < _sendCount) {
      int c = compare_name(_sendTable[row].name, name, length);
      if (c < 0) {
        _sendTable[row++].id = -1;
        continue;
      }
      if (c == 0) {
        _sendTable[row].id = id;
        _sendTable[row].flags = flags;
        ++row;
        matched = true;
      }
      break;
    }
    if (!matched) appendExtra(name, length, id, flags, &index);
  }
  message->closeAsciiArray(saved);
  for (; row < _sendCount; ++row) _sendTable[row].id = -1;
}

// A renegotiation names the same messages again: they update their row
// instead of growing the table.
void STPSpecClass::appendExtra(const char *name, int32_t length, int32_t id, uint32_t flags, STPExtraIndex *index) {
  auto known = index->rows.find(std::string_view(name, size_t(length)));
  if (known != index->rows.end()) {
    _extraTable[known->second].id = id;
    _extraTable[known->second].flags = flags;
    return;
  }
  if (_extraCount == _extraCapacity) {
    _extraCapacity = _extraCapacity ? 2 * _extraCapacity : 8;
    _extraTable = static_cast<STPMessageSpec *>(
        gen_reallocarray(_extraTable, size_t(_extraCapacity), sizeof(STPMessageSpec)));
  }
  STPMessageSpec &extra = _extraTable[_extraCount];
  extra.name = gen_strndup(name, length);
  extra.format = nullptr;
  extra.id = id;
  extra.flags = flags;
  index->rows.emplace(std::string_view(extra.name, size_t(length)), _extraCount++);
}

void STPSpecClass::answerInterface(STPMessage *, STPMessage *reply) {
  if (_receiveLog) {
    _receiveLog->logStart(this);
    _receiveLog->printf(text::kLogRecvInterface, logGroupName(), _localRN, _remoteRN);
    _receiveLog->logEnd(this);
  }
  if (!reply) return;
  reply->beginAsciiArray(text::kFieldMsgs, _recvCount);
  for (int32_t i = 0; i < _recvCount; ++i) {
    reply->beginAsciiStructItem();
    reply->putAsciiWordField(text::kFieldName, _recvTable[i].name);
    reply->putAsciiRawString(text::kFieldFmt, _recvTable[i].format);
    reply->endAsciiStruct();
  }
  reply->endAsciiArray();
  if (_sendLog) {
    _sendLog->logStart(this);
    _sendLog->append(text::kLogInterfaceStart);
    if (_recvCount >= 0) _sendLog->printf(text::kLogInterfaceCount, _recvCount);
    for (int32_t i = 0; i < _recvCount; ++i)
      _sendLog->printf(text::kLogInterfaceRow, _recvTable[i].name, _recvTable[i].format ? _recvTable[i].format : "");
    _sendLog->append(text::kLogInterfaceEnd);
    _sendLog->logEnd(this);
  }
}

void STPSpecClass::requestInterface(RetryHandler *rt, STPStatus *status) {
  SpecHold hold(this);
  if (!_transport) {
    if (status) status->set(STP_STATUS_INVALID_CALL, text::kSendNullTransport);
    return;
  }
  if (!rt) rt = getRetryHandler();
  STPMessage *message =
      _transport->newMessage(_localRN, _remoteRN, STP_TYPE_CONTROL, CTL_MID_INTERFACE, STP_FLAG_WANTS_REPLY);
  if (!message) return;
  ++_pendingOps;
  int32_t serial = _transport->sendMessage(message, rt, status);
  lowerPendingOps();
  delete message;
  if (serial == 0) return;
  ++_pendingOps;
  STPMessage *reply = _transport->awaitResponse(serial, rt, nullptr, status);
  lowerPendingOps();
  if (!reply) return;

  const char *saved = nullptr;
  int32_t count = reply->openAsciiArray(&saved, text::kFieldMsgs);
  int32_t row = 0;
  int32_t extra = 0;
  for (int32_t j = 0; j < count && !at_list_end(reply); ++j) {
    const char *record = nullptr;
    reply->openAsciiStructItem(&record);
    int32_t length = 0;
    const char *name = reply->getAsciiWord(text::kFieldName, &length);
    int32_t fmt_length = 0;
    const char *fmt = reply->getAsciiQuoted(text::kFieldFmt, &fmt_length);
    reply->closeAsciiStruct(record);
    if (length <= 0) continue;
    while (row < _sendCount && compare_name(_sendTable[row].name, name, length) < 0) ++row;
    if (row < _sendCount && compare_name(_sendTable[row].name, name, length) == 0) {
      setSendFormat(row++, fmt, fmt_length);
      continue;
    }
    while (extra < _extraCount && compare_name(_extraTable[extra].name, name, length) < 0) ++extra;
    if (extra < _extraCount && compare_name(_extraTable[extra].name, name, length) == 0) {
      gen_free_hook(const_cast<char *>(_extraTable[extra].format));
      _extraTable[extra++].format = gen_strndup(fmt, fmt_length);
    }
  }
  reply->closeAsciiArray(saved);
  _interfaceReceived = true;
  delete reply;
}

// The send table starts with the group's static formats; the peer's copies
// are kept beside it so that they can be freed.
void STPSpecClass::setSendFormat(int32_t row, const char *fmt, int32_t length) {
  if (!_sendFormatCopies) _sendFormatCopies = static_cast<char **>(gen_alloc_hook(size_t(_sendCount), sizeof(char *)));
  gen_free_hook(_sendFormatCopies[row]);
  _sendFormatCopies[row] = gen_strndup(fmt, length);
  _sendTable[row].format = _sendFormatCopies[row];
}

void STPSpecClass::synchronize(RetryHandler *rt, STPStatus *status) {
  SpecHold hold(this);
  if (!preSend(&stp_synchronize_spec, false, &rt, nullptr, status)) return;
  STPMessage *message = _transport->newMessage(_localRN, _remoteRN, STP_TYPE_CONTROL, CTL_MID_SYNC, STP_FLAG_ONE_WAY);
  if (!message) return;
  if (_sendLog) {
    _sendLog->logStart(this);
    _sendLog->printf(text::kLogSendSync, logGroupName(), _localRN, _remoteRN);
    _sendLog->logEnd(this);
  }
  int32_t serial = _transport->enqueueMessage(message);
  delete message;
  postSend(&stp_synchronize_spec, false, rt, nullptr, serial);
  STPStatus own;
  STPStatus *st = status ? status : &own;
  st->clear();
  if (waitUntil(sync_pending, rt, st) && st->ok()) _syncPending = false;
}

void STPSpecClass::recordSync() {
  if (_receiveLog) {
    _receiveLog->logStart(this);
    _receiveLog->printf(text::kLogRecvSync, logGroupName(), _localRN, _remoteRN);
    _receiveLog->logEnd(this);
  }
  if (_syncPending) {
    gen_warning(text::kSyncAlreadyPending);
    if (_receiveLog) {
      _receiveLog->logStart(this);
      _receiveLog->printf(text::kLogWarning, text::kSyncAlreadyPending);
      _receiveLog->logEnd(this);
    }
  }
  _syncPending = true;
}
