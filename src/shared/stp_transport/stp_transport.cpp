// Construction, references, the registry of transports, connection set-up,
// the socket operations, addresses and closing.
#include "shared/stp_transport/stp_transport.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/genout.h"
#include "shared/platform/plat_socket.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport_texts.h"

namespace {

// Equality compares both members because the destructor removes its entry by value, and that entry
// must be the one with this id and this object.
struct RegistryEntry {
  int32_t id;
  STPTransport *transport;
  bool operator==(const RegistryEntry &o) const { return id == o.id && transport == o.transport; }
};

// The registry lives while any transport does; ids are never reused.
UTList<RegistryEntry> *g_registry;
// Incremented before use, so the first transport gets id 1 and the 0 in an empty cache entry
// matches no early id.
int32_t g_last_id;
// Remembers the last transport that findById found by searching. The destructor must reset it when
// it names the dying transport, or a later lookup would return a dangling pointer.
RegistryEntry g_cache;

// Every live transport; made with the first one and kept for the process.
UTList<STPTransport *> *g_live;

constexpr int kListenBacklog = 5;

// Asks for at least one byte, so a transport of initial size 0 still owns a buffer that can be
// freed and replaced like any other.
char *alloc_bytes(int32_t n) { return static_cast<char *>(gen_alloc_hook(1, n > 0 ? size_t(n) : 1)); }

// The destination must hold 1024 bytes, as the three address members do: at most 1023 bytes of
// text are copied and the terminator goes after them. Longer text is cut.
void copy_text(char *dest, const std::string &text) {
  size_t n = text.size() < 1023 ? text.size() : 1023;
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
}

const char *progname() {
  const char *p = gen_getprogname();
  return p ? p : "";
}

// Whether text is four numbers below 256 separated by exactly three dots.
bool is_dotted_quad(const char *text) {
  int dots = 0, digits = 0, value = 0;
  for (const char *p = text; *p; ++p) {
    if (*p == '.') {
      if (digits == 0) return false;
      ++dots;
      digits = value = 0;
    } else if (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      // Checked at each digit, so the value cannot overflow on long input: "256" fails on its
      // third digit and "0001" on its fourth.
      if (++digits > 3 || value > 255) return false;
    } else {
      return false;
    }
  }
  // The loop checks a number only when a dot follows it, so the last one is checked here: "1.2.3."
  // has three dots but no digits after them and is refused.
  return dots == 3 && digits > 0;
}

// Called only once the connection is made, so plat_socket_connect works on a socket that has not
// yet been switched to non-blocking mode.
void make_connected_socket_ready(int fd) {
  plat_socket_set_nonblocking(fd);
  plat_socket_set_options(fd);
}

}  // namespace

// The count starts at one, a reference that belongs to the creator and is given up with release().
// A negative size counts as 0 in the capacities, although each buffer then still has one byte.
STPTransport::STPTransport(int32_t initial_size)
    : _destroying(false),
      _refCount(1),
      _serial(1),
      _listening(false),
      _listenSocket(-1),
      _clientPending(false),
      _connected(false),
      _socket(-1),
      _closeWithoutShutdown(false),
      _lastValid(false),
      _lastType(0),
      _lastId(0),
      _outStart(0),
      _outLength(0),
      _outCapacity(initial_size > 0 ? initial_size : 0),
      _outBytes(alloc_bytes(initial_size)),
      _outInitial(initial_size > 0 ? initial_size : 0),
      _inStart(0),
      _inLength(0),
      _inInitial(initial_size > 0 ? initial_size : 0),
      _inCapacity(initial_size > 0 ? initial_size : 0),
      _inBytes(alloc_bytes(initial_size)),
      _inputIncomplete(false),
      _router(nullptr),
      _sharedBuffers(false),
      _hostReadOffset(nullptr),
      _hostLength(nullptr),
      _hostCapacity(nullptr),
      _hostBuffer(nullptr),
      _hostNotify(nullptr),
      _hostNotifyArgument(0) {
  // An empty first character marks an address as not yet known; the address getters and close()
  // rely on this.
  _peerAddress[0] = _peerName[0] = _localAddress[0] = 0;
  if (!g_registry) g_registry = new UTList<RegistryEntry>();
  _id = ++g_last_id;
  g_registry->append(RegistryEntry{_id, this});
  if (!g_live) g_live = new UTList<STPTransport *>();
  g_live->append(this);
}

