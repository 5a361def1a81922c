// What becomes of a framed packet: its listeners now, a waiting sender, or
// the deferred list until the nesting of handled and awaited messages allows
// it; the reply, unsolicited and sync lists; one wait-and-serve pass over one
// transport or several.
#include <cerrno>

#include "shared/gen_waitset.h"
#include "shared/genout.h"
#include "shared/platform/plat_poll.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {

constexpr int32_t kPendingWorkBytes = 40;  // buffered bytes that make framing worth a pass

GenWaitSet g_waitset;

// A transaction context keeps its depth in 16 bits, so only the low halves count here: 0x10002 and
// 2 are the same level.
bool same_depth(int32_t a, int32_t b) { return (uint32_t(a) & 0xFFFF) == (uint32_t(b) & 0xFFFF); }

}  // namespace

// Decides from the process-wide counters whether a message may reach its listeners now; a false
// answer means it waits in the deferred list and is asked about again. The order of the checks
// matters: an active send loop stops everything, even replies, and with nothing being handled
// everything else passes.
bool STPTransport::mayDeliverNow(const STPMessage *message) const {
  if (getSendLoopCount() > 0) return false;
  if (getMessageDepth() == 0) return true;
  if (message->getReplySerial() != 0) return true;
  // A reply that arrived first for the same endpoint and level is taken first.
  for (auto *n = _replies.head(); n; n = n->next) {
    if (n->value->getLocalRN() == message->getLocalRN() && same_depth(n->value->getDepth(), message->getDepth()))
      return false;
  }
  // An immediate message may interrupt anything. An ordinary one passes while no await holds back
  // traffic; a nested-only one always has to go through the transaction check below.
  uint32_t flags = message->getFlags();
  if (flags & STP_FLAG_IMMEDIATE) return true;
  if (!(flags & STP_FLAG_NESTED_ONLY) && getAwaitCount() == 0) return true;
  if (!inTransaction()) return false;
  const STPTransactionContext *c = currentTransaction();
  // Only work nested inside the current transaction gets through: same id and a greater depth.
  // With the current context at depth 1, a message of depth 2 passes and one of depth 1 stays
  // deferred.
  return message->getTransactionId() == c->transactionId() &&
         c->depth < (uint32_t(message->getDepth()) & 0xFFFF);
}

// Takes over the message: on return it has been deleted, recycled or put in one of the lists, so a
// caller must not use it again except to compare its address.
void STPTransport::dispatch(STPMessage *message) {
  switch (message->getType()) {
    case STP_TYPE_DISCARD:
      delete message;
      return;
    case STP_TYPE_SYNC:
      recordSync(message);
      delete message;
      return;
    case STP_TYPE_CHANNEL:
      gen_warning("%s", stp_text::kChannels);
      delete message;
      return;
    default:
      break;
  }
  STPListenerKey key{message->getLocalRN(), message->getRemoteRN(), message->getType()};
  // Looked up once before any handler runs, so that what the listener is told and the choice to
  // keep the message below rest on the same answer.
  bool awaited = _awaited.contains(message->getReplySerial());
  // One pass finds the first listener and the count; replies, for which
  // nobody registers, need none.
  ResponseListener *listener = nullptr;
  int32_t n = 0;
  if (key.type != STP_TYPE_REPLY || _replyListeners > 0) {
    for (auto *e = _listeners.head(); e; e = e->next) {
      if (!(e->value.key == key)) continue;
      if (n++ == 0) listener = e->value.listener;
    }
  }
  if (n == 1) {
    // A single listener may refuse by answering false. The message then joins the end of the
    // deferred list and offerDeferred brings it back later.
    if (!listener->handleMessage(message, !awaited)) {
      _deferred.append(message);
      return;
    }
  } else if (n > 1) {
    // With several listeners their answers are ignored, so such a message is never deferred here.
    dispatchToAll(n, key, message, false);
  }
  // An awaited message is kept even after a listener saw it, because the waiting sender still has
  // to collect it: an awaited reply to serial 7 ends up in _replies for takeReply(7). A message
  // without listeners is kept too, for takeReply or deliverUnsolicited.
  if (n == 0 || awaited) {
    (message->getReplySerial() != 0 ? _replies : _unsolicited).append(message);
  } else {
    recycleMessage(message);
  }
}

