// STPSpecClass: one endpoint of a message group on an STP transport. It owns
// the group's message tables, turns every received packet into a call of the
// right handler (building the reply first and sending it afterwards), admits
// or refuses the generated senders' sends, negotiates message ids and field
// tags with its peer, and keeps the send and receive logs. The generated
// message groups derive from it.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/eventloop/ut_retryhandler.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_status.h"
#include "shared/stp_transport/stp_transport.h"

class STPRetryHandler;
class STPSpecClass;
struct STPExtraIndex;

// One row of a message table. In the receive table the id is the row's own
// index; in the send table it is the peer's id for that name, learnt at
// negotiation (-1 when the peer does not receive the message).
struct STPMessageSpec {
  const char *name;
  const char *format;  // descriptive field list, sent to a peer that asks
  int32_t id;
  uint32_t flags;
};

// Ids of the control messages (type 12).
enum STPControlId : int32_t {
  CTL_MID_NEGOTIATE = 1,
  CTL_MID_INTERFACE = 2,
  CTL_MID_SYNC = 3,
};

// Control ids below this are delivered immediately, the others nested-only.
constexpr int32_t STP_CONTROL_IMMEDIATE_LIMIT = 9;

// Bit 0 of the negotiation flags: send messages missing from this side's
// list anyway, with id -1, to be resolved by the name in the body.
constexpr uint32_t STP_NEGOTIATE_SEND_UNKNOWN = 0x1;

// The transport listener of an endpoint; registered for the control,
// command, ASCII and binary packets of the endpoint's route pair, and
// unregistered when destroyed.
class STPSpecClass_HandleMessages : public ResponseListener {
 public:
  explicit STPSpecClass_HandleMessages(STPSpecClass *spec);
  ~STPSpecClass_HandleMessages() override;
  STPSpecClass_HandleMessages(const STPSpecClass_HandleMessages &) = delete;
  STPSpecClass_HandleMessages &operator=(const STPSpecClass_HandleMessages &) = delete;

  bool handleMessage(STPMessage *message, bool sole) override;
  const char *getName() override;
  const char *getMessageName(STPMessage *message) override;

 private:
  STPSpecClass *_spec;       // no reference held
  STPTransport *_transport;  // the one registered with
};

// A veto for the waits of a generated sender: stops them once the virtual
// connection is down. Holds a reference on its endpoint.
class STP_RetryCondition : public RetryCondition {
 public:
  explicit STP_RetryCondition(STPSpecClass *spec);
  ~STP_RetryCondition() override;
  STP_RetryCondition(const STP_RetryCondition &) = delete;
  STP_RetryCondition &operator=(const STP_RetryCondition &) = delete;

  bool canRetry() override;

 private:
  STPSpecClass *_spec;
};

class STPSpecClass : public STPLogOriginator {
 public:
  STPSpecClass();
  STPSpecClass(const STPSpecClass &) = delete;
  STPSpecClass &operator=(const STPSpecClass &) = delete;

