// STPTransport carries STP packets between two endpoints over one TCP
// connection or over output buffers shared with a host in the same process.
// It queues, writes, reads and frames packets, and decides for each received
// packet whether it goes to its listeners now, to a waiting sender, or waits
// until the nesting of handled and awaited messages allows it. Shared by
// reference count between endpoints, socket listeners and service records.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/libcxxutil/ut_list.h"
#include "shared/libcxxutil/ut_splayset.h"
#include "shared/stp_transport/stp_context.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_status.h"

class STPTransport;
class RetryHandler;
class RetryCondition;

// The serials whose replies are being waited for: one per nested wait, so
// a few at a time. A short list searched in place serves them without an
// allocation per wait.
class STPAwaitedSerials {
 public:
  // Plain loops: for a list this short the library's unrolled searches
  // cost more than they save.
  bool contains(int32_t serial) const { return indexOf(serial) >= 0; }
  void insert(int32_t serial) {
    if (!contains(serial)) _serials.push_back(serial);
  }
  // The order means nothing: the last serial takes the place of the one gone.
  void erase(int32_t serial) {
    int32_t at = indexOf(serial);
    if (at < 0) return;
    _serials[size_t(at)] = _serials.back();
    _serials.pop_back();
  }
  void clear() { _serials.clear(); }

 private:
  int32_t indexOf(int32_t serial) const {
    const int32_t *first = _serials.data();
    for (const int32_t *p = first, *end = first + _serials.size(); p != end; ++p)
      if (*p == serial) return int32_t(p - first);
    return -1;
  }
  std::vector<int32_t> _serials;
};

// Receiver of the packets of one (first RN, second RN, type) key. Not owned
// by the transport.
class ResponseListener {
 public:
  // sole: the only listener of the key, and the packet is awaited by nobody.
  // False when the packet may not be handled now; the transport defers it.
  virtual bool handleMessage(STPMessage *message, bool sole) = 0;
  virtual const char *getName() = 0;
  virtual const char *getMessageName(STPMessage *message) = 0;
  virtual ~ResponseListener() {}
};

// Maps the remoteRN of a received packet to the transport it is passed on
// to, or null when the packet is for this side.
class STPForwardingRouter {
 public:
  virtual STPTransport *forwardingTransport(int32_t remote_rn) = 0;
  virtual ~STPForwardingRouter() {}
};

struct STPListenerKey {
  int32_t first;
  int32_t second;
  int32_t type;

  bool operator==(const STPListenerKey &o) const {
    return first == o.first && second == o.second && type == o.type;
  }
  bool operator<(const STPListenerKey &o) const {
    if (first != o.first) return first < o.first;
    if (second != o.second) return second < o.second;
    return type < o.type;
  }
};

struct STPListenerEntry {
  STPListenerKey key;
  ResponseListener *listener;
  bool operator==(const STPListenerEntry &o) const { return key == o.key && listener == o.listener; }
};

// The (localRN, remoteRN) of a received transport sync packet.
struct STPRoutePair {
  int32_t first;
  int32_t second;
  bool operator==(const STPRoutePair &o) const { return first == o.first && second == o.second; }
};

typedef void (*STPHostCallback)(int32_t argument);

// The input-ready callback handed to a host: reads the input of the
// transport with that registry id. Unknown ids are ignored.
void stp_input_ready(int32_t id);

class STPTransport {
 public:
  explicit STPTransport(int32_t initial_size);
  STPTransport(const STPTransport &) = delete;
  STPTransport &operator=(const STPTransport &) = delete;

  // References.
  // Inline: every handled packet and every host call takes and drops one.
  void addRef() {
    if (!_destroying) ++_refCount;
  }
  void release() {
    if (_destroying) return;
    if (--_refCount <= 0) destroy();
  }
  int32_t getRefCount() const { return _refCount; }

  // Queries.
  STPStatus *getStatus() { return &_status; }
  int32_t getId() const { return _id; }
  bool isConnected() const { return _connected; }
  bool isListening() const { return _listening; }
  bool isDead() const { return !_connected && !_listening; }
  bool isInMemory() const { return _sharedBuffers; }
  int getSocket() const;
  bool hasOutput() const { return _connected && _outLength > 0; }
  bool hasSocketOutput() const { return !_sharedBuffers && _connected && _outLength > 0; }
  bool getLastEnqueued(int32_t *type, int32_t *id) const;
  int32_t getOutputPending() const { return _outLength; }
  int32_t getOutputCapacity() const { return _outCapacity; }
  int32_t getInputBuffered() const { return _inLength; }
  int32_t getInputCapacity() const { return _inCapacity; }
  bool isInputIncomplete() const { return _inputIncomplete; }

  // Message constructors; the header's transaction id and depth come from
  // the transaction context stack.
  STPMessage *newMessage(int32_t local_rn, int32_t remote_rn, int32_t type, int32_t message_id,
                         uint32_t flags);
  STPMessage *newReply(int32_t local_rn, int32_t remote_rn, int32_t reply_serial, uint32_t flags);
  // Takes back a message its holder is done with, in place of deleting it:
  // a few small ones are kept to build and receive the next messages in, so
  // that a call and its answer allocate nothing; the rest are deleted.
  void recycleMessage(STPMessage *message) {
    if (!message) return;
    if (_spareCount < kSpareMessages && !_destroying && message->worthReusing()) {
      _spares[_spareCount++] = message;
      return;
    }
    deleteMessage(message);
  }

