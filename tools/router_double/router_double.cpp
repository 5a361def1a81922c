/*
 * Plays the router's end of the ServiceRouter protocol for one plugin connection. The constructor
 * derives tag and message tables from the plugin's own, altered by the chosen profile, and they
 * must stand before negotiation starts. After that greet sends the plugin id, and a known message
 * is decoded, recorded as a line of text, offered to brokerMessage and only then answered here.
 * Service names and route numbers grow in step, a state the brokering code relies on.
 * router_double_serve runs it all in order: listen, publish the port, accept, negotiate, serve,
 * tear down.
 */
#include "router_double/router_double.h"

#include <cstdio>
#include <cstring>

#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"
#include "services/servicerouter_proxy/group/servicerouter_trace_privacy.h"
#include "services/servicerouter_proxy/zone/router_zonefile.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_socket.h"
#include "shared/platform/plat_time.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

// The extra name of the shifted profile sorts before every name of the
// group (upper case comes before the underscore).
constexpr const char *kShiftName = "AAA_unknown";
// The extra message of the renumbered profile sorts before every message.
constexpr const char *kExtraMessageName = "AAA_UnknownMessage";
// Marks a receive row without a counterpart in the plugin's send table; real indexes start at 0,
// so -1 cannot collide with one.
constexpr int32_t kNoSentIndex = -1;
constexpr int32_t kPluginLocalRN = 2;

bool missing_in_profile(RouterProfile profile, int32_t sentIndex) {
  return profile == ROUTER_PROFILE_MISSING &&
         (sentIndex == SR_SEND_NumPersistentServices || sentIndex == SR_SEND_PersistentService);
}

// Collects one text into a string instead of writing it anywhere.
class TextLog : public STPLog {
 public:
  // Each write replaces the one before, so the text must be picked up before the log is used
  // again.
  void writeText(const char *text) override { last = text; }
  std::string last;
};

struct NamedValue {
  const char *name;
  int value;
};

constexpr NamedValue kProfiles[] = {
    {"identity", ROUTER_PROFILE_IDENTITY},
    {"shifted", ROUTER_PROFILE_SHIFTED},
    {"missing", ROUTER_PROFILE_MISSING},
    {"renumbered", ROUTER_PROFILE_RENUMBERED}};
constexpr NamedValue kFaults[] = {{"none", ROUTER_FAULT_NONE},     {"close", ROUTER_FAULT_CLOSE},
                                  {"silent", ROUTER_FAULT_SILENT}, {"header", ROUTER_FAULT_HEADER},
                                  {"counts", ROUTER_FAULT_COUNTS}};

// N comes from the table itself, so a new row needs no count elsewhere. Without a match nothing is
// written, and the callers return before touching their own output, so an option keeps its
// default.
template <size_t N>
bool lookup(const NamedValue (&table)[N], const char *name, int *value) {
  for (const auto &entry : table)
    if (std::strcmp(entry.name, name) == 0) return (*value = entry.value), true;
  return false;
}

}  // namespace

bool router_profile_from_name(const char *name, RouterProfile *profile) {
  int v = 0;
  if (!lookup(kProfiles, name, &v)) return false;
  *profile = RouterProfile(v);
  return true;
}

bool router_fault_from_name(const char *name, RouterFault *fault) {
  int v = 0;
  if (!lookup(kFaults, name, &v)) return false;
  *fault = RouterFault(v);
  return true;
}