// Private, and reached through destroy() when the last reference goes. Closing comes first because
// it drops the connection's state; only then are the forwarding sets asserted empty and the
// remaining memory freed.
STPTransport::~STPTransport() {
  close(nullptr);
  gen_assert(_forwarding_blocking_set.empty(), "_forwarding_blocking_set->empty()", stp_text::kAssertFile,
             __LINE__, 0);
  gen_assert(_forwarding_blocked_by_set.empty(), "_forwarding_blocked_by_set->empty()",
             stp_text::kAssertFile, __LINE__, 0);
  if (g_cache.transport == this) g_cache = RegistryEntry{0, nullptr};
  if (g_registry) {
    g_registry->removeValue(RegistryEntry{_id, this});
    // The registry goes with its last transport, and the spare transaction contexts are freed at
    // the same moment. The next constructor makes a new registry, while g_last_id keeps counting.
    if (g_registry->empty()) {
      delete g_registry;
      g_registry = nullptr;
      stp_free_spare_contexts();
    }
  }
  // For a transport that was still connected these are the fresh buffers close() has just
  // allocated; otherwise they are the ones it already had.
  gen_free_hook(_outBytes);
  gen_free_hook(_inBytes);
  // The transport owns the messages still queued in these lists. Replies may already be gone
  // through close(), but the other two lists are not touched there.
  for (UTList<STPMessage *> *list : {&_replies, &_unsolicited, &_deferred}) {
    for (auto *n = list->head(); n; n = n->next) delete n->value;
    list->clear();
  }
  while (_spareCount) delete _spares[--_spareCount];
  if (g_live) g_live->removeValue(this);
}

// The flag has to be set before the delete: it turns addRef() and release() into no-ops, so a
// reference taken and dropped during destruction cannot bring the count to zero again and delete
// twice. It also stops recycleMessage() from storing further spares.
void STPTransport::destroy() {
  _destroying = true;
  delete this;
}

int32_t STPTransport::liveTransportCount() { return g_live ? g_live->count() : 0; }

// Returns null for an unknown id, so a holder of an id can ask for a transport that may have been
// destroyed meanwhile. No reference is taken for the caller.
STPTransport *STPTransport::findById(int32_t id) {
  if (!g_registry) return nullptr;
  if (g_cache.transport && g_cache.id == id) return g_cache.transport;
  for (auto *n = g_registry->head(); n; n = n->next) {
    if (n->value.id == id) {
      g_cache = n->value;
      return n->value.transport;
    }
  }
  return nullptr;
}

// The connected socket takes precedence; the result is -1 when the transport is neither connected
// nor listening.
int STPTransport::getSocket() const {
  if (_connected) return _socket;
  if (_listening) return _listenSocket;
  return -1;
}

// Either pointer may be null. The values are written even when the result is false, so a caller
// must look at the result before using them.
bool STPTransport::getLastEnqueued(int32_t *type, int32_t *id) const {
  if (type) *type = _lastType;
  if (id) *id = _lastId;
  return _lastValid;
}

// Sets the transport's own status only; the callers here copy it to their out-parameter
// afterwards.
void STPTransport::fail(int32_t code, const char *text) { _status.set(code, text); }

// A request goes one level deeper than the context it is made in, while newReply() keeps the
// level: in a context of depth 2 a request carries 3 and a reply carries 2. With no context on the
// stack, each request starts a transaction with a new counter.
STPMessage *STPTransport::newMessage(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id,
                                     uint32_t flags) {
  const STPTransactionContext *c = transactionForNewRequest();
  // A spare must be given every header value again, since it still carries those of its previous
  // use; the arguments match the constructor call below.
  if (STPMessage *m = takeSpare()) {
    m->reuseForSending(local_rn, remote_rn, type, message_id, 0, flags, c->transactionId(), c->depth + 1);
    return m;
  }
  return new STPMessage(local_rn, remote_rn, type, message_id, 0, flags, c->transactionId(), c->depth + 1);
}

