/*
 * Runs the receive path, the send checks, the set-up and the lifetime of an endpoint. A derived
 * group calls setGroup and then fills its tables; setTransport afterwards registers a listener
 * whose handleMessage feeds packets into dispatchMessage. That method resolves the id, asks the
 * transport whether the message may be delivered now, runs the handler and sends the reply.
 * Outgoing messages are bracketed by preSend, which admits or refuses them, and postSend, which
 * undoes what an admission set up. Both directions share the pending-operation count and the two
 * side flags, and a reference count decides when the object deletes itself.
 */
#include "shared/stp_transport/stp_specclass.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/platform/plat_window.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_retryhandler.h"
#include "shared/stp_transport/stp_specclass_texts.h"

namespace text = stp_specclass_text;

#define SPEC_ASSERT(cond, expr_text)                           \
  do {                                                         \
    if (!(cond)) gen_assert(0, expr_text, __FILE__, __LINE__, 0); \
  } while (0)

namespace {

// The packet types an endpoint registers for.
constexpr int32_t kHandledTypes[] = {STP_TYPE_CONTROL, STP_TYPE_COMMAND, STP_TYPE_ASCII, STP_TYPE_BINARY};

// Row flags that a received message takes over before its delivery check.
constexpr uint32_t kDeliveryClassFlags = STP_FLAG_NESTED_ONLY | STP_FLAG_IMMEDIATE;

// Failures counted by allowAnyForegroundWindow.
int32_t g_allow_foreground_failures = 0;

// The count must be the one the array was built with, so the table setters call this before they
// store a new count.
void free_names(char **names, int32_t count) {
  if (!names) return;
  for (int32_t i = 0; i < count; ++i) gen_free_hook(names[i]);
  gen_free_hook(names);
}

char **new_names(int32_t count) {
  return count > 0 ? static_cast<char **>(gen_alloc_hook(size_t(count), sizeof(char *))) : nullptr;
}

// Whether text[0..length) is exactly name.
bool name_equals(const char *name, const char *text, int32_t length) {
  // The text need not end at length, so the name's own terminator settles the match: with text
  // "openAll" and length 4, the name "open" matches, while "openAll" fails because its fifth
  // character is not the terminator.
  return name && std::strncmp(name, text, size_t(length)) == 0 && name[length] == '\0';
}

}  // namespace

// The id is a fixed control id and not -1, so preSend never refuses this row as unsupported by the
// peer. A completed negotiation is still required.
const STPMessageSpec stp_synchronize_spec = {"__synchronize", "", CTL_MID_SYNC, STP_FLAG_ONE_WAY | STP_FLAG_NOT_LOGGED};

// ---------------------------------------------------------------------------
// Listener and retry condition.

STPSpecClass_HandleMessages::STPSpecClass_HandleMessages(STPSpecClass *spec)
    : _spec(spec), _transport(spec->getTransport()) {
  if (!_transport) return;
  for (int32_t type : kHandledTypes)
    _transport->addResponseListener(spec->getRemoteRN(), spec->getLocalRN(), this, type);
}

// Unregisters from the transport pointer saved at construction. No reference is held on it, so the
// endpoint has to delete its listener before it releases the transport.
STPSpecClass_HandleMessages::~STPSpecClass_HandleMessages() {
  if (_transport) _transport->removeResponseListener(this);
}

bool STPSpecClass_HandleMessages::handleMessage(STPMessage *message, bool) {
  return _spec->dispatchMessage(message, message->getType(), message->getMessageId());
}

const char *STPSpecClass_HandleMessages::getName() { return _spec->getGroupName(); }

// Only ASCII and binary ids are looked up as receive rows. A control id is numbered separately: a
// sync message has id 3 and would otherwise be given the name of receive row 3.
const char *STPSpecClass_HandleMessages::getMessageName(STPMessage *message) {
  int32_t type = message->getType();
  if (type != STP_TYPE_ASCII && type != STP_TYPE_BINARY) return nullptr;
  return _spec->getReceivedName(message->getMessageId());
}

// The reference keeps the endpoint alive for as long as a wait may still ask canRetry.
STP_RetryCondition::STP_RetryCondition(STPSpecClass *spec) : _spec(spec) {
  if (_spec) _spec->addRef();
}

STP_RetryCondition::~STP_RetryCondition() {
  if (_spec) _spec->release();
}

