/*
 * Converts counted lists and plugin entries between heap memory and tagged message fields, and
 * prints them into a log. Writing and reading mirror each other: both sides take the same fields
 * in the same order, and a reader first turns each tag into the peer's through the field-id map.
 * Lists that hold strings or plugin entries have their counts checked before anything is allocated
 * for them, while the integer array is decoded first and compared afterwards. Strings and flat
 * arrays are released with gen_free_hook, but plugin entries come from new[] and go through
 * delete[], so the two must not be mixed.
 */
#include "services/servicerouter_proxy/group/servicerouter_records.h"

#include <cstring>

#include "services/servicerouter_proxy/group/servicerouter_tables.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// The smallest encoding of one element: a tag word and a value word. A
// count beyond what the bytes of its struct can hold is a lie.
constexpr int32_t kMinElementBytes = 8;

int32_t bytes_left(const STPMessage *message) { return message->_windowEnd - message->_windowStart; }

// The product is taken in 64 bits so that a huge count cannot wrap. With 16 bytes left, a count of
// 3 passes (24 <= 24) and 4 is refused (32 > 24).
bool count_fits(const STPMessage *message, int32_t n) {
  return int64_t(n) * kMinElementBytes <= int64_t(bytes_left(message)) + kMinElementBytes;
}

// The two counts of a list, as read; the second is the number of elements.
SRRecordFault list_fault(const STPMessage *message, int32_t declared, int32_t n) {
  // Disagreement is tested first, so counts of -1 and 5 are reported as disagreeing, not as
  // negative.
  if (declared != n) return SR_RECORD_COUNTS_DISAGREE;
  // This has to come before the size test, which any negative count would pass.
  if (n < 0) return SR_RECORD_NEGATIVE_COUNT;
  if (!count_fits(message, n)) return SR_RECORD_COUNT_PAST_BYTES;
  return SR_RECORD_SOUND;
}

// A null text prints as an empty pair of quotes, so the log does not tell null from empty.
void trace_quoted(STPLog *log, const char *text) {
  log->append("\"");
  if (text) log->append(text);
  log->append("\"");
}

void trace_head(STPLog *log, int32_t count) {
  log->append("{count:");
  log->appendHex(uint32_t(count), false);
  log->append(" data:");
}

// A null map means the tags are used unchanged; otherwise the tag is the index into the map.
int32_t map(const int32_t *fieldIdMap, SRTag tag) { return fieldIdMap ? fieldIdMap[tag] : int32_t(tag); }

}  // namespace

const char *sr_record_fault_text(SRRecordFault fault) {
  switch (fault) {
    case SR_RECORD_SOUND: break;
    case SR_RECORD_COUNTS_DISAGREE: return "its counts disagree";
    case SR_RECORD_COUNT_PAST_BYTES: return "a count is past its bytes";
    case SR_RECORD_NEGATIVE_COUNT: return "a count is negative";
  }
  // Reached for a sound record and for a value outside the enum.
  return "";
}

// ---- SRStringList ----

void SRStringList::assign(const char *const *texts, int32_t n) {
  // The old contents are freed before the copying starts, so texts must not point into this list.
  // Null entries stay null.
  clear();
  if (n <= 0) return;
  data = static_cast<char **>(gen_alloc_hook(size_t(n), sizeof(char *)));
  count = n;
  for (int32_t i = 0; i < n; ++i) data[i] = texts[i] ? gen_strdup(texts[i]) : nullptr;
}

// Frees the strings before the array that holds their pointers. Resetting both fields leaves a
// state that can be cleared again, as read and the destructor do.
void SRStringList::clear() {
  for (int32_t i = 0; data && i < count; ++i) gen_free_hook(data[i]);
  gen_free_hook(data);
  data = nullptr;
  count = 0;
}

void SRStringList::trace(STPLog *log) const {
  trace_head(log, count);
  for (int32_t i = 0; data && i < count; ++i) {
    trace_quoted(log, data[i]);
    log->append(", ");
  }
  log->append("}");
}