STPMessage *STPTransport::newReply(int32_t local_rn, int32_t remote_rn, int32_t reply_serial, uint32_t flags) {
  // Reads the current context without moving the fresh counter, so a reply stays in the
  // transaction it answers.
  const STPTransactionContext *c = currentTransaction();
  if (STPMessage *m = takeSpare()) {
    m->reuseForSending(local_rn, remote_rn, STP_TYPE_REPLY, -1, reply_serial, flags, c->transactionId(), c->depth);
    return m;
  }
  return new STPMessage(local_rn, remote_rn, STP_TYPE_REPLY, -1, reply_serial, flags, c->transactionId(),
                        c->depth);
}

void STPTransport::deleteMessage(STPMessage *message) { delete message; }

// ---- connection set-up ----

bool STPTransport::connect(const char *host, int port, STPStatus *status) {
  // A transport has one role at a time. A refusal overwrites the status but leaves the existing
  // connection or listener as it is.
  if (_connected || _listening) {
    fail(STP_STATUS_INVALID_CALL, _connected ? stp_text::kConnectConnected : stp_text::kConnectListening);
    _status.copyTo(status);
    return false;
  }
  // connectToServer() clears the status before it starts, so the check below judges this attempt
  // and not an earlier failure.
  int fd = connectToServer(host, port, &_status);
  if (_status.ok()) {
    _socket = fd;
    _connected = true;
  }
  _status.copyTo(status);
  return _status.ok();
}

bool STPTransport::listen(int port, RetryHandler *retry, STPStatus *status, bool any_address) {
  if (_connected || _listening) {
    fail(STP_STATUS_INVALID_CALL, _connected ? stp_text::kListenConnected : stp_text::kListenListening);
    _status.copyTo(status);
    return false;
  }
  int fd = getListenSocket(port, &_status, !any_address);
  if (fd < 0) {
    _status.copyTo(status);
    return false;
  }
  // The socket was created by this call and no one else holds it, hence true for closing the
  // listener.
  return listenOnFD(fd, true, retry, status);
}

// Only records a socket that is already listening; accepting is left to tryAccept().
bool STPTransport::startListenOnFD(int listen_socket, STPStatus *status) {
  if (_connected || _listening) {
    fail(STP_STATUS_INVALID_CALL,
         _connected ? stp_text::kStartListenConnected : stp_text::kStartListenListening);
    _status.copyTo(status);
    return false;
  }
  _status.clear();
  _listening = true;
  _listenSocket = listen_socket;
  // A flag left from an earlier listener would make tryAccept() call accept on this one before any
  // client has arrived.
  _clientPending = false;
  _status.copyTo(status);
  return true;
}

bool STPTransport::tryAccept(bool close_listener, STPStatus *status) {
  if (_connected || !_listening) {
    fail(STP_STATUS_INVALID_CALL, _connected ? stp_text::kAcceptConnected : stp_text::kAcceptNotListening);
    _status.copyTo(status);
    return false;
  }
  // Having no client yet is not an error: the result is false and the status is passed on as it
  // stands, with the transport still listening.
  if (!_clientPending) {
    _status.copyTo(status);
    return false;
  }
  int fd = acceptClient(_listenSocket, close_listener, &_status);
  // The transport forgets the listening socket either way: one it was to
  // close after the accept is closed after a failed one too.
  if (fd < 0 && close_listener) closeSocket(_listenSocket, true);
  // The listening state must be cleared before bindFD(), which refuses a transport that is still
  // listening.
  _clientPending = false;
  _listening = false;
  _listenSocket = -1;
  // bindFD() is skipped after a failed accept, because it would clear the status and lose the
  // reason.
  bool accepted = fd >= 0 && bindFD(fd, &_status);
  _status.copyTo(status);
  return accepted;
}

