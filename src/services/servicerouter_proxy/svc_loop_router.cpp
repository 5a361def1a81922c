#include "services/servicerouter_proxy/svc_loop_router.h"

namespace {

// The process-wide proxy as the loop sees it. No proxy exists in this
// process until a program of the family creates one.
class GlobalProxyLoopRouter : public SvcLoopRouter {
 public:
  bool exists() override { return false; }
  bool isAlive() override { return false; }
  bool everConnected() override { return false; }
  void disconnect() override {}
};

GlobalProxyLoopRouter default_router;
SvcLoopRouter *current_router = nullptr;

}  // namespace

SvcLoopRouter *svcLoopRouter() { return current_router ? current_router : &default_router; }

SvcLoopRouter *setSvcLoopRouter(SvcLoopRouter *router) {
  SvcLoopRouter *previous = current_router;
  current_router = router;
  return previous;
}