// Waiting goes on while at least one side is up, since isConnectionDown needs both down. A
// condition without an endpoint refuses every retry.
bool STP_RetryCondition::canRetry() { return _spec && !_spec->isConnectionDown(); }

// ---------------------------------------------------------------------------
// Construction and set-up.

STPSpecClass::STPSpecClass()
    : _displayName(nullptr),
      _negotiated(false),
      _interfaceReceived(false),
      _syncPending(false),
      _transport(nullptr),
      _localRN(0),
      _remoteRN(0),
      _sendLog(nullptr),
      _receiveLog(nullptr),
      _pendingOps(0),
      _refCount(1),
      _destroying(false),
      _retryHandlerSetOutside(false),
      _retryHandler(new STPRetryHandler()),
      _defaultLog(new STPLog()),
      _traceId(0),
      _groupName(nullptr),
      _role(""),
      _vstamp(""),
      _tagCount(0),
      _tagNames(nullptr),
      _flags(0),
      _recvCount(0),
      _recvTable(nullptr),
      _recvStatNames(nullptr),
      _peerName(nullptr),
      _peerVStamp(nullptr),
      _peerFlags(0),
      _tagMap(nullptr),
      _sendCount(0),
      _sendTable(nullptr),
      _sendStatNames(nullptr),
      _sendFormatCopies(nullptr),
      _extraCount(0),
      _extraCapacity(0),
      _extraTable(nullptr),
      _sendSideUp(true),
      _receiveSideUp(true),
      _delayedCount(0),
      _listener(nullptr) {
  // Stands in as the name until setTransport knows the route numbers.
  _displayName = gen_asprintf(text::kUninitializedName, static_cast<unsigned long long>(uintptr_t(this)));
  _sendLog = _receiveLog = _defaultLog;
}

// Reached through release, which has already set the count to 0. The listener goes before the
// transport reference because its destructor still calls the transport.
STPSpecClass::~STPSpecClass() {
  SPEC_ASSERT(_refCount == 0, "refCount == 0");
  delete _retryHandler;
  if (_transport) {
    delete _listener;
    _transport->release();
  }
  gen_free_hook(_peerName);
  gen_free_hook(_peerVStamp);
  gen_free_hook(_tagMap);
  gen_free_hook(_sendTable);
  free_names(_sendFormatCopies, _sendCount);
  // The name and format of an extra row are heap copies owned by this table, hence the casts that
  // let them be freed.
  for (int32_t i = 0; i < _extraCount; ++i) {
    gen_free_hook(const_cast<char *>(_extraTable[i].name));
    gen_free_hook(const_cast<char *>(_extraTable[i].format));
  }
  gen_free_hook(_extraTable);
  delete _defaultLog;
  gen_free_hook(_displayName);
  free_names(_recvStatNames, _recvCount);
  free_names(_sendStatNames, _sendCount);
}

// Keeps the pointers without copying, so the strings must outlive the endpoint. Call it before the
// table setters, which build their first labels from the group name.
void STPSpecClass::setGroup(const char *group_name, const char *role, const char *vstamp, uint32_t flags) {
  _groupName = group_name;
  _role = role ? role : "";
  _vstamp = vstamp ? vstamp : "";
  _flags = flags;
}

// The rows are borrowed, not copied, and must outlive the endpoint. A null table or a count of 0
// or less leaves an empty table.
void STPSpecClass::setReceiveTable(const STPMessageSpec *rows, int32_t count) {
  free_names(_recvStatNames, _recvCount);
  _recvTable = rows;
  _recvCount = rows && count > 0 ? count : 0;
  _recvStatNames = new_names(_recvCount);
  for (int32_t i = 0; i < _recvCount; ++i)
    _recvStatNames[i] = gen_asprintf("%s%s%s", _groupName ? _groupName : "", text::kInitialReceiveStat, rows[i].name);
}

