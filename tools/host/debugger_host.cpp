/*
 * Plays the host end of a packet exchange with a hosted flash library. Outgoing packets are queued
 * in out_, and inputReady or driveIdle lets the library act on them. Its output comes back through
 * callbacks that find the host by id and call takeOutput, which hands the packets one by one to
 * receive. There a reply is kept by serial for takeReply, a negotiation is read and answered, and
 * a host call runs against the target and is answered before the callback returns. initialize has
 * to succeed before negotiate does anything, and the library's negotiation supplies the ids that
 * queueRequest uses.
 */
#include "host/debugger_host.h"

#include <algorithm>
#include <cstring>

namespace strhost {

namespace {

// The live hosts by id: a few at most, looked up on every callback.
std::vector<std::pair<int32_t, DebuggerHost *>> g_hosts;

// Counts up without reuse, so a callback that still carries the id of a destroyed host finds
// nothing in byId.
int32_t g_next_host_id = 1;

// The header words of a packet as a received message takes them: those a
// shorter header lacks stay 0.
CallHeader header_of(const TakenPacket &packet) {
  // Zeroed first because a short header fills just its leading words: a header_length of 30 copies
  // 30 / 4 = 7 words, so the type in w[6] is read while the message id in w[7] stays 0.
  int32_t w[STP_HEADER_WORDS] = {};
  static_assert(STP_HEADER_WORDS > 10, "the call's header words are all in a full header");
  // The wire order is the host order here; a full header, as every sender
  // writes, is one fixed-size copy.
  if (packet.header_length >= STP_HEADER_LENGTH)
    std::memcpy(w, packet.bytes, sizeof w);
  else
    std::memcpy(w, packet.bytes, size_t(packet.header_length / 4) * 4);
  return {w[6], w[7], uint32_t(w[8]), w[4], w[9], w[10]};
}

CallHeader header_of(const STPMessage &m) {
  return {m.getType(), m.getMessageId(), m.getFlags(), m.getSerial(), m.getTransactionId(), m.getDepth()};
}

}  // namespace

// Registers the raw pointer under host_id_, so the object must stay in place until its destructor
// removes the entry. listed_ keeps the order of kHostCalls, and a call's place in it becomes its
// id: with bank_clear unlisted, block_erase_elapsed_s gets id 0.
DebuggerHost::DebuggerHost(ServiceLibrary &library, HostTarget &target, HostOptions options)
    : library_(library), target_(target), options_(std::move(options)), host_id_(g_next_host_id++) {
  g_hosts.emplace_back(host_id_, this);
  for (const HostCall &call : kHostCalls)
    if (std::find(options_.unlisted.begin(), options_.unlisted.end(), call.name) == options_.unlisted.end())
      listed_.push_back({&call, std::strlen(call.name)});
}

DebuggerHost::~DebuggerHost() {
  // Done while the host is still in g_hosts, so that callbacks made during the shutdown can find
  // it.
  shutdown();
  g_hosts.erase(std::find(g_hosts.begin(), g_hosts.end(), std::make_pair(host_id_, this)));
}

DebuggerHost *DebuggerHost::byId(int32_t host_id) {
  for (const auto &entry : g_hosts)
    if (entry.first == host_id) return entry.second;
  return nullptr;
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
  // The library receives the addresses of the words in out_ and lib_, not their values, so both
  // sides see later changes.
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

// The counter has 16 bits: 65535 wraps to 0, which is skipped, and the next transaction is 1.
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

// Keeps a copy and sets sent_reply_ to -1, so that lastSentPacket returns this packet and not an
// earlier reply.
void DebuggerHost::sendBytes(const uint8_t *bytes, size_t n) {
  last_sent_.assign(bytes, bytes + n);
  sent_reply_ = -1;
  out_.append(bytes, n);
}

// Runs at most once per host, whether negotiate or the library's own negotiation asks first. The
// ids written are indexes into listed_, and answer looks calls up by the same indexes.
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
    m.putAsciiWordField("name", listed_[i].call->name);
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
    // A nameless record is skipped; a name that comes twice keeps the later id.
    if (length > 0) library_ids[std::string(name, size_t(length))] = id;
    m.closeAsciiStruct(record);
  }
  m.closeAsciiArray(saved);
}

