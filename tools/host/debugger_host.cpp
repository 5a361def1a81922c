#include "host/debugger_host.h"

#include <algorithm>
#include <cstring>

namespace strhost {

namespace {

std::map<int32_t, DebuggerHost *> &registry() {
  static std::map<int32_t, DebuggerHost *> hosts;
  return hosts;
}

int32_t g_next_host_id = 1;

}  // namespace

DebuggerHost::DebuggerHost(ServiceLibrary &library, HostTarget &target, HostOptions options)
    : library_(library), target_(target), options_(std::move(options)), host_id_(g_next_host_id++) {
  registry()[host_id_] = this;
  for (const HostCall &call : kHostCalls)
    if (std::find(options_.unlisted.begin(), options_.unlisted.end(), call.name) == options_.unlisted.end())
      listed_.push_back(&call);
}

DebuggerHost::~DebuggerHost() {
  shutdown();
  registry().erase(host_id_);
}

DebuggerHost *DebuggerHost::byId(int32_t host_id) {
  auto it = registry().find(host_id);
  return it == registry().end() ? nullptr : it->second;
}

void DebuggerHost::notifyCallback(int32_t host_id) {
  DebuggerHost *host = byId(host_id);
  if (!host) return;
  ++host->notify_calls;
  if (host->options_.take_in_notify) host->takeOutput();
}

void DebuggerHost::driveCallback(int32_t host_id) {
  DebuggerHost *host = byId(host_id);
  if (!host) return;
  ++host->drive_calls;
  host->takeOutput();
}

int32_t DebuggerHost::initialize() {
  if (id_ > 0) return id_;
  std::vector<char> program(options_.program_name.begin(), options_.program_name.end());
  program.push_back('\0');
  id_ = library_.initializeService(options_.service_name.c_str(), &out_.read_offset, &out_.length, &out_.capacity,
                                   &out_.buffer, notifyCallback, host_id_, &lib_.read_offset, &lib_.length,
                                   &lib_.capacity, &lib_.buffer, &input_ready_, &input_ready_arg_, driveCallback,
                                   host_id_, program.data());
  if (id_ <= 0) id_ = -1;
  return id_;
}

bool DebuggerHost::negotiate() {
  if (id_ <= 0) return false;
  if (options_.negotiate_before) sendNegotiation();
  return library_.negotiate(id_) != 0;
}

void DebuggerHost::shutdown() {
  if (id_ <= 0) return;
  library_.shutdownService(id_);
  id_ = -1;
  lib_ = LibraryWords();
  input_ready_ = nullptr;
}

int32_t DebuggerHost::nextSerial() {
  // Serials are never 0; the first packet carries 2.
  if (++serial_ == 0) serial_ = 1;
  return serial_;
}

int32_t DebuggerHost::nextTransaction() {
  if (++transaction_ == 0) transaction_ = 1;
  return transaction_;
}

void DebuggerHost::send(STPMessage &message) {
  message.finalize(nextSerial());
  int32_t header = 0, body = 0;
  const uint8_t *bytes = message.getPacket(&header, &body);
  sendBytes(bytes, size_t(header) + size_t(body));
}

void DebuggerHost::sendBytes(const uint8_t *bytes, size_t n) {
  last_sent_.assign(bytes, bytes + n);
  out_.append(bytes, n);
}

void DebuggerHost::sendNegotiation() {
  if (negotiation_sent_) return;
  negotiation_sent_ = true;
  STPMessage m(HOST_LOCAL_RN, HOST_REMOTE_RN, STP_TYPE_CONTROL, CTL_MID_NEGOTIATE, 0, STP_FLAG_ONE_WAY,
               nextTransaction(), 1);
  m.putAsciiWordField("name", HOST_ROLE);
  m.putAsciiString("vstamp", HOST_VSTAMP);
  m.putAsciiHex32("flags", 0);
  m.beginAsciiArray("tags", 0);
  m.endAsciiArray();
  m.beginAsciiArray("msgs", int32_t(listed_.size()));
  for (size_t i = 0; i < listed_.size(); ++i) {
    m.beginAsciiStructItem();
    m.putAsciiHex32("id", uint32_t(i));
    m.putAsciiWordField("name", listed_[i]->name);
    m.putAsciiHex32("flags", STP_FLAG_WANTS_REPLY);
    m.endAsciiStruct();
  }
  m.endAsciiArray();
  send(m);
}

void DebuggerHost::readNegotiation(STPMessage &m) {
  int32_t length = 0;
  const char *role = m.getAsciiWord("name", &length);
  library_role.assign(role, size_t(length));
  const char *saved = nullptr;
  const int32_t n = m.openAsciiArray(&saved, "msgs");
  for (int32_t i = 0; i < n; ++i) {
    const char *record = nullptr;
    m.openAsciiStructItem(&record);
    const int32_t id = m.getAsciiInt32("id");
    const char *name = m.getAsciiWord("name", &length);
    if (length > 0) library_ids[std::string(name, size_t(length))] = id;
    m.closeAsciiStruct(record);
  }
  m.closeAsciiArray(saved);
}

void DebuggerHost::answer(STPMessage &request) {
  if (record_calls) {
    int32_t header = 0, body = 0;
    const uint8_t *bytes = request.getPacket(&header, &body);
    recorded_calls.emplace_back(bytes, bytes + header + body);
  }
  int32_t length = 0;
  const char *name = request.readAsciiWord(&length);
  const int32_t id = request.getMessageId();
  const HostCall *call = nullptr;
  if (id >= 0 && size_t(id) < listed_.size()) {
    call = listed_[size_t(id)];
    if (std::strlen(call->name) != size_t(length) || std::memcmp(call->name, name, size_t(length)) != 0) call = nullptr;
  }
  reply_.startPacket();
  if (call) {
    HostCallIo io(request, reply_);
    call->handle(target_, io);
    answered.push_back(call->name);
  } else {
    // Not one the host offered: an empty reply still ends the library's wait.
    unlisted_seen.push_back(std::string(name, size_t(length)));
  }
  if (request.getFlags() & STP_FLAG_WANTS_REPLY) {
    const size_t n = reply_.finishPacket(HOST_LOCAL_RN, HOST_REMOTE_RN, nextSerial(), request.getSerial(),
                                         request.getTransactionId(), request.getDepth());
    sendBytes(reinterpret_cast<const uint8_t *>(reply_.data()), n);
  }
  reply_.trim();
}

void DebuggerHost::deliver(STPMessage &m) {
  switch (m.getType()) {
    case STP_TYPE_CONTROL:
      if (m.getMessageId() == CTL_MID_NEGOTIATE) {
        readNegotiation(m);
        sendNegotiation();
      }
      break;
    case STP_TYPE_ASCII:
      answer(m);
      break;
    default:
      break;
  }
}

void DebuggerHost::takeOutput() {
  if (!lib_.length) return;
  std::vector<std::unique_ptr<STPMessage>> packets;
  packets.swap(taken_);
  if (!input_.take(lib_, &packets)) protocol_error = true;
  for (auto &p : packets) {
    if (p->getType() == STP_TYPE_REPLY) {
      const int32_t serial = p->getReplySerial();
      replies_[serial] = std::move(p);
    } else {
      deliver(*p);
      input_.recycle(std::move(p));
    }
  }
  packets.clear();
  taken_.swap(packets);
}

int32_t DebuggerHost::queueRequest(const char *name, const FieldWriter &fields) {
  auto known = library_ids.find(name);
  const int32_t id = known == library_ids.end() ? -1 : known->second;
  STPMessage m(HOST_LOCAL_RN, HOST_REMOTE_RN, STP_TYPE_ASCII, id, 0, STP_FLAG_WANTS_REPLY, nextTransaction(), 1);
  m.putAsciiWord(name);
  if (fields) fields(m);
  send(m);
  return serial_;
}

void DebuggerHost::inputReady() {
  if (input_ready_) input_ready_(input_ready_arg_);
}

void DebuggerHost::driveIdle() {
  if (id_ > 0) library_.driveIdle(id_);
}

std::unique_ptr<STPMessage> DebuggerHost::takeReply(int32_t serial) {
  auto it = replies_.find(serial);
  if (it == replies_.end()) return nullptr;
  std::unique_ptr<STPMessage> reply = std::move(it->second);
  replies_.erase(it);
  return reply;
}

std::unique_ptr<STPMessage> DebuggerHost::request(const char *name, const FieldWriter &fields) {
  const int32_t serial = queueRequest(name, fields);
  inputReady();
  return takeReply(serial);
}

}  // namespace strhost
