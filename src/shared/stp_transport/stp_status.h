// The outcome record that every transport and spec-class operation fills: a
// code and a constant text that usually names the operation in brackets.
// The record never owns its text.
#pragma once

#include <cstdint>

enum STPStatusCode : int32_t {
  STP_STATUS_OK = 0,
  STP_STATUS_CONNECTION_LOST = 1,  // also a protocol error; the text says whether the transport closed
  STP_STATUS_INVALID_CALL = 3,
  STP_STATUS_PEER_CLOSED = 5,
  STP_STATUS_TIMEOUT = 7,
  STP_STATUS_NOT_SUPPORTED = 8,
};

struct STPStatus {
  STPStatus() : _text(""), _code(STP_STATUS_OK) {}
  ~STPStatus() {}

  const char *text() const { return _text; }
  int32_t code() const { return _code; }
  bool ok() const { return _code == STP_STATUS_OK; }

  void set(int32_t code, const char *text) {
    _code = code;
    _text = text ? text : "";
  }
  void clear() { set(STP_STATUS_OK, ""); }
  // Copies both members into an out-parameter; a null one or the record
  // itself is left alone.
  void copyTo(STPStatus *out) const {
    if (out && out != this) {
      out->_text = _text;
      out->_code = _code;
    }
  }

  const char *_text;
  int32_t _code;
};
