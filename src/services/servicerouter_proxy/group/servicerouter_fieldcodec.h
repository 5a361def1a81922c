// The one codec of the ServiceRouter group's fields: writes, reads, traces
// and releases a field by its kind. The plugin's dispatcher and senders and
// the router double all go through it, so each field is encoded one way.
#pragma once

#include <cstdint>

#include "services/servicerouter_proxy/group/servicerouter_records.h"
#include "services/servicerouter_proxy/group/servicerouter_tables.h"

class STPLog;
class STPMessage;

// Storage for one decoded field of any kind.
struct SRFieldValue {
  bool flag = false;
  uint32_t u4 = 0;
  uint64_t u8 = 0;
  char *text = nullptr;  // allocate hook
  SRStringList list;
  SRUInt32Array array;
  ConnectedPluginInfoList plugins;

  SRFieldValue() = default;
  ~SRFieldValue();
  SRFieldValue(const SRFieldValue &) = delete;
  SRFieldValue &operator=(const SRFieldValue &) = delete;

  // Where a field of this kind lives in this storage.
  void *slot(SRFieldKind kind);
};

// value points to the field's in-memory type: bool, uint32_t, uint64_t,
// const char * (for %str% and %fn%), or the record. tagBase is added to
// the writer's own tags.
void sr_field_write(STPMessage *message, const SRFieldDesc &field, const void *value, int32_t tagBase = 0);
// Reads through the field-id map (null: the tags as they are). False when a
// record's counts are refused (the fault goes to *fault when given); the
// record is then empty.
bool sr_field_read(STPMessage *message, const SRFieldDesc &field, const int32_t *fieldIdMap, void *value,
                   SRRecordFault *fault = nullptr);
void sr_field_trace(STPLog *log, const SRFieldDesc &field, const void *value);
// The fields as "name:value" separated by ", ".
void sr_fields_trace(STPLog *log, const SRFieldDesc *fields, int count, const void *const *values);
