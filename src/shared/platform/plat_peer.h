// Who is at the other end of a local TCP connection: the process that holds
// the peer's socket. Used to make sure that a connection on a loopback
// listener comes from the process that was announced to connect.
#pragma once

// The process id holding the other end of the connected IPv4 socket fd when
// that end is on this machine and visible to this user; -1 otherwise.
// (Stands in for asking the system for the owner of a TCP connection.)
int plat_socket_peer_pid(int fd);