void STPTransport::dispatchToAll(int32_t count, const STPListenerKey &key, STPMessage *message, bool) {
  // Handlers may add or remove listeners: call those registered now, and
  // only while they still are.
  UTList<ResponseListener *> copied;
  for (auto *e = _listeners.head(); e && copied.count() < count; e = e->next)
    if (e->value.key == key) copied.append(e->value.listener);
  for (auto *c = copied.head(); c; c = c->next) {
    if (_listeners.find(STPListenerEntry{key, c->value})) c->value->handleMessage(message, false);
  }
  copied.clear();
}

// Delivers deferred messages, oldest first, as far as mayDeliverNow admits them; the others keep
// their place.
void STPTransport::offerDeferred() {
  auto *n = _deferred.head();
  while (n) {
    STPMessage *m = n->value;
    if (!mayDeliverNow(m)) {
      n = n->next;
      continue;
    }
    _deferred.eraseNode(n);
    dispatch(m);
    // A listener that still refuses what the check admitted would otherwise
    // be offered the same message forever.
    if (_deferred.tail() && _deferred.tail()->value == m) break;
    // Starts over from the head, since the handler may have changed the list and the counters.
    // With A held back and B delivered, A is asked about again before anything behind B.
    n = _deferred.head();
  }
}

// A true answer makes serviceOnce and serviceFirst poll instead of wait. Input marked incomplete
// therefore does not count, however many bytes are buffered, or they would spin until the rest
// arrived.
bool STPTransport::hasPendingWork() const {
  if (isDead() || getSendLoopCount() > 0) return false;
  if (_inLength >= kPendingWorkBytes && !_inputIncomplete) return true;
  for (auto *n = _deferred.head(); n; n = n->next)
    if (mayDeliverNow(n->value)) return true;
  return false;
}

bool STPTransport::wantsRead() const {
  if (_sharedBuffers) return _hostLength && *_hostLength != 0;
  // While any forwarding is blocked, the socket is left unread and further input stays with the
  // operating system.
  if (!_forwarding_blocked_by_set.empty()) return false;
  return !isDead();
}

// Hands the oldest stored reply to this serial over to the caller, who owns it from then on; null
// means that none has been stored.
STPMessage *STPTransport::takeReply(int32_t serial) {
  for (auto *n = _replies.head(); n; n = n->next) {
    if (n->value->getReplySerial() == serial) {
      STPMessage *m = n->value;
      _replies.eraseNode(n);
      return m;
    }
  }
  return nullptr;
}

// Sends one stored message through dispatch again, typically once a listener for it exists. True
// only says that a match was found: without a listener dispatch stores it again.
bool STPTransport::deliverUnsolicited(int32_t local_rn, int32_t remote_rn, int32_t type) {
  for (auto *n = _unsolicited.head(); n; n = n->next) {
    STPMessage *m = n->value;
    if (m->getLocalRN() == local_rn && m->getRemoteRN() == remote_rn && m->getType() == type) {
      _unsolicited.eraseNode(n);
      dispatch(m);
      return true;
    }
  }
  return false;
}

// ---- transport sync packets ----

void STPTransport::sendSync(int32_t local_rn, int32_t remote_rn) {
  STPMessage *m = newMessage(local_rn, remote_rn, STP_TYPE_SYNC, 0, 0);
  enqueueMessage(m);
  // The message is deleted right after queueing, so enqueueMessage must have finished with it by
  // the time it returns.
  delete m;
}

void STPTransport::recordSync(const STPMessage *message) {
  _syncs.prepend(STPRoutePair{message->getLocalRN(), message->getRemoteRN()});
}

// Uses up one recorded sync per call: two syncs for the same pair satisfy two calls, and the third
// answers false.
bool STPTransport::takeSync(int32_t first, int32_t second) {
  auto *n = _syncs.find(STPRoutePair{first, second});
  if (!n) return false;
  _syncs.eraseNode(n);
  return true;
}

// ---- servicing ----