void STPSpecClass::setSendTable(const STPMessageSpec *rows, int32_t count) {
  // Both arrays are sized by the old _sendCount, so they are freed before it changes.
  free_names(_sendStatNames, _sendCount);
  free_names(_sendFormatCopies, _sendCount);
  _sendFormatCopies = nullptr;
  gen_free_hook(_sendTable);
  _sendCount = rows && count > 0 ? count : 0;
  // The rows are copied because each endpoint stores its own peer's ids in them. The copy is
  // shallow: name and format still point at the caller's strings.
  _sendTable = _sendCount ? static_cast<STPMessageSpec *>(gen_memdup(rows, sizeof(STPMessageSpec) * size_t(_sendCount)))
                          : nullptr;
  _sendStatNames = new_names(_sendCount);
  for (int32_t i = 0; i < _sendCount; ++i)
    _sendStatNames[i] = gen_asprintf("%s%s%s", _groupName ? _groupName : "", text::kInitialSendStat, rows[i].name);
}

void STPSpecClass::setTags(const char *const *names, int32_t count) {
  gen_free_hook(_tagMap);
  _tagNames = names;
  _tagCount = names && count > 0 ? count : 0;
  _tagMap = _tagCount ? static_cast<int32_t *>(gen_alloc_hook(size_t(_tagCount), sizeof(int32_t))) : nullptr;
  for (int32_t i = 0; i < _tagCount; ++i) _tagMap[i] = -1;
}

// Must not run from the base constructor, since the default route numbers come from pure virtual
// methods. A null transport detaches the endpoint and leaves it without a listener.
void STPSpecClass::setTransport(STPTransport *transport, int32_t local_rn, int32_t remote_rn, uint32_t trace_id) {
  // The new reference is taken before the old one is dropped, so that setting the same transport
  // again cannot release its last reference in between.
  if (transport) transport->addRef();
  if (_transport) {
    delete _listener;
    _listener = nullptr;
    _transport->release();
  }
  _transport = transport;
  _localRN = local_rn ? local_rn : getDefaultLocalRN();
  _remoteRN = remote_rn ? remote_rn : getDefaultRemoteRN();
  _traceId = trace_id;
  // Created only after the transport and both route numbers are stored, because the listener's
  // constructor reads them from this object to register.
  if (_transport) _listener = new STPSpecClass_HandleMessages(this);
  gen_free_hook(_displayName);
  _displayName =
      gen_asprintf(text::kEndpointName, _groupName ? _groupName : text::kUnknownGroupName, _localRN, _remoteRN);
  rebuildStatNames();
  installRetryHandler(new STPRetryHandler(_transport));
}

void STPSpecClass::rebuildStatNames() {
  const char *group = _groupName ? _groupName : text::kUnknownGroupName;
  for (int32_t i = 0; i < _recvCount; ++i) {
    gen_free_hook(_recvStatNames[i]);
    _recvStatNames[i] = gen_asprintf(text::kReceiveStatName, group, _localRN, _remoteRN, _recvTable[i].name);
  }
  for (int32_t i = 0; i < _sendCount; ++i) {
    gen_free_hook(_sendStatNames[i]);
    _sendStatNames[i] = gen_asprintf(text::kSendStatName, group, _localRN, _remoteRN, _sendTable[i].name);
  }
}

// Takes ownership in either case: once a handler was set through setRetryHandler, the one offered
// here is deleted and the outside one stays.
void STPSpecClass::installRetryHandler(RetryHandler *rt) {
  SPEC_ASSERT(rt != nullptr, "rt != NULL");
  if (_retryHandlerSetOutside) {
    delete rt;
    return;
  }
  delete _retryHandler;
  _retryHandler = rt;
}

void STPSpecClass::setRetryHandler(RetryHandler *rt) {
  SPEC_ASSERT(rt != nullptr, "rt != NULL");
  // Setting the current handler again must not delete it, but still marks it as set from outside.
  if (rt != _retryHandler) delete _retryHandler;
  _retryHandler = rt;
  _retryHandlerSetOutside = true;
}

RetryHandler *STPSpecClass::getRetryHandler() { return _retryHandler; }

// Null brings back the endpoint's own log. Logs passed in are not owned; the destructor deletes
// only the default one.
void STPSpecClass::setLog(STPLog *log) { _sendLog = _receiveLog = log ? log : _defaultLog; }

// Unlike setLog, null here switches send logging off, because isSendLogged tests the pointer.
void STPSpecClass::setSendLog(STPLog *log) { _sendLog = log; }

void STPSpecClass::setReceiveLog(STPLog *log) { _receiveLog = log; }

void STPSpecClass::setLogsGrowable(bool growable) {
  if (_sendLog) _sendLog->setGrowable(growable);
  if (_receiveLog) _receiveLog->setGrowable(growable);
}

