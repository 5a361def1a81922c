// The serving end of a direct connection between two services: a transport
// connected to the address the router names for the requesting side. The
// connect runs inside the router's event, so it is bounded: only a dotted
// IPv4 address is taken (a name lookup has no time limit of its own), and a
// peer that does not answer within the limit counts as unreachable.
#pragma once

#include <cstdint>

class STPTransport;

// How long the serving side waits for the requesting side's listener.
constexpr int32_t kDirectConnectLimitMs = 3000;

// A new connected transport (one reference, the caller's), or null.
STPTransport *dialDirectPeer(const char *address, uint32_t port, int32_t limitMs);
