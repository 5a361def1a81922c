// Cost of one request and its reply between two transports in one process:
// queuing, writing or handing over the buffer words, framing, delivery to
// the answering listener, and the wait that takes the reply. Once through
// an in-memory pair and once through a socket pair, for several body sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// Answers every request at once with an empty reply.
struct Answerer : ResponseListener {
  STPTransport *transport = nullptr;
  bool handleMessage(STPMessage *m, bool) override {
    STPMessage *reply = transport->newReply(2, 1, m->getSerial(), 0);
    transport->trySend(reply, 2, nullptr);
    delete reply;
    return true;
  }
  const char *getName() override { return "answerer"; }
  const char *getMessageName(STPMessage *) override { return nullptr; }
};

void round_trips(benchmark::State &state, STPTransport *client, STPTransport *server) {
  Answerer answerer;
  answerer.transport = server;
  server->addResponseListener(1, 2, &answerer, STP_TYPE_ASCII);
  std::string body(size_t(state.range(0)), 'b');
  for (auto _ : state) {
    STPMessage *request = client->newMessage(1, 2, STP_TYPE_ASCII, 3, STP_FLAG_WANTS_REPLY);
    if (!body.empty()) request->putAsciiWord(body.c_str());
    int32_t serial = client->sendMessage(request, nullptr, nullptr);
    delete request;
    // A large request may need several reads before the server answers.
    for (int i = 0; i < 10000 && client->replyCount() == 0; ++i) {
      server->serviceOnce(1, nullptr);
      client->serviceOnce(0, nullptr);
    }
    STPMessage *reply = client->awaitResponse(serial, nullptr, nullptr, nullptr);
    if (!reply) {
      state.SkipWithError("no reply");
      break;
    }
    delete reply;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  server->removeResponseListener(&answerer);
}

void BM_roundtrip_in_memory(benchmark::State &state) {
  STPTransport *client = nullptr, *server = nullptr;
  STPTransport::createInMemoryPair(&client, &server);
  round_trips(state, client, server);
  client->release();
  server->release();
}
BENCHMARK(BM_roundtrip_in_memory)->Arg(0)->Arg(1024)->Arg(65536);

void BM_roundtrip_socket_pair(benchmark::State &state) {
  int fds[2];
  if (!plat_socket_pair(fds)) {
    state.SkipWithError("no socket pair");
    return;
  }
  plat_socket_set_nonblocking(fds[0]);
  plat_socket_set_nonblocking(fds[1]);
  STPTransport *client = new STPTransport(0x8000);
  STPTransport *server = new STPTransport(0x8000);
  client->bindFD(fds[0], nullptr);
  server->bindFD(fds[1], nullptr);
  round_trips(state, client, server);
  client->release();
  server->release();
}
BENCHMARK(BM_roundtrip_socket_pair)->Arg(0)->Arg(1024)->Arg(65536);

}  // namespace