// ---------------------------------------------------------------------------
// References, connection state, lookups.

void STPSpecClass::addRef() {
  if (!_destroying) ++_refCount;
}

void STPSpecClass::release() {
  // While the destructor runs, addRef and release do nothing, so a reference taken and dropped
  // during clean-up cannot start a second delete.
  if (_destroying) return;
  if (--_refCount <= 0) {
    _refCount = 0;
    _destroying = true;
    delete this;
  }
}

// The flags fall before the callback, so a nested call from connectionDown returns at once. If
// both sides were already marked down one by one, the callback is not made.
void STPSpecClass::markConnectionDown() {
  if (!_sendSideUp && !_receiveSideUp) return;
  _sendSideUp = _receiveSideUp = false;
  connectionDown();
}

const STPMessageSpec *STPSpecClass::getExtraSpec(int32_t index) const {
  return index >= 0 && index < _extraCount ? &_extraTable[index] : nullptr;
}

int32_t STPSpecClass::mapTag(int32_t local_tag) const {
  return local_tag >= 0 && local_tag < _tagCount ? _tagMap[local_tag] : -1;
}

const char *STPSpecClass::getReceivedName(int32_t id) const {
  return id >= 0 && id < _recvCount ? _recvTable[id].name : "";
}

int32_t STPSpecClass::findReceivedIdByName(const char *name, int32_t length) const {
  if (!name || length <= 0) return -1;
  for (int32_t i = 0; i < _recvCount; ++i)
    if (name_equals(_recvTable[i].name, name, length)) return i;
  return -1;
}

int32_t STPSpecClass::findReceivedIdByName(const char *name) const {
  if (!name || !*name) return -1;
  return findReceivedIdByName(name, int32_t(std::strlen(name)));
}

// Searches the group's own rows first, then the extra ones. The result points into a table of this
// object, so it must not be kept across setSendTable, which frees the send rows.
const STPMessageSpec *STPSpecClass::findSentSpecByName(const char *name, int32_t length) const {
  if (!name || length < 0) return nullptr;
  for (int32_t i = 0; i < _sendCount; ++i)
    if (name_equals(_sendTable[i].name, name, length)) return &_sendTable[i];
  for (int32_t i = 0; i < _extraCount; ++i)
    if (name_equals(_extraTable[i].name, name, length)) return &_extraTable[i];
  return nullptr;
}

const STPMessageSpec *STPSpecClass::findSentSpecByName(const char *name) const {
  if (!name) return nullptr;
  return findSentSpecByName(name, int32_t(std::strlen(name)));
}

const char *STPSpecClass::logGroupName() const { return _groupName ? _groupName : text::kNullGroupName; }

// ---------------------------------------------------------------------------
// Handlers of the base: a group that receives such messages overrides them.

void STPSpecClass::handleAsciiMessage(STPMessage *, STPMessage *, int32_t) { gen_warning(text::kUnexpectedAscii); }

void STPSpecClass::handleBinaryMessage(STPMessage *, STPMessage *, int32_t) { gen_warning(text::kUnexpectedBinary); }

uint8_t STPSpecClass::handleCommandMessage(STPMessage *, STPMessage *, int32_t, int32_t) {
  gen_warning(text::kUnexpectedCommand);
  return 0;
}

// ---------------------------------------------------------------------------
// Dispatch.

void STPSpecClass::fileNote(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gen_log_vprintf(_displayName, fmt, args);
  va_end(args);
}

