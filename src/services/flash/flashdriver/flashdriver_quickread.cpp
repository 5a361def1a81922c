#include "services/flash/flashdriver/flashdriver_quickread.h"

#include <cstring>

#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_ascii.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// The message's two read positions: the cursor and the next-field position.
// Each step below works on a copy and the message takes the result only
// when the whole field was read, so a field that is not in the written form
// leaves the message as it was for its own readers.
// The end of the counted text bounds every read of several bytes at once.
struct ReadAt {
  const char *cursor;
  const char *next;
  const char *end;
  void to(const char *c, const char *n) {
    cursor = c;
    next = n;
  }
};

uint64_t load_word(const char *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The field's name and its colon at p. Names of the table are compared in
// whole words against their zero-padded copy when the words they take lie
// before the end of the text, byte by byte otherwise.
bool name_at(const char *p, const char *end, const FlashFieldDesc &f) {
  const FlashPaddedName &padded = f.padded;
  if (padded.padded() && end - p >= padded.last_at + 8) {
    for (int32_t i = 0; i < padded.last_at; i += 8)
      if (load_word(p + i) != load_word(padded.text + i)) return false;
    return ((load_word(p + padded.last_at) ^ padded.last_word) & padded.last_mask) == 0;
  }
  const int32_t n = f.length;
  for (int32_t i = 0; i < n; ++i)
    if (p[i] != f.name[i]) return false;
  return p[n] == ':';
}

// The value of the named field when it is the next one in order: the cursor
// stands at it (blanks aside) and the name matches there.
const char *value_in_order(const ReadAt &at, const FlashFieldDesc &f) {
  const char *p = stp_skip_blanks(at.next);
  if (!f.name || (at.cursor != at.next && p != stp_skip_blanks(at.cursor))) return nullptr;
  return name_at(p, at.end, f) ? stp_skip_blanks(p + f.length + 1) : nullptr;
}

// A numeric field: the cursor stops behind the digits, the next field
// begins behind the token they start.
bool number_field(ReadAt *at, const FlashFieldDesc &f, uint64_t *number) {
  const char *value = value_in_order(*at, f);
  const char *end = value ? stp_ascii_hex_literal(value, number) : nullptr;
  if (!end) return false;
  at->to(end, stp_skip_blanks(stp_ascii_token_end(end)));
  return true;
}

// A string field: a quoted text without backslashes, or null. The text is
// [*begin, *begin + *length); null leaves *begin null.
bool text_field(ReadAt *at, const FlashFieldDesc &f, const char **begin, size_t *length) {
  const char *value = value_in_order(*at, f);
  if (!value) return false;
  const char *read_to = nullptr;
  if (*value == '"') {
    const char *end = value + 1;
    while (*end && *end != '"') {
      if (*end == '\\') return false;
      ++end;
    }
    if (!*end) return false;
    *begin = value + 1;
    *length = size_t(end - *begin);
    read_to = end + 1;
  } else if (value[0] == 'n' && value[1] == 'u' && value[2] == 'l' && value[3] == 'l' && value[4] == ' ') {
    *begin = nullptr;
    *length = 0;
    read_to = value + 5;
  } else {
    return false;
  }
  at->to(read_to, stp_skip_blanks(read_to));
  return true;
}

// A record's opening: inside its brace, both positions.
bool enter_record(ReadAt *at, const FlashFieldDesc &f) {
  const char *value = value_in_order(*at, f);
  if (!value || *value != '{') return false;
  at->to(value + 1, value + 1);
  return true;
}

// A record's closing brace where the fields read so far end. They were
// numbers, plain texts and at most an array of numbers, so the skip of the
// whole record that the message's readers make ends at this same brace, and
// the next field begins behind it.
bool leave_record(ReadAt *at) {
  const char *p = stp_skip_blanks(at->cursor);
  if (*p != '}') return false;
  at->to(p + 1, stp_skip_blanks(p + 1));
  return true;
}

char *copy_text(const char *begin, size_t length) {
  if (!begin) return nullptr;
  char *out = static_cast<char *>(gen_alloc_hook(length + 1, 1));
  std::memcpy(out, begin, length);
  out[length] = 0;
  return out;
}

constexpr FlashFieldDesc kEinfoId{"id", FF_I32};
constexpr FlashFieldDesc kEinfoStr{"str", FF_STR};

// The record every call that succeeded answers, up to its closing brace:
// read as one piece it gives what the field-by-field read below gives.
constexpr char kSuccessRecord[] = "{ id:0x0 str:null ";
constexpr ptrdiff_t kSuccessLength = ptrdiff_t(sizeof kSuccessRecord - 1);

bool read_einfo(ReadAt *at, const FlashFieldDesc &f, FlashEInfo *einfo) {
  const char *value = value_in_order(*at, f);
  if (value && at->end - value > kSuccessLength && std::memcmp(value, kSuccessRecord, kSuccessLength) == 0) {
    const char *brace = stp_skip_blanks(value + kSuccessLength);
    if (*brace == '}') {
      at->to(brace + 1, stp_skip_blanks(brace + 1));
      einfo->clear();
      return true;
    }
  }
  uint64_t id = 0;
  const char *text = nullptr;
  size_t length = 0;
  if (!enter_record(at, f) || !number_field(at, kEinfoId, &id) ||
      !text_field(at, kEinfoStr, &text, &length) || !leave_record(at))
    return false;
  einfo->id = int32_t(uint32_t(id));
  einfo->str = copy_text(text, length);
  return true;
}

// An address record holds one bare number, read from the cursor; the
// next-field position stays inside the record until it is closed.
bool read_address(ReadAt *at, const FlashFieldDesc &f, gadr *address) {
  uint64_t v = 0;
  if (!enter_record(at, f)) return false;
  const char *end = stp_ascii_hex_literal(stp_skip_blanks(at->cursor), &v);
  if (!end) return false;
  at->cursor = end;
  if (!leave_record(at)) return false;
  address->low = uint32_t(v);
  address->high = uint32_t(v >> 32);
  return true;
}

constexpr FlashFieldDesc kArrayCount{"count", FF_I32};
constexpr FlashFieldDesc kArrayData{"data", FF_ARR8};

// "{ count:<sent> data:(<n> )[ <n elements> ] }": each element a number read
// from the cursor, the array closed where the last one ends. Every element
// takes at least a character, so storage is made for no more than the text
// could hold, as the message's readers bound it. The record holds no text
// and nothing nested but the array, so its whole skip ends at the same
// closing brace.
template <typename Element>
bool read_array(ReadAt *at, const FlashFieldDesc &f, FlashArrayOf<Element> *a) {
  uint64_t sent = 0;
  if (!enter_record(at, f) || !number_field(at, kArrayCount, &sent)) return false;
  const char *value = value_in_order(*at, kArrayData);
  uint32_t announced = 0;
  const char *inside = value ? stp_ascii_counted_opening(value, &announced) : nullptr;
  // A count above the largest int32_t is not one the writers give.
  const int32_t n = int32_t(announced);
  if (!inside || n < 0 || n > at->end - inside) return false;
  Element *data = n > 0 ? static_cast<Element *>(gen_alloc_hook(size_t(n), sizeof(Element))) : nullptr;
  const char *p = inside;
  for (int32_t i = 0; i < n && p; ++i) {
    uint64_t element = 0;
    p = stp_ascii_hex_literal(stp_skip_blanks(p), &element);
    if (p) data[i] = Element(int32_t(uint32_t(element)));
  }
  if (p) p = stp_skip_blanks(p);
  if (!p || *p != ']') {
    if (data) gen_free_hook(data);
    return false;
  }
  at->to(p + 1, p + 1);
  if (!leave_record(at)) {
    if (data) gen_free_hook(data);
    return false;
  }
  const int32_t count = int32_t(uint32_t(sent));
  a->data = data;
  a->count = count < 0 ? 0 : (count > n ? n : count);
  return true;
}

template <typename T>
T &as(void *p) {
  return *static_cast<T *>(p);
}

const char *end_of_text(STPMessage *m) {
  return reinterpret_cast<const char *>(m->buffer()._start) + m->getBodyEnd();
}

void move_to(STPMessage *m, const ReadAt &at) {
  const char *start = reinterpret_cast<const char *>(m->buffer()._start);
  m->buffer().setReadOffset(int(at.cursor - start));
  m->_nextField = at.next;
}

// What each kind reads, from the positions in at into the field's storage.
template <FlashFieldKind Kind>
bool read_kind(ReadAt *at, const FlashFieldDesc &f, void *v) {
  uint64_t n = 0;
  if constexpr (Kind == FF_U64) {
    if (!number_field(at, f, &n)) return false;
    as<uint64_t>(v) = n;
  } else if constexpr (Kind == FF_I32) {
    if (!number_field(at, f, &n)) return false;
    as<int32_t>(v) = int32_t(uint32_t(n));
  } else if constexpr (Kind == FF_U8) {
    if (!number_field(at, f, &n)) return false;
    as<uint8_t>(v) = uint8_t(n);
  } else if constexpr (Kind == FF_FLAG) {
    if (!number_field(at, f, &n)) return false;
    as<uint8_t>(v) = uint32_t(n) != 0 ? 1 : 0;
  } else if constexpr (Kind == FF_U16) {
    if (!number_field(at, f, &n)) return false;
    as<uint16_t>(v) = uint16_t(n);
  } else if constexpr (Kind == FF_STR) {
    const char *text = nullptr;
    size_t length = 0;
    if (!text_field(at, f, &text, &length)) return false;
    as<char *>(v) = copy_text(text, length);
  } else if constexpr (Kind == FF_ADDR) {
    return read_address(at, f, &as<gadr>(v));
  } else if constexpr (Kind == FF_EINFO) {
    return read_einfo(at, f, &as<FlashEInfo>(v));
  } else if constexpr (Kind == FF_ARR8) {
    return read_array(at, f, &as<FlashArray8>(v));
  } else if constexpr (Kind == FF_ARR16) {
    return read_array(at, f, &as<FlashArray16>(v));
  } else if constexpr (Kind == FF_ARR32) {
    return read_array(at, f, &as<FlashArray32>(v));
  } else {
    return false;  // agents are only ever read the stepwise way
  }
  return true;
}

// One reader a kind, picked from a table, so that a number is read without
// the frame that the record readers need; with Stepwise, a field not in the
// written form goes on to the message's readers.
template <FlashFieldKind Kind, bool Stepwise>
bool read_field(STPMessage *m, const FlashFieldDesc &f, void *v) {
  if (m->_nextField) {
    ReadAt at{m->getAsciiCursor(), m->_nextField, end_of_text(m)};
    if (read_kind<Kind>(&at, f, v)) {
      move_to(m, at);
      return true;
    }
  }
  if constexpr (Stepwise) flash_field_read_stepwise(m, f, v);
  return false;
}

using FieldReader = bool (*)(STPMessage *, const FlashFieldDesc &, void *);

template <bool Stepwise>
struct FieldReaders {
  static constexpr FieldReader of[] = {
      read_field<FF_U64, Stepwise>,   read_field<FF_I32, Stepwise>,   read_field<FF_U8, Stepwise>,
      read_field<FF_FLAG, Stepwise>,  read_field<FF_U16, Stepwise>,   read_field<FF_STR, Stepwise>,
      read_field<FF_ADDR, Stepwise>,  read_field<FF_ARR8, Stepwise>,  read_field<FF_ARR16, Stepwise>,
      read_field<FF_ARR32, Stepwise>, read_field<FF_EINFO, Stepwise>, read_field<FF_AGENT, Stepwise>,
  };
  static_assert(sizeof of / sizeof of[0] == FF_AGENT + 1, "a reader for every kind, in the kinds' order");
};

template <bool Stepwise>
bool read_by_kind(STPMessage *m, const FlashFieldDesc &f, void *v) {
  if (f.kind > FF_AGENT) return false;
  return FieldReaders<Stepwise>::of[f.kind](m, f, v);
}

}  // namespace

bool flash_field_read_quick(STPMessage *m, const FlashFieldDesc &f, void *v) { return read_by_kind<false>(m, f, v); }

void flash_field_read(STPMessage *m, const FlashFieldDesc &f, void *v) { read_by_kind<true>(m, f, v); }
