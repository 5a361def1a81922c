// The transport's waits: for the queued output to be written, for a client,
// for a reply and for the peer's sync packet. Each one follows the retry
// handler's protocol, or without a handler services the transport in 10 s
// steps with no limit.
#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {

constexpr int kServiceStepMs = 10000;

}  // namespace

// One step of a wait: the retry handler's, or without one a service pass of
// up to 10 s, after which the wait's own test decides.
void STPTransport::waitStep(RetryHandler *retry) {
  if (retry) {
    retry->waitOp();
  } else {
    serviceOnce(kServiceStepMs, nullptr);
  }
}

bool STPTransport::listenOnFD(int listen_socket, bool close_listener, RetryHandler *retry, STPStatus *status) {
  if (!startListenOnFD(listen_socket, status)) return false;
  bool accepted = false;
  if (retry) retry->startOp();
  for (;;) {
    waitStep(retry);
    if (_status.ok()) accepted = tryAccept(close_listener, nullptr);
    if (accepted || !_status.ok()) break;
    if (retry && !retry->retryOp()) break;
  }
  if (retry) retry->endOp();
  if (!accepted && _status.ok()) fail(STP_STATUS_TIMEOUT, stp_text::kListenTimeout);
  _status.copyTo(status);
  return accepted;
}

bool STPTransport::listenAndServe(int port, STPStatus *status) {
  bool ok = listen(port, nullptr, status);
  while (_status.ok() && _connected) serviceOnce(kServiceStepMs, nullptr);
  _status.copyTo(status);
  return ok;
}

int32_t STPTransport::sendMessage(STPMessage *message, RetryHandler *retry, STPStatus *status) {
  _status.clear();
  int32_t serial = enqueueMessage(message);
  if (serial == 0) {
    _status.copyTo(status);
    return 0;
  }
  incrementMessageDepth();
  pushTransaction(message->getTransactionId(), message->getDepth(), message->getFlags());
  if (_sharedBuffers && _hostNotify) {
    notifyHost();
  } else {
    stp_enter_send_loop();
    handleWrite(nullptr);
    if (!_status.ok()) {
      serial = 0;
    } else if (hasSocketOutput()) {
      if (retry) retry->startOp();
      do {
        waitStep(retry);
      } while (_status.ok() && hasSocketOutput() && (!retry || retry->retryOp()));
      if (retry) retry->endOp();
      if (!_status.ok()) {
        serial = 0;
      } else if (hasSocketOutput()) {
        fail(STP_STATUS_TIMEOUT, stp_text::kSendTimeout);
        serial = 0;
      }
    }
    stp_leave_send_loop();
  }
  // Without a reply to wait for, nothing else will end the request's context.
  if (serial == 0 || (message->getFlags() & STP_FLAG_ONE_WAY)) {
    decrementMessageDepth();
    popTransaction();
  }
  _status.copyTo(status);
  return serial;
}

STPMessage *STPTransport::awaitResponse(int32_t serial, RetryHandler *retry, RetryCondition *condition,
                                        STPStatus *status) {
  _status.clear();
  STPMessage *reply = takeReply(serial);
  if (!reply) {
    bool holds_traffic = (currentTransaction()->flags & STP_FLAG_HOLD_TRAFFIC) != 0;
    if (holds_traffic) stp_enter_await();
    _awaited.insert(serial);
    bool installed = retry && condition && retry->installRetryCondition(condition);
    if (retry) retry->startOp();
    do {
      waitStep(retry);
      if (_status.ok()) reply = takeReply(serial);
    } while (_status.ok() && !reply && !isDead() && (!retry || retry->retryOp()));
    if (retry) retry->endOp();
    _awaited.erase(serial);
    if (installed) retry->removeRetryCondition(condition);
    if (holds_traffic) stp_leave_await();
    if (!reply && _status.ok()) {
      if (isDead()) {
        fail(STP_STATUS_PEER_CLOSED, stp_text::kAwaitClosed);
      } else {
        fail(STP_STATUS_TIMEOUT, stp_text::kAwaitTimeout);
      }
    }
  }
  decrementMessageDepth();
  popTransaction();
  _status.copyTo(status);
  return reply;
}

void STPTransport::awaitSync(int32_t local_rn, int32_t remote_rn, RetryHandler *retry, STPStatus *status) {
  _status.clear();
  sendSync(local_rn, remote_rn);
  bool seen = false;
  if (retry) retry->startOp();
  for (;;) {
    if (!_status.ok()) break;
    if (!hasSocketOutput() && seen) break;
    if (retry && !retry->retryOp()) {
      fail(STP_STATUS_TIMEOUT, stp_text::kSyncTimeout);
      break;
    }
    waitStep(retry);
    if (takeSync(remote_rn, local_rn)) seen = true;
  }
  if (retry) retry->endOp();
  _status.copyTo(status);
}
