// Text forms of generic addresses: the mode-based and width-based formats and
// the two scanners.
#include <cstring>

#include "services/flash/gadr/gadr.h"
#include "shared/gen_ctype.h"
#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/genout.h"

namespace {

constexpr char kErrIllegalScale[] = "[gadr_scan]: illegal scale factor";

// Slots of the scratch ring the text forms rotate through, and the buffer
// size of the mode-based forms ("0x" + 8 + "_" + 8 digits fits easily).
constexpr int kScratchSlots = 8;
constexpr size_t kModeTextBytes = 32;

// gadr_from_string copies the digits after "0x" into a buffer of this size.
constexpr int kLongFormBytes = 32;

constexpr char kDefaultSeparator = '_';

// The low 8 * bytes bits of value; 4 bytes and more keep all of it, so the
// shift never reaches the width of the type.
uint32_t low_bytes(uint32_t value, int bytes) {
  if (bytes >= 4) return value;
  return value & ((1u << (8 * bytes)) - 1u);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blank and the control characters backspace to carriage return.
bool is_scan_blank(char c) { return c == ' ' || (c >= 0x08 && c <= 0x0D); }

// Reads up to 8 hexadecimal digits into *value; answers how many were read.
int read_hex_group(const char **p, uint32_t *value) {
  int count = 0;
  uint32_t v = 0;
  for (int d; count < 8 && (d = hex_digit(**p)) >= 0; ++count, ++*p) v = (v << 4) | static_cast<uint32_t>(d);
  *value = v;
  return count;
}

char *scratch_text(size_t size) { return static_cast<char *>(gen_scratch_buffer(kScratchSlots, size)); }

uint32_t offset_of(const gadr *a) { return a->low & 0xFFFFu; }
uint32_t segment_of(const gadr *a) { return a->low >> 16; }

}  // namespace

const char *gadr_format_fixed(const gadr *a) {
  char *text = scratch_text(kModeTextBytes);
  switch (gadr_get_mode()) {
    case GADR_MODE_16BIT:
      gen_snprintf(text, kModeTextBytes, "0x%04x", offset_of(a));
      break;
    case GADR_MODE_16BIT_16SEG:
      if (segment_of(a) == 0)
        gen_snprintf(text, kModeTextBytes, "0x%04x", offset_of(a));
      else
        gen_snprintf(text, kModeTextBytes, "0x%04x%04x", segment_of(a), offset_of(a));
      break;
    case GADR_MODE_32BIT:
      gen_snprintf(text, kModeTextBytes, "0x%08x", a->low);
      break;
    default:
      gen_snprintf(text, kModeTextBytes, "0x%08x_%08x", a->high, a->low);
      break;
  }
  return text;
}

const char *gadr_format_short(const gadr *a) {
  char *text = scratch_text(kModeTextBytes);
  switch (gadr_get_mode()) {
    case GADR_MODE_16BIT:
      gen_snprintf(text, kModeTextBytes, "0x%x", offset_of(a));
      break;
    case GADR_MODE_16BIT_16SEG:
      if (segment_of(a) == 0)
        gen_snprintf(text, kModeTextBytes, "0x%x", offset_of(a));
      else
        gen_snprintf(text, kModeTextBytes, "0x%x%04x", segment_of(a), offset_of(a));
      break;
    case GADR_MODE_32BIT:
      gen_snprintf(text, kModeTextBytes, "0x%x", a->low);
      break;
    default:
      if (a->high != 0)
        gen_snprintf(text, kModeTextBytes, "0x%x_%08x", a->high, a->low);
      else
        gen_snprintf(text, kModeTextBytes, "0x%x", a->low);
      break;
  }
  return text;
}

char *gadr_format_into(const gadr *a, char *buffer, int width, char separator) {
  constexpr size_t size = GADR_TEXT_BYTES;
  // A narrow width would hide a non-zero high half; show the whole value.
  if (width <= 4 && a->high != 0) width = 0;
  if (width == 0) {
    if (a->high == 0)
      gen_snprintf(buffer, size, "%#x", a->low);
    else if (separator)
      gen_snprintf(buffer, size, "0x%x%c%08x", a->high, separator, a->low);
    else
      gen_snprintf(buffer, size, "0x%x%08x", a->high, a->low);
  } else if (width >= 1 && width <= 4) {
    gen_snprintf(buffer, size, "0x%0*x", 2 * width, low_bytes(a->low, width));
  } else if (width >= 5 && width <= 8) {
    int n = width - 4;
    if (separator)
      gen_snprintf(buffer, size, "0x%0*x%c%08x", 2 * n, low_bytes(a->high, n), separator, a->low);
    else
      gen_snprintf(buffer, size, "0x%0*x%08x", 2 * n, low_bytes(a->high, n), a->low);
  } else if (separator) {
    gen_snprintf(buffer, size, "0x%08x%c%08x", a->high, separator, a->low);
  } else {
    gen_snprintf(buffer, size, "0x%08x%08x", a->high, a->low);
  }
  return buffer;
}

char *gadr_format_new(const gadr *a, int width) {
  char *buffer = static_cast<char *>(gen_alloc_hook(1, GADR_TEXT_BYTES));
  return gadr_format_into(a, buffer, width, 0);
}

const char *gadr_format_scratch(const gadr *a, int width, char separator) {
  return gadr_format_into(a, scratch_text(GADR_TEXT_BYTES), width, separator);
}

const char *gadr_to_text(const gadr *a, int width, char separator) {
  if (width == 0 && a->low == 0 && a->high == 0) return "0x0";
  return gadr_format_scratch(a, width, separator);
}

const char *gadr_scan_hex(const char *text, uint32_t *low, uint32_t *high) {
  *low = *high = 0;
  if (!text) return nullptr;
  const char *p = text;
  while (is_scan_blank(*p)) ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t first;
  if (read_hex_group(&p, &first) != 8) {
    *low = first;
    return p;
  }
  if (*p == '_') ++p;
  uint32_t second = 0;
  int more = gen_isalnum(static_cast<unsigned char>(*p)) ? read_hex_group(&p, &second) : 0;
  if (more == 0) {
    *low = first;
  } else if (more == 8) {
    *high = first;
    *low = second;
  } else {
    // The digits of both groups form one number: the first group moves up by
    // as many digits as the second brought (4 to 28 bits, never 32).
    int bits = 4 * more;
    *high = first >> (32 - bits);
    *low = (first << bits) | second;
  }
  return p;
}

const char *gadr_scan(const char *text, uint32_t scale, gadr *a) {
  uint32_t low, high;
  const char *end = gadr_scan_hex(text, &low, &high);
  // A scale of 0 has no meaning; it is taken as 1 rather than divided by.
  uint32_t divisor = scale == 0 ? 1 : scale;
  switch (gadr_get_mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      a->high = 0;
      a->low = (low / divisor) & 0xFFFFu;
      break;
    case GADR_MODE_32BIT:
      a->high = 0;
      a->low = low / divisor;
      break;
    default:
      if (scale != 1) gen_error("%s", kErrIllegalScale);
      a->high = high;
      a->low = low;
      break;
  }
  return end;
}

int gadr_scan_next(const char **cursor, uint32_t scale, gadr *a) {
  const char *start = *cursor;
  *cursor = gadr_scan(start, scale, a);
  return *cursor != start ? 1 : 0;
}

const char *gadr_from_string(gadr *a, const char *text, char separator) {
  if (!text) {
    gadr_set_invalid(a);
    return nullptr;
  }
  char *end = nullptr;
  a->high = 0;
  if (text[0] != '0' || text[1] != 'x') {
    a->low = gen_strtoul(text, &end, 0);
    return end;
  }
  if (separator == 0) separator = kDefaultSeparator;
  const char *digits = text + 2;
  int digit_count = 0, separator_count = 0;
  for (const char *p = digits;; ++p) {
    if (hex_digit(*p) >= 0)
      ++digit_count;
    else if (*p == separator)
      ++separator_count;
    else
      break;
  }
  if (digit_count <= 8) {
    a->low = gen_strtoul(text, &end, 0);
    return end;
  }
  // The high half is every digit but the last eight; the low half follows it
  // after the separators. Both parse from a bounded copy, so text longer than
  // the copy is cut rather than read past.
  char work[kLongFormBytes] = {};
  int length = 0;
  while (length < kLongFormBytes - 1 && digits[length]) ++length;
  std::memcpy(work, digits, static_cast<size_t>(length));
  int head = digit_count - 8 < length ? digit_count - 8 : length;
  int tail = head + separator_count < length ? head + separator_count : length;

  char head_text[kLongFormBytes] = {};
  std::memcpy(head_text, work, static_cast<size_t>(head));
  a->high = gen_strtoul(head_text, nullptr, 16);
  a->low = gen_strtoul(work + tail, &end, 16);
  return digits + (end - work);
}
