// The frame an STR request handler runs its driver operation in when the
// operation calls the host: the server is the current flash server for that
// time, the operation gets an error record when the host asked for one, and
// the record goes back in the reply.
#pragma once

#include "services/flash/flashdriver/flashdriver_server.h"
#include "services/flash/host/host_plain.h"

class StrHandlerFrame {
 public:
  StrHandlerFrame(FlashDriver_Server *server, bool einfo_set, FlashEInfo *reply);
  // Copies the record into the reply (when the host asked for one), then
  // gives the previous current server back.
  ~StrHandlerFrame();
  StrHandlerFrame(const StrHandlerFrame &) = delete;
  StrHandlerFrame &operator=(const StrHandlerFrame &) = delete;

  // The operation's record: null when the host asked for none.
  ErrorInfo *record() { return einfo_set_ ? &record_ : nullptr; }

 private:
  CurrentFlashServerScope scope_;
  bool einfo_set_;
  FlashEInfo *reply_;
  ErrorInfo record_{};
};
