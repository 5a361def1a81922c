// What the stand-alone service loop needs of the process's router proxy:
// whether it exists, whether it is alive, whether it ever reached a router,
// and a way to ask it to disconnect. One replaceable object, so that the loop
// can be driven without a router in tests.
#pragma once

class SvcLoopRouter {
 public:
  virtual ~SvcLoopRouter() {}
  virtual bool exists() = 0;
  virtual bool isAlive() = 0;
  // The proxy negotiated with a router at some time.
  virtual bool everConnected() = 0;
  virtual void disconnect() = 0;
};

// The object the loop asks; by default the process-wide proxy.
SvcLoopRouter *svcLoopRouter();
// Puts another object in place (null: back to the default); answers the
// one that was in place, so a caller can restore it.
SvcLoopRouter *setSvcLoopRouter(SvcLoopRouter *router);
