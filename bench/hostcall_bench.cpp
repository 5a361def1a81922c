// Host calls per second: through the in-process connection, where a
// request's handler in the loaded library calls the test host and waits for
// each answer, and the same host-call packets carried through a Unix socket
// pair to the same host-call table on another thread, as an out-of-process
// host would answer them, so the cost of the connection can be compared.
#include <benchmark/benchmark.h>

#if __has_include("host/debugger_host.h")

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/debugger_host.h"
#include "host/host_call_io.h"
#include "shared/platform/plat_socket.h"

namespace {

using namespace strhost;

#ifdef STRFLASH_SO
constexpr const char *kLibraryPath = STRFLASH_SO;
#else
constexpr const char *kLibraryPath = "";
#endif

// detect of the smaller bank: a dozen host calls of several kinds.
constexpr const char *kDetect = "base:{ 0x000080000  } bi:0x000001001 option:null ";

void detect_fields(STPMessage &m) { m.putAsciiChars(kDetect); }

struct Session {
  HostTarget target;
  std::unique_ptr<DebuggerHost> host;
  bool start(benchmark::State &state) {
    std::string error;
    ServiceLibrary *lib = *kLibraryPath ? ServiceLibrary::open(kLibraryPath, &error) : nullptr;
    if (!lib || !target.sim().ready()) {
      state.SkipWithError(("no service library: " + error).c_str());
      return false;
    }
    host.reset(new DebuggerHost(*lib, target));
    if (host->initialize() != 1 || !host->negotiate()) {
      state.SkipWithError("the service did not start");
      return false;
    }
    return true;
  }
};

void BM_hostcalls_in_process(benchmark::State &state) {
  Session s;
  if (!s.start(state)) return;
  size_t calls = 0;
  for (auto _ : state) {
    const size_t before = s.host->answered.size();
    if (!s.host->request("detect", detect_fields)) {
      state.SkipWithError("no reply");
      break;
    }
    calls += s.host->answered.size() - before;
    s.host->answered.clear();
  }
  state.counters["host_calls"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_hostcalls_in_process);

bool send_all(int fd, const uint8_t *p, size_t n) {
  while (n) {
    const long w = plat_socket_send(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Reads one whole packet from a blocking socket; false at the end of the
// stream or on a header no receiver would accept.
bool recv_packet(int fd, std::vector<uint8_t> *packet) {
  packet->resize(8);
  size_t have = 0;
  size_t want = 8;
  while (have < want) {
    const long r = plat_socket_recv(fd, packet->data() + have, want - have);
    if (r <= 0) return false;
    have += size_t(r);
    if (want == 8 && have == 8) {
      int32_t header, body;
      std::memcpy(&header, packet->data(), 4);
      std::memcpy(&body, packet->data() + 4, 4);
      if (!stp_header_acceptable(header, body)) return false;
      want = size_t(stp_packet_room(header, body));
      packet->resize(want);
    }
  }
  return true;
}

std::unique_ptr<STPMessage> frame(const std::vector<uint8_t> &packet) {
  int32_t header, body;
  std::memcpy(&header, packet.data(), 4);
  std::memcpy(&body, packet.data() + 4, 4);
  return std::unique_ptr<STPMessage>(new STPMessage(packet.data(), header, body));
}

// The host side of one call: it must be a host call that wants its answer
// and that the host's table knows; the table answers it as the host does.
bool answer_one(HostTarget &target, const std::vector<uint8_t> &packet, std::vector<uint8_t> *reply_bytes) {
  const std::unique_ptr<STPMessage> request = frame(packet);
  if (request->getType() != STP_TYPE_ASCII || !(request->getFlags() & STP_FLAG_WANTS_REPLY)) return false;
  HostFieldReader fields(*request);
  int32_t length = 0;
  const char *name = fields.word(&length);
  const HostCall *call = findHostCall(name, size_t(length));
  if (!call) return false;
  thread_local HostReplyText reply;  // kept between calls, as the host keeps its own
  reply.startPacket();
  HostCallIo io(fields, reply);
  call->handle(target, io);
  const size_t n = reply.finishPacket(HOST_LOCAL_RN, HOST_REMOTE_RN, request->getSerial() + 1, request->getSerial(),
                                      request->getTransactionId(), request->getDepth());
  reply_bytes->assign(reply.data(), reply.data() + n);
  return true;
}

// The far end of the pair, on a thread of its own: it blocks in the kernel
// until a call arrives and answers each until the near end closes.
void far_end(int fd, HostTarget *target, std::atomic<bool> *failed) {
  std::vector<uint8_t> packet, reply;
  while (recv_packet(fd, &packet)) {
    if (!answer_one(*target, packet, &reply) || !send_all(fd, reply.data(), reply.size())) {
      failed->store(true);
      break;
    }
  }
  plat_socket_close(fd);
}

// The answer the near end expects: a reply to the call's serial with the
// body the host's table gave the same call before the timing began.
bool answer_matches(const std::vector<uint8_t> &packet, int32_t serial, const std::string &body) {
  const std::unique_ptr<STPMessage> back = frame(packet);
  return back->getType() == STP_TYPE_REPLY && back->getReplySerial() == serial && body == back->getBody();
}

// The library's host calls of one request, carried to a host on another
// thread through a Unix socket pair: each call pays the two wakeups and the
// four system calls an out-of-process host would.
void BM_hostcalls_socket_pair(benchmark::State &state) {
  Session s;
  if (!s.start(state)) return;
  s.host->record_calls = true;
  if (!s.host->request("detect", detect_fields) || s.host->recorded_calls.empty()) {
    state.SkipWithError("no host calls to replay");
    return;
  }
  const std::vector<std::vector<uint8_t>> calls = s.host->recorded_calls;
  std::vector<int32_t> serials;
  std::vector<std::string> expected;
  std::vector<uint8_t> packet, reply;
  for (const std::vector<uint8_t> &call : calls) {
    if (!answer_one(s.target, call, &reply)) {
      state.SkipWithError("a recorded call has no answer");
      return;
    }
    serials.push_back(frame(call)->getSerial());
    expected.push_back(frame(reply)->getBody());
  }

  int fds[2];
  if (!plat_socket_pair(fds)) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::atomic<bool> far_failed{false};
  std::thread far(far_end, fds[1], &s.target, &far_failed);
  size_t done = 0;
  bool ok = true;
  for (auto _ : state) {
    for (size_t i = 0; i < calls.size() && ok; ++i) {
      ok = send_all(fds[0], calls[i].data(), calls[i].size()) && recv_packet(fds[0], &packet) &&
           answer_matches(packet, serials[i], expected[i]);
      ++done;
    }
    if (!ok) {
      state.SkipWithError(far_failed.load() ? "the far end refused a call" : "an answer differs");
      break;
    }
  }
  plat_socket_close(fds[0]);  // ends the far end's loop
  far.join();
  state.counters["host_calls"] = benchmark::Counter(double(done), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_hostcalls_socket_pair)->UseRealTime();

}  // namespace

#endif
