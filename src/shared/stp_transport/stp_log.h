// Send and receive logs of the STP endpoints: one text at a time is
// collected in a buffer and, when it ends, filed with the logging client
// under the name of the endpoint that wrote it and handed to the log's sink
// (none in the base, a file, a time-stamped file or standard error).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "shared/gen_log.h"
#include "shared/libcxxutil/ut_string.h"
#include "shared/platform/plat_localtime.h"

// Whoever writes texts into a log: an endpoint with a display name under
// which the logging client files them (every STPSpecClass).
class STPLogOriginator {
 public:
  virtual const char *getDisplayName() const = 0;

 protected:
  virtual ~STPLogOriginator() {}
};

constexpr uint32_t STP_LOG_CAPACITY = 0x4000;
// A growable log that has grown beyond this gives the memory back after the text.
constexpr uint32_t STP_LOG_SHRINK_ABOVE = 0x10000;

class STPLog {
 public:
  STPLog();
  virtual ~STPLog();
  STPLog(const STPLog &) = delete;
  STPLog &operator=(const STPLog &) = delete;

  // Writes the line prefix of a new text; nothing in the base.
  virtual void startText(const STPLogOriginator *originator);
  // Outputs one finished text (it ends in a newline); nothing in the base.
  virtual void writeText(const char *text);

  // Whether a sink of this log's own writes its texts out. Every class
  // derived from the plain log is taken to have one; the plain log has none.
  virtual bool hasSink() const;
  // Whether a text ended now would reach anyone: the log's sink, or the
  // logging client when the host registered a receiver with it. Writers ask
  // this before they format a text, so that no one pays for an unread log.
  // Asked several times per message: the answer of hasSink is kept.
  bool isHeard() const {
    return gen_log_has_receiver() || (_sinkKnown != kSinkUnknown ? _sinkKnown == kSinkYes : hasSinkSlow());
  }

  void setGrowable(bool growable) { _growable = growable; }
  void logStart(const STPLogOriginator *originator);
  void logEnd(const STPLogOriginator *originator);

  void append(const char *text);
  void appendBytes(const char *bytes, uint32_t count);
  void printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void vprintf(const char *fmt, va_list args);
  // "0x" and the lower-case digits without leading zeros, then ", " when asked.
  void appendHex(uint32_t value, bool comma);
  void appendHex64(uint64_t value, bool comma);

  // A new 16-byte string (allocate hook, caller frees) with the time of day.
  static char *newTimestampText();

  const char *text() const { return _buffer; }
  uint32_t length() const { return _length; }
  uint32_t capacity() const { return _capacity; }

 protected:
  bool ensureRoom(uint64_t added);
  // Gives a buffer grown past the first capacity back down to it when the
  // text it holds fits there; a failed reallocation keeps the buffer.
  void shrinkToFirstCapacity();
  bool hasSinkSlow() const;

  enum : int8_t { kSinkUnknown, kSinkNo, kSinkYes };
  mutable int8_t _sinkKnown = kSinkUnknown;

  bool _growable;
  char *_buffer;
  uint32_t _capacity;
  uint32_t _length;
  const STPLogOriginator *_cachedOriginator;
  const char *_cachedNameSource;  // the originator's name text when it was copied
  UTString _cachedOriginatorName;
};

class STPFileLog : public STPLog {
 public:
  STPFileLog(FILE *file, bool owns);
  ~STPFileLog() override;
  void writeText(const char *text) override;

 protected:
  FILE *_file;
  bool _owns;
};

class TimestampedSTPFileLog : public STPFileLog {
 public:
  TimestampedSTPFileLog(FILE *file, bool owns);
  void startText(const STPLogOriginator *originator) override;
};

class TimestampedSTPStdErrLog : public STPLog {
 public:
  TimestampedSTPStdErrLog();
  void startText(const STPLogOriginator *originator) override;
  void writeText(const char *text) override;
};

// "%02d:%02d:%02d.%06d" of the local time and the suffix, bounded by size;
// answers the length the formatter reports.
int stp_time_of_day(char *buffer, int size, const char *suffix);
// The clock behind the time stamps; replaceable so that texts can be compared.
extern int (*stp_log_clock)(PlatTimeOfDay *out);
