#include "host/host_field_reader.h"

#include "shared/gen_mem.h"

namespace strhost {

using namespace host_scan;

STPMessage &HostFieldReader::message() {
  if (!m_) {
    // The same offsets in the copy: the copy holds the same bytes.
    m_ = framer_.frame(framer_.context);
    const char *body = m_->getBody();
    m_->_buffer._read = reinterpret_cast<uint8_t *>(const_cast<char *>(body + (own_.cursor - body_)));
    m_->_nextField = body + (own_.next - body_);
  }
  return *m_;
}

const char *HostFieldReader::word(int32_t *length) {
  if (m_) return m_->readAsciiWord(length);
  const char *word = stp_skip_blanks(own_.cursor);
  const char *end = word;
  while (*end && *end != ' ') ++end;
  *length = int32_t(end - word);
  own_.cursor = own_.next = stp_skip_blanks(end);
  return word;
}

// A quoted text without escapes, or null with its blank: either way the
// next field begins behind what was read and its blanks.
bool HostFieldReader::string(const char *name, size_t name_length, std::string *text) {
  Positions at = positions();
  const char *value = in_order_value(at, name, name_length);
  if (!value) return stringByLookup(name, text);
  if (*value == '"') {
    const char *end = value + 1;
    while (*end && *end != '"' && *end != '\\') ++end;
    if (*end != '"') return stringByLookup(name, text);
    text->assign(value + 1, size_t(end - value - 1));
    at.cursor = end + 1;
  } else {
    static constexpr char kNull[] = "null ";
    for (size_t i = 0; i < sizeof kNull - 1; ++i)
      if (value[i] != kNull[i]) return stringByLookup(name, text);
    text->clear();
    at.cursor = value + sizeof kNull - 1;
  }
  commit(at.cursor, stp_skip_blanks(at.cursor));
  return *value == '"';
}

// The array record as the service writes it: "{", the count field, the data
// field "(0x<n> )[", number elements each ending at a blank or the "]", and
// nothing but blanks between the "]" and the "}". Its elements are then
// those the element loop reads; the skips of the array and of the record
// (which set the next-field positions) end behind the "]" and the "}" with
// their blanks, since no element starts or holds a character that opens a
// level or a string.
void HostFieldReader::array(const char *name, size_t name_length, std::vector<int32_t> *values) {
  Positions at = positions();
  const char *record = in_order_value(at, name, name_length);
  if (!record || *record != '{') return arrayByLookup(name, values);
  at.cursor = at.next = record + 1;
  uint64_t ignored = 0;
  static constexpr char kCount[] = "count";
  static constexpr char kData[] = "data";
  if (!number_in_order(at, kCount, sizeof kCount - 1, &ignored)) return arrayByLookup(name, values);
  const char *data = in_order_value(at, kData, sizeof kData - 1);
  uint32_t announced = 0;
  const char *p = data ? stp_ascii_counted_opening(data, &announced) : nullptr;
  if (!p) return arrayByLookup(name, values);
  // A negative count means no elements; one larger than the text is cut
  // by the element loop at the "]".
  const int32_t count = int32_t(announced) < 0 ? 0 : int32_t(announced);
  values->clear();
  for (int32_t i = 0; i < count; ++i) {
    const char *element = stp_skip_blanks(p);
    if (*element == ']' || *element == '\0') break;
    uint64_t v = 0;
    if (!stp_ascii_parse_number(element, &v) || (*element != ' ' && *element != ']'))
      return arrayByLookup(name, values);
    values->push_back(int32_t(uint32_t(v)));
    p = element;
  }
  const char *close = stp_skip_blanks(p);
  if (*close != ']') return arrayByLookup(name, values);
  const char *brace = stp_skip_blanks(close + 1);
  if (*brace != '}') return arrayByLookup(name, values);
  commit(brace + 1, stp_skip_blanks(brace + 1));
}

int64_t HostFieldReader::numberByLookup(const char *name) { return message().getAsciiInt64(name); }

int64_t HostFieldReader::recordNumberByLookup(const char *name) {
  STPMessage &m = message();
  const char *saved = nullptr;
  m.openAsciiStruct(&saved, name);
  const int64_t v = m.parseAsciiInt64();
  m.closeAsciiStruct(saved);
  return v;
}

bool HostFieldReader::stringByLookup(const char *name, std::string *text) {
  STPMessage &m = message();
  char *s = m.getAsciiString(name);
  const bool present = s != nullptr;
  if (present)
    text->assign(s);
  else
    text->clear();
  gen_free(s);
  return present;
}

void HostFieldReader::arrayByLookup(const char *name, std::vector<int32_t> *values) {
  STPMessage &m = message();
  values->clear();
  const char *record = nullptr;
  m.openAsciiStruct(&record, name);
  m.getAsciiInt32("count");
  const char *saved = nullptr;
  const int32_t n = m.openAsciiArray(&saved, "data");
  // The count comes from the peer: take elements only while the text has
  // them, so a wrong count costs nothing.
  for (int32_t i = 0; i < n; ++i) {
    const char *p = stp_skip_blanks(m.getAsciiCursor());
    if (*p == ']' || *p == '\0') break;
    values->push_back(m.parseAsciiInt32());
  }
  m.closeAsciiArray(saved);
  m.closeAsciiStruct(record);
}

}  // namespace strhost
