/*
 * Keeps the first failure of a sequence of host calls by giving each call a cleared scratch record
 * and copying it to the caller's record only while that one still holds id 0.
 */
#include "services/flash/str/driver_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void error_clear(ErrorInfo *einfo) {
  if (einfo == nullptr) return;
  einfo->id = 0;
  std::memset(einfo->text, 0, sizeof einfo->text);
}

void error_set(ErrorInfo *einfo, int32_t id, const char *format, ...) {
  if (einfo == nullptr) return;
  einfo->id = id;
  va_list args;
  va_start(args, format);
  std::vsnprintf(einfo->text, sizeof einfo->text, format, args);
  va_end(args);
  einfo->text[sizeof einfo->text - 1] = '\0';
}

void FirstError::merge() {
  if (!pending_) return;
  pending_ = false;
  // With steps ending in ids 0, 7 and 9, the caller keeps 7.
  if (caller_->id == 0 && step_.id != 0) std::memcpy(caller_, &step_, sizeof step_);
}

ErrorInfo *FirstError::next() {
  if (caller_ == nullptr) return nullptr;
  merge();
  error_clear(&step_);
  pending_ = true;
  return &step_;
}

// Collects the last step too, which no later next() would.
bool FirstError::failed() {
  if (caller_ == nullptr) return false;
  merge();
  return caller_->id != 0;
}
