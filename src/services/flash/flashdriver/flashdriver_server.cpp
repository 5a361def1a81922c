/*
 * Binds each server to its transport and route numbers and gives it a retry handler and a status
 * record that live as long as the server does. The factory passes creation on to a delegate, which
 * it does not delete.
 */
#include "services/flash/flashdriver/flashdriver_server.h"

#include "services/flash/flashdriver/idleconn_retryhandler.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_status.h"

FlashDriver_Server *currentFlashServer = nullptr;

FlashDriver_Server::FlashDriver_Server(STPTransport *transport, int32_t localRN, int32_t remoteRN) {
  setTransport(transport, localRN, remoteRN, 0);
  _retryHandler = new IdleConnRetryHandler(this, kIdleRetryLimitMs, kIdleRetryWaitMs);
  _status = new STPStatus();
}

FlashDriver_Server::~FlashDriver_Server() {
  delete _retryHandler;
  delete _status;
}

FlashDriver_ServiceFactory::FlashDriver_ServiceFactory(FlashDriverServiceCreator *delegate, const char *name)
    : ServiceFactory(name, -1, true), _delegate(delegate) {
  gen_assert(isSharedObject, "isSharedObject", "flashdriver_server", 30, 0);
}

STPSpecClass *FlashDriver_ServiceFactory::create(STPTransport *transport, int32_t localRN, int32_t remoteRN) {
  // Without a delegate no service is made and the caller gets null.
  return _delegate ? _delegate->create(transport, localRN, remoteRN) : nullptr;
}