// Each table is filled completely before its data pointer is handed on, because a later push_back
// could move the array.
ServiceRouter_router::ServiceRouter_router(const RouterDoubleOptions &options)
    : _options(options), _nextRN(options.firstRN) {
  setGroup(SERVICEROUTER_GROUP_NAME, "router", SERVICEROUTER_VSTAMP, SERVICEROUTER_FLAGS);
  if (tagBase()) _tagNames.push_back(kShiftName);
  for (const char *name : kServiceRouterTagNames) _tagNames.push_back(name);
  setTags(_tagNames.data(), int32_t(_tagNames.size()));
  if (options.profile == ROUTER_PROFILE_RENUMBERED) {
    _receiveRows.push_back(STPMessageSpec{kExtraMessageName, "", 0, STP_FLAG_ONE_WAY});
    _sentIndexOfRow.push_back(kNoSentIndex);
  }
  for (int32_t i = 0; i < SR_SEND_COUNT; ++i) {
    if (missing_in_profile(options.profile, i)) continue;
    const SRMessageDesc &d = kServiceRouterSent[i];
    // The id is the row's position and so follows the profile: renumbered gives the plugin's
    // message 0 the id 1, while missing moves the messages behind a skipped one down.
    // _sentIndexOfRow must grow in the same step, since it leads an id back to the plugin's index.
    _receiveRows.push_back(STPMessageSpec{d.name, d.format, int32_t(_receiveRows.size()), d.rowFlags});
    _sentIndexOfRow.push_back(i);
  }
  setReceiveTable(_receiveRows.data(), int32_t(_receiveRows.size()));
  for (int32_t i = 0; i < SR_RECV_COUNT; ++i) {
    const SRMessageDesc &d = kServiceRouterReceived[i];
    // No profile changes this table: the row number is the SRReceivedId, by which sendEvent looks
    // it up.
    _sendRows.push_back(STPMessageSpec{d.name, d.format, i, d.rowFlags});
  }
  setSendTable(_sendRows.data(), int32_t(_sendRows.size()));
}

ServiceRouter_router::~ServiceRouter_router() {}

// Steps over the entry of the extra name, so the codec can index the map with the plain SR_TAG
// numbers in every profile.
const int32_t *ServiceRouter_router::readMap() const { return getTagMap() + tagBase(); }

// What must be added to an SR_TAG number when writing: 1 where kShiftName occupies tag 0, else 0.
// The missing profile drops messages, not names, so its tags stay put.
int32_t ServiceRouter_router::tagBase() const {
  return _options.profile == ROUTER_PROFILE_SHIFTED || _options.profile == ROUTER_PROFILE_RENUMBERED ? 1 : 0;
}

