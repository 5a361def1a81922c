/*
 * Ties a transport to the global event loop while the listener lives, answering the loop's queries
 * from the transport's state and forwarding its events. Without a transport it reads as closed,
 * with socket -1, and the event handlers do nothing.
 */
#include "shared/stp_transport/stp_socketlistener.h"

#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

void leave_event_loop(SocketListener *listener) {
  if (IdleNotifier *loop = IdleNotifier::getGlobalIfExists()) loop->removeSocketListener(listener);
}

}  // namespace

STPSocketListener::STPSocketListener(STPTransport *transport) : _transport(transport) {
  // This reference keeps the transport alive for the later callbacks; the destructor gives it
  // back.
  if (_transport) _transport->addRef();
  if (IdleNotifier *loop = IdleNotifier::getGlobal()) loop->addSocketListener(this);
}

STPSocketListener::~STPSocketListener() {
  // Leave the loop first, so it cannot call a listener whose transport reference is already gone.
  leave_event_loop(this);
  if (_transport) _transport->release();
}

bool STPSocketListener::hasRealSocket() { return _transport && !_transport->isDead() && !_transport->isInMemory(); }

int STPSocketListener::getSocket() { return _transport ? _transport->getSocket() : -1; }

bool STPSocketListener::wantsRead() { return _transport && _transport->wantsRead(); }

bool STPSocketListener::wantsWrite() { return _transport && _transport->hasSocketOutput(); }

bool STPSocketListener::hasPendingWork() { return _transport && _transport->hasPendingWork(); }

bool STPSocketListener::isClosed() { return !_transport || _transport->isDead(); }

void STPSocketListener::handleRead() {
  if (_transport) _transport->handleRead(nullptr);
}

void STPSocketListener::handleWrite() {
  if (_transport) _transport->handleWrite(nullptr);
}

void STPSocketListener::handlePendingWork() {
  if (_transport) _transport->processInput(nullptr);
}

// Keeps the transport reference; the destructor releases it and asks for removal a second time.
void STPSocketListener::handleClosed() { leave_event_loop(this); }
