#include "services/servicerouter_proxy/connections/direct_connect_dial.h"

#include <string>

#include "shared/platform/plat_poll.h"
#include "shared/platform/plat_socket.h"
#include "shared/platform/plat_time.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr int32_t kTransportBufferSize = 0x8000;

// A connect on a non-blocking socket, waited for until the limit.
bool connectWithin(int fd, uint32_t address, uint16_t port, int32_t limitMs) {
  if (plat_socket_connect(fd, address, port)) return true;
  const int error = plat_socket_error();
  if (error != PLAT_SOCKERR_INPROGRESS && error != PLAT_SOCKERR_WOULDBLOCK) return false;
  const int64_t deadline = plat_monotonic_ms() + limitMs;
  for (;;) {
    const int64_t left = deadline - plat_monotonic_ms();
    if (left <= 0) return false;
    PlatPollEntry entry{fd, PLAT_POLL_OUT, 0};
    const int ready = plat_poll(&entry, 1, left * 1000);
    if (ready == 0) return false;
    if (ready > 0) break;
    // Cut short by a signal: wait for the rest of the time.
  }
  // Writable either way; only a socket that got its peer is connected.
  std::string peer;
  return plat_socket_peer_address(fd, &peer);
}

}  // namespace

STPTransport *dialDirectPeer(const char *address, uint32_t port, int32_t limitMs) {
  uint32_t ip = 0;
  if (!plat_socket_is_dotted(address) || !plat_socket_resolve(address, &ip)) return nullptr;
  const int fd = plat_socket_tcp();
  if (fd < 0) return nullptr;
  if (!plat_socket_set_nonblocking(fd) || !connectWithin(fd, ip, static_cast<uint16_t>(port), limitMs)) {
    STPTransport::closeSocket(fd, true);
    return nullptr;
  }
  plat_socket_set_options(fd);
  STPTransport *transport = new STPTransport(kTransportBufferSize);
  if (!transport->bindFD(fd, nullptr)) {
    STPTransport::closeSocket(fd, true);
    transport->release();
    return nullptr;
  }
  return transport;
}