void DebuggerHost::answer(const CallHeader &request, HostFieldReader &fields, const uint8_t *packet,
                          size_t packet_size) {
  if (record_calls) recorded_calls.emplace_back(packet, packet + packet_size);
  // The header's id names the call the body's first word must name.
  const ListedCall *call = request.message_id >= 0 && size_t(request.message_id) < listed_.size()
                               ? &listed_[size_t(request.message_id)]
                               : nullptr;
  int32_t length = 0;
  const char *name = nullptr;
  // If the expected name does not match in place, the word is read and compared in full. With the
  // id of f2_block_address and the body word f2_block_count the lengths 16 and 14 differ, so no
  // handler runs and the name goes to unlisted_seen.
  if (!call || !fields.takeWord(call->call->name, call->name_length)) {
    name = fields.word(&length);
    if (call && (call->name_length != size_t(length) || std::memcmp(call->call->name, name, size_t(length)) != 0))
      call = nullptr;
  }
  // The reply last sent stays whole in its buffer; this one goes into the other.
  HostReplyText &reply = reply_[sent_reply_ == 0 ? 1 : 0];
  reply.trim();
  reply.startPacket();
  if (call) {
    HostCallIo io(fields, reply);
    call->call->handle(target_, io);
    answered.emplace_back(call->call->name, call->name_length);
  } else {
    // Not one the host offered: an empty reply still ends the library's wait.
    unlisted_seen.push_back(std::string(name, size_t(length)));
  }
  // The handler has run either way; without this flag its reply is dropped and sent_reply_ still
  // points at the previous one.
  if (request.flags & STP_FLAG_WANTS_REPLY) {
    const size_t n = reply.finishPacket(HOST_LOCAL_RN, HOST_REMOTE_RN, nextSerial(), request.serial,
                                        request.transaction_id, request.depth);
    out_.append(reinterpret_cast<const uint8_t *>(reply.data()), n);
    sent_reply_ = &reply == &reply_[0] ? 0 : 1;
  }
}

// A reply is copied out of its buffer only when asked for, which keeps answer free of that copy.
// The next call or sent packet may overwrite the returned vector.
const std::vector<uint8_t> &DebuggerHost::lastSentPacket() const {
  if (sent_reply_ >= 0) {
    const HostReplyText &reply = reply_[sent_reply_];
    last_sent_.assign(reply.data(), reply.data() + reply.size());
  }
  return last_sent_;
}

void DebuggerHost::deliver(STPMessage &m) {
  switch (m.getType()) {
    case STP_TYPE_CONTROL:
      // The library's list is stored before the host's own goes out; if that was already sent,
      // sendNegotiation does nothing.
      if (m.getMessageId() == CTL_MID_NEGOTIATE) {
        readNegotiation(m);
        sendNegotiation();
      }
      break;
    case STP_TYPE_ASCII: {
      HostFieldReader fields(m);
      int32_t header = 0, body = 0;
      const uint8_t *packet = m.getPacket(&header, &body);
      answer(header_of(m), fields, packet, size_t(header) + size_t(body));
      break;
    }
    default:
      break;
  }
}

// Called back by the field reader while receive has framing_ set. framed_ owns the message, so the
// returned pointer holds until receive recycles it.
STPMessage *DebuggerHost::frameTaken(void *context) {
  DebuggerHost *host = static_cast<DebuggerHost *>(context);
  host->framed_ = host->input_.frame(*host->framing_);
  return host->framed_.get();
}

void DebuggerHost::receive(const TakenPacket &packet) {
  const CallHeader header = header_of(packet);
  const char *body = reinterpret_cast<const char *>(packet.bytes) + packet.header_length;
  // A host call whose text ends inside its body, as every sent body's does,
  // is read where it lies; it is framed only for a read that needs the
  // message's own readers.
  if (header.type == STP_TYPE_ASCII && packet.body_length > 0 && body[packet.body_length - 1] == '\0') {
    framing_ = &packet;
    HostFieldReader fields(body, size_t(packet.body_length), HostFramer{frameTaken, this});
    answer(header, fields, packet.bytes, size_t(packet.header_length) + size_t(packet.body_length));
    framing_ = nullptr;
    if (framed_) input_.recycle(std::move(framed_));
    return;
  }
  std::unique_ptr<STPMessage> m = input_.frame(packet);
  if (m->getType() == STP_TYPE_REPLY) {
    const int32_t serial = m->getReplySerial();
    // Kept under the serial of the request it answers, and so not recycled below; a second reply
    // to the same serial replaces the first.
    replies_[serial] = std::move(m);
    return;
  }
  deliver(*m);
  input_.recycle(std::move(m));
}

void DebuggerHost::takeOutput() {
  // The length word is missing until the library has supplied its words.
  if (!lib_.length) return;
  if (!input_.takeEach(lib_, [this](const TakenPacket &packet) { receive(packet); })) protocol_error = true;
}

// A name the library did not list still goes out, with id -1 and the name as the body's first
// word.
int32_t DebuggerHost::queueRequest(const char *name, const FieldWriter &fields) {
  auto known = library_ids.find(name);
  const int32_t id = known == library_ids.end() ? -1 : known->second;
  STPMessage m(HOST_LOCAL_RN, HOST_REMOTE_RN, STP_TYPE_ASCII, id, 0, STP_FLAG_WANTS_REPLY, nextTransaction(), 1);
  m.putAsciiWord(name);
  if (fields) fields(m);
  send(m);
  // send took the newest serial from nextSerial, so serial_ is this request's.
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

// Returns null unless the reply arrives while inputReady is still running; a later one can be
// fetched with takeReply.
std::unique_ptr<STPMessage> DebuggerHost::request(const char *name, const FieldWriter &fields) {
  const int32_t serial = queueRequest(name, fields);
  inputReady();
  return takeReply(serial);
}

}  // namespace strhost
