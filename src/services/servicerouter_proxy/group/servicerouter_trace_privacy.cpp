#include "services/servicerouter_proxy/group/servicerouter_trace_privacy.h"

#include <cstring>
#include <vector>

#include "services/servicerouter_proxy/group/servicerouter_records.h"
#include "shared/stp_transport/stp_log.h"

bool sr_trace_environment_in_clear = false;

namespace {

bool hasField(const SRFieldDesc *fields, int count, const char *name) {
  for (int i = 0; i < count; ++i)
    if (strcmp(fields[i].name, name) == 0) return true;
  return false;
}

}  // namespace

bool sr_field_holds_environment(const SRFieldDesc *fields, int count, int index) {
  if (sr_trace_environment_in_clear) return false;
  const char *name = fields[index].name;
  // The environment of a plugin launch, as (name, value) pairs.
  if (strcmp(name, "envs") == 0) return true;
  // The value of a variable set in or read from the router (the reply of a
  // read names no variable of its own).
  if (strcmp(name, "value") != 0) return false;
  return hasField(fields, count, "variable") || fields == kServiceRouterSent[SR_SEND_GetEnvironmentVariable].reply;
}

void sr_field_trace_hidden(STPLog *log, const SRFieldDesc &field, const void *value) {
  if (field.kind != SRF_STRLIST) {
    log->append("\"");
    log->append(kSRHiddenValue);
    log->append("\"");
    return;
  }
  const SRStringList *list = static_cast<const SRStringList *>(value);
  std::vector<const char *> shown;
  for (int32_t i = 0; list->data && i < list->count; ++i) shown.push_back(i % 2 ? kSRHiddenValue : list->data[i]);
  SRStringList hidden;
  hidden.assign(shown.data(), static_cast<int32_t>(shown.size()));
  hidden.trace(log);
}
