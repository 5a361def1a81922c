// Cost of one service request of the router client: the request to the
// router, the router's request to the serving side, its acceptance, the
// reply, the negotiation and the first message with its answer, then the
// drop. Once with the service's traffic through the router, once over a
// direct loopback connection, against the router double in a process of
// its own; both in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "services/servicerouter_proxy/hosting/tests/echo_service.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_process.h"
#include "shared/platform/plat_tempfile.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

void turnLoop(int passes) {
  for (int i = 0; i < passes; ++i) {
    IdleNotifier *loop = IdleNotifier::getGlobal();
    loop->notifyIdle(false);
    loop->notifyTimers(false);
    loop->notifySocketActivity(0, true, false);
  }
}

// The double and a proxy registered with it, made once for the program.
struct Setup {
  Setup() {
    char name[] = "/tmp/zol_service_request_bench_XXXXXX";
    const int fd = plat_mkstemp(name);
    if (fd >= 0) plat_close(fd);
    portFile = name;
    const char *argv[] = {ZOL_ROUTER_DOUBLE, "--port-file", portFile.c_str(), "--limit-ms", "3600000", nullptr};
    child = plat_child_start(PlatChildStart{ZOL_ROUTER_DOUBLE, argv, nullptr, nullptr, {-1, -1, -1}, false});
    for (int waited = 0; waited < 10000; waited += 2) {
      std::ifstream in(portFile);
      if (in >> port) break;
      plat_sleep_ms(2);
    }
    // The factory made the process's proxy.
    if (!globalProxy) globalProxy = new ServiceRouter_Proxy();
    proxy = globalProxy;
    ok = port > 0 && proxy->startupWithRouter(false, "127.0.0.1", port, nullptr);
    turnLoop(20);
  }
  ~Setup() {
    if (STPTransport *t = proxy->getTransport()) t->close(nullptr);
    globalProxy = nullptr;
    proxy->release();
    if (child > 0) {
      plat_child_wait(child, 10000);
      plat_child_release(child);
    }
    std::remove(portFile.c_str());
  }

  EchoFactory factory;
  std::string portFile;
  int child = -1;
  int port = 0;
  ServiceRouter_Proxy *proxy = nullptr;
  bool ok = false;
};

Setup &setup() {
  static Setup instance;
  return instance;
}

void requestAnswerDrop(benchmark::State &state, bool direct) {
  Setup &s = setup();
  if (!s.ok) {
    state.SkipWithError("the router double could not be reached");
    return;
  }
  IdleNotifierRetryHandler rt(1000000 + 5000, 1, IdleNotifier::getGlobal());
  for (auto _ : state) {
    auto *client = new EchoClient();
    if (!s.proxy->connectToService("echo", client, nullptr, nullptr, &rt, nullptr, false, false, false, direct,
                                   nullptr)) {
      client->release();
      state.SkipWithError("the request failed");
      return;
    }
    STPTransport *t = client->getTransport();
    STPMessage *request = t->newMessage(client->getLocalRN(), client->getRemoteRN(), STP_TYPE_ASCII, 0,
                                        STP_FLAG_WANTS_REPLY);
    request->putAsciiWord("ping");
    const int32_t serial = t->sendMessage(request, &rt, nullptr);
    delete request;
    STPMessage *reply = serial ? t->awaitResponse(serial, &rt, nullptr, nullptr) : nullptr;
    benchmark::DoNotOptimize(reply);
    delete reply;
    s.proxy->closeServiceConnection(client, nullptr, true);
    client->release();
    // The router's word of the drop reaches the serving side.
    turnLoop(4);
  }
}

void BM_ServiceRequestThroughRouter(benchmark::State &state) { requestAnswerDrop(state, false); }
void BM_ServiceRequestDirect(benchmark::State &state) { requestAnswerDrop(state, true); }

BENCHMARK(BM_ServiceRequestThroughRouter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServiceRequestDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