// The reference taken here keeps the endpoint alive if a handler drops the owner's. An id of -1 on
// a command or ASCII message means that the name in the body has to be looked up.
bool STPSpecClass::dispatchMessage(STPMessage *message, int32_t type, int32_t id) {
  addRef();
  bool name_peeked = false;
  if (id == -1 && (type == STP_TYPE_COMMAND || type == STP_TYPE_ASCII)) {
    name_peeked = true;
    int32_t length = 0;
    const char *name = message->peekAsciiName(&length);
    id = findReceivedIdByName(name, length);
    // Stored in the message so that a delayed one comes back with its id resolved. The lookup is
    // then skipped, and the command case below has to peek at the name itself.
    message->_messageId = id;
  }

  // Ids are peer input: only an id inside the receive table names a row.
  const STPMessageSpec *row = nullptr;
  if (type == STP_TYPE_CONTROL) {
    // Sync, with id 3, becomes immediate; an id of 9 or more becomes nested-only.
    message->addFlags(id < STP_CONTROL_IMMEDIATE_LIMIT ? STP_FLAG_IMMEDIATE : STP_FLAG_NESTED_ONLY);
  } else if (id >= 0 && id < _recvCount) {
    row = &_recvTable[id];
    message->addFlags(row->flags & kDeliveryClassFlags);
  }
  const char *row_name = row ? row->name : text::kNoRowName;

  if (_transport && !_transport->mayDeliverNow(message)) {
    fileNote(text::kNoteDelaying, row_name, message->getSerial(), message->getTransactionId());
    // A message is counted once however often it is turned away, so that
    // its one delivery brings the count back down.
    if (!message->isDelayed()) {
      message->setDelayed(true);
      // The first delayed message takes one extra reference on behalf of all of them. With two
      // waiting, the count is 2 but the hold is still one, and finishDelayed drops it when the
      // count is back at 0.
      if (++_delayedCount == 1) addRef();
    }
    release();
    return false;
  }
  // A receive side that is down is only noted; the message is still handled.
  if (!_receiveSideUp) fileNote(text::kNoteReceivingDown, row_name, message->getSerial(), message->getTransactionId());

  STPTransport *transport = _transport;
  // The depth and the transaction are undone after the reply is sent, so a return added in between
  // would leave them unbalanced.
  STPTransport::incrementMessageDepth();
  STPTransport::pushTransaction(message->getTransactionId(), message->getDepth(), message->getFlags());
  // Stays null unless the message asks for a reply and there is a transport, so handlers must
  // accept a null reply.
  STPMessage *reply = nullptr;
  if ((message->getFlags() & STP_FLAG_WANTS_REPLY) && transport)
    reply = transport->newReply(_localRN, _remoteRN, message->getSerial(), 0);
  if (row && (row->flags & STP_FLAG_RAISE_WINDOW)) raiseWindow();

  ++_pendingOps;
  switch (type) {
    case STP_TYPE_CONTROL:
      handleControl(message, reply, id);
      break;
    case STP_TYPE_COMMAND: {
      // The action follows the name word at the start of the body; peeking
      // at the name moves the field lookup behind it without moving the
      // cursor, so the handler can still read the name itself.
      if (!name_peeked) {
        int32_t length = 0;
        message->peekAsciiName(&length);
      }
      int32_t action = message->getAsciiInt32(text::kFieldAction);
      beginHandling();
      uint8_t result = handleCommandMessage(message, reply, id, action);
      endHandling();
      // The handler's result follows whatever fields the handler itself wrote into the reply.
      if (reply) reply->putAsciiHex32(text::kFieldRet, result);
      break;
    }
    case STP_TYPE_ASCII:
      beginHandling();
      traceTraffic(false);
      handleAsciiMessage(message, reply, id);
      endHandling();
      break;
    case STP_TYPE_BINARY:
      beginHandling();
      traceTraffic(false);
      handleBinaryMessage(message, reply, id);
      endHandling();
      break;
    default:
      gen_warning(text::kUnknownType);
      break;
  }
  lowerPendingOps();

  if (reply) {
    // With the send side down the reply is not sent, but it is still recycled or deleted below.
    if (_sendSideUp && transport) {
      traceTraffic(true);
      transport->trySend(reply, 2, nullptr);
    }
    // The handler may have let go of the transport; only one still held
    // takes the reply back.
    if (transport && transport == _transport)
      transport->recycleMessage(reply);
    else
      delete reply;
  }
  STPTransport::popTransaction();
  STPTransport::decrementMessageDepth();
  // Must precede the release below, as it may drop the delay hold while the dispatch's own
  // reference keeps the object valid. After that release no member may be touched.
  finishDelayed(message, row_name);
  release();
  return true;
}

void STPSpecClass::finishDelayed(STPMessage *message, const char *row_name) {
  if (_delayedCount <= 0 || !message->isDelayed()) return;
  message->setDelayed(false);
  fileNote(text::kNoteDelivered, row_name, message->getSerial(), message->getTransactionId());
  // With one owner left the count here is 3 (owner, hold, dispatch) and the endpoint survives; at
  // 2 both remaining references are about to go.
  if (--_delayedCount > 0) return;
  // Besides the hold of the first delay, only the dispatch's own reference
  // may remain for the hold's release to end the object.
  fileNote(_refCount <= 2 ? text::kNoteDestroying : text::kNoteAllDelivered);
  release();
}

