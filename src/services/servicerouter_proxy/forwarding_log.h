// The log that the router asks for with StartLogging: every finished text
// goes to the router as a LogMessageEvent instead of being written here.
#pragma once

#include "shared/stp_transport/stp_log.h"

// Whoever sends the forwarded texts (the router proxy).
class LogMessageForwarder {
 public:
  virtual void forwardLogMessage(const char *text) = 0;

 protected:
  virtual ~LogMessageForwarder() {}
};

class ForwardingSTPLog : public STPLog {
 public:
  explicit ForwardingSTPLog(LogMessageForwarder *forwarder);

  // "time: program(pid): group(local,remote): " for an endpoint.
  void startText(const STPLogOriginator *originator) override;
  void writeText(const char *text) override;

  bool forwardsTo(const LogMessageForwarder *whom) const { return forwarder == whom; }
  // Whole texts, or texts cut where a new log would cut them: a buffer grown
  // for whole texts goes back to the first capacity.
  void forwardWholeTexts(bool whole);

 private:
  LogMessageForwarder *forwarder;
  // Sending a text is itself traffic that the sender logs here; that text
  // is not forwarded again, or each message would beget the next.
  bool forwarding = false;
};
