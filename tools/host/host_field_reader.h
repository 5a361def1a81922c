// Reads the fields of a received host call as STPMessage's ASCII readers do,
// with the same values and the same read positions left behind, for every
// body. The service writes a call's fields in the order the host's handler
// reads them, so each read first tries that case alone in one forward pass
// over the text; anything else (a field out of order or missing, an odd
// value, escapes) is read by the message's own readers from the position the
// fast pass left untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared/stp_transport/stp_ascii.h"
#include "shared/stp_transport/stp_message.h"

namespace strhost {

// The scans the fast pass is made of, inline so that a field's name, whose
// length the handler's literal fixes, is compared without a loop.
namespace host_scan {

// The two text positions of a received message: where the next value is
// parsed and where the next field of the level is expected. The fast pass
// moves a copy and writes it back only when it read the whole value.
struct Positions {
  const char *cursor;
  const char *next;
  const char *end;  // the terminating zero bytes of the body
};

// The value of the field when it is the one at the next-field position and
// the cursor stands there too (the lookup is in order), else null. The name
// and its colon are compared only where the body holds that many bytes; a
// zero byte before them differs from every name character, as it does in a
// comparison that stops at the terminator.
[[gnu::always_inline]] inline const char *in_order_value(Positions &at, const char *name, size_t n) {
  const char *p = stp_skip_blanks(at.next);
  if (p != stp_skip_blanks(at.cursor)) return nullptr;
  if (size_t(at.end - p) <= n || std::memcmp(p, name, n) != 0 || p[n] != ':') return nullptr;
  at.cursor = stp_skip_blanks(p + n + 1);
  return at.cursor;
}

// A number field read in order whose value starts with digits: the cursor
// stops behind them and the next field begins behind the token and its
// blanks, as the message's lookup leaves them.
[[gnu::always_inline]] inline bool number_in_order(Positions &at, const char *name, size_t n, uint64_t *v) {
  const char *value = in_order_value(at, name, n);
  if (!value) return false;
  const char *p = value;
  if (!stp_ascii_parse_number(p, v)) return false;
  at.cursor = p;
  at.next = stp_skip_blanks(stp_ascii_token_end(p));
  return true;
}

}  // namespace host_scan

// Gives the received message of a packet read in place, framed when a read
// first needs the message's own readers.
struct HostFramer {
  STPMessage *(*frame)(void *context) = nullptr;
  void *context = nullptr;
};

class HostFieldReader {
 public:
  HostFieldReader() = default;
  // Reads a received message.
  explicit HostFieldReader(STPMessage &message) : m_(&message) {}
  // Reads a packet's body where it lies. The body must end in a zero byte,
  // so that every scan stops inside it; framer gives the message of the
  // same bytes for what the in-order pass does not read.
  HostFieldReader(const char *body, size_t body_length, HostFramer framer)
      : body_(body), own_{body, body, body + body_length}, framer_(framer) {}

  // The message name at the start of a request body (readAsciiWord).
  const char *word(int32_t *length);
  // The same read when the name is this word followed by a blank, as the
  // service writes it; false, with nothing read, for any other text.
  bool takeWord(const char *word, size_t n) {
    host_scan::Positions at = positions();
    const char *p = at.cursor;
    if (size_t(at.end - p) <= n || std::memcmp(p, word, n) != 0 || p[n] != ' ') return false;
    const char *next = stp_skip_blanks(p + n);
    commit(next, next);
    return true;
  }
  // The message the reads go to from here on, framed when there is none yet.
  STPMessage &message();

  // getAsciiInt64 of the name.
  template <size_t N>
  int64_t number(const char (&name)[N]) {
    host_scan::Positions at = positions();
    uint64_t v = 0;
    if (!host_scan::number_in_order(at, name, N - 1, &v)) return numberByLookup(name);
    commit(at.cursor, at.next);
    return int64_t(v);
  }
  // A record holding one number (an address): openAsciiStruct,
  // parseAsciiInt64 and closeAsciiStruct. In the form "{", blanks, a
  // number, blanks, "}" the record's skip ends behind the brace and its
  // blanks, where the close leaves the next field.
  template <size_t N>
  int64_t recordNumber(const char (&name)[N]) {
    using namespace host_scan;
    Positions at = positions();
    const char *value = in_order_value(at, name, N - 1);
    if (!value || *value != '{') return recordNumberByLookup(name);
    const char *p = stp_skip_blanks(value + 1);
    uint64_t v = 0;
    if (!stp_ascii_parse_number(p, &v)) return recordNumberByLookup(name);
    const char *brace = stp_skip_blanks(p);
    if (*brace != '}') return recordNumberByLookup(name);
    commit(brace + 1, stp_skip_blanks(brace + 1));
    return int64_t(v);
  }
  // getAsciiString of the name, into text; false for null (text empty).
  bool string(const char *name, size_t name_length, std::string *text);
  // A counted array record { count:... data:(n)[ ... ] }: the elements, at
  // most as many as its count announced and its text holds.
  void array(const char *name, size_t name_length, std::vector<int32_t> *values);

  // Where the reads stand: the cursor, the next-field position and the end
  // of the body, in the message once it is framed.
  host_scan::Positions positions() const {
    if (!m_) return own_;
    return {m_->getAsciiCursor(), m_->_nextField,
            reinterpret_cast<const char *>(m_->_buffer._start) + m_->getBodyEnd()};
  }

  // The same reads through the message's readers alone.
  int64_t numberByLookup(const char *name);
  int64_t recordNumberByLookup(const char *name);
  bool stringByLookup(const char *name, std::string *text);
  void arrayByLookup(const char *name, std::vector<int32_t> *values);

 private:
  void commit(const char *cursor, const char *next) {
    if (!m_) {
      own_.cursor = cursor;
      own_.next = next;
      return;
    }
    m_->_buffer._read = reinterpret_cast<uint8_t *>(const_cast<char *>(cursor));
    m_->_nextField = next;
  }

  STPMessage *m_ = nullptr;
  // In place, until the message is framed: the body and its positions.
  const char *body_ = nullptr;
  host_scan::Positions own_{nullptr, nullptr, nullptr};
  HostFramer framer_;
};

}  // namespace strhost
