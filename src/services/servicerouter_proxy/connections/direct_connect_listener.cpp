/*
 * Accepts a connection on a listening transport, records the process id at its other end, and
 * later holds that against the id announced for the peer. A read event turns the transport from
 * listening to connected, and only then is there a peer to compare. Lifetime is by reference
 * count, and the destructor closes the socket that is left.
 */
#include "services/servicerouter_proxy/connections/direct_connect_listener.h"

#include <string>

#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/platform/plat_peer.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

DirectConnect_STPSocketListener::DirectConnect_STPSocketListener(STPTransport *transport, STPSpecClass *proxy,
                                                                 STPLog *log)
    : STPSocketListener(transport), proxy(proxy), log(log) {
  if (proxy) proxy->addRef();
}

DirectConnect_STPSocketListener::~DirectConnect_STPSocketListener() {
  if (refCount > 0) gen_fatal(1, router_text_direct::kBadReferenceCount);
  // A refused or abandoned request must leave no socket behind; closing a
  // transport lets go of a connection only, not of a listening socket.
  if (_transport && _transport->isListening()) STPTransport::closeListenSocket(_transport->getSocket(), nullptr);
  if (_transport && _transport->isConnected()) _transport->close(nullptr);
  if (proxy) proxy->release();
}

void DirectConnect_STPSocketListener::release() {
  if (--refCount <= 0) delete this;
}

void DirectConnect_STPSocketListener::logText(const char *text) {
  if (!log) return;
  log->logStart(proxy);
  log->append(text);
  log->logEnd(proxy);
}

void DirectConnect_STPSocketListener::handleRead() {
  // The base handler may drop references; this one keeps the members usable until the release() at
  // the end, which may itself delete the object.
  addRef();
  STPSocketListener::handleRead();
  if (_transport && _transport->isListening()) {
    STPStatus status;
    if (_transport->tryAccept(true, &status)) {
      peerPid = plat_socket_peer_pid(_transport->getSocket());
      logText(router_text_direct::kAccepted);
    } else {
      std::string text = router_text_direct::kAcceptFailed;
      // Code and text are added only when present: code 5 with text "refused" ends the line in ":
      // Error code 5: refused.".
      if (status.code()) text += ": Error code " + std::to_string(status.code());
      if (status.text() && *status.text()) text += std::string(": ") + status.text();
      text += ".\n";
      logText(text.c_str());
    }
  }
  release();
}

bool DirectConnect_STPSocketListener::acceptsAnnouncedPeer(int32_t announced_pid) {
  // With no connection accepted yet there is no peer to compare, so true here does not mean that
  // the process id matched.
  if (!_transport || _transport->isListening()) return true;
  if (_transport->isDead()) return false;
  if (peerPid == announced_pid) return true;
  char text[160];
  gen_snprintf(text, sizeof text, router_text_direct::kRefusedPeer, peerPid, announced_pid);
  logText(text);
  _transport->close(nullptr);
  return false;
}