void SRStringList::write(STPMessage *message, int32_t tagBase) const {
  // The count goes out twice because read takes two counts and compares them.
  message->putTaggedInt32(SR_TAG_count + tagBase, uint32_t(count));
  message->putTaggedInt32(SR_TAG_count + tagBase, uint32_t(count));
  for (int32_t i = 0; data && i < count; ++i) message->putTaggedString(SR_TAG_data + tagBase, data[i]);
}

SRRecordFault SRStringList::read(STPMessage *message, const int32_t *fieldIdMap) {
  clear();
  const int32_t declared = int32_t(message->getTaggedInt32(map(fieldIdMap, SR_TAG_count)));
  const int32_t n = int32_t(message->getTaggedInt32(map(fieldIdMap, SR_TAG_count)));
  // SR_RECORD_SOUND is zero, so only a real fault returns here, with the list still empty from the
  // clear above.
  if (SRRecordFault fault = list_fault(message, declared, n)) return fault;
  if (n > 0) {
    data = static_cast<char **>(gen_alloc_hook(size_t(n), sizeof(char *)));
    // Every element carries the same tag, so position alone tells them apart. The list owns each
    // string and clear frees it.
    for (int32_t i = 0; i < n; ++i) data[i] = message->getTaggedString(map(fieldIdMap, SR_TAG_data));
  }
  count = n;
  return SR_RECORD_SOUND;
}

// ---- SRUInt32Array ----

void SRUInt32Array::assign(const uint32_t *values, int32_t n) {
  clear();
  if (n <= 0) return;
  data = static_cast<uint32_t *>(gen_alloc_hook(size_t(n), sizeof(uint32_t)));
  std::memcpy(data, values, size_t(n) * sizeof(uint32_t));
  count = n;
}

void SRUInt32Array::clear() {
  gen_free_hook(data);
  data = nullptr;
  count = 0;
}

void SRUInt32Array::trace(STPLog *log) const {
  trace_head(log, count);
  for (int32_t i = 0; data && i < count; ++i) log->appendHex(data[i], true);
  log->append("}");
}

void SRUInt32Array::write(STPMessage *message, int32_t tagBase) const {
  message->putTaggedInt32(SR_TAG_count + tagBase, uint32_t(count));
  // The array call gets a count of its own, which read compares with the one written before it.
  // The 4 is the element size in bytes.
  message->putTaggedCountedArray(SR_TAG_data + tagBase, data, data ? count : 0, 4);
}

SRRecordFault SRUInt32Array::read(STPMessage *message, const int32_t *fieldIdMap) {
  clear();
  const int32_t declared = int32_t(message->getTaggedInt32(map(fieldIdMap, SR_TAG_count)));
  int32_t n = 0;
  // The array's own count is already cut to its bytes: a count beyond them
  // shows as a disagreement.
  void *values = message->getTaggedCountedArray(map(fieldIdMap, SR_TAG_data), &n, 4);
  // If 5 are declared and only 3 decoded, the record is refused as disagreeing; a declared -1
  // against 0 decoded is reported as negative.
  if (declared != n) {
    // The decoded block is not yet owned by the record, so a refusal must free it here.
    gen_free_hook(values);
    return declared < 0 ? SR_RECORD_NEGATIVE_COUNT : SR_RECORD_COUNTS_DISAGREE;
  }
  data = static_cast<uint32_t *>(values);
  count = n;
  return SR_RECORD_SOUND;
}

// ---- ConnectedPluginInfo ----

ConnectedPluginInfo::~ConnectedPluginInfo() { gen_free_hook(_exec); }

void ConnectedPluginInfo::trace(STPLog *log) const {
  log->append("{_persistent:");
  log->appendHex(_persistent ? 1 : 0, false);
  log->append(" _exec:");
  trace_quoted(log, _exec);
  log->append(" _pid:");
  log->appendHex(_pid, false);
  log->append(" _pluginID:");
  log->appendHex(_pluginID, false);
  log->append(" _onSameHostAsCaller:");
  log->appendHex(_onSameHostAsCaller ? 1 : 0, false);
  log->append("}");
}

