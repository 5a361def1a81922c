// The four record types the ServiceRouter messages carry: a counted list of
// strings, a counted array of 32-bit values, and the list of connected
// plugins a router reports. Each traces itself into a log, writes itself into
// an open nested struct of an outgoing message, and reads itself from one of
// a received message through the endpoint's field-id map.
//
// The peer's counts are not trusted: a list whose two counts disagree, that
// claims more elements than its bytes can hold, or whose count is negative,
// is refused (read names the fault and leaves the record empty), so every
// loop over count stays within what was decoded.
#pragma once

#include <cstdint>

class STPLog;
class STPMessage;

// What read found wrong with a record's counts.
enum SRRecordFault {
  SR_RECORD_SOUND,
  SR_RECORD_COUNTS_DISAGREE,
  SR_RECORD_COUNT_PAST_BYTES,
  SR_RECORD_NEGATIVE_COUNT,
};

// The words the receive log gives a fault: "its counts disagree" and so on.
const char *sr_record_fault_text(SRRecordFault fault);

// Records are owned by whoever made them; they are handed to handlers and
// senders by reference, never copied.
struct SRStringList {
  int32_t count = 0;
  char **data = nullptr;  // count strings (allocate hook), each may be null

  SRStringList() = default;
  ~SRStringList() { clear(); }
  SRStringList(const SRStringList &) = delete;
  SRStringList &operator=(const SRStringList &) = delete;

  // Copies of the texts; the list must be empty.
  void assign(const char *const *texts, int32_t n);
  void clear();
  void trace(STPLog *log) const;
  // Tags are the writer's own: tagBase is added to each (0 for this group's
  // own table).
  void write(STPMessage *message, int32_t tagBase = 0) const;
  SRRecordFault read(STPMessage *message, const int32_t *fieldIdMap);
};

struct SRUInt32Array {
  int32_t count = 0;
  uint32_t *data = nullptr;  // null when empty

  SRUInt32Array() = default;
  ~SRUInt32Array() { clear(); }
  SRUInt32Array(const SRUInt32Array &) = delete;
  SRUInt32Array &operator=(const SRUInt32Array &) = delete;

  void assign(const uint32_t *values, int32_t n);
  void clear();
  void trace(STPLog *log) const;
  void write(STPMessage *message, int32_t tagBase = 0) const;
  SRRecordFault read(STPMessage *message, const int32_t *fieldIdMap);
};

class ConnectedPluginInfo {
 public:
  ConnectedPluginInfo() = default;
  virtual ~ConnectedPluginInfo();
  ConnectedPluginInfo(const ConnectedPluginInfo &) = delete;
  ConnectedPluginInfo &operator=(const ConnectedPluginInfo &) = delete;

  void trace(STPLog *log) const;
  void write(STPMessage *message, int32_t tagBase = 0) const;
  void read(STPMessage *message, const int32_t *fieldIdMap);

  bool _persistent = false;
  char *_exec = nullptr;  // allocate hook, may be null
  uint32_t _pid = 0xFFFFFFFFu;
  uint32_t _pluginID = 0xFFFFFFFFu;
  bool _onSameHostAsCaller = false;
};

class ConnectedPluginInfoList {
 public:
  ConnectedPluginInfoList() = default;
  virtual ~ConnectedPluginInfoList();
  ConnectedPluginInfoList(const ConnectedPluginInfoList &) = delete;
  ConnectedPluginInfoList &operator=(const ConnectedPluginInfoList &) = delete;

  // count default-constructed entries; the list must be empty.
  void resize(int32_t n);
  void clear();
  void trace(STPLog *log) const;
  void write(STPMessage *message, int32_t tagBase = 0) const;
  SRRecordFault read(STPMessage *message, const int32_t *fieldIdMap);

  int32_t count = 0;
  ConnectedPluginInfo *data = nullptr;  // null when empty
};