  // Connection set-up.
  bool connect(const char *host, int port, STPStatus *status);
  // Listens on 127.0.0.1 unless any_address is asked for: the protocol has
  // no authentication of its own.
  bool listen(int port, RetryHandler *retry, STPStatus *status, bool any_address = false);
  bool listenOnFD(int listen_socket, bool close_listener, RetryHandler *retry, STPStatus *status);
  bool startListenOnFD(int listen_socket, STPStatus *status);
  bool tryAccept(bool close_listener, STPStatus *status);
  bool bindFD(int socket, STPStatus *status);
  bool listenAndServe(int port, STPStatus *status);

  // Socket operations without a transport.
  static int getListenSocket(int port, STPStatus *status, bool loopback_only);
  static int getListenSocketAndPort(int *port, STPStatus *status, bool loopback_only);
  static int acceptClient(int listen_socket, bool close_listener, STPStatus *status);
  static int connectToServer(const char *host, int port, STPStatus *status);
  static void closeListenSocket(int socket, STPStatus *status);
  static void closeSocket(int socket, bool skip_shutdown);

  // Addresses: texts owned by the transport, or null.
  const char *getPeerAddress(bool use_cache);
  const char *getPeerName(bool use_cache);
  const char *getLocalAddress(bool use_cache);

  // Sending.
  int32_t enqueueMessage(STPMessage *message);
  int32_t sendMessage(STPMessage *message, RetryHandler *retry, STPStatus *status);
  int32_t trySend(STPMessage *message, int write_attempts, STPStatus *status);
  void handleWrite(STPStatus *status);

  // Reading.
  void handleRead(STPStatus *status);
  void processInput(STPStatus *status);
  // Appends bytes to the input as if the connection had delivered them and
  // frames them; for feeding a transport without a peer.
  void receiveBytes(const void *bytes, int32_t n, STPStatus *status);

  // Closing.
  void close(STPStatus *status);
  void setCloseWithoutShutdown() { _closeWithoutShutdown = true; }

  // Forwarding.
  void setForwardingRouter(STPForwardingRouter *router) { _router = router; }
  void forwardPacket(STPTransport *destination, int32_t header_length, int32_t body_length);

  // Listener table.
  void addResponseListener(int32_t first_rn, int32_t second_rn, ResponseListener *listener, int32_t type);
  void removeResponseListener(ResponseListener *listener);
  int32_t countListeners(const STPListenerKey &key) const;

  // In-process mode.
  static bool bindSharedBuffers(STPTransport *transport, uint8_t connecting_side, int32_t *host_read_offset,
                                int32_t *host_length, int32_t *host_capacity, char **host_buffer,
                                STPHostCallback host_notify, int32_t notify_argument);
  void getOutputBufferWords(int32_t **read_offset, int32_t **length, int32_t **capacity, char ***buffer);
  bool getHostNotifyCallback(STPHostCallback *callback, int32_t *id);
  static STPTransport *findById(int32_t id);
  static bool createInMemoryPair(STPTransport **first, STPTransport **second);
  static bool joinInMemoryPair(STPTransport *first, STPTransport *second);

  // Transaction contexts and counters (process-wide).
  // All but the first are inline below: every message passes them several
  // times.
  static void setTransactionOrigin(uint16_t origin);
  static const STPTransactionContext *currentTransaction();
  static const STPTransactionContext *transactionForNewRequest();
  static void pushTransaction(int32_t transaction_id, int32_t depth, uint32_t flags);
  static void popTransaction();
  static bool inTransaction();  // the stack holds an entry
  static int32_t getMessageDepth();
  static bool isHandlingMessage() { return getMessageDepth() > 0; }
  static void incrementMessageDepth();
  static void decrementMessageDepth();
  static int32_t getSendLoopCount();
  static int32_t getAwaitCount();
  static int32_t liveTransportCount();

  // Delivery.
  bool mayDeliverNow(const STPMessage *message) const;
  void dispatch(STPMessage *message);
  void dispatchToAll(int32_t count, const STPListenerKey &key, STPMessage *message, bool sole);
  bool hasPendingWork() const;
  bool hasDeferred() const { return !_deferred.empty(); }
  bool wantsRead() const;
  STPMessage *takeReply(int32_t serial);
  bool deliverUnsolicited(int32_t local_rn, int32_t remote_rn, int32_t type);
  int32_t replyCount() const { return _replies.count(); }
  int32_t unsolicitedCount() const { return _unsolicited.count(); }
  int32_t deferredCount() const { return _deferred.count(); }

  // Waits; a null retry handler means no limit.
  STPMessage *awaitResponse(int32_t serial, RetryHandler *retry, RetryCondition *condition, STPStatus *status);
  void awaitSync(int32_t local_rn, int32_t remote_rn, RetryHandler *retry, STPStatus *status);
  void serviceOnce(int ms, STPStatus *status);
  static void serviceFirst(int ms, UTSplaySet<void *> *transports, STPStatus *status);