void ConnectedPluginInfo::write(STPMessage *message, int32_t tagBase) const {
  message->putTaggedInt8(SR_TAG__persistent + tagBase, _persistent ? 1 : 0);
  message->putTaggedString(SR_TAG__exec + tagBase, _exec);
  message->putTaggedInt32(SR_TAG__pid + tagBase, _pid);
  message->putTaggedInt32(SR_TAG__pluginID + tagBase, _pluginID);
  message->putTaggedInt8(SR_TAG__onSameHostAsCaller + tagBase, _onSameHostAsCaller ? 1 : 0);
}

void ConnectedPluginInfo::read(STPMessage *message, const int32_t *fieldIdMap) {
  // The entry may already hold a string, which would leak when _exec is overwritten below.
  gen_free_hook(_exec);
  _persistent = message->getTaggedInt8(map(fieldIdMap, SR_TAG__persistent)) != 0;
  _exec = message->getTaggedString(map(fieldIdMap, SR_TAG__exec));
  _pid = message->getTaggedInt32(map(fieldIdMap, SR_TAG__pid));
  _pluginID = message->getTaggedInt32(map(fieldIdMap, SR_TAG__pluginID));
  _onSameHostAsCaller = message->getTaggedInt8(map(fieldIdMap, SR_TAG__onSameHostAsCaller)) != 0;
}

// ---- ConnectedPluginInfoList ----

ConnectedPluginInfoList::~ConnectedPluginInfoList() { clear(); }

void ConnectedPluginInfoList::resize(int32_t n) {
  clear();
  if (n <= 0) return;
  // Entries start with their member defaults, so _exec is null and the first read has no old
  // string to release.
  data = new ConnectedPluginInfo[size_t(n)];
  count = n;
}

void ConnectedPluginInfoList::clear() {
  // Runs each entry's destructor, which frees its _exec.
  delete[] data;
  data = nullptr;
  count = 0;
}

void ConnectedPluginInfoList::trace(STPLog *log) const {
  trace_head(log, count);
  for (int32_t i = 0; data && i < count; ++i) {
    data[i].trace(log);
    log->append(", ");
  }
  log->append("}");
}

void ConnectedPluginInfoList::write(STPMessage *message, int32_t tagBase) const {
  message->putTaggedInt32(SR_TAG_count + tagBase, uint32_t(count));
  message->putTaggedInt32(SR_TAG_count + tagBase, uint32_t(count));
  for (int32_t i = 0; data && i < count; ++i) {
    int32_t position = 0;
    // Each entry gets a nested struct of its own; the position set here must reach the matching
    // end call.
    message->beginTaggedStruct(&position, SR_TAG_data + tagBase);
    data[i].write(message, tagBase);
    message->endTaggedStruct(position);
  }
}

// The caller's list is filled as given: entries already there are kept
// only when nothing was decoded.
SRRecordFault ConnectedPluginInfoList::read(STPMessage *message, const int32_t *fieldIdMap) {
  const int32_t declared = int32_t(message->getTaggedInt32(map(fieldIdMap, SR_TAG_count)));
  const int32_t n = int32_t(message->getTaggedInt32(map(fieldIdMap, SR_TAG_count)));
  if (SRRecordFault fault = list_fault(message, declared, n)) return fault;
  if (n <= 0) return SR_RECORD_SOUND;
  // Replaces the caller's entries only now, once the counts have passed and there is something to
  // decode.
  resize(n);
  for (int32_t i = 0; i < n; ++i) {
    uint64_t saved = 0;
    message->openTaggedStruct(&saved, map(fieldIdMap, SR_TAG_data));
    data[i].read(message, fieldIdMap);
    // Hands back the value stored by the open call, before the next entry is opened.
    message->closeTaggedStruct(saved);
  }
  return SR_RECORD_SOUND;
}
