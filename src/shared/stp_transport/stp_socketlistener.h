// Lets the process-wide event loop serve one STP transport: the loop asks
// which readiness the transport wants, waits, and calls back to read, write
// or process buffered input. A transport in shared-buffer mode is a
// pseudo-socket whose wishes the loop grants without waiting.
#pragma once

#include "shared/libcxxutil/eventloop/ut_idle_listeners.h"

class STPTransport;

class STPSocketListener : public SocketListener {
 public:
  // Holds a reference on the transport and joins the global event loop.
  explicit STPSocketListener(STPTransport *transport);
  // Leaves the event loop (when it still exists) and releases the transport.
  ~STPSocketListener() override;
  STPSocketListener(const STPSocketListener &) = delete;
  STPSocketListener &operator=(const STPSocketListener &) = delete;

  STPTransport *getTransport() const { return _transport; }

  bool hasRealSocket() override;
  int getSocket() override;
  bool wantsRead() override;
  bool wantsWrite() override;
  bool hasPendingWork() override;
  bool isClosed() override;
  void handleRead() override;
  void handleWrite() override;
  void handlePendingWork() override;
  // A dead transport stops being polled; the listener stays with its owner.
  void handleClosed() override;

 protected:
  STPTransport *_transport;
};
