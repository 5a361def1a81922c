/*
 * Wraps the IPv4 socket calls and translates their errors into the transport's numbering. When a
 * system call on a socket fails, fail() turns errno into g_last_error through kErrnoMap, and
 * plat_socket_error hands that number out. A server goes through tcp, bind, listen and accept, a
 * client through tcp and connect; after that both use send and recv. Addresses travel as 32-bit
 * values in network order, ports as host-order numbers that are swapped here.
 */
#include "shared/platform/plat_socket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One row of kErrnoMap, which is searched from the top until a row matches. Several errno values
// may share a socket error, as EACCES and EPERM do.
struct ErrnoMapping {
  int error_number;
  int socket_error;
};

// The transport's texts are keyed by the socket error numbers of the
// original platform; each system error maps onto the one of the same meaning.
constexpr ErrnoMapping kErrnoMap[] = {
    {EINTR, PLAT_SOCKERR_INTR},
    {EACCES, PLAT_SOCKERR_ACCES},
    {EPERM, PLAT_SOCKERR_ACCES},
    {EFAULT, PLAT_SOCKERR_FAULT},
    {EINVAL, PLAT_SOCKERR_INVAL},
    {EAGAIN, PLAT_SOCKERR_WOULDBLOCK},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, PLAT_SOCKERR_WOULDBLOCK},
#endif
    {EINPROGRESS, PLAT_SOCKERR_INPROGRESS},
    {EALREADY, PLAT_SOCKERR_INPROGRESS},
    {EBADF, PLAT_SOCKERR_NOTSOCK},
    {ENOTSOCK, PLAT_SOCKERR_NOTSOCK},
    {EMSGSIZE, PLAT_SOCKERR_MSGSIZE},
    {EOPNOTSUPP, PLAT_SOCKERR_OPNOTSUPP},
    {EADDRINUSE, PLAT_SOCKERR_ADDRINUSE},
    {ENETDOWN, PLAT_SOCKERR_NETDOWN},
    {ENETRESET, PLAT_SOCKERR_NETRESET},
    {ECONNABORTED, PLAT_SOCKERR_CONNABORTED},
    {ECONNRESET, PLAT_SOCKERR_CONNRESET},
    {EPIPE, PLAT_SOCKERR_PEER_CLOSED},
    {ENOBUFS, PLAT_SOCKERR_NOBUFS},
    {ENOMEM, PLAT_SOCKERR_NOBUFS},
    {ENOTCONN, PLAT_SOCKERR_NOTCONN},
    {ESHUTDOWN, PLAT_SOCKERR_SHUTDOWN},
    {ETIMEDOUT, PLAT_SOCKERR_TIMEDOUT},
    {ECONNREFUSED, PLAT_SOCKERR_CONNREFUSED},
    {EHOSTUNREACH, PLAT_SOCKERR_HOSTUNREACH},
    {ENETUNREACH, PLAT_SOCKERR_HOSTUNREACH},
};

// One value for the whole process, shared by its threads. Success does not reset it, so it means
// something only right after a failed call.
int g_last_error = PLAT_SOCKERR_NONE;

// Records errno in the socket numbering and answers the failure value.
int fail() {
  int e = errno;
  // Stays in place when no row matches: EAFNOSUPPORT ends as PLAT_SOCKERR_OTHER, while
  // ECONNREFUSED becomes 10061.
  g_last_error = PLAT_SOCKERR_OTHER;
  for (const ErrnoMapping &m : kErrnoMap) {
    if (m.error_number == e) {
      g_last_error = m.socket_error;
      break;
    }
  }
  return -1;
}

// Takes the address already in network order but the port in host order; the clearing also zeroes
// the padding in sin_zero.
sockaddr_in ipv4_address(uint32_t address_be, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address_be;
  return a;
}

// Answers false for a socket of another family, such as an end of plat_socket_pair, and leaves the
// recorded error as it was.
bool dotted_of(const sockaddr_storage &s, std::string *address) {
  if (s.ss_family != AF_INET) return false;
  char text[INET_ADDRSTRLEN];
  const sockaddr_in *a = reinterpret_cast<const sockaddr_in *>(&s);
  if (!inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) return false;
  *address = text;
  return true;
}

}  // namespace

int plat_socket_error() { return g_last_error; }

int plat_socket_tcp() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? fail() : fd;
}

