// IPv4 TCP sockets for the message transport: creation, options, listening,
// accepting, connecting, sending and receiving, addresses and name lookup.
// Failures answer -1 (or false); plat_socket_error() then gives the reason
// as the socket error number the transport's texts are keyed by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Socket error numbers the transport tells apart (the numbering its texts use).
enum PlatSocketError : int {
  PLAT_SOCKERR_NONE = 0,
  PLAT_SOCKERR_INTR = 10004,
  PLAT_SOCKERR_ACCES = 10013,
  PLAT_SOCKERR_FAULT = 10014,
  PLAT_SOCKERR_INVAL = 10022,
  PLAT_SOCKERR_WOULDBLOCK = 10035,
  PLAT_SOCKERR_INPROGRESS = 10036,
  PLAT_SOCKERR_NOTSOCK = 10038,
  PLAT_SOCKERR_MSGSIZE = 10040,
  PLAT_SOCKERR_OPNOTSUPP = 10045,
  PLAT_SOCKERR_ADDRINUSE = 10048,
  PLAT_SOCKERR_NETDOWN = 10050,
  PLAT_SOCKERR_NETRESET = 10052,
  PLAT_SOCKERR_CONNABORTED = 10053,
  PLAT_SOCKERR_CONNRESET = 10054,
  PLAT_SOCKERR_NOBUFS = 10055,
  PLAT_SOCKERR_NOTCONN = 10057,
  PLAT_SOCKERR_SHUTDOWN = 10058,
  PLAT_SOCKERR_TIMEDOUT = 10060,
  PLAT_SOCKERR_CONNREFUSED = 10061,
  PLAT_SOCKERR_HOSTUNREACH = 10065,
  PLAT_SOCKERR_NOTINITIALISED = 10093,
  PLAT_SOCKERR_OTHER = 10100,  // anything the table does not name
  // A send to a peer that has closed its end: reported as the peer's close,
  // never as a signal.
  PLAT_SOCKERR_PEER_CLOSED = -2,
};

// The error of the last failed call here, in the numbering above (stands in
// for WSAGetLastError).
int plat_socket_error();

// A new IPv4 stream socket, close-on-exec, blocking; -1 on failure.
int plat_socket_tcp();

// SO_REUSEADDR and TCP_NODELAY on; failures are ignored as the transport does.
void plat_socket_set_options(int fd);

// Non-blocking mode through fcntl (stands in for ioctlsocket FIONBIO).
bool plat_socket_set_nonblocking(int fd);

// Binds to 127.0.0.1 (loopback) or to any address, port in host order.
bool plat_socket_bind(int fd, bool loopback, uint16_t port);
bool plat_socket_listen(int fd, int backlog);

// Accepts one client: the new socket is close-on-exec; -1 on failure.
int plat_socket_accept(int fd);

// Blocking connect to an IPv4 address in network order.
bool plat_socket_connect(int fd, uint32_t address_be, uint16_t port);

// A dotted IPv4 address, else the first IPv4 address of the name through
// getaddrinfo (stands in for inet_addr then gethostbyname); false when
// neither works.
bool plat_socket_resolve(const char *host, uint32_t *address_be);

// True when text is a dotted IPv4 address.
bool plat_socket_is_dotted(const char *text);

// One send without SIGPIPE (a closed peer gives an error, never a signal).
// Answers the bytes sent, or -1.
long plat_socket_send(int fd, const void *bytes, size_t n);

// One recv; 0 when the peer has closed; -1 on failure.
long plat_socket_recv(int fd, void *bytes, size_t n);

bool plat_socket_shutdown(int fd);  // both directions
bool plat_socket_close(int fd);     // stands in for closesocket

// Dotted peer or local address; false when the socket has none.
bool plat_socket_peer_address(int fd, std::string *address);
bool plat_socket_local_address(int fd, std::string *address);
// The bound port in host order; false on failure (stands in for getsockname).
bool plat_socket_local_port(int fd, uint16_t *port);

// A connected pair of stream sockets, both close-on-exec (for pairs of
// transports inside one process).
bool plat_socket_pair(int fds[2]);
