/*
 * Starts each log text with a prefix naming its origin and hands the finished text to the
 * forwarder, dropping any text that is finished while another is being handed over.
 */
#include "services/servicerouter_proxy/forwarding_log.h"

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_specclass.h"

ForwardingSTPLog::ForwardingSTPLog(LogMessageForwarder *forwarder) : forwarder(forwarder) {}

void ForwardingSTPLog::startText(const STPLogOriginator *originator) {
  const STPSpecClass *spec_class = dynamic_cast<const STPSpecClass *>(originator);
  // An endpoint gives its group name, another originator its display name, and a null one an empty
  // name. Without an endpoint both numbers print as -1.
  const char *group = spec_class ? spec_class->getGroupName() : originator ? originator->getDisplayName() : nullptr;
  char *stamp = newTimestampText();
  printf("%s: %s(%d): %s(%d,%d): ", stamp ? stamp : "", gen_getprogname(), gen_getpid(), group ? group : "",
         spec_class ? spec_class->getLocalRN() : -1, spec_class ? spec_class->getRemoteRN() : -1);
  gen_free(stamp);
}

void ForwardingSTPLog::writeText(const char *text) {
  if (forwarding || !forwarder) return;
  forwarding = true;
  // The send may log into this very buffer before it has encoded the text.
  char *copy = gen_strdup(text);
  forwarder->forwardLogMessage(copy);
  gen_free(copy);
  forwarding = false;
}

void ForwardingSTPLog::forwardWholeTexts(bool whole) {
  setGrowable(whole);
  if (!whole) shrinkToFirstCapacity();
}
