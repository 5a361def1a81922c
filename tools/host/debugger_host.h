// The test host's side of one hosted flash service: it creates the service
// through initializeService, keeps its output words, negotiates the
// FlashDriver group listing the host calls it answers, sends requests and
// answers every host call from its target before its notify callback
// returns. Tests and the command-line program drive the library through it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/host_field_reader.h"
#include "host/host_reply_text.h"
#include "host/host_target.h"
#include "host/host_words.h"
#include "host/service_library.h"
#include "shared/stp_transport/stp_message.h"

namespace strhost {

// Route numbers of the host's end of the pair.
constexpr int32_t HOST_LOCAL_RN = 1;
constexpr int32_t HOST_REMOTE_RN = 2;
constexpr const char *HOST_ROLE = "client";
constexpr const char *HOST_VSTAMP = "1";
constexpr int32_t CTL_MID_NEGOTIATE = 1;

struct HostOptions {
  std::string service_name = "strFlash_so";
  std::string program_name = "strflash_host";
  // Host calls left out of the host's negotiation; the library may not send them.
  std::vector<std::string> unlisted;
  // Queue the host's negotiation before negotiate runs instead of from the
  // notify callback it causes.
  bool negotiate_before = false;
  // When false the host takes the library's output only in its drive
  // callback, as a host that acts only from its idle loop (it cannot then
  // answer host calls, which wait inside the notify callback).
  bool take_in_notify = true;
};

using FieldWriter = std::function<void(STPMessage &)>;

// What answering a host call needs of its packet's header.
struct CallHeader {
  int32_t type;
  int32_t message_id;
  uint32_t flags;
  int32_t serial;
  int32_t transaction_id;
  int32_t depth;
};

class DebuggerHost {
 public:
  DebuggerHost(ServiceLibrary &library, HostTarget &target, HostOptions options = HostOptions());
  ~DebuggerHost();
  DebuggerHost(const DebuggerHost &) = delete;
  DebuggerHost &operator=(const DebuggerHost &) = delete;

  // The service's id, or -1.
  int32_t initialize();
  bool negotiate();
  void shutdown();
  int32_t id() const { return id_; }

  // Queues one FlashDriver request (type 14, a reply wanted) and answers its
  // serial; nothing reaches the library until inputReady or driveIdle.
  int32_t queueRequest(const char *name, const FieldWriter &fields);
  void inputReady();
  void driveIdle();
  // The reply to a request, once it has arrived (null before).
  std::unique_ptr<STPMessage> takeReply(int32_t serial);
  // queueRequest, inputReady and takeReply in one.
  std::unique_ptr<STPMessage> request(const char *name, const FieldWriter &fields = FieldWriter());

  // What the host saw.
  int notify_calls = 0;
  int drive_calls = 0;
  bool protocol_error = false;
  std::vector<std::string> answered;  // host calls answered, in order
  std::vector<std::string> unlisted_seen;  // host calls that came although not listed
  std::map<std::string, int32_t> library_ids;  // request name -> the library's id
  std::string library_role;
  const std::vector<uint8_t> &lastSentPacket() const;
  // The last packet received, kept once keepReceivedPackets() was called.
  const std::vector<uint8_t> &lastReceivedPacket() const { return input_.lastPacket(); }
  void keepReceivedPackets() { input_.keepLastPacket(); }
  HostOutputWords &words() { return out_; }
  // When set, every host-call packet received is kept whole.
  bool record_calls = false;
  std::vector<std::vector<uint8_t>> recorded_calls;

 private:
  static void notifyCallback(int32_t host_id);
  static void driveCallback(int32_t host_id);
  static DebuggerHost *byId(int32_t host_id);

  void takeOutput();
  void receive(const TakenPacket &packet);
  static STPMessage *frameTaken(void *context);
  void deliver(STPMessage &message);
  void readNegotiation(STPMessage &message);
  void sendNegotiation();
  void answer(const CallHeader &request, HostFieldReader &fields, const uint8_t *packet, size_t packet_size);
  void send(STPMessage &message);
  void sendBytes(const uint8_t *bytes, size_t n);
  int32_t nextSerial();
  int32_t nextTransaction();

  ServiceLibrary &library_;
  HostTarget &target_;
  HostOptions options_;
  int32_t host_id_;
  int32_t id_ = -1;
  HostOutputWords out_;
  LibraryWords lib_;
  LibraryInput input_;
  HostCallback input_ready_ = nullptr;
  int32_t input_ready_arg_ = 0;
  struct ListedCall {
    const HostCall *call;
    size_t name_length;
  };
  std::vector<ListedCall> listed_;  // index = the host's id for the call
  bool negotiation_sent_ = false;
  int32_t serial_ = 1;
  uint16_t transaction_ = 0;
  std::map<int32_t, std::unique_ptr<STPMessage>> replies_;
  // Kept between calls so that answering allocates nothing: the packets
  // answers are built in, taking turns so that the one last sent stays
  // whole for lastSentPacket (its index, or -1 when a request went last).
  HostReplyText reply_[2];
  int sent_reply_ = -1;
  // The host call being read in place, and its message once framed.
  const TakenPacket *framing_ = nullptr;
  std::unique_ptr<STPMessage> framed_;
  mutable std::vector<uint8_t> last_sent_;
};

}  // namespace strhost