  // Virtual operations, in the order generated groups rely on. Destroyed
  // through release(); destroying one that is still referenced is fatal.
  ~STPSpecClass() override;
  // Takes ownership; the handler stays across later setTransport calls.
  virtual void setRetryHandler(RetryHandler *handler);
  virtual RetryHandler *getRetryHandler();
  // Called once when markConnectionDown takes the virtual connection down.
  virtual void connectionDown() {}
  virtual int32_t getDefaultLocalRN() = 0;
  virtual int32_t getDefaultRemoteRN() = 0;
  virtual void beginHandling() {}
  virtual void endHandling() {}
  virtual void handleAsciiMessage(STPMessage *message, STPMessage *reply, int32_t id);
  virtual void handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t id);
  virtual uint8_t handleCommandMessage(STPMessage *message, STPMessage *reply, int32_t id, int32_t action);

  // Set-up. RNs of 0 take the subclass defaults.
  void setTransport(STPTransport *transport, int32_t local_rn, int32_t remote_rn, uint32_t trace_id);
  void setLog(STPLog *log);
  void setSendLog(STPLog *log);
  void setReceiveLog(STPLog *log);
  void setLogsGrowable(bool growable);
  STPLog *getSendLog() const { return _sendLog; }
  STPLog *getReceiveLog() const { return _receiveLog; }

  // Queries and references.
  STPTransport *getTransport() const { return _transport; }
  int32_t getLocalRN() const { return _localRN; }
  int32_t getRemoteRN() const { return _remoteRN; }
  uint32_t getPendingOps() const { return _pendingOps; }
  bool isNegotiated() const { return _negotiated; }
  // For an endpoint that is to meet a new peer: that peer's negotiation is
  // awaited anew, and nothing is sent before it has come.
  void forgetNegotiation() { _negotiated = false; }
  bool isInterfaceReceived() const { return _interfaceReceived; }
  bool isSyncPending() const { return _syncPending; }
  const char *getGroupName() const { return _groupName; }
  const char *getRole() const { return _role; }
  const char *getVStamp() const { return _vstamp; }
  uint32_t getFlags() const { return _flags; }
  const char *getDisplayName() const override { return _displayName; }
  int32_t getReceivedCount() const { return _recvCount; }
  int32_t getNumRefs() const { return _refCount; }
  uint32_t getTraceId() const { return _traceId; }
  // A served endpoint traces under the id of the process that asked for it.
  void setTraceId(uint32_t trace_id) { _traceId = trace_id; }
  int32_t getDelayedCount() const { return _delayedCount; }
  void addRef();
  void release();

  // The peer, as its negotiation described it.
  const char *getPeerName() const { return _peerName; }
  const char *getPeerVStamp() const { return _peerVStamp; }
  uint32_t getPeerFlags() const { return _peerFlags; }

  // Tables.
  const STPMessageSpec *getReceiveTable() const { return _recvTable; }
  int32_t getSendCount() const { return _sendCount; }
  const STPMessageSpec *getSendSpec(int32_t index) const {
    return index >= 0 && index < _sendCount ? &_sendTable[index] : nullptr;
  }
  int32_t getExtraCount() const { return _extraCount; }
  const STPMessageSpec *getExtraSpec(int32_t index) const;
  int32_t getTagCount() const { return _tagCount; }
  // For each local tag, the peer's tag number or -1.
  const int32_t *getTagMap() const { return _tagMap; }
  int32_t mapTag(int32_t local_tag) const;
  // Scope labels "%s[%d,%d]::msg_%s" and "%s[%d,%d]::send_%s"; null out of range.
  const char *getReceiveStatName(int32_t index) const {
    return index >= 0 && index < _recvCount ? _recvStatNames[index] : nullptr;
  }
  const char *getSendStatName(int32_t index) const {
    return index >= 0 && index < _sendCount ? _sendStatNames[index] : nullptr;
  }

  // Virtual connection.
  void markConnectionDown();
  bool isConnectionDown() const { return !_sendSideUp && !_receiveSideUp; }
  bool isSendSideDown() const { return !_sendSideUp; }
  bool isReceiveSideDown() const { return !_receiveSideUp; }
  void markSendSideDown() { _sendSideUp = false; }
  void markReceiveSideDown() { _receiveSideUp = false; }

  // Name lookups. Received names of ids outside the table are empty.
  const char *getReceivedName(int32_t id) const;
  int32_t findReceivedIdByName(const char *text, int32_t length) const;
  int32_t findReceivedIdByName(const char *name) const;
  const STPMessageSpec *findSentSpecByName(const char *name) const;
  const STPMessageSpec *findSentSpecByName(const char *text, int32_t length) const;

  // Dispatch of one received packet; false when it must wait.
  bool dispatchMessage(STPMessage *message, int32_t type, int32_t id);

  // Send admission around every generated send. *retry, when given and null,
  // is filled with the current retry handler.
  bool preSend(const STPMessageSpec *row, bool expects_reply, RetryHandler **retry, RetryCondition *condition,
               STPStatus *status);
  bool postSend(const STPMessageSpec *row, bool expects_reply, RetryHandler *retry, RetryCondition *condition,
                int32_t serial);
  // Whether a send of this row is written to the send log: there is one,
  // the row is not kept out of it, and the text would reach someone.
  bool isSendLogged(const STPMessageSpec *row) const {
    return _sendLog && !(row->flags & STP_FLAG_NOT_LOGGED) && _sendLog->isHeard();
  }
  void traceTraffic(bool sending) { gen_log_flag(_traceId, sending ? 0 : 1); }
  void raisePendingOps() { ++_pendingOps; }
  void lowerPendingOps() {
    if (_pendingOps > 0) --_pendingOps;
  }

  // Window helpers of the platform; nothing here shows a window.
  void raiseWindow();
  void allowAnyForegroundWindow();

  // Negotiation and the other control messages.
  void sendNegotiate(bool wait, RetryHandler *retry, STPStatus *status);
  void awaitTags(RetryHandler *retry, STPStatus *status);
  void negotiate(RetryHandler *retry, STPStatus *status);
  void negotiateLocal(RetryHandler *retry);
  void setIdentityMaps();
  void processNegotiate(STPMessage *message);
  void answerInterface(STPMessage *message, STPMessage *reply);
  void requestInterface(RetryHandler *retry, STPStatus *status);
  void synchronize(RetryHandler *retry, STPStatus *status);
  void recordSync();
  // Writes this side's negotiation body (exposed so that its text can be
  // compared exactly).
  void writeNegotiateBody(STPMessage *message) const;

 protected:
  // For the constructors of the generated groups.
  void setGroup(const char *group_name, const char *role, const char *vstamp, uint32_t flags);
  // The static receive rows, sorted by name, ids their own index.
  void setReceiveTable(const STPMessageSpec *rows, int32_t count);
  // A private copy of the static send rows, sorted by name.
  void setSendTable(const STPMessageSpec *rows, int32_t count);
  // The sorted field names of a binary group; every map entry starts at -1.
  void setTags(const char *const *names, int32_t count);
  void installRetryHandler(RetryHandler *handler);

 private:
  void rebuildStatNames();
  void fileNote(const char *fmt, ...);
  void finishDelayed(STPMessage *message, const char *row_name);
  void handleControl(STPMessage *message, STPMessage *reply, int32_t id);
  void setSendFormat(int32_t row, const char *fmt, int32_t length);
  void appendExtra(const char *name, int32_t length, int32_t id, uint32_t flags, STPExtraIndex *index);
  void readPeerTags(STPMessage *message);
  void readPeerMessages(STPMessage *message);
  bool waitUntil(bool (*done)(const STPSpecClass *), RetryHandler *retry, STPStatus *status);
  const char *logGroupName() const;

  char *_displayName;
  bool _negotiated;
  bool _interfaceReceived;
  bool _syncPending;
  STPTransport *_transport;
  int32_t _localRN;
  int32_t _remoteRN;
  STPLog *_sendLog;
  STPLog *_receiveLog;
  uint32_t _pendingOps;
  int32_t _refCount;
  bool _destroying;
  bool _retryHandlerSetOutside;
  RetryHandler *_retryHandler;
  STPLog *_defaultLog;
  uint32_t _traceId;
  const char *_groupName;
  const char *_role;
  const char *_vstamp;
  int32_t _tagCount;
  const char *const *_tagNames;
  uint32_t _flags;
  int32_t _recvCount;
  const STPMessageSpec *_recvTable;
  char **_recvStatNames;
  char *_peerName;
  char *_peerVStamp;
  uint32_t _peerFlags;
  int32_t *_tagMap;
  int32_t _sendCount;
  STPMessageSpec *_sendTable;
  char **_sendStatNames;
  char **_sendFormatCopies;  // the peer's formats of send rows, or null
  int32_t _extraCount;
  int32_t _extraCapacity;
  STPMessageSpec *_extraTable;
  bool _sendSideUp;
  bool _receiveSideUp;
  int32_t _delayedCount;
  STPSpecClass_HandleMessages *_listener;
};

// The row that synchronize hands to the send checks: neither logged nor
// dependent on the receive side.
extern const STPMessageSpec stp_synchronize_spec;