void plat_socket_set_options(int fd) {
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool plat_socket_set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  // The present flags are read first so that adding O_NONBLOCK keeps the others. The comma
  // expression records errno through fail() and then yields false.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return fail(), false;
  return true;
}

bool plat_socket_bind(int fd, bool loopback, uint16_t port) {
  // The INADDR constants are in host order, hence htonl before ipv4_address, which stores the
  // address unchanged.
  sockaddr_in a = ipv4_address(htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY), port);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) return fail(), false;
  return true;
}

bool plat_socket_listen(int fd, int backlog) {
  if (listen(fd, backlog) < 0) return fail(), false;
  return true;
}

int plat_socket_accept(int fd) {
  int c;
  do {
    // Close-on-exec is set in the same step as the accept, so a fork and exec on another thread
    // cannot inherit the new descriptor. On Linux the listener's non-blocking mode does not carry
    // over to it.
    c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (c < 0 && errno == EINTR);
  return c < 0 ? fail() : c;
}

bool plat_socket_connect(int fd, uint32_t address_be, uint16_t port) {
  sockaddr_in a = ipv4_address(address_be, port);
  // Not repeated after EINTR, unlike accept, send and recv: the attempt goes on in the background,
  // and a second connect would report EALREADY. A non-blocking socket normally answers false here
  // with PLAT_SOCKERR_INPROGRESS while the connection is being made.
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) return fail(), false;
  return true;
}

bool plat_socket_is_dotted(const char *text) {
  in_addr a;
  // inet_pton wants all four decimal parts, so "127.1" is not accepted.
  return text && inet_pton(AF_INET, text, &a) == 1;
}

bool plat_socket_resolve(const char *host, uint32_t *address_be) {
  if (!host) return false;
  in_addr a;
  // A numeric address is answered here without asking the resolver.
  if (inet_pton(AF_INET, host, &a) == 1) {
    *address_be = a.s_addr;
    return true;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  // getaddrinfo reports through its own return codes, not reliably through errno, so fail() is not
  // used here. The hints restrict the results to IPv4, which the sockaddr_in cast below depends
  // on.
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  *address_be = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
  // The address has been copied out by now; the list must not be read after this.
  freeaddrinfo(found);
  return true;
}

long plat_socket_send(int fd, const void *bytes, size_t n) {
  ssize_t r;
  do {
    // With MSG_NOSIGNAL a closed peer gives EPIPE, which fail() turns into
    // PLAT_SOCKERR_PEER_CLOSED. The count may be less than n, and sending the rest is left to the
    // caller.
    r = send(fd, bytes, n, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? fail() : static_cast<long>(r);
}

long plat_socket_recv(int fd, void *bytes, size_t n) {
  ssize_t r;
  do {
    r = recv(fd, bytes, n, 0);
  } while (r < 0 && errno == EINTR);
  // An empty non-blocking socket ends here as -1 with PLAT_SOCKERR_WOULDBLOCK, distinct from the 0
  // of a closed peer.
  return r < 0 ? fail() : static_cast<long>(r);
}

bool plat_socket_shutdown(int fd) {
  // Ends the traffic but keeps the descriptor, which still needs plat_socket_close.
  if (shutdown(fd, SHUT_RDWR) < 0) return fail(), false;
  return true;
}

bool plat_socket_close(int fd) {
  // A close interrupted by a signal has still released the descriptor.
  if (close(fd) < 0 && errno != EINTR) return fail(), false;
  return true;
}

bool plat_socket_peer_address(int fd, std::string *address) {
  sockaddr_storage s;
  socklen_t n = sizeof s;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&s), &n) < 0) return fail(), false;
  return dotted_of(s, address);
}

bool plat_socket_local_address(int fd, std::string *address) {
  sockaddr_storage s;
  socklen_t n = sizeof s;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&s), &n) < 0) return fail(), false;
  return dotted_of(s, address);
}

// After a bind to port 0 this tells which port the system picked.
bool plat_socket_local_port(int fd, uint16_t *port) {
  sockaddr_storage s;
  socklen_t n = sizeof s;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&s), &n) < 0) return fail(), false;
  if (s.ss_family != AF_INET) return false;
  *port = ntohs(reinterpret_cast<const sockaddr_in *>(&s)->sin_port);
  return true;
}

bool plat_socket_pair(int fds[2]) {
  // These are Unix-domain sockets, so the address and port queries above answer false for them,
  // while send and recv work as on TCP.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0) return fail(), false;
  return true;
}