// An unknown id is ignored without a warning, though a reply that was asked for still goes out
// from dispatchMessage.
void STPSpecClass::handleControl(STPMessage *message, STPMessage *reply, int32_t id) {
  switch (id) {
    case CTL_MID_NEGOTIATE:
      traceTraffic(false);
      processNegotiate(message);
      break;
    case CTL_MID_INTERFACE:
      traceTraffic(false);
      answerInterface(message, reply);
      break;
    case CTL_MID_SYNC:
      traceTraffic(false);
      recordSync();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Send admission.

bool STPSpecClass::preSend(const STPMessageSpec *row, bool expects_reply, RetryHandler **pRt, RetryCondition *condition,
                           STPStatus *status) {
  // The first failing check decides the status, and the null test has to come first because a
  // later one calls the transport. A row that wants a reply also needs the receive side up. A row
  // with id -1 passes only if the peer's flags have bit 0 set.
  int32_t code = STP_STATUS_OK;
  const char *refusal = nullptr;
  if (!_transport) {
    code = STP_STATUS_INVALID_CALL, refusal = text::kSendNullTransport;
  } else if (!_negotiated) {
    code = STP_STATUS_INVALID_CALL, refusal = text::kSendNotNegotiated;
  } else if (!_sendSideUp || ((row->flags & STP_FLAG_WANTS_REPLY) && !_receiveSideUp)) {
    code = STP_STATUS_CONNECTION_LOST, refusal = text::kSendVirtualDown;
  } else if (_transport->isDead()) {
    code = STP_STATUS_PEER_CLOSED, refusal = text::kSendPhysicalDown;
  } else if (row->id == -1 && !(_peerFlags & STP_NEGOTIATE_SEND_UNKNOWN)) {
    code = STP_STATUS_NOT_SUPPORTED, refusal = text::kSendUnsupported;
  }

  if (isSendLogged(row)) {
    _sendLog->logStart(this);
    if (refusal) {
      _sendLog->printf(text::kLogSendFailed, row->name, refusal);
      _sendLog->logEnd(this);
    } else {
      // On admission the log entry is left open after the colon; only the refusal above ends it
      // here.
      _sendLog->append(text::kLogSend);
      _sendLog->append(row->name);
      _sendLog->append(": ");
    }
  }
  if (refusal) {
    if (status) status->set(code, refusal);
    return false;
  }
  traceTraffic(true);
  if (pRt && !*pRt) {
    *pRt = getRetryHandler();
    SPEC_ASSERT(*pRt != nullptr, "*pRt != NULL");
  }
  // A condition is installed only for a send that expects a reply, and then pRt must be given.
  if (!expects_reply) return true;
  if (condition) {
    SPEC_ASSERT(pRt != nullptr && *pRt != nullptr, "(pRt != NULL) && (*pRt != NULL)");
    (*pRt)->installRetryCondition(condition);
  }
  // Balanced by postSend with the same expects_reply. After a refusal nothing was raised, so
  // calling postSend then would lower the count of another operation.
  ++_pendingOps;
  return true;
}

// Takes the handler and condition used in preSend, so that the condition is removed where it was
// installed. A serial of 0 means that the send failed.
bool STPSpecClass::postSend(const STPMessageSpec *row, bool expects_reply, RetryHandler *rt, RetryCondition *condition,
                            int32_t serial) {
  if (serial == 0 && isSendLogged(row)) {
    _sendLog->logStart(this);
    _sendLog->printf(text::kLogFailedToSend, row->name);
    _sendLog->logEnd(this);
  }
  if (expects_reply) {
    lowerPendingOps();
    if (condition && rt) rt->removeRetryCondition(condition);
  }
  return serial != 0;
}

void STPSpecClass::raiseWindow() { plat_raise_foreground_window(); }

void STPSpecClass::allowAnyForegroundWindow() {
  // A failure is only counted, for the whole process, and the caller is not told.
  if (!plat_allow_any_foreground_window()) ++g_allow_foreground_failures;
}
