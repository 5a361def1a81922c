// The listening end of a direct TCP connection between two services: the
// requesting side listens on a loopback port of its own and tells the
// router; the serving side connects to it. The listener accepts the first
// peer and keeps the connection only when that peer is the process the
// router announced.
#pragma once

#include <cstdint>

#include "shared/stp_transport/stp_socketlistener.h"

class STPLog;
class STPSpecClass;

namespace router_text_direct {
constexpr char kAccepted[] = "Accepted direct connection.\n";
constexpr char kAcceptFailed[] = "Failed to accept direct connection";
constexpr char kRefusedPeer[] = "Refused direct connection from process %d, expected process %d.\n";
constexpr char kBadReferenceCount[] = "Improper use of reference counting on DirectConnect object.\n";
}  // namespace router_text_direct

class DirectConnect_STPSocketListener : public STPSocketListener {
 public:
  // Holds a reference on the transport and on the proxy; the log may be null.
  DirectConnect_STPSocketListener(STPTransport *transport, STPSpecClass *proxy, STPLog *log);

  // Accepts a waiting peer once; the outcome goes to the log.
  void handleRead() override;

  void addRef() { ++refCount; }
  void release();

  // Whether the connection may be used by the peer the router announced.
  // While nobody has connected there is nothing to refuse; a peer that is
  // another process is refused: its connection is closed.
  bool acceptsAnnouncedPeer(int32_t announced_pid);

  // The log the outcome goes to (not owned; null: none).
  void setLog(STPLog *newLog) { log = newLog; }

  // The process that connected, or -1 (nobody yet, or not known).
  int32_t getPeerPid() const { return peerPid; }

 protected:
  // Only release deletes; deleting a referenced listener ends the process.
  ~DirectConnect_STPSocketListener() override;

 private:
  void logText(const char *text);

  STPSpecClass *proxy;
  int32_t refCount = 1;
  STPLog *log;
  int32_t peerPid = -1;
};
