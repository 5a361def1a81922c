/*
 * Moves fields between memory and messages by the kind in their descriptor. Values arrive as
 * untyped pointers, so what they point to must match that kind. Scalars and texts become single
 * tagged values, while the record kinds are framed as a tagged struct and encode themselves.
 * Writing shifts a tag by a base; reading looks it up in a map instead.
 */
#include "services/servicerouter_proxy/group/servicerouter_fieldcodec.h"

#include "services/servicerouter_proxy/group/servicerouter_trace_privacy.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

SRFieldValue::~SRFieldValue() { gen_free_hook(text); }

// The address has the type that the read, write and trace functions cast to for the same kind, so
// these switches must change together. Both text kinds share one pointer.
void *SRFieldValue::slot(SRFieldKind kind) {
  switch (kind) {
    case SRF_U1: return &flag;
    case SRF_U4: return &u4;
    case SRF_U8: return &u8;
    case SRF_STR:
    case SRF_FN: return &text;
    case SRF_STRLIST: return &list;
    case SRF_U32ARRAY: return &array;
    case SRF_PLUGININFO: return &plugins;
  }
  return nullptr;
}

void sr_field_write(STPMessage *message, const SRFieldDesc &field, const void *value, int32_t tagBase) {
  const int32_t tag = field.tag + tagBase;
  // Filled by beginTaggedStruct and needed by endTaggedStruct; the scalar and text kinds return
  // before that.
  int32_t position = 0;
  switch (field.kind) {
    case SRF_U1: message->putTaggedInt8(tag, *static_cast<const bool *>(value) ? 1 : 0); return;
    case SRF_U4: message->putTaggedInt32(tag, *static_cast<const uint32_t *>(value)); return;
    case SRF_U8: message->putTaggedInt64(tag, *static_cast<const uint64_t *>(value)); return;
    case SRF_STR: message->putTaggedString(tag, *static_cast<const char *const *>(value)); return;
    case SRF_FN: {
      // The peer may run elsewhere: a file name travels absolute.
      const char *given = *static_cast<const char *const *>(value);
      char *absolute = given ? gen_abspath(given) : nullptr;
      // Without an absolute form the given text goes out unchanged, and a null name is passed on
      // as null.
      message->putTaggedString(tag, absolute ? absolute : given);
      gen_free_hook(absolute);
      return;
    }
    case SRF_STRLIST:
      message->beginTaggedStruct(&position, tag);
      static_cast<const SRStringList *>(value)->write(message, tagBase);
      break;
    case SRF_U32ARRAY:
      message->beginTaggedStruct(&position, tag);
      static_cast<const SRUInt32Array *>(value)->write(message, tagBase);
      break;
    case SRF_PLUGININFO:
      message->beginTaggedStruct(&position, tag);
      static_cast<const ConnectedPluginInfoList *>(value)->write(message, tagBase);
      break;
  }
  message->endTaggedStruct(position);
}

bool sr_field_read(STPMessage *message, const SRFieldDesc &field, const int32_t *fieldIdMap, void *value,
                   SRRecordFault *fault) {
  if (fault) *fault = SR_RECORD_SOUND;
  // The map is indexed by the descriptor's tag: with fieldIdMap[5] equal to 9, field 5 is read
  // under tag 9.
  const int32_t tag = fieldIdMap ? fieldIdMap[field.tag] : int32_t(field.tag);
  switch (field.kind) {
    case SRF_U1: *static_cast<bool *>(value) = message->getTaggedInt8(tag) != 0; return true;
    case SRF_U4: *static_cast<uint32_t *>(value) = message->getTaggedInt32(tag); return true;
    case SRF_U8: *static_cast<uint64_t *>(value) = message->getTaggedInt64(tag); return true;
    case SRF_STR:
    case SRF_FN: {
      char **text = static_cast<char **>(value);
      // The slot must hold null or a hook-allocated text, since the old text is freed before the
      // new one replaces it.
      gen_free_hook(*text);
      *text = message->getTaggedString(tag);
      return true;
    }
    default: break;
  }
  uint64_t saved = 0;
  message->openTaggedStruct(&saved, tag);
  SRRecordFault found = SR_RECORD_SOUND;
  if (field.kind == SRF_STRLIST) found = static_cast<SRStringList *>(value)->read(message, fieldIdMap);
  if (field.kind == SRF_U32ARRAY) found = static_cast<SRUInt32Array *>(value)->read(message, fieldIdMap);
  if (field.kind == SRF_PLUGININFO) found = static_cast<ConnectedPluginInfoList *>(value)->read(message, fieldIdMap);
  // Closed after a refused record too, so that the fields after it can still be read.
  message->closeTaggedStruct(saved);
  if (fault) *fault = found;
  return found == SR_RECORD_SOUND;
}

void sr_field_trace(STPLog *log, const SRFieldDesc &field, const void *value) {
  switch (field.kind) {
    case SRF_U1: log->appendHex(*static_cast<const bool *>(value) ? 1 : 0, false); return;
    case SRF_U4: log->appendHex(*static_cast<const uint32_t *>(value), false); return;
    case SRF_U8: log->appendHex64(*static_cast<const uint64_t *>(value), false); return;
    case SRF_STR: {
      const char *text = *static_cast<const char *const *>(value);
      log->append("\"");
      if (text) log->append(text);
      log->append("\"");
      return;
    }
    case SRF_FN: {
      // The caller's own text, not the absolute form that travels.
      const char *text = *static_cast<const char *const *>(value);
      if (text) log->append(text);
      return;
    }
    case SRF_STRLIST: static_cast<const SRStringList *>(value)->trace(log); return;
    case SRF_U32ARRAY: static_cast<const SRUInt32Array *>(value)->trace(log); return;
    case SRF_PLUGININFO: static_cast<const ConnectedPluginInfoList *>(value)->trace(log); return;
  }
}

void sr_fields_trace(STPLog *log, const SRFieldDesc *fields, int count, const void *const *values) {
  for (int i = 0; i < count; ++i) {
    if (i) log->append(", ");
    log->append(fields[i].name);
    log->append(":");
    // The choice is made here and not in sr_field_trace, so a direct caller of that function
    // prints the value as it is.
    if (sr_field_holds_environment(fields, count, i))
      sr_field_trace_hidden(log, fields[i], values[i]);
    else
      sr_field_trace(log, fields[i], values[i]);
  }
}
