/*
 * Answers the loop's questions about the proxy through one replaceable pointer; while that is
 * null, a built-in object reads globalProxy afresh on each call, so a proxy that is not there
 * simply counts as neither alive nor connected.
 */
#include "services/servicerouter_proxy/eventloop/svc_loop_router.h"

#include "services/servicerouter_proxy/servicerouter_proxy.h"

namespace {

// The process-wide proxy as the loop sees it.
class GlobalProxyLoopRouter : public SvcLoopRouter {
 public:
  bool exists() override { return globalProxy != nullptr; }
  bool isAlive() override { return globalProxy && globalProxy->isAlive(); }
  bool everConnected() override { return globalProxy && globalProxy->isNegotiatedWithRouter(); }
  void disconnect() override {
    if (globalProxy) globalProxy->disconnect(nullptr);
  }
};

GlobalProxyLoopRouter default_router;
// Not owned: nothing here deletes it.
SvcLoopRouter *current_router = nullptr;

}  // namespace

SvcLoopRouter *svcLoopRouter() { return current_router ? current_router : &default_router; }

SvcLoopRouter *setSvcLoopRouter(SvcLoopRouter *router) {
  SvcLoopRouter *previous = current_router;
  current_router = router;
  return previous;
}
