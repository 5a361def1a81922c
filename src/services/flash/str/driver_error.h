// The flash driver's use of the host's error record: filling it with an id
// and a formatted text, and keeping the first error of a run of host calls.
// Every host call overwrites the record it is given (a success writes id 0),
// so a sequence that checks only at its end must give each call its own.
#pragma once

#include <cstdint>

#include "services/flash/host/host_plain.h"

// Error ids the driver reports itself (the host reports its own through the
// same record).
constexpr int32_t DRIVER_ERROR_REQUEST = 1;        // a request the driver refuses
constexpr int32_t DRIVER_ERROR_LOCKED = 2;         // a protected sector
constexpr int32_t DRIVER_ERROR_AGENT_WIDTH = 4;    // an agent without an instruction width
constexpr int32_t DRIVER_ERROR_UNIMPLEMENTED = 5;  // a request the driver does not implement
constexpr int32_t DRIVER_ERROR_AGENT = -1;         // an agent stalled or took an exception

// True when a record is given and holds an error.
inline bool error_reported(const ErrorInfo *einfo) { return einfo != nullptr && einfo->id != 0; }

// Clears the record (id 0, empty text); a null record is left alone.
void error_clear(ErrorInfo *einfo);

// Sets the id and the formatted text (cut to the record's size); a null
// record is left alone.
void error_set(ErrorInfo *einfo, int32_t id, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Hands each host call of a sequence a record of its own and keeps the first
// error in the caller's record. Without a caller's record every call gets
// none, as the host then cannot report errors anyway.
class FirstError {
 public:
  explicit FirstError(ErrorInfo *caller) : caller_(caller) {}
  FirstError(const FirstError &) = delete;
  FirstError &operator=(const FirstError &) = delete;

  // The record for the next host call (null without a caller's record).
  ErrorInfo *next();
  // True when the caller's record now holds an error.
  bool failed();

 private:
  void merge();

  ErrorInfo *caller_;
  ErrorInfo step_{};
  bool pending_ = false;
};