// Takes over a socket that is already connected, without setting any options on it. From here on
// the transport owns it, and close() will close it.
bool STPTransport::bindFD(int socket, STPStatus *status) {
  if (_connected || _listening) {
    fail(STP_STATUS_INVALID_CALL, _connected ? stp_text::kBindBound : stp_text::kBindListening);
    _status.copyTo(status);
    return false;
  }
  _status.clear();
  _socket = socket;
  _connected = true;
  _status.copyTo(status);
  return true;
}

// ---- socket operations ----

int STPTransport::getListenSocket(int port, STPStatus *status, bool loopback_only) {
  // A local record stands in for a null status, so the code below can report without testing the
  // pointer each time.
  STPStatus local;
  STPStatus *s = status ? status : &local;
  s->clear();
  int fd = plat_socket_tcp();
  if (fd < 0) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kNoListenSocket);
    return -1;
  }
  plat_socket_set_options(fd);
  if (!plat_socket_bind(fd, loopback_only, static_cast<uint16_t>(port))) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kNoBind);
    // The socket exists by now, so each failure from here on has to close it. Shutdown is skipped
    // because it was never connected.
    closeSocket(fd, true);
    return -1;
  }
  if (!plat_socket_listen(fd, kListenBacklog)) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kNoListen);
    closeSocket(fd, true);
    return -1;
  }
  return fd;
}

int STPTransport::getListenSocketAndPort(int *port, STPStatus *status, bool loopback_only) {
  STPStatus local;
  STPStatus *s = status ? status : &local;
  // Binding to port 0 makes the system pick a free port, which is then read back from the socket,
  // so no port has to be guessed in advance.
  int fd = getListenSocket(0, s, loopback_only);
  if (fd < 0) return fd;
  uint16_t p = 0;
  if (!plat_socket_local_port(fd, &p)) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kNoSockName);
    closeSocket(fd, true);
    return -1;
  }
  if (port) *port = p;
  return fd;
}

// The listener is closed only after a successful accept. On failure it stays open, which is why
// tryAccept() closes it itself in that case.
int STPTransport::acceptClient(int listen_socket, bool close_listener, STPStatus *status) {
  STPStatus local;
  STPStatus *s = status ? status : &local;
  s->clear();
  int fd = plat_socket_accept(listen_socket);
  if (fd < 0) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kNoAccept);
    return -1;
  }
  plat_socket_set_nonblocking(fd);
  if (close_listener) closeSocket(listen_socket, true);
  plat_socket_set_options(fd);
  return fd;
}

int STPTransport::connectToServer(const char *host, int port, STPStatus *status) {
  STPStatus local;
  STPStatus *s = status ? status : &local;
  s->clear();
  uint32_t address = 0;
  if (!plat_socket_resolve(host, &address)) {
    s->set(STP_STATUS_CONNECTION_LOST, stp_text::kNoResolve);
    return -1;
  }
  int fd = plat_socket_tcp();
  if (fd < 0 || !plat_socket_connect(fd, address, static_cast<uint16_t>(port))) {
    // The error is read before the socket is closed, since closing may replace the last error.
    int e = plat_socket_error();
    if (fd >= 0) closeSocket(fd, true);
    // The code is the same for each cause; only the text tells them apart.
    s->set(STP_STATUS_CONNECTION_LOST, e == PLAT_SOCKERR_ADDRINUSE       ? stp_text::kConnectInUse
                                       : e == PLAT_SOCKERR_CONNREFUSED   ? stp_text::kConnectRefused
                                       : e == PLAT_SOCKERR_NOTINITIALISED ? stp_text::kConnectNotInit
                                                                          : stp_text::kConnectFailed);
    return -1;
  }
  make_connected_socket_ready(fd);
  return fd;
}

// The status is merely cleared: a failing close is printed by closeSocket() and not reported to
// the caller.
void STPTransport::closeListenSocket(int socket, STPStatus *status) {
  if (status) status->clear();
  closeSocket(socket, true);
}

