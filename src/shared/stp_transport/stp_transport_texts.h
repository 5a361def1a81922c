// The transport's status texts and messages, in one place so that tests and
// callers compare them exactly.
#pragma once

namespace stp_text {

constexpr char kConnectConnected[] = "[connect]: Already connected";
constexpr char kConnectListening[] = "[connect]: Already listening as server";
constexpr char kListenConnected[] = "[listen]: Already connected";
constexpr char kListenListening[] = "[listen]: Already listening as server";
constexpr char kStartListenConnected[] = "[startListenOnFD]: Already connected";
constexpr char kStartListenListening[] = "[startListenOnFD]: Already listening as server";
// Set by listenOnFD only while the status is still ok, so an error met in a service step or in
// tryAccept keeps its own text.
constexpr char kListenTimeout[] = "[listenOnFD]: timed out waiting for client";
constexpr char kAcceptConnected[] = "[tryAccept]: Already connected";
constexpr char kAcceptNotListening[] = "[tryAccept]: Not listening as server";
constexpr char kBindBound[] = "[bindFD]: Already bound";
constexpr char kBindListening[] = "[bindFD]: Already listening";

constexpr char kNoListenSocket[] = "[STPTransport::getListenSocket]: Could not create listen socket";
constexpr char kNoBind[] = "[STPTransport::getListenSocket]: Could not bind to port.";
constexpr char kNoListen[] = "[STPTransport::getListenSocket]: Could not listen on socket";
constexpr char kNoSockName[] = "[STPTransport::getListenSocket] Failed to getsockname.";
constexpr char kNoAccept[] = "[acceptClient]: Could not accept";
constexpr char kNoResolve[] = "[connectToServer]: Unable to resolve host";
constexpr char kConnectInUse[] = "[ConnectToServer]: address in use";
constexpr char kConnectRefused[] = "[ConnectToServer]: connection refused";
constexpr char kConnectNotInit[] = "[ConnectToServer]: WSA not initialized";
constexpr char kConnectFailed[] = "[ConnectToServer]: connection failed";

// Unlike the plain texts around it this is a printf format: it needs a string and two ints, in
// that order.
constexpr char kShutdownFailed[] = "%s: shutdown of socket %d failed with error: %d\n";
constexpr char kCloseFailed[] = "%s: close of socket %d failed with error: %d\n";

// enqueueMessage gives this text for two cases, a message of type 0 and a packet that appendPacket
// refuses for lack of 32-bit room; both return serial 0.
constexpr char kInvalidHeader[] = "[enqueueMessage]: invalid message header";
// Needs a retry handler that gives up, since without one sendMessage waits with no limit. The
// unsent bytes stay queued, so a later handleWrite can still send them.
constexpr char kSendTimeout[] = "[sendMessage]: reached timeout while waiting to send message";
constexpr char kWritePeerClosed[] = "[handleWrite]: peer has closed connection";
constexpr char kReadPeerClosed[] = "[handleRead]: peer has closed connection";
// Shared by socket, in-process and receiveBytes input: a bad header, a body over 64 MiB or a
// window that cannot be buffered closes the transport first and then sets this.
constexpr char kInvalidPacket[] = "[handleRead]: remote host sent invalid packet";
// Reported on the source, which is closed, while the destination stays open. With 0x7FFFFFF0 bytes
// pending there, a 64-byte packet would make 0x80000030, above the 0x7FFFFFFF limit.
constexpr char kForwardOverflow[] = "[forwardPacket]: destination cannot take the packet, closing connection";

constexpr char kChannels[] = "Channels are not supported.";

// When a wait ends with no reply and an ok status, isDead() chooses between this text and the
// timeout below.
constexpr char kAwaitClosed[] = "[awaitResponse]: connection closed while waiting to receive response";
constexpr char kAwaitTimeout[] = "[awaitResponse]: reached timeout while waiting to receive response";
constexpr char kSyncTimeout[] = "[awaitSync]: reached timeout while waiting to receive sync packet";
constexpr char kServiceUnbound[] = "[serviceOnce]: not bound and not listening.";
constexpr char kServiceSelect[] = "[serviceOnce]: select error, closing connection";
constexpr char kFirstUnbound[] = "[serviceFirst]: not bound and not listening.";
constexpr char kFirstSelect[] = "[serviceFirst]: select error";

// Texts of a failed write and a failed read, by socket error number.
struct SocketErrorText {
  // Matched against plat_socket_error(); the first row that is equal wins.
  int error;
  const char *write_text;
  const char *read_text;
};

// Adjacent literals are joined, so d must be a string literal. Row 10054 yields "[handleWrite]:
// Virtual circuit reset" for a write and the longer [handleRead] prefix with the same ending for a
// read.
#define STP_SOCKET_ERROR_ROW(n, d) {n, "[handleWrite]: " d, "[handleRead] read failed, closing connection, caused by: " d}
// Would-block needs no row, because reading and writing both test for it before they look here.
constexpr SocketErrorText kSocketErrors[] = {
    STP_SOCKET_ERROR_ROW(10004, "Call cancelled"),
    STP_SOCKET_ERROR_ROW(10013, "Cannot broadcast"),
    STP_SOCKET_ERROR_ROW(10014, "Page fault"),
    STP_SOCKET_ERROR_ROW(10022, "Socket is not bound"),
    STP_SOCKET_ERROR_ROW(10036, "Call in progress"),
    STP_SOCKET_ERROR_ROW(10038, "Not a valid socket"),
    STP_SOCKET_ERROR_ROW(10040, "Too big for message-type socket"),
    STP_SOCKET_ERROR_ROW(10045, "Operation not supported"),
    STP_SOCKET_ERROR_ROW(10050, "Network subsystem has failed"),
    STP_SOCKET_ERROR_ROW(10052, "Keep-alive failed"),
    STP_SOCKET_ERROR_ROW(10053, "Virtual circuit terminated"),
    STP_SOCKET_ERROR_ROW(10054, "Virtual circuit reset"),
    STP_SOCKET_ERROR_ROW(10055, "No buffer space is available"),
    STP_SOCKET_ERROR_ROW(10057, "Not connected"),
    STP_SOCKET_ERROR_ROW(10058, "The socket has been shut down"),
    STP_SOCKET_ERROR_ROW(10060, "Low-level timeout failure"),
    STP_SOCKET_ERROR_ROW(10065, "Host unreachable"),
    STP_SOCKET_ERROR_ROW(10093, "WSA not initialized"),
};
#undef STP_SOCKET_ERROR_ROW
// Stands in when the error number has no row, as the next text does for reads.
constexpr char kWriteFailed[] = "[handleWrite]: write failed";
constexpr char kReadFailed[] = "[handleRead] read failed, closing connection, caused by: Unknown error type";

// The source path under which the transport's assertions report.
constexpr char kAssertFile[] = "../src/shared/stp_transport/stp_transport.cc";

}  // namespace stp_text