  // Transport sync packets.
  void sendSync(int32_t local_rn, int32_t remote_rn);
  void recordSync(const STPMessage *message);
  bool takeSync(int32_t first, int32_t second);

 private:
  ~STPTransport();

  bool appendPacket(const void *bytes, int32_t size, int32_t room);
  void growOutput(int32_t room);
  void growInput(int64_t capacity);
  void readSharedBuffer();
  void readSocket();
  void frameOne(bool *stop);
  void consumeInput(int32_t room);
  void shrinkDrainedInput();
  void offerDeferred();
  void fail(int32_t code, const char *text);
  void notifyHost();
  void unlinkForwarding();
  void releaseUnblocked();
  void waitStep(RetryHandler *retry);

  bool _destroying;
  int32_t _refCount;
  STPStatus _status;
  int32_t _serial;
  bool _listening;
  int _listenSocket;
  bool _clientPending;
  bool _connected;
  int _socket;
  bool _closeWithoutShutdown;
  char _peerAddress[1024];
  char _peerName[1024];
  char _localAddress[1024];
  bool _lastValid;
  int32_t _lastType;
  int32_t _lastId;

  // Output: the four words a host reads, in this order.
  int32_t _outStart;
  int32_t _outLength;
  int32_t _outCapacity;
  char *_outBytes;
  int32_t _outInitial;

  int32_t _inStart;
  int32_t _inLength;
  int32_t _inInitial;
  int32_t _inCapacity;
  char *_inBytes;
  bool _inputIncomplete;

  UTList<STPMessage *> _replies;
  UTList<STPMessage *> _unsolicited;
  UTList<STPMessage *> _deferred;
  STPAwaitedSerials _awaited;
  UTList<STPRoutePair> _syncs;
  UTList<STPListenerEntry> _listeners;
  int32_t _replyListeners = 0;  // entries of _listeners under the reply type
  STPForwardingRouter *_router;

  bool _sharedBuffers;
  int32_t *_hostReadOffset;
  int32_t *_hostLength;
  int32_t *_hostCapacity;
  char **_hostBuffer;
  STPHostCallback _hostNotify;
  int32_t _hostNotifyArgument;

  UTSplaySet<void *> _forwarding_blocked_by_set;
  UTSplaySet<void *> _forwarding_blocking_set;

  int32_t _id;

  // Messages given back for reuse; see recycleMessage.
  static constexpr int32_t kSpareMessages = 4;
  STPMessage *_spares[kSpareMessages] = {};
  int32_t _spareCount = 0;
  STPMessage *takeSpare() { return _spareCount ? _spares[--_spareCount] : nullptr; }
  static void deleteMessage(STPMessage *message);
  void destroy();
};

inline const STPTransactionContext *STPTransport::currentTransaction() {
  return stp_context_state.top ? stp_context_state.top : &stp_context_state.base;
}

// With an empty stack a new request opens a transaction of its own: the
// fresh counter moves on, skipping 0, which stands for none.
inline const STPTransactionContext *STPTransport::transactionForNewRequest() {
  STPContextState &s = stp_context_state;
  if (s.top) return s.top;
  if (++s.fresh_counter == 0) s.fresh_counter = 1;
  s.base.counter = s.fresh_counter;
  return &s.base;
}

inline void STPTransport::pushTransaction(int32_t transaction_id, int32_t depth, uint32_t flags) {
  STPContextState &s = stp_context_state;
  STPTransactionContext *c = s.free_list;
  if (c) {
    s.free_list = c->next;
  } else {
    c = stp_new_context();
  }
  uint32_t id = static_cast<uint32_t>(transaction_id);
  c->origin = static_cast<uint16_t>(id >> 16);
  c->counter = static_cast<uint16_t>(id & 0xFFFF);
  c->depth = static_cast<uint16_t>(depth);
  c->flags = flags;
  c->next = s.top;
  s.top = c;
}

inline void STPTransport::popTransaction() {
  STPContextState &s = stp_context_state;
  STPTransactionContext *c = s.top;
  if (!c) return;
  s.top = c->next;
  c->next = s.free_list;
  s.free_list = c;
  if (!s.top) s.base.counter = 0;
}

inline bool STPTransport::inTransaction() { return stp_context_state.top != nullptr; }

inline int32_t STPTransport::getMessageDepth() { return stp_context_state.message_depth; }

inline void STPTransport::incrementMessageDepth() {
  int32_t &depth = stp_context_state.message_depth;
  if (depth < 0) stp_fatal_increment_depth(depth);
  ++depth;
}

inline void STPTransport::decrementMessageDepth() {
  int32_t &depth = stp_context_state.message_depth;
  if (--depth < 0) stp_fatal_decrement_depth(depth);
}

inline int32_t STPTransport::getSendLoopCount() { return stp_context_state.send_loop_count; }
inline int32_t STPTransport::getAwaitCount() { return stp_context_state.await_count; }