void STPTransport::closeSocket(int socket, bool skip_shutdown) {
  if (!skip_shutdown && !plat_socket_shutdown(socket)) {
    int e = plat_socket_error();
    // Shutting down what is already gone or was never connected is normal.
    if (e != PLAT_SOCKERR_INVAL && e != PLAT_SOCKERR_NETRESET && e != PLAT_SOCKERR_CONNABORTED &&
        e != PLAT_SOCKERR_CONNRESET && e != PLAT_SOCKERR_NOTCONN) {
      // Buffered standard output is flushed first, so that the error message does not appear ahead
      // of earlier output.
      std::fflush(stdout);
      gen_eprintf(stp_text::kShutdownFailed, progname(), socket, e);
    }
  }
  // Runs even when the shutdown failed, because the descriptor must be given back either way.
  if (!plat_socket_close(socket)) {
    std::fflush(stdout);
    gen_eprintf(stp_text::kCloseFailed, progname(), socket, plat_socket_error());
  }
}

// ---- addresses ----

namespace {

// One end's dotted address of a connected socket, kept in text; the cached
// text answers when asked for and already known.
const char *socket_address(int socket, bool use_cache, char *text, bool (*query)(int, std::string *)) {
  // Without use_cache the socket is asked again and the text overwritten. If that query fails the
  // result is null, but the older text stays stored.
  if (use_cache && text[0]) return text;
  std::string a;
  if (socket < 0 || !query(socket, &a)) return nullptr;
  copy_text(text, a);
  return text;
}

}  // namespace

const char *STPTransport::getPeerAddress(bool use_cache) {
  return _connected ? socket_address(_socket, use_cache, _peerAddress, plat_socket_peer_address) : nullptr;
}

const char *STPTransport::getLocalAddress(bool use_cache) {
  return _connected ? socket_address(_socket, use_cache, _localAddress, plat_socket_local_address) : nullptr;
}

const char *STPTransport::getPeerName(bool use_cache) {
  const char *peer = getPeerAddress(use_cache);
  if (!peer) return nullptr;
  if (use_cache && _peerName[0]) return _peerName;
  if (std::strcmp(peer, "127.0.0.1") != 0 && std::strcmp(peer, "localhost") != 0) {
    copy_text(_peerName, peer);
    return _peerName;
  }
  copy_text(_peerName, peer);
  const char *host = gen_gethostname(use_cache);
  if (!host || is_dotted_quad(host)) return host;
  uint32_t address = 0;
  if (!plat_socket_resolve(host, &address)) return host;
  char text[32];
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&address);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  copy_text(_peerName, text);
  return _peerName;
}

// ---- closing ----

void STPTransport::close(STPStatus *status) {
  // The status is cleared and handed out before the connection check, so closing a transport that
  // is not connected also reports success and changes nothing else.
  _status.clear();
  _status.copyTo(status);
  if (!_connected) return;
  // With shared buffers there is no socket of its own to close.
  if (!_sharedBuffers && _socket >= 0) {
    closeSocket(_socket, _closeWithoutShutdown);
  }
  // Only replies are dropped with the connection. Unsolicited and deferred messages stay queued,
  // and the destructor deletes those that remain.
  for (auto *n = _replies.head(); n; n = n->next) delete n->value;
  _replies.clear();
  // Nobody can receive an answer to the old serials any more, and numbering restarts at 1; a
  // serial left here could match a reply on the next connection.
  _awaited.clear();
  _serial = 1;
  _socket = -1;
  _connected = false;
  // Replacing the buffers discards unsent and unread bytes and returns any grown buffer to its
  // initial size, so a later connection starts empty.
  gen_free_hook(_outBytes);
  gen_free_hook(_inBytes);
  _outBytes = alloc_bytes(_outInitial);
  _outCapacity = _outInitial;
  _outStart = _outLength = 0;
  _inBytes = alloc_bytes(_inInitial);
  _inCapacity = _inInitial;
  _inStart = _inLength = 0;
  _inputIncomplete = false;
  // The next socket may lead to another peer, and the getters would otherwise answer with the old
  // cached addresses.
  _peerAddress[0] = _peerName[0] = _localAddress[0] = 0;
  unlinkForwarding();
}