void STPTransport::serviceOnce(int ms, STPStatus *status) {
  _status.clear();
  if (isDead()) {
    close(nullptr);
    fail(STP_STATUS_CONNECTION_LOST, stp_text::kServiceUnbound);
    _status.copyTo(status);
    return;
  }
  if (_sharedBuffers) {
    handleRead(status);
    return;
  }
  int64_t timeout_us = int64_t(ms) * 1000;
  if (getSendLoopCount() == 0 && hasPendingWork()) {
    processInput(&_status);
    // Framed input may have changed what there is to do, so the socket is still polled, but
    // without waiting.
    timeout_us = 0;
    if (isDead()) {
      _status.copyTo(status);
      return;
    }
  }
  PlatPollEntry entry{getSocket(), PLAT_POLL_IN, 0};
  // Write readiness is asked for only when there is output; an idle socket is nearly always
  // writable and would end every wait at once.
  if (hasOutput()) entry.events |= PLAT_POLL_OUT;
  int ready = plat_poll(&entry, 1, timeout_us);
  if (ready > 0) {
    const short broken = PLAT_POLL_ERR | PLAT_POLL_HUP;
    if (entry.revents & PLAT_POLL_NVAL) {
      close(nullptr);
      fail(STP_STATUS_CONNECTION_LOST, stp_text::kServiceSelect);
    } else {
      // Errors and hang-ups go to the handlers as if the socket were ready, so that the write or
      // read itself meets the failure and reports it.
      if ((entry.events & PLAT_POLL_OUT) && (entry.revents & (PLAT_POLL_OUT | broken))) handleWrite(&_status);
      // After a failed write the socket is gone; its status must stand.
      if (_status.ok() && !isDead() && (entry.revents & (PLAT_POLL_IN | broken))) handleRead(&_status);
    }
  } else if (ready < 0 && errno != EINTR) {
    close(nullptr);
    fail(STP_STATUS_CONNECTION_LOST, stp_text::kServiceSelect);
  }
  _status.copyTo(status);
}

void STPTransport::serviceFirst(int ms, UTSplaySet<void *> *transports, STPStatus *status) {
  STPStatus local;
  STPStatus *s = status ? status : &local;
  s->clear();
  gen_waitset_clear(&g_waitset);
  int64_t timeout_ms = ms;
  bool added = false;
  for (auto *n = transports->first(); n != transports->end(); n = n->next) {
    STPTransport *t = static_cast<STPTransport *>(n->key);
    if (t->isDead()) {
      // One dead transport fails the whole call before any waiting, even if others in the set have
      // work.
      s->set(STP_STATUS_CONNECTION_LOST, stp_text::kFirstUnbound);
      return;
    }
    if (t->hasPendingWork()) {
      t->processInput(s);
      timeout_ms = 0;
    }
    // A transport on shared buffers has no socket: its input is read at
    // once after the wait.
    if (t->_sharedBuffers) {
      if (t->wantsRead()) timeout_ms = 0;
      continue;
    }
    int flags = (t->hasOutput() ? GEN_WAIT_WRITE : 0) | (t->wantsRead() ? GEN_WAIT_READ : 0);
    if (flags && t->getSocket() >= 0) {
      gen_waitset_add(t->getSocket(), &g_waitset, flags);
      added = true;
    }
  }
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  GenTimeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // With no socket to watch, a positive limit still waits out its time on the empty set; a zero
  // limit skips the call.
  int ready = (added || timeout_ms > 0) ? gen_waitset_wait(&g_waitset, &limit) : 0;
  if (ready < 0 && errno != EINTR) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kFirstSelect);
    return;
  }
  for (auto *n = transports->first(); n != transports->end(); n = n->next) {
    STPTransport *t = static_cast<STPTransport *>(n->key);
    // Handlers run for an earlier transport may have closed this one since the first loop, so it
    // is checked again.
    if (t->isDead()) continue;
    if (t->_sharedBuffers) {
      if (t->wantsRead()) t->handleRead(s);
      continue;
    }
    if (ready <= 0) continue;
    int fd = t->getSocket();
    if (gen_waitset_isready(fd, &g_waitset, GEN_WAIT_WRITE)) t->handleWrite(s);
    if (!t->isDead() && gen_waitset_isready(fd, &g_waitset, GEN_WAIT_READ | GEN_WAIT_ERROR)) t->handleRead(s);
  }
}