void ServiceRouter_router::record(const std::string &text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  _records.push_back(line);
  if (_recordFile.empty()) return;
  // Opening and closing the file for each record lets another process read a line as soon as it
  // has arrived. If the file cannot be opened, the record is still kept in memory.
  if (FILE *f = std::fopen(_recordFile.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void ServiceRouter_router::sendEvent(SRReceivedId which, const void *const *values, bool sendNow) {
  STPTransport *t = getTransport();
  if (!t || t->isDead()) return;
  const SRMessageDesc &d = kServiceRouterReceived[which];
  STPMessage *m = t->newMessage(getLocalRN(), getRemoteRN(), STP_TYPE_BINARY, getSendSpec(which)->id,
                                STP_FLAG_ONE_WAY);
  // values needs one pointer per field, in the order of the descriptor, each pointing at the value
  // itself; a string is therefore passed as the address of its char pointer.
  for (int i = 0; i < d.fieldCount(); ++i) sr_field_write(m, d.fields[i], values[i], tagBase());
  if (sendNow)
    t->sendMessage(m, nullptr, nullptr);
  else
    t->enqueueMessage(m);
  delete m;
}

void ServiceRouter_router::greet() {
  // Only these two faults replace the greeting. The header fault has already acted before
  // negotiation, and the counts fault waits for RegisterServiceList.
  switch (_options.fault) {
    case ROUTER_FAULT_SILENT: return;
    case ROUTER_FAULT_CLOSE: getTransport()->close(nullptr); return;
    default: break;
  }
  const void *v[] = {&_options.pluginId};
  sendEvent(SR_RECV_PluginId, v, true);
  if (_options.startLogging) {
    bool whole = false;
    const void *logging[] = {&whole};
    sendEvent(SR_RECV_StartLogging, logging, true);
  }
}

void ServiceRouter_router::handleBinaryMessage(STPMessage *message, STPMessage *reply, int32_t id) {
  // The range check comes before the lookup because the id arrives from the peer. The extra row of
  // the renumbered profile, id 0, also ends as an unknown id.
  const int32_t index = id < 0 || id >= int32_t(_sentIndexOfRow.size()) ? kNoSentIndex : _sentIndexOfRow[size_t(id)];
  if (index == kNoSentIndex) {
    record("unknown id " + std::to_string(id));
    return;
  }
  const SRMessageDesc &d = kServiceRouterSent[index];
  SRFieldValue fields[SR_MAX_FIELDS];
  const void *values[SR_MAX_FIELDS];
  const int count = d.fieldCount();
  for (int i = 0; i < count; ++i) {
    // The same slot is filled by the codec, read by the trace and later used as a typed member of
    // fields.
    values[i] = fields[i].slot(d.fields[i].kind);
    sr_field_read(message, d.fields[i], readMap(), fields[i].slot(d.fields[i].kind));
  }
  TextLog text;
  text.logStart(this);
  text.append(d.name);
  text.append(": ");
  // The records are what arrived, secrets included: tests compare them.
  const bool hiding = !sr_trace_environment_in_clear;
  // The flag is shared beyond this call, so it is put back right after the trace, and only if it
  // was off before.
  sr_trace_environment_in_clear = true;
  sr_fields_trace(&text, d.fields, count, values);
  if (hiding) sr_trace_environment_in_clear = false;
  text.logEnd(this);
  record(text.last);

  // Recording comes first, so a message is on record even when its answer closes the connection.
  if (brokerMessage(index, fields)) return;
  switch (index) {
    case SR_SEND_RegisterServiceList: {
      for (int32_t i = 0; i < fields[0].list.count; ++i)
        _serviceNames.push_back(fields[0].list.data[i] ? fields[0].list.data[i] : "");
      // A spare gets an empty name to keep the list aligned with the route numbers: entry i
      // belongs to firstRN + i. With firstRN 100, two services and one spare, this reserves 100 to
      // 102, and the next registration starts at 103.
      for (int32_t i = 0; i < _options.spareRNs; ++i) _serviceNames.push_back("");
      const int32_t n = fields[0].list.count + _options.spareRNs;
      std::vector<uint32_t> rns;
      for (int32_t i = 0; i < n; ++i) rns.push_back(_nextRN++);
      SRUInt32Array list;
      list.assign(rns.data(), n);
      if (_options.fault == ROUTER_FAULT_COUNTS) {
        // The count says one more than the array holds.
        STPMessage *m = getTransport()->newMessage(getLocalRN(), getRemoteRN(), STP_TYPE_BINARY,
                                                   getSendSpec(SR_RECV_RNBlockReservedEvent)->id, STP_FLAG_ONE_WAY);
        int32_t position = 0;
        m->beginTaggedStruct(&position, SR_TAG_rn_list + tagBase());
        // Built by hand because the two counts must differ: for three route numbers this one says
        // 4, the array's own says 3.
        m->putTaggedInt32(SR_TAG_count + tagBase(), uint32_t(n + 1));
        m->putTaggedCountedArray(SR_TAG_data + tagBase(), list.data, n, 4);
        m->endTaggedStruct(position);
        getTransport()->enqueueMessage(m);
        delete m;
        return;
      }
      const void *v[] = {&list};
      sendEvent(SR_RECV_RNBlockReservedEvent, v, false);
      return;
    }
    case SR_SEND_RequestLocation: {
      const char *host = "127.0.0.1";
      // router_double_serve has put the real listening port here; without it the options' default
      // of 0 is reported.
      uint32_t port = uint32_t(_options.listenPort);
      const void *v[] = {&host, &port};
      sendEvent(SR_RECV_LocationEvent, v, false);
      return;
    }
    case SR_SEND_NumPersistentServices:
      if (reply) {
        sr_field_write(reply, d.reply[0], &_options.numPersistent, tagBase());
        sr_field_write(reply, d.reply[1], &_options.numTotal, tagBase());
      }
      return;
    case SR_SEND_GetEnvironmentVariable:
      if (reply) {
        // The text is made up from the name, so asking for HOME gives "value of HOME" whatever the
        // real environment holds.
        std::string value = std::string("value of ") + (fields[0].text ? fields[0].text : "");
        const char *text_value = value.c_str();
        sr_field_write(reply, d.reply[0], &text_value, tagBase());
      }
      return;
    case SR_SEND_GetConnectedPluginInfo:
      if (reply) {
        ConnectedPluginInfoList plugins;
        plugins.resize(2);
        // The list holds the plugin itself and an invented neighbour with the next id, 7 and 8 by
        // default.
        plugins.data[0]._persistent = true;
        plugins.data[0]._pluginID = _options.pluginId;
        plugins.data[1]._exec = gen_strdup("svc_other");
        plugins.data[1]._pluginID = _options.pluginId + 1;
        sr_field_write(reply, d.reply[0], &plugins, tagBase());
      }
      return;
    default: return;
  }
}

namespace {

bool write_port_file(const std::string &path, int port) {
  const std::string partial = path + ".partial";
  FILE *f = std::fopen(partial.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "%d\n", port);
  std::fclose(f);
  // The file is closed and complete before it takes its final name, so a reader waiting for that
  // name does not meet a half-written port.
  return plat_rename(partial.c_str(), path.c_str()) == 0;
}

// A header that claims 7 bytes: no valid packet is shorter than 32.
void send_invalid_header(STPTransport *t) {
  // The words after the length are zero. They go straight to the socket, past the transport's
  // message queue.
  int32_t words[STP_HEADER_WORDS] = {7, 0};
  plat_socket_send(t->getSocket(), words, sizeof words);
}

}  // namespace

int router_double_serve(const RouterDoubleRun &run) {
  STPStatus status;
  int port = 0;
  int listener = STPTransport::getListenSocketAndPort(&port, &status, true);
  if (listener < 0) return 2;
  RouterDoubleOptions options = run.options;
  // The options are copied because the port is known only after listening, and RequestLocation
  // must report it.
  options.listenPort = port;
  ServiceRouterZoneFile *zoneFile = nullptr;
  if (run.writeZoneFile) zoneFile = new ServiceRouterZoneFile(port, run.zone.empty() ? nullptr : run.zone.c_str(),
                                                              "router_double", nullptr);
  if (!run.portFile.empty() && !write_port_file(run.portFile, port)) return 3;

  int client = STPTransport::acceptClient(listener, true, &status);
  if (client < 0) return 4;
  STPTransport *transport = new STPTransport(0x8000);
  if (!transport->bindFD(client, &status)) return 5;
  auto *router = new ServiceRouter_router(options);
  router->setRecordFile(run.recordFile.empty() ? nullptr : run.recordFile.c_str());
  router->setTransport(transport, 1, kPluginLocalRN, 0);
  router->setLaunchEnvironment(run.launchEnvironment);
  transport->setForwardingRouter(router);
  // This must precede negotiate, so that the bad header is the first thing the plugin reads.
  if (options.fault == ROUTER_FAULT_HEADER) send_invalid_header(transport);

  // The limit starts once a client is connected, so the wait in acceptClient does not use it up.
  const int64_t deadline = plat_monotonic_ms() + run.limitMs;
  router->negotiate(nullptr, &status);
  // A failed negotiation skips the greeting but still reaches the loop and the CLOSED record, and
  // the function answers 0 all the same; codes 2 to 5 stand for failures before this point.
  if (status.ok()) {
    router->record("NEGOTIATED");
    router->greet();
  }
  while (!transport->isDead() && plat_monotonic_ms() < deadline) transport->serviceOnce(50, &status);
  router->record("CLOSED");
  // The transport must let go of the router before the router is released, or it would keep a
  // pointer to it.
  transport->setForwardingRouter(nullptr);

  router->release();
  transport->release();
  if (zoneFile) {
    zoneFile->remove();
    delete zoneFile;
  }
  return 0;
}
